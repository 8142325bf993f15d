/*
 * Checks the notification window. Its panel grows with each entry up to two and then scrolls.
 * Clicks on the veil close it after a set count, and an entry click opens only that entry's link.
 * Each entry gets an icon for its kind, a hover fill and a separator. The fixture sizes the window
 * like the editor and anchors its top right at (1000, 20), where the 300-wide panel hangs.
 */
#include "GuiEvents.h"
#include "strata/gui/NotificationWindow.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/services/PluginNotifications.h"

#include <gtest/gtest.h>

using nacre::test::near;
using nacre::test::pressAt;
using nacre::test::snapshotOf;

namespace
{
// The window as the editor holds it: full editor size, anchored under the notifications button.
struct WindowFixture
{
    WindowFixture()
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setSize (1200, 625);
        // With the panel 300 wide, this puts its painted left edge at 1000 − 300 + 0.5 = 700.5.
        window.setTopRight (anchor.x, anchor.y);
    }
    ~WindowFixture() { window.setLookAndFeel (nullptr); }

    // Each call clears the list first, so the cases do not add up, and the window closes after one
    // click.
    void showWith (int entries, const juce::String& link = "https://www.velmora.example/a")
    {
        window.list.clear();
        for (int i = 0; i < entries; ++i)
            window.list.addNotification ("Title " + juce::String (i), "Text", link, "update");
        show (1);
    }

    // Shows the window and lets its fade-in finish: clicks close it only once it is visible at all.
    void show (int clicksToClose)
    {
        window.show (clicksToClose);
        // Clicks close the window only once it is visible, so the test waits for a full alpha of
        // 1.
        EXPECT_TRUE (nacre::test::pumpUntil ([this] { return window.getAlpha() == 1.0f; }));
    }

    strata::StrataLookAndFeel lookAndFeel;
    strata::NotificationWindow window{300};
    const juce::Point<int> anchor{1000, 20};
};
} // namespace

TEST (NotificationWindow, PanelSizeAndScrollingFollowTheNumberOfEntries)
{
    WindowFixture fixture;
    auto& window = fixture.window;
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isAlwaysOnTop());

    struct Case
    {
        int entries, panelHeight;
        float paintedWidth;
        bool scrollBar;
    };
    // Height is 64 per entry plus 2: 66 for one entry, 130 for two. Five entries stay capped at
    // 130 and show a scroll bar, and the painted width grows from 289 to 299.
    for (const auto& c : {Case{1, 66, 289.0f, false}, Case{2, 130, 289.0f, false}, Case{5, 130, 299.0f, true}})
    {
        SCOPED_TRACE (c.entries);
        fixture.showWith (c.entries);
        EXPECT_TRUE (window.isVisible());
        EXPECT_EQ (window.height, c.panelHeight);
        EXPECT_EQ (window.getPanelArea(), juce::Rectangle<float> (700.5f, 44.5f, c.paintedWidth, c.panelHeight - 1.0f));
        // The viewport is inset 4 pixels from the panel (704 = 700 + 4) and is 8 pixels shorter
        // than it.
        EXPECT_EQ (window.viewport.getBounds(), juce::Rectangle<int> (704, 48, 294, c.panelHeight - 8));
        EXPECT_EQ (window.list.getHeight(), 64 * c.entries);
        // The list stays 282 wide either way: 294 minus the 12-pixel scroll bar.
        EXPECT_EQ (window.list.getWidth(), 282);
        EXPECT_EQ (window.viewport.isVerticalScrollBarShown(), c.scrollBar);
        EXPECT_FALSE (window.viewport.isHorizontalScrollBarShown());
        for (int i = 0; i < c.entries; ++i)
        {
            EXPECT_EQ (window.list.getEntry (i)->getBounds(), juce::Rectangle<int> (0, 64 * i, 282, 64));
            // Only the final entry is marked last. The separator test below relies on this.
            EXPECT_EQ (window.list.getEntry (i)->isLast, i == c.entries - 1);
        }
    }
    EXPECT_EQ (window.viewport.getScrollBarThickness(), 12);

    // Veil over the editor, light panel below the anchor.
    const auto image = snapshotOf (window);
    // At (10, 600), outside the panel, the veil is black at 45% alpha. Inside the panel at (702,
    // 100) it is light.
    EXPECT_TRUE (near (image.getPixelAt (10, 600), juce::Colours::black.withAlpha (0.45f)));
    EXPECT_GT (image.getPixelAt (702, 100).getBrightness(), 0.7f) << image.getPixelAt (702, 100).toString();
}

TEST (NotificationWindow, VeilClickClosesEntryClickOpensItsLinkOnly)
{
    WindowFixture fixture;
    auto& window = fixture.window;
    fixture.showWith (2);

    juce::StringArray opened;
    // Replacing the opener records the URL instead of launching it.
    for (int i = 0; i < 2; ++i)
        window.list.getEntry (i)->openLink = [&] (const juce::URL& url) { opened.add (url.toString (false)); };

    auto& entry = *window.list.getEntry (0);
    EXPECT_EQ (entry.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    entry.mouseDown (pressAt (entry, {30.0f, 20.0f}));
    EXPECT_EQ (opened.joinIntoString (","), "https://www.velmora.example/a");
    EXPECT_TRUE (window.isVisible()) << "entry clicks are not counted";

    // A press on the veil, away from the panel, counts as the one closing click.
    window.mouseDown (pressAt (window, {10.0f, 600.0f}));
    EXPECT_FALSE (window.isVisible());

    // A "#" link opens nothing and shows the arrow.
    fixture.showWith (1, "#");
    auto& placeholder = *window.list.getEntry (0);
    placeholder.openLink = [&] (const juce::URL& url) { opened.add (url.toString (false)); };
    // The "#" entry opens nothing: the count stays at the first link.
    placeholder.mouseDown (pressAt (placeholder, {30.0f, 20.0f}));
    EXPECT_EQ (opened.size(), 1);
    EXPECT_EQ (placeholder.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Two clicks to close.
    fixture.show (2);
    window.mouseDown (pressAt (window, {10.0f, 600.0f}));
    EXPECT_TRUE (window.isVisible());
    window.mouseDown (pressAt (window, {10.0f, 600.0f}));
    EXPECT_FALSE (window.isVisible());
}

TEST (NotificationWindow, EntriesShowTitleTextHoverAndKindIcon)
{
    using Entry = strata::NotificationList::NotificationEntry;
    // The icon follows the kind. An upper-case, suffixed update kind still gets the download icon.
    // "nonews" gets the blank face. Any other kind, including empty, gets the newspaper.
    EXPECT_STREQ (Entry::iconResourceFor ("UPDATE-now"), "download_svg");
    EXPECT_STREQ (Entry::iconResourceFor ("nonews"), "mehblank_svg");
    EXPECT_STREQ (Entry::iconResourceFor ("blog"), "newspaper_svg");
    EXPECT_STREQ (Entry::iconResourceFor (""), "newspaper_svg");

    WindowFixture fixture;
    fixture.showWith (2);
    auto& entry = *fixture.window.list.getEntry (0);
    // The text shows the title and then the body, each ended by a newline.
    EXPECT_EQ (entry.text.getText(), "Title 0\nText\n");
    ASSERT_NE (entry.icon, nullptr);
    EXPECT_EQ (entry.icon->getParentComponent(), &entry);
    EXPECT_TRUE (juce::Rectangle<int> (4, 4, 17, 17).contains (entry.icon->getBoundsInParent()))
        << entry.icon->getBoundsInParent().toString();

    auto image = snapshotOf (entry);
    EXPECT_EQ (image.getPixelAt (200, 30).getAlpha(), 0) << "no fill until hovered";
    // Rows 60 and 61 are both read, so a separator on either one passes.
    const auto separator = [] (const juce::Image& im)
    { return juce::jmax (im.getPixelAt (100, 60).getAlpha(), im.getPixelAt (100, 61).getAlpha()); };
    EXPECT_GT (separator (image), 100) << "separator under a non-last entry";

    entry.mouseEnter (pressAt (entry, {30.0f, 20.0f}));
    image = snapshotOf (entry);
    // The hover fill is the menu highlight colour brightened by 0.08 at 95% alpha, and it stops
    // above row 58.
    const auto hover = fixture.lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).brighter (0.08f);
    EXPECT_TRUE (near (image.getPixelAt (250, 50), hover.withAlpha (0.95f), 4))
        << image.getPixelAt (250, 50).toString();
    EXPECT_EQ (image.getPixelAt (250, 58).getAlpha(), 0) << "the hover fill covers the top 58 pixels";

    const auto& last = *fixture.window.list.getEntry (1);
    // The cast is needed only because the snapshot helper takes a non-const component.
    EXPECT_EQ (separator (snapshotOf (const_cast<Entry&> (last))), 0);
}
