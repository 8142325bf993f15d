#include "BinaryData.h"
#include "engine/SpringReverbEffect.h"
#include "strata/dsp/ConvolverEngine.h"
#include "support/MessageLoop.h"

#include <cmath>
#include <gtest/gtest.h>

using strata::ConvolverEngine;

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

double energy (const juce::AudioBuffer<float>& buffer, int channel)
{
    double e = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        e += std::pow ((double)buffer.getSample (channel, i), 2.0);
    return e;
}
} // namespace

// The embedded spring response as the product loads it.
TEST (ConvolverEngineSpring, LoadsTheEmbeddedResponseAtTheHostRate)
{
    ConvolverEngine engine;
    ChangeCounter changes;
    engine.addChangeListener (&changes);
    const auto p = SpringReverbEffect::impulseResponseParameters();
    engine.loadImpulseResponse (BinaryData::Torsion_stereo_wav, (size_t)BinaryData::Torsion_stereo_wavSize, 0, false,
                                44100.0, 512.0, -1.0f, p);
    engine.setOutputGain (0.666f);

    ASSERT_TRUE (engine.isLoaded());
    EXPECT_TRUE (engine.isReady());
    EXPECT_EQ (engine.getRenderState(), ConvolverEngine::steady);
    EXPECT_EQ (engine.getHeadSize(), 512);
    EXPECT_EQ (engine.getTailSize(), 8192);
    EXPECT_EQ (engine.getOutputGainLength(), 441);
    EXPECT_EQ (engine.getNumChannels(), 2);

    const auto& rendered = engine.getRenderedImpulseResponse();
    ASSERT_EQ (rendered.getNumSamples(), 6 * 44100);
    // Normalised at 48 kHz to unit energy in the louder channel, then scaled by 48000/44100 and
    // resampled to 44100/48000 of the samples: the energy grows by the rate ratio.
    const double louder = std::max (energy (rendered, 0), energy (rendered, 1));
    EXPECT_NEAR (louder, 48000.0 / 44100.0, 0.01);

    nacre::test::runMessageLoopFor (30);
    EXPECT_EQ (changes.count, 1);

    // A unit impulse gives the response back at once, scaled by the output gain once its 10 ms
    // ramp is over.
    juce::AudioBuffer<float> buffer (2, 512);
    for (int b = 0; b < 80; ++b)
    {
        buffer.clear();
        engine.process (buffer, 512);
    }
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    engine.process (buffer, 512);
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR (buffer.getSample (ch, i), 0.666f * rendered.getSample (ch, i), 1.0e-5f) << ch << " " << i;
    engine.removeChangeListener (&changes);
}
