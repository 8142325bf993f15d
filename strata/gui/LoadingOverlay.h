#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// A veil with a caption and cycling dots, shown over the editor while its panels are rebuilt.
class LoadingOverlay : public juce::Component, public juce::Timer
{
public:
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    juce::String dots;

    static constexpr const char* caption = "Loading";
};

} // namespace strata
