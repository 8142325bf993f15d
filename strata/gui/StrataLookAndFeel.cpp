/*
 * Styles the framework's widgets by overriding JUCE's V4 look and feel. The constructor fills the
 * colour table that most draw methods read back through findColour, while fonts come from two
 * embedded Open Sans faces that makeFont sizes and kerns. Buttons, toggles, popup menus, combo
 * boxes, labels, tooltips and the corner resizer each get their own drawing or layout, and several
 * choices key off a component's name. The combo box, menu scroll arrows and resizable frame are
 * drawn as nothing, so only their labels and contents show.
 */
#include "strata/gui/StrataLookAndFeel.h"

#include "BinaryData.h"

#include <cstring>

namespace strata
{

namespace
{
// The window's corner grip: a thick L with rounded ends along the bottom and right edges.
constexpr const char* cornerGripSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">"
    "<path d=\"m386.54199 38.43001c-48.11 0-87.028 38.918-87.028 87.028v174.056h-174.056c-48.11 0-87.028 "
    "38.918-87.028 87.028s38.918 87.028 87.028 87.028h261.084c48.11 0 87.028-38.918 87.028-87.028v-261.084c0-"
    "48.137-38.891-87.028-87.028-87.028z\"/></svg>";

// Packed ARGB colour used for the one-pixel outline that drawPopupMenuBackground strokes around
// every popup menu.
constexpr juce::uint32 menuOutline = 0x73969696;

// Compares the component's name to each C string in turn and returns on the first exact match; an
// empty list gives false.
bool nameIsOneOf (const juce::Component& component, std::initializer_list<const char*> names)
{
    const auto& name = component.getName();
    for (auto* candidate : names)
        if (name == candidate)
            return true;
    return false;
}
} // namespace

StrataLookAndFeel::StrataLookAndFeel()
{
    using juce::Colour;
    const Colour darkColour (dark), lightColour (light);

    // Alert windows use the operating system's dialogs, so none of the drawing below applies to
    // them.
    setUsingNativeAlertWindows (true);

    // Left transparent because drawPopupMenuBackground paints its own rounded panel from the
    // highlighted-background colour instead.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::textColourId, darkColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, lightColour);
    setColour (juce::PopupMenu::highlightedTextColourId, darkColour.darker (0.5f));
    setColour (juce::PopupMenu::headerTextColourId, darkColour);
    setColour (juce::Label::textColourId, darkColour);
    setColour (juce::Label::textWhenEditingColourId, darkColour);
    setColour (juce::ComboBox::textColourId, lightColour);
    setColour (juce::ComboBox::arrowColourId, lightColour);
    setColour (juce::BubbleComponent::backgroundColourId, lightColour.withAlpha (0.95f));
    setColour (juce::BubbleComponent::outlineColourId, lightColour.darker (0.4f).withAlpha (0.45f));
    setColour (juce::TooltipWindow::backgroundColourId, lightColour);
    setColour (juce::TooltipWindow::textColourId, darkColour);
    setColour (juce::TextButton::buttonColourId, lightColour.withAlpha (0.5f));
    setColour (juce::TextButton::buttonOnColourId, darkColour.brighter (0.14f));
    setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    setColour (juce::TextButton::textColourOnId, darkColour);
    setColour (juce::ToggleButton::textColourId, darkColour);
    setColour (juce::ToggleButton::tickColourId, darkColour);
    // The text editor's background and both outlines are fully transparent, so an editor shows
    // only its text, caret and selection.
    setColour (juce::TextEditor::backgroundColourId, Colour (0x00000000));
    setColour (juce::TextEditor::textColourId, darkColour);
    setColour (juce::TextEditor::outlineColourId, Colour (0x00000000));
    setColour (juce::TextEditor::focusedOutlineColourId, Colour (0x00000000));
    setColour (juce::TextEditor::highlightColourId, lightColour.darker (0.3f));
    setColour (juce::TextEditor::highlightedTextColourId, darkColour.darker (0.3f));
    setColour (juce::CaretComponent::caretColourId, darkColour.brighter (0.3f));
    setColour (juce::ScrollBar::thumbColourId, lightColour.darker (0.3f));
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ListBox::textColourId, darkColour);
    // Slider colours are fixed values rather than derived from the dark and light pair; the thumb
    // is a brightened version of the track colour.
    setColour (juce::Slider::thumbColourId, Colour (0xff35495e).brighter (0.5f));
    setColour (juce::Slider::trackColourId, Colour (0xff35495e));
    setColour (juce::Slider::backgroundColourId, Colour (0xff18191a));
}

StrataLookAndFeel::~StrataLookAndFeel() = default;

juce::Typeface::Ptr StrataLookAndFeel::getRegularTypeface()
{
    // A function-local static is built on the first call only, and C++ runs that initialisation
    // once even if two threads make the first call together; the pointer then lives until the
    // program exits.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::OpenSansRegular_ttf, (size_t)BinaryData::OpenSansRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr StrataLookAndFeel::getBoldTypeface()
{
    // Same one-time pattern as the regular face, built from the embedded bold font data.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::OpenSansBold_ttf, (size_t)BinaryData::OpenSansBold_ttfSize);
    return typeface;
}

juce::Font StrataLookAndFeel::makeFont (juce::Typeface::Ptr typeface, float height, float extraKerning)
{
    juce::Font font (typeface);
    font.setHeight (height);
    // A zero kerning argument, the default, leaves the font's own kerning untouched rather than
    // setting it explicitly.
    if (extraKerning != 0.0f)
        font.setExtraKerningFactor (extraKerning);
    return font;
}

int StrataLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
{
    // The thumb is at least twice the bar's thin side: an 8-pixel-wide vertical bar gets a thumb
    // of no less than 16 pixels.
    return juce::jmin (bar.getWidth(), bar.getHeight()) * 2;
}

juce::Typeface::Ptr StrataLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only a style of exactly bold maps to the bold face; bold plus italic, italic and plain all
    // fall back to the regular face.
    return font.getStyleFlags() == juce::Font::bold ? getBoldTypeface() : getRegularTypeface();
}

void StrataLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    // Disabled buttons draw at half the alpha of enabled ones, and hover then darkens that colour
    // by a further 15%.
    auto baseColour = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);
    if (shouldDrawButtonAsHighlighted)
        baseColour = baseColour.darker (0.15f);

    auto outline = findColour (juce::TextButton::textColourOffId);

    // One pixel is taken off each size so the 1-pixel stroke, centred on a path starting at 0.5,
    // stays inside the button; a button 1 pixel wide or less draws nothing.
    const auto w = (float)button.getWidth() - 1.0f;
    const auto h = (float)button.getHeight() - 1.0f;
    if (w <= 0.0f || h <= 0.0f)
        return;

    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    juce::Path path;
    // A corner is rounded only when neither edge meeting there joins a neighbour: a button
    // connected on its left keeps its top-left and bottom-left corners square so grouped buttons
    // butt together.
    path.addRoundedRectangle (0.5f, 0.5f, w, h, 6.0f, 6.0f, !(left || top), !(right || top), !(left || bottom),
                              !(right || bottom));

    g.setColour (baseColour);
    g.fillPath (path);

    // A pressed button is shown only by a 20% darker outline; its fill is the same as when
    // released.
    if (shouldDrawButtonAsDown)
        outline = outline.darker (0.2f);
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

juce::Font StrataLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (getRegularTypeface(), 16.0f);
}

void StrataLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    // On and off share one colour: the product's text buttons never change their text with the toggle.
    g.setColour (button.findColour (juce::TextButton::textColourOnId, false)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const int width = button.getWidth(), height = button.getHeight();
    // Example: a 100 by 30 button with a 16-pixel font gets yIndent min(4, 15) = 4 and indent
    // min(16, 30 / 8 + 2 = 5) = 5, so the text is centred in a 90 by 22 box at (5, 4).
    const int yIndent = juce::jmin (4, juce::roundToInt (height * 0.5));
    const int indent = juce::jmin (juce::roundToInt (font.getHeight()), juce::jmin (width, height) / 8 + 2);

    g.drawText (button.getButtonText(), indent, yIndent, width - 2 * indent, height - 2 * yIndent,
                juce::Justification::centred, true);
}

void StrataLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Passing true counts focus held by any child too, so the outline appears whenever focus is
    // inside the button.
    if (button.hasKeyboardFocus (true))
    {
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId, false));
        g.drawRect (0, 0, button.getWidth(), button.getHeight(), 1);
    }

    // The tick size follows the height but is capped: a 24-pixel button gives min(18, 14) = 14 and
    // a tick width of 15.4, placed at x 4 and centred vertically at y 4.3.
    const auto fontSize = juce::jmin ((float)button.getHeight() * 0.75f, 14.0f);
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float)button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId, false));
    g.setFont (makeFont (getRegularTypeface(), 16.0f));

    // Opacity is set after the colour so it dims only the text; the tick box was already drawn at
    // full strength.
    if (!button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts 5 pixels past the tick width and its width leaves room for that offset plus
    // a 2-pixel right margin.
    const int textX = (int)tickWidth + 5;
    g.drawFittedText (button.getButtonText(), textX, 0, button.getWidth() - (int)tickWidth - 7, button.getHeight(),
                      juce::Justification::centredLeft, 10, 0.0f);
}

void StrataLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool, bool, bool)
{
    // The circle is 70% of the given width and shifted 2 pixels left of x, with its top centred in
    // the height and moved down by half a pixel.
    const auto size = w * 0.7f;
    const auto left = x - 2.0f;
    const auto top = y - 0.5f + (h - size) * 0.5f + 1.0f;

    g.setColour (findColour (juce::ToggleButton::textColourId));
    g.drawEllipse (left, top, size, size, 1.0f);

    if (ticked)
    {
        // The dot is inset 3 pixels on each side, so 3 + dot + 3 equals the circle's size and it
        // sits centred; circles smaller than 6 pixels get no visible dot.
        const auto dot = juce::jmax (size - 6.0f, 0.0f);
        g.setColour (findColour (juce::ToggleButton::tickColourId));
        g.fillEllipse (left + 3.0f, top + 3.0f, dot, dot);
    }
}

void StrataLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float)width, (float)height);
    // The menu panel uses the highlighted-background colour at menuAlpha, which is why the plain
    // background colour is set transparent.
    g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).withAlpha (menuAlpha));
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (juce::Colour (menuOutline));
    g.drawRoundedRectangle (bounds, 2.0f, 1.0f);
}

void StrataLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto font = getPopupMenuFont();
    g.setFont (font);

    if (isSeparator)
    {
        const int areaHeight = juce::jmax (area.getHeight(), 0);
        juce::Rectangle<int> line (area.getX() + 5, area.getY(), juce::jmax (area.getWidth() - 10, 0), areaHeight);
        // Moves a one-pixel line to about the middle of the separator: a 9-pixel area removes
        // round(4.0) = 4 rows, drawing the line at y + 4, 5 pixels in from each side.
        line.removeFromTop (juce::jmin (areaHeight, juce::roundToInt (areaHeight * 0.5 - 0.5)));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (line.removeFromTop (1));
        return;
    }

    const int X = area.getX(), Y = area.getY();
    // Width and height lose 2 pixels each, clamped at zero so a tiny area never gives negative
    // sizes.
    const int W = juce::jmax (area.getWidth() - 2, 0);
    const int H = juce::jmax (area.getHeight() - 2, 0);

    // A colour passed in for this item wins over the menu's text colour; the highlighted text
    // colour still overrides both when the item is hovered.
    const auto chosenText = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId)
                         .darker (highlightDarkenAmount)
                         .withAlpha (menuAlpha));
        g.fillRoundedRectangle (5.0f, 3.0f, (float)(W - 8), (float)(H - 4), 3.0f);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (chosenText);
    }

    // Lowering opacity here dims everything drawn after it for an inactive item: icon, tick dot,
    // submenu arrow, text and shortcut.
    if (!isActive)
        g.setOpacity (0.3f);

    // S is a square column on the left for the icon or tick; text starts at x0 after it and R is
    // the width left over. For a 200 by 24 item: W 198, H 22, S 22, x0 X + 23, R 176.
    const int S = juce::jmin (W, H);
    const int x0 = X + 1 + S;
    int R = W - S;

    if (icon != nullptr)
    {
        const juce::Rectangle<float> iconArea ((float)(X + 9), (float)(Y + 5),
                                               (float)juce::jmax (juce::jmax (S - 2, 0) - 6, 0),
                                               (float)juce::jmax (juce::jmax (H - 2, 0) - 6, 0));
        // The icon is centred in its column and only ever scaled down, never enlarged beyond its
        // natural size.
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        // A ticked item without an icon shows a 6-pixel dot in the left column, moved vertically
        // by tickOffsetY.
        g.fillEllipse ((float)juce::jmax (S - 2, 0) * 0.5f + 4.0f,
                       (float)juce::jmax (H - 2, 0) * 0.5f - 2.0f + tickOffsetY, 6.0f, 6.0f);
    }

    if (hasSubMenu)
    {
        // The arrow's height is 65% of the font ascent; its width c, capped by R, is taken from R
        // so the text area ends before the arrow at the right edge.
        const auto a = font.getAscent() * 0.65f;
        const int c = juce::jmin (R, (int)a);
        const auto arrowX = (float)(x0 + R - c - 5);
        R -= c;
        const auto centreY = (float)(Y + 1) + (float)H * 0.5f;

        juce::Path arrow;
        arrow.addTriangle (arrowX, centreY - a * 0.5f, arrowX, centreY + a * 0.5f, arrowX + 0.6f * a, centreY);
        g.fillPath (arrow);
    }

    // Text begins 7 pixels after x0 and loses up to 9 pixels of the remaining width; continuing
    // the 200 by 24 example without a submenu, the text box is X + 30, width 167.
    const juce::Rectangle<int> textArea (x0 + 7, Y, R - juce::jmin (R, 9), H);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (menuAlpha);
        g.setFont (shortcutFont);
        // The shortcut is drawn right-aligned in the same box as the item text, at three quarters
        // of the font height.
        g.drawText (shortcutKeyText, textArea.toFloat(), juce::Justification::centredRight, true);
    }
}

void StrataLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    g.setFont (makeFont (getBoldTypeface(), 16.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The header text fills the top 80% of its area, bottom-aligned, 12 pixels in from the left
    // with 4 pixels spare on the right.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int)((float)area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1, 0.0f);
}

juce::Font StrataLookAndFeel::getPopupMenuFont()
{
    return makeFont (getRegularTypeface(), 16.0f, 0.01f);
}

// Left empty, so a scrolling menu shows no up or down arrows.
void StrataLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics&, int, int, bool) {}

int StrataLookAndFeel::getDefaultMenuBarHeight()
{
    return 24;
}

juce::Component* StrataLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Without a target component, or with a target that has no parent, the menu falls back to the
    // parent given in the options.
    auto* target = options.getTargetComponent();
    if (target == nullptr)
        return options.getParentComponent();

    auto* parent = target->getParentComponent();
    if (parent == nullptr)
        return options.getParentComponent();

    // Any target not named MaterialSwitch opens its menu inside its direct parent.
    if (target->getName() != "MaterialSwitch")
        return parent;

    // A switch sits deep inside its section: its menu opens four levels up, or as far up as the
    // chain reaches when it is shorter.
    auto* grandparent = parent->getParentComponent();
    if (grandparent == nullptr)
        return parent;
    auto* third = grandparent->getParentComponent();
    if (third == nullptr)
        return grandparent;
    // The fourth-level ancestor is returned as is, which is null when the third ancestor has no
    // parent.
    return third->getParentComponent();
}

int StrataLookAndFeel::getPopupMenuBorderSize()
{
    return 2;
}

// Left empty: a combo box paints no box or arrow, leaving only the label that positionComboBoxText
// places.
void StrataLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font StrataLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Boxes with one of these names use 16-point text; every other combo box uses 14.
    const bool large = nameIsOneOf (box, {"SpringType", "NoiseType", "Type", "MaterialSwitch"});
    return makeFont (getRegularTypeface(), large ? 16.0f : 14.0f, 0.01f);
}

void StrataLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label spans the box's full width and its height less one pixel top and bottom, and takes
    // the same font that getComboBoxFont picks.
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.repaint();
}

juce::PopupMenu::Options StrataLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Menu items are exactly as tall as the box's label and at least as wide as the box; only the
    // box named NoiseType lays its items out in two columns.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (box.getName() == "NoiseType" ? 2 : 1)
        .withStandardItemHeight (label.getHeight());
}

juce::Font StrataLookAndFeel::getLabelFont (juce::Label& label)
{
    // The label named pluginName always gets the bold face at 27 points, whatever font it was
    // given.
    if (label.getName() == "pluginName")
        return makeFont (getBoldTypeface(), 27.0f, 0.01f);

    const auto own = label.getFont();
    // A label named ignoreFont keeps its own font untouched.
    if (label.getName() == "ignoreFont")
        return own;

    // Any other label keeps its size in points but swaps to the embedded face chosen by
    // getTypefaceForFont, so only exactly-bold labels come out bold.
    return juce::Font (getTypefaceForFont (own)).withPointHeight (own.getHeightInPoints());
}

juce::Font StrataLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    // Unlike the other fonts here, the slider value popup uses the platform's default sans-serif
    // face rather than the embedded Open Sans.
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    font.setExtraKerningFactor (0.01f);
    return font;
}

juce::TextLayout StrataLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.append (text, getPopupMenuFont(), colour);

    juce::TextLayout layout;
    // Lines are balanced and wrapped at 400 pixels, so long tips break into several even lines
    // instead of one long one.
    layout.createLayoutWithBalancedLineLengths (attributed, 400.0f);
    return layout;
}

juce::Rectangle<int> StrataLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // The colour does not affect the layout's size, so black is passed only to measure the text;
    // the real colour is applied in drawTooltip.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    const int w = (int)(layout.getWidth() + 18.0f);
    const int h = (int)(layout.getHeight() + 9.0f);

    // The tip is placed away from the mouse toward the parent's centre: with a 1000-wide parent
    // and the mouse at x 700, 700 > 500 so the tip goes to the left at x 700 minus (w + 12); at x
    // 300 it would start at 324.
    const int x =
        parentArea.getX() + parentArea.getWidth() / 2 < screenPos.x ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y =
        parentArea.getY() + parentArea.getHeight() / 2 < screenPos.y ? screenPos.y - (h + 6) : screenPos.y + 6;
    // After placement the box is pushed back inside the parent area so it never spills past an
    // edge.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void StrataLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float)width, (float)height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 3.0f);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax ((float)width - 1.0f, 0.0f), juce::jmax ((float)height - 1.0f, 0.0f),
                            3.0f, 1.0f);

    // The text is laid out again with the real colour and drawn centred over the whole tooltip.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

void StrataLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    // The grip is parsed from the SVG text on every paint; if parsing fails nothing is drawn.
    auto grip = juce::Drawable::createFromImageData (cornerGripSvg, std::strlen (cornerGripSvg));
    if (grip == nullptr)
        return;

    const juce::Colour lightGrey (0xffd3d3d3);
    // The path has no fill of its own, so it is black by default; that black is replaced with
    // light grey, full strength under the mouse and 30% alpha otherwise.
    grip->replaceColour (juce::Colours::black, isMouseOver ? lightGrey : lightGrey.withAlpha (0.3f));
    // The grip is stretched to fill the component less a 2-pixel margin on each side, without
    // keeping its proportions.
    grip->drawWithin (g, juce::Rectangle<float> (2.0f, 2.0f, (float)w - 4.0f, (float)h - 4.0f),
                      juce::RectanglePlacement::stretchToFit, 1.0f);
}

// Left empty, so resizable windows draw no frame.
void StrataLookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}

} // namespace strata
