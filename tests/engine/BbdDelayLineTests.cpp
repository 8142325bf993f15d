/*
 * These tests check the delay line on its own. A single clock sets its delay, the cutoff of its
 * four section filters and its hold length, and each is compared with its formula and with
 * measured responses. lineImpulse drives the line one sample at a time, in the order applyClock,
 * readSample, writeSample, at a small level, and scales the result back. Further tests cover the
 * low shelf, the staircase from the hold, saturation of large input, and finite output for invalid
 * clocks.
 */
#include "engine/BbdDelayLine.h"
#include "tests/strata/dsp/ResponseMeasurement.h"

#include <gtest/gtest.h>

using namespace nacre::test;

namespace
{

// The clock is set once and taken up by applyClock before every read. Reading before writing means
// an input first appears one sample later. Dividing by level restores unit scale.
std::vector<double> lineImpulse (BbdDelayLine& line, double clock, int numSamples, float level)
{
    line.setClock (clock);
    return impulseResponse (numSamples,
                            [&] (double x)
                            {
                                line.applyClock (0);
                                const auto y = line.readSample (0);
                                line.writeSample (0, (float)x * level);
                                return (double)y / level;
                            });
}

} // namespace

TEST (BbdDelayLine, ClockSetsDelayCutoffAndHoldLength)
{
    BbdDelayLine line (192000);
    line.setStageCount (256);
    line.prepare (256, 2, 44100.0);
    line.setClock (77108.0);
    line.applyClock (0);
    // At 44.1 kHz a 77108 Hz clock gives 256/(2·77108)·44100 ≈ 73.2 samples. Its cutoff of
    // 77108·0.675 ≈ 52048 Hz is capped at 0.49·44100 = 21609 Hz.
    EXPECT_NEAR (line.getDelayInSamples(), 73.2f, 0.05f);
    EXPECT_NEAR (line.getSectionCutoff(), 21609.0f, 0.5f);
    EXPECT_EQ (line.getHoldLength(), 1);

    line.prepare (256, 2, 96000.0);
    line.setClock (10000.0);
    line.applyClock (1);
    // At 96 kHz, 96000/10000 = 9.6 truncates to a hold of 9, and the cutoff is 10000·0.675 = 6750
    // Hz.
    EXPECT_EQ (line.getHoldLength(), 9);
    EXPECT_NEAR (line.getSectionCutoff(), 6750.0f, 0.01f);

    line.setClock (20.0); // hold length tops out at 100, the cut-off bottoms out at 20 Hz
    line.applyClock (0);
    EXPECT_EQ (line.getHoldLength(), 100);
    EXPECT_EQ (line.getSectionCutoff(), 20.0f);

    // These are the Q values of the four second-order sections of an eighth-order Butterworth
    // low-pass.
    const float butterworthQ[] = {0.50979558f, 0.60134489f, 0.89997622f, 2.5629154f};
    for (int q = 0; q < 4; ++q)
        EXPECT_NEAR (BbdDelayLine::sectionQ (q), butterworthQ[q], 1.0e-6f);
}

// The hold length is the decimal law's 10^(2 f), f = log10 (rate / clock) / 2 in single precision,
// truncated: ratios at, just off and between whole numbers, at every rate, give what the law gives.
TEST (BbdDelayLine, HoldLengthFollowsTheDecimalLawAtAndBetweenWholeRatios)
{
    // The same law, written out independently so holdLengthFor can be compared against it.
    auto decimalLaw = [] (double rate, double clock)
    {
        if (clock >= rate)
            return 1;
        const auto f = (float)(std::log10 (rate / clock) * 0.5);
        const auto e = f < 0.0f ? 0.0f : (f > 1.0f ? 2.0f : 2.0f * f);
        return std::max (1, (int)std::pow (10.0f, e));
    };

    int checked = 0;
    for (const double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        // Offsets as small as 1e−12 on either side of each whole ratio probe the truncation
        // exactly where rounding decides between n and n − 1. Ratios up to 102 pass the cap of
        // 100.
        for (int whole = 1; whole <= 102; ++whole)
            for (const double offset : {-1.0e-3, -1.0e-6, -1.0e-12, 0.0, 1.0e-12, 1.0e-6, 1.0e-3, 0.25, 0.5})
            {
                const double clock = rate / (whole + offset);
                EXPECT_EQ (BbdDelayLine::holdLengthFor (rate, clock), decimalLaw (rate, clock))
                    << rate << " Hz, ratio " << whole << " + " << offset;
                ++checked;
            }

        // These clocks cover equal to and above the rate, just below it, a ratio of 150 that is
        // past the cap, and a 1 Hz clock.
        for (const double clock : {rate, rate * 1.5, rate / 1.0000001, rate / 150.0, 1.0})
            EXPECT_EQ (BbdDelayLine::holdLengthFor (rate, clock), decimalLaw (rate, clock)) << rate << " Hz";
    }
    // 6 rates × 102 ratios × 9 offsets gives 5508 checks.
    EXPECT_GT (checked, 5000);
}

TEST (BbdDelayLine, MeasuredDelayFollowsStagesAndClock)
{
    for (double fs : {44100.0, 96000.0})
        for (auto [stages, clock] : {std::pair{256, 77108.0}, std::pair{512, 60000.0}, std::pair{256, 30000.0}})
        {
            BbdDelayLine line (192000);
            line.setStageCount (stages);
            // With the hold off, the impulse response's centroid is the line's delay.
            line.setHoldEnabled (false);
            line.prepare (256, 1, fs);
            const auto h = lineImpulse (line, clock, 2048, 1.0e-3f);
            double sum = 0.0, moment = 0.0;
            for (size_t n = 0; n < h.size(); ++n)
            {
                sum += h[n];
                moment += (double)n * h[n];
            }
            // The response must sum to 1. Its centroid, the first moment over the sum, must be
            // stages/(2·clock) in samples; for example, 512/(2·60000)·96000 = 409.6.
            EXPECT_NEAR (sum, 1.0, 1.0e-4);
            EXPECT_NEAR (moment / sum, stages / (2.0 * clock) * fs, 0.01) << stages << " " << clock << " " << fs;
        }
}

// The section filters form an eighth-order Butterworth low-pass at clock · 0.5 · 1.35 Hz.
TEST (BbdDelayLine, SectionFiltersGiveAButterworthResponse)
{
    // Clocks that give whole-sample delays, where the Lagrange interpolation is exact.
    for (auto [fs, clock] : {std::pair{96000.0, 30720.0}, std::pair{48000.0, 20480.0}})
    {
        BbdDelayLine line (192000);
        line.setStageCount (256);
        line.setHoldAmount (0.0f);
        line.setShelfEnabled (false);
        line.prepare (256, 1, fs);
        // At 96 kHz the delay is 400 samples and the cutoff 20736 Hz; at 48 kHz they are 300
        // samples and 13824 Hz.
        const double cutoff = clock * 0.5 * 1.35;
        const auto h = lineImpulse (line, clock, 8192, 1.0e-3f);

        for (double f : {1000.0, 0.5 * cutoff, 0.8 * cutoff, cutoff, 1.2 * cutoff})
        {
            if (f > 0.45 * fs)
                continue;
            const double ratio = warped (f, cutoff, fs);
            // The eighth-order Butterworth magnitude is 1/√(1 + r^16), with r from warped. The
            // measured response must match within 0.05 dB.
            const double expected = 1.0 / std::sqrt (1.0 + std::pow (ratio, 16.0));
            EXPECT_NEAR (decibels (std::abs (responseAt (h, f, fs))), decibels (expected), 0.05)
                << "fs " << fs << " f " << f;
        }
    }
}

TEST (BbdDelayLine, ShelfLowersOnlyTheLowestFrequencies)
{
    BbdDelayLine line (192000);
    line.setStageCount (256);
    line.setHoldAmount (0.0f);
    line.prepare (256, 1, 44100.0);
    line.setClock (50000.0);
    float y = 0.0f;
    // Eight seconds of constant input let the output settle to the line's DC gain.
    for (int i = 0; i < 44100 * 8; ++i)
    {
        line.applyClock (0);
        y = line.readSample (0);
        line.writeSample (0, 0.01f);
    }
    EXPECT_NEAR (decibels (y / 0.01f), -6.0, 0.1); // DC

    // The line is reset so the impulse measurement starts from empty state.
    line.reset();
    const auto h = lineImpulse (line, 50000.0, 44100 * 4, 1.0e-3f);
    EXPECT_NEAR (decibels (std::abs (responseAt (h, 2000.0, 44100.0))), 0.0, 0.2);
}

// A clock below the sample rate holds every fourth sample at 96 kHz: the staircase puts images
// of a tone around the 24 kHz hold rate, which the smooth (hold amount 0) line does not have.
TEST (BbdDelayLine, HoldMakesAStaircaseBelowTheSampleRate)
{
    // Sends a 300 Hz tone through the line at 96 kHz with a 24 kHz clock, which gives a hold of 4.
    // It returns the level at 23700 Hz, the tone's lower image around 24 kHz, relative to the tone
    // itself.
    auto render = [] (float holdAmount)
    {
        BbdDelayLine line (192000);
        line.setStageCount (256);
        line.setShelfEnabled (false);
        line.setHoldAmount (holdAmount);
        line.prepare (256, 1, 96000.0);
        line.setClock (24000.0);
        std::vector<double> out;
        for (int i = 0; i < 24000; ++i)
        {
            line.applyClock (0);
            const double y = line.readSample (0);
            line.writeSample (0, 0.2f * std::sin (2.0f * 3.1415927f * 300.0f * (float)i / 96000.0f));
            // The first 4000 samples are skipped, and a Hann window spans the remaining 20000.
            if (i >= 4000) // Hann-windowed steady part
                out.push_back (y * (0.5 - 0.5 * std::cos (2.0 * pi * (i - 4000) / 20000.0)));
        }
        EXPECT_EQ (line.getHoldLength(), 4);
        const double tone = std::abs (responseAt (out, 300.0, 96000.0));
        return decibels (std::abs (responseAt (out, 23700.0, 96000.0)) / tone);
    };

    // With the hold, the image must rise above −70 dB. Without it, the image must lie at least 30
    // dB lower.
    const double held = render (1.0f), smooth = render (0.0f);
    EXPECT_GT (held, -70.0) << smooth;
    EXPECT_LT (smooth, held - 30.0) << held;
}

TEST (BbdDelayLine, SaturationIsUnityForSmallAndBoundedForLargeSignals)
{
    BbdDelayLine line (192000);
    line.setStageCount (256);
    line.setHoldEnabled (false);
    line.prepare (256, 1, 48000.0);
    line.setClock (60000.0);
    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        line.applyClock (0);
        const float y = line.readSample (0);
        ASSERT_TRUE (std::isfinite (y));
        peak = std::max (peak, std::abs (y));
        // An input amplitude of 1000 must give an output peak between 0.99 and 1.
        line.writeSample (0, 1000.0f * std::sin ((float)i * 0.05f));
    }
    EXPECT_LT (peak, 1.0f);
    EXPECT_GT (peak, 0.99f);

    // Zero, negative, NaN and huge clocks must all still give finite output.
    for (double clock : {0.0, -5.0, std::nan (""), 1.0e12})
    {
        line.setClock (clock);
        for (int i = 0; i < 100; ++i)
        {
            line.applyClock (0);
            ASSERT_TRUE (std::isfinite (line.readSample (0))) << clock;
            line.writeSample (0, 0.5f);
        }
    }
}
