/*
 * Draws a piano keyboard over JUCE's KeyboardComponentBase and turns mouse, touch and computer-key
 * input into note-on and note-off calls on a shared MidiKeyboardState. Per-finger arrays hold the
 * note each pointer hovers over and the note it holds, while a bit set tracks notes started from
 * the computer keyboard so they can all be released on focus loss or channel change. Display
 * changes go through noteStateChanged, which flags a pending update; handleAsyncUpdate later
 * repaints only the keys whose drawn state differs from the shared state. The destructor detaches
 * from the state and cancels any queued update before the object goes away.
 */
#include "strata/gui/StrataMidiKeyboardComponent.h"

namespace strata
{

namespace
{
constexpr juce::uint32 backgroundColour = 0xff2c2c2d;
constexpr juce::uint32 whiteKeyColour = 0xffeeede2;
} // namespace

StrataMidiKeyboardComponent::StrataMidiKeyboardComponent (juce::MidiKeyboardState& stateToUse, Orientation orientation)
    : juce::KeyboardComponentBase (orientation), state (stateToUse)
{
    // Registered as a listener on the shared state; the destructor must remove it, since the state
    // outlives this component.
    state.addListener (this);

    int offset = 0;
    // computerKeys is read up to its terminating zero, and each character maps to the next
    // semitone above C: the first to offset 0, the second to 1, and so on.
    for (auto* c = computerKeys; *c != 0; ++c)
        setKeyPressForNote ({*c, 0, 0}, offset++);

    // One slot per pointer index, 32 in all, with -1 meaning no note; events from pointer indices
    // of 32 or more are ignored.
    mouseOverNotes.insertMultiple (0, -1, 32);
    mouseDownNotes.insertMultiple (0, -1, 32);

    // Called once here so the opaque flag matches the white-key colour from the start.
    colourChanged();
    setWantsKeyboardFocus (true);

    setColour (keyDownOverlayColourId, juce::Colour (keyDownColour));
    setColour (upDownButtonBackgroundColourId, juce::Colour (0xff555555).withAlpha (0.85f));
    setColour (upDownButtonArrowColourId, juce::Colour (0xffffffff));

    addAndMakeVisible (topLine);
}

StrataMidiKeyboardComponent::~StrataMidiKeyboardComponent()
{
    state.removeListener (this);
    // Cancelling stops a queued handleAsyncUpdate from running on a destroyed component.
    cancelPendingUpdate();
}

void StrataMidiKeyboardComponent::setVelocity (float newVelocity, bool useMousePosition)
{
    velocity = newVelocity;
    useMousePositionForVelocity = useMousePosition;
}

void StrataMidiKeyboardComponent::setMidiChannel (int midiChannelNumber)
{
    if (midiChannel != midiChannelNumber)
    {
        // Notes held on the old channel are released first, so each note-off goes to the channel
        // its note-on used.
        resetAnyKeysInUse();
        // The channel is clamped to 1 to 16; out-of-range requests land on the nearest end.
        midiChannel = juce::jlimit (1, 16, midiChannelNumber);
    }
}

void StrataMidiKeyboardComponent::setMidiChannelsToDisplay (int midiChannelMask)
{
    midiInChannelMask = midiChannelMask;
    noteStateChanged();
}

void StrataMidiKeyboardComponent::clearKeyMappings()
{
    resetAnyKeysInUse();
    keyPressNotes.clear();
    keyPresses.clear();
}

void StrataMidiKeyboardComponent::setKeyPressForNote (const juce::KeyPress& key, int midiNoteOffsetFromC)
{
    // keyPressNotes and keyPresses are parallel arrays that share indexes; removing first keeps at
    // most one key per note offset.
    removeKeyPressForNote (midiNoteOffsetFromC);
    keyPressNotes.add (midiNoteOffsetFromC);
    keyPresses.add (key);
}

void StrataMidiKeyboardComponent::removeKeyPressForNote (int midiNoteOffsetFromC)
{
    // The loop runs backwards so removing an entry never shifts an index still to be checked.
    for (int i = keyPressNotes.size(); --i >= 0;)
    {
        if (keyPressNotes.getUnchecked (i) == midiNoteOffsetFromC)
        {
            keyPressNotes.remove (i);
            keyPresses.remove (i);
        }
    }
}

void StrataMidiKeyboardComponent::setKeyPressBaseOctave (int newOctaveNumber)
{
    keyMappingOctave = juce::jlimit (0, 10, newOctaveNumber);
}

int StrataMidiKeyboardComponent::getNoteForKeyPress (const juce::KeyPress& key) const
{
    const int i = keyPresses.indexOf (key);
    if (i < 0)
        return -1;
    // Example: base octave 5 and offset 4 give 64; octave 10 with offset 8 gives 128, past the
    // MIDI range, so -1 is returned.
    const int note = 12 * keyMappingOctave + keyPressNotes.getUnchecked (i);
    return note < 128 ? note : -1;
}

void StrataMidiKeyboardComponent::releaseComputerKeys()
{
    // Returns early when no computer key holds a note, skipping the scan of all 128 bits.
    if (keysPressed.isZero())
        return;
    for (int note = 128; --note >= 0;)
        if (keysPressed[note])
            state.noteOff (midiChannel, note, 0.0f);
    keysPressed.clear();
}

void StrataMidiKeyboardComponent::resetAnyKeysInUse()
{
    releaseComputerKeys();

    // Releases every note held by a pointer and clears both hover and hold slots, so no note stays
    // sounding after a reset.
    for (int i = mouseDownNotes.size(); --i >= 0;)
    {
        const int noteDown = mouseDownNotes.getUnchecked (i);
        if (noteDown >= 0)
        {
            state.noteOff (midiChannel, noteDown, 0.0f);
            mouseDownNotes.set (i, -1);
        }
        mouseOverNotes.set (i, -1);
    }
}

void StrataMidiKeyboardComponent::updateNoteUnderMouse (const juce::MouseEvent& e, bool isDown)
{
    const auto finger = e.source.getIndex();
    // Pointer indexes outside the 32 tracked slots are dropped without changing any note.
    if (!juce::isPositiveAndBelow (finger, mouseOverNotes.size()))
        return;

    const auto noteInfo = getNoteAndVelocityAtPosition (e.getEventRelativeTo (this).position);
    const int newNote = noteInfo.note;
    const int oldNote = mouseOverNotes.getUnchecked (finger);
    const int oldNoteDown = mouseDownNotes.getUnchecked (finger);
    // With mouse-position velocity on, the velocity from the key position is scaled by the set
    // velocity; otherwise the set velocity is used alone.
    const float eventVelocity = useMousePositionForVelocity ? noteInfo.velocity * velocity : velocity;

    if (oldNote != newNote)
    {
        // Both the old and the new key are repainted so the hover highlight moves; repaintNote
        // ignores -1 and notes outside the shown range.
        repaintNote (oldNote);
        repaintNote (newNote);
        mouseOverNotes.set (finger, newNote);
    }

    if (isDown)
    {
        if (newNote != oldNoteDown)
        {
            if (oldNoteDown >= 0)
            {
                mouseDownNotes.set (finger, -1);
                // A note is switched off only when no other pointer still holds it, so two fingers
                // on one key stop it only when both leave.
                if (!mouseDownNotes.contains (oldNoteDown))
                    state.noteOff (midiChannel, oldNoteDown, eventVelocity);
            }

            // A note already held by another pointer is not started again, and this pointer
            // records nothing for it.
            if (newNote >= 0 && !mouseDownNotes.contains (newNote))
            {
                state.noteOn (midiChannel, newNote, eventVelocity);
                mouseDownNotes.set (finger, newNote);
            }
        }
    }
    else if (oldNoteDown >= 0)
    {
        mouseDownNotes.set (finger, -1);
        if (!mouseDownNotes.contains (oldNoteDown))
            state.noteOff (midiChannel, oldNoteDown, eventVelocity);
    }
}

void StrataMidiKeyboardComponent::repaintNote (int midiNoteNumber)
{
    // Notes outside the keyboard's visible range have no rectangle and are skipped.
    if (getRangeStart() <= midiNoteNumber && midiNoteNumber <= getRangeEnd())
        repaint (getRectangleForKey (midiNoteNumber).getSmallestIntegerContainer());
}

void StrataMidiKeyboardComponent::mouseMove (const juce::MouseEvent& e)
{
    updateNoteUnderMouse (e, false);
}

void StrataMidiKeyboardComponent::mouseEnter (const juce::MouseEvent& e)
{
    updateNoteUnderMouse (e, false);
}

void StrataMidiKeyboardComponent::mouseExit (const juce::MouseEvent& e)
{
    updateNoteUnderMouse (e, false);
}

void StrataMidiKeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    // The press is accepted only when it lands on a key and mouseDownOnKey agrees; this class
    // always agrees.
    const int note = getNoteAndVelocityAtPosition (e.position).note;
    if (note >= 0 && mouseDownOnKey (note, e))
        updateNoteUnderMouse (e, true);
}

void StrataMidiKeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    const int note = getNoteAndVelocityAtPosition (e.position).note;
    if (note >= 0 && mouseDraggedToKey (note, e))
        updateNoteUnderMouse (e, true);
}

void StrataMidiKeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    // The held note is released before mouseUpOnKey is called with the key under the pointer.
    updateNoteUnderMouse (e, false);
    const int note = getNoteAndVelocityAtPosition (e.position).note;
    if (note >= 0)
        mouseUpOnKey (note, e);
}

bool StrataMidiKeyboardComponent::keyPressed (const juce::KeyPress& key)
{
    // Only mapped keys are claimed here; notes start and stop in keyStateChanged, which checks
    // every mapping on each key change.
    return keyPresses.contains (key);
}

bool StrataMidiKeyboardComponent::keyStateChanged (bool)
{
    bool used = false;
    for (int i = keyPresses.size(); --i >= 0;)
    {
        const int note = 12 * keyMappingOctave + keyPressNotes.getUnchecked (i);
        // Mappings that would land above note 127 at the current base octave are skipped.
        if (note > 127)
            continue;

        if (isComputerKeyDown (keyPresses.getReference (i)))
        {
            if (!keysPressed[note])
            {
                keysPressed.setBit (note);
                state.noteOn (midiChannel, note, velocity);
                used = true;
            }
        }
        else if (keysPressed[note])
        {
            keysPressed.clearBit (note);
            state.noteOff (midiChannel, note, 0.0f);
            used = true;
        }
    }
    // Reports the key event as used only if at least one note started or stopped.
    return used;
}

void StrataMidiKeyboardComponent::focusLost (FocusChangeType)
{
    // Key-up events stop arriving once focus is gone, so computer-key notes are released here
    // instead of hanging.
    releaseComputerKeys();
}

void StrataMidiKeyboardComponent::resized()
{
    // The top line is a one-pixel strip across the full width, laid out before the base class
    // positions the keys.
    topLine.setBounds (0, 0, getWidth(), 1);
    juce::KeyboardComponentBase::resized();
}

void StrataMidiKeyboardComponent::colourChanged()
{
    // The component is opaque only when the white-key colour has no transparency.
    setOpaque (findColour (whiteNoteColourId).isOpaque());
    repaint();
}

void StrataMidiKeyboardComponent::visibilityChanged()
{
    // A hidden keyboard draws what it missed when it shows again.
    if (isVisible())
        noteStateChanged();
}

void StrataMidiKeyboardComponent::noteStateChanged()
{
    // The flag is cleared before the update is queued, so a call arriving while an update runs is
    // still picked up next time.
    noPendingUpdates.store (false);
    triggerAsyncUpdate();
}

void StrataMidiKeyboardComponent::handleAsyncUpdate()
{
    // Only a shown keyboard looks for notes to draw: a hidden one leaves the change pending.
    if (!isVisible() || noPendingUpdates.exchange (true))
        return;

    // Only keys in the visible range are checked, and only those whose drawn state differs from
    // the shared state are repainted.
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const bool isOn = state.isNoteOnForChannels (midiInChannelMask, note);
        if (keysCurrentlyDrawnDown[note] != isOn)
        {
            keysCurrentlyDrawnDown.setBit (note, isOn);
            repaintNote (note);
        }
    }
}

void StrataMidiKeyboardComponent::drawKeyboardBackground (juce::Graphics& g, juce::Rectangle<float>)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void StrataMidiKeyboardComponent::drawWhiteKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area)
{
    // The key's down state comes from the shared state filtered by the channel mask, and hover
    // from any pointer over it.
    drawWhiteNote (midiNoteNumber, g, area, state.isNoteOnForChannels (midiInChannelMask, midiNoteNumber),
                   mouseOverNotes.contains (midiNoteNumber), findColour (keySeparatorLineColourId),
                   findColour (textLabelColourId));
}

void StrataMidiKeyboardComponent::drawBlackKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area)
{
    drawBlackNote (midiNoteNumber, g, area, state.isNoteOnForChannels (midiInChannelMask, midiNoteNumber),
                   mouseOverNotes.contains (midiNoteNumber), findColour (blackNoteColourId));
}

void StrataMidiKeyboardComponent::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                 bool isDown, bool, juce::Colour, juce::Colour textColour)
{
    // Only the bottom corners are rounded.
    juce::Path key;
    // The key body is inset one pixel on every side, so the background shows between keys as the
    // separating line.
    const auto body = area.reduced (1.0f);
    key.addRoundedRectangle (body.getX(), body.getY(), body.getWidth(), body.getHeight(), 4.0f, 4.0f, false, false,
                             true, true);
    g.setColour (juce::Colour (isDown ? keyDownColour : whiteKeyColour));
    g.fillPath (key);

    const auto text = getWhiteNoteText (midiNoteNumber);
    if (text.isNotEmpty())
    {
        g.setColour (textColour);
        // The label font is at most 12 pixels tall and shrinks to 90% of the key width on narrow
        // keys.
        g.setFont (juce::Font (juce::jmin (12.0f, getKeyWidth() * 0.9f)));
        g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f), juce::Justification::centredBottom,
                    false);
    }
}

void StrataMidiKeyboardComponent::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool,
                                                 juce::Colour noteFillColour)
{
    juce::Path key;
    // The black key is drawn one pixel lower than its area so it clears the top line.
    key.addRoundedRectangle (area.getX(), area.getY() + 1.0f, area.getWidth(), area.getHeight(), 4.0f, 4.0f, false,
                             false, true, true);
    g.setColour (noteFillColour);
    g.fillPath (key);

    if (isDown)
    {
        juce::Path pressed;
        // When held, an inner shape inset 2 pixels on each side is filled with the key-down
        // colour, leaving a rim of the black-key colour.
        pressed.addRoundedRectangle (area.getX() + 2.0f, area.getY() + 1.0f, area.getWidth() - 4.0f,
                                     area.getHeight() - 2.0f, 3.0f, 3.0f, false, false, true, true);
        g.setColour (juce::Colour (keyDownColour));
        g.fillPath (pressed);
    }
}

void StrataMidiKeyboardComponent::drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver,
                                                    bool isButtonPressed, bool movesOctavesUp)
{
    // The corner that meets the keys stays square.
    juce::Path button;
    // Bottom corners are rounded; the up button rounds its top-left corner and the down button its
    // top-right.
    button.addRoundedRectangle (1.0f, 0.0f, (float)w, (float)h - 1.0f, 4.0f, 4.0f, movesOctavesUp, !movesOctavesUp,
                                true, true);
    g.setColour (findColour (upDownButtonBackgroundColourId));
    g.fillPath (button);

    // The angle is in whole turns applied to a triangle that points right: 0 points right, 0.25 a
    // quarter turn, 0.5 left.
    float angle = 0.0f;
    switch (getOrientation())
    {
    case horizontalKeyboard:
        angle = movesOctavesUp ? 0.0f : 0.5f;
        break;
    case verticalKeyboardFacingLeft:
        angle = movesOctavesUp ? 0.25f : 0.75f;
        break;
    case verticalKeyboardFacingRight:
        angle = movesOctavesUp ? 0.75f : 0.25f;
        break;
    default:
        break;
    }

    juce::Path arrow;
    arrow.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * angle, 0.5f, 0.5f));
    // The arrow is fully opaque while pressed, 60% under the mouse and 40% otherwise.
    g.setColour (
        findColour (upDownButtonArrowColourId).withAlpha (isButtonPressed ? 1.0f : (isMouseOver ? 0.6f : 0.4f)));
    // The arrow is scaled to fit the button less a 1-pixel margin, keeping its proportions.
    g.fillPath (arrow, arrow.getTransformToScaleToFit (1.0f, 1.0f, (float)w - 2.0f, (float)h - 2.0f, true));
}

juce::String StrataMidiKeyboardComponent::getWhiteNoteText (int midiNoteNumber)
{
    // Only C keys are labelled, for example note 60, named with its octave using the keyboard's
    // middle-C octave setting.
    if (midiNoteNumber % 12 == 0)
        return juce::MidiMessage::getMidiNoteName (midiNoteNumber, true, true, getOctaveForMiddleC());
    return {};
}

bool StrataMidiKeyboardComponent::mouseDownOnKey (int, const juce::MouseEvent&)
{
    // Accepting every press lets each click on a key start its note.
    return true;
}

bool StrataMidiKeyboardComponent::mouseDraggedToKey (int, const juce::MouseEvent&)
{
    return true;
}

void StrataMidiKeyboardComponent::mouseUpOnKey (int, const juce::MouseEvent&) {}

} // namespace strata
