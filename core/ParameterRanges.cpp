/*
 * Builds juce::NormalisableRange objects for float and choice parameters. The range kind picks a
 * pair of mapping functions. Each takes the range's start and end and maps a 0..1 proportion to a
 * real value or back. The two functions of a pair must be inverses so that a value survives the
 * round trip. Choice ranges also get a snapping function and an interval of 1, so values land on
 * whole item indices.
 */
#include "core/ParameterRanges.h"

#include <cmath>

namespace strata
{
namespace
{
using Range = juce::NormalisableRange<float>;

float identity (float, float, float value)
{
    return value;
}

// Geometric interpolation between start and end: with 20..20000, a proportion of 0.5 gives sqrt
// (20 * 20000), about 632.5.
float logarithmicFrom0to1 (float start, float end, float proportion)
{
    const float logStart = std::log (start);
    return std::exp (logStart + proportion * (std::log (end) - logStart));
}

float logarithmicTo0to1 (float start, float end, float value)
{
    // Zero or a negative value has no logarithm, so it maps to the bottom of the range.
    if (value <= 0.0f)
        return 0.0f;

    const float logStart = std::log (start);
    return (std::log (value) - logStart) / (std::log (end) - logStart);
}

float squared (float x)
{
    const double d = x;
    return (float)(d * d);
}

float gainFrom0to1 (float start, float end, float proportion)
{
    if (start >= 1.0f || std::isnan (start))
        return logarithmicFrom0to1 (start, end, proportion);

    if (end <= 1.0f)
        return squared ((end - start) * proportion + start);

    if (proportion <= 0.5f)
        return squared (2.0f * (1.0f - start) * proportion + start);

    return (proportion - 0.5f) * 2.0f * (end - 1.0f) + 1.0f;
}

// Undoes gainFrom0to1 branch by branch: 2.5 in 0..4 gives 0.5 / 3 * 1.5 + 0.5 = 0.75.
float gainTo0to1 (float start, float end, float value)
{
    if (start >= 1.0f || std::isnan (start))
        return logarithmicTo0to1 (start, end, value);

    if (end <= 1.0f)
        return (1.0f / (end - start)) * (std::pow (value, 0.5f) - start);

    if (value <= 1.0f)
        return (0.5f / (1.0f - start)) * (std::pow (value, 0.5f) - start);

    return (0.5f / (end - 1.0f)) * (value - 1.0f) + 0.5f;
}

// The value is start + span * proportion^exponent, so a quartic 0..1000 range gives 62.5 at 0.5.
template <int exponent> float powerFrom0to1 (float start, float end, float proportion)
{
    const float span = end - start;
    return (float)((double)start + (double)span * std::pow ((double)proportion, (double)exponent));
}

template <int exponent> float powerTo0to1 (float start, float end, float value)
{
    const float span = end - start;
    const float offset = value - start;
    return (float)std::pow ((double)offset / (double)span, 1.0 / (double)exponent);
}

// Fixed at -100..100 whatever the range's ends: 0.5 maps to 0 and 0.25 to -50.
float bipolarFrom0to1 (float, float, float proportion)
{
    return 200.0f * proportion - 100.0f;
}

float bipolarTo0to1 (float, float, float value)
{
    return (value + 100.0f) * 0.005f + 0.0f;
}
} // namespace

juce::NormalisableRange<float> makeParameterRange (int kind, float start, float end)
{
    switch (kind)
    {
    case rangeKindUnit:
    case rangeKindUnitAlternate:
    case rangeKindWidth:
        return Range (0.0f, 1.0f, identity, identity);
    case rangeKindGain:
        return Range (start, end, gainFrom0to1, gainTo0to1);
    case rangeKindLogarithmic:
    case rangeKindFrequency:
        return Range (start, end, logarithmicFrom0to1, logarithmicTo0to1);
    case rangeKindQuartic:
        return Range (start, end, powerFrom0to1<4>, powerTo0to1<4>);
    case rangeKindLinear:
        return Range (start, end, powerFrom0to1<1>, powerTo0to1<1>);
    case rangeKindSquare:
        return Range (start, end, powerFrom0to1<2>, powerTo0to1<2>);
    case rangeKindPan:
    case rangeKindBipolarPercent:
        return Range (-100.0f, 100.0f, bipolarFrom0to1, bipolarTo0to1);
    case rangeKindNegative:
        return Range (-200.0f, 0.0f, identity, identity);
    default:
        // Any other kind is linear over start..end, using JUCE's own mapping.
        return Range (start, end);
    }
}

juce::NormalisableRange<float> makeChoiceRange (int numChoices)
{
    const float last = (float)(numChoices - 1);

    Range range (
        0.0f, last,
        [] (float, float end, float proportion)
        {
            // The proportion is scaled by the last index and clamped. With four items, 0.4 gives
            // 1.2, which the snap function below rounds to index 1.
            const float x = proportion * end;
            return x < 0.0f ? 0.0f : juce::jmin (end, x);
        },
        [] (float, float end, float value)
        {
            const float x = value / end;
            return x < 0.0f ? 0.0f : juce::jmin (1.0f, x);
        },
        [] (float start, float end, float value)
        {
            // NaN would make roundToInt meaningless; it snaps to the first item.
            if (std::isnan (value))
                return start;
            return (float)juce::roundToInt (juce::jlimit (start, end, value));
        });
    range.interval = 1.0f;
    return range;
}

} // namespace strata
