#include "core/StrataParameters.h"
#include "strata/gui/StrataBox.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/gui/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using strata::StrataBox;

namespace
{
// A box that records its menus and item list instead of opening windows for them.
struct TestBox : StrataBox
{
    // Both overrides count instead of opening a window, so the tests need no real popup.
    void showPopupMenu() override { ++menusShown; }
    void showPopup() override { ++listsShown; }
    int menusShown = 0, listsShown = 0;
};

// What the window does when a box changes: the selection becomes the parameter's value inside a
// gesture, then every box is refreshed.
struct BoxWindow : juce::ComboBox::Listener, juce::ActionListener
{
    void comboBoxChanged (juce::ComboBox* changed) override
    {
        ++changes;
        auto* box = dynamic_cast<StrataBox*> (changed);
        // Selected id 0 means nothing is chosen, so the parameter is left alone, but the box is
        // still refreshed from it.
        if (box->getParameter() != nullptr && box->getSelectedId() != 0)
        {
            box->getParameter()->beginChangeGesture();
            box->getParameter()->setValueNotifyingHost (box->getParameterValueForSelection());
            box->getParameter()->endChangeGesture();
        }
        box->updateFromParameter (false);
    }
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    int changes = 0;
    juce::StringArray messages;
};

// Five items give indices 0 to 4, so each step is 0.25 of the normalised range.
const juce::StringArray shapes{"Sine", "Triangle", "Saw", "Square", "Random"};

struct BoxFixture
{
    explicit BoxFixture (int index, const juce::StringArray& items = shapes)
        : parameter (juce::ParameterID ("LFO Wave", 1), 0.0f, {}, items, true)
    {
        // Writes the raw index straight into the value field without notifying anyone, so setup's
        // first poll picks it up.
        parameter.value = (float)index;
        panel.addAndMakeVisible (box);
        box.setLookAndFeel (&lnf);
        // Clearing first makes the item ids run 1 to n, one above each item's index, which the
        // selected-id checks rely on.
        box.clearItems (juce::dontSendNotification);
        for (int i = 0; i < items.size(); ++i)
            box.addItemWithImage (items[i], i + 1, {}, false);
        box.setup (&parameter, 10, 20, 76, 22);
        // The window serves both as the combo box listener and as the action listener that
        // collects lock and learn messages.
        box.addListeners (&window, &window);
    }
    ~BoxFixture() { box.setLookAndFeel (nullptr); }

    void click (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // A click is a down and an up at the same point with the same modifiers.
        box.mouseDown (mouseEvent (box, at, mods, at));
        box.mouseUp (mouseEvent (box, at, mods, at));
    }

    strata::StrataParameterChoice parameter;
    strata::StrataLookAndFeel lnf;
    BoxWindow window;
    juce::Component panel;
    // Declared last, so it is destroyed first, before the panel, window, look-and-feel and
    // parameter it refers to.
    TestBox box;
};

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier), right (juce::ModifierKeys::rightButtonModifier);
} // namespace

TEST (StrataBox, FollowsItsChoiceParameter)
{
    BoxFixture f (2);
    // Index 2 maps to id 3, "Saw".
    EXPECT_EQ (f.box.getSelectedId(), 3);
    EXPECT_EQ (f.box.getText(), "Saw");
    // Index 2 of five items normalises to 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ (f.box.getParameterValueForSelection(), 0.5f);
    EXPECT_EQ (f.box.getBounds(), juce::Rectangle<int> (10, 20, 76, 22));
    EXPECT_TRUE (f.box.lockEnabled && f.box.randomExclusionEnabled);
    // The lock indicator is 13x13 and inset 2 pixels inside the box.
    EXPECT_EQ (f.box.lockIndicator.getBounds(), juce::Rectangle<int> (2, 2, 13, 13));

    f.parameter.value = 4.0f;
    f.box.updateFromParameter (false);
    EXPECT_EQ (f.box.getSelectedId(), 5);
    f.parameter.value = 2.5f; // ties to the even index
    f.box.updateFromParameter (false);
    EXPECT_EQ (f.box.getSelectedId(), 3);
    f.parameter.value = 9.0f; // no such item: nothing selected
    f.box.updateFromParameter (false);
    EXPECT_EQ (f.box.getSelectedId(), 0);
    EXPECT_EQ (f.box.getText(), "");
    EXPECT_EQ (f.window.changes, 0) << "the poll never notifies";

    StrataBox unbound;
    unbound.addItemWithImage ("A", 1, {}, false);
    unbound.setup (nullptr, 0, 0, 40, 20);
    // Without a parameter, the selection value is 0 and both lock features are off.
    EXPECT_EQ (unbound.getParameterValueForSelection(), 0.0f);
    EXPECT_FALSE (unbound.lockEnabled || unbound.randomExclusionEnabled);
}

TEST (StrataBox, UserChoicesReachTheParameterInsideAGesture)
{
    BoxFixture f (1);
    GestureLog log (f.parameter);

    // The wheel steps with an asynchronous notification; the window writes the parameter.
    f.box.mouseWheelMove (mouseEvent (f.box, {30, 10}, {}, {30, 10}), wheel (0.0f, -0.25f));
    // A downward wheel of -0.25 steps from index 1 to index 2, which the window writes as 2 / 4 =
    // 0.5 inside one gesture.
    ASSERT_TRUE (pumpUntil ([&] { return f.window.changes == 1; }));
    EXPECT_EQ (log.text(), "b s0.500 e");
    EXPECT_EQ (f.parameter.getIndex(), 2);

    // A left click opens the item list, which holds off the poll until shortly after it closes.
    f.click ({30, 10}, left);
    ASSERT_TRUE (pumpUntil ([&] { return f.box.listsShown == 1; }));
    EXPECT_TRUE (f.box.isPopupActive());
    f.parameter.value = 4.0f;
    pumpFor (150);
    f.box.updateFromParameter (false);
    // While the list is open, the poll ignores the new value 4 and the box stays at id 3.
    EXPECT_EQ (f.box.getSelectedId(), 3);
    f.box.hidePopup();
    // The hold ends a while after hidePopup, so the test waits for it instead of polling at once.
    ASSERT_TRUE (pumpUntil ([&] { return !f.box.isHoldingSelection(); }));
    f.box.updateFromParameter (false);
    // With the hold released, the poll picks up value 4 and selects id 5.
    EXPECT_EQ (f.box.getSelectedId(), 5);
    f.box.updateFromParameter (true);

    // Without a menu to offer, a right click opens nothing, not even the list.
    f.box.lockEnabled = f.box.midiLearnEnabled = false;
    f.click ({30, 10}, right);
    pumpFor (30);
    EXPECT_EQ (f.box.listsShown, 1);
    // With lock and learn both off, the right click opens neither the menu nor the list.
    EXPECT_EQ (f.box.menusShown, 0);
    f.box.lockEnabled = true;
    f.click ({30, 10}, right);
    // With lock enabled again, the menu opens straight from the click, with no message loop run.
    EXPECT_EQ (f.box.menusShown, 1);
    // Every gesture begin must have been matched by an end.
    EXPECT_TRUE (log.wellNested()) << log.text();
}

TEST (StrataBox, ArrowStepsAreThrottledAndHoldThePoll)
{
    BoxFixture f (0);
    GestureLog log (f.parameter);
    f.box.setArrows (true, false, 20);
    ASSERT_NE (f.box.rightArrow, nullptr);
    // The right arrow starts hidden.
    EXPECT_FALSE (f.box.rightArrow->isVisible());

    // Two quick clicks on the right half: two notifications, the second at most 100 ms after the first.
    f.click ({60, 10}, left);
    f.click ({60, 10}, left);
    EXPECT_TRUE (f.box.isHoldingSelection());
    // Right after the clicks the arrow sits at 0.9 alpha; it drops to 0.42 once the hold ends.
    EXPECT_NEAR (f.box.rightArrow->getAlpha(), 0.9f, 0.01f);
    ASSERT_TRUE (pumpUntil ([&] { return f.window.changes == 2; }));
    EXPECT_EQ (f.parameter.getIndex(), 2);
    // Starting at index 0, the two steps write 0.25 and then 0.5, each in its own gesture.
    EXPECT_EQ (log.text(), "b s0.250 e b s0.500 e");

    // The poll leaves the box alone during the hold; the arrows settle at their resting opacity.
    f.parameter.value = 4.0f;
    f.box.updateFromParameter (false);
    EXPECT_EQ (f.box.getSelectedId(), 3);
    ASSERT_TRUE (pumpUntil ([&] { return !f.box.isHoldingSelection(); }));
    f.box.updateFromParameter (false);
    EXPECT_EQ (f.box.getSelectedId(), 5);
    EXPECT_TRUE (f.box.rightArrow->isVisible());
    EXPECT_NEAR (f.box.rightArrow->getAlpha(), 0.42f, 0.01f);

    // Left half steps back, wrapping to the last item.
    f.box.setSelectedId (1, juce::dontSendNotification);
    // From id 1, the left half steps back and wraps to the last id, 5, at once and without opening
    // the list.
    f.click ({10, 10}, left);
    EXPECT_EQ (f.box.getSelectedId(), 5);
    EXPECT_EQ (f.box.listsShown, 0);

    // Three zones: the middle opens the list.
    f.box.setArrows (true, true, -1);
    // x 38 is the middle of the 76-wide box, which falls in the centre zone.
    f.click ({38, 10}, left);
    ASSERT_TRUE (pumpUntil ([&] { return f.box.listsShown == 1; }));
}

TEST (StrataBox, NextSelectableItemWrapsAndSkipsWhatCannotBeChosen)
{
    BoxFixture four (0, {"A", "B", "C", "D"});
    auto& box = four.box;
    // A selectable start comes back unchanged; index 4, past the end, wraps to 0; and -1 stepping
    // backwards wraps to 3.
    EXPECT_EQ (box.findSelectableIndex (3, 1), 3);
    EXPECT_EQ (box.findSelectableIndex (4, 1), 0);
    EXPECT_EQ (box.findSelectableIndex (-1, -1), 3);
    box.excludeLastItem = true;
    // With the last item excluded, stepping forward from 3 wraps to 0, and stepping back from -1
    // lands on 2.
    EXPECT_EQ (box.findSelectableIndex (3, 1), 0);
    EXPECT_EQ (box.findSelectableIndex (-1, -1), 2);
    box.excludeLastItem = false;
    // Disables item id 2, which is index 1 ("B"), so stepping from 1 skips to 2 going forward and
    // to 0 going back.
    box.setItemEnabled (2, false);
    EXPECT_EQ (box.findSelectableIndex (1, 1), 2);
    EXPECT_EQ (box.findSelectableIndex (1, -1), 0);

    BoxFixture one (0, {"Only"});
    // With a single item, index 1 wraps to 0.
    EXPECT_EQ (one.box.findSelectableIndex (1, 1), 0);
    one.box.clearItems (juce::dontSendNotification);
    // An empty box has no selectable index and returns -1.
    EXPECT_EQ (one.box.findSelectableIndex (0, 1), -1);
}

TEST (StrataBox, MenuIdsFromFiveAndTheRandomIds)
{
    BoxFixture f (0);
    auto& box = f.box;

    const struct
    {
        bool learn, lock;
        const char* menu;
    } layouts[] = {
        {true, true, "Parameter Lock>[5:Lock*|-|7:Lock All|8:Unlock All]|-|MIDI Learn>[9:Learn...]|-"},
        {true, false, "MIDI Learn>[9:Learn...]|-"},
        {false, true, "5:Lock*|-|7:Lock All|8:Unlock All"},
    };
    for (const auto& l : layouts)
    {
        box.midiLearnEnabled = l.learn;
        box.lockEnabled = l.lock;
        box.buildPopupMenu();
        EXPECT_EQ (describeMenu (box.getPopupMenu()), l.menu);
    }

    // An unchanged controller still rebuilds the menu.
    box.midiLearnEnabled = true;
    box.getPopupMenu().clear();
    // Setting the controller to -1 again must still rebuild the menu that was just cleared.
    box.setMidiLearnCC (-1);
    EXPECT_NE (describeMenu (box.getPopupMenu()), "");

    // Each id sends one message, in order: 5 and 6 bracket the lock, 1 and 2 both send
    // LockRandomUpdate, 3 and 4 lock and unlock all, and 9 then 10 start and cancel learning.
    for (const int id : {5, 1, 2, 3, 4, 9, 10, 6})
        box.handleMenuResult (id);
    // The messages are delivered through the message loop, so the test waits for all eight.
    ASSERT_TRUE (pumpUntil ([&] { return f.window.messages.size() == 8; }));
    EXPECT_EQ (f.window.messages.joinIntoString (","),
               "LockParameterUpdate,LockRandomUpdate,LockRandomUpdate,LockRandomAll,unLockRandomAll,midiLearning,"
               "midiLearnCancel,LockParameterUpdate");
    // After the paired ids, the box ends unlocked, not excluded and not learning.
    EXPECT_FALSE (box.locked);
    EXPECT_FALSE (box.randomExcluded);
    EXPECT_EQ (box.midiLearnState, strata::MidiLearnState::none);
}

TEST (StrataBox, ItemPicturesStandInForTheText)
{
    strata::StrataParameterChoice noise (juce::ParameterID ("Noise Type", 1), 0.0f, {}, {"White", "Pink"}, true);
    StrataBox box;
    for (const auto& colour : {juce::Colours::white, juce::Colours::pink})
    {
        juce::Image picture (juce::Image::ARGB, 30, 20, true);
        picture.clear (picture.getBounds(), colour);
        // Ids are 1 and 2, matching parameter indices 0 and 1.
        box.addItemWithImage (colour == juce::Colours::white ? "White" : "Pink", box.getNumItems() + 1, picture, false);
    }
    noise.value = 1.0f;
    // Value 1 selects "Pink", so the picture shown must be the pink one.
    box.setup (&noise, 0, 0, 30, 20);
    EXPECT_TRUE (box.hasItemImages);
    EXPECT_TRUE (box.itemImage.isVisible());
    EXPECT_EQ (box.itemImage.getImage().getPixelAt (5, 5), juce::Colour (juce::Colours::pink));
}
