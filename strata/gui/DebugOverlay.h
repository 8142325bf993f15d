#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// An inert grey text panel with a timer that calls its owner's function, if one is set.
class DebugOverlay : public juce::Component, public juce::Timer
{
public:
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    std::function<void()> onTimer;
    juce::String text;
};

} // namespace strata
