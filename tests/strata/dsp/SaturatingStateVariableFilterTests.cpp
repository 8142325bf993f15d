/*
 * Verifies strata::SaturatingStateVariableFilter against three references, measuring each impulse
 * response with responseAt. The references are analogue prototypes, its own linear setting and a
 * designed biquad. setParameters takes mode, saturation, cutoff, Q and gain. A setMode call after
 * prepare glides through the lowPassMix and highPassMix ramps instead of switching at once. Other
 * tests reach into the s1 and s2 state arrays to check they stay bounded under heavy drive.
 */
#include "strata/dsp/IirCoefficients.h"
#include "strata/dsp/SaturatingStateVariableFilter.h"
#include "tests/strata/dsp/ResponseMeasurement.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nacre::test;
using Complex = std::complex<double>;
using Filter = strata::SaturatingStateVariableFilter<float>;

namespace
{

// Impulse response of channel 0 as doubles, computed through the float processSample.
std::vector<double> impulseOf (Filter& filter, int numSamples)
{
    return impulseResponse (numSamples, [&] (double x) { return filter.processSample (0, (float)x); });
}

} // namespace

TEST (SaturatingStateVariableFilter, ModeResponsesMatchAnaloguePrototypes)
{
    // s is the pre-warped normalised frequency; A = sqrt (gain).
    using Prototype = std::function<Complex (Complex s, double q, double A)>;
    // The shared second-order denominator. By mode 0 to 8 the prototypes are: low-pass, unity-peak
    // band-pass, high-pass, bell, low shelf, high shelf, notch, all-pass, and a tilt from 1/gain
    // to gain.
    auto den = [] (Complex s, double q) { return s * s + s / q + 1.0; };
    const Prototype prototypes[] = {
        [=] (Complex s, double q, double) { return 1.0 / den (s, q); },
        [=] (Complex s, double q, double) { return (s / q) / den (s, q); },
        [=] (Complex s, double q, double) { return s * s / den (s, q); },
        [=] (Complex s, double q, double A) { return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0); },
        [=] (Complex s, double q, double A)
        {
            // At s = 0 this gives A * A, the full gain, tending to 1 at high s.
            const auto w = s * std::sqrt (A);
            return (A * A + w * (A / q) + w * w) / den (w, q);
        },
        [=] (Complex s, double q, double A)
        {
            // This mirror shelf gives 1 at s = 0 and A * A at high s.
            const auto w = s / std::sqrt (A);
            return (1.0 + w * (A / q) + A * A * w * w) / den (w, q);
        },
        [=] (Complex s, double q, double) { return (s * s + 1.0) / den (s, q); },
        [=] (Complex s, double q, double) { return (s * s - s / q + 1.0) / den (s, q); },
        [=] (Complex s, double q, double A)
        {
            // Here the response runs from 1 / (A * A) at s = 0 to A * A at high s.
            const auto w = s / A;
            return (1.0 / (A * A) + w / q + A * A * w * w) / den (w, q);
        },
    };

    for (double fs : {44100.0, 96000.0, 192000.0})
        for (double cutoff : {500.0, 5000.0})
            for (auto [q, gain] : {std::pair{0.70710677, 4.0}, std::pair{2.5, 0.3}})
                for (int mode = 0; mode < 9; ++mode)
                {
                    Filter filter;
                    filter.setParameters (mode, 0, (float)cutoff, (float)q, (float)gain);
                    filter.prepare (512, 1, fs);
                    // The filter is rendered for 0.1 s, and responseAt treats that as the whole
                    // response.
                    const auto h = impulseOf (filter, (int)(fs * 0.1));
                    for (double ratio : {0.1, 0.7, 1.0, 1.4, 6.0})
                    {
                        const double f = cutoff * ratio;
                        const auto measured = responseAt (h, f, fs);
                        const auto expected =
                            prototypes[mode](Complex (0.0, warped (f, cutoff, fs)), q, std::sqrt (gain));
                        SCOPED_TRACE (::testing::Message() << "mode " << mode << " fs " << fs << " fc " << cutoff
                                                           << " q " << q << " f " << f);
                        // Near a zero, such as the notch centre, decibels are unstable, so a small
                        // absolute magnitude is required instead of a 0.02 dB match.
                        if (std::abs (expected) < 1.0e-3)
                            EXPECT_LT (std::abs (measured), 2.0e-3);
                        else
                            EXPECT_NEAR (decibels (std::abs (measured)), decibels (std::abs (expected)), 0.02);
                    }
                }
}

TEST (SaturatingStateVariableFilter, SaturationMatchesLinearAtSmallLevelsAndBoundsLargeOnes)
{
    for (int saturation : {1, 2})
        for (int mode : {0, 1, 2, 3})
        {
            Filter linear, saturating;
            for (auto* f : {&linear, &saturating})
            {
                f->setParameters (mode, f == &saturating ? saturation : 0, 2000.0f, 4.0f, 2.0f);
                f->prepare (512, 1, 48000.0);
            }
            for (int i = 0; i < 4800; ++i)
            {
                // A 1e-3 sine near the 2000 Hz cutoff with Q 4 is small enough that both
                // saturation settings must match the linear filter within 0.1 % plus 1e-6.
                const float x = 1.0e-3f * std::sin (2.0f * 3.1415927f * 1900.0f * (float)i / 48000.0f);
                const float a = linear.processSample (0, x), b = saturating.processSample (0, x);
                ASSERT_NEAR (b, a, 1.0e-6f + 1.0e-3f * std::abs (a)) << "saturation " << saturation << " mode " << mode;
            }

            // reset clears state from the quiet run so the loud run starts at rest.
            saturating.reset();
            float peak = 0.0f;
            for (int i = 0; i < 48000; ++i)
            {
                // Driven at amplitude 100, the output must stay finite and under 1000, and both
                // states within ±1, on every sample.
                const float x = 100.0f * std::sin (2.0f * 3.1415927f * 1900.0f * (float)i / 48000.0f);
                const float y = saturating.processSample (0, x);
                ASSERT_TRUE (std::isfinite (y));
                peak = std::max (peak, std::abs (y));
                ASSERT_LE (std::abs (saturating.s1[0]), 1.0f);
                ASSERT_LE (std::abs (saturating.s2[0]), 1.0f);
            }
            EXPECT_LT (peak, 1000.0f);
        }
}

TEST (SaturatingStateVariableFilter, ModeChangesCrossfadeOverTheRampAndUnknownModesFadeOut)
{
    Filter filter;
    filter.prepare (512, 1, 44100.0);
    filter.setMode (2);
    // The mode crossfade takes 0.05 s at 44.1 kHz, 2205 samples, so it is still running after 2204
    // and finished one sample later.
    EXPECT_EQ (filter.lowPassMix.getRampLengthSamples(), 2205);
    for (int i = 0; i < 2204; ++i)
    {
        filter.processSample (0, 0.0f);
        ASSERT_TRUE (filter.lowPassMix.isSmoothing (0)) << i;
    }
    filter.processSample (0, 0.0f);
    EXPECT_FALSE (filter.lowPassMix.isSmoothing (0));
    EXPECT_FALSE (filter.highPassMix.isSmoothing (0));

    // An unknown mode fades a steady signal to silence within 0.05 s.
    filter.setMode (0);
    for (int i = 0; i < 4410; ++i)
        filter.processSample (0, 1.0f);
    // Mode 9 is outside 0 to 8, so the steady input fades to within 1e-4 of silence over 2205
    // samples and is exactly zero afterwards.
    filter.setMode (9);
    float y = 0.0f;
    for (int i = 0; i < 2205; ++i)
        y = filter.processSample (0, 1.0f);
    EXPECT_NEAR (y, 0.0f, 1.0e-4f);
    EXPECT_EQ (filter.processSample (0, 1.0f), 0.0f);
}

TEST (SaturatingStateVariableFilter, BiquadCoefficientsReproduceTheBiquad)
{
    for (auto set : {strata::IirCoefficients<float>::makeLowPass (48000.0, 3000.0f, 1.5f),
                     strata::IirCoefficients<float>::makePeak (48000.0, 800.0f, 2.0f, 3.0f)})
    {
        Filter filter;
        filter.prepare (512, 1, 48000.0);
        // The five arguments come from a designed biquad, whose magnitude response the filter must
        // reproduce within 1e-4 at four frequencies.
        filter.setBiquadCoefficients (set.numerator[0], set.numerator[1], set.numerator[2], set.denominator[0],
                                      set.denominator[1]);
        // reset after loading the coefficients so the impulse response starts from zero state.
        filter.reset();
        const auto h = impulseOf (filter, 9600);
        for (double f : {100.0, 800.0, 3000.0, 12000.0})
            EXPECT_NEAR (std::abs (responseAt (h, f, 48000.0)), set.getMagnitudeResponse (f, 48000.0), 1.0e-4) << f;
    }

    Filter degenerate;
    degenerate.prepare (512, 1, 48000.0);
    degenerate.setBiquadCoefficients (1.0f, 0.0f, 0.0f, 0.0f, -1.0f); // P = M = 0
    degenerate.reset();
    // For these degenerate coefficients only finite output is required.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (std::isfinite (degenerate.processSample (0, 1.0f)));
}

TEST (SaturatingStateVariableFilter, BlockAndPerSamplePathsAgreeWhileGliding)
{
    Filter perSample, perBlock;
    for (auto* f : {&perSample, &perBlock})
    {
        f->setParameters (3, 2, 1500.0f, 1.2f, 3.0f);
        f->prepare (512, 2, 44100.0);
        // setMode after prepare starts a 2205-sample crossfade, so the split at sample 1000 falls
        // mid-glide, and both glide and state must carry across it.
        f->setMode (5);
    }
    juce::AudioBuffer<float> buffer (2, 5000);
    juce::Random random (9);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5000; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    const auto input = buffer;
    juce::dsp::AudioBlock<float> block (buffer);
    perBlock.process (block.getSubBlock (0, 1000));
    perBlock.process (block.getSubBlock (1000, 4000));
    for (int i = 0; i < 5000; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_FLOAT_EQ (buffer.getSample (c, i), perSample.processSample (c, input.getSample (c, i))) << i;
}
