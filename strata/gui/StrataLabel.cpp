/*
 * Makes a JUCE label clickable: when onClick is set, hovering shows a pointing hand and pressing
 * calls it before the label's own mouse handling.
 */
#include "strata/gui/StrataLabel.h"

StrataLabel::StrataLabel (const juce::String& componentName, const juce::String& labelText)
    : juce::Label (componentName, labelText)
{
}

void StrataLabel::mouseEnter (const juce::MouseEvent& e)
{
    if (onClick)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    juce::Label::mouseEnter (e);
}

void StrataLabel::mouseDown (const juce::MouseEvent& e)
{
    if (onClick)
        onClick();
    juce::Label::mouseDown (e);
}
