#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OpalProcessor;

// The editor: 1200 x 625 at the saved scale (stand-in until the editor window is built).
class OpalEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int baseWidth = 1200;
    static constexpr int baseHeight = 625;

    explicit OpalEditor (OpalProcessor& processor);
    ~OpalEditor() override;

    void paint (juce::Graphics& g) override;

private:
    OpalProcessor& opalProcessor;
};
