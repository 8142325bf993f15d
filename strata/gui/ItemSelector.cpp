/*
 * Keeps one choice among named items in step across a hidden vertical slider driven by the wheel,
 * a popup item list opened by a left click, and an optional bound parameter. Every user choice
 * goes through chooseIndex, which selects, starts a one-second hold, writes the parameter inside a
 * gesture and broadcasts a change. updateFromParameter goes the other way and is refused while the
 * hold timer runs or the item list is open, so a poll cannot undo a fresh choice.
 */
#include "strata/gui/ItemSelector.h"

#include <cmath>

namespace strata
{

ItemSelector::ItemSelector (double sliderInterval)
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setRange (0.0, 1.0, sliderInterval);
    slider.setValue (1.0, juce::dontSendNotification);
    slider.onValueChange = [this] { sliderMoved(); };

    addLockIndicatorInside (*this);
    // The menus follow the selector's look-and-feel; lookAndFeelChanged keeps them in step later.
    itemList.setLookAndFeel (&getLookAndFeel());
    popupMenu.setLookAndFeel (&getLookAndFeel());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ItemSelector::~ItemSelector()
{
    // Drops the look-and-feel references held by this component and both menus before they are
    // destroyed.
    setLookAndFeel (nullptr);
    itemList.setLookAndFeel (nullptr);
    popupMenu.setLookAndFeel (nullptr);
}

void ItemSelector::setup (juce::RangedAudioParameter* parameterToUse, int x, int y, int width, int height)
{
    parameter = parameterToUse;
    locked = false;
    randomExcluded = false;
    setBounds (x, y, width, height);

    // Lock and random exclusion are offered only while a parameter is bound.
    lockEnabled = randomExclusionEnabled = parameter != nullptr;
    updateLockIndicator (*this);
    // Forced, so the first sync happens even if a hold is still running.
    updateFromParameter (true);
}

void ItemSelector::clearItems()
{
    itemNames.clear();
    setSelectedIndex (-1);
}

void ItemSelector::addItemName (const juce::String& name)
{
    itemNames.add (name);
}

//==============================================================================
double ItemSelector::sliderValueForIndex (int index, int numItems)
{
    // Index 0 maps to the top. With 5 items: index 0 gives 1.0, index 1 gives 0.75, index 4 gives
    // 0.0; fewer than two items always sit at 1.0.
    if (numItems < 2)
        return 1.0;
    return 1.0 - juce::jlimit (0, numItems - 1, index) / (double)(numItems - 1);
}

int ItemSelector::indexForSliderValue (double value, int numItems)
{
    // One item gives index 0, no items give -1.
    if (numItems < 2)
        return numItems - 1;
    // With 5 items, value 0.6 gives (1 - 0.6) * 4 = 1.6, rounded to index 2.
    return juce::jlimit (0, numItems - 1, juce::roundToInt ((1.0 - value) * (numItems - 1)));
}

void ItemSelector::setSelectedIndex (int index)
{
    selectedIndex = juce::isPositiveAndBelow (index, getNumItems()) ? index : -1;
    if (selectedIndex >= 0)
        slider.setValue (sliderValueForIndex (selectedIndex, getNumItems()), juce::dontSendNotification);
    selectionChanged();
}

void ItemSelector::chooseIndex (int index)
{
    if (!juce::isPositiveAndBelow (index, getNumItems()))
        return;

    setSelectedIndex (index);
    startTimer (holdMilliseconds);

    if (parameter != nullptr)
    {
        const float value = getParameterValueForSelection();
        // As the parameter attachments do: a choice that changes nothing is no gesture.
        if (value != parameter->getValue())
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }
    }
    sendChangeMessage();
}

void ItemSelector::sliderMoved()
{
    const int n = getNumItems();
    if (n < 1)
        return;

    int index = indexForSliderValue (slider.getValue(), n);
    // Example with 5 items and index 2 (value 0.5): a wheel nudge to 0.51 still rounds to 2, but
    // lies above 0.5, so index 1 is chosen.
    if (index == selectedIndex)
    {
        // A move too small to reach the next item still takes one step, the way it went.
        const double chosen = sliderValueForIndex (selectedIndex, n);
        if (slider.getValue() > chosen)
            index = juce::jmax (0, selectedIndex - 1);
        else if (slider.getValue() < chosen)
            index = juce::jmin (n - 1, selectedIndex + 1);
    }
    chooseIndex (index);
}

bool ItemSelector::isHoldingSelection() const
{
    return isTimerRunning() || itemListOpen;
}

bool ItemSelector::updateFromParameter (bool force)
{
    if (parameter == nullptr)
        return true;
    if (!force && isHoldingSelection())
        return false;

    // Ties go to the even index, as the parameters' own rounding does.
    const int index = (int)std::nearbyint (parameter->convertFrom0to1 (parameter->getValue()));
    if (index != selectedIndex)
        setSelectedIndex (index);
    return true;
}

float ItemSelector::getParameterValueForSelection() const
{
    if (parameter == nullptr)
        return 0.0f;
    // No selection is written as index 0.
    return parameter->convertTo0to1 ((float)juce::jmax (0, selectedIndex));
}

//==============================================================================
void ItemSelector::setLocked (bool shouldBeLocked)
{
    setLockedWithExclusion (*this, shouldBeLocked);
}

void ItemSelector::setLockEnabled (bool shouldEnable)
{
    lockEnabled = shouldEnable;
    updateLockIndicator (*this);
}

void ItemSelector::buildItemList()
{
    itemList.clear();
    for (int i = 0; i < getNumItems(); ++i)
        itemList.addItem (i + 1, itemNames[i], true, i == selectedIndex);
}

void ItemSelector::buildPopupMenu()
{
    popupMenu.clear();
    if (lockEnabled)
        addParameterLockMenu (popupMenu, true, findColour (juce::Label::textColourId, false), boxMenuIdOffset);
}

void ItemSelector::showItemList()
{
    // Item ids are index + 1 because a result of 0 means the list was dismissed;
    // handleItemListResult subtracts the 1 again.
    showMenuWith<&ItemSelector::handleItemListResult> (itemList,
                                                       juce::PopupMenu::Options()
                                                           .withTargetComponent (this)
                                                           .withMinimumWidth (getWidth())
                                                           .withItemThatMustBeVisible (selectedIndex + 1),
                                                       *this);
}

void ItemSelector::showPopupMenu()
{
    showMenu (popupMenu, this, *this);
}

void ItemSelector::handleItemListResult (int result)
{
    // Ends the hold whether or not an item was picked.
    itemListOpen = false;
    if (result > 0)
        chooseIndex (result - 1);
}

bool ItemSelector::takesMenuResult (int result) const
{
    return result > boxMenuIdOffset && result <= boxMenuIdOffset + unlockAllItem;
}

void ItemSelector::handleMenuResult (int result)
{
    if (takesMenuResult (result))
        if (const auto* message = applyBoxChoice (result))
            sendActionMessage (message);
}

//==============================================================================
void ItemSelector::mouseDown (const juce::MouseEvent& e)
{
    // Swapped buttons make a right press act as a left click and any other press as a right click.
    const auto mods = leftHandedMouse ? withButtonsSwapped (e.mods) : e.mods;
    if (mods.isRightButtonDown() || mods.isCtrlDown())
    {
        if (lockEnabled)
        {
            buildPopupMenu();
            showPopupMenu();
        }
        return;
    }

    if (getNumItems() == 0)
        return;
    buildItemList();
    // Set before showing, so the poll leaves the selection alone while the list is open.
    itemListOpen = true;
    showItemList();
}

void ItemSelector::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel drives the hidden slider, whose onValueChange leads to sliderMoved.
    if (isEnabled())
        slider.mouseWheelMove (e, wheel);
}

void ItemSelector::visibilityChanged()
{
    updateLockIndicator (*this);
}

void ItemSelector::lookAndFeelChanged()
{
    itemList.setLookAndFeel (&getLookAndFeel());
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

void ItemSelector::timerCallback()
{
    // One-shot: the running timer itself is the hold that isHoldingSelection reports.
    stopTimer();
}

} // namespace strata
