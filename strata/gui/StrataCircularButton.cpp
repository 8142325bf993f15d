/*
 * Paints the round button: a body shaded with a vertical gradient, dark while off and orange while
 * on, and one glyph chosen by iconKind, all scaled to the body's size. The setups and resize only
 * clamp the kind and diameter, then use StrataButton's drawn variants with blank square images, so
 * sizing, scaling, parameter binding and menus are handled by the base class. While disabled,
 * everything is drawn in a translucent layer.
 */
#include "strata/gui/StrataCircularButton.h"

namespace strata
{

namespace
{
// A disabled button is painted at 45% opacity in a single layer, so the overlapping body, rim and
// glyph fade together.
constexpr float disabledOpacity = 0.45f;
constexpr float shadowDrop = 0.45f;

const juce::Colour offTop (0xff464646), offBottom (0xff1f1f1f);
const juce::Colour onTop (StrataCircularButton::onTopColour), onBottom (0xffa45f27);
const juce::Colour rimColour (0xff0b0b0b);
const juce::Colour offGlyph (0xffcfcfcf), onGlyph (0xff2b1a0c);
const juce::Colour glyphShadow (0x8c000000);

int legalIconKind (int kind)
{
    // Kinds outside the enum are clamped to its ends, e.g. 7 draws the play glyph and -1 the power
    // glyph.
    return juce::jlimit ((int)StrataCircularButton::powerIcon, (int)StrataCircularButton::playIcon, kind);
}
} // namespace

StrataCircularButton::StrataCircularButton()
{
    // The image size starts at the default diameter so the base class sizes the button correctly
    // even before any setup.
    imageWidth = imageHeight = diameter;
    setSize (diameter, diameter);
    setClickingTogglesState (true);
}

int StrataCircularButton::legalDiameter (int requested)
{
    const int atLeast = juce::jmax (minimumDiameter, requested);
    // For example, 40 becomes 41 and 10 becomes 18 and then 19.
    return atLeast % 2 == 0 ? atLeast + 1 : atLeast;
}

void StrataCircularButton::setup (juce::AudioProcessorParameter* parameterToUse, int x, int y, int kind,
                                  int requestedDiameter)
{
    iconKind = legalIconKind (kind);
    diameter = legalDiameter (requestedDiameter);
    setupDrawn (parameterToUse, x, y, diameter, diameter);
}

void StrataCircularButton::setup (int x, int y, int kind, juce::Button::Listener* listener, int requestedDiameter)
{
    iconKind = legalIconKind (kind);
    diameter = legalDiameter (requestedDiameter);
    setImagesDrawn (x, y, listener, diameter, diameter);
}

void StrataCircularButton::resize (int requestedDiameter, bool resizeToScale)
{
    diameter = legalDiameter (requestedDiameter);
    setDrawingSize (diameter, diameter, resizeToScale);
}

void StrataCircularButton::setIconKind (int kind)
{
    kind = legalIconKind (kind);
    // An unchanged kind does not cause a repaint.
    if (kind == iconKind)
        return;
    iconKind = kind;
    repaint();
}

void StrataCircularButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto area = getLocalBounds().toFloat();
    // The largest centred square, inset by half a pixel so the 1 pixel rim stays inside the
    // bounds.
    const auto body = area.withSizeKeepingCentre (juce::jmin (area.getWidth(), area.getHeight()),
                                                  juce::jmin (area.getWidth(), area.getHeight()))
                          .reduced (0.5f);
    if (body.isEmpty())
        return;

    const bool on = getToggleState();
    if (!isEnabled())
        g.beginTransparencyLayer (disabledOpacity);

    g.setGradientFill (
        juce::ColourGradient::vertical (on ? onTop : offTop, body.getY(), on ? onBottom : offBottom, body.getBottom()));
    g.fillEllipse (body);
    g.setColour (rimColour);
    g.drawEllipse (body, 1.0f);

    drawGlyph (g, body, on);

    if (!isEnabled())
        g.endTransparencyLayer();
}

void StrataCircularButton::drawGlyph (juce::Graphics& g, juce::Rectangle<float> body, bool on) const
{
    const auto centre = body.getCentre();
    // The glyph's radius is 28% of the body width; a 41 pixel button has a body 40 wide, giving a
    // radius of 11.2.
    const float r = body.getWidth() * 0.28f;
    const float cx = centre.x, cy = centre.y;

    juce::Path path;
    bool filled = false;
    switch (iconKind)
    {
    case powerIcon:
        // Angles run clockwise from twelve o'clock, so leaving out 0.7 radians on each side opens
        // a gap at the top, through which the bar runs from above the arc down to just above the
        // centre.
        path.addCentredArc (cx, cy, r, r, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
        path.startNewSubPath (cx, cy - r * 1.15f);
        path.lineTo (cx, cy - r * 0.2f);
        break;
    case recordIcon:
        path.addEllipse (juce::Rectangle<float> (r * 1.4f, r * 1.4f).withCentre (centre));
        filled = true;
        break;
    case previousIcon:
    case nextIcon:
    {
        // The sign of dx picks the direction: for previous the ends are right of centre and the
        // point is left, and for next the other way round.
        const float dx = iconKind == previousIcon ? r * 0.35f : -r * 0.35f;
        path.startNewSubPath (cx + dx, cy - r * 0.7f);
        path.lineTo (cx - dx, cy);
        path.lineTo (cx + dx, cy + r * 0.7f);
        break;
    }
    // Every remaining kind, which after clamping is only playIcon, is a filled triangle while off
    // and a filled rounded square while on.
    default:
        if (on)
            path.addRoundedRectangle (juce::Rectangle<float> (r * 1.3f, r * 1.3f).withCentre (centre), r * 0.2f);
        else
            path.addTriangle (cx - r * 0.55f, cy - r * 0.75f, cx - r * 0.55f, cy + r * 0.75f, cx + r * 0.8f, cy);
        filled = true;
        break;
    }

    // Outlines are 7% of the body width, but never thinner than 1 pixel.
    const juce::PathStrokeType stroke (juce::jmax (1.0f, body.getWidth() * 0.07f), juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);
    const auto draw = [&] (const juce::Path& p)
    {
        if (filled)
            g.fillPath (p);
        else
            g.strokePath (p, stroke);
    };

    // A shadow a little below the glyph lifts it off the body.
    auto shadow = path;
    // The shadow is 0.45 pixel lower.
    shadow.applyTransform (juce::AffineTransform::translation (0.0f, shadowDrop));
    g.setColour (glyphShadow);
    draw (shadow);
    g.setColour (on ? onGlyph : offGlyph);
    draw (path);
}

} // namespace strata
