/*
 * Draws travel marks as straight lines: knob ticks spread over an angle span around a circle, and
 * eleven rungs down a slider column.
 */
#include "editor/widgets/TickMarks.h"

#include "editor/widgets/Connectors.h"

#include <cmath>

KnobIncrements::KnobIncrements (int count, float start, float end)
    : tickCount (count), startAngle (start), endAngle (end)
{
}

void KnobIncrements::paint (juce::Graphics& g)
{
    // At least two ticks are needed, because step divides by tickCount - 1.
    if (tickCount < 2)
        return;

    const auto area = getLocalBounds().reduced (10).toFloat();
    const auto centre = area.getCentre();
    // Each tick runs from 5 inside this radius to 10 outside it, so in a square component its
    // outer end meets the edge.
    const float radius = std::min (area.getWidth(), area.getHeight()) * 0.5f;
    // For 11 ticks from -1.25 pi to 0.25 pi, step = 1.5 pi / 10 = 0.15 pi.
    const float step = (endAngle - startAngle) / (float)(tickCount - 1);

    g.setColour (juce::Colour (0xffc1c1c1));
    for (int i = 0; i < tickCount; ++i)
    {
        const float angle = startAngle + (float)i * step;
        const float dx = std::cos (angle), dy = std::sin (angle);
        g.drawLine (centre.x + dx * (radius - 5.0f), centre.y + dy * (radius - 5.0f), centre.x + dx * (radius + 10.0f),
                    centre.y + dy * (radius + 10.0f), 1.5f);
    }
}

void SliderIncrements::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    g.setColour (juce::Colour (Connectors::lineColour).darker (0.03f).withAlpha (0.9f));
    for (int i = 0; i <= 10; ++i)
    {
        // The rungs leave 13 pixels above and 18 below. At a height of 131 they fall every 10
        // pixels from 13 to 113, and i = 0, 5 and 10 are drawn 2 wide.
        const float y = 13.0f + (float)i * (h - 18.0f - 13.0f) / 10.0f;
        g.drawLine (4.0f, y, w - 5.0f, y, i % 5 == 0 ? 2.0f : 1.0f);
    }
}
