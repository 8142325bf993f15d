/*
 * Paints the background through RoundedBox::paintBox at full size with this component's corner and
 * colours.
 */
#include "strata/gui/StrataTopBox.h"

#include "strata/gui/RoundedBox.h"

namespace strata
{

void StrataTopBox::paint (juce::Graphics& g)
{
    RoundedBox::paintBox (g, getWidth(), getHeight(), cornerSize, fillColour, outlineColour, lowerEdgeColour);
}

} // namespace strata
