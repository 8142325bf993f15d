#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// A small white triangle, pointing up or down, that switches the envelope page when clicked.
class SelectorTriangle : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onClick;
    bool up = false;
};

// An invisible placeholder of the effects routing window.
class Indicator : public juce::Component
{
public:
    void paint (juce::Graphics&) override {}
};
