/*
 * Tests StrataButton, an image toggle bound to a StrataParameterBool. The fixture puts the button
 * on a panel and gives it solid red and green off and on images, so the centre pixel of a snapshot
 * shows which picture is drawn. It also registers a ButtonWindow that writes the toggle state to
 * the parameter inside a gesture. The cases cover the 0.5 threshold of updateFromParameter and how
 * mouse buttons, ctrl, left-handed mode and wheel deltas choose between a click and the menu. They
 * also cover momentary and command buttons that reset after a delay, and the layout and results of
 * the lock and MIDI learn menu. GestureLog text checks every parameter write, and pumpUntil waits
 * for the delayed resets.
 */
#include "core/StrataParameters.h"
#include "strata/gui/StrataButton.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/gui/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using strata::MidiLearnState;
using strata::StrataButton;

namespace
{
struct TestButton : StrataButton
{
    // Builds the real menu so its contents stay checkable, but counts instead of opening it.
    void showPopupMenu() override
    {
        buildPopupMenu();
        ++menusShown;
    }
    int menusShown = 0;
};

// Produces an 80x40 image filled with one colour, so a single pixel identifies it.
juce::Image filled (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 80, 40, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// Pure red and pure green let snapshot pixels be compared exactly.
const juce::Colour offColour (0xffff0000), onColour (0xff00ff00);

// What the window's button listener does: the toggle state becomes the parameter's value inside a
// gesture, except for a momentary button, which writes its parameter itself.
struct ButtonWindow : juce::Button::Listener, juce::ActionListener
{
    void buttonClicked (juce::Button* b) override
    {
        ++clicks;
        auto* button = dynamic_cast<StrataButton*> (b);
        // Skips anything that is not a StrataButton, momentary buttons, which write their own
        // parameter, and unbound buttons.
        if (button == nullptr || button->momentary || button->getParameter() == nullptr)
            return;
        button->getParameter()->beginChangeGesture();
        button->getParameter()->setValueNotifyingHost (button->getToggleState() ? 1.0f : 0.0f);
        button->getParameter()->endChangeGesture();
    }
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    int clicks = 0;
    juce::StringArray messages;
};

struct ButtonFixture
{
    explicit ButtonFixture (juce::AudioProcessorParameter* parameter)
    {
        panel.setSize (400, 300);
        panel.addAndMakeVisible (button);
        button.setLookAndFeel (&lnf);
        button.setup (parameter, filled (offColour), filled (onColour), 30, 40);
        button.addListeners (&window, &window);
        // Scale 2 halves the 80x40 images, so the button ends up 40x20 at (30, 40).
        button.setImageScale (2);
    }
    ~ButtonFixture() { button.setLookAndFeel (nullptr); }

    void press (juce::ModifierKeys mods)
    {
        button.mouseDown (mouseEvent (button, {5, 5}, mods, {5, 5}));
        button.mouseUp (mouseEvent (button, {5, 5}, mods, {5, 5}));
    }

    strata::StrataLookAndFeel lnf;
    ButtonWindow window;
    juce::Component panel;
    TestButton button;
};

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier), right (juce::ModifierKeys::rightButtonModifier),
    ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
    ctrlRight (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);

juce::Colour shown (StrataButton& button)
{
    // Snapshot at scale 1, so the centre pixel comes from the middle of whichever image is drawn.
    const auto snapshot = button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f);
    return snapshot.getPixelAt (snapshot.getWidth() / 2, snapshot.getHeight() / 2);
}
} // namespace

TEST (StrataButton, SetupFollowsTheParameterAndShowsItsImages)
{
    strata::StrataParameterBool saw (juce::ParameterID ("DCO Saw", 1), false, {}, {"Off", "On"});
    ButtonFixture f (&saw);
    auto& button = f.button;

    // Name and title both come from the parameter id.
    EXPECT_EQ (button.getName(), "DCO Saw");
    EXPECT_EQ (button.getTitle(), "DCO Saw");
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (30, 40, 40, 20));
    // The lock indicator lives on the panel, not the button, at the button's origin plus 2: (32,
    // 42).
    EXPECT_EQ (button.lockIndicator.getParentComponent(), &f.panel);
    EXPECT_EQ (button.lockIndicator.getBounds(), juce::Rectangle<int> (32, 42, 13, 13));
    EXPECT_TRUE (button.lockEnabled);
    // The return key is not consumed.
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // Exactly 0.5 is off; anything above is on. The poll sends nothing.
    for (const auto& [value, on] : {std::pair<float, bool> (0.5f, false), {0.51f, true}, {0.0f, false}, {1.0f, true}})
    {
        saw.value = value;
        button.updateFromParameter();
        EXPECT_EQ (button.getToggleState(), on) << value;
        // Each toggle state must also switch the picture drawn.
        EXPECT_EQ (shown (button), on ? onColour : offColour) << value;
    }
    EXPECT_EQ (f.window.clicks, 0);

    // A press alone shows no other picture.
    saw.value = 0.0f;
    button.updateFromParameter();
    // Putting the button into its down state must not swap in the on picture.
    button.setState (juce::Button::buttonDown);
    EXPECT_EQ (shown (button), offColour);

    button.setLocked (true);
    EXPECT_TRUE (button.lockIndicator.isVisible());
    button.setLocked (false);
    EXPECT_FALSE (button.lockIndicator.isVisible());

    // The bypass switch: lock disabled, locked, and never unlocked again.
    button.setLockEnabled (false);
    // With lock disabled, this unlock request is ignored and the button stays locked.
    button.setLocked (false);
    EXPECT_TRUE (button.locked);
    // The menu's unlock item is ignored too.
    button.handleMenuResult (strata::LockAndLearn::unlockItem);
    EXPECT_TRUE (button.locked);
}

TEST (StrataButton, ClicksWheelAndMenusByButtonAndHand)
{
    struct Case
    {
        const char* name;
        bool leftHanded, learnEnabled, lockEnabled;
        enum
        {
            click,
            wheelMove
        } kind;
        juce::ModifierKeys mods;
        juce::Point<float> wheelDelta;
        bool startsOn;
        bool on;
        const char* log;
        int menus;
    };
    // Each row gives the starting state, the input, the expected toggle state, the expected
    // gesture log and the number of menus opened; an empty log means the parameter was never
    // written. In left-handed mode the plain buttons swap roles, and a 0.02 wheel delta acts where
    // 0.005 does not.
    const Case cases[] = {
        {"left click switches on", false, true, true, Case::click, left, {}, false, true, "b s1.000 e", 0},
        {"left click switches off", false, true, true, Case::click, left, {}, true, false, "b s0.000 e", 0},
        {"right click opens the menu", false, true, true, Case::click, right, {}, false, false, "", 1},
        {"ctrl click opens the menu", false, true, true, Case::click, ctrlLeft, {}, false, false, "", 1},
        {"no menu offered: right click does nothing", false, false, false, Case::click, right, {}, false, false, "", 0},
        {"left-handed: left click opens the menu", true, true, true, Case::click, left, {}, false, false, "", 1},
        {"left-handed: right click clicks", true, true, true, Case::click, right, {}, false, true, "b s1.000 e", 0},
        {"left-handed: ctrl right click opens the menu",
         true,
         true,
         true,
         Case::click,
         ctrlRight,
         {},
         false,
         false,
         "",
         1},
        {"wheel up", false, true, true, Case::wheelMove, {}, {0.0f, 0.02f}, false, true, "b s1.000 e", 0},
        {"wheel down", false, true, true, Case::wheelMove, {}, {0.0f, -0.02f}, true, false, "b s0.000 e", 0},
        {"wheel left", false, true, true, Case::wheelMove, {}, {-0.02f, 0.0f}, false, true, "b s1.000 e", 0},
        {"wheel too small", false, true, true, Case::wheelMove, {}, {0.005f, -0.005f}, true, true, "", 0},
        {"up wins over right", false, true, true, Case::wheelMove, {}, {0.5f, 0.02f}, false, true, "b s1.000 e", 0},
    };

    // Each case builds a fresh parameter, log and fixture, so no state carries over between rows.
    for (const auto& c : cases)
    {
        strata::StrataParameterBool sync (juce::ParameterID ("LFO Sync", 1), c.startsOn, {}, {"Off", "On"});
        GestureLog log (sync);
        ButtonFixture f (&sync);
        f.button.setLeftHandedMouse (c.leftHanded);
        f.button.setMidiLearnEnabled (c.learnEnabled);
        f.button.setLockEnabled (c.lockEnabled);

        if (c.kind == Case::click)
            f.press (c.mods);
        else
            f.button.mouseWheelMove (mouseEvent (f.button, {5, 5}, {}, {5, 5}), wheel (c.wheelDelta.x, c.wheelDelta.y));

        // Every failure message names the case.
        EXPECT_EQ (f.button.getToggleState(), c.on) << c.name;
        EXPECT_EQ (log.text(), c.log) << c.name;
        EXPECT_EQ (f.button.menusShown, c.menus) << c.name;
    }
}

TEST (StrataButton, MomentaryAndFlashingButtons)
{
    strata::StrataParameterBool trigger (juce::ParameterID ("LFO Trigger", 1), false, {}, {"Off", "On"});
    GestureLog log (trigger);
    ButtonFixture f (&trigger);
    // A momentary button writes its parameter itself, so the window skips it.
    f.button.setMomentary (true);

    // 1 at the press, 0 a while after the release, each inside its own gesture.
    f.button.mouseDown (mouseEvent (f.button, {5, 5}, left, {5, 5}));
    EXPECT_EQ (log.text(), "b s1.000 e");
    f.button.mouseUp (mouseEvent (f.button, {5, 5}, left, {5, 5}));
    // The release writes nothing immediately.
    EXPECT_EQ (log.text(), "b s1.000 e");
    // Six events are two begin-set-end triples: the delayed 0 has arrived.
    EXPECT_TRUE (pumpUntil ([&] { return log.events.size() == 6; }));
    EXPECT_EQ (log.text(), "b s1.000 e b s0.000 e");
    EXPECT_FALSE (f.button.getToggleState());

    // A release scheduled for a button that is gone does nothing.
    {
        // This button is destroyed at the end of the block while its delayed reset is still
        // pending.
        ButtonFixture gone (&trigger);
        gone.button.setMomentary (true);
        gone.button.mouseDown (mouseEvent (gone.button, {5, 5}, left, {5, 5}));
        gone.button.mouseUp (mouseEvent (gone.button, {5, 5}, left, {5, 5}));
        // Clears the log so only writes made after the button is gone would show up.
        log.clear();
    }
    // Runs the loop long enough for any pending reset, which must log nothing.
    pumpFor (250);
    EXPECT_EQ (log.text(), "");

    // A command button: its click runs at the press, its on picture shows until shortly after release.
    juce::Component panel;
    StrataButton command;
    ButtonWindow listener;
    int clicked = 0;
    command.onClick = [&] { ++clicked; };
    panel.addAndMakeVisible (command);
    // With no parameter and no image scale, the 80x40 images give bounds of 80x40 at (10, 10).
    command.setImages (filled (offColour), filled (onColour), 10, 10, &listener);
    EXPECT_EQ (command.getBounds(), juce::Rectangle<int> (10, 10, 80, 40));
    // The command runs on the press, both through onClick and through the listener.
    command.mouseDown (mouseEvent (command, {5, 5}, left, {5, 5}));
    EXPECT_EQ (clicked, 1);
    EXPECT_EQ (listener.clicks, 1);
    EXPECT_EQ (shown (command), onColour);
    command.mouseUp (mouseEvent (command, {5, 5}, left, {5, 5}));
    // The on state and picture stay after the release until the delayed reset turns them off.
    EXPECT_TRUE (command.getToggleState());
    EXPECT_TRUE (pumpUntil ([&] { return !command.getToggleState(); }));
    EXPECT_EQ (shown (command), offColour);
    EXPECT_EQ (clicked, 1);

    // Without a parameter and without learning, a right click does nothing at all.
    command.mouseDown (mouseEvent (command, {5, 5}, right, {5, 5}));
    command.mouseUp (mouseEvent (command, {5, 5}, right, {5, 5}));
    // The click count stays at one and the toggle stays off.
    EXPECT_EQ (clicked, 1);
    EXPECT_FALSE (command.getToggleState());
}

TEST (StrataButton, MenuPutsLockBeforeLearn)
{
    strata::StrataParameterBool saw (juce::ParameterID ("DCO Saw", 1), false, {}, {"Off", "On"});
    ButtonFixture f (&saw);
    auto& button = f.button;

    const struct
    {
        bool learn, lock, locked;
        MidiLearnState state;
        int cc;
        const char* menu;
    } cases[] = {
        {true, true, false, MidiLearnState::none, -1,
         "Parameter Lock>[1:Lock*|-|3:Lock All|4:Unlock All]|-|MIDI Learn>[5:Learn...]|-"},
        {true, false, false, MidiLearnState::learned, 74, "MIDI Learn>[7:Remove CC(74)]|-"},
        {false, true, true, MidiLearnState::none, -1, "2:Unlock*|-|3:Lock All|4:Unlock All"},
        {false, false, false, MidiLearnState::none, -1, ""},
    };
    for (const auto& c : cases)
    {
        button.midiLearnEnabled = c.learn;
        button.lockEnabled = c.lock;
        button.locked = c.locked;
        button.midiLearnState = c.state;
        button.learnedCC = c.cc;
        button.buildPopupMenu();
        EXPECT_EQ (describeMenu (button.getPopupMenu()), c.menu);
    }

    button.lockEnabled = true;
    button.locked = false;
    // The lock item locks the button and shows its indicator.
    button.handleMenuResult (strata::LockAndLearn::lockItem);
    EXPECT_TRUE (button.locked);
    EXPECT_TRUE (button.lockIndicator.isVisible());
    button.midiLearnState = MidiLearnState::none;
    // The learn item moves the state to learning.
    button.handleMenuResult (strata::LockAndLearn::learnItem);
    EXPECT_EQ (button.midiLearnState, MidiLearnState::learning);
    // Result 0, a dismissed menu, sends nothing, so only the two earlier messages arrive.
    button.handleMenuResult (0);
    ASSERT_TRUE (pumpUntil ([&] { return f.window.messages.size() == 2; }));
    EXPECT_EQ (f.window.messages.joinIntoString (","), "LockParameterUpdate,midiLearning");
}
