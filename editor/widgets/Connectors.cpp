/*
 * Draws the panel's connector lines and outlined shapes. Each shape's makePath builds a juce::Path
 * for the given width and height, most through polyline, with coordinates set 1 pixel in from the
 * edges so the stroke is not clipped. Bracket::paint strokes that path in getLineColour, which
 * Link overrides. FilledPanel::paint strokes the same path in a light edge colour and then fills
 * it darker.
 */
#include "editor/widgets/Connectors.h"

#include <initializer_list>

namespace
{
using Points = std::initializer_list<juce::Point<float>>;

// Straight segments through the points of each part; every part starts a new sub-path.
juce::Path polyline (std::initializer_list<Points> parts)
{
    // A part with a single point only starts a sub-path and draws nothing; an empty part adds
    // nothing at all.
    juce::Path path;
    for (const auto& part : parts)
    {
        bool first = true;
        for (const auto& point : part)
        {
            if (first)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
            first = false;
        }
    }
    return path;
}
} // namespace

void Bracket::paint (juce::Graphics& g)
{
    g.setColour (getLineColour());
    g.strokePath (makePath ((float)getWidth(), (float)getHeight()), juce::PathStrokeType (Connectors::strokeWidth));
}

juce::Colour Bracket::getLineColour() const
{
    // Only slightly darker than the shared line colour, by 3 percent.
    return juce::Colour (Connectors::lineColour).darker (0.03f);
}

juce::Path ENVT::makePath (float w, float h) const
{
    // The left leg runs down to y 100 whatever the height, while the right leg drops only 10
    // pixels.
    return polyline ({{{1, 100}, {1, 1}, {w - 1, 1}, {w - 1, 10}}});
}

juce::Path SUBOSCT::makePath (float w, float h) const
{
    return polyline ({{{1, 10}, {1, 1}, {w - 1, 1}, {w - 1, 10}}});
}

juce::Path PWMT::makePath (float w, float h) const
{
    // The second part is a separate vertical stroke at x 54, running from the top line down to y
    // 60.
    return polyline ({{{1, 10}, {1, 1}, {w - 1, 1}, {w - 1, 10}}, {{54, 1}, {54, 60}}});
}

juce::Path LEFTDOWNT::makePath (float w, float h) const
{
    return polyline ({{{1, 1}, {w - 1, 1}, {w - 1, 5}}});
}

juce::Path Link::makePath (float w, float h) const
{
    return polyline ({{{1, h - 1}, {1, 1}, {w - 1, 1}, {w - 1, h - 1}}});
}

juce::Colour Link::getLineColour() const
{
    return juce::Colour (0xffc1c1c1);
}

juce::Path MODT::makePath (float w, float h) const
{
    // The top line leaves a gap from w - 59 to w - 32. With w 100, one stroke runs from 99 to 68,
    // and the next from 41 to 1 before going down the left side.
    return polyline ({{{w - 1, 1}, {w - 32, 1}}, {{w - 59, 1}, {1, 1}, {1, h - 1}}});
}

juce::Path PITCHT::makePath (float w, float h) const
{
    return polyline ({{{1, 1}, {32, 1}}, {{59, 1}, {w - 1, 1}, {w - 1, h - 1}}});
}

juce::Path OCTAVET::makePath (float w, float h) const
{
    // Three parts: a stepped left leg, a short centre tick and a mirrored stepped right leg.
    return polyline ({{{5, 0}, {5, 5}, {1, 5}, {1, h - 1}},
                      {{w * 0.5f, 1}, {w * 0.5f, 9}},
                      {{w - 5, 0}, {w - 5, 5}, {w - 1, 5}, {w - 1, h - 1}}});
}

void FilledPanel::paint (juce::Graphics& g)
{
    const auto path = makePath ((float)getWidth(), (float)getHeight());
    const juce::Colour panel (Connectors::panelColour);
    // The fill comes after the stroke, so it covers the stroke's inner half, and only the outer
    // half of the light outline stays visible.
    g.setColour (panel.brighter (0.4f).withAlpha (0.6f));
    g.strokePath (path, juce::PathStrokeType (Connectors::strokeWidth));
    g.setColour (panel.darker (0.4f));
    g.fillPath (path);
}

juce::Path RoundedRectangleArp::makePath (float w, float h) const
{
    juce::Path path;
    path.addRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 6.0f);
    return path;
}

juce::Path ModLink::makePath (float w, float h) const
{
    // This uses integer division before the conversion, so a width of 101 puts the middle at x 50.
    const auto m = (float)(getWidth() / 2);
    juce::Path path;
    // The outline is one closed shape. It goes up the middle from y 113 and runs right along the
    // top. It then comes down the right side and back along the bottom. Finally it climbs the left
    // side to y 125 and crosses at y 119 back to the middle, with every corner rounded by about 6
    // pixels.
    path.startNewSubPath (m, 113);
    path.lineTo (m, 7);
    path.quadraticTo (m, 1, m + 6, 1);
    path.lineTo (w - 7.5f, 1);
    path.quadraticTo (w - 1.5f, 1, w - 1.5f, 7);
    path.lineTo (w - 1.5f, h - 7);
    path.quadraticTo (w - 1.5f, h - 1, w - 7.5f, h - 1);
    path.lineTo (8, h - 1);
    path.quadraticTo (2, h - 1, 2, h - 7);
    path.lineTo (2, 125);
    path.quadraticTo (2, 119, 8, 119);
    path.lineTo (m - 6, 119);
    path.quadraticTo (m, 119, m, 113);
    path.closeSubPath();
    return path;
}
