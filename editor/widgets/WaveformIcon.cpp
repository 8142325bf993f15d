/*
 * Builds a path for the chosen shape, mostly inset one pixel from the edges. It strokes the path
 * 1.25 wide in the plain or selected colour and forwards a mouse press to onClick. The pulse adds
 * a dashed marker to the square's path.
 */
#include "editor/widgets/WaveformIcon.h"

namespace
{
// Rises at the left, runs along the top to half, drops, runs along the bottom and rises again at
// the right edge.
juce::Path squarePath (float w, float h, float half)
{
    juce::Path path;
    path.startNewSubPath (1, h - 1);
    path.lineTo (1, 1);
    path.lineTo (half, 1);
    path.lineTo (half, h - 1);
    path.lineTo (w - 1, h - 1);
    path.lineTo (w - 1, 1);
    return path;
}

juce::Path envelopePath (float w, float h, bool inverted)
{
    // Inverting flips each y about the height, so 0.95 h becomes 0.05 h.
    const auto y = [h, inverted] (float value) { return inverted ? h - value : value; };
    juce::Path path;
    // The curve starts flat near the bottom, climbs to near the top by 0.3 w, settles at half
    // height by 0.6 w and falls back to the floor at 0.95 w.
    path.startNewSubPath (0, y (0.95f * h));
    path.lineTo (0.1f * w, y (0.95f * h));
    path.cubicTo (0.15f * w, y (0.95f * h), 0.22f * w, y (0.15f * h), 0.3f * w, y (0.05f * h));
    path.cubicTo (0.38f * w, y (0.0f), 0.45f * w, y (0.45f * h), 0.6f * w, y (0.5f * h));
    path.cubicTo (0.75f * w, y (0.55f * h), 0.85f * w, y (0.95f * h), 0.95f * w, y (0.95f * h));
    return path;
}
} // namespace

void WaveformIcon::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const auto w = (float)width, h = (float)getHeight();
    // Integer halving comes first, so an odd width rounds down: 21 gives 10.
    const auto half = (float)(width / 2);

    juce::Path path;
    switch (shape)
    {
    case pulse:
    case square:
        path = squarePath (w, h, half);
        break;
    case saw:
        path.startNewSubPath (1, h - 1);
        path.lineTo (w - 1, 1);
        path.lineTo (w - 1, h - 1);
        break;
    case envelope:
    case invertedEnvelope:
        path = envelopePath (w, h, shape == invertedEnvelope);
        break;
    // A raised plateau with 4-pixel flat feet at both ends.
    case gate:
        path.startNewSubPath (1, h - 1);
        path.lineTo (5, h - 1);
        path.lineTo (5, 1);
        path.lineTo (w - 5, 1);
        path.lineTo (w - 5, h - 1);
        path.lineTo (w - 1, h - 1);
        break;
    default:
        // A shape value outside the enum draws nothing.
        return;
    }

    g.setColour (juce::Colour (selected ? selectedColour : colour));
    if (shape == pulse)
    {
        // The pulse is the square with a dashed line where its width can move to.
        g.drawLine (half + 1.0f, 1.0f, half + 2.0f, 1.0f);
        const float dashes[]{1.0f, 1.0f};
        // The marker stands two thirds across (x 20 at width 30) in one-pixel dashes and gaps.
        g.drawDashedLine (juce::Line<float> (w / 1.5f, 1.0f, w / 1.5f, h - 1.0f), dashes, 2, 1.25f);
    }
    g.strokePath (path, juce::PathStrokeType (1.25f));
}

void WaveformIcon::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
