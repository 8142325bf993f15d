#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class OpalProcessor;
class OpalEditor;

// The one component the editor shows, always 1200 x 625: every section, control and overlay.
class OpalPluginWindow : public juce::Component
{
public:
    OpalPluginWindow (OpalProcessor& processor, OpalEditor& editor);
    ~OpalPluginWindow() override;

    void paint (juce::Graphics& g) override;

private:
    OpalProcessor* processor = nullptr;
    OpalEditor* editor = nullptr;
};
