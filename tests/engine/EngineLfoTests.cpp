/*
 * Tests an LFO with a 32-bit wrapping phase that advances once per 16-sample block at a 176.4 kHz
 * internal rate. The tests cover free rates from its table, out-of-range rates, the waveshapes,
 * sample-and-hold redraws, the delayed fade-in, manual stop and hold, and tempo sync. Periods are
 * measured by counting phase wraps across advance calls. Waveshapes are read by setting the phase
 * directly and calling tick.
 */
#include "engine/EngineLfo.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
constexpr double internalRate = 176400.0;
// One block is 16/176400 ≈ 90.7 µs.
constexpr double blockSeconds = 16.0 / internalRate;

// Zero delay and trigger(true) give full output from the first block.
EngineLfo preparedLfo()
{
    EngineLfo lfo;
    lfo.reset();
    lfo.prepare (internalRate);
    lfo.setDelay (0.0f);
    lfo.trigger (true);
    return lfo;
}

// Seconds per cycle measured from phase wraps over `cycles` cycles.
double measuredPeriod (EngineLfo& lfo, bool synced, int cycles)
{
    int blocks = 0, wraps = 0, firstWrap = -1, lastWrap = -1;
    // The loop stops after cycles + 1 wraps, leaving exactly cycles whole periods between the
    // first and last wrap. The block cap ends the loop if the phase never wraps.
    while (wraps <= cycles && blocks < 100000000)
    {
        const uint32_t before = lfo.getPhase();
        lfo.advance (synced);
        ++blocks;
        if (lfo.getPhase() < before)
        {
            if (firstWrap < 0)
                firstWrap = blocks;
            lastWrap = blocks;
            ++wraps;
        }
    }
    // Counting from the first wrap removes the unknown start phase. For example, wraps at blocks
    // 100 and 2100 over 20 cycles give 2000·blockSeconds/20.
    return (lastWrap - firstWrap) * blockSeconds / (wraps - 1);
}

std::vector<float> oneCycle (EngineLfo& lfo, unsigned int shape, int points)
{
    std::vector<float> values;
    for (int i = 0; i < points; ++i)
    {
        // Phase i/points of the full 2^32 range; with 400 points, i = 100 is 2^30, a quarter
        // cycle.
        lfo.setPhase ((uint32_t)((double)i / points * 4294967296.0));
        values.push_back (lfo.tick (shape));
    }
    return values;
}
} // namespace

TEST (EngineLfo, FreeRatesFollowTheRateTable)
{
    // 7.5 lies midway between two table entries, so the expected rate is their mean.
    const std::pair<float, double> cases[] = {
        {0.0f, 0.02}, {5.0f, 3.7}, {7.5f, (8.546131 + 12.988334) / 2}, {10.0f, 30.0}};
    for (const auto& [value, hz] : cases)
    {
        auto lfo = preparedLfo();
        lfo.setRate (EngineLfo::freeRateForValue (value));
        // 0.02 Hz is measured over one 50 s cycle to keep the run short.
        const int cycles = hz < 1.0 ? 1 : 20;
        // The measured frequency must be within 0.5 % of the table.
        EXPECT_NEAR (1.0 / measuredPeriod (lfo, false, cycles) / hz, 1.0, 0.005) << value;
    }
}

TEST (EngineLfo, RatesOutsideTheTableStandStillOrSaturateAndEveryShapeStaysInRange)
{
    // Rates at or below zero and NaN give a zero increment, so the LFO stands still. Huge or
    // infinite rates saturate at the largest 32-bit increment.
    const std::pair<float, uint32_t> cases[] = {
        {-10.0f, 0u}, {0.0f, 0u}, {NAN, 0u}, {1.0e12f, 0xFFFFFFFFu}, {INFINITY, 0xFFFFFFFFu}};
    for (const auto& [hz, increment] : cases)
    {
        auto lfo = preparedLfo();
        lfo.setRate (hz);
        EXPECT_EQ (lfo.getFreeIncrement(), increment) << hz;
        for (int block = 0; block < 1000; ++block)
        {
            lfo.advance (false);
            // Every shape from triangle to sampleAndHold must stay within ±1 at each block.
            for (unsigned int shape = EngineLfo::triangle; shape <= EngineLfo::sampleAndHold; ++shape)
                ASSERT_LE (std::abs (lfo.tick (shape)), 1.0f) << hz << " shape " << shape;
        }
    }
}

TEST (EngineLfo, ShapesOverOneCycle)
{
    auto lfo = preparedLfo();
    const int n = 400;
    const auto triangle = oneCycle (lfo, EngineLfo::triangle, n);
    EXPECT_FLOAT_EQ (triangle[0], -1.0f);
    EXPECT_FLOAT_EQ (triangle[n / 4], 0.0f);
    EXPECT_FLOAT_EQ (triangle[n / 2], 1.0f);

    const auto sine = oneCycle (lfo, EngineLfo::sine, n);
    // This sine is inverted: −1 at a quarter cycle and +1 at three quarters, so it is compared
    // with −sin.
    EXPECT_NEAR (sine[n / 4], -1.0f, 1.0e-6f);
    EXPECT_NEAR (sine[3 * n / 4], 1.0f, 1.0e-6f);
    EXPECT_NEAR (sine[0], 0.0f, 1.0e-6f);
    for (int i = 0; i < n; ++i) // a parabolic sine stays within 6 % of the true one
        EXPECT_NEAR (sine[(size_t)i], -std::sin (2.0 * M_PI * i / n), 0.06);

    const auto square = oneCycle (lfo, EngineLfo::square, n);
    // The square spends exactly half of the 400 points at each level.
    EXPECT_EQ (std::count (square.begin(), square.end(), 1.0f), n / 2);
    EXPECT_EQ (std::count (square.begin(), square.end(), -1.0f), n / 2);

    const auto up = oneCycle (lfo, EngineLfo::sawUp, n);
    const auto down = oneCycle (lfo, EngineLfo::sawDown, n);
    EXPECT_TRUE (std::is_sorted (up.begin(), up.end()));
    // sawDown must be non-increasing, checked by reading it backwards.
    EXPECT_TRUE (std::is_sorted (down.rbegin(), down.rend()));
    EXPECT_FLOAT_EQ (up[0], -1.0f);
    EXPECT_FLOAT_EQ (down[0], 1.0f);
}

TEST (EngineLfo, SampleAndHoldDrawsOnEveryEvaluationAfterAWrapThenHolds)
{
    auto lfo = preparedLfo();
    // At 30 Hz a wrap comes every 11025/30 = 367.5 blocks, so 50 wraps need about 18400 of the
    // 200000 allowed blocks.
    lfo.setRate (30.0f);
    std::vector<float> heldValues;
    for (int block = 0; block < 200000 && heldValues.size() < 50; ++block)
    {
        const uint32_t before = lfo.getPhase();
        lfo.advance (false);
        const bool wrapped = lfo.getPhase() < before;
        const float first = lfo.tick (EngineLfo::sampleAndHold);
        const float second = lfo.tick (EngineLfo::sampleAndHold);
        if (wrapped)
        {
            EXPECT_NE (first, second); // two voices in the wrap block get different values
            heldValues.push_back (second);
        }
        else
            EXPECT_EQ (first, second);
    }
    ASSERT_EQ (heldValues.size(), 50u);
    const auto [lo, hi] = std::minmax_element (heldValues.begin(), heldValues.end());
    // A spread beyond ±0.5 shows the held values are drawn across the range.
    EXPECT_LT (*lo, -0.5f);
    EXPECT_GT (*hi, 0.5f);
}

TEST (EngineLfo, DelayFadesInOverTheLastThird)
{
    auto lfo = preparedLfo();
    lfo.setDelay (2.5f);
    lfo.trigger (true);
    double silentUntil = -1.0, fullAt = -1.0;
    for (int block = 0; block < (int)(3.0 / blockSeconds); ++block)
    {
        lfo.setPhase (1u << 30); // the square is +1 here, so the output is the fade alone
        const float v = lfo.tick (EngineLfo::square);
        // t is the time at the end of the block.
        const double t = (block + 1) * blockSeconds;
        if (v == 0.0f)
            silentUntil = t;
        if (v == 1.0f && fullAt < 0.0)
            fullAt = t;
        if (t > 1.9 && t < 2.0)
            EXPECT_NEAR (v, (t / 2.5 * 3.0 - 2.0), 0.01);
    }
    // Silent until 2/3 of 2.5 s, about 1.667 s.
    EXPECT_NEAR (silentUntil, 2.5 * 2.0 / 3.0, 0.001);
    EXPECT_NEAR (fullAt, 2.5, 0.001);
}

TEST (EngineLfo, ManualStopSilencesAndHoldGivesFullLevel)
{
    auto lfo = preparedLfo();
    lfo.setPhase (0);
    // trigger(false) stops the LFO by hand and silences it even at a phase where the square is +1.
    lfo.trigger (false);
    EXPECT_EQ (lfo.tick (EngineLfo::square), 0.0f);
    EXPECT_EQ (lfo.fadeLevel(), 0.0f);
    // hold() brings the fade straight to full level.
    lfo.hold();
    EXPECT_EQ (lfo.tick (EngineLfo::square), 1.0f);
    EXPECT_EQ (lfo.fadeLevel(), 1.0f);
}

TEST (EngineLfo, TempoSyncLengthsAndHostPosition)
{
    auto lfo = preparedLfo();
    lfo.setSyncStep (11); // one quarter note
    lfo.syncToHost (false, 0.0, 120.0);
    // A quarter note at 120 bpm lasts 0.5 s.
    EXPECT_NEAR (measuredPeriod (lfo, true, 8), 0.5, 0.001);

    lfo.setSyncStep (0); // 32 quarter notes at 140 BPM
    lfo.syncToHost (false, 0.0, 140.0);
    // 32 quarter notes at 140 bpm last about 13.7 s.
    EXPECT_NEAR (measuredPeriod (lfo, true, 1) / (32 * 60.0 / 140.0), 1.0, 0.001);

    lfo.setSyncStep (11);
    // Host position 2.25 quarter notes with a one-quarter cycle leaves a fraction of 0.25, which
    // is phase 2^30. −0.75 wraps to the same fraction.
    lfo.syncToHost (true, 2.25, 120.0);
    EXPECT_EQ (lfo.getPhase(), 1u << 30);
    lfo.syncToHost (true, -0.75, 120.0);
    EXPECT_EQ (lfo.getPhase(), 1u << 30);

    // Steps above the table and nonsense tempi or positions are ignored or fall back.
    lfo.setSyncStep (24);
    // With a NaN position and zero tempo the phase keeps 2^30, and the period stays 0.5 s. So the
    // earlier quarter-note step and 120 bpm remain in force.
    lfo.syncToHost (true, std::nan (""), 0.0);
    EXPECT_EQ (lfo.getPhase(), 1u << 30);
    EXPECT_NEAR (measuredPeriod (lfo, true, 4), 0.5, 0.001);
    // An absurd tempo only has to survive a synced advance; nothing is asserted.
    lfo.syncToHost (false, 0.0, 1.0e12);
    lfo.advance (true);
}
