#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// An invisible area that calls its owner's function when pressed.
class ClickArea : public juce::Component
{
public:
    ClickArea();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;

    bool highlighted = false;
    std::function<void()> onClick;
};

} // namespace strata
