/*
 * Pins down strata::LinearRamp's stepping: a new target is reached in exactly length calls to
 * getNextValue, and a repeated target leaves the countdown alone. reset derives length from rate
 * and seconds. The tests read and write the public fields length, countdown, current and
 * sampleRate directly.
 */
#include "strata/dsp/LinearRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using strata::LinearRamp;

TEST (LinearRamp, NewRampHoldsItsStartValue)
{
    LinearRamp ramp;
    for (int i = 0; i < 1000; ++i)
        EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.01f);
    EXPECT_FALSE (ramp.isRunning());
}

TEST (LinearRamp, ReachesTargetInExactlyLengthSteps)
{
    LinearRamp ramp;
    ramp.length = 4;
    ramp.setValueWithoutRamp (0.0f);
    ramp.setTarget (1.0f);

    // From 0 to 1 in 4 steps, each step adds 0.25, and after the fourth call the ramp simply holds
    // the target.
    const float expected[] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f };
    for (float e : expected)
        EXPECT_FLOAT_EQ (ramp.getNextValue(), e);
    EXPECT_FALSE (ramp.isRunning());
}

TEST (LinearRamp, OddLengthsEndExactlyOnTarget)
{
    for (int length : { 1, 3, 7, 440, 441, 479, 480, 4410 })
    {
        LinearRamp ramp;
        ramp.length = length;
        ramp.setValueWithoutRamp (-0.3f);
        ramp.setTarget (0.7777f);
        float last = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            EXPECT_TRUE (ramp.isRunning());
            last = ramp.getNextValue();
        }
        // Compared exactly, so the final step must give the target bit for bit at every length,
        // odd ones included.
        EXPECT_EQ (last, 0.7777f) << "length " << length;
        EXPECT_FALSE (ramp.isRunning());
    }
}

TEST (LinearRamp, SameTargetDoesNotDisturbARunningOrStoppedRamp)
{
    LinearRamp ramp;
    ramp.length = 10;
    ramp.setValueWithoutRamp (0.0f);
    ramp.setTarget (1.0f);
    ramp.getNextValue();
    ramp.getNextValue();
    ramp.setTarget (1.0f);
    // Repeating the target keeps 8 steps remaining, so the next value is the third tenth, 0.3.
    EXPECT_EQ (ramp.countdown, 8);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.3f);

    LinearRamp stopped;
    stopped.setTarget (0.01f);
    EXPECT_FALSE (stopped.isRunning());
}

TEST (LinearRamp, NanTargetAlwaysRestarts)
{
    LinearRamp ramp;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN never compares equal to itself, so every NaN target counts as new and resets countdown
    // to length.
    ramp.setTarget (nan);
    EXPECT_TRUE (ramp.isRunning());
    ramp.setTarget (nan);
    EXPECT_EQ (ramp.countdown, ramp.length);
}

TEST (LinearRamp, ZeroLengthJumps)
{
    LinearRamp ramp;
    ramp.reset (0.0, 0.01);
    EXPECT_EQ (ramp.length, 0);
    ramp.setTarget (0.5f);
    EXPECT_FLOAT_EQ (ramp.current, 0.5f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.5f);
}

TEST (LinearRamp, ResetLengthsFollowTheDurationPrecision)
{
    struct Case
    {
        double rate, seconds;
        int length;
    };
    // Lengths are truncated products: 0.01f widened to double lies just below 0.01, so 44100 and
    // 48000 give 440 and 479, not 441 and 480.
    const Case cases[] = {
        { 44100.0, 0.01, 441 },
        { 48000.0, 0.01, 480 },
        { 44100.0, (double) 0.01f, 440 },
        { 48000.0, (double) 0.01f, 479 },
    };
    for (const auto& c : cases)
    {
        LinearRamp ramp;
        ramp.reset (c.rate, c.seconds);
        EXPECT_EQ (ramp.length, c.length) << c.rate << " " << c.seconds;
        EXPECT_EQ (ramp.sampleRate, c.rate);
    }
}

TEST (LinearRamp, ResetWhileRunningStopsAtTarget)
{
    LinearRamp ramp;
    ramp.setValueWithoutRamp (0.0f);
    ramp.setTarget (2.0f);
    ramp.getNextValue();
    // A reset during a ramp jumps straight to its target, 2.
    ramp.reset (48000.0, 0.01);
    EXPECT_FALSE (ramp.isRunning());
    EXPECT_FLOAT_EQ (ramp.current, 2.0f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 2.0f);
}
