/*
 * Checks a round toggle button's construction defaults, how a requested diameter becomes the size
 * actually used, and where its body, glyphs, glyph shadow and disabled fade land in rendered
 * snapshots. Each size case runs twice: once on a button bound to a boolean parameter and once on
 * a button set up without one. The drawing cases give their points as shares of the diameter, so
 * one table serves snapshots at scale 1 and scale 2. A final pixel comparison at scale 4 resolves
 * the glyph's sub-pixel shadow.
 */
#include "core/StrataParameters.h"
#include "strata/gui/GuiEvents.h"
#include "strata/gui/StrataCircularButton.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using strata::StrataCircularButton;

namespace
{
// The glyph colours the drawing cases expect while the button is off and while it is on.
const juce::Colour roundOffGlyph (0xffcfcfcf), roundOnGlyph (0xff2b1a0c);
} // namespace

TEST (StrataCircularButton, DiameterIs40UntilSetUpThenOddAndAtLeast19)
{
    StrataCircularButton constructed;
    EXPECT_EQ (constructed.getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    EXPECT_EQ (constructed.getIconKind(), StrataCircularButton::powerIcon);
    EXPECT_TRUE (constructed.getClickingTogglesState());

    strata::StrataParameterBool arp (juce::ParameterID ("Arp On", 1), true, {}, {"Off", "On"});
    const struct
    {
        int requested, diameter;
    } sizes[] = {{-5, 19}, {10, 19}, {17, 19}, {18, 19}, {19, 19}, {40, 41}, {41, 41}, {64, 65}};
    for (const auto& s : sizes)
    {
        juce::Component panel;
        StrataCircularButton bound, unbound;
        panel.addAndMakeVisible (bound);
        bound.setup (&arp, 4, 5, StrataCircularButton::playIcon, s.requested);
        unbound.setup (6, 7, 9, nullptr, s.requested);
        EXPECT_EQ (bound.getBounds(), juce::Rectangle<int> (4, 5, s.diameter, s.diameter)) << s.requested;
        EXPECT_EQ (unbound.getBounds(), juce::Rectangle<int> (6, 7, s.diameter, s.diameter)) << s.requested;
        // The bound button starts from the parameter's default of true and offers locking; the
        // unbound one has neither.
        EXPECT_TRUE (bound.getToggleState() && bound.lockEnabled);
        EXPECT_FALSE (unbound.getToggleState() || unbound.lockEnabled);
        // The unbound setup was handed 9, which the test expects to come back as playIcon.
        EXPECT_EQ (unbound.getIconKind(), StrataCircularButton::playIcon) << "kinds past the last are the last";

        // With image scale 2, a resize whose flag is true yields half the diameter under integer
        // division (41 / 2 = 20), while a resize whose flag is false yields the full odd diameter
        // again.
        bound.setImageScale (2);
        bound.resize (s.requested, true);
        EXPECT_EQ (bound.getWidth(), s.diameter / 2) << s.requested;
        bound.resize (s.requested, false);
        EXPECT_EQ (bound.getWidth(), s.diameter) << s.requested;
    }

    // A negative kind is expected to fall back to powerIcon rather than keep the previous kind.
    constructed.setIconKind (-3);
    EXPECT_EQ (constructed.getIconKind(), StrataCircularButton::powerIcon);
}

TEST (StrataCircularButton, BodyAndGlyphsAtTwoScales)
{
    using B = StrataCircularButton;
    const juce::Colour offTop (0xff464646);
    const juce::Colour onTop (B::onTopColour);
    // Points as shares of the diameter; the glyph's radius is 0.28 of the body's.
    const struct
    {
        const char* name;
        int kind;
        bool on;
        float fx, fy;
        juce::Colour colour;
        // Whether the sampled colour should lie within 8 of the expected one; false rows check for
        // gaps, such as the opening in the power symbol.
        bool shows;
    } cases[] = {
        {"dark top while off", B::powerIcon, false, 0.5f, 0.06f, offTop, true},
        {"orange top while on", B::powerIcon, true, 0.5f, 0.06f, onTop, true},
        {"power bar", B::powerIcon, false, 0.5f, 0.3f, roundOffGlyph, true},
        {"power arc", B::powerIcon, false, 0.5f, 0.78f, roundOffGlyph, true},
        {"power symbol open at its centre", B::powerIcon, false, 0.5f, 0.5f, roundOffGlyph, false},
        {"power symbol while on", B::powerIcon, true, 0.5f, 0.3f, roundOnGlyph, true},
        {"play triangle", B::playIcon, false, 0.5f, 0.5f, roundOffGlyph, true},
        {"triangle leaves the square's corner free", B::playIcon, false, 0.64f, 0.36f, roundOffGlyph, false},
        {"stop square while on", B::playIcon, true, 0.64f, 0.36f, roundOnGlyph, true},
        {"record dot", B::recordIcon, false, 0.5f, 0.5f, roundOffGlyph, true},
        {"previous chevron tip", B::previousIcon, false, 0.41f, 0.5f, roundOffGlyph, true},
        {"next chevron tip", B::nextIcon, false, 0.59f, 0.5f, roundOffGlyph, true},
    };

    StrataCircularButton button;
    // One button is reused across every case, so each iteration sets both the kind and the toggle
    // state before sampling.
    for (const float scale : {1.0f, 2.0f})
        for (const auto& c : cases)
        {
            button.setIconKind (c.kind);
            button.setToggleState (c.on, juce::dontSendNotification);
            EXPECT_EQ (near (colourAtShare (button, scale, c.fx, c.fy), c.colour, 8), c.shows)
                << c.name << " at scale " << scale << ": "
                << colourAtShare (button, scale, c.fx, c.fy).toDisplayString (true);
        }

    // Outside the circle nothing is drawn; disabled, everything at 0.45 opacity.
    EXPECT_EQ (colourAtShare (button, 2.0f, 0.02f, 0.02f).getAlpha(), 0);
    button.setEnabled (false);
    // 0.45 of full alpha is 114.75, and the tolerance of 2 absorbs rounding.
    EXPECT_NEAR (colourAtShare (button, 2.0f, 0.5f, 0.06f).getAlpha(), 0.45 * 255, 2);

    // The glyph's shadow lies 0.45 px below it: under the record dot, at scale 4 where it spans
    // 1.8 pixels, a row that only the shadow covers is darker than the body below it.
    button.setEnabled (true);
    button.setToggleState (false, juce::dontSendNotification);
    button.setIconKind (B::recordIcon);
    // The diameter becomes 41, which puts the centre at 20.5 logical pixels, or pixel 82 at scale
    // 4, the column sampled below.
    button.resize (41, false);
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), false, 4.0f);
    // Worked through: 0.7 × 0.28 × 40 = 7.84, so the dot's lower edge is at 20.5 + 7.84 = 28.34
    // logical pixels, which is 113.36 pixels at scale 4; the rows sampled are 114, under the
    // shadow only, and 117, plain body.
    const float dotBottom = 4.0f * (20.5f + 0.7f * 0.28f * 40.0f);
    const auto shadowRow = image.getPixelAt (82, (int)dotBottom + 1);
    const auto bodyRow = image.getPixelAt (82, (int)dotBottom + 4);
    // The shadow row must be darker by more than 0.03 in brightness, so antialiasing noise alone
    // cannot pass the test.
    EXPECT_LT (shadowRow.getBrightness() + 0.03f, bodyRow.getBrightness())
        << shadowRow.toDisplayString (true) << " " << bodyRow.toDisplayString (true);
}
