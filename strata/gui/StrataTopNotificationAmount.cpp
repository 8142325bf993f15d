/*
 * Paints a rounded badge inset one pixel from each edge, with the count centred in a 12-point
 * font; a zero or negative count paints nothing.
 */
#include "strata/gui/StrataTopNotificationAmount.h"

namespace strata
{

void StrataTopNotificationAmount::paint (juce::Graphics& g)
{
    if (count <= 0)
        return;

    const auto bounds = getLocalBounds();
    // The jmax calls keep the badge from getting a negative size when the component is under 2
    // pixels wide or high.
    const juce::Rectangle<int> badge (1, 1, juce::jmax (0, bounds.getWidth() - 2),
                                      juce::jmax (0, bounds.getHeight() - 2));
    g.setColour (badgeColour);
    g.fillRoundedRectangle (badge.toFloat(), (float)cornerSize);

    g.setColour (textColour);
    g.setFont (juce::Font (12.0f));
    g.drawText (juce::String (count), bounds.reduced (2), juce::Justification::centred, true);
}

} // namespace strata
