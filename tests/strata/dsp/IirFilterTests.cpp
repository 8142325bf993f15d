/*
 * Exercises strata::IirFilter through its setters, prepare, reset, per-sample processSample and
 * block process, comparing the two paths on identical seeded noise. Design setters only flag the
 * filter dirty, and the next processed sample redesigns the coefficients while keeping the state.
 * A set installed with setCoefficients survives prepare, but any later design setter replaces it.
 * Unprepared filters and order-zero sets return zero per sample, while block processing leaves the
 * data as it was.
 */
#include "strata/dsp/IirFilter.h"

#include <gtest/gtest.h>

namespace
{

// Fills every channel with uniform values in [-1, 1); the fixed seed lets two filters receive
// exactly the same input.
juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

} // namespace

TEST (IirFilter, BlockAndPerSamplePathsAgreeForEveryOrder)
{
    const auto input = noise (2, 3000, 3);
    const float b[] = {0.1f, 0.2f, 0.3f, 0.2f, 0.1f}, a[] = {1.0f, -0.5f, 0.25f, -0.125f, 0.0625f};

    // Types 12 and 13 run custom third- and fourth-order sets.
    for (int type = 0; type <= 13; ++type)
    {
        strata::IirFilter<float> perSample, perBlock;
        for (auto* f : {&perSample, &perBlock})
        {
            f->setType (type);
            f->setFrequency (2500.0f);
            f->setQ (1.3f);
            f->setGain (2.5f);
            if (type >= 12)
                f->setCoefficients (strata::IirCoefficients<float> (b, a, type - 9));
            // prepare comes after the setters, and its block size of 512 bounds the largest
            // sub-block used below.
            f->prepare (512, 2, 48000.0);
        }

        auto block = input;
        juce::dsp::AudioBlock<float> whole (block);
        // Irregular block sizes: size runs 1, 4, 13, 40, 121, 364, then 1092 % 509 + 1 = 75, 226,
        // 170, 2, and so on. It never exceeds 509, so every block fits the prepared 512 and
        // boundaries fall at scattered offsets.
        for (int start = 0, size = 1; start < 3000; start += size, size = size * 3 % 509 + 1)
            perBlock.process (whole.getSubBlock ((size_t)start, (size_t)std::min (size, 3000 - start)));

        // ASSERT_FLOAT_EQ allows only four ulps, so the block path must yield the processSample
        // values for every type, split and channel.
        for (int i = 0; i < 3000; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_FLOAT_EQ (block.getSample (c, i), perSample.processSample (c, input.getSample (c, i)))
                    << "type " << type << " sample " << i;
    }
}

TEST (IirFilter, UnpreparedFilterIsSilentAndLeavesBlocksAlone)
{
    strata::IirFilter<float> filter;
    // Unprepared, a single sample comes back as zero, yet a block is passed through unchanged.
    EXPECT_EQ (filter.processSample (0, 1.0f), 0.0f);
    auto buffer = noise (1, 64, 1);
    const auto copy = buffer;
    filter.process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_EQ (buffer.getSample (0, 10), copy.getSample (0, 10));
}

TEST (IirFilter, ResetFillsAndClearsEveryState)
{
    strata::IirFilter<float> filter;
    filter.prepare (512, 2, 44100.0);
    // reset (0.5) fills every state word, so with zero input the first output is just the first
    // state word, 0.5.
    filter.reset (0.5f);
    for (const auto& s : filter.getState())
        EXPECT_EQ (s, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ (filter.processSample (0, 0.0f), 0.5f);

    for (int i = 0; i < 100; ++i)
        filter.processSample (1, 1.0f);
    // After channel 1 is driven with 100 ones, a plain reset must zero both channels, the idle
    // channel 0 included.
    filter.reset();
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (filter.processSample (c, 0.0f), 0.0f);

    // Fresh and reset filters give the same impulse response.
    strata::IirFilter<float> fresh;
    fresh.prepare (512, 2, 44100.0);
    filter.reset();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (filter.processSample (0, i == 0 ? 1.0f : 0.0f), fresh.processSample (0, i == 0 ? 1.0f : 0.0f));
}

TEST (IirFilter, ParameterChangesRedesignAndKeepState)
{
    strata::IirFilter<float> filter;
    filter.setType (0);
    filter.prepare (512, 2, 44100.0);
    for (int i = 0; i < 10; ++i)
        filter.processSample (0, 1.0f);
    const float firstState = filter.getState()[0][0];

    filter.setType (3);
    // setType only raises dirty; the redesign waits for the next processed sample on any channel.
    EXPECT_TRUE (filter.dirty);
    filter.processSample (1, 0.0f);
    EXPECT_FALSE (filter.dirty);
    ASSERT_EQ (filter.getState()[0].size(), 2u);
    // Across the redesign, channel 0 keeps its first state word and its second reads zero, even
    // though only channel 1 was processed.
    EXPECT_EQ (filter.getState()[0][0], firstState);
    EXPECT_EQ (filter.getState()[0][1], 0.0f);

    // A frequency change continues from the old state with the new coefficients.
    filter.setFrequency (3000.0f);
    const auto s = filter.getState()[0];
    const auto expected = strata::IirCoefficients<float>::makeLowPass (44100.0, 3000.0f);
    // This call redesigns first, then returns b0 * x plus the saved first state word, which shows
    // the old state carried into the new coefficients.
    EXPECT_FLOAT_EQ (filter.processSample (0, 0.25f), expected.numerator[0] * 0.25f + s[0]);

    const float b[] = {1, 0, 0, 0}, a[] = {1, 0.1f, 0.1f, 0.1f};
    filter.setCoefficients (strata::IirCoefficients<float> (b, a, 3));
    // Installing a third-order set resizes each channel's state at once, before any processing.
    EXPECT_EQ (filter.getState()[1].size(), 3u);
    filter.processSample (0, 0.0f);
    EXPECT_EQ (filter.getCoefficients().getOrder(), 3);
    filter.setQ (2.0f);
    filter.processSample (0, 0.0f);
    // A design setter discards the custom third-order set on the next sample, giving a
    // second-order design and state resized to 2.
    EXPECT_EQ (filter.getCoefficients().getOrder(), 2);
    EXPECT_EQ (filter.getState()[1].size(), 2u);
}

TEST (IirFilter, PrepareRedesignsForTheNewRateButKeepsACustomSet)
{
    strata::IirFilter<float> designed;
    designed.setType (5);
    designed.setFrequency (500.0f);
    designed.prepare (256, 2, 44100.0);
    designed.processSample (0, 1.0f);
    // Preparing again at a new rate redesigns the high-pass from the stored type and frequency,
    // and clears the state left by the earlier sample.
    designed.prepare (256, 2, 96000.0);
    EXPECT_EQ (designed.getCoefficients().numerator,
               strata::IirCoefficients<float>::makeHighPass (96000.0, 500.0f).numerator);
    for (const auto& s : designed.getState())
        EXPECT_EQ (s, (std::vector<float>{0.0f, 0.0f}));

    strata::IirFilter<float> custom;
    const auto set = strata::IirCoefficients<float>::makePeak (44100.0, 1000.0f, 1.0f, 2.0f);
    custom.setCoefficients (set);
    // The custom set is kept as given, although it was designed for 44.1 kHz and the filter now
    // runs at 96 kHz.
    custom.prepare (256, 1, 96000.0);
    EXPECT_EQ (custom.getCoefficients().numerator, set.numerator);
}

TEST (IirFilter, UnityGainDesignsPassTheSignal)
{
    // With gain 1, these types must pass random input unchanged to within 1e-5.
    for (int type : {8, 9, 10, 11})
    {
        strata::IirFilter<float> filter;
        filter.setType (type);
        filter.setFrequency (800.0f);
        filter.setGain (1.0f);
        filter.prepare (512, 1, 48000.0);
        juce::Random random (type);
        for (int i = 0; i < 2000; ++i)
        {
            const float x = random.nextFloat() - 0.5f;
            ASSERT_NEAR (filter.processSample (0, x), x, 1.0e-5f) << type;
        }
    }
}

TEST (IirFilter, OrderZeroSetsAreSilentOrPassBlocks)
{
    strata::IirFilter<float> filter;
    // An out-of-range type yields an order-zero set, covering both the silent per-sample case and
    // the untouched block case.
    filter.setType (42);
    filter.prepare (512, 1, 44100.0);
    EXPECT_EQ (filter.processSample (0, 1.0f), 0.0f);
    auto buffer = noise (1, 16, 2);
    const auto copy = buffer;
    filter.process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_EQ (buffer.getSample (0, 5), copy.getSample (0, 5));
}
