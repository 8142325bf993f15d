/*
 * Paints a rounded background through the static paintBox, which paint calls with the component's
 * size and its colour and corner fields.
 */
#include "strata/gui/RoundedBox.h"

namespace strata
{

void RoundedBox::paint (juce::Graphics& g)
{
    paintBox (g, getWidth(), getHeight(), cornerSize, fillColour, outlineColour, lowerEdgeColour);
}

void RoundedBox::paintBox (juce::Graphics& g, int width, int height, int cornerSize, juce::Colour fill,
                           juce::Colour outline, juce::Colour lowerEdge)
{
    const auto corner = (float)cornerSize;
    const juce::Rectangle<float> body (1.0f, 1.0f, (float)width - 2.0f, (float)height - 3.0f);

    g.setColour (fill);
    g.fillRoundedRectangle (body, corner);
    g.setColour (lowerEdge);
    // The lower edge is drawn before the outline and one pixel taller, so the outline covers all
    // of it but a line under the bottom.
    g.drawRoundedRectangle (body.withHeight ((float)height - 2.0f), corner, 1.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (body, corner, 1.0f);
}

} // namespace strata
