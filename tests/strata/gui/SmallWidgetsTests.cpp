/*
 * Exercises the small strata GUI widgets one at a time. Each test builds a widget off-screen and
 * drives it by calling its timer, mouse or modal callbacks directly. It then checks either the
 * widget's state or pixels of a rendered snapshot, compared with a tolerance through near. Widgets
 * that read colours from StrataLookAndFeel get one attached for the test and detached again at its
 * end. The bubble test runs the message loop so its change notification can arrive, and the dialog
 * test ties a confirmation callback to the lifetime of a component.
 */
#include "GuiEvents.h"
#include "strata/gui/ClickArea.h"
#include "strata/gui/DebugOverlay.h"
#include "strata/gui/Dialogs.h"
#include "strata/gui/LoadingOverlay.h"
#include "strata/gui/RoundedBox.h"
#include "strata/gui/StrataBubble.h"
#include "strata/gui/StrataLabel.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/gui/StrataTopBox.h"
#include "strata/gui/StrataTopNotificationAmount.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using nacre::test::near;
using nacre::test::pressAt;
using nacre::test::snapshotOf;

TEST (LoadingOverlay, DotsCycleAndTheVeilCoversEverything)
{
    strata::LoadingOverlay overlay;
    overlay.setSize (400, 200);
    juce::StringArray seen;
    // Five ticks trace the dot cycle ".", "..", "...", empty, then "." again: the text wraps after
    // three dots, which joined with "|" gives ".|..|...||.".
    for (int tick = 0; tick < 5; ++tick)
    {
        overlay.timerCallback();
        seen.add (overlay.dots);
    }
    EXPECT_EQ (seen.joinIntoString ("|"), ".|..|...||.");

    const auto image = snapshotOf (overlay);
    // The expected veil is a light grey darkened by 0.04 and painted at 55% alpha over the
    // transparent snapshot background.
    const auto veil = juce::Colour (0xffd2d2d2).darker (0.04f).withAlpha (0.55f);
    // Pixel (3, 100) sits near the left edge at mid-height of the 400x200 overlay, where the test
    // expects nothing but veil.
    EXPECT_TRUE (near (image.getPixelAt (3, 100), veil)) << image.getPixelAt (3, 100).toString();
    // The dashed frame: its first dash starts at the corner, the gap after it is veil.
    EXPECT_TRUE (near (image.getPixelAt (12, 7), juce::Colour (0xff202020).brighter (0.15f), 40));
    // Twelve pixels further along the top row, at x 25, the test expects the veil again, which
    // marks the gap after the first dash.
    EXPECT_TRUE (near (image.getPixelAt (25, 7), veil, 3));
}

TEST (ClickAreaAndLabel, ClicksReachTheirFunctionOnlyWhenSet)
{
    strata::ClickArea area;
    StrataLabel label ("name", "text");
    // Both widgets are pressed once before any onClick is set, so an unset function must be
    // skipped; the counters below prove it was never reached.
    for (juce::Component* component : {(juce::Component*)&area, (juce::Component*)&label})
    {
        component->setSize (50, 20);
        component->mouseDown (pressAt (*component, {5.0f, 5.0f}));
    }

    int areaClicks = 0, labelClicks = 0;
    area.onClick = [&] { ++areaClicks; };
    label.onClick = [&] { ++labelClicks; };
    area.mouseDown (pressAt (area, {5.0f, 5.0f}));
    label.mouseDown (pressAt (label, {5.0f, 5.0f}));
    // A mouse enter after the press must not count as a click, so the label total stays at one.
    label.mouseEnter (pressAt (label, {5.0f, 5.0f}));
    EXPECT_EQ (areaClicks, 1);
    EXPECT_EQ (labelClicks, 1);
    EXPECT_EQ (area.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (label.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (label.getName(), "name");
    EXPECT_EQ (label.getText(), "text");

    // Invisible unless highlighted.
    EXPECT_EQ (snapshotOf (area).getPixelAt (10, 10).getAlpha(), 0);
    area.highlighted = true;
    // Once highlighted, the area shows purple at 20% alpha.
    EXPECT_TRUE (near (snapshotOf (area).getPixelAt (10, 10), juce::Colour (0xff800080).withAlpha (0.2f)));
}

TEST (RoundedBox, FillOutlineAndLowerEdge)
{
    strata::RoundedBox box;
    strata::StrataTopBox topBox;
    // The plain box and the top box are expected to paint the same fill, outline and lower edge at
    // the same 40x21 size.
    for (juce::Component* component : {(juce::Component*)&box, (juce::Component*)&topBox})
    {
        component->setSize (40, 21);
        const auto image = snapshotOf (*component);
        EXPECT_TRUE (near (image.getPixelAt (20, 10), juce::Colour (0xff1f2020)));
        // The dark outline along the top; under the body's outline the lower edge alone, on the last row.
        EXPECT_GT (image.getPixelAt (20, 1).getAlpha(), 100);
        EXPECT_LT (image.getPixelAt (20, 1).getBrightness(), 0.1f);
        const auto lowerEdge = image.getPixelAt (20, 20);
        // The lower edge is semi-transparent, so its alpha is forced to 255 for the colour check
        // and tested on its own below.
        EXPECT_TRUE (near (lowerEdge.withAlpha ((juce::uint8)255), juce::Colour (0xff232526).darker (0.1f), 2))
            << lowerEdge.toString();
        EXPECT_GT (lowerEdge.getAlpha(), 60);
    }
}

TEST (StrataTopNotificationAmount, DrawsOnlyACountAboveZero)
{
    strata::StrataLookAndFeel lookAndFeel;
    strata::StrataTopNotificationAmount badge;
    badge.setLookAndFeel (&lookAndFeel);
    badge.setSize (11, 16);
    // Zero and a negative count must both leave the badge centre transparent.
    for (int count : {0, -3})
    {
        badge.count = count;
        const auto image = snapshotOf (badge);
        EXPECT_EQ (image.getPixelAt (5, 8).getAlpha(), 0) << count;
    }

    badge.count = 3;
    auto image = snapshotOf (badge);
    // The corner stays transparent, so the red fill keeps clear of the badge's outer corner.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_TRUE (near (image.getPixelAt (2, 3), juce::Colour (0xffe74f47)));
    int light = 0;
    // Counts bright pixels inside the red body; more than three means a glyph was drawn on it.
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 9; ++x)
            light += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (light, 3) << "the digit is drawn";

    // A count too wide for the badge is cut short with an ellipsis, not drawn over its edges.
    badge.count = 123456;
    image = snapshotOf (badge);
    // Both outer columns, x 0 and x 10 of the 11-wide badge, must stay transparent even for a
    // six-digit count.
    EXPECT_EQ (image.getPixelAt (0, 8).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 8).getAlpha(), 0);
    // Clears the look-and-feel pointer before the test's objects go out of scope.
    badge.setLookAndFeel (nullptr);
}

TEST (StrataBubble, StartsHiddenFadesOutOnClickAndPaintsBothVariants)
{
    strata::StrataLookAndFeel lookAndFeel;
    strata::StrataBubble bubble;
    bubble.setLookAndFeel (&lookAndFeel);
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (bubble.getAlpha(), 0.0f);
    EXPECT_TRUE (bubble.isAlwaysOnTop());
    // The default body starts half a pixel in, so a one-pixel outline lands on pixel centres.
    EXPECT_EQ (bubble.bodyArea, juce::Rectangle<float> (0.5f, 0.5f, 100.0f, 20.0f));

    // Counts every change broadcast from the bubble.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    bubble.addChangeListener (&counter);

    bubble.setBounds (0, 0, 120, 40);
    // This first press happens while the bubble is still hidden, so it must report nothing.
    bubble.mouseDown (pressAt (bubble, {5.0f, 5.0f}));
    bubble.setAlpha (1.0f);
    bubble.setVisible (true);
    // The second press on the visible, fully opaque bubble hides it and reports the click.
    bubble.mouseDown (pressAt (bubble, {5.0f, 5.0f}));
    EXPECT_FALSE (bubble.isVisible());
    // Runs queued messages so a broadcast posted by the click can be delivered before the count is
    // checked.
    nacre::test::runMessageLoopFor (20);
    EXPECT_EQ (counter.count, 1) << "only a visible bubble reports its click";

    bubble.setVisible (true);
    bubble.text = "Hello";
    auto image = snapshotOf (bubble);
    const auto fill = lookAndFeel.findColour (juce::BubbleComponent::backgroundColourId);
    // (2, 30) is expected to show the look-and-feel's bubble background colour.
    EXPECT_TRUE (near (image.getPixelAt (2, 30), fill, 4));

    bubble.hasArrow = true;
    bubble.arrowSide = 1;
    bubble.layoutArrow();
    // With arrowSide 1 the tip lands on the top edge, y 0, at x 12.5.
    EXPECT_EQ (bubble.arrowTip, juce::Point<float> (12.5f, 0.0f));
    image = snapshotOf (bubble);
    // x 110 lies right of the 100-wide body, so the arrow layout must leave it transparent.
    EXPECT_EQ (image.getPixelAt (110, 35).getAlpha(), 0) << "outside the 100-wide body";
    EXPECT_TRUE (near (image.getPixelAt (5, 25), fill, 4));
    bubble.removeChangeListener (&counter);
    bubble.setLookAndFeel (nullptr);
}

TEST (DebugOverlay, TimerCallsItsFunctionOnlyWhenSet)
{
    strata::DebugOverlay overlay;
    // Runs with no onTimer set, which must be a no-op.
    overlay.timerCallback();
    int calls = 0;
    overlay.onTimer = [&] { ++calls; };
    overlay.timerCallback();
    EXPECT_EQ (calls, 1);
    overlay.setSize (200, 100);
    EXPECT_TRUE (near (snapshotOf (overlay).getPixelAt (2, 2), juce::Colour (0xff808080)));
}

TEST (Dialogs, ConfirmationRunsOnlyOnOkAndOnlyWhileItsComponentLives)
{
    int runs = 0;
    auto component = std::make_unique<juce::Component>();
    // Pairs of modal result and expected runs: 1 runs once, 0 not at all, and 2 once, so any
    // non-zero result counts as confirmation.
    const std::pair<int, int> cases[] = {{1, 1}, {0, 0}, {2, 1}};
    for (const auto& [result, expected] : cases)
    {
        runs = 0;
        strata::Dialogs::ConfirmCallback callback (*component, [&] { ++runs; });
        callback.modalStateFinished (result);
        EXPECT_EQ (runs, expected) << result;
    }

    // An empty function with an OK result must simply be skipped.
    strata::Dialogs::ConfirmCallback empty (*component, {});
    empty.modalStateFinished (1);

    runs = 0;
    strata::Dialogs::ConfirmCallback orphan (*component, [&] { ++runs; });
    // The component is destroyed before the result arrives, so the callback must not run.
    component.reset();
    orphan.modalStateFinished (1);
    EXPECT_EQ (runs, 0);
}
