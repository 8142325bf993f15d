/*
 * Checks the custom look-and-feel through its colour table, fonts, metrics and its choice of
 * parent for popup menus, and by painting its drawing methods into images and sampling the pixels.
 * Each drawing test runs at scales 1 and 2: paintAt paints in logical coordinates into a
 * transparent image, and the sampling helpers convert logical positions and areas back to pixels.
 * Most pixel checks ask whether an area holds ink above an alpha threshold, or compare the most
 * opaque or darkest pixel in an area against an expected colour.
 */
#include "strata/gui/StrataLookAndFeel.h"

#include <gtest/gtest.h>

using strata::StrataLookAndFeel;

namespace
{
// Paints into a transparent image of the given logical size at a display scale.
template <typename Draw> juce::Image paintAt (int scale, int width, int height, Draw&& draw)
{
    // The image is cleared to transparent, so any pixel that drawing does not touch keeps alpha 0,
    // which hasInk and isBlank depend on.
    juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
    juce::Graphics g (image);
    // The drawing code works in logical units; at scale 2 a 40 × 20 button covers 80 × 40 pixels.
    g.addTransform (juce::AffineTransform::scale ((float)scale));
    draw (g);
    return image;
}

// The colour at the centre of a logical pixel.
juce::Colour at (const juce::Image& image, int scale, int x, int y)
{
    // For example, at scale 2 logical (20, 10) is read at pixel (41, 21); at scale 1 it is read at
    // (20, 10).
    return image.getPixelAt (x * scale + scale / 2, y * scale + scale / 2);
}

// The most opaque pixel within a logical area (the first one found when several tie).
juce::Colour strongestIn (const juce::Image& image, int scale, juce::Rectangle<int> area)
{
    juce::Colour strongest (0x00000000);
    // The logical area is scaled to pixels and clipped to the image, so an area that lies outside
    // reads nothing and the result stays fully transparent.
    const auto pixels = (area * scale).getIntersection (image.getBounds());
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);
    return strongest;
}

// The darkest opaque pixel within a logical area: text drawn over a filled background.
juce::Colour darkestIn (const juce::Image& image, int scale, juce::Rectangle<int> area)
{
    // Starts from white and considers only fully opaque pixels, so antialiased edges over
    // transparency cannot count. Only red is compared, which assumes grey ink; if no pixel is
    // opaque, the result stays white.
    juce::Colour darkest (0xffffffff);
    const auto pixels = (area * scale).getIntersection (image.getBounds());
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255 && image.getPixelAt (x, y).getRed() < darkest.getRed())
                darkest = image.getPixelAt (x, y);
    return darkest;
}

bool hasInk (const juce::Image& image, int scale, juce::Rectangle<int> area, int minimumAlpha = 40)
{
    // The default threshold of 40 ignores faint antialiasing at the edges of neighbouring shapes.
    return strongestIn (image, scale, area).getAlpha() >= minimumAlpha;
}

bool isBlank (const juce::Image& image)
{
    // Scale 1 because the image bounds are already in pixels; a threshold of 1 makes any
    // non-transparent pixel count.
    return !hasInk (image, 1, image.getBounds(), 1);
}

void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const char* what)
{
    // Each channel is compared on its own, so a tolerance of 2 allows rounding in any channel.
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << what;
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
}

constexpr int scales[] = {1, 2};
} // namespace

TEST (StrataLookAndFeel, ColourTableAndBaseDefaults)
{
    StrataLookAndFeel lnf;
    const struct
    {
        int id;
        juce::uint32 argb;
    } table[] = {
        {juce::PopupMenu::backgroundColourId, 0x00000000},
        {juce::PopupMenu::textColourId, 0xff202020},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xffd2d2d2},
        {juce::PopupMenu::highlightedTextColourId, 0xff151515},
        {juce::PopupMenu::headerTextColourId, 0xff202020},
        {juce::Label::textColourId, 0xff202020},
        {juce::Label::textWhenEditingColourId, 0xff202020},
        {juce::ComboBox::textColourId, 0xffd2d2d2},
        {juce::ComboBox::arrowColourId, 0xffd2d2d2},
        {juce::BubbleComponent::backgroundColourId, 0xf2d2d2d2},
        {juce::BubbleComponent::outlineColourId, 0x73969696},
        {juce::TooltipWindow::backgroundColourId, 0xffd2d2d2},
        {juce::TooltipWindow::textColourId, 0xff202020},
        {juce::TextButton::buttonColourId, 0x80d2d2d2},
        {juce::TextButton::buttonOnColourId, 0xff3b3b3b},
        {juce::TextButton::textColourOffId, 0xff000000},
        {juce::TextButton::textColourOnId, 0xff202020},
        {juce::ToggleButton::textColourId, 0xff202020},
        {juce::ToggleButton::tickColourId, 0xff202020},
        {juce::TextEditor::backgroundColourId, 0x00000000},
        {juce::TextEditor::textColourId, 0xff202020},
        {juce::TextEditor::outlineColourId, 0x00000000},
        {juce::TextEditor::focusedOutlineColourId, 0x00000000},
        {juce::TextEditor::highlightColourId, 0xffa1a1a1},
        {juce::TextEditor::highlightedTextColourId, 0xff181818},
        {juce::CaretComponent::caretColourId, 0xff535353},
        {juce::ScrollBar::thumbColourId, 0xffa1a1a1},
        {juce::ListBox::backgroundColourId, 0x00000000},
        {juce::ListBox::textColourId, 0xff202020},
        {juce::Slider::thumbColourId, 0xff788593},
        {juce::Slider::trackColourId, 0xff35495e},
        {juce::Slider::backgroundColourId, 0xff18191a},
    };
    // The row's id in hex identifies any colour that fails.
    for (const auto& row : table)
        EXPECT_EQ (lnf.findColour (row.id).getARGB(), row.argb) << juce::String::toHexString (row.id);

    // Ids the table does not set are expected to match a plain LookAndFeel_V4.
    juce::LookAndFeel_V4 base;
    for (const int id : {(int)juce::TooltipWindow::outlineColourId, (int)juce::Slider::textBoxTextColourId,
                         (int)juce::ComboBox::backgroundColourId})
        EXPECT_EQ (lnf.findColour (id), base.findColour (id));

    EXPECT_EQ (lnf.highlightDarkenAmount, 0.06f);
    EXPECT_EQ (lnf.menuAlpha, 1.0f);
    EXPECT_EQ (lnf.tickOffsetY, 0.0f);
    // Constructing this look-and-feel must not install it as the default.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*> (&lnf));
}

TEST (StrataLookAndFeel, FontsFollowStyleAndComponentName)
{
    StrataLookAndFeel lnf;
    const auto regular = StrataLookAndFeel::getRegularTypeface();
    const auto bold = StrataLookAndFeel::getBoldTypeface();
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    EXPECT_NE (regular, bold);
    // Asking twice returns the same pointer, so the typefaces are created once and shared.
    EXPECT_EQ (regular, StrataLookAndFeel::getRegularTypeface()) << "made once, shared";
    EXPECT_EQ (regular->getName(), "Open Sans");

    using F = juce::Font;
    const struct
    {
        int style;
        bool isBold;
    } styles[] = {{F::plain, false},
                  {F::bold, true},
                  {F::italic, false},
                  {F::underlined, false},
                  {F::bold | F::italic, false},
                  {F::bold | F::underlined, false}};
    for (const auto& s : styles)
        EXPECT_EQ (lnf.getTypefaceForFont (F ("Some Other Face", 12.0f, s.style)), s.isBold ? bold : regular)
            << s.style;

    juce::Label label;
    const struct
    {
        const char* name;
        F own;
        juce::Typeface::Ptr typeface;
        float height, kerning;
    } labels[] = {
        {"pluginName", F (12.0f, F::italic), bold, 27.0f, 0.01f},
        {"", F (13.0f, F::bold | F::italic), regular, F (13.0f).getHeight(), 0.0f},
        {"", F (13.0f, F::bold), bold, 0.0f, 0.0f},
    };
    for (const auto& c : labels)
    {
        label.setName (c.name);
        label.setFont (c.own);
        const auto font = lnf.getLabelFont (label);
        EXPECT_EQ (font.getTypefacePtr(), c.typeface) << c.name;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning) << c.name;
        // The exact height is checked only for named rows; for the others the height in points
        // must match the label's own font.
        if (c.height > 0.0f && juce::String (c.name).isNotEmpty())
            EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        else
            EXPECT_NEAR (font.getHeightInPoints(), c.own.getHeightInPoints(), 1.0e-3f);
    }

    // "ignoreFont" keeps the label's own font, whatever its face.
    label.setName ("ignoreFont");
    label.setFont (F ("DejaVu Serif", 19.0f, F::italic));
    EXPECT_EQ (lnf.getLabelFont (label), label.getFont());

    juce::ComboBox box;
    // Only exact, case-sensitive names get 16: "type" and "Type " with a trailing space fall to
    // 14, and every combo font is regular with kerning 0.01.
    for (const auto& [name, height] : std::initializer_list<std::pair<const char*, float>>{{"SpringType", 16.0f},
                                                                                           {"NoiseType", 16.0f},
                                                                                           {"Type", 16.0f},
                                                                                           {"MaterialSwitch", 16.0f},
                                                                                           {"type", 14.0f},
                                                                                           {"Type ", 14.0f},
                                                                                           {"", 14.0f}})
    {
        box.setName (name);
        const auto font = lnf.getComboBoxFont (box);
        EXPECT_FLOAT_EQ (font.getHeight(), height) << '"' << name << '"';
        EXPECT_EQ (font.getTypefacePtr(), regular);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.01f);
    }

    juce::TextButton button;
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 40).getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getExtraKerningFactor(), 0.01f);

    juce::Slider slider;
    const auto popup = lnf.getSliderPopupFont (slider);
    // The slider popup uses the platform's default sans-serif, not the bundled typeface.
    EXPECT_EQ (popup.getTypefaceName(), F::getDefaultSansSerifFontName());
    EXPECT_NE (popup.getTypefacePtr(), regular);
    EXPECT_FLOAT_EQ (popup.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (popup.getExtraKerningFactor(), 0.01f);
}

TEST (StrataLookAndFeel, MetricsAndPlacement)
{
    StrataLookAndFeel lnf;
    juce::ScrollBar bar (true);
    bar.setSize (8, 300);
    EXPECT_EQ (lnf.getMinimumScrollbarThumbSize (bar), 16);
    EXPECT_EQ (lnf.getDefaultMenuBarHeight(), 24);
    EXPECT_EQ (lnf.getPopupMenuBorderSize(), 2);

    // Combo boxes: the text takes the whole box; "NoiseType" may use two columns.
    for (const auto& [name, columns] : {std::pair<const char*, int> ("NoiseType", 2), {"Other", 1}})
    {
        juce::ComboBox box (name);
        box.setSize (120, 24);
        juce::Label label;
        lnf.positionComboBoxText (box, label);
        // The expected label rectangle is (1, 1, 120, 22) inside the 120 × 24 box, the same for
        // both names.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 120, 22));
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), columns == 2 ? 16.0f : 14.0f);

        const auto options = lnf.getOptionsForComboBoxPopupMenu (box, label);
        EXPECT_EQ (options.getTargetComponent(), &box);
        EXPECT_EQ (options.getMinimumWidth(), 120);
        // Only "NoiseType" allows two menu columns, and its label font is 16 rather than 14.
        EXPECT_EQ (options.getMaximumNumColumns(), columns);
        // The item height of 22 matches the label's height.
        EXPECT_EQ (options.getStandardItemHeight(), 22);
        EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
    }

    // Tooltips open away from the parent area's centre and stay inside it.
    const juce::Rectangle<int> screen (0, 0, 1000, 600);
    const auto right = lnf.getTooltipBounds ("A tip", {800, 100}, screen);
    // A point in the right half of the 1000 × 600 area opens the tip to its left, ending 12 px
    // before x 800, and 6 px below it at y 106.
    EXPECT_EQ (right.getRight() + 12, 800);
    EXPECT_EQ (right.getY(), 106);
    const auto left = lnf.getTooltipBounds ("A tip", {200, 500}, screen);
    // A point in the lower left opens to the right, starting 24 px past x 200, and above, ending 6
    // px over y 500.
    EXPECT_EQ (left.getX(), 224);
    EXPECT_EQ (left.getBottom() + 6, 500);
    EXPECT_EQ (left.getWidth(), right.getWidth());
    // Text wider than the 100-pixel parent is clamped to the parent's width and kept inside it.
    const auto wide = lnf.getTooltipBounds ("A tooltip far wider than its little parent", {50, 50}, {0, 0, 100, 100});
    EXPECT_EQ (wide.getWidth(), 100);
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 100, 100).contains (wide));
}

TEST (StrataLookAndFeel, MenusOpenInTheTargetsParentOrFourLevelsUpForSwitches)
{
    StrataLookAndFeel lnf;
    juce::Component fallback, a, b, c, d, target;
    a.addChildComponent (b);
    b.addChildComponent (c);
    c.addChildComponent (d);
    d.addChildComponent (target);
    const auto options = juce::PopupMenu::Options().withParentComponent (&fallback);

    // With no target, the parent passed in the options is used; with a target, the target's own
    // parent is used.
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (options), &fallback);
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (options.withTargetComponent (&target)), &d);

    // A switch's menu opens in its fourth ancestor; three ancestors give none (the desktop), and
    // shorter chains open in the outermost one.
    const struct
    {
        juce::Component* target;
        juce::Component* expected;
    } switches[] = {{&target, &a}, {&d, nullptr}, {&c, &a}, {&b, &a}, {&a, &fallback}};
    for (const auto& s : switches)
    {
        s.target->setName ("MaterialSwitch");
        EXPECT_EQ (lnf.getParentComponentForMenuOptions (options.withTargetComponent (s.target)), s.expected);
    }
}

TEST (StrataLookAndFeel, ButtonBackgroundAndText)
{
    StrataLookAndFeel lnf;
    // Outlines are drawn in textColourOffId; white makes them easy to tell from the red fill.
    lnf.setColour (juce::TextButton::textColourOffId, juce::Colours::white); // the outline, made visible
    juce::TextButton button ("Mg");
    button.setSize (40, 20);
    const juce::Colour red (0xffff0000);

    for (const int scale : scales)
    {
        const auto draw = [&] (bool highlighted, bool down)
        {
            return paintAt (scale, 40, 20,
                            [&] (juce::Graphics& g) { lnf.drawButtonBackground (g, button, red, highlighted, down); });
        };

        const auto plain = draw (false, false);
        // 0.9 of 255 is 229.5, so 230 with a tolerance of 2.
        expectNear (at (plain, scale, 20, 10), red.withAlpha ((juce::uint8)230), 2, "fill at 0.9 alpha");
        expectNear (at (plain, scale, 0, 10), juce::Colours::white, 2, "outline");
        EXPECT_EQ (at (plain, scale, 0, 0).getAlpha(), 0) << "rounded corner";
        // A highlighted button is expected to be a darker red at the same 0.9 alpha.
        expectNear (at (draw (true, false), scale, 20, 10), juce::Colour (0xe6dd0000), 2, "highlight darkens");
        // A pressed button darkens the white outline.
        expectNear (at (draw (false, true), scale, 0, 10), juce::Colour (0xffd4d4d4), 2, "down darkens the outline");

        button.setEnabled (false);
        // Disabled, the fill drops to about half opacity.
        EXPECT_NEAR (at (draw (false, false), scale, 20, 10).getAlpha(), 128, 2);
        button.setEnabled (true);

        button.setConnectedEdges (juce::Button::ConnectedOnLeft);
        const auto connected = draw (false, false);
        // With the left edge connected, the left corners are square and filled while the right
        // ones stay rounded and empty.
        EXPECT_GT (at (connected, scale, 0, 0).getAlpha(), 200) << "square on the connected side";
        EXPECT_GT (at (connected, scale, 0, 19).getAlpha(), 200);
        EXPECT_EQ (at (connected, scale, 39, 0).getAlpha(), 0);
        button.setConnectedEdges (0);

        for (const auto size : {juce::Point<int> (1, 20), juce::Point<int> (40, 1)})
        {
            button.setSize (size.x, size.y);
            // A button only 1 px wide or 1 px high draws nothing at all.
            EXPECT_TRUE (isBlank (draw (false, false)));
        }
        button.setSize (40, 20);

        // The text uses the button's own on-colour, on or off.
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::blue);
        for (const bool on : {false, true})
        {
            button.setToggleState (on, juce::dontSendNotification);
            const auto text =
                paintAt (scale, 40, 20, [&] (juce::Graphics& g) { lnf.drawButtonText (g, button, false, false); });
            const auto ink = strongestIn (text, scale, {0, 0, 40, 20});
            EXPECT_GT (ink.getAlpha(), 200);
            EXPECT_EQ (ink.getRed(), 255);
            EXPECT_EQ (ink.getBlue(), 0);
        }
    }
}

TEST (StrataLookAndFeel, ToggleButtonRingDotAndText)
{
    StrataLookAndFeel lnf;
    juce::ToggleButton toggle ("Mg Mg");
    const struct
    {
        // Per height: where the label text starts and where the ring's right edge lies; the
        // smaller button shrinks both.
        int height, textX, ringRight;
    } sizes[] = {{30, 20, 13}, {12, 14, 9}};

    for (const int scale : scales)
        for (const auto& size : sizes)
        {
            toggle.setSize (120, size.height);
            const auto draw = [&]
            {
                return paintAt (scale, 120, size.height,
                                [&] (juce::Graphics& g) { lnf.drawToggleButton (g, toggle, false, false); });
            };

            toggle.setToggleState (false, juce::dontSendNotification);
            const auto off = draw();
            const int middle = size.height / 2;
            EXPECT_TRUE (hasInk (off, scale, {1, middle - 1, 2, 2})) << "ring's left edge at x 2";
            // The gap between the ring and the text must stay empty.
            EXPECT_FALSE (hasInk (off, scale, {size.ringRight + 1, 0, size.textX - size.ringRight - 2, size.height}));
            EXPECT_TRUE (hasInk (off, scale, {size.textX, 0, 60, size.height}, 200));

            toggle.setToggleState (true, juce::dontSendNotification);
            // The dot sits midway between the ring's edges: (2 + 13) / 2 = 7 for height 30 and (2
            // + 9) / 2 = 5 for height 12; the ticked dot is checked only at height 30.
            const int dotX = (2 + size.ringRight) / 2;
            EXPECT_FALSE (hasInk (off, scale, {dotX, middle, 1, 1}));
            if (size.height == 30)
                EXPECT_TRUE (hasInk (draw(), scale, {dotX, middle, 1, 1}, 200)) << "the dot of a ticked box";

            // Disabled: the text fades to half, the ring does not.
            toggle.setEnabled (false);
            const auto disabled = draw();
            toggle.setEnabled (true);
            const juce::Rectangle<int> textArea (size.textX, 0, 100, size.height);
            // Disabled, the strongest text pixel has about half the alpha it had, while the ring
            // pixel at x 2 is unchanged.
            EXPECT_NEAR (strongestIn (disabled, scale, textArea).getAlpha(),
                         strongestIn (off, scale, textArea).getAlpha() / 2, 3);
            EXPECT_EQ (at (disabled, scale, 2, middle), at (off, scale, 2, middle));
        }
}

TEST (StrataLookAndFeel, PopupMenuPanelItemsAndHeaders)
{
    StrataLookAndFeel lnf;
    const juce::Rectangle<int> area (0, 0, 200, 24);
    const juce::Colour red (0xffff0000);
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    icon.setFill (juce::Colours::green);

    for (const int scale : scales)
    {
        const auto panel =
            paintAt (scale, 100, 50, [&] (juce::Graphics& g) { lnf.drawPopupMenuBackground (g, 100, 50); });
        // The panel is filled with the same opaque grey used for tooltips and the menu highlight.
        EXPECT_EQ (at (panel, scale, 50, 25), juce::Colour (0xffd2d2d2));

        const auto item = [&] (bool active, bool highlighted, bool ticked, bool subMenu, const juce::Drawable* withIcon,
                               const juce::Colour* colour, bool separator = false)
        {
            return paintAt (scale, 200, 24,
                            [&] (juce::Graphics& g) {
                                lnf.drawPopupMenuItem (g, area, separator, active, highlighted, ticked, subMenu, "Mg",
                                                       {}, withIcon, colour);
                            });
        };

        const auto plain = item (true, false, false, false, nullptr, &red);
        // Alpha is forced to 255 so only the hue is compared: a given text colour is used for a
        // normal item.
        EXPECT_EQ (strongestIn (plain, scale, area).withAlpha ((juce::uint8)255), red) << "own text colour";
        EXPECT_FALSE (hasInk (plain, scale, {0, 0, 29, 24})) << "text starts at x 30";
        EXPECT_TRUE (hasInk (plain, scale, {30, 0, 40, 24}, 200));
        EXPECT_FALSE (hasInk (plain, scale, {150, 0, 50, 24}));

        // Highlighted: darkened panel grey behind the highlighted-text colour, even with a text colour given.
        const auto highlighted = item (true, true, false, false, nullptr, &red);
        EXPECT_EQ (at (highlighted, scale, 180, 12), juce::Colour (0xffc6c6c6));
        // The highlight fills the item except for an inset at the left, where x 3 stays
        // transparent.
        EXPECT_EQ (at (highlighted, scale, 3, 12).getAlpha(), 0);
        const auto darkest = darkestIn (item (true, true, false, false, nullptr, nullptr), scale, {30, 4, 40, 16});
        // A highlighted item with red given draws the same darkest pixel as one with no colour, so
        // the highlighted-text colour overrides the item's own; that pixel is dark grey, with red
        // equal to blue.
        EXPECT_EQ (darkestIn (highlighted, scale, {30, 4, 40, 16}), darkest);
        EXPECT_LT (darkest.getRed(), 0x40);
        EXPECT_EQ (darkest.getRed(), darkest.getBlue());

        // Inactive: the text at 0.3 opacity; a highlight still shows in full.
        const auto activeInk = strongestIn (item (true, false, false, false, nullptr, nullptr), scale, area).getAlpha();
        // An inactive item's text has 0.3 of the active alpha.
        EXPECT_NEAR (strongestIn (item (false, false, false, false, nullptr, nullptr), scale, area).getAlpha(),
                     activeInk * 0.3, 3);
        const auto inactiveHighlighted = item (false, true, false, false, nullptr, nullptr);
        EXPECT_EQ (at (inactiveHighlighted, scale, 180, 12), juce::Colour (0xffc6c6c6));
        // An inactive highlighted item's text is pale against the full highlight, with its darkest
        // red above 0x80.
        EXPECT_GT (darkestIn (inactiveHighlighted, scale, {30, 4, 40, 16}).getRed(), 0x80);

        // Ticked: a 6 x 6 dot at (14, 8), unless an icon takes its place.
        EXPECT_TRUE (hasInk (item (true, false, true, false, nullptr, nullptr), scale, {16, 10, 2, 2}, 200));
        const auto withIcon = item (true, false, true, false, &icon, nullptr);
        // The green icon is drawn where the tick dot would be, so green shows instead.
        EXPECT_EQ (at (withIcon, scale, 16, 11), juce::Colour (0xff008000));

        // Sub-menu arrow near the right edge.
        EXPECT_TRUE (hasInk (item (true, false, false, true, nullptr, nullptr), scale, {185, 10, 8, 4}, 200));
        EXPECT_FALSE (hasInk (plain, scale, {185, 10, 8, 4}));

        // Separator: one faint line across the middle, inset by 5.
        const auto separator = item (true, false, false, false, nullptr, nullptr, true);
        // 0.3 of 255 is 76.5, so the separator line is expected at alpha 77 ± 2, confined to row
        // 12.
        EXPECT_NEAR (at (separator, scale, 100, 12).getAlpha(), 77, 2);
        EXPECT_FALSE (hasInk (separator, scale, {0, 0, 5, 24}, 1));
        EXPECT_FALSE (hasInk (separator, scale, {0, 0, 200, 12}, 1));
        EXPECT_FALSE (hasInk (separator, scale, {0, 13, 200, 11}, 1));

        const auto header = paintAt (scale, 200, 30,
                                     [&] (juce::Graphics& g) {
                                         lnf.drawPopupMenuSectionHeader (g, {0, 0, 200, 30}, "Mg");
                                     });
        // The header text starts at x 12 and lies within the top 24 px, which is 80 % of the
        // 30-pixel height.
        EXPECT_TRUE (hasInk (header, scale, {12, 0, 40, 24}, 200));
        EXPECT_FALSE (hasInk (header, scale, {0, 0, 11, 30}));
        EXPECT_FALSE (hasInk (header, scale, {0, 25, 200, 5})) << "sits on the bottom of 80 % of the height";
    }
}

TEST (StrataLookAndFeel, TooltipsGripAndTheEmptyDrawings)
{
    StrataLookAndFeel lnf;
    for (const int scale : scales)
    {
        const auto tip = paintAt (scale, 80, 30, [&] (juce::Graphics& g) { lnf.drawTooltip (g, "Mg", 80, 30); });
        EXPECT_EQ (at (tip, scale, 5, 15), juce::Colour (0xffd2d2d2));
        EXPECT_TRUE (hasInk (tip, scale, {30, 5, 20, 20}, 200));
        // The tooltip draws dark text over its grey fill.
        EXPECT_LT (darkestIn (tip, scale, {30, 5, 20, 20}).getRed(), 0x60) << "dark text";

        for (const bool over : {false, true})
        {
            const auto grip =
                paintAt (scale, 20, 20, [&] (juce::Graphics& g) { lnf.drawCornerResizer (g, 20, 20, over, false); });
            // The grip is drawn at alpha 0x4c, or opaque while the mouse is over it; its
            // upper-left area stays empty.
            EXPECT_EQ (at (grip, scale, 15, 15),
                       juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) (over ? 0xff : 0x4c)));
            EXPECT_EQ (at (grip, scale, 4, 4).getAlpha(), 0);
        }

        juce::ComboBox box;
        box.setSize (100, 24);
        // These three drawing methods are expected to leave the image completely transparent.
        EXPECT_TRUE (isBlank (paintAt (scale, 100, 24,
                                       [&] (juce::Graphics& g)
                                       {
                                           lnf.drawComboBox (g, 100, 24, true, 80, 0, 20, 24, box);
                                           lnf.drawPopupMenuUpDownArrow (g, 100, 24, true);
                                           lnf.drawResizableFrame (g, 100, 24, juce::BorderSize<int> (4));
                                       })));
    }
}
