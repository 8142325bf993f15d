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

TEST (VoiceEngineSound, FinishedVoicesRestUntilTheirNextNoteWithoutChangingTheSound)
{
    // An enveloped amplifier with a short release; a gated amplifier under a long first envelope, which keeps
    // the voices counted as sounding long after their gate has closed.
    const std::vector<std::pair<int, float>> patches[] = {
        {{VCAMODE, 1.0f}, {ENVS, 8.0f}, {ENVR, 2.0f}}, {{VCAMODE, 0.0f}, {ENVS, 8.0f}, {ENVR, 9.0f}, {VCFENV, 5.0f}}};
    for (const auto& patch : patches)
    {
        SCOPED_TRACE (patch[0].second == 0.0f ? "gated" : "enveloped");
        std::unique_ptr<VoiceEngine> engines[2];
        for (int e = 0; e < 2; ++e)
        {
            std::srand (3); // the oscillators' start phases
            engines[e] = std::make_unique<VoiceEngine>();
            engines[e]->prepare (48000.0f);
            engines[e]->renderer.restFinishedVoices = e == 0;
            for (const auto& [index, value] : {std::pair<int, float> (DCOPULSE, 1.0f),
                                               {DCOSUB, 1.0f},
                                               {DCONOISE, 3.0f},
                                               {VCFRES, 6.0f},
                                               {VOLUME, 10.0f}})
                engines[e]->setParameter (index, value);
            for (const auto& [index, value] : patch)
                engines[e]->setParameter (index, value);
            for (int k = 0; k < 8; ++k)
                send (*engines[e], 0x90, (uint8_t)(40 + 5 * k), 100);
        }

        bool rested = false;
        for (int block = 0; block < 400; ++block)
        {
            if (block == 50)
                for (auto& engine : engines)
                    for (int k = 0; k < 8; ++k)
                        send (*engine, 0x80, (uint8_t)(40 + 5 * k), 0);
            float out[2][256];
            for (int e = 0; e < 2; ++e)
                engines[e]->renderMono (out[e], 256);
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR (out[0][i], out[1][i], 1.0e-6) << "block " << block << ", sample " << i;

            uint64_t notes[2][2];
            for (int e = 0; e < 2; ++e)
                engines[e]->getSoundingNotes (notes[e]);
            ASSERT_EQ (notes[0][0], notes[1][0]) << "voices are counted as sounding as before";
            if (engines[0]->renderer.renderedVoices == 0 && (notes[0][0] | notes[0][1]) != 0)
                rested = true;
        }
        EXPECT_TRUE (rested) << "finished voices still counted as sounding are not rendered";

        send (*engines[0], 0x90, 60, 100);
        float out[256];
        engines[0]->renderMono (out, 256);
        EXPECT_EQ (engines[0]->renderer.renderedVoices, 1) << "the next note plays";
    }
}
