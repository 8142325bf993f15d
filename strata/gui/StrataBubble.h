#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// A text bubble, plain or with an arrow, that fades out when clicked and tells its listeners so.
class StrataBubble : public juce::Component, public juce::ChangeBroadcaster
{
public:
    StrataBubble();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Places the arrow variant's body and tip for arrowSide (1 arrow above the body, 2 below).
    void layoutArrow();

    static constexpr int fadeMs = 300;

    juce::Font font;
    juce::String text;
    bool hasArrow = false;
    int arrowSide = 2;
    float bodyWidth = 100.0f;
    float bodyHeight = 20.0f;
    float arrowLength = 10.0f;
    float arrowX = 12.5f;
    juce::Rectangle<float> bodyArea;
    juce::Point<float> arrowTip;
    juce::ComponentAnimator animator;
};

} // namespace strata
