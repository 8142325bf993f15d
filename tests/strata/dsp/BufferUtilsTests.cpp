/*
 * Exercises BufferUtils on juce::AudioBuffer: copying channel zero, stereo sum, add, mix and copy,
 * and makeTrimmedCopy's trimming and fade shapes. The ramp helper makes expected values easy to
 * trace by hand.
 */
#include "strata/dsp/BufferUtils.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> ramp (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float)(i + 1) * (c == 0 ? 1.0f : -1.0f));
    return buffer;
}

juce::AudioBuffer<float> ones (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, samples);
    return buffer;
}
} // namespace

TEST (BufferUtils, CopyFirstChannelMarksBothBuffersAndCopiesOnlyChannelZero)
{
    strata::BufferUtils utils;
    juce::AudioBuffer<float> source (2, 8), dest (1, 8);
    source.clear();
    dest.clear();
    // Even a copy of zero samples must clear the cleared flag on both buffers.
    utils.copyFirstChannel (dest, source, 0);
    EXPECT_FALSE (source.hasBeenCleared());
    EXPECT_FALSE (dest.hasBeenCleared());

    auto stereo = ramp (2, 8);
    juce::AudioBuffer<float> mono (1, 8);
    mono.clear();
    // Only 5 samples are copied, so indices 5 to 7 stay zero.
    utils.copyFirstChannel (mono, stereo, 5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (mono.getSample (0, i), i < 5 ? (float)(i + 1) : 0.0f);
}

TEST (BufferUtils, StereoOperations)
{
    strata::BufferUtils utils;
    auto a = ramp (2, 4), b = ramp (2, 4);
    juce::AudioBuffer<float> d (2, 4);
    d.clear();
    // Channel 1, sample 3 is -4 + -4 = -8.
    utils.sumStereo (d, a, b, 4);
    EXPECT_EQ (d.getSample (1, 3), -8.0f);
    // Channel 0, sample 2 is now 3+3+3 = 9.
    utils.addStereo (d, a, 4);
    EXPECT_EQ (d.getSample (0, 2), 9.0f);
    // At sample 0, d holds 3 and a holds 1, so 3·0.5 + 1·2 = 3.5.
    utils.mixStereo (d, a, 4, 0.5f, 2.0f);
    EXPECT_EQ (d.getSample (0, 0), 3.0f * 0.5f + 2.0f);
    utils.mixMono (d, a, 4, 0.0f, 1.0f);
    EXPECT_EQ (d.getSample (0, 3), 4.0f);
    // Channel 1 is not replaced by a's channel 1 value of -4.
    EXPECT_NE (d.getSample (1, 3), -4.0f);
    utils.copyStereo (d, b, 4);
    EXPECT_EQ (d.getSample (1, 3), -4.0f);
}

TEST (BufferUtils, TrimmedCopyRanges)
{
    strata::BufferUtils utils;
    auto source = ramp (2, 100);

    // With range 0 to 1 and no fade lengths, the copy equals the source sample for sample.
    auto whole = utils.makeTrimmedCopy (source, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f);
    ASSERT_EQ (whole.getNumSamples(), 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (whole.getSample (c, i), source.getSample (c, i));

    auto atEnd = utils.makeTrimmedCopy (source, 1.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f);
    // A range starting and ending at 1 still yields two samples, beginning at source index 98,
    // whose value is 99.
    ASSERT_EQ (atEnd.getNumSamples(), 2);
    EXPECT_EQ (atEnd.getSample (0, 0), 99.0f);

    auto reversed = utils.makeTrimmedCopy (source, 0.8f, 0.2f, 0.0f, 0.5f, 0.0f, 0.5f);
    // A start after the end yields a single sample.
    EXPECT_EQ (reversed.getNumSamples(), 1);

    auto huge = utils.makeTrimmedCopy (source, 0.0f, 1.0f, 3.0f, 0.9f, 3.0f, 0.1f);
    // Fade lengths beyond the whole buffer leave the length at 100.
    EXPECT_EQ (huge.getNumSamples(), 100);
}

TEST (BufferUtils, LinearFades)
{
    strata::BufferUtils utils;
    // A fade-in of 0.5 spans 50 samples, rising linearly as i/50: 0 at index 0, 0.98 at index 49,
    // and 1 from index 50 on.
    auto in = utils.makeTrimmedCopy (ones (2, 100), 0.0f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f);
    EXPECT_EQ (in.getSample (0, 0), 0.0f);
    EXPECT_NEAR (in.getSample (1, 49), 0.98f, 1e-5f);
    EXPECT_EQ (in.getSample (0, 50), 1.0f);
    EXPECT_EQ (in.getSample (1, 99), 1.0f);

    // A fade-out of 0.1 spans the last 10 samples, falling as (100-i)/10: 1 at index 90 down to
    // 0.1 at index 99.
    auto out = utils.makeTrimmedCopy (ones (1, 100), 0.0f, 1.0f, 0.0f, 0.5f, 0.1f, 0.5f);
    EXPECT_EQ (out.getSample (0, 90), 1.0f);
    EXPECT_NEAR (out.getSample (0, 99), 0.1f, 1e-6f);
}

TEST (BufferUtils, CurvedFadesStayInsideZeroToOneAndReachTheirEnds)
{
    strata::BufferUtils utils;
    // Curves include both extremes, 0 and 1.
    for (float curve : {0.0f, 0.2f, 0.8f, 1.0f})
    {
        auto in = utils.makeTrimmedCopy (ones (2, 200), 0.0f, 1.0f, 0.5f, curve, 0.0f, 0.5f);
        EXPECT_NEAR (in.getSample (0, 0), 0.0f, 1e-5f) << curve;
        EXPECT_NEAR (in.getSample (1, 100), 1.0f, 1e-5f) << curve;
        for (int i = 1; i < 100; ++i)
        {
            // Non-decreasing within a 1e-6 allowance for rounding.
            EXPECT_GE (in.getSample (0, i), in.getSample (0, i - 1) - 1e-6f) << curve;
            EXPECT_LE (in.getSample (0, i), 1.0f) << curve;
        }

        auto out = utils.makeTrimmedCopy (ones (2, 200), 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, curve);
        EXPECT_NEAR (out.getSample (0, 100), 1.0f, 1e-5f) << curve;
        for (int i = 101; i < 200; ++i)
        {
            EXPECT_LE (out.getSample (1, i), out.getSample (1, i - 1) + 1e-6f) << curve;
            EXPECT_GE (out.getSample (1, i), 0.0f) << curve;
        }
    }
}
