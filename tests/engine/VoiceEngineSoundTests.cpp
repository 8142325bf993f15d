#include "VoiceTestSupport.h"
#include "engine/VoiceEngine.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <random>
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

// Random streams of key presses (re-pressed keys among them), releases, pedal, wheels, bend and patch changes
// (voice count, unison and mono included, so voices are stolen) into the engine as it ships and into one that
// renders voice by voice in the scalar path, to the end of the stream. The two must agree on every sample, and
// in both every voice counted as sounding must have run its oscillator in every control block: a voice's
// oscillator, noise and filter carry into its next note, so any block a sounding voice skips changes that note.
TEST (VoiceEngineSound, EverySoundingVoiceIsRenderedInFullThroughRandomStreams)
{
    struct Case
    {
        float hostRate;
        bool envelopeAmplifier;
        VoicePath path;
    };
    const Case cases[] = {
        {44100.0f, false, VoicePath::avx512}, {44100.0f, true, VoicePath::avx2},  {48000.0f, false, VoicePath::sse2},
        {48000.0f, true, VoicePath::avx512},  {96000.0f, false, VoicePath::avx2}, {96000.0f, true, VoicePath::sse2},
    };
    // Everything but the amplifier mode, the output volume and what belongs to the arpeggiator and transpose
    // capture. The volume stays at its default: the two renders sum the voices in different orders, which at
    // the loudest volume alone moves the output by a few steps of its last bit.
    std::vector<int> patchIndices;
    for (int index = 0; index < numEngineParameters; ++index)
        if (index != TRANSPOSE && index != VCAMODE && index != VOLUME && (index < ARPON || index > ARPRATE) &&
            (index < ARPRESET || index > ARPBPM))
            patchIndices.push_back (index);
    constexpr double seconds = 2.0;

    for (size_t c = 0; c < std::size (cases); ++c)
    {
        const auto& tc = cases[c];
        SCOPED_TRACE (testing::Message() << "case " << c << ": " << tc.hostRate << " Hz, "
                                         << (tc.envelopeAmplifier ? "envelope" : "gate") << " amplifier");
        std::unique_ptr<VoiceEngine> engines[2];
        for (int e = 0; e < 2; ++e)
        {
            std::srand (7); // the oscillators' start phases
            engines[e] = std::make_unique<VoiceEngine>();
            engines[e]->prepare (tc.hostRate);
            engines[e]->renderer.path = e == 1                                 ? VoicePath::scalar
                                        : VoiceRenderer::isSupported (tc.path) ? tc.path
                                                                               : VoiceRenderer::fastestPath();
            // A long release keeps released voices sounding for seconds, and ten voices for a stream that holds
            // more keys than that steal all the time; pulse, sub and noise with resonance.
            for (const auto& [index, value] : {std::pair<int, float> (VCAMODE, tc.envelopeAmplifier ? 1.0f : 0.0f),
                                               {POLY, 10.0f},
                                               {ENVR, 9.0f},
                                               {DCOPULSE, 1.0f},
                                               {DCOSUB, 1.0f},
                                               {DCOSUBVOL, 6.0f},
                                               {DCONOISE, 3.0f},
                                               {VCFRES, 7.0f},
                                               {VCFENV, 4.0f}})
                engines[e]->setParameter (index, value);
        }
        const int stepsPerBlock = engines[0]->getOversamplingFactor() * VoiceEngine::blockSize;

        std::mt19937 random (1000u + (unsigned)c);
        // Events per second, each drawn between control steps.
        const double stepSeconds = VoiceEngine::blockSize / tc.hostRate;
        auto chance = [&random, stepSeconds] (double perSecond)
        { return std::uniform_real_distribution<double> (0.0, 1.0) (random) < perSecond * stepSeconds; };
        auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };
        std::vector<int> held;
        const int controlSteps = (int)(seconds * tc.hostRate) / VoiceEngine::blockSize;
        int silentSteps = 0;
        for (int step = 0; step < controlSteps; ++step)
        {
            // Events between control steps, the same into both engines.
            auto sendBoth = [&engines] (uint8_t status, int data1, int data2)
            {
                const uint8_t message[3] = {status, (uint8_t)data1, (uint8_t)data2};
                for (auto& engine : engines)
                    engine->handleMidi (message, true);
            };
            if (chance (40.0))
            {
                const int note =
                    held.empty() || pick (0, 9) < 7 ? pick (36, 60) : held[(size_t)pick (0, (int)held.size() - 1)];
                sendBoth (0x90, note, pick (1, 127));
                held.push_back (note);
            }
            if (!held.empty() && chance (40.0))
            {
                const size_t k = (size_t)pick (0, (int)held.size() - 1);
                sendBoth (0x80, held[k], pick (0, 127));
                held.erase (held.begin() + (long)k);
            }
            if (chance (5.0))
                sendBoth (0xb0, 64, pick (0, 1) * 127);
            if (chance (10.0))
                sendBoth (0xb0, 1, pick (0, 127));
            if (chance (10.0))
                sendBoth (0xe0, pick (0, 127), pick (0, 127));
            if (chance (15.0))
            {
                const int index = patchIndices[(size_t)pick (0, (int)patchIndices.size() - 1)];
                const auto& row = EngineParameterTable[(size_t)index];
                float value = std::uniform_real_distribution<float> (row.minimum, row.maximum) (random);
                if (row.step != 0.0f)
                    value = std::round (value);
                for (auto& engine : engines)
                    engine->setParameter (index, value);
            }

            uint8_t writeIndices[2][VoiceEngine::maxVoices];
            float out[2][VoiceEngine::blockSize];
            for (int e = 0; e < 2; ++e)
            {
                for (int v = 0; v < VoiceEngine::maxVoices; ++v)
                    writeIndices[e][v] = engines[e]->voices[v].oscillator.writeIndex;
                engines[e]->renderMono (out[e], VoiceEngine::blockSize);
            }
            for (int i = 0; i < VoiceEngine::blockSize; ++i)
                ASSERT_NEAR (out[0][i], out[1][i], 1.0e-6)
                    << "at " << (step * VoiceEngine::blockSize + i) / tc.hostRate << " s";

            // Nothing brings a voice back to sounding within a control step without a note, so a voice sounding
            // after the step sounded in each of its blocks.
            int sounding = 0;
            for (int e = 0; e < 2; ++e)
                for (int v = 0; v < engines[e]->getVoiceCount(); ++v)
                    if (engines[e]->isSounding (engines[e]->voices[v]))
                    {
                        sounding += e == 0 ? 1 : 0;
                        ASSERT_EQ ((uint8_t)(engines[e]->voices[v].oscillator.writeIndex - writeIndices[e][v]),
                                   (uint8_t)stepsPerBlock)
                            << "voice " << v << (e == 0 ? "" : " of the scalar render") << " skipped a block at "
                            << step * VoiceEngine::blockSize / tc.hostRate << " s";
                    }
            silentSteps += sounding == 0 ? 1 : 0;
        }
        EXPECT_LT (silentSteps, controlSteps / 4) << "the stream keeps voices sounding";
    }
}
