/*
 * Paints its text centred over a grey fill, in the tooltip text colour, and forwards each timer
 * tick to onTimer.
 */
#include "strata/gui/DebugOverlay.h"

namespace strata
{

void DebugOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff808080));
    g.setColour (findColour (juce::TooltipWindow::textColourId, true));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void DebugOverlay::timerCallback()
{
    if (onTimer)
        onTimer();
}

} // namespace strata
