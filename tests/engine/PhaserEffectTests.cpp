/*
 * Tests the phaser effect: its feedback mapping and all-pass sweep coefficient, notch movement
 * measured from the output's level envelope, mix and enable handling, reset, click-free disabling
 * and extreme settings. envelopePeriod turns a processed sine into 5 ms RMS frames and
 * autocorrelates them to find how often the level pattern repeats. makePhaser sets rate and
 * feedback before prepare.
 */
#include "EffectTestSupport.h"
#include "engine/PhaserEffect.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
std::unique_ptr<PhaserEffect> makePhaser (double sampleRate, float rateHz, float feedback)
{
    auto phaser = std::make_unique<PhaserEffect>();
    phaser->setRate (rateHz);
    phaser->setFeedback (feedback);
    phaser->prepare (sampleRate);
    return phaser;
}

// Lag in seconds, within [minLag, maxLag], at which the output's level envelope best repeats itself.
double envelopePeriod (const std::vector<float>& x, double sampleRate, double minLag, double maxLag)
{
    // Frame length of 5 ms, for example 220 samples at 44.1 kHz.
    const int window = (int) (0.005 * sampleRate);
    std::vector<double> envelope;
    for (size_t start = 0; start + (size_t) window <= x.size(); start += (size_t) window)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += (double) x[start + (size_t) i] * x[start + (size_t) i];
        envelope.push_back (std::sqrt (sum / window));
    }
    // Removing the mean makes the correlation follow the fluctuation rather than the constant
    // level.
    double mean = 0.0;
    for (double e : envelope)
        mean += e;
    mean /= (double) envelope.size();
    for (auto& e : envelope)
        e -= mean;

    const double frameRate = sampleRate / window;
    int bestLag = 0;
    double best = -1.0e30;
    // Lags are counted in frames. At 44.1 kHz there are about 200.45 frames per second, so a 1 s
    // period is about 200 frames.
    for (int lag = (int) (minLag * frameRate); lag <= (int) (maxLag * frameRate); ++lag)
    {
        double c = 0.0;
        for (size_t i = 0; i + (size_t) lag < envelope.size(); ++i)
            c += envelope[i] * envelope[i + (size_t) lag];
        // Dividing by the overlap length keeps long lags from losing only because they have fewer
        // products.
        c /= (double) (envelope.size() - (size_t) lag);
        if (c > best)
        {
            best = c;
            bestLag = lag;
        }
    }
    // The 5 ms frame resolution is well inside the 4 % tolerance; for the 0.5 s period that
    // tolerance is 20 ms, or 4 frames.
    return bestLag / frameRate;
}
} // namespace

TEST (PhaserEffect, FeedbackLawAndSweepCoefficients)
{
    PhaserEffect phaser;
    phaser.prepare (44100.0);
    // The mapping is bipolar: 0 → −0.99, 0.5 → 0 and 1 → 0.99.
    const std::pair<float, float> feedback[] = { { 0.5f, 0.0f }, { 0.0f, -0.99f }, { 1.0f, 0.99f } };
    for (auto [value, gain] : feedback)
    {
        phaser.setFeedback (value);
        EXPECT_NEAR (phaser.feedbackRamp.target, gain, 1.0e-6f);
    }
    EXPECT_NEAR (0.666f * phaser.coefficientFor (0.0f), 0.6612f, 1.0e-4f);
    EXPECT_NEAR (0.666f * phaser.coefficientFor (1.0f), 0.3114f, 1.0e-4f);

    PhaserEffect slow;
    slow.prepare (8000.0);
    EXPECT_FLOAT_EQ (slow.coefficientFor (1.0f), 0.005025121f) << "held at w = 0.99 at low rates";
}

TEST (PhaserEffect, NotchesMoveAtTheLfoRate)
{
    for (float hz : { 0.5f, 1.0f, 2.0f })
    {
        const double rate = 44100.0;
        auto phaser = makePhaser (rate, hz, 0.5f);
        EffectControls controls (0.5f, 1.0f);
        // Four LFO periods of a 900 Hz tone.
        auto left = sine (900.0, rate, (int) (rate * 4.0 / hz));
        auto right = left;
        runEffect (*phaser, left, right, controls);
        const double period = 1.0 / hz;
        // Searching from 0.6 to 1.5 periods excludes zero lag and the double period.
        EXPECT_NEAR (envelopePeriod (left, rate, 0.6 * period, 1.5 * period), period, 0.04 * period) << hz << " Hz";
    }
}

TEST (PhaserEffect, MixZeroPassesAndDisabledLeavesEverythingAlone)
{
    auto input = sine (440.0, 48000.0, 4096);
    {
        // Even with 0.9 feedback, mix 0 must return the input bit for bit.
        auto phaser = makePhaser (48000.0, 1.0f, 0.9f);
        EffectControls controls (0.0f, 1.0f);
        auto left = input, right = input;
        runEffect (*phaser, left, right, controls);
        EXPECT_EQ (left, input);
    }
    {
        auto phaser = makePhaser (48000.0, 1.0f, 0.9f);
        EffectControls controls (1.0f, 0.0f);
        auto left = input, right = input;
        const float phaseBefore = phaser->lfo.getPhase();
        runEffect (*phaser, left, right, controls);
        EXPECT_EQ (left, input);
        EXPECT_EQ (phaser->lfo.getPhase(), phaseBefore) << "not even the LFO advances";
    }
}

TEST (PhaserEffect, ResetClearsTheChain)
{
    // Maximum feedback at 3 Hz fills the all-pass chain with energy before the reset.
    auto phaser = makePhaser (44100.0, 3.0f, 1.0f);
    EffectControls controls (1.0f, 1.0f);
    auto left = sine (300.0, 44100.0, 2048), right = left;
    runEffect (*phaser, left, right, controls);
    phaser->reset();
    std::vector<float> silenceL (512, 0.0f), silenceR (512, 0.0f);
    runEffect (*phaser, silenceL, silenceR, controls);
    // After reset, silent input must give exact zeros, so no state survives.
    for (float v : silenceL)
        ASSERT_EQ (v, 0.0f);
}

TEST (PhaserEffect, EnableFadesWithoutClicksAndCornersStayBounded)
{
    {
        auto phaser = makePhaser (48000.0, 5.0f, 0.5f);
        EffectControls controls (1.0f, 1.0f);
        controls.enable.reset (48000.0, 0.01);
        // Enable ramps from 1 down to 0 over 10 ms during a 200 Hz modulation run.
        controls.enable.setTarget (0.0f);
        auto left = sine (150.0, 48000.0, 9600);
        auto right = left;
        const float inputStep = largestStep (left);
        runEffect (*phaser, left, right, controls);
        // The fade-out must not step more than three times the input's own largest step.
        EXPECT_LT (largestStep (left), inputStep * 3.0f);
    }
    // 24 combinations are run with blocks of 33 samples. 8192 = 33·248 + 8, so the last block is
    // partial.
    for (double rate : { 22050.0, 44100.0, 192000.0 })
        for (float hz : { 0.01f, 20.0f })
            for (float feedback : { 0.0f, 1.0f })
                for (float mix : { 0.0f, 1.0f })
                {
                    auto phaser = makePhaser (rate, hz, feedback);
                    EffectControls controls (mix, 1.0f);
                    auto left = sine (5000.0, rate, 8192, 1.0f);
                    auto right = sine (60.0, rate, 8192, 1.0f);
                    runEffect (*phaser, left, right, controls, 33);
                    ASSERT_TRUE (finiteAndBounded (left, 8.0f) && finiteAndBounded (right, 8.0f));
                }
}
