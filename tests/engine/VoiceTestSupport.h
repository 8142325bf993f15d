/*
 * Test helpers that run one synthesizer voice outside the engine and measure what it produces.
 * VoiceRig owns the parameter arrays, renderer, LFO, voice and modulation block, and its
 * constructor loads every parameter default and prepares each part at one internal rate. set keeps
 * the float view, the byte view and the envelope coefficients in step. A test calls start,
 * optionally release, then render, which yields whole 16-sample blocks. The free functions then
 * read a pitch, a spectral magnitude or a cents error from that output.
 */
#pragma once

#include "engine/EngineLfo.h"
#include "engine/EngineParameters.h"
#include "engine/Voice.h"
#include "engine/VoiceRender.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace nacre::test
{

// One voice with its own parameters, LFO and renderer, driven as the engine drives it.
struct VoiceRig
{
    explicit VoiceRig (float internalRate = 176400.0f)
    {
        for (int i = 0; i < numEngineParameters; ++i)
            set (i, EngineParameterTable[(size_t)i].defaultValue);
        renderer.prepare (internalRate);
        lfo.reset();
        lfo.prepare (internalRate);
        // The LFO is given the free-running rate that freeRateForValue maps 5.0 to.
        lfo.setRate (EngineLfo::freeRateForValue (5.0f));
        voice.reset();
        voice.prepare (internalRate, parameters);
        // Runs again now that the renderer is prepared, because the set calls above computed the
        // coefficients before renderer.prepare ran.
        updateEnvelopes();
        mod.parameters = parameters;
        mod.parameterInts = parameterInts;
    }

    void set (int index, float value)
    {
        parameters[index] = value;
        // The byte view truncates, so a value of 2.7 is stored as 2.
        parameterInts[index] = (uint8_t)value;
        updateEnvelopes();
    }

    void updateEnvelopes()
    {
        // Coefficients depend on the rate, so they are recomputed whenever a parameter changes
        // through set.
        const float fs = renderer.sampleRate;
        mod.env1 = {Envelope::attackCoefficient (parameters[EngineParameter::ENVA], fs),
                    Envelope::decayCoefficient (parameters[EngineParameter::ENVD], fs),
                    Envelope::sustainLevel (parameters[EngineParameter::ENVS]),
                    Envelope::releaseCoefficient (parameters[EngineParameter::ENVR], fs)};
        mod.env2 = {Envelope::attackCoefficient (parameters[EngineParameter::ENV2A], fs),
                    Envelope::decayCoefficient (parameters[EngineParameter::ENV2D], fs),
                    Envelope::sustainLevel (parameters[EngineParameter::ENV2S]),
                    Envelope::releaseCoefficient (parameters[EngineParameter::ENV2R], fs)};
    }

    // A fresh note start as voice allocation performs it.
    void start (int note, Voice& v)
    {
        v.note = note;
        v.pitch = (float)note;
        v.gate = 1.0f;
        // Both envelopes restart from the attack stage at level zero, with full velocity and no
        // velocity cutoff offset.
        v.env1Stage = v.env2Stage = Envelope::attackStart;
        v.env1Level = v.env2Level = 0.0f;
        v.amplifierLevel = 0.0f;
        v.gateEnvelope = 0.0f;
        v.velocity = 127.0f;
        v.velocityAmplitude = 1.0f;
        v.velocityCutoff = 0.0f;
        v.noteStart = true;
        v.sustained = false;
        const float neutral[4] = {0.0f, 0.4f, 1.0f, 1.0f};
        std::copy (neutral, neutral + 4, v.drift);
    }
    void start (int note) { start (note, voice); }

    void release (Voice& v)
    {
        v.gate = 0.0f;
        // Only a stage whose value is above Envelope::release is moved to release; one at or below
        // it is left alone, so a second release changes nothing.
        if (v.env1Stage > Envelope::release)
            v.env1Stage = Envelope::release;
        if (v.env2Stage > Envelope::release)
            v.env2Stage = Envelope::release;
    }

    std::vector<float> render (double seconds)
    {
        std::vector<float> out;
        // Only whole blocks are rendered: 0.01 s at 176400 Hz is 1764 samples, which is 110.25
        // blocks, so 110 blocks or 1760 samples come out.
        const int blocks = (int)(seconds * renderer.sampleRate / 16.0);
        out.reserve ((size_t)blocks * 16);
        float block[16];
        for (int b = 0; b < blocks; ++b)
        {
            renderer.renderVoice (voice, mod, lfo, block);
            // The LFO steps once per block, after the block that used its current value.
            lfo.advance (parameterInts[EngineParameter::LFOSYNC] != 0);
            out.insert (out.end(), block, block + 16);
        }
        return out;
    }

    float parameters[numEngineParameters]{};
    uint8_t parameterInts[numEngineParameters]{};
    VoiceRenderer renderer;
    EngineLfo lfo;
    Voice voice;
    VoiceModulation mod;
};

// Frequency from the upward zero crossings (linearly interpolated) of x from sample `from` on.
inline double zeroCrossingFrequency (const std::vector<float>& x, double fs, size_t from = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    // Starts at index 1 or later, because each test reads the previous sample.
    for (size_t n = std::max<size_t> (from, 1); n < x.size(); ++n)
    {
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
        {
            // The crossing is placed between samples by linear interpolation: with x[n-1] = -0.25
            // and x[n] = 0.75, t = (n-1) + 0.25.
            const double t = (double)(n - 1) + (double)x[n - 1] / ((double)x[n - 1] - (double)x[n]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // Counts whole periods between the first and the last crossing. For example, 3 crossings
    // spanning 200 samples at 48000 Hz give 2 × 48000 / 200 = 480 Hz. Fewer than two crossings
    // return 0.
    return crossings > 1 ? (crossings - 1) * fs / (last - first) : 0.0;
}

// Magnitude of the discrete-time Fourier transform of x at frequency hz.
inline double magnitudeAt (const std::vector<float>& x, double hz, double fs)
{
    std::complex<double> sum = 0.0;
    // The sum is not normalised, so it grows with the length of x: a sine of amplitude A exactly
    // at hz gives about A·N/2.
    const double w = -2.0 * 3.14159265358979323846 * hz / fs;
    for (size_t n = 0; n < x.size(); ++n)
        sum += (double)x[n] * std::polar (1.0, w * (double)n);
    return std::abs (sum);
}

inline double cents (double measured, double expected)
{
    // Positive when measured is sharp: 446 Hz against 440 Hz gives 1200 × log2(1.01364), about
    // 23.4 cents.
    return 1200.0 * std::log2 (measured / expected);
}

} // namespace nacre::test
