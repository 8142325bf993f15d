#pragma once

#include <juce_core/juce_core.h>

namespace strata
{

// Range kinds of the framework's float parameters. The kind also selects the parameter's value-text pair.
enum RangeKind
{
    rangeKindUnit = 0,
    rangeKindUnitAlternate = 1,
    rangeKindGain = 2,
    rangeKindLogarithmic = 3,
    rangeKindFrequency = 4,
    rangeKindQuartic = 5,
    rangeKindLinear = 6,
    rangeKindSquare = 7,
    rangeKindPan = 8,
    rangeKindWidth = 9,
    rangeKindBipolarPercent = 10,
    rangeKindNegative = 11,
    numRangeKinds = 12
};

// The range of a float parameter of the given kind. Kinds 0, 1, 8, 9, 10 and 11 have fixed ends and ignore
// start and end; any kind outside 0..11 gives a plain linear range over start..end.
juce::NormalisableRange<float> makeParameterRange (int kind, float start, float end);

// The range of a choice parameter with numChoices items: whole indices 0..numChoices-1.
juce::NormalisableRange<float> makeChoiceRange (int numChoices);

} // namespace strata
