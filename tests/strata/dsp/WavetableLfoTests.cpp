/*
 * Google Test cases for WavetableLfo and LfoVowel. They cover the amount ramp before and after
 * prepare, rate clamping and tempo sync, measured frequency, shape ranges, table bounds, held
 * values, the blended value at zero amount, retrigger timing, and LfoVowel's step order.
 * measureFrequency renders one shape and counts upward zero crossings between the first and the
 * last crossing. Tests read members such as amountRamp, index, smoother, phaseOffset and lastValue
 * directly.
 */
#include "strata/dsp/WavetableLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using strata::LfoVowel;
using strata::WavetableLfo;

namespace
{
// Upward zero crossings per second of a rendered bipolar shape.
double measureFrequency (WavetableLfo& lfo, int shape, double sampleRate, double seconds)
{
    // n = rate × seconds, for example 288000 samples for 6 s at 48 kHz.
    const int n = (int) (sampleRate * seconds);
    std::vector<float> out ((size_t) n);
    for (auto& v : out)
        v = lfo.getNextValue (shape);

    // Counting from the first crossing to the last measures whole periods only. At 3 Hz over 6 s
    // that is about 17 periods, and fewer than two crossings returns 0.
    int first = -1, last = -1, crossings = 0;
    for (int i = 1; i < n; ++i)
        if (out[(size_t) i - 1] < 0.0f && out[(size_t) i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            else
                ++crossings;
            last = i;
        }
    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}
} // namespace

TEST (WavetableLfo, NewLfoGlidesItsAmountUntilPrepared)
{
    WavetableLfo lfo;
    // Before prepare the amount ramp starts at 0.01 with 441 steps to go. prepare(48000) instead
    // leaves it stopped at 1 with a length of 480.
    EXPECT_FLOAT_EQ (lfo.amountRamp.current, 0.01f);
    EXPECT_EQ (lfo.amountRamp.countdown, 441);
    lfo.getNextValue (0);
    // The first output is read at the phase offset, so the index has not yet moved.
    EXPECT_EQ (lfo.index, 0) << "the first value starts at the phase offset";

    WavetableLfo prepared;
    prepared.prepare (48000.0);
    EXPECT_FALSE (prepared.amountRamp.isRunning());
    EXPECT_FLOAT_EQ (prepared.amountRamp.getNextValue(), 1.0f);
    EXPECT_EQ (prepared.amountRamp.length, 480);
}

TEST (WavetableLfo, RateRulesAndTempoSync)
{
    WavetableLfo lfo;
    lfo.prepare (44100.0);
    lfo.setRate (0.0f);
    // Zero and NaN rates both end at the minimum of 0.01 Hz.
    EXPECT_FLOAT_EQ (lfo.getRate(), 0.01f);
    lfo.setRate (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (lfo.getRate(), 0.01f);

    lfo.setTempoSync (false, 120.0f, 1.0f);
    // 120 BPM with the value 1.0 gives 0.5 Hz here. Repeating the same request after setRate is
    // ignored unless the first argument is true.
    EXPECT_FLOAT_EQ (lfo.getRate(), 0.5f);
    lfo.setRate (3.0f);
    lfo.setTempoSync (false, 120.0f, 1.0f);
    EXPECT_FLOAT_EQ (lfo.getRate(), 3.0f) << "a repeated tempo request is ignored";
    lfo.setTempoSync (true, 120.0f, 1.0f);
    EXPECT_FLOAT_EQ (lfo.getRate(), 0.5f) << "unless forced";
}

TEST (WavetableLfo, MeasuredFrequencyFollowsTheRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (float hz : { 0.5f, 3.0f, 17.0f })
            for (int shape : { 0, 1, 3 })
            {
                WavetableLfo lfo;
                lfo.prepare (rate);
                lfo.setRate (hz);
                // Each case allows 1 % error over 6 s of output.
                EXPECT_NEAR (measureFrequency (lfo, shape, rate, 6.0), hz, hz * 0.01)
                    << "rate " << rate << " hz " << hz << " shape " << shape;
            }
}

TEST (WavetableLfo, ShapesMeasuredOnOutput)
{
    WavetableLfo lfo;
    lfo.prepare (44100.0);
    lfo.setRate (1.0f);
    lfo.smoother.setNormalisedCutoff (0.49); // nearly transparent, to see the table

    float minimum = 1.0f, maximum = -1.0f;
    for (int i = 0; i < 44100; ++i)
    {
        // At 1 Hz one second covers a full cycle, and shape 2 must reach both -1 and +1.
        const float v = lfo.getNextValue (2);
        minimum = std::min (minimum, v);
        maximum = std::max (maximum, v);
    }
    EXPECT_NEAR (minimum, -1.0f, 0.01f);
    EXPECT_NEAR (maximum, 1.0f, 0.01f);

    // Inverted saw mirrors the saw.
    WavetableLfo up, down;
    // Both LFOs have identical settings, so from the first sample shape 7 must equal minus shape
    // 2.
    for (auto* l : { &up, &down })
    {
        l->prepare (44100.0);
        l->setRate (2.0f);
    }
    for (int i = 0; i < 5000; ++i)
        ASSERT_NEAR (up.getNextValue (2), -down.getNextValue (7), 1.0e-6f);
}

TEST (WavetableLfo, RandomShapeHoldsAPairPerCycleAndDrawsAnew)
{
    WavetableLfo lfo;
    lfo.prepare (1024.0);
    lfo.setRate (1.0f); // one table step per sample
    lfo.smoother.setNormalisedCutoff (0.49);

    std::set<float> firstHalves;
    for (int cycle = 0; cycle < 8; ++cycle)
    {
        float firstHalf = 0.0f, secondHalf = 0.0f;
        for (int k = 0; k < 1024; ++k)
        {
            const float v = lfo.getNextValue (4);
            ASSERT_LE (std::abs (v), 1.0f);
            // With 1024 steps per cycle, samples 500 and 1000 fall in different halves of the
            // cycle, so they read the two values of the held pair.
            if (k == 500)
                firstHalf = v;
            if (k == 1000)
                secondHalf = v;
        }
        EXPECT_NE (firstHalf, secondHalf);
        firstHalves.insert (firstHalf);
    }
    // Over 8 cycles more than four distinct first values show that each wrap draws again.
    EXPECT_GT (firstHalves.size(), 4u) << "each wrap draws a new pair";
}

TEST (WavetableLfo, NeverReadsPastItsTableAtAnyRate)
{
    // Rates run from 0.01 Hz up to 1e7 Hz, far above the sample rate, across shape indices 0 to
    // 11. The index must stay within [0, tableSize) after all three getters and after skip.
    for (float hz : { 0.01f, 1000.0f, 44100.0f, 100000.0f, 1.0e7f })
        for (int shape = 0; shape < 12; ++shape)
        {
            WavetableLfo lfo;
            lfo.prepare (44100.0);
            lfo.setRate (hz);
            for (int i = 0; i < 3000; ++i)
            {
                const float a = lfo.getNextValue (shape);
                const float b = lfo.getNextUnipolarValue (shape);
                const float c = lfo.getNextBlendedValue (shape);
                ASSERT_TRUE (std::isfinite (a) && std::isfinite (b) && std::isfinite (c));
                ASSERT_GE (lfo.index, 0);
                ASSERT_LT (lfo.index, WavetableLfo::tableSize);
            }
            lfo.skip (shape, 500);
            ASSERT_LT (lfo.index, WavetableLfo::tableSize);
        }
}

TEST (WavetableLfo, OtherShapesHoldTheLastValue)
{
    WavetableLfo lfo;
    lfo.prepare (44100.0);
    for (int i = 0; i < 300; ++i)
        lfo.getNextValue (0);
    const float held = lfo.lastValue;
    // Copying the last value into the smoother's state keeps smoothing from pulling shape 10's
    // held output away from it.
    lfo.smoother.z = held;
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR (lfo.getNextValue (10), held, 1.0e-6f);
}

TEST (WavetableLfo, BlendedValueRestsAtThePhaseOffsetAtAmountZero)
{
    WavetableLfo lfo;
    lfo.prepare (44100.0);
    lfo.phaseOffset = 256; // sine peak
    // With the amount at 0 and no ramp, the blended value stays at the shape's value at the
    // offset, which is 1.0 here.
    lfo.amountRamp.setValueWithoutRamp (0.0f);
    for (int i = 0; i < 1000; ++i)
        EXPECT_FLOAT_EQ (lfo.getNextBlendedValue (0), 1.0f);
}

TEST (WavetableLfo, RetriggerLandsOnThePhaseOffset)
{
    WavetableLfo lfo;
    lfo.prepare (44100.0);
    lfo.setRate (5.0f);
    lfo.phaseOffset = 100;
    // retrigger(0) jumps at once, so the phase reads exactly 100.
    lfo.retrigger (0);
    EXPECT_FLOAT_EQ (lfo.getPhase(), 100.0f);

    // retrigger(1000) spreads the move over 1000 samples. Afterwards the phase is within one step
    // of 100, and the next value snaps the index onto 100.
    lfo.retrigger (1000);
    for (int i = 0; i < 1000; ++i)
        lfo.getNextValue (0);
    // The start position is a whole table step, so the landing is within one step; the next value snaps.
    EXPECT_NEAR (lfo.getPhase(), 100.0f, 1.0f);
    lfo.getNextValue (0);
    EXPECT_EQ (lfo.index, 100);
}

TEST (LfoVowel, StepsThroughItsModes)
{
    struct Case
    {
        int mode;
        std::vector<int> steps;
    };
    // Starting from step 0, mode 10 counts up and mode 11 counts down. Mode 12 bounces from step
    // 0, and mode 13 bounces starting from step 2. Level is step divided by lastStep, so step 1
    // gives 0.5.
    const Case cases[] = {
        { 10, { 1, 2, 0, 1, 2, 0 } },
        { 11, { 2, 1, 0, 2, 1, 0 } },
        { 12, { 1, 2, 1, 0, 1, 2 } },
        { 13, { 1, 0, 1, 2, 1, 0 } },
    };
    for (const auto& c : cases)
    {
        LfoVowel lfo;
        lfo.prepare (256.0);
        lfo.setRate (1.0f); // one step per 256 samples
        lfo.numSteps = 3;
        lfo.lastStep = 2;
        lfo.currentStep = c.mode == 13 ? 2 : 0;
        // A priming call is made first. Each step is then read on the last of its 256 samples,
        // after the step has settled.
        lfo.getNextStep (c.mode);
        for (size_t k = 0; k < c.steps.size(); ++k)
        {
            float level = 0.0f;
            for (int i = 0; i < 256; ++i)
                level = lfo.getNextStep (c.mode);
            EXPECT_FLOAT_EQ (level, (float) c.steps[k] / 2.0f) << "mode " << c.mode << " step " << k;
        }
    }
}
