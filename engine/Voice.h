#pragma once

#include "engine/Envelope.h"
#include "engine/NoiseSource.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceOscillator.h"

// One voice of the engine: oscillator, noise, filter, two envelopes, amplifier and the note state
// that allocation writes and the voice render reads.
struct Voice
{
    VoiceOscillator oscillator;
    NoiseSource noise;
    VoiceFilter filter;

    // The vector voice path moves the sixteen words from pitch to drift as one record.
    float pitch = 60.0f;
    float unisonOffset = 0.0f;
    float velocity = 0.5f;
    float velocityCutoff = 0.0f;
    float velocityAmplitude = 1.0f;
    float gate = 0.0f;
    float gateEnvelope = 0.0f;
    float amplifierLevel = 0.0f;
    int env1Stage = Envelope::idle;
    float env1Level = 0.0f;
    int env2Stage = Envelope::idle;
    float env2Level = 0.0f;
    // Copied from a drift-table row: [0] offsets the cutoff, [2] scales the amplifier.
    float drift[4]{};

    int note = 60;
    bool sustained = false;
    bool noteStart = false;
    int filterCountdown = 0;
    int releaseCountdown = 0;
    const float* parameters = nullptr;

    // Construction state of the voice (random oscillator start phase included).
    void reset() noexcept
    {
        oscillator.reset();
        noise.init();
        filter.init();
        env1Stage = env2Stage = Envelope::idle;
        env1Level = env2Level = 0.0f;
        note = 60;
        pitch = 60.0f;
        gate = 0.0f;
        velocity = 0.5f;
        velocityAmplitude = 1.0f;
        velocityCutoff = 0.0f;
        amplifierLevel = 0.0f;
        gateEnvelope = 0.0f;
        for (auto& d : drift)
            d = 0.0f;
        sustained = noteStart = false;
    }

    // Key up: the gate closes and both envelopes enter their release unless already further down.
    void release() noexcept
    {
        gate = 0.0f;
        if (env1Stage > Envelope::release)
            env1Stage = Envelope::release;
        if (env2Stage > Envelope::release)
            env2Stage = Envelope::release;
    }

    // Silent at once. The gate closes too, so that a gate-driven amplifier cannot bring the voice back.
    void silence() noexcept
    {
        env1Stage = env2Stage = Envelope::idle;
        amplifierLevel = 0.0f;
        releaseCountdown = 0;
        gate = 0.0f;
        gateEnvelope = 0.0f;
    }

    void prepare (float internalRate, const float* engineParameters) noexcept
    {
        oscillator.prepare (internalRate);
        noise.prepare (internalRate);
        filter.prepare (internalRate);
        parameters = engineParameters;
    }
};

// Analogue drift: six rows of four values that voices copy when they start.
struct DriftTable
{
    float rows[6][4]{{0.0f, 0.4f, 1.0f, 1.0f}, {0.0f, 0.4f, 1.0f, 1.0f}, {0.0f, 0.4f, 1.0f, 1.0f},
                     {0.0f, 0.4f, 1.0f, 1.0f}, {0.0f, 0.4f, 1.0f, 1.0f}, {0.0f, 0.4f, 1.0f, 1.0f}};

    // "Age" 0..10: 0 gives no drift at all.
    void setAge (float age) noexcept;
};
