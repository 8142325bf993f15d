/*
 * A pointing-hand area that forwards each press to onClick and, while highlighted, paints a faint
 * purple tint over itself.
 */
#include "strata/gui/ClickArea.h"

namespace strata
{

ClickArea::ClickArea()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ClickArea::mouseEnter (const juce::MouseEvent&)
{
    if (onClick)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ClickArea::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void ClickArea::paint (juce::Graphics& g)
{
    if (highlighted)
        g.fillAll (juce::Colour (0xff800080).withAlpha (0.2f));
}

} // namespace strata
