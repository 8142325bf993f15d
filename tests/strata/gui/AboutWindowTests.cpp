/*
 * Google Test cases for AboutWindow drawn with StrataLookAndFeel in a 1200×625 window. They check
 * the centred panel layout, label settings, the logo strip's hit area and snapshot colours. They
 * also check that logo clicks show and advance a bubble while a click on a credit line closes the
 * window. AboutFixture attaches the look-and-feel, sizes the window and waits for its fade-in
 * before any click. Clicks are built with pressAt and fed to mouseDown.
 */
#include "GuiEvents.h"
#include "strata/gui/AboutWindow.h"
#include "strata/gui/StrataLookAndFeel.h"

#include <gtest/gtest.h>

using nacre::test::near;
using nacre::test::pressAt;
using nacre::test::snapshotOf;

namespace
{
struct AboutFixture
{
    AboutFixture()
    {
        // The window keeps a pointer to lookAndFeel, so the destructor detaches it before the
        // fixture's members go away.
        window.setLookAndFeel (&lookAndFeel);
        window.setSize (1200, 625);
        show();
    }

    // Shows the window and lets its fade-in finish: clicks count only once it is visible at all.
    void show()
    {
        window.show (1);
        // pumpUntil runs the message loop until alpha reaches 1; a timeout fails the test without
        // aborting it.
        EXPECT_TRUE (nacre::test::pumpUntil ([this] { return window.getAlpha() == 1.0f; }));
    }
    ~AboutFixture() { window.setLookAndFeel (nullptr); }

    void click (juce::Point<float> position) { window.mouseDown (pressAt (window, position)); }
    void clickLogo (int times)
    {
        for (int i = 0; i < times; ++i)
            click ({600.0f, 160.0f});
    }

    strata::StrataLookAndFeel lookAndFeel;
    AboutWindow window;
};
} // namespace

TEST (AboutWindow, CentredPanelWithLogoNameVersionAndCredits)
{
    AboutFixture fixture;
    auto& window = fixture.window;
    EXPECT_TRUE (window.isVisible());
    // A 240-wide panel centred in 1200 starts at (1200 − 240) / 2 = 480.
    EXPECT_EQ (window.panelX, 480);
    EXPECT_EQ (window.panelY, 127);
    // The strip's edges are inclusive: y 138 and 186 count, while 137 and 187 do not.
    EXPECT_TRUE (window.isOnLogoStrip ({480, 138}));
    EXPECT_TRUE (window.isOnLogoStrip ({720, 186}));
    EXPECT_FALSE (window.isOnLogoStrip ({600, 137}));
    EXPECT_FALSE (window.isOnLogoStrip ({600, 187}));

    EXPECT_EQ (window.nameLabel.getText(), "NACRE");
    EXPECT_EQ (window.nameLabel.getBounds(), juce::Rectangle<int> (480, 200, 240, 20));
    EXPECT_TRUE (window.versionLabel.getText().contains ("1.2.1"));
    EXPECT_TRUE (window.versionLabel.getText().endsWith (")"));
    EXPECT_EQ (window.headingLabels[1].getY(), 127 + 170);
    EXPECT_EQ (window.lineLabels[1].getBounds(), juce::Rectangle<int> (480, 127 + 186, 240, 32));
    EXPECT_EQ (window.closingLabel.getBounds(), juce::Rectangle<int> (480, 127 + 318, 240, 42));
    for (auto* label : {&window.nameLabel, &window.headingLabels[3], &window.closingLabel})
    {
        EXPECT_TRUE (label->getText().isNotEmpty());
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        bool clicks = true, childClicks = true;
        label->getInterceptsMouseClicks (clicks, childClicks);
        // Labels must not take clicks, so presses on them reach the window's own mouseDown.
        EXPECT_FALSE (clicks);
    }

    ASSERT_NE (window.logo, nullptr);
    // The logo must fit inside the strip widened by one pixel on each side.
    EXPECT_TRUE (juce::Rectangle<int> (479, 137, 242, 50).contains (window.logo->getBoundsInParent()));

    const auto image = snapshotOf (window);
    // Outside the panel the snapshot is fully transparent. Inside, it matches the panel colour at
    // 0.95 alpha to within 4 per channel.
    EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0) << "no veil";
    EXPECT_TRUE (near (image.getPixelAt (490, 480), juce::Colour (0xffd2d2d2).withAlpha (0.95f), 4));
}

TEST (AboutWindow, LogoClicksWakeTheBubbleAndOtherClicksClose)
{
    AboutFixture fixture;
    auto& window = fixture.window;
    auto& bubble = window.bubble;

    // Three logo clicks do not show the bubble; the fourth does. The fifth keeps the first text,
    // and the sixth switches to laterTexts[0].
    fixture.clickLogo (3);
    EXPECT_FALSE (bubble.isVisible());
    fixture.clickLogo (1);
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_TRUE (nacre::test::pumpUntil ([&] { return bubble.getAlpha() == 1.0f; }));
    EXPECT_EQ (bubble.text, "You are uncommonly curious!");
    EXPECT_EQ (bubble.getBounds(), juce::Rectangle<int> (495, 205, 210, 38));
    fixture.clickLogo (1);
    EXPECT_EQ (bubble.text, "You are uncommonly curious!");
    fixture.clickLogo (1);
    EXPECT_EQ (bubble.text, AboutWindow::laterTexts[0]);
    EXPECT_TRUE (window.isVisible()) << "logo clicks never close the window";

    // A click on the bubble hides it and leaves the window open.
    window.mouseDown (pressAt (bubble, {20.0f, 10.0f}));
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_TRUE (window.isVisible());

    // Showing again resets the counts and the bubble's text.
    fixture.show();
    EXPECT_EQ (window.logoClicks, 0);
    EXPECT_EQ (bubble.text, "You are uncommonly curious!");
    fixture.clickLogo (4);
    EXPECT_TRUE (nacre::test::pumpUntil ([&] { return bubble.getAlpha() == 1.0f; }));
    EXPECT_TRUE (bubble.isVisible());
    fixture.clickLogo (2);
    EXPECT_EQ (bubble.text, AboutWindow::laterTexts[0]);
    fixture.show();
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (bubble.text, "You are uncommonly curious!");

    // A click on a credit line closes.
    const auto onCredit = window.lineLabels[2].getBounds().getCentre().toFloat();
    // Clicking the centre of a credit line passes through the label to the window, which then
    // closes.
    fixture.click (onCredit);
    EXPECT_FALSE (window.isVisible());
}
