/*
 * Extends a ComboBox bound to a choice parameter. It adds optional per-item images drawn over the
 * box, chevron arrows whose click zones step the selection, and a popup menu for locking and MIDI
 * learn. mouseDown routes a click to the menu, to a step, or to the ordinary list. step finds the
 * next enabled item and selectItemIndexThrottled applies it at most once per 100 ms. Several
 * timers mark the box as busy while the user is choosing; during that time updateFromParameter
 * leaves the selection alone unless forced.
 */
#include "strata/gui/StrataBox.h"

#include "BinaryData.h"
#include "core/StrataParameters.h"

#include <cmath>

namespace strata
{

namespace
{
constexpr float restingArrowAlpha = 0.42f;

juce::MouseEvent withModifiers (const juce::MouseEvent& e, juce::ModifierKeys mods)
{
    // Rebuilds the event with only the modifiers replaced, so the base ComboBox sees the swapped
    // buttons.
    return juce::MouseEvent (e.source, e.position, mods, e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY,
                             e.eventComponent, e.originalComponent, e.eventTime, e.mouseDownPosition, e.mouseDownTime,
                             e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown());
}

// Returns null when the data does not parse. An arrow starts hidden and transparent, and lets
// clicks pass through to the box.
std::unique_ptr<juce::Drawable> makeArrow (const char* data, int size, juce::Rectangle<float> area, juce::Colour colour)
{
    auto arrow = juce::Drawable::createFromImageData (data, (size_t)size);
    if (arrow == nullptr)
        return nullptr;

    arrow->setTransformToFit (area, juce::RectanglePlacement::centred);
    arrow->replaceColour (juce::Colours::black, colour);
    arrow->setInterceptsMouseClicks (false, false);
    arrow->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    arrow->setAlpha (0.0f);
    arrow->setVisible (false);
    return arrow;
}
} // namespace

StrataBox::StrataBox() : juce::ComboBox (juce::String())
{
    addLockIndicatorInside (*this);
    popupMenu.setLookAndFeel (&getLookAndFeel());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

StrataBox::~StrataBox()
{
    // Both the box and its menu drop their look-and-feel before destruction.
    setLookAndFeel (nullptr);
    popupMenu.setLookAndFeel (nullptr);
    // Stops any arrow fades before the arrows go.
    animator.cancelAllAnimations (false);
}

void StrataBox::setup (StrataParameterChoice* parameterToUse, int x, int y, int width, int height)
{
    parameter = parameterToUse;
    locked = false;
    randomExcluded = false;
    setBounds (x, y, width, height);
    setJustificationType (juce::Justification::centred);
    setScrollWheelEnabled (true);

    lockEnabled = parameter != nullptr;
    if (!lockEnabled)
        lockIndicator.setVisible (false);
    // Called directly to refresh the lock indicator for the new lockEnabled.
    visibilityChanged();
    randomExclusionEnabled = parameter != nullptr;
    if (!randomExclusionEnabled)
        randomExcluded = false;

    // With -1, the early return in updateFromParameter cannot match, so the forced read always
    // applies the parameter.
    lastParameterId = -1;
    updateFromParameter (true);

    // Images must be added with addItemWithImage before setup, or the box shows text only.
    hasItemImages = !itemImages.isEmpty();
    if (hasItemImages)
    {
        addAndMakeVisible (itemImage);
        itemImage.setBounds (0, 0, width, height);
        itemImage.setInterceptsMouseClicks (false, false);
        itemImage.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        showSelectedItemImage();
    }
    else
    {
        itemImage.setVisible (false);
    }

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    lockIndicator.setVisible (false);
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

void StrataBox::clearItems (juce::NotificationType notification)
{
    itemImages.clear();
    hasItemImages = false;
    itemImage.setVisible (false);
    clear (notification);
}

void StrataBox::addItemWithImage (const juce::String& text, int itemId, const juce::Image& image, bool excludeLast)
{
    // An image with no item is still added; showSelectedItemImage picks images by item index, so
    // each image lines up with an item only by position.
    if (text.isNotEmpty() && itemId != 0)
        addItem (text, itemId);
    if (image.isValid())
        itemImages.add (image);
    // The flag of the most recent call is the one that counts.
    excludeLastItem = excludeLast;
}

void StrataBox::addListeners (juce::ComboBox::Listener* boxListener, juce::ActionListener* actionListener)
{
    if (boxListener != nullptr)
        addListener (boxListener);
    if (actionListener != nullptr)
        addActionListener (actionListener);
}

//==============================================================================
bool StrataBox::isHoldingSelection() const
{
    // Busy while an arrow flashes, the list is open, a hold period runs, or the popup menu shows.
    return isTimerRunning (arrowsTimer) || isTimerRunning (listOpenTimer) || isTimerRunning (holdTimer) ||
           isPopupActive();
}

bool StrataBox::updateFromParameter (bool force)
{
    if (parameter == nullptr)
        return true;
    if (!force && isHoldingSelection())
        return false;

    // Ties go to the even index, as the parameter's own rounding does.
    const int id = (int)std::nearbyint (parameter->value.load()) + 1;
    // The update is skipped only when both the box and the last value read already agree.
    if (id == getSelectedId() && id == lastParameterId)
        return true;

    lastParameterId = id;
    pendingIndex = id - 1;
    setSelectedId (id, juce::dontSendNotification);
    if (hasItemImages)
        showSelectedItemImage();
    repaint();
    return true;
}

float StrataBox::getParameterValueForSelection() const
{
    if (parameter == nullptr)
        return 0.0f;

    const auto& range = parameter->range;
    // For example, selected id 3 gives value 2, which is snapped to the range and normalised; for
    // a range of 0 to 4 that is 0.5.
    return range.convertTo0to1 (range.snapToLegalValue ((float)(getSelectedId() - 1)));
}

void StrataBox::showSelectedItemImage()
{
    if (!hasItemImages || itemImages.isEmpty())
        return;

    const int index = getSelectedItemIndex();
    // With no selection (index -1), or more items than images, the shown image stays as it is.
    if (juce::isPositiveAndBelow (index, itemImages.size()))
        itemImage.setImage (itemImages[index]);
}

//==============================================================================
void StrataBox::setLocked (bool shouldBeLocked)
{
    setLockedWithExclusion (*this, shouldBeLocked);
}

void StrataBox::setLockEnabled (bool shouldEnable)
{
    lockEnabled = shouldEnable;
    updateLockIndicator (*this);
}

void StrataBox::setMidiLearnCC (int cc)
{
    storeLearnedCC (cc);
    buildPopupMenu();
}

void StrataBox::buildPopupMenu()
{
    popupMenu.clear();
    const auto iconColour = findColour (juce::Label::textColourId, false);

    if (midiLearnEnabled)
    {
        if (lockEnabled)
        {
            addParameterLockMenu (popupMenu, true, iconColour, menuIdOffset);
            popupMenu.addSeparator();
        }
        addMidiLearnMenu (popupMenu, true, menuIdOffset);
        popupMenu.addSeparator();
    }
    else if (lockEnabled)
    {
        addParameterLockMenu (popupMenu, false, iconColour, menuIdOffset);
    }
}

void StrataBox::showPopupMenu()
{
    showMenu (popupMenu, this, *this);
}

void StrataBox::handleMenuResult (int result)
{
    if (const auto* message = applyBoxChoice (result))
        sendActionMessage (message);
}

//==============================================================================
void StrataBox::mouseDown (const juce::MouseEvent& e)
{
    const auto mods = leftHandedMouse ? withButtonsSwapped (e.mods) : e.mods;

    const bool menuClick = mods.isRightButtonDown() || mods.isCtrlDown();
    // When neither the lock nor MIDI learn is enabled, a menu click falls through to the arrows or
    // the list.
    if (menuClick && (lockEnabled || midiLearnEnabled))
    {
        buildPopupMenu();
        showPopupMenu();
        return;
    }

    if (arrowsEnabled && !mods.isPopupMenu())
    {
        const int width = getWidth();
        const int x = e.getPosition().x;
        if (threeZoneArrows)
        {
            // For example, at width 100 a fifth is 20: x at 80 or more steps forward, x at 20 or
            // less steps back, and the middle opens the list. In two-zone mode, x below 50 steps
            // back.
            const int fifth = width / 5;
            if (x >= 4 * fifth)
                return step (1, true);
            if (x <= fifth)
                return step (-1, true);
        }
        else
        {
            return step (x < width / 2 ? -1 : 1, true);
        }
    }

    // Polls every 100 ms to notice when the list has closed.
    startTimer (listOpenTimer, 100);
    juce::ComboBox::mouseDown (withModifiers (e, mods));
}

void StrataBox::step (int direction, bool flash)
{
    // Starting from no selection (-1) and moving forward, the search begins at index 0.
    const int index = findSelectableIndex (getSelectedItemIndex() + direction, direction);
    if (index >= 0)
        selectItemIndexThrottled (index);

    if (flash && arrowsEnabled)
    {
        // The arrow for the direction flashes brighter until arrowsTimer sets both back to the
        // resting alpha 250 ms later.
        if (auto* arrow = (direction < 0 ? leftArrow : rightArrow).get())
            arrow->setAlpha (0.9f);
        repaint();
        startTimer (arrowsTimer, 250);
    }
}

void StrataBox::selectNext()
{
    step (1, true);
}

void StrataBox::selectPrevious()
{
    step (-1, true);
}

void StrataBox::selectItemIndexThrottled (int index)
{
    if (index < 0)
        return;

    // Restarted on every step, so the parameter cannot overwrite the box until a second after the
    // last step.
    startTimer (holdTimer, 1000);
    pendingIndex = index;

    // Steps reach the parameter at most once per 100 ms; the last one waiting wins.
    if (isTimerRunning (stepTimer))
    {
        // Restarted on each throttled step, so only the index of the last one is applied, 100 ms
        // after it.
        startTimer (pendingStepTimer, 100);
        return;
    }

    setSelectedItemIndex (index, juce::sendNotificationAsync);
    showSelectedItemImage();
    startTimer (stepTimer, 100);
}

int StrataBox::findSelectableIndex (int start, int direction) const
{
    const int n = getNumItems();
    if (n < 1)
        return -1;

    // For example, with 5 items and the last excluded: forward from 3 gives 4, which wraps to 0;
    // back from 0 gives -1, which becomes 4 and then 3.
    const auto wrap = [&] (int index)
    {
        if (direction > 0)
        {
            if (index >= n || (excludeLastItem && index >= n - 1))
                index = 0;
        }
        else
        {
            if (index < 0)
                index = n - 1;
            if (excludeLastItem && index == n - 1)
                index = juce::jmax (n - 2, 0);
        }
        return index;
    };

    if (n > 1)
    {
        int index = start;
        // 2n tries bound the search when no item is enabled; the result then falls back to the
        // wrapped start, even if that item is disabled.
        for (int tries = 0; tries < 2 * n; ++tries)
        {
            index = wrap (index);
            if (isItemEnabled (getItemId (index)))
                return index;
            index += direction;
        }
    }
    return wrap (start);
}

void StrataBox::timerCallback (int timerId)
{
    switch (timerId)
    {
    case arrowsTimer:
        setArrowsAlpha (restingArrowAlpha);
        stopTimer (arrowsTimer);
        break;
    case listOpenTimer:
        // The list closes on its own; notice it and hold the box a little longer.
        if (!isPopupActive())
        {
            // The hold period runs 50 ms past the close of the list.
            startTimer (holdTimer, 50);
            stopTimer (listOpenTimer);
        }
        break;
    case holdTimer:
    case stepTimer:
        stopTimer (timerId);
        break;
    case pendingStepTimer:
        // Applies the last waiting index and restarts the throttle.
        setSelectedItemIndex (pendingIndex, juce::sendNotificationAsync);
        showSelectedItemImage();
        startTimer (stepTimer, 100);
        stopTimer (pendingStepTimer);
        break;
    default:
        break;
    }
}

//==============================================================================
void StrataBox::setArrows (bool enabled, bool threeZones, int size)
{
    arrowsEnabled = enabled;
    threeZoneArrows = threeZones;
    arrowSize = size;

    if (!enabled)
    {
        leftArrow.reset();
        rightArrow.reset();
        repaint();
        return;
    }

    const int height = getHeight();
    // For example, at height 30 with size -1 the arrows are 22 square at y 4; with size 16 they
    // are centred at y 7.
    const int s = size == -1 ? height - 8 : size;
    const int y = size == -1 ? 4 : (height - s) / 2;
    const auto colour = findColour (juce::ComboBox::arrowColourId, false);

    leftArrow = makeArrow (BinaryData::chevronleft_svg, BinaryData::chevronleft_svgSize,
                           juce::Rectangle<int> (arrowMargin, y, s, s).toFloat(), colour);
    rightArrow = makeArrow (BinaryData::chevronright_svg, BinaryData::chevronright_svgSize,
                            juce::Rectangle<int> (getWidth() - (s + arrowMargin), y, s, s).toFloat(), colour);
    // Added hidden; setArrowsAlpha and the fades make them visible.
    for (auto* arrow : {leftArrow.get(), rightArrow.get()})
        if (arrow != nullptr)
            addChildComponent (arrow);
}

void StrataBox::setArrowMargin (int margin)
{
    arrowMargin = margin;
    // Rebuilds the arrows with the same settings so the new margin takes effect.
    setArrows (arrowsEnabled, threeZoneArrows, arrowSize);
}

void StrataBox::setArrowsAlpha (float alpha)
{
    for (auto* arrow : {leftArrow.get(), rightArrow.get()})
        if (arrow != nullptr)
        {
            // An arrow at alpha 0 is also hidden.
            arrow->setVisible (alpha > 0.0f);
            arrow->setAlpha (alpha);
        }
}

void StrataBox::fadeArrows (float alpha, int milliseconds)
{
    // Callers make sure both arrows exist before calling.
    for (auto* arrow : {leftArrow.get(), rightArrow.get()})
        animator.animateComponent (arrow, arrow->getBounds(), alpha, milliseconds, true, 1.0, 1.0);
}

void StrataBox::mouseMove (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseMove (e);
    // Fades the arrows in only while they are hidden and nothing is animating, so further moves do
    // not restart the fade.
    if (arrowsEnabled && leftArrow != nullptr && rightArrow != nullptr && !leftArrow->isVisible() &&
        !animator.isAnimating())
        fadeArrows (restingArrowAlpha, 70);
}

void StrataBox::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);
    mouseMove (e);
}

void StrataBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);
    if (arrowsEnabled && leftArrow != nullptr && rightArrow != nullptr)
        fadeArrows (0.0f, 70);
}

void StrataBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::ComboBox::mouseWheelMove (e, wheel);
    // The base class may change the selection on a wheel turn, so the item image is refreshed
    // afterwards.
    if (hasItemImages)
        showSelectedItemImage();
}

void StrataBox::visibilityChanged()
{
    juce::ComboBox::visibilityChanged();
    updateLockIndicator (*this);
}

void StrataBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

juce::MouseCursor StrataBox::getMouseCursor()
{
    // Always the pointing hand, whatever cursor has been set.
    return juce::MouseCursor::PointingHandCursor;
}

void StrataBox::resized()
{
    // With images, the image covers the whole box and the base layout is skipped.
    if (hasItemImages)
        itemImage.setBounds (getLocalBounds());
    else
        juce::ComboBox::resized();
}

} // namespace strata
