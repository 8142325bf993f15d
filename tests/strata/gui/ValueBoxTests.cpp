/*
 * Tests ValueBox and ImageBox through their ItemSelector base: first the mapping between the
 * selected index and a hidden slider value, then the full interaction with a choice parameter.
 * CountingValueBox counts requests to show the list or menu instead of opening them, and the test
 * feeds list results back through handleItemListResult. GestureLog records the parameter's
 * gestures as text, for example "b s0.750 e" for begin, set and end.
 */
#include "core/StrataParameters.h"
#include "strata/gui/ImageBox.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/gui/ValueBox.h"
#include "strata/gui/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using strata::ItemSelector;
using strata::ValueBox;

namespace
{
// A value box that counts its item lists and menus instead of opening them.
struct CountingValueBox : ValueBox
{
    void showItemList() override { ++listsShown; }
    void showPopupMenu() override { ++menusShown; }
    int listsShown = 0, menusShown = 0;
};

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// The item list as "text" per item, "*" after the ticked one.
std::string describeItemList (const juce::PopupMenu& menu)
{
    // Produces text such as "1:Sine|2:Triangle*", with item IDs starting at 1.
    std::string text;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        text += (text.empty() ? "" : "|") + std::to_string (it.getItem().itemID) + ":" +
                it.getItem().text.toStdString() + (it.getItem().isTicked ? "*" : "");
    return text;
}

const juce::StringArray valueBoxShapes{"Sine", "Triangle", "Saw", "Square", "Random"};
} // namespace

TEST (ValueBox, SliderHoldsOneMinusIndexOverLastIndex)
{
    // The slider value is 1 - index / (items - 1), snapped to the slider interval; for example 7
    // items at index 1 give 0.8333, stored as 0.833, and 4 image items at index 1 give 0.67. A
    // single item gives 1.0.
    const struct
    {
        bool imageBox;
        int items, index;
        double sliderValue;
    } cases[] = {
        {false, 5, 0, 1.0}, {false, 5, 2, 0.5}, {false, 5, 4, 0.0}, {false, 7, 1, 0.833}, {false, 1, 0, 1.0},
        {true, 4, 0, 1.0},  {true, 4, 1, 0.67}, {true, 4, 3, 0.0},  {true, 3, 1, 0.5},    {false, 1000, 999, 0.0},
    };
    for (const auto& c : cases)
    {
        ValueBox valueBox;
        strata::ImageBox imageBox;
        // Binds the shared base reference to whichever box this case fills.
        ItemSelector& selector = c.imageBox ? (ItemSelector&)imageBox : valueBox;
        for (int i = 0; i < c.items; ++i)
            c.imageBox ? imageBox.addItem ("item " + juce::String (i), {})
                       : valueBox.addItem ("item " + juce::String (i));

        selector.setSelectedIndex (c.index);
        const auto where = std::to_string (c.items) + " items, index " + std::to_string (c.index);
        EXPECT_EQ (selector.getSelectedIndex(), c.index) << where;
        EXPECT_NEAR (selector.getSlider().getValue(), c.sliderValue, 1e-9) << where;
        EXPECT_EQ (selector.getSlider().getInterval(), c.imageBox ? 0.01 : 0.001) << where;
        // The slider stays hidden and has no parent; only its value is used.
        EXPECT_FALSE (selector.getSlider().isVisible() || selector.getSlider().getParentComponent() != nullptr);
        // Mapping the slider value back gives the same index, even after snapping.
        EXPECT_EQ (ItemSelector::indexForSliderValue (selector.getSlider().getValue(), c.items), c.index) << where;
    }

    // Indices outside the items choose nothing; slider values outside 0..1 clamp to the ends.
    ValueBox box;
    for (const auto& s : valueBoxShapes)
        box.addItem (s);
    for (const int outside : {-1, 5, 100})
    {
        box.setSelectedIndex (2);
        // An index outside the items clears both the selection and the label, even after a valid
        // choice.
        box.setSelectedIndex (outside);
        EXPECT_EQ (box.getSelectedIndex(), -1) << outside;
        EXPECT_EQ (box.label.getText(), "") << outside;
    }
    // 1.7 clamps to the first index and -0.3 to the last; with no items the result is -1.
    EXPECT_EQ (ItemSelector::indexForSliderValue (1.7, 5), 0);
    EXPECT_EQ (ItemSelector::indexForSliderValue (-0.3, 5), 4);
    EXPECT_EQ (ItemSelector::indexForSliderValue (0.5, 0), -1);
}

TEST (ValueBox, ChoicesFromListAndWheelReachTheParameterInsideGestures)
{
    strata::StrataParameterChoice wave (juce::ParameterID ("LFO Wave", 1), 0.0f, {}, valueBoxShapes, true);
    // Index 1, so the label should read "Triangle".
    wave.value = 1.0f;
    strata::StrataLookAndFeel lnf;
    juce::Component panel;
    CountingValueBox box;
    ChangeCounter changed;
    box.addChangeListener (&changed);
    panel.addAndMakeVisible (box);
    box.setLookAndFeel (&lnf);
    for (const auto& s : valueBoxShapes)
        box.addItem (s);
    box.setup (&wave, 10, 20, 80, 24);
    GestureLog log (wave);

    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (10, 20, 80, 24));
    EXPECT_EQ (box.label.getBounds(), box.getLocalBounds());
    EXPECT_EQ (box.label.getText(), "Triangle");
    EXPECT_EQ (box.label.getFont().getHeight(), 16.0f);
    EXPECT_EQ (box.label.getJustificationType(), juce::Justification::centred);
    // The label lets mouse events through, so hit tests find the box.
    EXPECT_EQ (box.getComponentAt (40, 12), &box) << "the label leaves the mouse to the box";
    EXPECT_TRUE (box.lockEnabled && box.randomExclusionEnabled);
    EXPECT_EQ (box.lockIndicator.getBounds(), juce::Rectangle<int> (2, 2, 13, 13));

    // A left click opens the list with the chosen item ticked; the poll waits while it is open.
    const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
    box.mouseDown (mouseEvent (box, {40, 12}, leftButton, {40, 12}));
    EXPECT_EQ (box.listsShown, 1);
    EXPECT_EQ (describeItemList (box.getItemList()), "1:Sine|2:Triangle*|3:Saw|4:Square|5:Random");
    wave.value = 4.0f;
    // While the list is open, the poll returns false and leaves the label alone; result 0 closes
    // the list with no choice and the poll resumes, picking up index 4.
    EXPECT_FALSE (box.updateFromParameter (false));
    box.handleItemListResult (0);
    EXPECT_TRUE (box.updateFromParameter (false));
    EXPECT_EQ (box.label.getText(), "Random");

    // A choice from the list: one gesture, one change message, then the poll holds off a while.
    box.handleItemListResult (4);
    EXPECT_EQ (box.getSelectedIndex(), 3);
    EXPECT_EQ (log.text(), "b s0.750 e");
    // The change message arrives asynchronously, so the message loop is pumped until it comes.
    EXPECT_TRUE (pumpUntil ([&] { return changed.changes == 1; }));
    wave.value = 0.0f;
    // Just after a choice, the poll ignores the parameter; stopping the timer ends the hold, and
    // the next poll shows Sine.
    EXPECT_FALSE (box.updateFromParameter (false));
    EXPECT_EQ (box.label.getText(), "Square");
    box.stopTimer();
    EXPECT_TRUE (box.updateFromParameter (false));
    EXPECT_EQ (box.label.getText(), "Sine");

    // The wheel moves the slider: up goes towards the first item, at least one item per move,
    // and stops at the ends, where it chooses nothing.
    log.clear();
    // Starting from Sine at index 0: a small downward move steps one item, -5 jumps to the last, 5
    // jumps to the first, and moves past either end choose nothing. Each choice logs its index
    // over 4.
    const struct
    {
        float dy;
        int index;
        bool chooses;
    } moves[] = {{-0.1f, 1, true},  {-0.1f, 2, true}, {0.1f, 1, true}, {-5.0f, 4, true},
                 {-0.1f, 4, false}, {0.1f, 3, true},  {5.0f, 0, true}, {0.1f, 0, false}};
    int messages = changed.changes;
    for (const auto& m : moves)
    {
        box.mouseWheelMove (mouseEvent (box, {40, 12}, {}, {40, 12}), wheel (0.0f, m.dy));
        EXPECT_EQ (box.getSelectedIndex(), m.index) << m.dy;
        EXPECT_EQ (wave.getIndex(), m.index) << m.dy;
        if (m.chooses)
            EXPECT_TRUE (pumpUntil ([&] { return changed.changes == messages + 1; })) << m.dy;
        messages = changed.changes;
    }
    EXPECT_EQ (log.text(), "b s0.250 e b s0.500 e b s0.250 e b s1.000 e b s0.750 e b s0.000 e");
    pumpFor (20);
    // After the last move, no extra message arrives later.
    EXPECT_EQ (changed.changes, messages);

    // A right click offers the lock sub-menu when lock is enabled, else nothing (not even the list).
    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
    box.mouseDown (mouseEvent (box, {40, 12}, rightButton, {40, 12}));
    EXPECT_EQ (box.menusShown, 1);
    // describeMenu shows the sub-menu with its item IDs; the lock item is ticked because it
    // reflects this parameter's lock.
    EXPECT_EQ (describeMenu (box.getPopupMenu()), "Parameter Lock>[5:Lock*|-|7:Lock All|8:Unlock All]");
    box.setLockEnabled (false);
    box.mouseDown (mouseEvent (box, {40, 12}, rightButton, {40, 12}));
    EXPECT_EQ (box.menusShown, 1);
    // Neither counter moves, so a right click with lock disabled shows no menu and no list.
    EXPECT_EQ (box.listsShown, 1);
    // Every gesture begun during the test was ended before the next one began.
    EXPECT_TRUE (log.wellNested());
    box.setLookAndFeel (nullptr);
}
