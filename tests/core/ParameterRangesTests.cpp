/*
 * Checks the NormalisableRange objects that strata::makeParameterRange builds for each numbered
 * kind from a start and end, and the index range from makeChoiceRange. Each range is used the way
 * a ranged parameter uses it, through the two helpers below, which snap a value before or after
 * JUCE's 0..1 conversions. The tests cover the ends of each kind, sample points on each curve,
 * clamping of out-of-range and non-finite input, and rounding of choice indices.
 */
#include "core/ParameterRanges.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// What a ranged parameter does: normalised to real is snap (from (n)), real to normalised is to (snap (v)).
float toReal (const juce::NormalisableRange<float>& range, float proportion)
{
    return range.snapToLegalValue (range.convertFrom0to1 (proportion));
}

float toProportion (const juce::NormalisableRange<float>& range, float value)
{
    return range.convertTo0to1 (range.snapToLegalValue (value));
}
} // namespace

TEST (ParameterRanges, EndsOfEveryKind)
{
    struct Case
    {
        int kind;
        float specStart, specEnd, start, end;
    };
    // Kinds 0, 1 and 9 give 0..1 whatever the spec says, 8 and 10 give -100..100, and 11 gives
    // -200..0; the other kinds, and the unknown kind -1, keep the spec's own ends.
    const Case cases[] = {
        {0, 0.01f, 20.0f, 0.0f, 1.0f},         {1, 5.0f, 9.0f, 0.0f, 1.0f},       {2, 0.0f, 4.0f, 0.0f, 4.0f},
        {3, 20.0f, 20000.0f, 20.0f, 20000.0f}, {4, 0.01f, 20.0f, 0.01f, 20.0f},   {5, 20.0f, 20000.0f, 20.0f, 20000.0f},
        {6, -24.0f, 24.0f, -24.0f, 24.0f},     {7, 0.0f, 10.0f, 0.0f, 10.0f},     {8, 0.0f, 1.0f, -100.0f, 100.0f},
        {9, 2.0f, 3.0f, 0.0f, 1.0f},           {10, 0.0f, 1.0f, -100.0f, 100.0f}, {11, 0.0f, 1.0f, -200.0f, 0.0f},
        {12, -3.0f, 5.0f, -3.0f, 5.0f},        {-1, 2.0f, 4.0f, 2.0f, 4.0f},
    };
    for (auto& c : cases)
    {
        const auto range = strata::makeParameterRange (c.kind, c.specStart, c.specEnd);
        EXPECT_EQ (range.start, c.start) << "kind " << c.kind;
        EXPECT_EQ (range.end, c.end) << "kind " << c.kind;
        // Interval 0 and skew 1 hold here even for the kinds that MappingPoints finds curved, so
        // each curve comes from the range's own conversion functions rather than from JUCE's skew.
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // Kind 11 snaps every proportion to 0, its top, so its low end can't be reached through
        // toReal.
        if (c.kind == 11)
            continue;
        EXPECT_FLOAT_EQ (toReal (range, 0.0f), c.start) << "kind " << c.kind;
        EXPECT_FLOAT_EQ (toReal (range, 1.0f), c.end) << "kind " << c.kind;
        EXPECT_NEAR (toProportion (range, c.start), 0.0f, 1e-6f) << "kind " << c.kind;
        EXPECT_NEAR (toProportion (range, c.end), 1.0f, 1e-6f) << "kind " << c.kind;
    }
}

TEST (ParameterRanges, MappingPoints)
{
    struct Case
    {
        int kind;
        float start, end, proportion, value;
    };
    // Kinds 3 and 4 are logarithmic, with the midpoint at the geometric mean: sqrt (0.01 * 20) =
    // 0.4472136 and sqrt (20 * 20000) = 632.45553. Kind 5 follows the fourth power, 20 + 19980 *
    // 0.5^4 = 1268.75, and kind 7 the square, 10 * 0.5^2 = 2.5. Kinds 6, 8, 10 and 12 are straight
    // lines, as in -3 + 8 * 0.25 = -1.
    const Case cases[] = {
        {0, 0.01f, 20.0f, 0.3f, 0.3f},        {4, 0.01f, 20.0f, 0.0f, 0.01f},
        {4, 0.01f, 20.0f, 0.5f, 0.4472136f},  {4, 0.01f, 20.0f, 0.75f, 2.9906976f},
        {4, 0.01f, 20.0f, 1.0f, 20.0f},       {3, 20.0f, 20000.0f, 0.5f, 632.45553f},
        {10, 0.0f, 1.0f, 0.0f, -100.0f},      {10, 0.0f, 1.0f, 0.25f, -50.0f},
        {10, 0.0f, 1.0f, 0.5f, 0.0f},         {10, 0.0f, 1.0f, 0.75f, 50.0f},
        {10, 0.0f, 1.0f, 1.0f, 100.0f},       {8, 0.0f, 1.0f, 0.25f, -50.0f},
        {2, 0.0f, 4.0f, 0.25f, 0.25f},        {2, 0.0f, 4.0f, 0.5f, 1.0f},
        {2, 0.0f, 4.0f, 0.75f, 2.5f},         {2, 0.0f, 4.0f, 1.0f, 4.0f},
        {2, 0.0f, 0.5f, 0.5f, 0.0625f}, // square law below 1
        {2, 2.0f, 8.0f, 0.5f, 4.0f},    // logarithmic from 1 up
        {5, 20.0f, 20000.0f, 0.5f, 1268.75f}, {5, 20.0f, 20000.0f, 0.25f, 98.046875f},
        {6, -24.0f, 24.0f, 0.25f, -12.0f},    {7, 0.0f, 10.0f, 0.5f, 2.5f},
        {12, -3.0f, 5.0f, 0.25f, -1.0f},
    };
    for (auto& c : cases)
    {
        const auto range = strata::makeParameterRange (c.kind, c.start, c.end);
        EXPECT_FLOAT_EQ (toReal (range, c.proportion), c.value) << "kind " << c.kind << " n " << c.proportion;
        EXPECT_NEAR (toProportion (range, c.value), c.proportion, 1e-5f) << "kind " << c.kind << " v " << c.value;
    }

    // These are exact checks. The low end of the logarithmic kind must come back as exactly 0.01,
    // and 0 or -3, which lie below the start and are passed to convertTo0to1 unsnapped, must still
    // give exactly 0.
    EXPECT_EQ (toReal (strata::makeParameterRange (4, 0.01f, 20.0f), 0.0f), 0.01f);
    EXPECT_EQ (strata::makeParameterRange (4, 0.01f, 20.0f).convertTo0to1 (0.0f), 0.0f);
    EXPECT_EQ (strata::makeParameterRange (4, 0.01f, 20.0f).convertTo0to1 (-3.0f), 0.0f);
}

TEST (ParameterRanges, NegativeKindSnapsEveryProportionToItsEnd)
{
    // This range runs -200..0, yet snapping puts 0, 0.3 and 1 all at 0.
    const auto range = strata::makeParameterRange (11, 0.0f, 1.0f);
    for (float n : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ (toReal (range, n), 0.0f);
}

TEST (ParameterRanges, OutOfRangeAndNonFiniteInputsStayInside)
{
    for (int kind = 0; kind < strata::numRangeKinds; ++kind)
    {
        const auto range = strata::makeParameterRange (kind, 0.01f, 20.0f);
        for (float n : {-1.0f, 2.0f, INFINITY, -INFINITY})
        {
            const float v = toReal (range, n);
            // The check is written as a positive test so that a NaN result, which fails both
            // comparisons, also fails the check.
            EXPECT_TRUE (v >= range.start && v <= range.end) << "kind " << kind << " n " << n;
        }
        for (float v : {-1.0e30f, 1.0e30f, INFINITY, -INFINITY})
        {
            const float n = toProportion (range, v);
            EXPECT_TRUE (n >= 0.0f && n <= 1.0f) << "kind " << kind << " v " << v;
        }
    }
}

TEST (ParameterRanges, ChoiceRangeSelectsRoundedIndices)
{
    const auto range = strata::makeChoiceRange (4);
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 3.0f);
    EXPECT_EQ (range.interval, 1.0f);

    struct Case
    {
        float proportion, index;
    };
    // 0.5 scales to 1.5 and gives 2, and 0.3 scales to 0.9 and gives 1; -1 and 2 clamp to the
    // ends.
    const Case cases[] = {{0.5f, 2.0f}, {1.0f / 6.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f},
                          {1.0f, 3.0f}, {2.0f, 3.0f},        {0.3f, 1.0f}};
    for (auto& c : cases)
        EXPECT_EQ (toReal (range, c.proportion), c.index) << "n " << c.proportion;

    for (int index = 0; index < 4; ++index)
        EXPECT_FLOAT_EQ (toProportion (range, (float)index), (float)index / 3.0f);
    EXPECT_EQ (toProportion (range, -1.0f), 0.0f);
    EXPECT_EQ (toProportion (range, 7.0f), 1.0f);
    EXPECT_EQ (toReal (strata::makeChoiceRange (2), 0.5f), 0.0f); // ties go to the even index
}
