/*
 * Checks strata::MultichannelLfo by pulling values one getNextValue call at a time and measuring
 * them. estimateSine measures frequency and peak, and the positions of minima, maxima and held
 * levels show phase offsets and skew. Each channel has its own phase, kept in [0, 2π), while rate,
 * waveform, skew and depth are set for the whole object. The sine waveform is the negated cosine
 * of the phase, so it starts at -1.
 */
#include "strata/dsp/MultichannelLfo.h"
#include "tests/strata/dsp/ResponseMeasurement.h"

#include <gtest/gtest.h>

using Lfo = strata::MultichannelLfo<float>;
using nacre::test::pi;

namespace
{

// Pulls numSamples consecutive values from one channel, advancing only that channel's phase.
std::vector<float> render (Lfo& lfo, int channel, int numSamples)
{
    std::vector<float> out ((size_t)numSamples);
    for (auto& v : out)
        v = lfo.getNextValue (channel);
    return out;
}

} // namespace

TEST (MultichannelLfo, MeasuredFrequencyMatchesTheRateForEveryWaveform)
{
    for (double fs : {44100.0, 96000.0})
        for (int waveform = 0; waveform < 4; ++waveform)
            for (float rate : {0.4f, 7.0f, 93.0f})
            {
                Lfo lfo;
                lfo.prepare (512, 1, fs);
                lfo.setWaveform (waveform);
                lfo.setRate (rate);
                // Renders at least 5 s or 3.5 cycles, whichever is longer, so 0.4 Hz gets 8.75 s
                // and estimateSine sees several upward crossings.
                const auto out = render (lfo, 0, (int)(fs * std::max (5.0, 3.5 / rate)));
                const auto measured = nacre::test::estimateSine (out.data(), (int)out.size(), fs);
                // Frequency must be within 0.2 % and peak within 0.001 of 1 for every waveform.
                EXPECT_NEAR (measured.frequency, rate, rate * 2.0e-3) << "waveform " << waveform << " fs " << fs;
                EXPECT_NEAR (measured.amplitude, 1.0, 1.0e-3);
            }
}

TEST (MultichannelLfo, ChannelPhaseOffsetsShowAsTimeShifts)
{
    const double fs = 48000.0;
    Lfo lfo;
    lfo.prepare (512, 3, fs);
    lfo.setRate (10.0f); // 4800 samples per cycle
    lfo.resetPhase (0.0);
    lfo.setPhase (1, pi / 2.0);
    lfo.setPhase (2, pi);

    std::vector<std::vector<float>> out (3);
    for (int i = 0; i < 9600; ++i)
        for (int c = 0; c < 3; ++c)
            out[(size_t)c].push_back (lfo.getNextValue (c));

    // Channel c reaches the minimum of the sine (-1) c quarter periods earlier.
    for (int c = 0; c < 3; ++c)
    {
        const auto& x = out[(size_t)c];
        // The search starts at index 1, skipping channel 0's minimum at sample 0 so the one at
        // 4800 is found; channels 1 and 2 expect 3600 and 2400.
        const auto lowest = std::min_element (x.begin() + 1, x.begin() + 4801) - x.begin();
        EXPECT_NEAR ((double)lowest, c == 0 ? 4800.0 : 4800.0 - 1200.0 * c, 1.0) << c;
    }
}

TEST (MultichannelLfo, SkewBendsTheMeasuredShape)
{
    const double fs = 40000.0;
    for (float skew : {0.25f, 0.5f, 0.8f})
    {
        Lfo square;
        square.prepare (512, 1, fs);
        square.setRate (4.0f); // 10000 samples per cycle
        square.setWaveform (3);
        square.setSkew (skew);
        const auto out = render (square, 0, 20000);
        // The square sits exactly at 1.0 while high, so counting those samples over the first
        // 10000-sample cycle measures its duty; skew 0.25 expects 2500.
        const auto high = std::count (out.begin(), out.begin() + 10000, 1.0f);
        EXPECT_NEAR ((double)high, 10000.0 * skew, 2.0) << skew;

        Lfo triangle;
        triangle.prepare (512, 1, fs);
        triangle.setRate (4.0f);
        triangle.setWaveform (1);
        triangle.setSkew (skew);
        const auto tri = render (triangle, 0, 10000);
        // The triangle rises from -1 to its peak at skew times the cycle, e.g. sample 8000 for
        // skew 0.8.
        const auto peak = std::max_element (tri.begin(), tri.end()) - tri.begin();
        EXPECT_NEAR ((double)peak, 10000.0 * skew, 1.0) << skew;
        EXPECT_EQ (tri[0], -1.0f);
    }
}

TEST (MultichannelLfo, DepthJumpsUntilResetPhaseThenGlides)
{
    Lfo lfo;
    // Untouched and unprepared, the output is depth 1 times the sine at phase 0.
    EXPECT_EQ (lfo.getNextValue (0), -1.0f);

    lfo.setWaveform (3); // constant +1 for the first half cycle at 1 Hz
    lfo.setPhase (0, 0.0);
    lfo.setDepth (0.5f);
    // Before any resetPhase, a depth change applies immediately, giving 0.5.
    EXPECT_EQ (lfo.getNextValue (0), 0.5f);

    lfo.resetPhase (0.0);
    lfo.setDepth (1.0f);
    std::vector<float> out = render (lfo, 0, 2300);
    EXPECT_LT (out[2203], 1.0f);
    // After resetPhase the depth glides from 0.5 to 1 over 2205 samples: index 2204 is within 1e-4
    // of 1 and index 2205 equals 1.
    EXPECT_NEAR (out[2204], 1.0f, 1.0e-4f);
    EXPECT_EQ (out[2205], 1.0f);
    EXPECT_EQ (lfo.getDepth(), 1.0f);

    lfo.prepare (512, 0, 44100.0);
    // prepare with zero channels must leave the depth alone.
    EXPECT_EQ (lfo.getDepth(), 1.0f);
}

TEST (MultichannelLfo, PhaseClampsAndFastRatesWrap)
{
    Lfo lfo;
    lfo.setPhase (0, -1.0);
    // setPhase clamps into [0, 2π], and a stored 2π wraps below it on the next value.
    EXPECT_EQ (lfo.getPhase (0), 0.0);
    lfo.setPhase (0, 7.0);
    EXPECT_EQ (lfo.getPhase (0), 2.0 * pi);
    lfo.getNextValue (0);
    EXPECT_LT (lfo.getPhase (0), 2.0 * pi);

    // At 1 MHz each step spans many cycles, but the output must stay finite and the phase inside
    // [0, 2π).
    lfo.setRate (1.0e6f);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_TRUE (std::isfinite (lfo.getNextValue (0)));
        EXPECT_GE (lfo.getPhase (0), 0.0);
        EXPECT_LT (lfo.getPhase (0), 2.0 * pi);
    }
}

TEST (MultichannelLfo, BlockAndPerSamplePathsAgree)
{
    Lfo perSample, perBlock;
    for (auto* lfo : {&perSample, &perBlock})
    {
        lfo->prepare (512, 2, 48000.0);
        lfo->setRate (3.0f);
        lfo->setWaveform (1);
        lfo->setSkew (0.3f);
        lfo->resetPhase (0.5);
        lfo->setPhase (1, 2.0);
        lfo->setDepth (0.25f);
    }
    juce::AudioBuffer<float> buffer (2, 4000);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);
    // The buffer starts silent, so after blocks of 1000 and 3000 it must equal the per-sample
    // outputs, which tests continuity across the boundary.
    perBlock.process (block.getSubBlock (0, 1000));
    perBlock.process (block.getSubBlock (1000, 3000));
    for (int i = 0; i < 4000; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_FLOAT_EQ (buffer.getSample (c, i), perSample.getNextValue (c)) << i;
}

TEST (MultichannelLfo, SineFollowsTheCosineBackwardsStillAndFarAboveTheSampleRate)
{
    const double fs = 44100.0;
    for (float rate : {-10.0f, -0.37f, -3.0e7f, 0.0f, 2.5e5f, 3.0e7f})
    {
        Lfo lfo;
        lfo.prepare (512, 1, fs);
        lfo.setRate (rate);
        // The expected value is -cos (n * increment), computed in double, for negative, zero and
        // very fast rates; 3e7 Hz is about 680 times the sample rate.
        const double increment = (double)rate * 2.0 * pi / fs;
        double worst = 0.0;
        for (int n = 0; n < 44100; ++n)
        {
            worst = std::max (worst, std::abs ((double)lfo.getNextValue (0) + std::cos (n * increment)));
            ASSERT_GE (lfo.getPhase (0), 0.0) << rate;
            ASSERT_LT (lfo.getPhase (0), 2.0 * pi) << rate;
        }
        EXPECT_LT (worst, 1.0e-6) << rate;
    }

    // The other waveforms stay within their range backwards too.
    for (int waveform = 1; waveform < 4; ++waveform)
    {
        Lfo lfo;
        lfo.setWaveform (waveform);
        lfo.setRate (-7.0f);
        for (float v : render (lfo, 0, 20000))
            ASSERT_LE (std::abs (v), 1.0f) << waveform;
    }
}
