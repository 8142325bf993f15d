/*
 * Puts a themed piano keyboard on the desktop inside a bare window and feeds it synthetic
 * left-button events at key centres. The test checks the note state for press, drag, release and a
 * change of MIDI channel.
 */
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/gui/StrataMidiKeyboardComponent.h"

#include <gtest/gtest.h>

// Mouse notes need a keyboard on the screen: JUCE finds the key under the mouse only in a component
// that really shows there.
TEST (KeyboardWindow, MousePlaysDragsAndReleases)
{
    // Declared first so it is destroyed last, after the keyboard has let go of it at the end.
    strata::StrataLookAndFeel lookAndFeel;
    juce::MidiKeyboardState state;
    juce::Component window;
    strata::StrataMidiKeyboardComponent keyboard (state, juce::KeyboardComponentBase::horizontalKeyboard);
    keyboard.setLookAndFeel (&lookAndFeel);
    window.setBounds (0, 0, 1200, 625);
    window.addAndMakeVisible (keyboard);
    keyboard.setKeyWidth (42.0f);
    keyboard.setBlackNoteLengthProportion (0.6f);
    keyboard.setLowestVisibleKey (36);
    // The keyboard sits at x 317, y 447, with a width of 840 and a height of 168, so its bottom at
    // 615 stays inside the 625-pixel window.
    keyboard.setBounds (317, 625 - 178, 1200 - 360, 168);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (window.isShowing());

    const auto at = [&] (int note)
    {
        const auto key = keyboard.getRectangleForKey (note);
        // Eight pixels up from the key's bottom edge stays inside that key's own rectangle, for
        // the black key 61 as well as white keys.
        const juce::Point<float> position (key.getCentreX(), key.getBottom() - 8.0f);
        const auto now = juce::Time::getCurrentTime();
        // Both the event and originating components are the keyboard, with one click and the left
        // button held.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &keyboard, &keyboard,
                                 now, position, now, 1, false);
    };

    // The keyboard plays on channel 1 until setMidiChannel changes it.
    keyboard.mouseDown (at (60));
    EXPECT_TRUE (state.isNoteOn (1, 60));
    keyboard.mouseDrag (at (61));
    EXPECT_FALSE (state.isNoteOn (1, 60));
    EXPECT_TRUE (state.isNoteOn (1, 61));
    keyboard.mouseUp (at (61));
    EXPECT_FALSE (state.isNoteOn (1, 61));

    keyboard.setMidiChannel (5);
    keyboard.mouseDown (at (48));
    EXPECT_TRUE (state.isNoteOn (5, 48));
    keyboard.setMidiChannel (6);
    EXPECT_FALSE (state.isNoteOn (5, 48)) << "a new channel lets go of the old one's notes";

    // The look-and-feel is detached before it goes out of scope, because JUCE objects must not
    // refer to a deleted LookAndFeel.
    window.removeFromDesktop();
    keyboard.setLookAndFeel (nullptr);
}
