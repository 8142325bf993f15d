// The top bar without a display: its layout, the logo menu's links, the notifications bell and the
// bypass switch.
#include "WindowCommandsFixture.h"

#include <algorithm>

namespace
{
using nacre::test::WindowCommands;

struct MenuItemText
{
    bool separator;
    juce::String text;
    bool hasIcon;
};

std::vector<MenuItemText> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemText> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ({it.getItem().isSeparator, it.getItem().text, it.getItem().image != nullptr});
    return items;
}

void holdKeysOnEveryChannel (OpalProcessor& processor)
{
    for (int channel = 1; channel <= 16; ++channel)
        processor.keyboardState.noteOn (channel, 40 + channel, 1.0f);
}

void renderBlock (OpalProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.keyboardBridge.updateDisplay();
}

int keysHeld (OpalProcessor& processor)
{
    int held = 0;
    for (int channel = 1; channel <= 16; ++channel)
        held += processor.keyboardState.isNoteOn (channel, 40 + channel) ? 1 : 0;
    return held;
}
} // namespace

TEST_F (WindowCommands, TopBarLayoutAndTitles)
{
    auto& w = window();
    const struct
    {
        juce::Component* component;
        const char* title;
        juce::Rectangle<int> bounds;
    } rows[] = {
        {&w.leftTopBox, "", {438, 8, 322, 29}},
        {&w.previousButton, "Prev Preset", {440, 9, 21, 12}},
        {&w.nextButton, "Next Preset", {440, 23, 21, 12}},
        {&w.presetBox, "Preset Box", {461, 9, 202, 25}},
        {&w.saveButton, "Save Preset", {664, 9, 31, 25}},
        {&w.deleteButton, "Delete Preset", {696, 9, 31, 25}},
        {&w.randomizerButton, "Randomizer", {728, 9, 31, 25}},
        {&w.rightTopBox, "", {1100, 8, 92, 29}},
        {&w.notificationsButton, "Notifications", {1105, 12, 20, 20}},
        {&w.notificationBadge, "", {1117, 9, 11, 16}},
        {&w.optionsButton, "Options", {1135, 12, 20, 20}},
        {&w.bypassButton, "Bypass", {1165, 12, 20, 20}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.bounds.toString());
        EXPECT_EQ (row.component->getParentComponent(), &w);
        EXPECT_TRUE (row.component->isVisible());
        EXPECT_EQ (row.component->getBounds(), row.bounds);
        EXPECT_EQ (row.component->getTitle(), row.title);
        if (auto* tooltipped = dynamic_cast<juce::SettableTooltipClient*> (row.component))
            EXPECT_TRUE (tooltipped->getTooltip().isEmpty());
    }

    // The logo and the title share one transparent click area.
    ASSERT_NE (w.titleDrawable, nullptr);
    EXPECT_EQ (w.logoButton.getBounds(), juce::Rectangle<int> (0, 0, w.titleDrawable->getWidth() + 35, 46));
    EXPECT_GT (w.logoButton.getWidth(), 50);
    EXPECT_TRUE (w.logoDrawable->getBoundsInParent().intersects (w.logoButton.getBounds()));

    // The boxes' colours: fill, a dark inner outline and a faint highlight under the bottom edge.
    EXPECT_EQ (w.leftTopBox.fillColour, juce::Colour (0xff232323));
    EXPECT_EQ (w.rightTopBox.outlineColour, juce::Colour (0xff0a0a0b));
    EXPECT_EQ (w.rightTopBox.lowerEdgeColour, juce::Colour (0xff333535).withAlpha (0.7f));

    // Only the bell and the bypass switch toggle; the bypass switch is locked without a padlock.
    EXPECT_TRUE (w.notificationsButton.getClickingTogglesState());
    EXPECT_FALSE (w.saveButton.getClickingTogglesState());
    EXPECT_EQ (w.bypassButton.getParameter(), theProcessor().bypass);
    EXPECT_TRUE (w.bypassButton.locked);
    EXPECT_FALSE (w.bypassButton.lockEnabled);
    EXPECT_FALSE (w.bypassButton.lockIndicator.isVisible());

    // Every build starts the button list with the bypass switch, once.
    for (int build = 0; build < 2; ++build)
    {
        ASSERT_FALSE (w.buttonList.isEmpty());
        EXPECT_EQ (w.buttonList.getFirst(), &w.bypassButton);
        EXPECT_EQ (std::count (w.buttonList.begin(), w.buttonList.end(), &w.bypassButton), 1) << "build " << build;
        w.rebuildUI();
    }
    EXPECT_EQ (w.leftTopBox.getBounds(), juce::Rectangle<int> (438, 8, 322, 29)) << "a rebuild lays it out again";
}

TEST_F (WindowCommands, LogoMenuOpensEachLinkThroughTheOpener)
{
    auto& w = window();
    for (int build = 0; build < 2; ++build)
    {
        const auto items = itemsOf (w.logoMenu);
        ASSERT_EQ (items.size(), 7u) << "six links and one separator, build " << build;
        EXPECT_TRUE (items[1].separator);
        const char* texts[] = {"Join our Discord server", "Follow us on Instagram", "Follow us on Bluesky",
                               "Follow us on Facebook", "Watch us on Youtube"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (items[(size_t)i + 2].text, texts[i]);
        for (const auto& item : items)
            EXPECT_EQ (item.hasIcon, !item.separator) << item.text;
        w.rebuildUI();
    }

    for (juce::PopupMenu::MenuItemIterator it (w.logoMenu); it.next();)
        if (it.getItem().action)
            it.getItem().action();
    ASSERT_EQ (links.size(), 6u);
    for (const auto& link : links)
        EXPECT_TRUE (link.startsWith ("https://")) << link;
    EXPECT_EQ (std::set<juce::String> (links.begin(), links.end()).size(), 6u);
    EXPECT_TRUE (questions.empty() && messages.empty() && dialogs.empty());
}

TEST_F (WindowCommands, BellShowsAPlaceholderOrTheNotificationsAndClearsTheBadgeOnlyWhenAllowed)
{
    // A cached feed with a newer version: one notification and the has-new flag, before the editor opens.
    auto& p = theProcessor();
    const juce::File cache (strata::Paths::getNotificationsCacheFile (p.notifications.store));
    ASSERT_TRUE (cache.replaceWithText (R"(<feed velmoraNewsFeed-v1="1" version="9.1" typ="update"/>)"));
    ASSERT_TRUE (p.notifications.waitForFetch (60000));
    p.notifications.parseNotificationsCache();
    ASSERT_EQ (p.notifications.hasNewNotifications(), 1);

    strata::SettingsStore store ("NACRE", "Velmora");
    const auto allowNotifications = [&] (bool allowed)
    {
        store.loadGlobalSettings (true);
        store.setGlobalInt (strata::PluginNotifications::switchKey, allowed ? 1 : 0, true);
    };

    auto& w = window();
    auto& list = w.notificationsPanel.list;
    EXPECT_EQ (w.notificationBadge.count, 1);

    // Switched off: one quiet placeholder, and the badge and the flag wait.
    allowNotifications (false);
    w.toggleNotifications();
    EXPECT_TRUE (w.notificationsPanel.isVisible());
    ASSERT_EQ (list.size(), 1);
    EXPECT_FALSE (list.getEntry (0)->hasLink());
    const auto placeholderOff = list.getEntry (0)->text.getText();
    EXPECT_EQ (w.notificationBadge.count, 1);
    EXPECT_EQ (p.notifications.hasNewNotifications(), 1);

    // Allowed: the service's notification, its link through the window's opener, then badge and flag clear.
    allowNotifications (true);
    w.toggleNotifications();
    ASSERT_EQ (list.size(), 1);
    EXPECT_TRUE (list.getEntry (0)->text.getText().contains ("9.1"));
    list.getEntry (0)->openLink (juce::URL (list.getEntry (0)->link));
    ASSERT_EQ (links.size(), 1u);
    EXPECT_EQ (links[0], strata::PluginNotifications::accountPage);
    EXPECT_EQ (w.notificationBadge.count, 0);
    EXPECT_EQ (p.notifications.hasNewNotifications(), 0);

    // Allowed with nothing to tell: the other placeholder.
    cache.deleteFile();
    p.notifications.parseNotificationsCache();
    w.toggleNotifications();
    ASSERT_EQ (list.size(), 1);
    EXPECT_FALSE (list.getEntry (0)->hasLink());
    EXPECT_NE (list.getEntry (0)->text.getText(), placeholderOff);
}

TEST_F (WindowCommands, EveryBypassClickReleasesHeldNotesInTheNextBlock)
{
    auto& p = theProcessor();
    p.prepareToPlay (44100.0, 128);
    auto& w = window();
    ASSERT_TRUE (p.bypass->isOn());

    // Off, then on again: each click writes the switch in one gesture and asks for all notes off.
    for (bool expectedOn : {false, true})
    {
        holdKeysOnEveryChannel (p);
        renderBlock (p);
        ASSERT_EQ (keysHeld (p), 16);
        // A bypassed block raises the request itself; only the click may raise it here.
        p.allNotesOffRequested = false;

        nacre::test::GestureLog log (*p.bypass);
        w.bypassButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return p.allNotesOffRequested.load(); }));
        EXPECT_EQ (p.bypass->isOn(), expectedOn);
        EXPECT_EQ (log.text(), expectedOn ? "b s1.000 e" : "b s0.000 e");
    }

    // Controller 123 on channels 1 to 16 lets every held key go in the next block.
    renderBlock (p);
    EXPECT_FALSE (p.allNotesOffRequested);
    EXPECT_EQ (keysHeld (p), 0);
}

TEST_F (WindowCommands, TopBarPaintsItsBoxesAndSwitchImages)
{
    auto& w = window();
    const auto paintedBypass = [&]
    {
        const auto image = w.createComponentSnapshot (w.bypassButton.getBounds(), true, 1.0f);
        int orange = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                orange += c.getRed() > 180 && c.getGreen() > 90 && c.getBlue() < 110 ? 1 : 0;
            }
        return orange;
    };

    // The right box's fill shows beside its buttons.
    const auto bar = w.createComponentSnapshot ({1100, 8, 92, 29}, true, 1.0f);
    const auto fill = bar.getPixelAt (88, 12);
    EXPECT_LE (std::abs (fill.getRed() - 0x23), 3) << fill.toDisplayString (true);
    EXPECT_LE (std::abs (fill.getBlue() - 0x23), 3) << fill.toDisplayString (true);

    // The bypass switch shows its lit image while the instrument plays, and the dark one while bypassed.
    ASSERT_TRUE (w.bypassButton.getToggleState());
    EXPECT_GT (paintedBypass(), 20);
    w.bypassButton.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (paintedBypass(), 0);
}
