// The painted decorations of the panel, drawn into images and read back pixel by pixel.
#include "editor/widgets/Connectors.h"
#include "editor/widgets/SectionBox.h"
#include "editor/widgets/SelectorTriangle.h"
#include "editor/widgets/Separators.h"
#include "editor/widgets/TextureOverlay.h"
#include "editor/widgets/TickMarks.h"
#include "editor/widgets/WaveformIcon.h"
#include "strata/gui/StrataLookAndFeel.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
// Places the component at the origin, paints it and its children into a cleared ARGB image of
// exactly width by height, and returns that image. Anything left unpainted keeps alpha 0, which
// the "open" checks and countPainted rely on.
juce::Image paintAlone (juce::Component& component, int width, int height)
{
    component.setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// Pixels that are not transparent.
int countPainted (const juce::Image& image, juce::Rectangle<int> area)
{
    // Any alpha above zero counts, so faint anti-aliased edges and texture dots count as painted
    // as fully as solid strokes do.
    int painted = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return painted;
}

// Counts over the whole image.
int countPainted (const juce::Image& image)
{
    return countPainted (image, image.getBounds());
}

// Compares only red, green and blue, each within an inclusive tolerance; alpha is ignored, so a
// translucent pixel can match an opaque colour.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The colour that covers most of an area, with its share of the area's pixels.
std::pair<juce::Colour, float> commonColour (const juce::Image& image, juce::Rectangle<int> area,
                                             std::function<bool (juce::Colour)> wanted)
{
    // Keys on the full ARGB value, so two pixels that differ only in alpha are counted apart.
    // total counts every pixel in the area, wanted or not, so the share is relative to the whole
    // area.
    std::map<juce::uint32, int> counts;
    int total = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            ++total;
            if (wanted (c))
                ++counts[c.getARGB()];
        }
    // With no wanted pixel the result is Colour (0) with share 0. On a tie the strict comparison
    // keeps the smaller ARGB value, because the map iterates in ascending key order.
    juce::uint32 best = 0;
    int bestCount = 0;
    for (auto [argb, count] : counts)
        if (count > bestCount)
            best = argb, bestCount = count;
    // std::max (1, total) keeps an empty area from dividing by zero.
    return {juce::Colour (best), (float)bestCount / (float)std::max (1, total)};
}
} // namespace

TEST (SectionBoxPaint, TitleTextIsLightOnDarkColoursAndDarkOnLightOnes)
{
    struct Case
    {
        juce::uint32 colour, text;
    };
    // A dark red strip must get the light text colour and a light grey strip the dark one.
    for (const auto& c : {Case{0xff8f3233, SectionBox::lightTextColour}, Case{0xffd2d2d2, SectionBox::darkTextColour}})
    {
        SectionBox box;
        box.colour = juce::Colour (c.colour);
        box.name = "OSCILLATOR";
        const auto image = paintAlone (box, 200, 120);
        const juce::Colour strip (c.colour);
        // In the title strip, the most common colour that is not the strip's is the text's.
        const auto text = commonColour (image, {10, 4, 180, 18},
                                        [&] (juce::Colour seen) { return !near (seen, strip, 24) && seen.isOpaque(); });
        // The share must exceed 0.015 of the 180 by 18 area, that is more than about 48 of its
        // 3240 pixels.
        EXPECT_TRUE (near (text.first, juce::Colour (c.text), 6)) << text.first.toDisplayString (true);
        EXPECT_GT (text.second, 0.015f);
        // Both strips in the box's colour (under a faint texture).
        EXPECT_TRUE (near (image.getPixelAt (6, 3), strip, 12));
        // The bottom strip is sampled at y 112, 8 pixels above the bottom edge.
        EXPECT_TRUE (near (image.getPixelAt (100, 120 - 8), strip, 12));
        // Alpha 0 at the centre shows that the box paints no fill between its strips.
        EXPECT_EQ (image.getPixelAt (100, 60).getAlpha(), 0) << "the middle stays open";

        // The name is set in the product's bold face, centred: its ink spans the text's width.
        int left = 200, right = 0;
        // Finds the leftmost and rightmost opaque pixels in rows 4 to 21 that are close to the
        // text colour and not close to the strip. If none match, left stays 200 and right stays 0,
        // which fails the width check.
        for (int y = 4; y < 22; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).isOpaque() && near (image.getPixelAt (x, y), juce::Colour (c.text), 60) &&
                    !near (image.getPixelAt (x, y), strip, 30))
                    left = std::min (left, x), right = std::max (right, x);
        // The expected ink width is measured with the same bold typeface at 15.5, so a change of
        // font or size shows up here.
        const auto width = strata::StrataLookAndFeel::makeFont (strata::StrataLookAndFeel::getBoldTypeface(), 15.5f)
                               .getStringWidthFloat ("OSCILLATOR");
        EXPECT_NEAR (right - left + 1, width, 3.0f);
        // The ink's midpoint must lie within 2 pixels of x 101.
        EXPECT_NEAR ((left + right) / 2.0f, 101.0f, 2.0f);
    }
}

TEST (SectionBoxPaint, RightBorderNarrowsTheStripsAndDrawsTheRightLine)
{
    for (bool rightBorder : {false, true})
    {
        SectionBox box;
        box.rightBorder = rightBorder;
        const auto image = paintAlone (box, 100, 80);
        SCOPED_TRACE (rightBorder);
        EXPECT_GT (image.getPixelAt (1, 50).getAlpha(), 100) << "left line";
        // x 99 is the last column; it holds a line only when rightBorder is set.
        EXPECT_EQ (image.getPixelAt (99, 50).getAlpha() > 100, rightBorder) << "right line";
        // Strips end at x 3 + w - 4 = 99 without the flag and 2 pixels earlier with it.
        EXPECT_EQ (near (image.getPixelAt (97, 12), box.colour, 12), !rightBorder);
        // x 95 lies inside the strip whether or not the flag is set.
        EXPECT_TRUE (near (image.getPixelAt (95, 12), box.colour, 12));
    }
}

TEST (TextureOverlayPaint, SameSizeSamePatternAndAlphaSetsTheDensity)
{
    // first and second keep the default alpha; none turns the texture off and dense raises it.
    TextureOverlay first, second, none, dense;
    none.alpha = 0.0f;
    dense.alpha = 0.11f;
    // Two separate instances painted at the same size must match pixel for pixel, so the dot
    // pattern cannot depend on the instance. ASSERT stops at the first mismatch instead of
    // reporting thousands.
    const auto a = paintAlone (first, 300, 200), b = paintAlone (second, 300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB()) << x << ", " << y;

    // Alpha 0 must paint no pixel at all.
    EXPECT_EQ (countPainted (paintAlone (none, 300, 200)), 0);
    // 1800 dots at 0.03 and 6600 at 0.11; a few land on the same pixel.
    EXPECT_GT (countPainted (a), 1700);
    // The bounds bracket the 1800 dots: collisions may drop a few, but the painted count can never
    // exceed 1800.
    EXPECT_LE (countPainted (a), 1800);
    EXPECT_GT (countPainted (paintAlone (dense, 300, 200)), 6000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
        {
            const auto dot = a.getPixelAt (x, y);
            // The cap of 22 allows at most two faint dots stacked on one pixel. Any painted pixel
            // must also be near white.
            ASSERT_LE (dot.getAlpha(), 22) << "dots are white at alpha 0.01 to 0.04, two at most on a pixel";
            if (dot.getAlpha() > 0)
                ASSERT_TRUE (dot.getRed() > 200 && dot.getGreen() > 200 && dot.getBlue() > 200);
        }
}

// For each bracket or separator, every "drawn" point needs alpha above 40 and every "open" point
// must stay exactly 0.
TEST (ConnectorPaint, EachBracketDrawsItsPathAndLeavesItsGaps)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::Component>()> make;
        int w, h;
        std::vector<juce::Point<int>> drawn, open;
    };
    // Wraps the raw new into a unique_ptr so each case's component is freed. The factories capture
    // make by reference, which stays valid because cases lives in the same scope.
    const auto make = [] (auto* component) { return std::unique_ptr<juce::Component> (component); };
    const Case cases[]{
        {"ENVT", [&] { return make (new ENVT()); }, 80, 120, {{1, 60}, {40, 1}, {79, 6}}, {{79, 30}, {40, 60}}},
        {"SUBOSCT", [&] { return make (new SUBOSCT()); }, 80, 40, {{1, 6}, {40, 1}, {79, 6}}, {{1, 20}, {40, 20}}},
        {"PWMT", [&] { return make (new PWMT()); }, 80, 70, {{54, 40}, {1, 6}}, {{30, 40}}},
        {"LEFTDOWNT", [&] { return make (new LEFTDOWNT()); }, 60, 20, {{30, 1}, {59, 4}}, {{1, 10}, {59, 12}}},
        {"Link", [&] { return make (new Link()); }, 60, 40, {{1, 20}, {30, 1}, {59, 20}}, {{30, 20}}},
        {"MODT", [&] { return make (new MODT()); }, 100, 40, {{90, 1}, {20, 1}, {1, 30}}, {{55, 1}, {99, 30}}},
        {"PITCHT", [&] { return make (new PITCHT()); }, 100, 40, {{10, 1}, {80, 1}, {99, 30}}, {{45, 1}, {1, 30}}},
        {"OCTAVET", [&] { return make (new OCTAVET()); }, 60, 30, {{5, 2}, {1, 20}, {30, 5}, {59, 20}}, {{30, 20}}},
        {"HORIZONTALT", [&] { return make (new HORIZONTALT()); }, 60, 10, {{30, 1}}, {{30, 6}}},
        {"ExtraSeparator", [&] { return make (new ExtraSeparator()); }, 10, 60, {{1, 30}, {2, 30}}, {{6, 30}}},
        {"HorizontalSeparator",
         [&] { return make (new HorizontalSeparator()); },
         60,
         10,
         {{30, 0}, {30, 1}},
         {{30, 5}}},
        {"LogoLines",
         [&] { return make (new LogoLines()); },
         60,
         20,
         {{30, 0}, {30, 4}, {30, 10}, {30, 15}},
         {{30, 2}, {30, 7}}},
        {"RoundedRectangleArp",
         [&] { return make (new RoundedRectangleArp()); },
         80,
         60,
         {{40, 30}, {3, 30}},
         {{0, 0}}},
        {"ModLink", [&] { return make (new ModLink()); }, 200, 200, {{150, 50}, {50, 150}}, {{50, 50}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh component per case, so no state carries over between brackets.
        auto component = c.make();
        const auto image = paintAlone (*component, c.w, c.h);
        for (auto p : c.drawn)
            EXPECT_GT (image.getPixelAt (p.x, p.y).getAlpha(), 40) << p.toString();
        for (auto p : c.open)
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    }

    // The filled panels: a dark fill inside a lighter outline.
    RoundedRectangleArp panel;
    const auto image = paintAlone (panel, 80, 60);
    // The centre of the panel is the panel colour darkened by 0.4, within 2 per channel.
    EXPECT_TRUE (near (image.getPixelAt (40, 30), juce::Colour (Connectors::panelColour).darker (0.4f), 2));
}

TEST (TickMarksPaint, KnobTicksSitOnElevenAnglesAndSliderTicksOnElevenRows)
{
    // Eleven ticks from -1.25 pi to 0.25 pi: a span of 1.5 pi split into 10 gaps of 0.15 pi, 27
    // degrees each.
    KnobIncrements knob (11, -1.25f * juce::MathConstants<float>::pi, 0.25f * juce::MathConstants<float>::pi);
    const auto ticks = paintAlone (knob, 100, 100);
    // Centre 50, 50; radius 40; ticks from 35 to 50 from the centre, 27 degrees apart.
    for (int i = 0; i < 11; ++i)
    {
        const float angle = -1.25f * juce::MathConstants<float>::pi + (float)i * 0.15f * juce::MathConstants<float>::pi;
        const auto at = [&] (float r)
        {
            return juce::Point<int> (juce::roundToInt (50 + std::cos (angle) * r),
                                     juce::roundToInt (50 + std::sin (angle) * r));
        };
        // Radius 42 lies on the tick and 25 lies inside it, so the tick must be painted at the
        // first and empty at the second.
        EXPECT_GT (ticks.getPixelAt (at (42).x, at (42).y).getAlpha(), 100) << i;
        EXPECT_EQ (ticks.getPixelAt (at (25).x, at (25).y).getAlpha(), 0) << i;
        // Halfway between neighbouring ticks, 0.075 pi further on at radius 45, nothing may be
        // painted. The last tick has no next neighbour, hence i < 10.
        const float between = angle + 0.075f * juce::MathConstants<float>::pi;
        if (i < 10)
            EXPECT_EQ (ticks
                           .getPixelAt (juce::roundToInt (50 + std::cos (between) * 45),
                                        juce::roundToInt (50 + std::sin (between) * 45))
                           .getAlpha(),
                       0)
                << i;
    }
    // Straight down is 0.5 pi. The range ends at 0.25 pi and starts at -1.25 pi, which is 0.75 pi,
    // so 0.5 pi falls in the gap.
    EXPECT_EQ (ticks.getPixelAt (50, 95).getAlpha(), 0) << "no tick at the bottom";

    SliderIncrements slider;
    // With a height of 131, the eleven rows run from 13 to 113.
    const auto rows = paintAlone (slider, 40, 131);
    // Rows at 13 + i * 10: thick at 13, 63 and 113.
    for (int i = 0; i <= 10; ++i)
        EXPECT_GT (rows.getPixelAt (20, 13 + i * 10).getAlpha(), 100) << i;
    // y 18 lies between the rows at 13 and 23.
    EXPECT_EQ (rows.getPixelAt (20, 18).getAlpha(), 0);
    EXPECT_EQ (rows.getPixelAt (2, 13).getAlpha(), 0) << "lines run from x 4 to w - 5";
    // The ends and the middle are 2 pixels thick and cover two rows; the others 1 pixel, half on each of two.
    EXPECT_GT (rows.getPixelAt (20, 62).getAlpha(), 200);
    EXPECT_GT (rows.getPixelAt (20, 63).getAlpha(), 200);
    // The thin row at 23 falls half on each of two pixel rows, so its alpha lands between 60 and
    // 160.
    EXPECT_LT (rows.getPixelAt (20, 23).getAlpha(), 160);
    EXPECT_GT (rows.getPixelAt (20, 23).getAlpha(), 60);
}

TEST (WaveformIconPaint, ShapesSelectionAndClicks)
{
    WaveformIcon icon;
    // 7 is past the shapes tested below, which run from 0 to 5.
    icon.shape = 7;
    EXPECT_EQ (countPainted (paintAlone (icon, 30, 20)), 0) << "an unknown shape draws nothing";

    for (int shape = 0; shape <= 5; ++shape)
    {
        SCOPED_TRACE (shape);
        icon.shape = shape;
        icon.selected = false;
        const auto plain = paintAlone (icon, 30, 20);
        icon.selected = true;
        const auto selected = paintAlone (icon, 30, 20);
        // Each known shape paints more than 20 pixels.
        EXPECT_GT (countPainted (plain), 20);
        // Selecting changes the colour and nothing else.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
            {
                ASSERT_EQ (plain.getPixelAt (x, y).getAlpha(), selected.getPixelAt (x, y).getAlpha());
                // Only pixels with alpha above 200 are checked for colour, so the blended edges
                // are skipped.
                if (plain.getPixelAt (x, y).getAlpha() > 200)
                {
                    ASSERT_TRUE (near (plain.getPixelAt (x, y), juce::Colour (WaveformIcon::colour), 2));
                    ASSERT_TRUE (near (selected.getPixelAt (x, y), juce::Colour (WaveformIcon::selectedColour), 2));
                }
            }
    }

    // Shapes told apart at points of their paths: the saw's ramp, the pulse's dashed line at w / 1.5.
    icon.selected = false;
    icon.shape = WaveformIcon::saw;
    EXPECT_GT (paintAlone (icon, 30, 20).getPixelAt (15, 10).getAlpha(), 60);
    icon.shape = WaveformIcon::pulse;
    const auto pulse = paintAlone (icon, 30, 20);
    // The area covers x 19 to 20 and y 3 to 16, around 30 / 1.5 = 20. The pulse draws there and
    // the square draws nothing there.
    EXPECT_GT (countPainted (pulse, {19, 3, 2, 14}), 4);
    icon.shape = WaveformIcon::square;
    EXPECT_EQ (countPainted (paintAlone (icon, 30, 20), {19, 3, 2, 14}), 0);
    icon.shape = WaveformIcon::envelope;
    const auto envelope = paintAlone (icon, 40, 20);
    icon.shape = WaveformIcon::invertedEnvelope;
    const auto inverted = paintAlone (icon, 40, 20);
    // The envelope starts at the bottom left and the inverted one at the top left.
    EXPECT_GT (envelope.getPixelAt (2, 19).getAlpha(), 60);
    EXPECT_GT (inverted.getPixelAt (2, 1).getAlpha(), 60);
    // With the threshold at 128, each pixel of one must match the pixel of the other mirrored at y
    // 19 - y.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (envelope.getPixelAt (x, y).getAlpha() > 128, inverted.getPixelAt (x, 19 - y).getAlpha() > 128)
                << "mirrored at " << x << ", " << y;

    int clicks = 0;
    SelectorTriangle triangle;
    // One event is built with icon as both the event component and the originator, and it is
    // reused for the triangle.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &icon, &icon, {}, {}, {}, 1, false);
    // Clicks before onClick is set must do nothing and must not throw.
    icon.mouseDown (click);
    triangle.mouseDown (click);
    icon.onClick = [&] { ++clicks; };
    triangle.onClick = [&] { clicks += 10; };
    icon.mouseDown (click);
    triangle.mouseDown (click);
    // 1 from the icon plus 10 from the triangle makes 11; a second call on either side would give
    // 12 or 21.
    EXPECT_EQ (clicks, 11);
}

TEST (SelectorTrianglePaint, PointsUpOrDown)
{
    SelectorTriangle triangle;
    for (bool up : {false, true})
    {
        triangle.up = up;
        const auto image = paintAlone (triangle, 40, 40);
        // s = 16 around the centre 20, 20: the flat side at 20 -+ 8, the tip at 20 +- 8.
        const int flat = up ? 27 : 13, tip = up ? 13 : 27;
        EXPECT_GT (image.getPixelAt (20, flat).getAlpha(), 200) << up;
        // x 8 is painted on the flat row but empty on the tip row, which tells the wide side from
        // the narrow one.
        EXPECT_GT (image.getPixelAt (8, flat).getAlpha(), 60) << up;
        EXPECT_EQ (image.getPixelAt (8, tip).getAlpha(), 0) << up;
        // The centre is white within 1 per channel whichever way the triangle points.
        EXPECT_TRUE (near (image.getPixelAt (20, 20), juce::Colours::white, 1));
    }
}
