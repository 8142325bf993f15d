#include "VoiceTestSupport.h"
#include "engine/VoiceEngine.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace nacre::test;
using namespace EngineParameter;

namespace
{
std::vector<float> renderEngine (VoiceEngine& engine, double seconds, float hostRate)
{
    std::vector<float> out ((size_t)(seconds * hostRate));
    for (size_t start = 0; start < out.size(); start += 256)
        engine.renderMono (out.data() + start, (int)std::min<size_t> (256, out.size() - start));
    return out;
}

void send (VoiceEngine& engine, uint8_t status, uint8_t data1, uint8_t data2)
{
    const uint8_t message[3] = {status, data1, data2};
    engine.handleMidi (message, true);
}
} // namespace

TEST (VoiceEngineSound, Note69AtTuneFiveIs440HzAtTheHostOutput)
{
    for (float hostRate : {44100.0f, 48000.0f, 96000.0f})
    {
        auto engine = std::make_unique<VoiceEngine>();
        engine->prepare (hostRate);
        engine->setParameter (TUNE, 5.0f);
        send (*engine, 0x90, 69, 100);
        const auto out = renderEngine (*engine, 0.6, hostRate);
        EXPECT_NEAR (cents (zeroCrossingFrequency (out, hostRate, (size_t)(0.05 * hostRate)), 440.0), 0.0, 0.1)
            << hostRate;
    }
}

TEST (VoiceEngineSound, NoParameterCornerGivesNaNOrRunaway)
{
    // Each parameter at its minimum, maximum and default on top of a loud, resonant patch; notes at
    // both ends of the keyboard and in the middle, wheels and bend at their ends, then a release.
    for (int index = 0; index < numEngineParameters; ++index)
    {
        const auto& row = EngineParameterTable[(size_t)index];
        for (float value : {row.minimum, row.maximum, row.defaultValue})
        {
            auto engine = std::make_unique<VoiceEngine>();
            engine->prepare (48000.0f);
            engine->setParameter (DCOPULSE, 1.0f);
            engine->setParameter (DCOSUB, 1.0f);
            engine->setParameter (DCOSUBVOL, 10.0f);
            engine->setParameter (DCONOISE, 10.0f);
            engine->setParameter (VCFRES, 10.0f);
            engine->setParameter (VOLUME, 10.0f);
            engine->setParameter (index, value);
            engine->dcoLfoDepthScale = 1.2f;
            send (*engine, 0xB0, 1, 127);
            send (*engine, 0xE0, index % 2 == 0 ? 127 : 0, index % 2 == 0 ? 127 : 0);
            for (uint8_t note : {0, 60, 127})
                send (*engine, 0x90, note, note == 60 ? 1 : 127);
            auto out = renderEngine (*engine, 0.08, 48000.0f);
            for (uint8_t note : {0, 60, 127})
                send (*engine, 0x80, note, 0);
            const auto tail = renderEngine (*engine, 0.04, 48000.0f);
            out.insert (out.end(), tail.begin(), tail.end());

            bool finite = true;
            float peak = 0.0f;
            for (float v : out)
            {
                finite = finite && std::isfinite (v);
                peak = std::max (peak, std::abs (v));
            }
            EXPECT_TRUE (finite) << row.name << " = " << value;
            EXPECT_LT (peak, 8.0f) << row.name << " = " << value;
        }
    }
}
