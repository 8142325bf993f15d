/*
 * Binds one audio parameter to a slider, draws the filmstrip frame that matches the slider's
 * position, and shows the value through a label, a pointing popup or a rounded bubble, chosen by
 * valueDisplayStyle. setup has to run first: it binds the parameter, sizes the frames from the
 * image and places the component. setImageScale and setValueDisplayStyle later re-place it through
 * updateBounds and placeAt. The mouse handlers send each press to one of four places: the slider,
 * a reset, the menu or value entry. pressReachedSlider records which one took it, so later drags
 * and the release behave to match. One MultiTimer id switches the label between name and value
 * text.
 */
#include "strata/gui/StrataKnob.h"

#include "core/StrataParameters.h"

namespace strata
{

namespace
{
// The only MultiTimer id used here; timerCallback ignores any other id.
constexpr int labelTimer = 0;
// Character limit passed to the parameter's getName, both for the label's name text and for the
// name prefix in value text.
constexpr int maximumNameLength = 50;

} // namespace

StrataKnob::StrataKnob (const juce::String& componentName) : juce::Slider (componentName)
{
    // The menu is drawn with the knob's look-and-feel; lookAndFeelChanged keeps the two in step.
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

StrataKnob::~StrataKnob()
{
    // Look-and-feel pointers are cleared and the bubbles destroyed while the knob is still whole,
    // since each bubble holds a reference to it.
    popupMenu.setLookAndFeel (nullptr);
    valueLabel.setLookAndFeel (nullptr);
    editValueBubble.reset();
    valueBubble.reset();
    popupDisplay.reset();
}

//==============================================================================
void StrataKnob::setup (juce::AudioProcessorParameter* parameterToUse, const juce::Image& image, int frames, int x,
                        int y, juce::Slider::SliderStyle style)
{
    // bindParameter resets the lock, exclusion and edit-value flags, so any setEditValueEnabled
    // call made before setup is overwritten.
    bindParameter (parameterToUse, style);

    filmstrip = image;
    numFrames = frames;
    // setup always reads frames stacked top to bottom, although the field itself defaults to true.
    horizontalStrip = false;
    // Index of the final frame; jmax keeps it at 0 when frames is 0 or negative, and
    // updateFrameSize then zeroes everything for such input.
    lastFrame = juce::jmax (frames - 1, 0);
    // For example, a 1280-pixel-high image of 64 frames gives 20-pixel frames at the image's full
    // width.
    updateFrameSize();

    if (valueDisplayStyle == (int)ValueDisplayStyle::valueLabel)
        showValueLabel();
    else
        valueLabel.setVisible (false);
    // For a fresh knob with no size and no parent this returns early; placeAt below sets the real
    // bounds.
    updateBounds();
    repaint();

    // Only the label style leaves a gap; placeAt then adds the gap and 16 pixels of label height
    // under the frame.
    labelGap = valueDisplayStyle == (int)ValueDisplayStyle::valueLabel ? 10.0f : 0.0f;
    // Zero extra width and label x put the image at the component's left edge.
    placeAt (x, y, 0.0f, 0.0f, labelGap);

    if (style == LinearHorizontal || style == LinearVertical)
    {
        const int length = style == LinearHorizontal ? getWidth() : getHeight();
        // In pixels of drag for the full range: a 120-pixel-wide fader covers its range in 60
        // pixels, and anything under 16 pixels gets 8.
        setMouseDragSensitivity (length < 16 ? 8 : length / 2);
        // A fader moves by dragging from where it stands, never jumps to the pointer.
        setSliderSnapsToMousePosition (false);
    }
}

void StrataKnob::bindParameter (juce::AudioProcessorParameter* parameterToUse, juce::Slider::SliderStyle style)
{
    parameter = parameterToUse;
    // An empty name when there is no parameter.
    nameText = parameter != nullptr ? parameter->getName (maximumNameLength) : juce::String();
    // The name replaces the label text only when no pointer is over the knob or label and the
    // label is not being edited, so a value shown under the pointer stays put.
    if (labelShowsName && !isMouseOver() && !valueLabel.isMouseOver() && !valueLabel.isBeingEdited())
        valueLabel.setText (nameText, juce::dontSendNotification);

    // No built-in text box: values appear only through the label and bubbles.
    setTextBoxStyle (NoTextBox, false, 0, 0);
    setSliderStyle (style);

    // Every bind starts from cleared flags, whatever the previous parameter allowed.
    randomExcluded = false;
    lockEnabled = false;
    locked = false;
    editValueEnabled = false;
    randomExclusionEnabled = false;
    lockIndicator.setVisible (false);
    // Refreshes the lock indicator with the flags just cleared.
    visibilityChanged();

    if (parameter != nullptr)
    {
        const int steps = parameter->getNumSteps();
        // Discrete parameters get one slider step per choice: 5 steps give an interval of 0.25 (0,
        // 0.25 … 1). Continuous ones, or one with a single step, get 0.
        const double step = parameter->isDiscrete() && steps > 1 ? 1.0 / (steps - 1) : 0.0;
        setRange (0.0, 1.0, step);
        // getCurrentFrame reads rangeLength; setRangeAndInterval keeps it equal to maximum minus
        // minimum.
        rangeLength = 1.0;
        // Without notification the loaded value never reaches the slider listeners, so it is not
        // written back to the parameter.
        setValue (parameter->getValue(), juce::dontSendNotification);
        if (!labelShowsName)
            showValueText();
        // The parameter's default, in the same normalised units as the range, is what both
        // Alt-click and double-click return to.
        setDoubleClickReturnValue (true, parameter->getDefaultValue(), juce::ModifierKeys::altModifier);

        // An inactive knob gets no lock item, no value entry and no random exclusion.
        if (valueDisplayStyle != (int)ValueDisplayStyle::inactive)
        {
            lockEnabled = true;
            // Run again so the indicator sees lockEnabled now true.
            visibilityChanged();
            editValueEnabled = true;
            randomExclusionEnabled = true;
        }
        // The editor and its tests find a control by its parameter's name.
        setName (nameText);
        setTitle (nameText);
    }
    else
    {
        // An unbound knob is a plain slider with 0.001 steps, centred at 0.5.
        setRange (0.0, 1.0, 0.001);
        rangeLength = 1.0;
        setValue (0.5, juce::dontSendNotification);
        if (!labelShowsName)
            showValueText();
        setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
        setTitle ({});
    }

    // Whatever the updateLockIndicator calls above did, the indicator ends hidden.
    lockIndicator.setVisible (false);
}

void StrataKnob::setSteppedFrameParameter (bool shouldUse, StrataParameterChoice* choice)
{
    // While both the flag is set and the choice is non-null, getCurrentFrame takes the frame from
    // the choice's value, not from the slider.
    steppedFrames = shouldUse;
    steppedFrameParameter = choice;
    repaint();
}

void StrataKnob::addListeners (juce::Slider::Listener* sliderListener, juce::ActionListener* actionListener)
{
    // Either listener may be null and is then skipped.
    if (sliderListener != nullptr)
        addListener (sliderListener);
    if (actionListener != nullptr)
        addActionListener (actionListener);
}

void StrataKnob::updateFrameSize()
{
    // An invalid image gives sizes of 1, and the branch below zeroes the frame data, so paint
    // draws nothing and getCurrentFrame returns 0.
    imageWidth = filmstrip.isValid() ? filmstrip.getWidth() : 1;
    imageHeight = filmstrip.isValid() ? filmstrip.getHeight() : 1;

    if (!filmstrip.isValid() || numFrames <= 0)
    {
        frameWidth = frameHeight = numFrames = lastFrame = 0;
        return;
    }

    // A horizontal strip divides the width: 640 pixels of 8 frames gives 80-pixel frames at full
    // height.
    frameWidth = horizontalStrip ? imageWidth / numFrames : imageWidth;
    frameHeight = horizontalStrip ? imageHeight : imageHeight / numFrames;
}

void StrataKnob::placeAt (int x, int y, float extraWidth, float newLabelX, float newLabelGap)
{
    // Without a label, the component is exactly one frame divided by imageScale: an 80×80 frame at
    // scale 2 gives 40×40.
    if (valueDisplayStyle != (int)ValueDisplayStyle::valueLabel)
    {
        setBounds (x, y, juce::roundToInt ((double)frameWidth / imageScale),
                   juce::roundToInt ((double)frameHeight / imageScale));
        return;
    }

    // Half the extra width goes on each side of the image; updateBounds passes twice this offset
    // back, so the width survives a re-place.
    imageOffsetX = extraWidth * 0.5f;
    labelX = newLabelX;
    labelGap = newLabelGap;
    // The height is the gap plus the frame, both scaled, plus 16 unscaled pixels for the label. A
    // frame of 80, a gap of 10 and scale 1 give 106; at scale 2 they give 61.
    setBounds (x, y, (int)(((float)frameWidth + extraWidth) / (float)imageScale),
               (int)((labelGap + (float)frameHeight) / (float)imageScale + 16.0f));
    // The label's top is 6 unscaled pixels below the frame, then divided with integer division: a
    // frame of 80 at scale 2 gives 43.
    valueLabel.setBounds ((int)labelX, (frameHeight + 6) / imageScale, getWidth(), 16);
}

void StrataKnob::updateBounds()
{
    // Skips a knob that setup has not placed yet.
    if (getWidth() == 0 && getHeight() == 0 && getParentComponent() == nullptr)
        return;
    // Re-places the knob at its current position with its stored offsets, so a change of scale or
    // style keeps x and y.
    placeAt (getX(), getY(), 2.0f * imageOffsetX, labelX, labelGap);
}

void StrataKnob::setValueDisplayStyle (int style, juce::Component* host)
{
    // Stored as given; values outside the enum are kept but change nothing else.
    valueDisplayStyle = style;

    switch (style)
    {
    case (int)ValueDisplayStyle::valueLabel:
        showValueLabel();
        // This uses frameHeight plus labelGap, unlike placeAt's (frameHeight + 6) / imageScale,
        // and leaves the component's own bounds alone.
        valueLabel.setBounds ((int)labelX, (int)((float)frameHeight + labelGap), getWidth(), 16);
        break;
    case (int)ValueDisplayStyle::pointingPopup:
    case (int)ValueDisplayStyle::valueBubble:
        valueLabel.setVisible (false);
        // Only bubbles created after this call are added to the host.
        bubbleHost = host;
        bubblesOnHost = true;
        popupDistance = 10;
        popupArrowLength = style == (int)ValueDisplayStyle::pointingPopup ? 15 : -1;
        break;
    case (int)ValueDisplayStyle::inactive:
        valueLabel.setVisible (false);
        bubbleHost = nullptr;
        // Disabling stops the knob from taking mouse input.
        setEnabled (false);
        break;
    case (int)ValueDisplayStyle::noDisplay:
        bubbleHost = nullptr;
        bubblesOnHost = false;
        // Removes both the "Edit Value" item and the Shift-click entry.
        editValueEnabled = false;
        break;
    default:
        break;
    }
}

void StrataKnob::showValueLabel()
{
    // The label becomes a child that opens an editor on double-click; the knob listens to its text
    // and to its mouse events.
    addAndMakeVisible (valueLabel);
    valueLabel.setFont (labelFont);
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setText (nameText, juce::dontSendNotification);
    valueLabel.setEditable (false, true, false);
    // Each listener is removed before it is added, so repeated calls from setup and
    // setValueDisplayStyle never register it twice.
    valueLabel.removeListener (this);
    valueLabel.addListener (this);
    valueLabel.removeMouseListener (this);
    // Passing true sends the label's mouse events to the knob's handlers as well; mouseDoubleClick
    // checks eventComponent for this reason.
    valueLabel.addMouseListener (this, true);
}

void StrataKnob::setImageScale (int newScale)
{
    // Clamped to 1..3: 5 becomes 3 and 0 becomes 1.
    imageScale = juce::jlimit (1, 3, newScale);
    updateFrameSize();
    updateBounds();
    placeLockIndicator (*this);
    updateLockIndicator (*this);
}

//==============================================================================
void StrataKnob::setRangeAndInterval (double minimum, double maximum, double interval)
{
    setRange (minimum, maximum, interval);
    // Kept in step so getCurrentFrame can skip a zero-length range.
    rangeLength = maximum - minimum;
}

void StrataKnob::setValueAndRefreshText (juce::NotificationType notification, double newValue)
{
    setValue (newValue, notification);
    if (!labelShowsName)
        showValueText();
}

bool StrataKnob::updateFromParameter()
{
    // An unbound knob has nothing to follow and reports that it is in sync.
    if (parameter == nullptr)
        return true;
    // While pressed, the knob keeps its own value so the poll does not fight the drag.
    if (mouseIsDown)
        return false;

    // Compared as the slider would hold it: a value between its steps would otherwise count as a
    // change at every poll and repaint the knob for nothing.
    const auto value = (double)parameter->getValue();
    const juce::NormalisableRange<double> range (getMinimum(), getMaximum(), getInterval());
    // With an interval of 0.25, a parameter at 0.3 snaps to 0.25; if the slider already holds
    // 0.25, nothing is set or repainted.
    if (range.snapToLegalValue (value) != getValue())
    {
        // No notification, so the polled value is not sent back through the listeners to the
        // parameter.
        setValue (value, juce::dontSendNotification);
        if (!labelShowsName)
            showValueText();
        repaint();
    }
    return true;
}

juce::String StrataKnob::getTextFromValue (double value)
{
    // An unbound knob shows a fixed placeholder.
    if (parameter == nullptr)
        return "na";

    const auto text = parameter->getText ((float)value, 4);
    // With nameInValueText, the text is prefixed with the name and a colon.
    return nameInValueText ? parameter->getName (maximumNameLength) + ": " + text : text;
}

void StrataKnob::showValueText()
{
    valueLabel.setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

//==============================================================================
void StrataKnob::setLocked (bool shouldBeLocked)
{
    // Locking goes through LockAndLearn, with this knob as the component.
    setLockedWithExclusion (*this, shouldBeLocked);
}

void StrataKnob::setMidiLearnCC (int cc)
{
    storeLearnedCC (cc);
    // The menu is rebuilt at once, so the learned CC shows the next time it opens.
    buildPopupMenu();
}

void StrataKnob::buildPopupMenu()
{
    // Rebuilt from the current flags each time, so flag changes take effect on the next open.
    popupMenu.clear();

    if (editValueEnabled)
    {
        // handleMenuResult checks this id before handing the result to LockAndLearn.
        popupMenu.addItem (editValueItem, "Edit Value");
        // A separator is added only when another section follows.
        if (midiLearnEnabled || lockEnabled)
            popupMenu.addSeparator();
    }

    if (midiLearnEnabled)
    {
        addMidiLearnMenu (popupMenu, true);
        popupMenu.addSeparator();
    }

    if (lockEnabled)
        addParameterLockMenu (popupMenu, true, findColour (juce::Label::textColourId, false));
}

void StrataKnob::showPopupMenu()
{
    buildPopupMenu();

    juce::Component* target = this;
    // The grandparent is used only when both the parent and the grandparent exist; otherwise the
    // menu opens on the knob.
    if (menuOnGrandparent && getParentComponent() != nullptr && getParentComponent()->getParentComponent() != nullptr)
        target = getParentComponent()->getParentComponent();

    showMenu (popupMenu, target, *this);
}

void StrataKnob::handleMenuResult (int result)
{
    if (result == editValueItem)
    {
        showEditValueBubble();
        return;
    }

    // Every other id goes to LockAndLearn; a non-null message is broadcast to the action listeners
    // registered through addListeners.
    if (const auto* message = applyProtocolChoice (result))
        sendActionMessage (message);
}

//==============================================================================
int StrataKnob::getCurrentFrame()
{
    // Frame 0 when there is nothing to draw.
    if (!filmstrip.isValid() || numFrames <= 0)
        return 0;

    int frame = 0;
    // The stepped path rounds the choice's atomic value to the nearest index.
    if (steppedFrames && steppedFrameParameter != nullptr)
        frame = juce::roundToInt (steppedFrameParameter->value.load());
    else if (rangeLength != 0.0 && lastFrame != 0)
    {
        const double proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
        // With 64 frames, lastFrame is 63: a proportion of 0.5 gives floor(31.5) = 31 and 1.0
        // gives 63. The tiny epsilon lifts a product that rounding leaves just under a whole
        // number back onto that frame.
        frame = (int)std::floor (lastFrame * proportion + 1.0e-6);
    }
    // Clamped, so a stepped value beyond the strip still shows the last frame.
    return juce::jlimit (0, lastFrame, frame);
}

void StrataKnob::paint (juce::Graphics& g)
{
    if (!filmstrip.isValid() || numFrames <= 0)
        return;

    // The drawing area starts at the whole-pixel image offset and takes the frame size divided by
    // imageScale, both truncated.
    const juce::Rectangle<float> area ((float)(int)imageOffsetX, 0.0f, (float)(int)(frameWidth / imageScale),
                                       (float)(int)(frameHeight / imageScale));

    double proportion = valueToProportionOfLength (getValue());
    if (steppedFrames && steppedFrameParameter != nullptr)
    {
        const int steps = steppedFrameParameter->getNumSteps();
        // In stepped mode, the proportion follows the shown frame: frame 2 of 4 steps gives 2/3.
        proportion = steps > 1 ? (double)getCurrentFrame() / (steps - 1) : 0.0;
    }
    drawKnob (g, area, proportion);
}

void StrataKnob::drawKnob (juce::Graphics& g, juce::Rectangle<float> area, double)
{
    // This drawKnob ignores the proportion and draws the frame getCurrentFrame picks.
    const int frame = getCurrentFrame();
    const int sourceX = horizontalStrip ? frame * frameWidth : 0;
    // For a vertical strip with 80-pixel frames, frame 5 starts at source y 400.
    const int sourceY = horizontalStrip ? 0 : frame * frameHeight;
    // The source frame is scaled into the area.
    g.drawImage (filmstrip, (int)area.getX(), (int)area.getY(), (int)area.getWidth(), (int)area.getHeight(), sourceX,
                 sourceY, frameWidth, frameHeight, false);
}

void StrataKnob::visibilityChanged()
{
    updateLockIndicator (*this);
}

void StrataKnob::lookAndFeelChanged()
{
    // The base call comes first, so getLookAndFeel below returns the new look-and-feel.
    juce::Slider::lookAndFeelChanged();
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

//==============================================================================
void StrataKnob::mouseDown (const juce::MouseEvent& e)
{
    // Stops updateFromParameter from copying values in until mouseUp clears it.
    mouseIsDown = true;
    // Stays false unless the press is handed to the slider below.
    pressReachedSlider = false;
    // With left-handed mode, button checks below use swapped buttons, so the menu follows the
    // other button.
    const auto mods = leftHandedMouse ? withButtonsSwapped (e.mods) : e.mods;

    if (mods.isAltDown())
    {
        // The Slider's double-click handling resets to the value from setDoubleClickReturnValue;
        // returning before the slider sees the press makes the following drags do nothing.
        juce::Slider::mouseDoubleClick (e);
        return;
    }

    if (editValueEnabled)
    {
        // Shift-click opens value entry and does not start a drag.
        if (mods.isShiftDown())
        {
            showEditValueBubble();
            return;
        }
        // Right-click opens the menu and does not start a drag.
        if (mods.isRightButtonDown())
        {
            showPopupMenu();
            return;
        }
        // An open entry bubble closes shortly after a plain press; its timer starts a 300 ms fade.
        if (editValueBubble != nullptr)
            editValueBubble->startTimer (150);
    }
    else if (mods.isRightButtonDown() && (lockEnabled || randomExclusionEnabled || midiLearnEnabled))
    {
        // Without value entry, the menu opens only when it would have a lock, exclusion or learn
        // item.
        showPopupMenu();
        return;
    }

    if (valueDisplayStyle == (int)ValueDisplayStyle::pointingPopup)
    {
        // The pointing popup is created once per press; mouseDrag then updates its text.
        if (popupDisplay == nullptr)
            showPopupDisplay (false);
    }
    else if (valueDisplayStyle == (int)ValueDisplayStyle::valueBubble)
    {
        if (editValueEnabled && editValueBubble != nullptr)
            editValueBubble->startTimer (250);
        // Shown with the normal 300 ms fade-in.
        showValueBubble (false);
    }

    pressReachedSlider = true;
    // The slider starts its gesture here; its listeners see the drag begin.
    juce::Slider::mouseDown (e);
}

void StrataKnob::mouseDrag (const juce::MouseEvent& e)
{
    // Set again, since a drag can reach the knob from the label's forwarded events.
    mouseIsDown = true;
    // A press that reset the knob, opened a menu or the value entry drags nothing.
    if (!pressReachedSlider)
        return;

    juce::Slider::mouseDrag (e);

    // In label style, the label shows the live value during a drag.
    if (valueDisplayStyle == (int)ValueDisplayStyle::valueLabel)
        showValueText();
    else if (valueDisplayStyle == (int)ValueDisplayStyle::pointingPopup)
        showPopupDisplay (true);
    else if (valueDisplayStyle == (int)ValueDisplayStyle::valueBubble && !e.mods.isShiftDown())
    {
        if (editValueEnabled && editValueBubble != nullptr)
            editValueBubble->startTimer (150);
        showValueBubble (false);
    }

    // Any drag of the slider fades out an open entry bubble over 300 ms.
    if (editValueEnabled && editValueBubble != nullptr)
    {
        editValueBubble->stopTimer();
        editValueBubble->fadeOut (300);
    }
}

void StrataKnob::mouseUp (const juce::MouseEvent& e)
{
    mouseIsDown = false;

    // The popup's timer deletes it 500 ms after release.
    if (valueDisplayStyle == (int)ValueDisplayStyle::pointingPopup && popupDisplay != nullptr)
        popupDisplay->startTimer (500);
    else if (valueDisplayStyle == (int)ValueDisplayStyle::valueBubble && valueBubble != nullptr)
        valueBubble->startTimer (500);

    juce::Slider::mouseUp (e);
    // Cleared after the slider's release so stray drags afterwards are ignored.
    pressReachedSlider = false;
}

void StrataKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only double-clicks on the knob itself reset it; those on the label open its editor instead.
    if (e.eventComponent == this)
    {
        if (pressReachedSlider)
        {
            // The second press has begun a drag gesture: reset inside it and let the rest of the
            // press drag nothing, so the value does not jump back.
            setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
            pressReachedSlider = false;
        }
        else
        {
            // The Slider's own handling runs when the press never reached the slider.
            juce::Slider::mouseDoubleClick (e);
        }
    }

    // An existing bubble shows the reset value, then fades 600 ms later.
    if (valueDisplayStyle == (int)ValueDisplayStyle::valueBubble && valueBubble != nullptr)
    {
        showValueBubble (false);
        valueBubble->startTimer (600);
    }
}

void StrataKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (valueDisplayStyle == (int)ValueDisplayStyle::valueLabel)
        showValueText();

    const int steps = parameter != nullptr ? parameter->getNumSteps() : 0;
    if (parameter != nullptr && parameter->isDiscrete() && steps > 1)
    {
        // Whichever wheel axis moved more is used, with horizontal movement negated.
        const float amount = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
        if (amount != 0.0f)
        {
            const double step = 1.0 / (steps - 1);
            const double delta = (amount > 0.0f ? step : -step) * (wheel.isReversed ? -1.0 : 1.0);
            // With 5 steps (0.25 each), 0.5 wheeled up gives 0.75. Rounding to the grid removes
            // drift from repeated additions.
            double newValue = std::round ((getValue() + delta) / step) * step;
            // Values past the ends wrap around: 1.0 wheeled up gives 1.25, which becomes the
            // minimum.
            if (newValue > getMaximum())
                newValue = getMinimum();
            else if (newValue < getMinimum())
                newValue = getMaximum();

            // One step is one gesture for the host.
            const ScopedDragNotification gesture (*this);
            setValue (newValue, juce::sendNotificationSync);
            if (!labelShowsName)
                showValueText();
        }
    }
    else
    {
        // Continuous parameters use the Slider's own wheel handling.
        juce::Slider::mouseWheelMove (e, wheel);
    }

    if (valueDisplayStyle == (int)ValueDisplayStyle::pointingPopup)
    {
        // Only a popup that was already open gets its 500 ms deletion timer here.
        const bool existed = popupDisplay != nullptr;
        showPopupDisplay (false);
        if (existed && popupDisplay != nullptr)
            popupDisplay->startTimer (500);
    }
    else if (valueDisplayStyle == (int)ValueDisplayStyle::valueBubble)
    {
        if (editValueEnabled && editValueBubble != nullptr)
            editValueBubble->startTimer (150);
        // Likewise, only a bubble that already existed gets its 600 ms fade timer.
        const bool existed = valueBubble != nullptr;
        showValueBubble (false);
        if (existed)
            valueBubble->startTimer (600);
    }
}

void StrataKnob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    // After 200 ms the label timer switches the label to value text while the pointer stays over
    // it.
    if (valueDisplayStyle == (int)ValueDisplayStyle::valueLabel)
        startTimer (labelTimer, 200);

    // A hover bubble fades in within 10 ms.
    if (valueBubbleOnHover)
    {
        if (editValueEnabled && editValueBubble != nullptr)
            editValueBubble->startTimer (250);
        showValueBubble (true);
    }
}

void StrataKnob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    if (valueDisplayStyle == (int)ValueDisplayStyle::valueLabel)
    {
        // The timer waits while the label is being edited; after 450 ms timerCallback may restore
        // the name.
        if (!valueLabel.isBeingEdited())
            startTimer (labelTimer, 450);
    }
    else if (valueDisplayStyle == (int)ValueDisplayStyle::pointingPopup)
    {
        if (popupDisplay != nullptr)
            popupDisplay->startTimer (500);
    }
    else if (valueDisplayStyle == (int)ValueDisplayStyle::valueBubble && valueBubble != nullptr)
    {
        // A bubble shown by a press fades after 500 ms; a hover bubble fades within 20 ms.
        if (!valueBubbleOnHover)
            valueBubble->startTimer (500);
        else
        {
            valueBubble->stopTimer();
            valueBubble->fadeOut (20);
        }
    }
}

//==============================================================================
void StrataKnob::timerCallback (int timerId)
{
    if (timerId != labelTimer)
        return;

    // Editing stops the timer; editorHidden restarts it.
    if (valueLabel.isBeingEdited())
    {
        stopTimer (labelTimer);
        return;
    }

    // While the pointer is over the knob or the label, the timer keeps repeating and refreshing
    // the value text.
    if (isMouseOver (false) || valueLabel.isMouseOver (true))
    {
        showValueText();
        return;
    }

    // Without labelShowsName the label keeps the last value text.
    if (labelShowsName)
        valueLabel.setText (nameText, juce::dontSendNotification);
    stopTimer (labelTimer);
}

void StrataKnob::labelTextChanged (juce::Label* label)
{
    // The parameter parses the text into a normalised value; an unbound knob gets 0.
    const double value = parameter != nullptr ? parameter->getValueForText (label->getText()) : 0.0;
    {
        // Typed text is one gesture for the host, as a drag is.
        const ScopedDragNotification gesture (*this);
        // Sync notification inside the scoped drag lets the listeners write the parameter between
        // a gesture's begin and end.
        setValue (value, juce::sendNotificationSync);
    }
    if (!labelShowsName)
        showValueText();
}

void StrataKnob::editorShown (juce::Label*, juce::TextEditor&)
{
    // The label shifts so an editor labelEditWidth wide sits centred: a width of 80, an edit width
    // of 70 and a label x of 0 give x = 5.
    valueLabel.setBounds ((int)((float)getWidth() / 2.0f - (float)labelEditWidth / 2.0f + labelX),
                          (frameHeight + 6) / imageScale, getWidth(), 16);
}

void StrataKnob::editorHidden (juce::Label*, juce::TextEditor&)
{
    valueLabel.setBounds ((int)labelX, (frameHeight + 6) / imageScale, getWidth(), 16);
    // A short timer makes timerCallback decide soon between name and value text.
    startTimer (labelTimer, 50);
}

} // namespace strata
