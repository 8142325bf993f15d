/*
 * Checks FadeParameters by fading buffers of ones, so each sample read back is the gain applied
 * there. As these tests call it, set takes the fade-in length and the fade-out start as fractions
 * of the length passed to apply, a curve for each, and a range in decibels. apply then shapes each
 * channel over that many samples. The tests cover defaults, placement, rounding of tiny fades,
 * curve extremes and out-of-range curves, and the exactly linear case found through
 * FadeCurve::baseFor. They also cover lengths that are zero, negative or longer than the buffer.
 */
#include "strata/dsp/FadeParameters.h"

#include <cmath>
#include <gtest/gtest.h>

using strata::FadeCurve;
using strata::FadeParameters;

namespace
{
juce::AudioBuffer<float> ones (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, length);
    return buffer;
}

// The gains a fade-in of n samples applies, read back from a buffer of ones.
std::vector<float> fadeInGains (int n, float curve, float rangeDb)
{
    FadeParameters fades;
    // The fade-in spans the whole length; a fade-out start of 1.0 adds no fade-out, since the
    // half-buffer test below keeps samples 500 to 999 at exactly 1.
    fades.set (1.0f, curve, 1.0f, 0.5f, rangeDb);
    auto buffer = ones (1, n);
    fades.apply (buffer, n);
    return {buffer.getReadPointer (0), buffer.getReadPointer (0) + n};
}
} // namespace

TEST (FadeParameters, DefaultsChangeNothing)
{
    FadeParameters fades;
    juce::AudioBuffer<float> silent (2, 100);
    silent.clear();
    fades.apply (silent, 100);
    // A JUCE buffer loses its cleared flag once a write pointer is taken, so this shows that
    // default fades never request write access.
    EXPECT_TRUE (silent.hasBeenCleared());

    auto buffer = ones (2, 100);
    fades.apply (buffer, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 1.0f);
}

TEST (FadeParameters, FadeInOverHalfTheBuffer)
{
    FadeParameters fades;
    fades.set (0.5f, 0.5f, 1.0f, 0.5f, 80.0f);
    auto buffer = ones (2, 1000);
    fades.apply (buffer, 1000);
    for (int ch = 0; ch < 2; ++ch)
    {
        // A fade-in starts at exactly zero gain, and on every channel.
        EXPECT_EQ (buffer.getSample (ch, 0), 0.0f);
        // At curve 0.5, sample 250 of a 500-sample fade sits near half gain.
        EXPECT_NEAR (buffer.getSample (ch, 250), 0.5f, 0.01f);
        for (int i = 1; i < 500; ++i)
        {
            ASSERT_GT (buffer.getSample (ch, i), buffer.getSample (ch, i - 1));
            ASSERT_NEAR (buffer.getSample (ch, i), i / 500.0f, 0.01f); // nearly linear
        }
        for (int i = 500; i < 1000; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 1.0f);
    }
}

TEST (FadeParameters, FadeOutFromNinetyPercent)
{
    FadeParameters fades;
    fades.set (0.0f, 0.5f, 0.9f, 0.5f, 80.0f);
    auto buffer = ones (1, 1000);
    fades.apply (buffer, 1000);
    // The fade-out ends on exactly zero at the last sample.
    EXPECT_EQ (buffer.getSample (0, 999), 0.0f);
    for (int i = 900; i < 999; ++i)
        ASSERT_GT (buffer.getSample (0, i), buffer.getSample (0, i + 1));
    // Sample 900 is already below 1, so the fade-out begins at the start fraction itself.
    EXPECT_LT (buffer.getSample (0, 900), 1.0f);
    for (int i = 0; i < 900; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 1.0f);
}

TEST (FadeParameters, TinyFadesOnlyZeroTheEdge)
{
    FadeParameters fades;
    fades.set (0.001f, 0.5f, 0.999f, 0.5f, 80.0f); // 0.5 and 0.5 samples: round to 0
    auto buffer = ones (1, 500);
    fades.apply (buffer, 500);
    // Even when both fades round to zero samples, the first and last samples are still forced to
    // zero.
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 499), 0.0f);
    for (int i = 1; i < 499; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 1.0f);
}

TEST (FadeParameters, CurveExtremesReachTheRangeAtTheMiddle)
{
    // Curve 0 puts the midpoint at the -80 dB floor, 1e-4, and curve 1 mirrors it to 1 - 1e-4.
    EXPECT_NEAR (fadeInGains (1000, 0.0f, 80.0f)[500], 1.0e-4f, 1.0e-6f);
    EXPECT_NEAR (fadeInGains (1000, 1.0f, 80.0f)[500], 1.0f - 1.0e-4f, 1.0e-6f);
    // Curve 0.75 lands the midpoint at -0.06 dB, about 0.9931.
    EXPECT_NEAR (fadeInGains (1000, 0.75f, 80.0f)[500], std::pow (10.0f, -0.06f / 20.0f), 1.0e-3f);

    // Out-of-range curves are held at the ends instead of producing unusable gains.
    for (float curve : {-5.0f, 7.0f, std::nanf ("")})
        for (float g : fadeInGains (300, curve, 80.0f))
            ASSERT_TRUE (std::isfinite (g) && g >= 0.0f && g <= 1.0f);
}

TEST (FadeParameters, BaseOfExactlyOneIsALinearFade)
{
    // Find a range whose midpoint level is exactly one half: its base is exactly 1.
    float range = 6.0f;
    // Steps the range up one float at a time from 6 dB until baseFor gives exactly 1, and stops at
    // 6.1 dB.
    while (FadeCurve::baseFor (0.0f, range) != 1.0 && range < 6.1f)
        range = std::nextafter (range, 7.0f);
    ASSERT_EQ (FadeCurve::baseFor (0.0f, range), 1.0);

    const auto gains = fadeInGains (400, 0.0f, range);
    for (int j = 0; j < 400; ++j)
        ASSERT_NEAR (gains[(size_t)j], j / 400.0f, 1.0e-5f) << j;
}

TEST (FadeParameters, BadLengthsStayInsideTheBuffer)
{
    FadeParameters fades;
    fades.set (3.0f, 0.5f, -2.0f, 0.5f, 80.0f); // clamped to a full fade-in and a full fade-out
    auto buffer = ones (1, 64);
    // Lengths of 1000, 0 and -3 on a 64-sample buffer must neither write outside it nor undo the
    // edge zeros.
    fades.apply (buffer, 1000); // longer than the buffer
    fades.apply (buffer, 0);
    fades.apply (buffer, -3);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 63), 0.0f);
}
