/*
 * Tests the keyboard component through a fixture that places it in a parent window with the
 * editor's geometry. The fixture swaps the component's computer-key polling for a set of held key
 * codes, and it records each note on and off from the shared MidiKeyboardState as text. The first
 * test drives computer keys through keyPressed, keyStateChanged and focusLost. The second renders
 * snapshots to check key colours and the top line at two widths. The third installs a counting
 * cached image to check that state changes repaint only on the message thread and only while the
 * keyboard is shown.
 */
#include "GuiEvents.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/gui/StrataMidiKeyboardComponent.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

using nacre::test::near;
using nacre::test::pressAt;
using nacre::test::snapshotOf;

namespace
{
// Records what the keyboard plays into its state.
struct Played : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        // Velocity is formatted with two decimals, so a full-velocity note always reads "@1.00"
        // and compares exactly.
        events.add ("on " + juce::String (channel) + ":" + juce::String (note) + "@" + juce::String (velocity, 2));
    }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        events.add ("off " + juce::String (channel) + ":" + juce::String (note));
    }
    juce::String take()
    {
        // Returns everything recorded since the last call, separated by spaces, and then forgets
        // it, so each check sees only new events; with nothing recorded it returns an empty
        // string.
        const auto text = events.joinIntoString (" ");
        events.clear();
        return text;
    }
    juce::StringArray events;
};

// The keyboard as the editor lays it out, with computer keys the test holds down.
struct KeyboardFixture
{
    KeyboardFixture()
    {
        // Hit tests need a parent, as in the editor.
        window.setSize (1200, 625);
        window.addAndMakeVisible (keyboard);
        keyboard.setLookAndFeel (&lookAndFeel);
        keyboard.setKeyWidth (42.0f);
        keyboard.setScrollButtonWidth (14);
        // Places the keyboard at x 317 and y 625 - 178 = 447, so its 168 px height ends 10 px
        // above the bottom of the 625 px window.
        keyboard.setBounds (317, 625 - 178, 1200 - 360, 168);
        keyboard.setBlackNoteLengthProportion (0.6f);
        keyboard.setLowestVisibleKey (36);
        // The keyboard asks this hook instead of the real keyboard, so a test simulates pressing
        // and releasing keys by editing held.
        keyboard.isComputerKeyDown = [this] (const juce::KeyPress& key) { return held.count (key.getKeyCode()) > 0; };
        state.addListener (&played);
    }
    ~KeyboardFixture()
    {
        // Members are destroyed in reverse order, so played goes before state; the listener must
        // be removed here or state would keep a pointer to it.
        state.removeListener (&played);
        keyboard.setLookAndFeel (nullptr);
    }

    // A point on the key where no other key lies.
    juce::Point<float> pointOn (int note)
    {
        const auto key = keyboard.getRectangleForKey (note);
        // Eight pixels above the bottom edge lies below where black keys reach (0.6 of the
        // length), so the point hits only this key.
        return {key.getCentreX(), key.getBottom() - 8.0f};
    }

    // Declared first so that it outlives the keyboard that draws with it.
    strata::StrataLookAndFeel lookAndFeel;
    juce::MidiKeyboardState state;
    juce::Component window;
    strata::StrataMidiKeyboardComponent keyboard{state, juce::KeyboardComponentBase::horizontalKeyboard};
    Played played;
    std::set<int> held;
};
} // namespace

TEST (StrataMidiKeyboardComponent, ComputerKeysPlayTheirNotes)
{
    KeyboardFixture fixture;
    auto& keyboard = fixture.keyboard;

    const juce::String keys (strata::StrataMidiKeyboardComponent::computerKeys);
    for (int i = 0; i < keys.length(); ++i)
        EXPECT_EQ (keyboard.getNoteForKeyPress (juce::KeyPress (keys[i], 0, 0)), 72 + i) << keys[i];
    EXPECT_EQ (keyboard.getNoteForKeyPress (juce::KeyPress ('z', 0, 0)), -1);
    EXPECT_TRUE (keyboard.keyPressed (juce::KeyPress ('a', 0, 0)));
    // With shift held, keyPressed returns false and leaves the key to other handlers.
    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 0)));

    fixture.held = {'a', ';'};
    // 'a' plays 72 and ';' plays 88, so ';' is index 16 in computerKeys.
    EXPECT_TRUE (keyboard.keyStateChanged (true));
    EXPECT_EQ (fixture.played.take(), "on 1:88@1.00 on 1:72@1.00");
    // The same held set gives no change, so nothing plays again and the call returns false.
    EXPECT_FALSE (keyboard.keyStateChanged (true)) << "held keys play once";

    fixture.held = {'a'};
    // Only ';' has left the held set, so only its note, 88, is released.
    keyboard.keyStateChanged (false);
    EXPECT_EQ (fixture.played.take(), "off 1:88");

    // Losing focus lets go of the held keys: their key-up would never reach the keyboard.
    keyboard.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (fixture.played.take(), "off 1:72");
    EXPECT_FALSE (fixture.state.isNoteOn (1, 72));
}

TEST (StrataMidiKeyboardComponent, HeldKeysAreOrangeAndTheTopLineIsBlack)
{
    KeyboardFixture fixture;
    auto& keyboard = fixture.keyboard;
    // Note 60 is a white key and 61 is a black key, so both fill colours are checked.
    fixture.state.noteOn (1, 60, 1.0f);
    fixture.state.noteOn (1, 61, 1.0f);

    // Hovering changes nothing in the drawing.
    keyboard.mouseMove (pressAt (keyboard, fixture.pointOn (62)));
    const auto image = snapshotOf (keyboard);
    const auto whiteKey = keyboard.getRectangleForKey (60);
    const auto blackKey = keyboard.getRectangleForKey (61);
    // Thirty pixels above the bottom of the white key lies below the black keys, so this pixel
    // shows the white key's own fill.
    const auto lowInWhite = juce::Point<int> ((int)whiteKey.getCentreX(), (int)whiteKey.getBottom() - 30);
    EXPECT_TRUE (near (image.getPixelAt (lowInWhite.x, lowInWhite.y), juce::Colour (0xffffa500)));
    EXPECT_TRUE (
        near (image.getPixelAt ((int)blackKey.getCentreX(), (int)blackKey.getCentreY()), juce::Colour (0xffffa500)));
    const auto hovered = keyboard.getRectangleForKey (62);
    EXPECT_TRUE (
        near (image.getPixelAt ((int)hovered.getCentreX(), (int)hovered.getBottom() - 30), juce::Colour (0xffeeede2)));

    // 840 is the fixture's width; 300 checks that the line still spans a narrower keyboard.
    for (int width : {840, 300})
    {
        keyboard.setSize (width, 168);
        const auto resizedImage = snapshotOf (keyboard);
        int blackBelow = 0;
        for (int x = 0; x < width; ++x)
        {
            EXPECT_EQ (resizedImage.getPixelAt (x, 0), juce::Colour (0xff000000)) << width << " " << x;
            // Row 0 must be fully black; fewer than half black pixels in row 1 shows the line is
            // not drawn thicker.
            blackBelow += resizedImage.getPixelAt (x, 1) == juce::Colour (0xff000000) ? 1 : 0;
        }
        EXPECT_LT (blackBelow, width / 2) << "the line is one pixel high";
    }
}

// The keyboard runs nothing while the state stands still: a change, from any thread, redraws its key
// once the message thread comes round, and a hidden keyboard draws what it missed when shown again.
TEST (StrataMidiKeyboardComponent, StateChangesRedrawTheirKeysOnlyWhileShown)
{
    // Installed as the cached image, it counts each invalidation as one repaint and draws nothing.
    struct RepaintCounter : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++repaints > 0; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++repaints > 0; }
        void releaseResources() override {}
        std::atomic<int> repaints{0};
    };
    KeyboardFixture fixture;
    // The component takes ownership of the cached image, so the test keeps only a raw pointer for
    // reading the count.
    auto* counter = new RepaintCounter();
    fixture.keyboard.setCachedComponentImage (counter);
    const auto pumpUntilRepainted = [&]
    {
        // Pumps in 10 ms steps, for at most 10 seconds, until a repaint arrives, then returns the
        // count and resets it to zero.
        for (int waited = 0; counter->repaints == 0 && waited < 10000; waited += 10)
            nacre::test::runMessageLoopFor (10);
        return counter->repaints.exchange (0);
    };
    // Lets any repaints from setup pass before counting starts.
    nacre::test::runMessageLoopFor (50);
    counter->repaints = 0;

    // The thread is joined before the check, so a zero count proves the change did not draw on
    // that thread.
    std::thread ([&] { fixture.state.noteOn (1, 60, 1.0f); }).join();
    EXPECT_EQ (counter->repaints, 0) << "drawn on the message thread";
    EXPECT_GT (pumpUntilRepainted(), 0);
    // A further 100 ms without repaints shows the keyboard does not keep redrawing while the state
    // stands still.
    nacre::test::runMessageLoopFor (100);
    EXPECT_EQ (counter->repaints, 0) << "nothing more to draw";

    fixture.keyboard.setVisible (false);
    counter->repaints = 0;
    fixture.state.noteOff (1, 60, 0.0f);
    nacre::test::runMessageLoopFor (100);
    EXPECT_EQ (counter->repaints, 0) << "hidden";
    fixture.keyboard.setVisible (true);
    // The count is reset after showing, so the repaint checked next comes from the note released
    // while hidden.
    counter->repaints = 0;
    EXPECT_GT (pumpUntilRepainted(), 0) << "the released key, once shown";
}
