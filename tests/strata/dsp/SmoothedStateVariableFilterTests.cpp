/*
 * Google Test cases for SmoothedStateVariableFilter that check steady-state gains for each mode,
 * ramp lengths, cutoff and resonance clamping, and how glides advance across channels. measureGain
 * drives a sine through channel 0 with processSampleWithoutRamps and returns the RMS ratio once
 * the filter has settled. makeFilter builds a filter that starts at its requested cutoff: it sets
 * the mode and rate, sets the cutoff through setCutoffImmediately, then calls reset(true). Several
 * tests read internal members such as cutoffRamp, Q, R and s2 directly, so these must stay
 * reachable from tests.
 */
#include "strata/dsp/SmoothedStateVariableFilter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using strata::SmoothedStateVariableFilter;

namespace
{
constexpr double pi = 3.141592653589793;

// Steady-state gain of the filter for a sine at hz, measured on channel 0 after it settles.
double measureGain (SmoothedStateVariableFilter& filter, double hz, double sampleRate)
{
    // Half a second to settle and half a second to measure: at 48 kHz that is 24000 samples each,
    // so the start-up transient stays out of the energy sums.
    const int settle = (int)sampleRate / 2;
    const int measure = (int)sampleRate / 2;
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        // The phase is computed in double from the integer sample index and only then narrowed to
        // float, so phase error does not build up over tens of thousands of samples.
        const float x = (float)std::sin (2.0 * pi * hz * i / sampleRate);
        const float y = filter.processSampleWithoutRamps (x, 0);
        if (i >= settle)
        {
            inEnergy += (double)x * x;
            outEnergy += (double)y * y;
        }
    }
    // The ratio of energies under a square root is the RMS gain: output energy at a quarter of
    // input energy gives 0.5.
    return std::sqrt (outEnergy / inEnergy);
}

SmoothedStateVariableFilter makeFilter (int mode, float hz, double sampleRate)
{
    SmoothedStateVariableFilter filter;
    filter.setMode (mode);
    filter.setSampleRate (sampleRate);
    // The cutoff is set before reset(true), so the test filter sits at hz from the first sample
    // instead of gliding to it.
    filter.setCutoffImmediately (false, hz);
    filter.reset (true);
    return filter;
}
} // namespace

TEST (SmoothedStateVariableFilter, NewFilterRunsWithUnitCoefficientsUntilUpdated)
{
    // g = 1 and R = 1 put the cutoff at a quarter of the sample rate with -6 dB there.
    SmoothedStateVariableFilter filter;
    // The default filter gets neither setSampleRate nor setCutoff. 11025 Hz is exactly a quarter
    // of 44100, and 1 kHz lies far enough below it to be flat.
    EXPECT_NEAR (measureGain (filter, 44100.0 / 4.0, 44100.0), 0.5, 0.01);
    EXPECT_GT (measureGain (filter, 1000.0, 44100.0), 0.99);
}

TEST (SmoothedStateVariableFilter, ResponsesOfEveryModeAtAndAroundTheCutoff)
{
    // Without a resonance ever set the ramps' start value 0.01 gives Q of about 0.505: R = 0.99.
    constexpr double rate = 48000.0;
    constexpr float fc = 1000.0f;
    // At the cutoff the low-, band- and high-pass outputs give 1/(2R), so R = 0.99 gives 1/1.98 ≈
    // 0.505.
    const double atCutoff = 1.0 / (2.0 * 0.99);
    struct Case
    {
        int mode;
        double hz, expected, tolerance;
    };
    // Modes 8 and -1 lie outside the tested modes and must give exact silence, so their tolerance
    // is 0. At 100 Hz, a tenth of the cutoff, the unity band-pass 2R·s/(s²+2R·s+1) with R = 0.99
    // gives 0.198/1.0096 ≈ 0.196.
    const Case cases[] = {
        {0, fc, atCutoff, 0.01}, {0, 50.0, 1.0, 0.01},    {0, 16000.0, 0.0, 0.01}, // low-pass
        {1, fc, atCutoff, 0.01},                                                   // band-pass
        {2, fc, atCutoff, 0.01}, {2, 16000.0, 1.0, 0.02}, {2, 20.0, 0.0, 0.01},    // high-pass
        {3, fc, 1.0, 0.01},      {3, 100.0, 0.196, 0.01},                          // unity band-pass
        {5, fc, 0.0, 0.02},      {5, 100.0, 1.0, 0.02},                            // notch
        {6, fc, 1.0, 0.01},      {6, 100.0, 1.0, 0.01},   {6, 9000.0, 1.0, 0.01},  // all-pass
        {8, fc, 0.0, 0.0},       {-1, fc, 0.0, 0.0},                               // silence
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh filter, so state left by one mode cannot colour the next
        // measurement.
        auto filter = makeFilter (c.mode, fc, rate);
        EXPECT_NEAR (measureGain (filter, c.hz, rate), c.expected, c.tolerance) << "mode " << c.mode << " at " << c.hz;
    }
}

TEST (SmoothedStateVariableFilter, ShelfAndPeakModes)
{
    auto shelf = makeFilter (4, 1000.0f, 48000.0);
    // measureGain never uses the ramps, so a second reset(true) is needed to put the new gain in
    // place before measuring.
    shelf.setGain (3.0f);
    shelf.reset (true);
    // Input plus three times the unity band-pass: gain 4 at the cutoff, 1 far away.
    EXPECT_NEAR (measureGain (shelf, 1000.0, 48000.0), 4.0, 0.05);
    EXPECT_NEAR (measureGain (shelf, 20.0, 48000.0), 1.0, 0.1);

    // The peak mode is checked only well below its cutoff, where it must pass the input unchanged.
    auto peak = makeFilter (7, 1000.0f, 48000.0);
    EXPECT_NEAR (measureGain (peak, 50.0, 48000.0), 1.0, 0.02);
}

TEST (SmoothedStateVariableFilter, RampLengthsFollowTheSinglePrecisionTime)
{
    SmoothedStateVariableFilter filter;
    // Exact counts pin down the rounding. Construction gives 441, setting the same rate again
    // gives 441, reset(true) at 44100 recomputes 440, and 48000 gives 479 for all three ramps.
    EXPECT_EQ (filter.cutoffRamp.length, 441);
    filter.setSampleRate (44100.0);
    EXPECT_EQ (filter.cutoffRamp.length, 441) << "same rate changes nothing";
    filter.reset (true);
    EXPECT_EQ (filter.cutoffRamp.length, 440);
    filter.setSampleRate (48000.0);
    EXPECT_EQ (filter.cutoffRamp.length, 479);
    EXPECT_EQ (filter.resonanceRamp.length, 479);
    EXPECT_EQ (filter.gainRamp.length, 479);
}

TEST (SmoothedStateVariableFilter, CutoffClampsAndMaximumFollowTheRate)
{
    SmoothedStateVariableFilter filter;
    filter.setCutoff (0.5f);
    // On a default filter cutoff targets are clamped to the range 1 to 22000.
    EXPECT_EQ (filter.cutoffRamp.target, 1.0f);
    filter.setCutoff (30000.0f);
    EXPECT_EQ (filter.cutoffRamp.target, 22000.0f);

    SmoothedStateVariableFilter low;
    low.setCutoffImmediately (false, 15000.0f);
    low.setSampleRate (22050.0);
    // Lowering the rate to 22050 drops the maximum to 11024, just under half the rate. The cutoff
    // already set and the ramp target are pulled down with it.
    EXPECT_EQ (low.maxCutoff, 11024.0f);
    EXPECT_EQ (low.cutoff, 11024.0f);
    EXPECT_EQ (low.cutoffRamp.target, 11024.0f);

    const float before = filter.cutoffRamp.target;
    // A NaN request is ignored and the earlier target kept.
    filter.setCutoff (std::nanf (""));
    EXPECT_EQ (filter.cutoffRamp.target, before);
}

TEST (SmoothedStateVariableFilter, ResonanceLimitsAndQ)
{
    SmoothedStateVariableFilter filter;
    filter.reset (true);
    // After reset with no resonance set, Q = 1/(2·0.99) ≈ 0.50505.
    EXPECT_NEAR (filter.Q, 0.50505f, 1e-4f);

    // Resonance clamps at 1, where R reaches 0 and Q = 1/(2R) becomes infinite.
    filter.setResonanceImmediately (true, 2.0f);
    EXPECT_EQ (filter.resonance, 1.0f);
    EXPECT_TRUE (std::isinf (filter.Q));
    EXPECT_EQ (filter.R, 0.0f);

    filter.setResonance (-1.0f);
    EXPECT_EQ (filter.resonanceRamp.target, 0.0f);
    // A negative resonance clamps to 0. Q and R only follow once processSample on channel 0 has
    // run the ramp to its end, giving Q 0.5 and R 1.
    filter.processSample (0.0f, 0);
    while (filter.resonanceRamp.isRunning())
        filter.processSample (0.0f, 0);
    EXPECT_FLOAT_EQ (filter.Q, 0.5f);
    EXPECT_FLOAT_EQ (filter.R, 1.0f);

    // setQ holds only until a ramp runs.
    filter.setQ (4.0f);
    // R = 1/(2Q), so Q 4 gives 0.125.
    EXPECT_FLOAT_EQ (filter.R, 0.125f);
    filter.setCutoff (2000.0f);
    // A running cutoff ramp makes processSample recompute the coefficients from the resonance,
    // which overwrites the value set by setQ.
    filter.processSample (0.0f, 0);
    EXPECT_FLOAT_EQ (filter.Q, 0.5f);
}

TEST (SmoothedStateVariableFilter, GlidesAdvanceOnlyOnChannelZeroAndShareCoefficientsPerFrame)
{
    auto filter = makeFilter (0, 1000.0f, 48000.0);
    filter.setCutoff (4000.0f);
    for (int i = 0; i < 2000; ++i)
        filter.processSample (0.0f, 1);
    EXPECT_TRUE (filter.cutoffRamp.isRunning());
    EXPECT_EQ (filter.cutoff, 1000.0f);

    // A stereo pair through processStereo equals per-sample channel 0 then channel 1.
    auto a = makeFilter (0, 1000.0f, 48000.0);
    auto b = makeFilter (0, 1000.0f, 48000.0);
    a.setCutoff (5000.0f);
    b.setCutoff (5000.0f);
    std::vector<float> left (600), right (600);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float)std::sin (0.05 * (double)i);
        right[i] = (float)std::cos (0.03 * (double)i);
    }
    auto l2 = left, r2 = right;
    a.processStereo (left.data(), right.data(), (int)left.size());
    for (size_t i = 0; i < l2.size(); ++i)
    {
        l2[i] = b.processSample (l2[i], 0);
        r2[i] = b.processSample (r2[i], 1);
    }
    // Exact equality: processStereo must produce the same floats as interleaved per-sample calls.
    EXPECT_EQ (left, l2);
    EXPECT_EQ (right, r2);
    // 600 frames is longer than the 479-sample ramp at 48 kHz, so the glide has reached its
    // target.
    EXPECT_EQ (a.cutoff, 5000.0f);
}

TEST (SmoothedStateVariableFilter, MagnitudeEstimate)
{
    auto filter = makeFilter (0, 1000.0f, 48000.0);
    // -6.02 dB is 20·log10(0.5). Low- and high-pass both give it at the cutoff, while 0 Hz and
    // band-pass mode return the floor of -100.
    EXPECT_NEAR (filter.getMagnitudeDb (1000.0f), -6.02f, 0.01f);
    filter.setMode (2);
    EXPECT_NEAR (filter.getMagnitudeDb (1000.0f), -6.02f, 0.01f);
    EXPECT_EQ (filter.getMagnitudeDb (0.0f), -100.0f);
    filter.setMode (1);
    EXPECT_EQ (filter.getMagnitudeDb (1000.0f), -100.0f);
}

TEST (SmoothedStateVariableFilter, ModeOutsideRangeIsSilentWhileStateIntegrates)
{
    auto filter = makeFilter (8, 1000.0f, 48000.0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (filter.processSample (1.0f, 0), 0.0f);
    // Mode 8 outputs exact zeros, yet the integrator s2 on channel 0 still moves. A later switch
    // to a valid mode therefore does not start from rest.
    EXPECT_NE (filter.s2[0], 0.0f);
}
