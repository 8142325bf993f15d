/*
 * Draws a white triangle centred in the component, outlined and filled, and forwards a mouse press
 * to onClick.
 */
#include "editor/widgets/SelectorTriangle.h"

void SelectorTriangle::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();
    const float s = 0.4f * std::min (bounds.getWidth(), bounds.getHeight());
    // s is 0.4 of the shorter side: at 20 by 20, s = 8, so the base is 16 wide and the apex is 4
    // pixels above the centre when up is set, below it otherwise.
    const float tip = up ? -s / 2.0f : s / 2.0f;

    juce::Path triangle;
    triangle.addTriangle (centre.x - s, centre.y - tip, centre.x + s, centre.y - tip, centre.x, centre.y + tip);
    g.setColour (juce::Colours::white);
    g.strokePath (triangle, juce::PathStrokeType (1.0f));
    g.fillPath (triangle);
}

void SelectorTriangle::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
