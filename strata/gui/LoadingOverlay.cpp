/*
 * Paints a translucent grey veil with a large caption and trailing dots, framed by a dashed border
 * inset 7 px; each timer tick adds a dot and wraps to none after three.
 */
#include "strata/gui/LoadingOverlay.h"

namespace strata
{

void LoadingOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (juce::Colour (0xffd2d2d2).darker (0.04f).withAlpha (0.55f));

    g.setFont (juce::Font (50.0f));
    g.setColour (juce::Colour (0xff202020).brighter (0.15f));
    // The caption ends 50 px right of centre and the dots start there, so the caption stays still
    // while the dots grow.
    g.drawText (caption, 0, h / 2 - 25, w / 2 + 50, 50, juce::Justification::centredRight, true);
    g.drawText (dots, w / 2 + 50, h / 2 - 25, w / 2, 50, juce::Justification::centredLeft, true);

    const float dashes[] = {12.0f, 12.0f};
    const float inset = 7.0f;
    const float right = (float)w - inset;
    const float bottom = (float)h - inset;
    const juce::Line<float> edges[] = {{inset, inset, right, inset},
                                       {right, inset, right, bottom},
                                       {right, bottom, inset, bottom},
                                       {inset, bottom, inset, inset}};
    for (const auto& edge : edges)
        g.drawDashedLine (edge, dashes, 2, 5.0f, 0);
}

void LoadingOverlay::timerCallback()
{
    dots << ".";
    if (dots.length() > 3)
        dots.clear();
    repaint();
}

} // namespace strata
