// The bottom pages and their tabs, the envelope page and the FX page's master switch.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/gui/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class PanelPages : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;

    // A press on a page tab or the master switch, as the user makes it.
    static void click (strata::StrataButton& button)
    {
        const auto at = button.getLocalBounds().getCentre().toFloat();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        button.mouseDown (nacre::test::mouseEvent (button, at, left, at));
        button.mouseUp (nacre::test::mouseEvent (button, at, {}, at));
    }

    OpalProcessor processor;
};

// What each page shows, as a word per element: keys-and-extra list, keyboard, extra list, routing
// window, FX picture, master switch, then the KEYS, EXTRA and FX tabs.
std::string pageLook (OpalPluginWindow& window)
{
    const auto all = [] (const juce::Array<juce::Component*>& list, bool visible)
    { return std::all_of (list.begin(), list.end(), [visible] (auto* c) { return c->isVisible() == visible; }); };
    std::string look;
    const auto mark = [&look] (bool ok, bool shown) { look += ok ? (shown ? "1" : "0") : "?"; };
    mark (all (window.keysAndExtraPageComponents, true) || all (window.keysAndExtraPageComponents, false),
          window.keysAndExtraPageComponents.getFirst()->isVisible());
    mark (true, window.keyboard->isVisible());
    mark (all (window.extraPageComponents, true) || all (window.extraPageComponents, false),
          window.extraPageComponents.getFirst()->isVisible());
    mark (true, window.routingWindow.isVisible());
    mark (true, window.fxPagePicture.isVisible());
    mark (true, window.buttons[OpalPluginWindow::kFxMasterSwitch].isVisible());
    look += " ";
    for (int tab : {OpalPluginWindow::kKeysTab, OpalPluginWindow::kExtraTab, OpalPluginWindow::kFxTab})
        look += window.buttons[tab].getToggleState() ? "1" : "0";
    return look;
}
} // namespace

// The stored page decides what shows; a page outside 0..2 shows none of them and lights no tab.
TEST_F (PanelPages, StoredPageDecidesWhatShows)
{
    const struct
    {
        int page;
        const char* look;
    } cases[]{{0, "110000 100"}, {1, "101000 010"},  {2, "000111 001"},
              {7, "000000 000"}, {-1, "000000 000"}, {3, "000000 000"}};
    for (const auto& c : cases)
    {
        processor.page = c.page;
        OpalEditor editor (processor);
        EXPECT_EQ (pageLook (*editor.getWindow()), c.look) << c.page;
    }
}

// Tabs store the page and show it; a click on the tab already shown keeps it on.
TEST_F (PanelPages, TabsSwitchPagesAndStayOnWhenClickedAgain)
{
    processor.page = 7;
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    const struct
    {
        int tab, page;
        const char* look;
    } clicks[]{{OpalPluginWindow::kExtraTab, 1, "101000 010"},
               {OpalPluginWindow::kFxTab, 2, "000111 001"},
               {OpalPluginWindow::kFxTab, 2, "000111 001"},
               {OpalPluginWindow::kKeysTab, 0, "110000 100"},
               {OpalPluginWindow::kKeysTab, 0, "110000 100"}};
    for (const auto& c : clicks)
    {
        click (window.buttons[c.tab]);
        EXPECT_EQ (processor.page, c.page);
        EXPECT_EQ (pageLook (window), c.look) << "tab " << c.tab;
    }
}

// Two clicks on the triangle go to ENV2 and back: knob sets, title and triangle follow.
TEST_F (PanelPages, EnvelopeSelectorFlipsBetweenTheTwoEnvelopes)
{
    processor.envelopePage = 5;
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    const auto shows = [&] (int set)
    {
        for (int s = 0; s < 2; ++s)
            for (int knob : panel::envelopeKnobs[s])
                if (window.knobs[knob].isVisible() != (s == set))
                    return false;
        return window.sections[6].name == (set == 0 ? "ENVELOPE 1" : "ENVELOPE 2") &&
               window.envelopeSelector.up == (set == 1);
    };

    EXPECT_TRUE (shows (1));
    for (int expected : {0, 1, 0})
    {
        window.envelopeSelector.mouseDown (
            nacre::test::mouseEvent (window.envelopeSelector, {8.0f, 10.0f}, juce::ModifierKeys(), {8.0f, 10.0f}));
        EXPECT_EQ (processor.envelopePage, expected);
        EXPECT_TRUE (shows (expected)) << expected;
    }
}

// The master switch turns every effect off and brings back the ones it turned off, or all four
// when none was on.
TEST_F (PanelPages, MasterSwitchTurnsTheEffectsOffAndBack)
{
    processor.page = 2;
    strata::StrataParameterBool* effects[4] = {processor.driveEnable, processor.phaserEnable, processor.echoEnable,
                                               processor.springEnable};
    const auto states = [&]
    {
        std::string s;
        for (auto* effect : effects)
            s += effect->getValue() >= 0.5f ? "1" : "0";
        return s;
    };
    const auto setStates = [&] (const char* s)
    {
        for (int i = 0; i < 4; ++i)
            effects[i]->setValueNotifyingHost (s[i] == '1' ? 1.0f : 0.0f);
    };

    setStates ("0010"); // echo only
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    auto& master = window.buttons[OpalPluginWindow::kFxMasterSwitch];
    EXPECT_TRUE (master.getToggleState());

    click (master);
    EXPECT_EQ (states(), "0000");
    EXPECT_EQ (std::string (processor.savedModuleEnables, processor.savedModuleEnables + 4),
               std::string ({false, false, true, false}));
    // Drive turned on by hand while the switch is off: the remembered states win.
    setStates ("1000");
    click (master);
    EXPECT_EQ (states(), "0010");

    // None on: switching off remembers none, switching on turns all four on.
    setStates ("0000");
    click (master);
    EXPECT_FALSE (master.getToggleState());
    click (master);
    EXPECT_EQ (states(), "1111");

    // The poll shows the switch off once every effect is off.
    setStates ("0000");
    window.timerCallback (OpalPluginWindow::kPollTimerId);
    EXPECT_FALSE (master.getToggleState());

    // Each change reaches the host inside a gesture of its own.
    setStates ("1111");
    window.timerCallback (OpalPluginWindow::kPollTimerId);
    nacre::test::GestureLog log (*processor.echoEnable);
    click (master);
    EXPECT_EQ (log.text(), "b s0.000 e");
}
