/*
 * Paints fixed-colour one-pixel lines. These are dark outlines at set heights, a dark-over-light
 * pair across, a light-beside-dark pair down, and a single top line. The last two take the
 * connector grey.
 */
#include "editor/widgets/Separators.h"

#include "editor/widgets/Connectors.h"

void LogoLines::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff1f2021));
    // Each outline is one pixel high at a fixed y, so a component shorter than 16 pixels clips the
    // lower ones.
    for (int y : {0, 4, 10, 15})
        g.drawRect (0, y, getWidth(), 1, 1);
}

void HorizontalSeparator::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    g.setColour (juce::Colour (0xff666666).darker (0.4f));
    g.drawLine (0.0f, 0.0f, w, 0.0f);
    g.setColour (juce::Colour (0xffbdbdbd).brighter (0.1f).withAlpha (0.75f));
    g.drawLine (0.0f, 1.0f, w, 1.0f);
}

void HorizontalSeparator::resized()
{
    // The lines span the full width, so a new size needs a new paint.
    repaint();
}

void ExtraSeparator::paint (juce::Graphics& g)
{
    const auto h = (float)getHeight();
    g.setColour (juce::Colour (Connectors::lineColour).darker (0.03f));
    // The pair starts one pixel down and stops two short of the bottom.
    g.drawLine (1.0f, 1.0f, 1.0f, h - 2.0f);
    g.setColour (juce::Colour (Connectors::lineColour).darker (0.6f).withAlpha (0.4f));
    g.drawLine (2.0f, 1.0f, 2.0f, h - 2.0f);
}

void HORIZONTALT::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (Connectors::lineColour).darker (0.03f));
    g.drawLine (1.0f, 1.0f, (float)getWidth() - 1.0f, 1.0f);
}
