/*
 * These tests check the chorus by what it does to sound. Two tones go in, and the phase gap
 * between them in short windows gives each channel's heard delay over time; the sweep's range,
 * rate and stereo relation are read from that track. Other tests run mode, model and rate changes,
 * including changes from another thread, and compare block, frame and per-sample processing. The
 * remaining tests check that the noise level leaves the output alone, that preparation sets the
 * filter cutoffs for each sample rate, and that nonsense settings or input still give finite
 * output. Most choruses are set up through prepareLikeTheProcessor.
 */
#include "engine/BbdChorus.h"
#include "tests/strata/dsp/ResponseMeasurement.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace nacre::test;

namespace
{

// The processor's preparation of its chorus.
void prepareLikeTheProcessor (BbdChorus& chorus, double fs, int mode, bool model, float rate)
{
    chorus.prepare (256, 2, fs);
    chorus.setBlockOption (false);
    chorus.setStageCount (256);
    chorus.setPhaseOffset (1.0f);
    chorus.setDepth (0.5f);
    // The tone cutoff stays at 6020 Hz unless the Nyquist frequency is at or below that. In that
    // case it sits 1 Hz under Nyquist, for example 5511.5 Hz at 11025 Hz.
    chorus.setToneCutoff (fs * 0.5 > 6020.0 ? 6020.0f : (float)(fs * 0.5 - 1.0));
    chorus.setMode (mode);
    chorus.setNoiseLevel (0.0034f);
    chorus.setRate (rate);
    chorus.setModel (model);
    chorus.reset();
}

// The heard delay over time, per channel, measured from the rendered sound: two tones 150 Hz
// apart go in, and the phase difference between them at the output is the delay (modulo 6.67 ms).
struct DelayTrack
{
    // The number of delay readings per second, one for each hop.
    double frameRate = 0.0;
    std::vector<double> left, right; // seconds
};

constexpr double toneA = 600.0, toneB = 750.0;

DelayTrack measureDelays (BbdChorus& chorus, double fs, double seconds)
{
    // Both channels get the same input and are processed alternately within each frame.
    const int total = (int)(fs * seconds);
    std::vector<float> out[2] = {std::vector<float> ((size_t)total), std::vector<float> ((size_t)total)};
    for (int n = 0; n < total; ++n)
    {
        const double t = n / fs;
        const float x = (float)(0.1 * std::sin (2.0 * pi * toneA * t) + 0.1 * std::sin (2.0 * pi * toneB * t));
        out[0][(size_t)n] = chorus.processSample (0, x);
        out[1][(size_t)n] = chorus.processSample (1, x);
    }

    // The window is one beat period of the two tones, 320 samples at 48 kHz. Each tone therefore
    // completes a whole number of cycles in it (4 and 5), so the two single-bin sums do not leak
    // into each other.
    const int window = (int)std::lround (fs / (toneB - toneA));
    // A quarter-window hop is 80 samples at 48 kHz, giving 600 readings per second.
    const int hop = window / 4;
    // The first 0.1 s of output is skipped. It includes the time the empty line needs before the
    // tones come through.
    const int skip = (int)(0.1 * fs);
    DelayTrack track;
    track.frameRate = fs / hop;
    for (int start = skip; start + window <= total; start += hop)
        for (int c = 0; c < 2; ++c)
        {
            std::complex<double> a (0.0), b (0.0);
            for (int n = start; n < start + window; ++n)
            {
                a += (double)out[c][(size_t)n] * std::polar (1.0, -2.0 * pi * toneA * n / fs);
                b += (double)out[c][(size_t)n] * std::polar (1.0, -2.0 * pi * toneB * n / fs);
            }
            const double period = 1.0 / (toneB - toneA);
            // A delay τ turns each tone's phase by −2π f τ, so the phase of b relative to a is
            // −2π·150·τ. Dividing recovers τ, but only modulo one 6.67 ms period.
            double delay = -std::arg (b * std::conj (a)) / (2.0 * pi * (toneB - toneA));
            // arg yields delays in about ±3.33 ms. Adding a period before fmod moves them into [0,
            // period); for example, −1 ms becomes 5.67 ms.
            delay = std::fmod (delay + period, period);
            (c == 0 ? track.left : track.right).push_back (delay);
        }
    return track;
}

// Counts upward crossings of the midpoint between the track's minimum and maximum. The counter
// re-arms only after the track falls below its lower quarter, so jitter around the midpoint cannot
// count twice. The rate is the number of whole cycles between the first and last crossing divided
// by the time between them. With fewer than two crossings the result is 0.
double sweepRate (const std::vector<double>& delays, double frameRate)
{
    const auto [lo, hi] = std::minmax_element (delays.begin(), delays.end());
    const double middle = 0.5 * (*lo + *hi), rearm = *lo + 0.25 * (*hi - *lo);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    bool armed = false;
    for (size_t k = 1; k < delays.size(); ++k)
    {
        armed = armed || delays[k - 1] < rearm;
        if (armed && delays[k - 1] < middle && delays[k] >= middle)
        {
            armed = false;
            // This gives the fractional frame of the crossing. For example, values 0.9 and 1.1
            // around a middle of 1.0 at k = 5 put the crossing at frame 4.5.
            const double at = (double)(k - 1) + (middle - delays[k - 1]) / (delays[k] - delays[k - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // For example, three crossings 1200 frames apart at 600 frames per second give 2 cycles in 2
    // s, which is 1 Hz.
    return crossings > 1 ? (crossings - 1) * frameRate / (last - first) : 0.0;
}

// The chain's own filters add a small constant delay (about 0.05 ms) to the line's.
constexpr double delayTolerance = 0.12e-3;

} // namespace

// For each mode and model, on both channels, the measured range must match the expected bounds
// within the tolerance, the swing within 4 % and the sweep rate within 2 %.
TEST (BbdChorus, MeasuredSweepRangeAndRateMatchEachModeAndModel)
{
    struct Case
    {
        int mode;
        bool model;
        double minimum, maximum, rate;
    };
    // Modes 0 and 1 share the 1.66–5.35 ms range and differ only in rate. Mode 2 has a narrow
    // 3.3–3.7 ms range and a far faster sweep. Each model-on case sweeps faster than its model-off
    // counterpart.
    const Case cases[] = {
        {0, false, 1.66e-3, 5.35e-3, 0.4},  {0, true, 1.66e-3, 5.35e-3, 0.513}, {1, false, 1.66e-3, 5.35e-3, 0.67},
        {1, true, 1.66e-3, 5.35e-3, 0.863}, {2, false, 3.3e-3, 3.7e-3, 8.06},   {2, true, 3.3e-3, 3.7e-3, 9.75},
    };
    const double fs = 48000.0;

    for (const auto& c : cases)
    {
        BbdChorus chorus;
        prepareLikeTheProcessor (chorus, fs, c.mode, c.model, 0.5f);
        // 0.2 s plus 2.2 cycles is rendered, so the track spans a little more than two cycles
        // after the skipped 0.1 s.
        const auto track = measureDelays (chorus, fs, 0.2 + 2.2 / c.rate);
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " model " << c.model);

        for (const auto* delays : {&track.left, &track.right})
        {
            const auto [lo, hi] = std::minmax_element (delays->begin(), delays->end());
            EXPECT_NEAR (*lo, c.minimum, delayTolerance);
            EXPECT_NEAR (*hi, c.maximum, delayTolerance);
            EXPECT_NEAR (*hi - *lo, c.maximum - c.minimum, 0.04 * (c.maximum - c.minimum));
            EXPECT_NEAR (sweepRate (*delays, track.frameRate), c.rate, 0.02 * c.rate);
        }
    }
}

TEST (BbdChorus, StereoChannelsSweepInOppositionOrTogether)
{
    const double fs = 48000.0;
    for (int mode : {0, 1, 2})
    {
        BbdChorus chorus;
        prepareLikeTheProcessor (chorus, fs, mode, false, 0.5f);
        // Modes 0 and 1 sweep slowly enough to need 2 s; mode 2 needs only 0.6 s.
        const auto track = measureDelays (chorus, fs, mode == 2 ? 0.6 : 2.0);
        const auto& l = track.left;
        const auto& r = track.right;

        if (mode == 2)
        {
            // In mode 2 the two tracks must agree frame by frame within 0.01 ms.
            for (size_t k = 0; k < l.size(); ++k)
                ASSERT_NEAR (l[k], r[k], 0.01e-3) << k;
            continue;
        }

        // The geometric sweeps of the two channels mirror each other: left·right is constant.
        const double product = 1.66e-3 * 5.35e-3;
        // At the frame where the left delay is shortest, the right delay must be at its longest.
        const auto shortestLeft = std::min_element (l.begin(), l.end()) - l.begin();
        const auto longestRight = *std::max_element (r.begin(), r.end());
        EXPECT_NEAR (r[(size_t)shortestLeft], longestRight, 0.1e-3) << mode;
        // The check runs on every seventh frame. The log-space sweeps put the two channels at g
        // and 1 − g, since the triangle shifted by π is negated. Because the delay is proportional
        // to 1/clock, the logs of the two delays sum to log(minimum·maximum).
        for (size_t k = 0; k < l.size(); k += 7)
            EXPECT_NEAR (l[k] * r[k] / product, 1.0, 0.1) << mode << " frame " << k;
    }
}

TEST (BbdChorus, RateControlScalesTheSweepRate)
{
    const double fs = 48000.0;
    // Rate control values 0, 0.5 and 1 must scale mode 2's 8.06 Hz sweep by 0.1, 1 and 4.
    for (auto [value, factor] : {std::pair{0.0f, 0.1}, std::pair{0.5f, 1.0}, std::pair{1.0f, 4.0}})
    {
        BbdChorus chorus;
        prepareLikeTheProcessor (chorus, fs, 2, false, value);
        const double expected = 8.06 * factor;
        // 2.5 cycles plus 0.2 s are rendered, so the slowest case (0.806 Hz) runs about 3.3 s.
        const auto track = measureDelays (chorus, fs, 0.2 + 2.5 / expected);
        EXPECT_NEAR (sweepRate (track.left, track.frameRate), expected, 0.02 * expected) << value;
    }

    // Before the first rate setting the factor is 0.5.
    BbdChorus untouched;
    // This chorus is set up without setRate or setModel. The expected 9.75 Hz is mode 2's model-on
    // rate from the sweep test, halved.
    untouched.prepare (256, 2, fs);
    untouched.setStageCount (256);
    untouched.setDepth (0.5f);
    untouched.setMode (2);
    untouched.reset();
    const auto track = measureDelays (untouched, fs, 0.7);
    EXPECT_NEAR (sweepRate (track.left, track.frameRate), 9.75 * 0.5, 0.1);

    EXPECT_FLOAT_EQ (BbdChorus::rateFactorFor (0.0f), 0.1f);
    EXPECT_FLOAT_EQ (BbdChorus::rateFactorFor (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (BbdChorus::rateFactorFor (1.0f), 4.0f);
}

TEST (BbdChorus, SettingChangesRealignTheRightPhase)
{
    BbdChorus chorus;
    prepareLikeTheProcessor (chorus, 44100.0, 0, false, 0.5f);
    // Channels alternate here so both LFOs advance the same number of times.
    for (int i = 0; i < 1000; ++i)
        chorus.processSample (i & 1, 0.0f);
    // remainder folds the difference into [−π, π], so both π and −π read as opposition.
    auto offset = [&] { return std::remainder (chorus.getLfoPhase (1) - chorus.getLfoPhase (0), 2.0 * pi); };
    EXPECT_NEAR (std::abs (offset()), pi, 1.0e-3);

    // Each mode change must realign the right phase: in mode 2 it joins the left, and in mode 1 it
    // returns to half a cycle away.
    chorus.setMode (2);
    chorus.processSample (0, 0.0f);
    EXPECT_NEAR (std::abs (offset()), 0.0, 2.0e-3); // one increment apart after channel 0 advanced
    chorus.setMode (1);
    chorus.processSample (0, 0.0f);
    EXPECT_NEAR (std::abs (offset()), pi, 1.0e-3);
}

TEST (BbdChorus, NoiseLevelNeverChangesTheOutput)
{
    BbdChorus quiet, noisy;
    prepareLikeTheProcessor (quiet, 44100.0, 0, true, 0.7f);
    prepareLikeTheProcessor (noisy, 44100.0, 0, true, 0.7f);
    // The noise level is stored and read back, but the bit-exact comparison below requires that it
    // never reaches the output.
    noisy.setNoiseLevel (0.25f);
    EXPECT_EQ (noisy.getNoiseLevel(), 0.25f);
    for (int i = 0; i < 4410; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float x = std::sin ((float)i * 0.03f);
            ASSERT_EQ (quiet.processSample (c, x), noisy.processSample (c, x));
        }
}

TEST (BbdChorus, LowSampleRatesLowerTheCutoffsUntilPreparedHigherAgain)
{
    BbdChorus chorus;
    chorus.prepare (256, 2, 22050.0);
    // At 22050 Hz the two upper cutoffs sit at 11024 Hz, 1 Hz under Nyquist. Preparing again at 48
    // kHz must restore 14500 and 18000 Hz, so the lowering does not carry over.
    auto cutoffs = chorus.getFilterCutoffs();
    EXPECT_FLOAT_EQ (cutoffs[0], 15.915494f);
    EXPECT_FLOAT_EQ (cutoffs[1], 7234.3154f);
    EXPECT_FLOAT_EQ (cutoffs[2], 11024.0f);
    EXPECT_FLOAT_EQ (cutoffs[3], 11024.0f);

    chorus.prepare (256, 2, 48000.0);
    cutoffs = chorus.getFilterCutoffs();
    EXPECT_FLOAT_EQ (cutoffs[2], 14500.0f);
    EXPECT_FLOAT_EQ (cutoffs[3], 18000.0f);
}

TEST (BbdChorus, StaysFiniteAndBoundedAtEverySetting)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (double fs : {22050.0, 48000.0, 192000.0})
        for (int mode : {0, 1, 2})
            for (bool model : {false, true})
                for (float rate : {0.0f, 1.0f})
                {
                    BbdChorus chorus;
                    prepareLikeTheProcessor (chorus, fs, mode, model, rate);
                    // Each mode and model pair gets its own seed. The input noise spans ±4, well
                    // into the saturation.
                    juce::Random random (mode * 7 + (int)model);
                    const int total = (int)(fs * 0.15);
                    for (int n = 0; n < total; ++n)
                        for (int c = 0; c < 2; ++c)
                        {
                            const float y = chorus.processSample (c, random.nextFloat() * 8.0f - 4.0f);
                            ASSERT_TRUE (std::isfinite (y));
                            // The bound 1.4126 sits just above the 1.4125376 output gain of the
                            // reference chain.
                            ASSERT_LE (std::abs (y), 1.4126f) << fs << " " << mode;
                        }
                }

    // Nonsense from a caller gets a usable chorus, not NaN.
    BbdChorus chorus;
    prepareLikeTheProcessor (chorus, 44100.0, 0, false, 0.5f);
    // A NaN rate and phase offset, an unknown mode, a negative depth, zero stages and an extreme
    // tone cutoff, plus a NaN input at n = 100, must all still leave the output finite.
    chorus.setRate (nan);
    chorus.setMode (7);
    chorus.setDepth (-3.0f);
    chorus.setStageCount (0);
    chorus.setPhaseOffset (nan);
    chorus.setToneCutoff (1.0e9f);
    for (int n = 0; n < 4410; ++n)
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (std::isfinite (chorus.processSample (c, n == 100 ? nan : 0.5f)));
    // Next, depth and stage count are pushed far beyond any usable value.
    chorus.setDepth (1.0e9f);
    chorus.setStageCount (100000);
    for (int n = 0; n < 4410; ++n)
        ASSERT_TRUE (std::isfinite (chorus.processSample (n & 1, 0.5f)));

    BbdChorus unprepared;
    unprepared.reset();
    unprepared.setPhaseOffset (1.0f);
    unprepared.setMode (1);
    // Without prepare, processing returns 0, even for channel index 5.
    EXPECT_EQ (unprepared.processSample (0, 1.0f), 0.0f);
    EXPECT_EQ (unprepared.processSample (5, 1.0f), 0.0f);
}

// Mode and model switches move the delay within a few milliseconds but never jump it, so the
// waveform stays continuous: the steepest step stays close to that of the steady sweeps.
TEST (BbdChorus, SwitchingModesWhileRunningDoesNotClick)
{
    const double fs = 48000.0;
    // Finds the largest absolute step between consecutive outputs on either channel, ignoring the
    // first 0.1 s. atSample runs before each frame, so settings can change mid-stream.
    auto steepestStep = [&] (BbdChorus& chorus, int samples, const std::function<void (int)>& atSample)
    {
        float previous[2] = {0.0f, 0.0f}, steepest = 0.0f;
        for (int n = 0; n < samples; ++n)
        {
            atSample (n);
            const float x = 0.3f * (float)std::sin (2.0 * pi * 220.0 * n / fs);
            for (int c = 0; c < 2; ++c)
            {
                const float y = chorus.processSample (c, x);
                if (n > (int)(0.1 * fs))
                    steepest = std::max (steepest, std::abs (y - previous[c]));
                previous[c] = y;
            }
        }
        return steepest;
    };

    // The steady reference is the steepest step across all six mode and model pairs over 1.5 s of
    // a 220 Hz tone, with no switching.
    float steady = 0.0f;
    for (int mode : {0, 1, 2})
        for (bool model : {false, true})
        {
            BbdChorus chorus;
            prepareLikeTheProcessor (chorus, fs, mode, model, 0.5f);
            steady = std::max (steady, steepestStep (chorus, (int)(fs * 1.5), [] (int) {}));
        }

    BbdChorus chorus;
    prepareLikeTheProcessor (chorus, fs, 0, false, 0.5f);
    // The chorus switches every 0.23 s (11040 samples) through the eight entries of modes. Nine
    // intervals are rendered, the last one after the final switch, and the model is on for k = 0,
    // 3 and 6.
    const int switchEvery = (int)(0.23 * fs);
    const int modes[] = {2, 1, 2, 0, 1, 0, 2, 0};
    const float switching = steepestStep (chorus, switchEvery * 9,
                                          [&] (int n)
                                          {
                                              if (n > 0 && n % switchEvery == 0)
                                              {
                                                  const int k = n / switchEvery - 1;
                                                  chorus.setMode (modes[k]);
                                                  chorus.setModel (k % 3 == 0);
                                              }
                                          });
    // Switching may make the waveform at most 30 % steeper than the steepest steady sweep.
    EXPECT_LT (switching, 1.3f * steady) << "steady " << steady;
}

TEST (BbdChorus, BlockFormMatchesPerSampleProcessingOfTheMonoSum)
{
    BbdChorus perSample, perBlock;
    prepareLikeTheProcessor (perSample, 44100.0, 0, false, 0.5f);
    prepareLikeTheProcessor (perBlock, 44100.0, 0, false, 0.5f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::Random random (4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    // The copy is taken before processBlock overwrites the buffer in place.
    const auto input = buffer;
    // Both output channels must equal per-sample processing of the mean of the two inputs.
    perBlock.processBlock (juce::dsp::AudioBlock<float> (buffer));

    // The block form runs channel 0 through the block, then channel 1.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
        {
            const float mono = 0.5f * (input.getSample (0, i) + input.getSample (1, i));
            ASSERT_FLOAT_EQ (buffer.getSample (c, i), perSample.processSample (c, mono)) << c << " " << i;
        }
}

// Mode, model and rate are published from another thread through the changed flag; the audio
// thread ends up with the last values written.
TEST (BbdChorus, SettingsFromAnotherThreadReachTheAudioThread)
{
    BbdChorus chorus;
    prepareLikeTheProcessor (chorus, 48000.0, 0, false, 0.5f);
    // done marks the writer's last values. processed makes sure the audio side runs at least 1000
    // frames whatever the scheduling.
    std::atomic<bool> done{false};
    std::atomic<int> processed{0};
    std::thread writer (
        [&]
        {
            // Goes on until the audio thread has run a while too, however the two are scheduled.
            for (int i = 0; i < 2000 || processed.load() < 1000; ++i)
            {
                chorus.setMode (i % 3);
                chorus.setModel ((i & 1) != 0);
                chorus.setRate ((float)(i % 11) / 10.0f);
            }
            // The final values are mode 2, model off and rate 1, which gives factor 4.
            chorus.setMode (2);
            chorus.setModel (false);
            chorus.setRate (1.0f);
            done.store (true);
        });
    while (!done.load() || processed.load() < 1000)
    {
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (std::isfinite (chorus.processSample (c, 0.1f)));
        ++processed;
    }
    writer.join();

    // One more sample per channel after the join lets the audio side take up the final values.
    chorus.processSample (0, 0.0f);
    chorus.processSample (1, 0.0f);
    // I+II: both channels in phase, up to the one step by which channel 0 may lead or lag
    // depending on which channel's call picked up the change.
    const double step = 2.0 * pi * 8.06 * 4.0 / 48000.0;
    // step is one LFO increment for mode 2, model off, at factor 4: 2π·8.06·4/48000 ≈ 0.00422 rad.
    EXPECT_LE (std::abs (std::remainder (chorus.getLfoPhase (0) - chorus.getLfoPhase (1), 2.0 * pi)), step + 1.0e-9);
    EXPECT_FLOAT_EQ (chorus.getRateFactor(), 4.0f);
    const double before = chorus.getLfoPhase (0);
    chorus.processSample (0, 0.0f);
    // Channel 0's phase must then advance by exactly that increment per sample.
    EXPECT_NEAR (std::remainder (chorus.getLfoPhase (0) - before, 2.0 * pi), step, 1.0e-6);
}

// The per-sample and per-frame forms get the same changes, every tenth block starting at block 5.
// They must agree bit for bit over 60 blocks of 256 frames.
TEST (BbdChorus, BlockFramesMatchSampleBySampleWithChangesBetweenBlocks)
{
    // At 96 kHz the clock-tracking filters move on most samples, at 44.1 kHz they mostly rest at their ceiling.
    for (const double fs : {44100.0, 96000.0})
    {
        BbdChorus bySample, byFrame;
        prepareLikeTheProcessor (bySample, fs, 0, true, 0.3f);
        prepareLikeTheProcessor (byFrame, fs, 0, true, 0.3f);
        uint32_t seed = 1;
        for (int block = 0; block < 60; ++block)
        {
            if (block % 10 == 5)
                for (auto* chorus : {&bySample, &byFrame})
                {
                    chorus->setMode (block / 10 % 3);
                    chorus->setModel (block % 20 == 5);
                    chorus->setRate ((float)(block % 7) / 6.0f);
                }
            byFrame.beginBlock();
            for (int i = 0; i < 256; ++i)
            {
                // A linear congruential generator gives both forms the same input. The left input
                // spans about ±0.86, and the right is a scaled, offset copy of it.
                seed = seed * 1664525u + 1013904223u;
                const float left = (float)(int32_t)seed * 4.0e-10f, right = 0.7f * left + 0.1f;
                const float expectedLeft = bySample.processSample (0, left);
                const float expectedRight = bySample.processSample (1, right);
                float wetLeft, wetRight;
                byFrame.processFrame (left, right, wetLeft, wetRight);
                ASSERT_EQ (wetLeft, expectedLeft) << fs << " Hz, block " << block << ", frame " << i;
                ASSERT_EQ (wetRight, expectedRight) << fs << " Hz, block " << block << ", frame " << i;
            }
        }
    }
}
