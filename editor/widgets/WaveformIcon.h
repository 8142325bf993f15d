#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// A small waveform that selects what it shows when clicked: grey, or orange while selected.
class WaveformIcon : public juce::Component
{
public:
    enum Shape
    {
        pulse = 0,
        saw = 1,
        square = 2,
        envelope = 3,
        invertedEnvelope = 4,
        gate = 5
    };

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onClick;
    int shape = pulse;
    bool selected = false;

    static constexpr juce::uint32 colour = 0xffc1c1c1;
    static constexpr juce::uint32 selectedColour = 0xffffac5c;
};
