/*
 * Exercises the echo effect: the rate-to-delay-time law in free and tempo-synced modes, the
 * measured delay of an impulse, the feedback gain law and its saturation, mix and enable handling,
 * the ring-size limit, tempo validation, clearing and extreme settings. makeEcho applies the
 * settings between two prepare calls so ramped parameters start at their targets. Most tests then
 * run whole buffers through runEffect and inspect either the output or members such as writeIndex,
 * ring and levelWobble.
 */
#include "EffectTestSupport.h"
#include "engine/EchoEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace
{
std::unique_ptr<EchoEffect> makeEcho (double sampleRate, float rate, bool sync, float feedback, double bpm = 120.0)
{
    auto echo = std::make_unique<EchoEffect>();
    echo->prepare (sampleRate);
    echo->setTempo (bpm);
    echo->setRate (rate, sync);
    echo->setFeedback (feedback);
    echo->setEnabled (true);
    echo->prepare (sampleRate); // snaps the ramps to their targets
    return echo;
}

// Positions of the largest output peak in successive windows of the given length after the dry hit.
int peakIndex (const std::vector<float>& x, int from, int to)
{
    // Ties keep the earlier index because the comparison is strict. An empty range returns from.
    int best = from;
    for (int i = from; i < to && i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}
} // namespace

TEST (EchoEffect, RateLaw)
{
    struct Case
    {
        float value;
        bool sync;
        double bpm;
        float seconds;
    };
    // Free values run from 1 s at 0 down to 1 ms at 1. Synced times scale with 60/bpm, so 0.36
    // gives 0.5 s at 120 bpm and 1 s at 60 bpm, and synced 0 at 120 bpm gives 4 s.
    const Case cases[] = {
        { 0.5f, false, 120.0, 0.5005f }, { 1.0f, false, 120.0, 0.001f },   { 0.0f, false, 120.0, 1.0f },
        { 0.36f, true, 120.0, 0.5f },    { 0.0f, true, 120.0, 4.0f },      { 0.36f, true, 60.0, 1.0f },
        { 0.5f, true, 120.0, 0.25f },    { 1.0f, true, 120.0, 0.0208f },
    };
    for (const auto& c : cases)
    {
        EchoEffect echo;
        echo.setTempo (c.bpm);
        echo.setRate (c.value, c.sync);
        EXPECT_NEAR (echo.getDelayTime(), c.seconds, 1.0e-5f) << c.value << " sync " << c.sync << " bpm " << c.bpm;
    }

    EchoEffect echo;
    echo.setRate (0.0f, false);
    echo.setTempo (100.0);
    EXPECT_NEAR (echo.getDelayTime(), 0.999001f, 1.0e-6f) << "a tempo change recomputes from the stored rate";
}

TEST (EchoEffect, MeasuredDelayEqualsTheSyncedNoteLength)
{
    struct Case
    {
        double sampleRate, bpm;
        float rate; // sync index = rate * 20
        double beats;
    };
    const Case cases[] = {
        { 44100.0, 120.0, 0.5f, 0.5 },
        { 48000.0, 90.0, 0.36f, 1.0 },
        { 96000.0, 140.0, 0.45f, 0.6668 },
        { 192000.0, 120.0, 0.5f, 0.5 },
    };
    for (const auto& c : cases)
    {
        auto echo = makeEcho (c.sampleRate, c.rate, true, 0.0f, c.bpm);
        EffectControls controls (1.0f, 1.0f);
        // Expected position in samples. For example, 0.5 beats at 120 bpm and 44.1 kHz is 0.25 s,
        // or 11025 samples.
        const double expected = 60.0 / c.bpm * c.beats * c.sampleRate;
        // Half a delay of headroom keeps the first repeat well inside the buffer.
        std::vector<float> left ((size_t) (expected * 1.5), 0.0f), right = left;
        left[0] = right[0] = 0.5f;
        runEffect (*echo, left, right, controls);
        // Starting the search at sample 10 keeps the impulse at sample 0 out of it.
        const int found = peakIndex (left, 10, (int) left.size());
        // The time wobble moves the delay by up to 0.8 ms; the input filters add a little delay.
        EXPECT_NEAR (found, expected, 0.0015 * c.sampleRate) << c.sampleRate << " Hz, " << c.bpm << " bpm";
    }
}

namespace
{
// Mean level ratio of successive repeats of a 1 kHz burst.
float repeatRatio (float feedback)
{
    const double rate = 48000.0;
    auto echo = makeEcho (rate, 0.9f, false, feedback); // 0.1009 s
    // The level wobble changes each repeat's gain by up to a tenth at random: hold it still to see the law.
    echo->levelWobble.amountRamp.setValueWithoutRamp (0.0f);
    EffectControls controls (1.0f, 1.0f);
    // 0.1009 s at 48 kHz truncates to 4843 samples.
    const int delay = (int) (0.1009 * rate);
    // Six delays long, so the three measured repeats fit with room to spare.
    std::vector<float> left ((size_t) delay * 6, 0.0f);
    // 480 samples is 10 ms of 1 kHz at 48 kHz, at amplitude 0.25.
    auto burst = sine (1000.0, rate, 480, 0.25f);
    std::copy (burst.begin(), burst.end(), left.begin());
    auto right = left;
    runEffect (*echo, left, right, controls);

    std::vector<float> peaks;
    // Three repeats stay well above the saturation's dither noise.
    for (int r = 1; r <= 3; ++r)
    {
        float peak = 0.0f;
        // The window runs from 200 samples before each nominal repeat to 900 after it. That covers
        // the 480-sample burst plus the time wobble and filter delay.
        for (int i = r * delay - 200; i < r * delay + 900; ++i)
            peak = std::max (peak, std::abs (left[(size_t) i]));
        peaks.push_back (peak);
    }
    // The third repeat over the first spans two feedback passes, so the square root gives the
    // ratio per repeat. For example, peaks of 0.2 and 0.05 give sqrt(0.25) = 0.5.
    return std::sqrt (peaks.back() / peaks.front());
}
} // namespace

TEST (EchoEffect, FeedbackDecaysByItsLaw)
{
    // Per repeat: the feedback gain 1.15 * v^2, the slope of the error-function saturation at small
    // levels (2 / sqrt(pi)) and the three filters' gain at 1 kHz (slightly above 1 at Q = 1).
    const float half = repeatRatio (0.5f);
    // The product is about 0.2875 · 1.128 · 1.08 ≈ 0.350 at v = 0.5.
    EXPECT_NEAR (half, 1.15f * 0.25f * 1.1283792f * 1.08f, 0.04f);
    // 0.25 / 0.1225 ≈ 2.04. The looser tolerance absorbs the saturation and filter terms, which
    // cancel only approximately.
    EXPECT_NEAR (half / repeatRatio (0.35f), 0.25f / (0.35f * 0.35f), 0.08f) << "the gain follows the square";
}

TEST (EchoEffect, FeedbackAboveUnityIsHeldBySaturation)
{
    // At feedback 1 the loop gain exceeds 1 (1.15 times the saturation slope), so only the
    // saturation keeps four seconds of a loud sine within ±2.
    auto echo = makeEcho (44100.0, 0.95f, false, 1.0f);
    EffectControls controls (1.0f, 1.0f);
    auto left = sine (220.0, 44100.0, 44100 * 4, 0.9f);
    auto right = left;
    runEffect (*echo, left, right, controls);
    EXPECT_TRUE (finiteAndBounded (left, 2.0f));
    EXPECT_TRUE (finiteAndBounded (right, 2.0f));
}

TEST (EchoEffect, MixEndsAndDisabledBlocks)
{
    auto input = sine (440.0, 44100.0, 4096);
    {
        // Even with 0.8 feedback and a short delay, mix 0 must return the input bit for bit.
        auto echo = makeEcho (44100.0, 0.99f, false, 0.8f);
        EffectControls controls (0.0f, 1.0f);
        auto left = input, right = input;
        runEffect (*echo, left, right, controls);
        EXPECT_EQ (left, input) << "mix 0 passes the input";
    }
    {
        auto echo = makeEcho (44100.0, 0.99f, false, 0.8f);
        EffectControls controls (1.0f, 0.0f);
        auto left = input, right = input;
        // A disabled block must not write into the ring, so the write position stays put.
        const int writeIndexBefore = echo->writeIndex;
        runEffect (*echo, left, right, controls);
        EXPECT_EQ (left, input) << "a disabled echo leaves the block alone";
        EXPECT_EQ (echo->writeIndex, writeIndexBefore) << "and advances nothing";
    }
}

TEST (EchoEffect, EnableFadesWithoutClicks)
{
    auto echo = makeEcho (48000.0, 0.7f, false, 0.3f);
    // Mix 0.5 with enable starting at 0 and ramping to 1 over 10 ms.
    EffectControls controls (0.5f, 0.0f);
    controls.enable.reset (48000.0, 0.01);
    controls.enable.setTarget (1.0f);
    auto left = sine (200.0, 48000.0, 48000);
    auto right = left;
    const float inputStep = largestStep (left);
    runEffect (*echo, left, right, controls);
    // Clicks would show as sample-to-sample steps far above the sine's own largest step.
    EXPECT_LT (largestStep (left), inputStep * 2.5f);
    // The 10 ms ramp must have finished well within the one second processed.
    EXPECT_FALSE (controls.enable.isRunning());
}

TEST (EchoEffect, DelayNeverWrapsInsideTheRing)
{
    // Two bars at 30 bpm and 96 kHz is 16 s, far longer than the ring holds.
    auto echo = makeEcho (96000.0, 0.0f, true, 0.9f, 30.0);
    EffectControls controls (1.0f, 1.0f);
    std::vector<float> left (20000, 0.0f), right (20000, 0.0f);
    left[0] = right[0] = 1.0f;
    runEffect (*echo, left, right, controls);
    // The requested delay is clamped to two samples short of the ring, within one sample.
    EXPECT_NEAR (echo->getDelayInSamples(), (float) (EchoEffect::ringSize - 2), 1.0f);
    // Every sample after the impulse must be exactly zero, so neither a wrapped read nor the dry
    // path puts anything there during 20000 samples.
    for (size_t i = 1; i < left.size(); ++i)
        ASSERT_EQ (left[i], 0.0f) << "no early repeat at sample " << i;
}

TEST (EchoEffect, BadTempoNeverReachesTheDelay)
{
    EchoEffect echo;
    echo.setTempo (120.0);
    echo.setRate (0.36f, true);
    // Zero, negative, NaN and infinite tempi each leave the last valid 120 bpm in force, so one
    // beat stays 0.5 s.
    for (double bpm : { 0.0, -60.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        echo.setTempo (bpm);
        EXPECT_FLOAT_EQ (echo.getDelayTime(), 0.5f);
    }
}

TEST (EchoEffect, ClearMakesTheNextDelayJumpToItsTarget)
{
    auto echo = makeEcho (44100.0, 0.5f, false, 0.0f);
    EffectControls controls (1.0f, 1.0f);
    std::vector<float> left (64, 0.1f), right (64, 0.1f);
    runEffect (*echo, left, right, controls);
    echo->setRate (0.9f, false);
    // Clearing after a rate change makes the very next processed sample use the new delay rather
    // than gliding from 0.5 s.
    echo->clear();
    std::vector<float> one (1, 0.0f), two (1, 0.0f);
    echo->process (one.data(), two.data(), 1, controls.mix, controls.enable);
    // 0.1009 s at 44.1 kHz is about 4450 samples; the tolerance of 0.9 ms is about 40 samples.
    EXPECT_NEAR (echo->getDelayInSamples(), 0.1009f * 44100.0f, 0.0009f * 44100.0f);
    EXPECT_EQ (echo->ring.data[2], 0.0f);
}

TEST (EchoEffect, CornersStayFinite)
{
    // 72 combinations are run with blocks of 61 samples. 8192 = 61·134 + 18, so the last block is
    // partial.
    for (double rate : { 22050.0, 44100.0, 192000.0 })
        for (float value : { 0.0f, 1.0f })
            for (bool sync : { false, true })
                for (float feedback : { 0.0f, 1.0f })
                    for (float mix : { 0.0f, 0.5f, 1.0f })
                    {
                        auto echo = makeEcho (rate, value, sync, feedback);
                        EffectControls controls (mix, 1.0f);
                        auto left = sine (3000.0, rate, 8192, 1.0f);
                        auto right = sine (50.0, rate, 8192, 1.0f);
                        runEffect (*echo, left, right, controls, 61);
                        ASSERT_TRUE (finiteAndBounded (left, 4.0f) && finiteAndBounded (right, 4.0f));
                    }
}
