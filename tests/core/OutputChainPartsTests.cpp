/*
 * Tests the output chain's building blocks one at a time: the pink noise source, the soft clipper,
 * background noise, the chorus stage's dry/wet law and the drive effect. The standingAt helper
 * builds ramps that sit still at a value, so each stage's output depends only on that value.
 * FixedChorus stands in for a real chorus with a constant wet output and call counters. Several
 * tests also read public internals such as counter, rows, driveRamp and highPass to pin down
 * behaviour that the audio alone cannot show.
 */
#include "core/OutputChainParts.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// The value is set before reset, so the ramp starts with nothing pending; at 48 kHz the 0.01 s
// length gives the 480-sample ramps the drive crossfade test counts on.
strata::LinearRamp standingAt (float value, double sampleRate = 48000.0)
{
    strata::LinearRamp ramp;
    ramp.setValueWithoutRamp (value);
    ramp.reset (sampleRate, 0.01);
    return ramp;
}

// A chorus that returns a fixed wet value, so the stage's mixing law shows.
struct FixedChorus
{
    float wet = 0.0f;
    // Both counters advance together on every frame; the tests read calls[0] as the number of
    // frames processed.
    int calls[2]{};
    int blocks = 0;
    void beginBlock() noexcept { ++blocks; }
    void processFrame (float, float, float& left, float& right) noexcept
    {
        ++calls[0];
        ++calls[1];
        // Both channels are overwritten with the fixed wet value, so any dry share in the stage
        // output must come from the stage's own mixing.
        left = right = wet;
    }
};
} // namespace

TEST (PinkNoiseGenerator, SpectrumFallsByAboutThreeDecibelsPerOctave)
{
    PinkNoiseGenerator generator;
    // 65536 samples keep the band estimates steady enough for the loose 7 to 17 dB window.
    constexpr int n = 1 << 16;
    std::vector<float> x (n);
    for (auto& s : x)
        s = generator.next();

    // Energy in octave bands from a plain DFT over a few bins per band.
    auto bandPower = [&] (int lowBin)
    {
        double power = 0.0;
        for (int k = lowBin; k < lowBin + 16; ++k)
        {
            double re = 0.0, im = 0.0;
            // Only every fourth sample enters the transform, so it is a 16384-point DFT and bin k
            // is measured against n / 4.
            for (int i = 0; i < n; i += 4)
            {
                const double phase = 2.0 * 3.141592653589793 * k * i / (n / 4);
                re += x[(size_t)i] * std::cos (phase);
                im -= x[(size_t)i] * std::sin (phase);
            }
            power += re * re + im * im;
        }
        return power;
    };
    // Bins 64 and 1024 differ by a factor of 16, four octaves, so a fall of 3 dB per octave gives
    // about 12 dB.
    const double ratioDb = 10.0 * std::log10 (bandPower (64) / bandPower (1024));
    // Four octaves apart: about 12 dB for pink noise, 0 dB for white.
    EXPECT_GT (ratioDb, 7.0);
    EXPECT_LT (ratioDb, 17.0);
}

TEST (PinkNoiseGenerator, FirstCallUpdatesRowZeroAndCounterWrapRefills)
{
    PinkNoiseGenerator generator;
    const float first = generator.next();
    // After the first call only row 0 has been filled and the counter has moved to 1.
    EXPECT_EQ (generator.counter, 1);
    EXPECT_EQ (generator.rows[0], first);
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ (generator.rows[k], 0.0f);

    // A counter of -1 makes the next call wrap it to 0, which refills every row, so the output
    // equals the sum of all rows.
    generator.counter = -1;
    const float refilled = generator.next();
    EXPECT_EQ (generator.counter, 0);
    float sum = 0.0f;
    for (float row : generator.rows)
    {
        EXPECT_NE (row, 0.0f);
        sum += row;
    }
    EXPECT_FLOAT_EQ (refilled, sum);
}

TEST (SoftClip, CurveValuesAndBounds)
{
    // At 10 the curve slightly exceeds 1 (1.00033), which is why the bound further down is 1.0081
    // rather than 1.
    const std::pair<float, float> points[] = {
        {0.1f, 0.100009f}, {0.5f, 0.461735f}, {1.0f, 0.7618435f}, {2.0f, 0.963717f}, {10.0f, 1.000330f}};
    for (auto [x, y] : points)
    {
        EXPECT_NEAR (OutputChain::softClipSample (x), y, 2e-6f) << x;
        EXPECT_NEAR (OutputChain::softClipSample (-x), -y, 2e-6f) << x;
    }
    // Huge and infinite inputs must still give finite results inside that same bound.
    for (float x : {1e3f, 1e10f, 3e38f, INFINITY, -INFINITY})
    {
        const float y = OutputChain::softClipSample (x);
        EXPECT_TRUE (std::isfinite (y)) << x;
        EXPECT_LE (std::abs (y), 1.0081f) << x;
    }
    // NaN input is mapped to exactly 0 rather than passed on.
    EXPECT_EQ (OutputChain::softClipSample (NAN), 0.0f);
}

TEST (BackgroundNoise, LevelFollowsAgeAndVolumeOnTheLeftOnly)
{
    auto levelFor = [] (float age, float volume, int multiplier)
    {
        PinkNoiseGenerator generator;
        // The same seed on every call gives every level the same noise sequence, so RMS ratios
        // depend only on the level law.
        generator.random.setSeed (5);
        auto a = standingAt (age), v = standingAt (volume);
        // Only one buffer is passed, so noise can reach the left channel alone.
        std::vector<float> left (4800, 0.0f);
        OutputChain::addBackgroundNoise (left.data(), (int)left.size(), multiplier, generator, a, v);
        double energy = 0.0;
        for (float s : left)
            energy += (double)s * s;
        return std::sqrt (energy / (double)left.size());
    };
    // A multiplier of 0 must give exact silence whatever the age and volume.
    EXPECT_EQ (levelFor (1.0f, 1.0f, 0), 0.0);
    const double quiet = levelFor (0.0f, 0.0f, 1);
    EXPECT_GT (quiet, 0.0);
    // level = 0.0002 a^2 + 0.00001 + 0.00015 v^2: with both at 1 it is 36 times the floor.
    EXPECT_NEAR (levelFor (1.0f, 1.0f, 1) / quiet, 36.0, 0.01);
    // The multiplier scales the level linearly: 6 gives six times the floor.
    EXPECT_NEAR (levelFor (0.0f, 0.0f, 6) / quiet, 6.0, 0.001);
}

TEST (ChorusStage, MixLawFromDryToWetPlusDry)
{
    FixedChorus chorus;
    chorus.wet = 0.25f;
    PinkNoiseGenerator generator;
    // With the noise ramp at 0, no noise enters the exact comparisons below.
    auto noise = standingAt (0.0f);

    auto amountOff = standingAt (0.0f);
    float l[4] = {1, 1, 1, 1}, r[4] = {-1, -1, -1, -1};
    OutputChain::processChorusStage (l, r, 4, chorus, amountOff, noise, generator);
    EXPECT_EQ (l[3], 1.0f);
    EXPECT_EQ (r[3], -1.0f);
    EXPECT_EQ (chorus.calls[0], 4) << "the chorus keeps running while it is off";
    EXPECT_EQ (chorus.blocks, 1) << "changes are looked for once per block";

    auto amountOn = standingAt (0.5f);
    float l2[2] = {1, 1}, r2[2] = {-1, -1};
    OutputChain::processChorusStage (l2, r2, 2, chorus, amountOn, noise, generator);
    // (0.5 wet + 0.5 dry) * 2: wet plus dry.
    EXPECT_FLOAT_EQ (l2[0], 1.25f);
    // Right channel: (0.5 * 0.25 + 0.5 * -1) * 2 = -0.75.
    EXPECT_FLOAT_EQ (r2[0], -0.75f);
}

TEST (DriveEffect, SwitchedOffDoesNothingAndCrossfadesIn)
{
    DriveEffect drive;
    drive.prepare (48000.0);
    auto mix = standingAt (1.0f);
    auto enable = standingAt (0.0f);

    std::vector<float> l (960, 0.5f), r (960, -0.5f);
    // With enable at 0 the input comes back unchanged, and the drive ramp, settled by prepare,
    // stays still.
    drive.process (l.data(), r.data(), (int)l.size(), mix, enable);
    EXPECT_EQ (l[100], 0.5f);
    EXPECT_FALSE (drive.driveRamp.isRunning());

    // Switched on: a 480-sample crossfade from the dry input into the driven signal.
    enable.setTarget (1.0f);
    std::vector<float> sine (960);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * (float)std::sin (2.0 * 3.141592653589793 * 200.0 * (double)i / 48000.0);
    auto left = sine, right = sine;
    drive.process (left.data(), right.data(), (int)left.size(), mix, enable);
    // The crossfade starts from the dry side, so the first sample still matches the input.
    EXPECT_NEAR (left[0], sine[0], 0.01f);
    // The 480-sample enable ramp has finished inside this 960-sample block.
    EXPECT_FALSE (enable.isRunning());
    // The same input on both channels gives identical outputs, so both channels get the same
    // processing.
    EXPECT_EQ (left, right);
    double diff = 0.0;
    // From sample 600 onward the crossfade is over and only the driven signal is heard.
    for (size_t i = 600; i < 960; ++i)
        diff += std::abs (left[i] - sine[i]);
    EXPECT_GT (diff, 1.0) << "driven signal differs from the dry one";
}

TEST (DriveEffect, MixZeroPassesInputWhileStateAdvances)
{
    DriveEffect drive;
    drive.prepare (44100.0);
    auto mix = standingAt (0.0f);
    auto enable = standingAt (1.0f);
    std::vector<float> l (500), r (500);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = (float)std::sin (0.1 * (double)i);
    const auto input = l;
    drive.process (l.data(), r.data(), (int)l.size(), mix, enable);
    EXPECT_EQ (l, input);
    // Even with mix at 0 the high-pass state has moved, so the filters run while their output is
    // not heard.
    EXPECT_NE (drive.highPass.s1[0], 0.0f);
}

TEST (DriveEffect, SaturationIsBoundedAndOdd)
{
    for (float x : {0.01f, 0.5f, 3.0f, 100.0f, 1e9f})
    {
        const float y = DriveEffect::saturate (x);
        EXPECT_GT (y, 0.0f);
        // The output stays at or below erf(1.25) even at 1e9, and the next check shows the curve
        // is odd.
        EXPECT_LE (y, std::erf (1.25f) + 1e-6f);
        EXPECT_FLOAT_EQ (DriveEffect::saturate (-x), -y);
    }
}

TEST (DriveEffect, ConstructionAndPreparation)
{
    DriveEffect drive;
    EXPECT_EQ (drive.highPass.mode, 2);
    EXPECT_EQ (drive.tone.mode, 0);
    EXPECT_FLOAT_EQ (drive.tone.cutoff, 1581.1387f);
    EXPECT_FLOAT_EQ (drive.highPass.cutoff, 15.9f);
    EXPECT_EQ (drive.driveRamp.target, 10.0f);
    // Before prepare the drive ramp is still heading for 10; prepare gives it 480 samples at 48
    // kHz and settles it at the target.
    EXPECT_TRUE (drive.driveRamp.isRunning());
    drive.prepare (48000.0);
    EXPECT_EQ (drive.driveRamp.length, 480);
    EXPECT_FALSE (drive.driveRamp.isRunning());
    EXPECT_EQ (drive.driveRamp.current, 10.0f);
}
