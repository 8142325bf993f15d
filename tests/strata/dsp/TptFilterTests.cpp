/*
 * Google Test cases that check FirstOrderTptFilter and StateVariableTptFilter against analogue
 * prototypes and against each other. expectMatchesPrototype records an impulse response and
 * evaluates it at several multiples of the cutoff. It compares magnitude in dB and phase with the
 * prototype at the frequency that warped maps the test frequency to. Other tests check that block
 * and per-sample processing agree, the state before prepare, snapToZero, stability at extreme
 * settings, and that setCutoffFrequencyFrom reproduces a filter's own coefficients.
 * impulseResponse, responseAt, warped, decibels and pi come from nacre::test.
 */
#include "strata/dsp/TptFilters.h"
#include "tests/strata/dsp/ResponseMeasurement.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nacre::test;
using Complex = std::complex<double>;

namespace
{

using Prototype = std::function<Complex (Complex s, double q)>;

template <typename Filter>
void expectMatchesPrototype (Filter& filter, double fs, double cutoff, double q, const Prototype& prototype,
                             const char* name)
{
    // 0.1 s of impulse response, for example 4410 samples at 44.1 kHz. Here processSample takes
    // the channel first and the sample second.
    const auto h = impulseResponse ((int)(fs * 0.1), [&] (double x) { return filter.processSample (0, (float)x); });
    // The ratios straddle the cutoff. Any frequency above 0.45·fs is skipped, so with fs 44100 and
    // a 15 kHz cutoff only the ratios up to 1.1 (16500 Hz) are checked.
    for (double ratio : {0.05, 0.5, 0.9, 1.0, 1.1, 2.0, 8.0})
    {
        const double f = cutoff * ratio;
        if (f > 0.45 * fs)
            continue;
        const auto measured = responseAt (h, f, fs);
        // The prototypes are normalised to a cutoff of 1, so s is j times the warped frequency
        // relative to the cutoff.
        const auto expected = prototype (Complex (0.0, warped (f, cutoff, fs)), q);
        SCOPED_TRACE (::testing::Message() << name << " fs " << fs << " fc " << cutoff << " q " << q << " f " << f);
        // Near a zero of the prototype, such as the notch at its centre, dB and phase are
        // ill-conditioned, so only a small absolute magnitude is required.
        if (std::abs (expected) < 1.0e-3)
        {
            EXPECT_LT (std::abs (measured), 2.0e-3);
            continue;
        }
        EXPECT_NEAR (decibels (std::abs (measured)), decibels (std::abs (expected)), 0.02);
        // Comparing the argument of the ratio sidesteps wrap-around at ±π; the tolerance is 3
        // milliradians.
        EXPECT_NEAR (std::arg (measured / expected), 0.0, 3.0e-3);
    }
}

} // namespace

TEST (TptFilters, FirstOrderResponsesMatchAnaloguePrototypes)
{
    // Indexed by setType: 0 low-pass, 1 high-pass, 2 first-order all-pass.
    const Prototype prototypes[] = {
        [] (Complex s, double) { return 1.0 / (s + 1.0); },
        [] (Complex s, double) { return s / (s + 1.0); },
        [] (Complex s, double) { return (1.0 - s) / (1.0 + s); },
    };
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0})
        for (double cutoff : {300.0, 3000.0, 15000.0})
            for (int type = 0; type < 3; ++type)
            {
                strata::FirstOrderTptFilter<float> filter;
                filter.setType (type);
                filter.setCutoffFrequency ((float)cutoff);
                // Type and cutoff are set before prepare, which must therefore build its
                // coefficients from values already stored.
                filter.prepare (512, 1, fs);
                expectMatchesPrototype (filter, fs, cutoff, 1.0, prototypes[type], "first order");
            }
}

TEST (TptFilters, StateVariableResponsesMatchAnaloguePrototypes)
{
    // Indexed by setType 0 to 5. Type 4 is the identity because a single sample reconstructs the
    // input, and type 5 is the notch.
    const Prototype prototypes[] = {
        [] (Complex s, double q) { return 1.0 / (s * s + s / q + 1.0); },
        [] (Complex s, double q) { return s / (s * s + s / q + 1.0); },
        [] (Complex s, double q) { return (s / q) / (s * s + s / q + 1.0); },
        [] (Complex s, double q) { return s * s / (s * s + s / q + 1.0); },
        [] (Complex, double) { return Complex (1.0); },
        [] (Complex s, double q) { return (s * s + 1.0) / (s * s + s / q + 1.0); },
    };
    for (double fs : {44100.0, 96000.0, 192000.0})
        for (double cutoff : {300.0, 3000.0, 15000.0})
            for (double q : {0.5, 0.70710677, 4.0})
                for (int type = 0; type < 6; ++type)
                {
                    strata::StateVariableTptFilter<float> filter;
                    filter.setType (type);
                    filter.setCutoffFrequency ((float)cutoff);
                    filter.setResonance ((float)q);
                    filter.prepare (512, 1, fs);
                    expectMatchesPrototype (filter, fs, cutoff, q, prototypes[type], "state variable");
                }
}

// Block processing agrees with per-sample processing except for type 4, where the block form
// is an all-pass (hp + lp - R2·bp) while a single sample reconstructs the input (hp + R2·bp + lp).
TEST (TptFilters, BlockAndPerSamplePathsAgreeExceptTheDeliberateAllPass)
{
    // Two channels of 2000 noise samples in [-0.5, 0.5); the fixed seed keeps the run repeatable.
    juce::AudioBuffer<float> input (2, 2000);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2000; ++i)
            input.setSample (c, i, random.nextFloat() - 0.5f);

    for (int type = 0; type < 6; ++type)
    {
        strata::StateVariableTptFilter<float> perSample, perBlock;
        for (auto* f : {&perSample, &perBlock})
        {
            f->setType (type);
            f->setCutoffFrequency (1200.0f);
            f->setResonance (2.0f);
            f->prepare (512, 2, 48000.0);
        }
        auto block = input;
        juce::dsp::AudioBlock<float> whole (block);
        // Splitting at 700 makes the block path carry its state across a block boundary.
        perBlock.process (whole.getSubBlock (0, 700));
        perBlock.process (whole.getSubBlock (700, 1300));

        // Channels alternate within each frame, so each channel's state must be kept separately in
        // the per-sample filter.
        for (int i = 0; i < 2000; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const float x = input.getSample (c, i);
                const float y = perSample.processSample (c, x);
                if (type == 4)
                    ASSERT_NEAR (y, x, 1.0e-5f);
                else
                {
                    ASSERT_NEAR (block.getSample (c, i), y, 1.0e-6f) << "type " << type << " sample " << i;
                }
            }

        if (type == 4)
        {
            // A separate impulse check shows that the block form of type 4 is an all-pass. It has
            // unit magnitude at 100, 1200 and 9000 Hz and a phase of π at the 1200 Hz cutoff,
            // where a second-order all-pass gives -180°.
            strata::StateVariableTptFilter<float> allPass;
            allPass.setType (4);
            allPass.setCutoffFrequency (1200.0f);
            allPass.setResonance (2.0f);
            allPass.prepare (512, 1, 48000.0);
            // 9600 samples is 0.2 s at 48 kHz.
            juce::AudioBuffer<float> impulse (1, 9600);
            impulse.clear();
            impulse.setSample (0, 0, 1.0f);
            allPass.process (juce::dsp::AudioBlock<float> (impulse));
            std::vector<double> h (impulse.getReadPointer (0), impulse.getReadPointer (0) + 9600);
            for (double f : {100.0, 1200.0, 9000.0})
                EXPECT_NEAR (std::abs (responseAt (h, f, 48000.0)), 1.0, 1.0e-3) << f;
            EXPECT_NEAR (std::abs (std::arg (responseAt (h, 1200.0, 48000.0))), pi, 1.0e-3);
        }
    }

    // Only channel 1 is compared, while the block path runs both channels; the per-sample call on
    // channel 1 must match it exactly.
    strata::FirstOrderTptFilter<float> first, firstBlock;
    for (auto* f : {&first, &firstBlock})
    {
        f->setType (1);
        f->setCutoffFrequency (800.0f);
        f->prepare (512, 2, 44100.0);
    }
    auto block = input;
    firstBlock.process (juce::dsp::AudioBlock<float> (block));
    for (int i = 0; i < 2000; ++i)
        ASSERT_FLOAT_EQ (block.getSample (1, i), first.processSample (1, input.getSample (1, i)));
}

TEST (TptFilters, StartingStateResetAndSnapToZero)
{
    strata::FirstOrderTptFilter<float> first;
    EXPECT_GT (first.processSample (0, 0.0f), 1.0f); // starts from a state of 2
    strata::StateVariableTptFilter<float> svf;
    EXPECT_NE (svf.processSample (0, 0.0f), 0.0f);

    svf.prepare (512, 2, 44100.0);
    // snapToZero clears 1e-9 but keeps 2e-8 and 0.5, so the threshold lies between 1e-9 and 2e-8.
    svf.s1 = {1.0e-9f, 2.0e-8f};
    svf.s2 = {-1.0e-9f, 0.5f};
    svf.snapToZero();
    EXPECT_EQ (svf.s1, (std::vector<float>{0.0f, 2.0e-8f}));
    EXPECT_EQ (svf.s2, (std::vector<float>{0.0f, 0.5f}));
    svf.reset();
    // After reset, zero input on channel 1 gives exactly zero output.
    EXPECT_EQ (svf.processSample (1, 0.0f), 0.0f);

    first.prepare (512, 1, 44100.0);
    first.state = {1.0e-9f};
    first.snapToZero();
    EXPECT_EQ (first.state[0], 0.0f);
}

TEST (TptFilters, CutoffsAtOrBeyondNyquistAndBadResonanceStayFinite)
{
    // Cutoffs at, above and far beyond Nyquist, zero and negative are combined with zero,
    // negative, tiny and huge resonances. The filters get 1000 noise samples and then 3000 zeros,
    // and their outputs must stay finite and below 1e4 for the state-variable filter and 10 for
    // the first-order one.
    for (float cutoff : {22050.0f, 30000.0f, 1.0e9f, 0.0f, -50.0f})
        for (float resonance : {0.0f, -1.0f, 1.0e-9f, 0.7f, 1.0e6f})
            for (int type = 0; type < 6; ++type)
            {
                strata::StateVariableTptFilter<float> svf;
                svf.setType (type);
                svf.setCutoffFrequency (cutoff);
                svf.setResonance (resonance);
                svf.prepare (512, 1, 44100.0);
                strata::FirstOrderTptFilter<float> first;
                // type % 3 maps the six loop values onto the three first-order types.
                first.setType (type % 3);
                first.setCutoffFrequency (cutoff);
                first.prepare (512, 1, 44100.0);
                juce::Random random (1);
                for (int i = 0; i < 4000; ++i)
                {
                    const float x = i < 1000 ? random.nextFloat() - 0.5f : 0.0f;
                    const float y = svf.processSample (0, x), z = first.processSample (0, x);
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 1.0e4f) << cutoff << " " << resonance;
                    ASSERT_TRUE (std::isfinite (z) && std::abs (z) < 10.0f) << cutoff;
                }
            }
}

TEST (TptFilters, BorrowedTangentGivesTheCoefficientsOfOwnCutoff)
{
    // Sections of one cascade share a cut-off but differ in resonance.
    strata::StateVariableTptFilter<float> source, own, borrowing;
    for (auto* f : {&source, &own, &borrowing})
        f->prepare (512, 1, 96000.0);
    source.setResonance (0.51f);
    own.setResonance (2.56f);
    borrowing.setResonance (2.56f);
    // The list includes 47040 (0.49 of 96 kHz), 60000 above Nyquist and a negative cutoff, so
    // out-of-range cases must match exactly too.
    for (float cutoff : {20.0f, 1234.5f, 47040.0f, 60000.0f, -5.0f})
    {
        source.setCutoffFrequency (cutoff);
        own.setCutoffFrequency (cutoff);
        // Borrowing takes the cutoff from a source with resonance 0.51 but keeps its own 2.56. g,
        // h, R2 and R2plusG must therefore equal those of own, bit for bit.
        borrowing.setCutoffFrequencyFrom (source);
        EXPECT_EQ (borrowing.getCutoffFrequency(), cutoff);
        EXPECT_EQ (borrowing.g, own.g) << cutoff;
        EXPECT_EQ (borrowing.h, own.h) << cutoff;
        EXPECT_EQ (borrowing.R2, own.R2) << cutoff;
        EXPECT_EQ (borrowing.R2plusG, own.R2plusG) << cutoff;
    }
}
