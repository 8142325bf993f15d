#include "engine/BbdChorus.h"
#include "engine/EffectModules.h"
#include "engine/VoiceEngine.h"
#include "strata/dsp/ConvolverEngine.h"
#include "strata/dsp/SampleRate.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// Every part that takes the host's rate follows the one rule: a usable rate is taken as it is, any
// other is refused (the part keeps its rate, or takes the default one).
TEST (SampleRate, EveryPartFollowsTheOneRule)
{
    struct Case
    {
        double rate;
        bool usable;
    };
    const Case cases[] = {
        {1000.0, true},
        {4000.0, true},
        {48000.0, true},
        {1.2e6, true},
        {1536000.0, true},
        {999.0, false},
        {1.6e6, false},
        {0.0, false},
        {-48000.0, false},
        {(double)INFINITY, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (strata::isUsableSampleRate (c.rate), c.usable);
        const double expected = c.usable ? c.rate : strata::defaultSampleRate;

        VoiceEngine engine;
        engine.prepare ((float)c.rate);
        EXPECT_FLOAT_EQ (engine.getInternalSampleRate() / (float)engine.getOversamplingFactor(), (float)expected);

        BbdChorus chorus;
        chorus.prepare (256, 2, c.rate);
        EXPECT_EQ (chorus.getSampleRate(), expected);

        EchoEffect echo;
        PhaserEffect phaser;
        echo.prepare (c.rate);
        phaser.prepare (c.rate);
        EXPECT_EQ (echo.sampleRate, expected);
        EXPECT_EQ (phaser.sampleRate, expected);

        // The convolution engine sets its output ramp to 10 ms at the rate it takes.
        strata::ConvolverEngine convolution;
        juce::AudioBuffer<float> response (2, 64);
        response.clear();
        response.setSample (0, 0, 1.0f);
        response.setSample (1, 0, 1.0f);
        convolution.setImpulseResponse (response, 0, false, 48000.0, c.rate, 256.0, 1.0f, {});
        EXPECT_EQ (convolution.getOutputGainLength(), (int)std::floor (0.01 * expected));
    }
}
