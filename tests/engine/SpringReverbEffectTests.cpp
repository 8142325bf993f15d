/*
 * Tests the spring reverb: pre-delay and tone settings, the wet impulse response and its shift by
 * the pre-delay, the tone filters' effect on the spectrum, the mix law, long and tiny host blocks,
 * and one response per sample rate shared between instances. makeSpring renders offline, prepares
 * twice at one rate and resets, so each test starts from snapped ramps and empty history.
 * bandShares uses a JUCE FFT to measure the share of energy below and above two frequency edges.
 */
#include "EffectTestSupport.h"
#include "engine/SpringReverbEffect.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace
{
std::unique_ptr<SpringReverbEffect> makeSpring (double sampleRate, int blockSize, float preDelay, float tone)
{
    auto spring = std::make_unique<SpringReverbEffect>();
    spring->setRendersOffline (true); // the whole response, however fast the test runs
    spring->prepare (sampleRate, blockSize);
    spring->setPreDelay (preDelay);
    spring->setTone (tone);
    spring->prepare (sampleRate, blockSize); // the same rate: snaps the ramps without a reload
    spring->reset();
    return spring;
}

// First sample whose magnitude passes a threshold.
int onset (const std::vector<float>& x, float threshold)
{
    // Returns −1 if no sample passes the threshold.
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (int) i;
    return -1;
}

// Share of a signal's energy below and above two band edges, from its spectrum.
struct BandShares
{
    double low, high;
};

BandShares bandShares (const std::vector<float>& x, double sampleRate, double lowEdge, double highEdge)
{
    // The FFT has 2^15 = 32768 points. Input is truncated or zero-padded to that length, and the
    // buffer is twice as long as the frequency-only transform needs.
    constexpr int order = 15;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    std::copy (x.begin(), x.begin() + std::min ((size_t) size, x.size()), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());

    double low = 0.0, high = 0.0, all = 0.0;
    // Bin 0 (DC) is skipped and bins stop at Nyquist. At 44.1 kHz each bin is about 1.35 Hz wide.
    for (int bin = 1; bin < size / 2; ++bin)
    {
        const double hz = bin * sampleRate / size;
        const double e = (double) data[(size_t) bin] * data[(size_t) bin];
        all += e;
        if (hz < lowEdge)
            low += e;
        if (hz > highEdge)
            high += e;
    }
    return { low / all, high / all };
}
} // namespace

TEST (SpringReverbEffect, PreDelayAndToneSettings)
{
    auto spring = makeSpring (48000.0, 256, 0.0f, 0.5f);
    spring->setPreDelay (1.0f);
    // Pre-delay 1 at 48 kHz targets 24000 samples (0.5 s), ramped over 4800 samples (100 ms).
    EXPECT_FLOAT_EQ (spring->preDelayRamp.target, 24000.0f);
    EXPECT_EQ (spring->preDelayRamp.length, 4800);

    struct Case
    {
        float tone, lowPass, highPass;
    };
    // At 0.5 both filters are open (20 kHz low-pass, 20 Hz high-pass). Below 0.5 only the low-pass
    // falls, linearly to 1 kHz at 0: 0.25 gives 20000 − 19000·0.5 = 10500. Above 0.5 only the
    // high-pass rises, to 1 kHz at 1: 0.75 gives 20 + 980·0.5 = 510.
    const Case cases[] = { { 0.5f, 20000.0f, 20.0f }, { 0.0f, 1000.0f, 20.0f }, { 1.0f, 20000.0f, 1000.0f },
                           { 0.25f, 10500.0f, 20.0f }, { 0.75f, 20000.0f, 510.0f } };
    for (const auto& c : cases)
    {
        spring->setTone (c.tone);
        EXPECT_NEAR (spring->toneLowPass.cutoffRamp.target, c.lowPass, 0.01f) << c.tone;
        EXPECT_NEAR (spring->toneHighPass.cutoffRamp.target, c.highPass, 0.01f) << c.tone;
    }
}

TEST (SpringReverbEffect, WetSignalIsTheSpringAndThePreDelayMovesIt)
{
    const double rate = 48000.0;
    int onsets[2] {};
    const float preDelays[2] = { 0.0f, 0.2f };
    for (int k = 0; k < 2; ++k)
    {
        auto spring = makeSpring (rate, 256, preDelays[k], 0.5f);
        EffectControls controls (1.0f, 1.0f);
        // One second of samples with a unit impulse at the start.
        std::vector<float> left ((size_t) rate, 0.0f), right = left;
        left[0] = right[0] = 1.0f;
        runEffect (*spring, left, right, controls);
        ASSERT_TRUE (finiteAndBounded (left, 4.0f));
        float peak = 0.0f;
        for (float v : left)
            peak = std::max (peak, std::abs (v));
        ASSERT_GT (peak, 1.0e-3f) << "the spring answers an impulse";
        // The onset is where the response first passes 5 % of its own peak.
        onsets[k] = onset (left, peak * 0.05f);
    }
    // Pre-delay 0.2 of the 0.5 s maximum is 0.1 s, or 4800 samples at 48 kHz, within 2 samples.
    EXPECT_NEAR (onsets[1] - onsets[0], 0.2 * 0.5 * rate, 2.0);
}

TEST (SpringReverbEffect, ToneFiltersShapeTheWetSignal)
{
    BandShares shares[3] {};
    const float tones[3] = { 0.0f, 0.5f, 1.0f };
    for (int k = 0; k < 3; ++k)
    {
        // Blocks of 512 match the prepared block size.
        auto spring = makeSpring (44100.0, 512, 0.0f, tones[k]);
        EffectControls controls (1.0f, 1.0f);
        std::vector<float> left (44100, 0.0f), right = left;
        left[0] = right[0] = 1.0f;
        runEffect (*spring, left, right, controls, 512);
        shares[k] = bandShares (left, 44100.0, 250.0, 4000.0);
    }
    EXPECT_LT (shares[0].high, shares[1].high * 0.1) << "tone 0 is a 1 kHz low-pass";
    EXPECT_LT (shares[2].low, shares[1].low * 0.1) << "tone 1 is a 1 kHz high-pass";
}

TEST (SpringReverbEffect, MixLawAndDisabledBlocks)
{
    auto input = sine (330.0, 44100.0, 2048);
    {
        auto spring = makeSpring (44100.0, 256, 0.3f, 0.5f);
        EffectControls controls (0.0f, 1.0f);
        auto left = input, right = input;
        runEffect (*spring, left, right, controls);
        EXPECT_EQ (left, input) << "mix 0 is dry";
    }
    {
        auto spring = makeSpring (44100.0, 256, 0.3f, 0.5f);
        EffectControls controls (1.0f, 0.0f);
        auto left = input, right = input;
        // A disabled block must leave the write position unchanged.
        const int before = spring->writeIndex;
        runEffect (*spring, left, right, controls);
        EXPECT_EQ (left, input) << "a disabled spring leaves the block alone";
        EXPECT_EQ (spring->writeIndex, before);
    }
    {
        // Mix 0.5: a quarter of the wet signal and three quarters of the dry one.
        auto half = makeSpring (44100.0, 256, 0.0f, 0.5f);
        auto full = makeSpring (44100.0, 256, 0.0f, 0.5f);
        EffectControls halfControls (0.5f, 1.0f), fullControls (1.0f, 1.0f);
        auto l1 = input, r1 = input, l2 = input, r2 = input;
        runEffect (*half, l1, r1, halfControls);
        runEffect (*full, l2, r2, fullControls);
        // The mix-1 run supplies the wet signal; every 97th sample is compared.
        for (size_t i = 0; i < input.size(); i += 97)
            ASSERT_NEAR (l1[i], 0.75f * input[i] + 0.25f * l2[i], 1.0e-5f);
    }
}

TEST (SpringReverbEffect, LongBlocksRatesAndFadesStayBounded)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        // Maximum pre-delay, tone 0 and an enable ramp from 0 to 1 over 10 ms, on a spring
        // prepared for 64-sample blocks.
        auto spring = makeSpring (rate, 64, 1.0f, 0.0f);
        EffectControls controls (1.0f, 0.0f);
        controls.enable.reset (rate, 0.01);
        controls.enable.setTarget (1.0f);
        auto left = sine (100.0, rate, 8192, 1.0f), right = sine (7000.0, rate, 8192, 1.0f);
        runEffect (*spring, left, right, controls, 1000); // longer than the prepared block
        EXPECT_TRUE (finiteAndBounded (left, 4.0f) && finiteAndBounded (right, 4.0f));
    }
}

TEST (SpringReverbEffect, TinyHostBlocksKeepAWorkablePartitionAndNoLatency)
{
    // The same impulse through a spring prepared for one-sample blocks and one prepared for 256.
    auto tiny = makeSpring (48000.0, 1, 0.0f, 0.5f);
    auto usual = makeSpring (48000.0, 256, 0.0f, 0.5f);
    // Although prepared for one-sample blocks, the head partition stays at partitionSize.
    EXPECT_EQ (tiny->engine.getHeadSize(), SpringReverbEffect::partitionSize);

    EffectControls tinyControls (1.0f, 1.0f), usualControls (1.0f, 1.0f);
    std::vector<float> l1 (4096, 0.0f), r1 = l1;
    l1[0] = r1[0] = 1.0f;
    auto l2 = l1, r2 = r1;
    runEffect (*tiny, l1, r1, tinyControls, 1);
    runEffect (*usual, l2, r2, usualControls, 256);
    // Outputs match from sample 0 onwards, so one-sample blocks add no latency relative to
    // 256-sample blocks.
    for (size_t i = 0; i < l1.size(); ++i)
        ASSERT_NEAR (l1[i], l2[i], 1.0e-4f) << "sample " << i;
}

TEST (SpringReverbEffect, ResponseIsBuiltOncePerModuleAndShared)
{
    // A rate no other test uses, so the module has no response for it yet.
    constexpr double rate = 37800.0;
    // responsesBuilt is a count shared by all instances in the module, so the test reads it before
    // and after.
    const int builtBefore = SpringReverbEffect::responsesBuilt();
    SpringReverbEffect first, second;
    EXPECT_EQ (SpringReverbEffect::responsesBuilt(), builtBefore) << "construction builds nothing";

    first.prepare (rate, 512);
    second.prepare (rate, 64);
    first.prepare (rate, 512);
    // Three prepares at the new rate with different block sizes add exactly one build.
    EXPECT_EQ (SpringReverbEffect::responsesBuilt(), builtBefore + 1);
    ASSERT_NE (first.engine.getPlayingResponse(), nullptr);
    // Both instances point to the same response object, which is longer than 4 s.
    EXPECT_EQ (first.engine.getPlayingResponse(), second.engine.getPlayingResponse());
    EXPECT_GT (first.engine.getPlayingResponse()->partitions[0]->impulseLength, (int) (4 * rate));

    // Each plays it with its own history: the same input gives the same output.
    for (auto* spring : { &first, &second })
    {
        spring->setRendersOffline (true);
        spring->setPreDelay (0.0f);
        spring->setTone (0.5f);
        // Preparing again at the same rate snaps the new settings, and reset empties each
        // instance's own history.
        spring->prepare (rate, 512);
        spring->reset();
    }
    EffectControls firstControls (1.0f, 1.0f), secondControls (1.0f, 1.0f);
    auto l1 = sine (440.0, rate, 40000), r1 = l1, l2 = l1, r2 = l1;
    runEffect (first, l1, r1, firstControls, 512);
    runEffect (second, l2, r2, secondControls, 64);
    // Different block sizes (512 and 64) must still give the same output, checked at every 7th
    // sample.
    for (size_t i = 0; i < l1.size(); i += 7)
        ASSERT_NEAR (l1[i], l2[i], 1.0e-4f) << i;
}
