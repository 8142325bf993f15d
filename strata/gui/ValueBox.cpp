/*
 * Keeps one centred label over the whole box and rewrites its text from the item names each time
 * the selection changes.
 */
#include "strata/gui/ValueBox.h"

namespace strata
{

ValueBox::ValueBox() : ItemSelector (sliderInterval)
{
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (fontHeight));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void ValueBox::resized()
{
    label.setBounds (getLocalBounds());
}

void ValueBox::selectionChanged()
{
    label.setText (getItemName (getSelectedIndex()), juce::dontSendNotification);
}

} // namespace strata
