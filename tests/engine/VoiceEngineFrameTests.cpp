/*
 * Tests the engine's parameter table and rendering frame. The clamp function and setter are
 * checked against each table row's bounds, defaults and integer mirror, and envelope coefficients
 * against sample-rate changes. For the frame, KnownSignal is installed as the voice renderer, so
 * each voice writes a known sine or DC in place of synthesis. This lets tests count render calls
 * per control block and measure the output stage's gain, spectral shaping and high-pass decay.
 * Oversampling factors per host rate and silence at odd block sizes are checked directly.
 */
#include "engine/VoiceEngine.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace EngineParameter;

namespace
{
// A stand-in voice: keeps itself sounding and writes a sine (or DC when the frequency is 0) at the internal rate.
struct KnownSignal
{
    float frequency = 0.0f;
    float amplitude = 1.0f;
    double phase = 0.0;
    bool on = false;
    int calls = 0;

    // Installed as the engine's per-voice render hook. Setting amplifierLevel to 1 on each call
    // keeps the engine treating the voice as live. phase counts cycles and advances by frequency /
    // internal rate per sample, even while the output is switched off.
    static void render (VoiceEngine& engine, Voice& voice, float* out, void* context)
    {
        auto& self = *static_cast<KnownSignal*> (context);
        ++self.calls;
        voice.amplifierLevel = 1.0f;
        const double increment = self.frequency / engine.getInternalSampleRate();
        for (int n = 0; n < VoiceEngine::blockSize; ++n)
        {
            out[n] = !self.on ? 0.0f
                              : (self.frequency == 0.0f ? self.amplitude
                                                        : self.amplitude * (float)std::sin (2.0 * M_PI * self.phase));
            self.phase += increment;
        }
    }
};

std::unique_ptr<VoiceEngine> makeEngineWithKnownVoice (float sampleRate, KnownSignal& signal)
{
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare (sampleRate);
    engine->voiceRenderOverride = &KnownSignal::render;
    engine->voiceRenderContext = &signal;
    // Voice 0 starts live before the first render, so the hook is called without any note.
    engine->voices[0].amplifierLevel = 1.0f;
    return engine;
}

std::vector<float> render (VoiceEngine& engine, int numSamples)
{
    std::vector<float> out ((size_t)numSamples);
    engine.renderMono (out.data(), numSamples);
    return out;
}

float rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t n = from; n < x.size(); ++n)
        sum += (double)x[n] * x[n];
    // Starts at from so the settling part of the output can be skipped.
    return (float)std::sqrt (sum / (double)(x.size() - from));
}
} // namespace

TEST (EngineParameters, ClampHoldsEveryRowToItsBounds)
{
    for (int i = 0; i < numEngineParameters; ++i)
    {
        const auto& row = EngineParameterTable[(size_t)i];
        EXPECT_EQ (clampEngineParameter (i, row.minimum), row.minimum) << row.name;
        EXPECT_EQ (clampEngineParameter (i, row.maximum), row.maximum) << row.name;
        EXPECT_EQ (clampEngineParameter (i, row.minimum - 1.0f), row.minimum) << row.name;
        EXPECT_EQ (clampEngineParameter (i, row.maximum + 1.0f), row.maximum) << row.name;
        EXPECT_GE (row.defaultValue, row.minimum);
        EXPECT_LE (row.defaultValue, row.maximum);
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()})
            EXPECT_EQ (clampEngineParameter (i, bad), row.defaultValue) << row.name;
    }

    struct Case
    {
        int index;
        float value, expected;
    };
    // Indices 66 and -1 are outside the table and return 0. Index 62 lifts 3 to 6 and index 60
    // holds 29–300 to 30–240. Index 35 passes 7.25 unchanged, so that row is not rounded to
    // integers.
    for (const auto c : {Case{66, 5.0f, 0.0f}, Case{-1, 5.0f, 0.0f}, Case{62, 3.0f, 6.0f}, Case{60, 300.0f, 240.0f},
                         Case{60, 29.0f, 30.0f}, Case{35, 7.25f, 7.25f}})
        EXPECT_EQ (clampEngineParameter (c.index, c.value), c.expected) << c.index;
}

TEST (EngineParameters, SetterStoresClampedValuesAndIgnoresBadIndices)
{
    VoiceEngine engine;
    for (int i = 0; i < numEngineParameters; ++i)
        EXPECT_EQ (engine.getParameter (i), EngineParameterTable[(size_t)i].defaultValue) << i;

    engine.setParameter (VCFFREQ, 3.0f);
    // A NaN after a valid value is still replaced by a clamped value rather than left as the
    // previous one.
    engine.setParameter (VCFFREQ, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (engine.parameters[VCFFREQ], 10.0f);
    engine.setParameter (ARPBPM, std::numeric_limits<float>::infinity());
    EXPECT_EQ (engine.parameters[ARPBPM], 120.0f);
    EXPECT_EQ (engine.parameterInts[ARPBPM], 120);
    engine.setParameter (LFOSTEP, 17.9f);
    // The integer mirror truncates: 17.9 gives 17.
    EXPECT_EQ (engine.parameterInts[LFOSTEP], 17);

    // The last three rows are snapshotted to show writes at bad indices land nowhere in the table.
    const float before[3]{engine.parameters[63], engine.parameters[64], engine.parameters[65]};
    engine.setParameter (66, 1.0f);
    engine.setParameter (1000, 1.0f);
    engine.setParameter (-5, 1.0f);
    EXPECT_EQ (engine.parameters[63], before[0]);
    EXPECT_EQ (engine.parameters[64], before[1]);
    EXPECT_EQ (engine.parameters[65], before[2]);

    engine.setParameter (POLY, 40.0f);
    // A count of 40 is clamped to 32 voices.
    EXPECT_EQ (engine.getVoiceCount(), 32);
    engine.setParameter (POLY, 8.0f);
    EXPECT_EQ (engine.getVoiceCount(), 8);
}

TEST (EngineParameters, EnvelopeCoefficientsFollowTheInternalRate)
{
    VoiceEngine engine;
    engine.setParameter (ENVA, 0.0f);
    EXPECT_EQ (engine.env1.attack, 1.0f);

    // Both envelopes keep equal coefficients for equal settings across a change of rate.
    for (float value : {0.5f, 3.3f, 10.0f})
    {
        engine.setParameter (ENVA, value);
        engine.setParameter (ENVD, value);
        engine.setParameter (ENVR, value);
        engine.setParameter (ENV2A, value);
        engine.setParameter (ENV2D, value);
        engine.setParameter (ENV2R, value);
        for (float rate : {48000.0f, 96000.0f, 22050.0f})
        {
            // prepare recomputes the coefficients from the stored settings at the new rate, so
            // equal settings must stay equal.
            engine.prepare (rate);
            EXPECT_FLOAT_EQ (engine.env2.attack, engine.env1.attack);
            EXPECT_FLOAT_EQ (engine.env2.decay, engine.env1.decay);
            EXPECT_FLOAT_EQ (engine.env2.release, engine.env1.release);
        }
    }
    // ENVR 10 halves the level every 4.2 s: per control block 2^(−16 / (fs · 4.2)).
    EXPECT_NEAR (std::pow (engine.env1.release, engine.getInternalSampleRate() / 16.0f * 4.2f), 0.5f, 1.0e-3f);
}

TEST (VoiceEngineFrame, OversamplingFactorPerHostRate)
{
    struct Case
    {
        float hostRate;
        int factor;
    };
    VoiceEngine engine;
    for (const auto c : {Case{8000.0f, 8}, Case{22050.0f, 8}, Case{44100.0f, 4}, Case{48000.0f, 4}, Case{88200.0f, 2},
                         Case{96000.0f, 2}, Case{192000.0f, 1}, Case{200000.0f, 1}})
    {
        engine.prepare (c.hostRate);
        // The factor falls from 8 to 1 as the host rate rises, and 200 kHz still gets 1.
        EXPECT_EQ (engine.getOversamplingFactor(), c.factor) << c.hostRate;
        EXPECT_EQ (engine.getInternalSampleRate(), c.hostRate * (float)c.factor) << c.hostRate;
    }
    for (float bad : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        engine.prepare (bad);
        // Zero, negative and NaN rates all fall back to one fixed internal rate.
        EXPECT_EQ (engine.getInternalSampleRate(), 176400.0f);
    }
}

TEST (VoiceEngineFrame, SilentWithoutNotesAtEveryRateAndBlockSize)
{
    VoiceEngine engine;
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 11025.0f, 384000.0f})
    {
        engine.prepare (rate);
        // Buffers start at 1.0, so any sample the engine fails to zero shows up. Sizes 0 and -3
        // must write nothing.
        std::vector<float> left (1200, 1.0f), right (1200, 1.0f);
        int position = 0;
        for (int size : {1, 15, 16, 17, 0, -3, 333, 818})
        {
            engine.renderStereo (left.data() + position, right.data() + position, size);
            position += std::max (size, 0);
        }
        // 1 + 15 + 16 + 17 + 333 + 818 = 1200, so the calls exactly fill the buffers.
        ASSERT_EQ (position, 1200);
        for (size_t n = 0; n < left.size(); ++n)
        {
            ASSERT_EQ (left[n], 0.0f) << rate << " " << n;
            ASSERT_EQ (right[n], 0.0f) << rate << " " << n;
        }
    }
}

TEST (VoiceEngineFrame, ControlBlocksStraddleCalls)
{
    KnownSignal signal;
    auto engine = makeEngineWithKnownVoice (44100.0f, signal);
    render (*engine, 17);
    // 17 samples need a second control block, the next 15 fit in it, and one more opens a third.
    // Each block costs four calls here, the oversampling factor at 44.1 kHz.
    EXPECT_EQ (signal.calls, 2 * 4);
    render (*engine, 15);
    EXPECT_EQ (signal.calls, 2 * 4);
    render (*engine, 1);
    EXPECT_EQ (signal.calls, 3 * 4);
}

TEST (VoiceEngineFrame, VolumeIsSquareLawAndOutputStageShapesTheSpectrum)
{
    // Steady-state amplitude of a sine through the output stage: 0.02 · v² · |1.58 − e^(−jω)|, with the high-pass
    // and the decimator near unity well inside the pass band.
    for (float frequency : {500.0f, 5000.0f})
    {
        for (float volume : {2.5f, 5.0f, 10.0f})
        {
            KnownSignal signal;
            signal.frequency = frequency;
            signal.on = true;
            auto engine = makeEngineWithKnownVoice (48000.0f, signal);
            engine->setParameter (VOLUME, volume);
            const auto out = render (*engine, 48000);
            // omega is per internal sample, since the signal is written at the internal rate.
            const double omega = 2.0 * M_PI * frequency / engine->getInternalSampleRate();
            const double shaping = std::hypot (1.58 - std::cos (omega), std::sin (omega));
            const double expected = 0.02 * volume * volume * shaping / std::sqrt (2.0);
            // Example: 500 Hz at volume 5 gives omega ≈ 0.01636, shaping ≈ 0.5804 and expected ≈
            // 0.02 · 25 · 0.5804 / √2 ≈ 0.205. The RMS is taken over the second half second, past
            // settling, within 1%.
            EXPECT_NEAR (rms (out, 24000), expected, expected * 0.01) << frequency << " Hz, volume " << volume;
        }
    }
}

TEST (VoiceEngineFrame, HighPassCornerRisesWithSettingAndKeepsItsTimeAtEveryRate)
{
    // A step of DC decays through the high-pass at the per-internal-sample rate c = (0.9986 − 0.013 (h² + h))^(48000
    // / fs); measured per second it is the same at every rate.
    for (float setting : {0.0f, 1.0f, 3.0f})
    {
        // For setting 0: 48000 · ln 0.9986 ≈ −67.25 per second, a time constant of about 14.9 ms.
        const double logPerSecond = 48000.0 * std::log (0.9986 - 0.013 * (setting * setting + setting));
        for (float rate : {44100.0f, 96000.0f})
        {
            KnownSignal signal;
            auto engine = makeEngineWithKnownVoice (rate, signal);
            engine->setParameter (HPF, setting);
            // The signal stays off while the volume settles, so the DC step starts from silence.
            render (*engine, (int)rate / 2); // let the volume settle
            signal.on = true;
            const double timeConstant = -1.0 / logPerSecond;
            // The span is two time constants in host samples and at least 3. At 44.1 kHz with
            // setting 0 it is about 1311.
            const int span = std::max (3, (int)std::lround (2.0 * timeConstant * rate));
            const auto out = render (*engine, 64 + 2 * span);
            // Samples one span apart late in the decay give the per-span ratio, and its log is
            // scaled back to a per-second rate.
            const double ratio = out[(size_t)(64 + 2 * span - 1)] / (double)out[(size_t)(64 + span - 1)];
            const double measuredLogPerSecond = std::log (ratio) * rate / (double)span;
            EXPECT_NEAR (measuredLogPerSecond, logPerSecond, std::abs (logPerSecond) * 0.02)
                << "setting " << setting << " at " << rate;
        }
    }
}
