/*
 * Tests strata::RampedGain, a bank of per-channel linear ramps whose length reset derives from
 * rate and seconds. Channel -1 addresses every ramp at once. The block methods scale audio by the
 * ramp values, or divide in reciprocal mode, advancing each ramp once per frame. Several tests
 * read the public countdowns array to see the steps remaining.
 */
#include "strata/dsp/RampedGain.h"

#include <gtest/gtest.h>

using Gain = strata::RampedGain<float>;

TEST (RampedGain, RampsReachTheirTargetInExactlyTheRampLength)
{
    struct Case
    {
        double rate;
        int length;
    };
    // Lengths are rate times 0.05 s truncated, so 22050 Hz gives 1102 rather than 1102.5.
    for (auto [rate, length] :
         {Case{22050.0, 1102}, Case{44100.0, 2205}, Case{48000.0, 2400}, Case{96000.0, 4800}, Case{192000.0, 9600}})
    {
        Gain gain;
        gain.reset (2, rate, 0.05);
        EXPECT_EQ (gain.getRampLengthSamples(), length);
        // Channel -1 sets both ramps, though only channel 0 is advanced below.
        gain.setCurrentAndTargetValue (-1, 0.0f);
        gain.setTargetValue (-1, 1.0f);

        float previous = 0.0f;
        for (int i = 1; i <= length; ++i)
        {
            ASSERT_TRUE (gain.isSmoothing (0)) << rate << " sample " << i;
            const float v = gain.getNextValue (0);
            ASSERT_GT (v, previous);
            // Each step covers 1/length of the span, so step i reads i / length.
            ASSERT_NEAR (v, (float)i / (float)length, 1.0e-4f);
            previous = v;
        }
        EXPECT_FALSE (gain.isSmoothing (0));
        // With -1, isSmoothing is true while any ramp is still running.
        EXPECT_TRUE (gain.isSmoothing (-1)); // channel 1 has not advanced
        EXPECT_EQ (gain.getNextValue (0), 1.0f);
        EXPECT_NEAR (gain.getCurrentValue (0), 1.0f, 1.0e-4f);
    }
}

TEST (RampedGain, FreshObjectJumpsAndSameTargetLeavesARampAlone)
{
    Gain fresh;
    // Before reset, a new target is taken at once with no ramp.
    fresh.setTargetValue (-1, 0.5f);
    EXPECT_EQ (fresh.getCurrentValue (0), 0.5f);
    EXPECT_FALSE (fresh.isSmoothing (-1));

    Gain gain;
    gain.reset (1, 1000.0, 0.01); // 10 samples
    gain.setTargetValue (0, 1.0f);
    gain.getNextValue (0);
    gain.setTargetValue (0, 1.0f);
    // Repeating the target keeps 9 steps remaining, so the next value is the second tenth, 0.2.
    EXPECT_EQ (gain.countdowns[0], 9);
    EXPECT_FLOAT_EQ (gain.getNextValue (0), 0.2f);
}

TEST (RampedGain, ResetKeepsOrSpreadsTargets)
{
    Gain gain;
    gain.reset (2, 1000.0, 0.01);
    gain.setTargetValue (0, 0.3f);
    gain.setTargetValue (1, 0.7f);
    gain.reset (2, 1000.0, 0.01);
    // A reset with the same channel count lands each ramp on its target.
    EXPECT_EQ (gain.getCurrentValue (1), 0.7f);
    EXPECT_FALSE (gain.isSmoothing (-1));

    // Changing to three channels gives every channel channel 0's target of 0.3, including channel
    // 1, which held 0.7.
    gain.reset (3, 1000.0, 0.01);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ (gain.getTargetValue (c), 0.3f);
        EXPECT_EQ (gain.getCurrentValue (c), 0.3f);
    }
}

TEST (RampedGain, SkipAdvancesOrLands)
{
    Gain gain;
    gain.reset (1, 1000.0, 0.025); // 25 samples
    gain.setTargetValue (0, 2.5f);
    gain.skip (10, -1);
    // Skipping 10 of 25 steps toward 2.5 leaves 15 steps and a value of 2.5 * 10 / 25 = 1.0.
    EXPECT_EQ (gain.countdowns[0], 15);
    EXPECT_NEAR (gain.getCurrentValue (0), 1.0f, 1.0e-6f);
    // A skip longer than the 15 remaining steps lands exactly on the target.
    gain.skip (25, 0);
    EXPECT_EQ (gain.getCurrentValue (0), 2.5f);
    EXPECT_FALSE (gain.isSmoothing (0));
}

TEST (RampedGain, BlockProcessingSharesOrSplitsRamps)
{
    // One ramp drives both channels and advances once per frame.
    Gain shared;
    shared.reset (1, 1000.0, 0.008);
    shared.setTargetValue (-1, 1.0f); // from 0 over 8 samples
    juce::AudioBuffer<float> stereo (2, 4);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (stereo.getWritePointer (c), 1.0f, 4);
    shared.process (juce::dsp::AudioBlock<float> (stereo));
    // Four frames of the 8-step ramp give 4 / 8 = 0.5 on both channels.
    EXPECT_FLOAT_EQ (stereo.getSample (0, 3), 0.5f);
    EXPECT_FLOAT_EQ (stereo.getSample (1, 3), 0.5f);
    EXPECT_EQ (shared.countdowns[0], 4);

    // Two ramps on a mono block: only ramp 0 advances.
    Gain split;
    split.reset (2, 1000.0, 0.008);
    split.setTargetValue (-1, 1.0f);
    juce::AudioBuffer<float> mono (1, 4);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 1.0f, 4);
    split.process (juce::dsp::AudioBlock<float> (mono));
    EXPECT_EQ (split.countdowns[0], 4);
    // Ramp 1 has no channel in the mono block, so all 8 of its steps remain.
    EXPECT_EQ (split.countdowns[1], 8);

    // Reciprocal mode divides, steady and ramping.
    Gain divider;
    divider.reset (1, 1000.0, 0.004);
    divider.setReciprocal (true);
    divider.setCurrentAndTargetValue (-1, 2.0f);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 1.0f, 4);
    divider.process (mono, 4);
    // Reciprocal mode applies 1 / 2 to the ones.
    EXPECT_FLOAT_EQ (mono.getSample (0, 2), 0.5f);
    divider.setTargetValue (0, 4.0f);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 1.0f, 4);
    divider.processChannel (mono.getWritePointer (0), 4, 0);
    // From 2 to 4 in 4 steps the values run 2.5 to 4, so the divided ones read 0.4 first and 0.25
    // last.
    EXPECT_FLOAT_EQ (mono.getSample (0, 0), 1.0f / 2.5f);
    EXPECT_FLOAT_EQ (mono.getSample (0, 3), 0.25f);
}

TEST (RampedGain, BufferProcessingMatchesPerSampleValues)
{
    Gain a, b;
    for (auto* g : {&a, &b})
    {
        g->reset (2, 48000.0, 0.05);
        g->setTargetValue (0, 0.2f);
        g->setTargetValue (1, 3.0f);
    }
    juce::AudioBuffer<float> buffer (2, 3000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 3000);
    a.process (buffer, 3000);
    for (int i = 0; i < 3000; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_FLOAT_EQ (buffer.getSample (c, i), 0.5f * b.getNextValue (c)) << i;
}
