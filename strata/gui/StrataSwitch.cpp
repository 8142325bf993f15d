/*
 * Draws the switch as vectors and raises every width and height it is given to at least
 * minimumSide before handing them to the button's drawn-size setup. paintButton reads the toggle
 * state to place the lever at one end of a pill-shaped body. A disabled switch is painted through
 * a half-opacity layer.
 */
#include "strata/gui/StrataSwitch.h"

namespace strata
{

namespace
{
constexpr float disabledOpacity = 0.5f;
// The lever's gap to the body's edge, as a share of the body's shorter side.
constexpr float leverInset = 0.12f;

// Raises a side below minimumSide to it and leaves larger sides alone: 8 becomes 12, 76 stays 76.
int atLeastMinimum (int side)
{
    return juce::jmax (StrataSwitch::minimumSide, side);
}
} // namespace

StrataSwitch::StrataSwitch()
{
    imageWidth = defaultWidth;
    imageHeight = defaultHeight;
    setSize (defaultWidth, defaultHeight);
    // Clicking flips the toggle state itself, and paintButton reads that state to place the lever.
    setClickingTogglesState (true);
}

void StrataSwitch::setup (juce::AudioProcessorParameter* parameterToUse, int x, int y, int width, int height)
{
    setupDrawn (parameterToUse, x, y, atLeastMinimum (width), atLeastMinimum (height));
}

void StrataSwitch::setup (int x, int y, juce::Button::Listener* listener, int width, int height)
{
    setImagesDrawn (x, y, listener, atLeastMinimum (width), atLeastMinimum (height));
}

void StrataSwitch::resize (int width, int height, bool resizeToScale)
{
    setDrawingSize (atLeastMinimum (width), atLeastMinimum (height), resizeToScale);
}

void StrataSwitch::setColours (juce::Colour leverOff, juce::Colour leverOn, juce::Colour body)
{
    leverOffColour = leverOff;
    leverOnColour = leverOn;
    bodyColour = body;
    repaint();
}

void StrataSwitch::paintButton (juce::Graphics& g, bool, bool)
{
    // Shrinking by half a pixel keeps the one-pixel outlines, which are stroked centred on the
    // shape's edge, inside the bounds.
    const auto body = getLocalBounds().toFloat().reduced (0.5f);
    if (body.isEmpty())
        return;

    const bool on = getToggleState();
    // The layer begun here is ended at the bottom; both checks read isEnabled, so they pair up
    // within one paint.
    if (!isEnabled())
        g.beginTransparencyLayer (disabledOpacity);

    const float side = juce::jmin (body.getHeight(), body.getWidth());
    // Half the shorter side gives fully round ends. At the default 76 by 42 the body is 75 by 41
    // at (0.5, 0.5), so side is 41 and radius 20.5.
    const float radius = side * 0.5f;
    g.setColour (bodyColour);
    g.fillRoundedRectangle (body, radius);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (body, radius, 1.0f);

    const float inset = side * leverInset;
    const float diameter = side - 2.0f * inset;
    // At 41: inset is 4.92 and diameter 31.16, so the lever is centred at 55.0 when on (75.5 -
    // 4.92 - 15.58) and at 21.0 when off (0.5 + 4.92 + 15.58).
    const float centreX = on ? body.getRight() - inset - diameter * 0.5f : body.getX() + inset + diameter * 0.5f;
    const auto lever = juce::Rectangle<float> (diameter, diameter).withCentre ({centreX, body.getCentreY()});
    g.setColour (on ? leverOnColour : leverOffColour);
    g.fillEllipse (lever);
    g.setColour (outlineColour);
    g.drawEllipse (lever, 1.0f);

    if (!isEnabled())
        g.endTransparencyLayer();
}

} // namespace strata
