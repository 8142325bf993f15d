#pragma once

#include "engine/EngineLfo.h"
#include "engine/Envelope.h"
#include "engine/Voice.h"

#include <cstdint>

// What the voice render reads of the engine for one control block.
struct VoiceModulation
{
    const float* parameters = nullptr;      // the 66 engine values
    const uint8_t* parameterInts = nullptr; // their truncations
    Envelope::Coefficients env1, env2;
    float modWheel = 0.0f;
    float pitchBend = 0.0f;
    float dcoLfoDepthScale = 0.2f;
    float pulseWidthUpper = 0.5f;
    float pulseWidthLower = 0.04f;
    bool velocityToFilterEnvelope = false;
};

// Renders sounding voices one 16-sample control block at a time at the internal rate: pitch and
// modulation per block, then oscillator, noise, filter and amplifier per sample.
class VoiceRenderer
{
public:
    static constexpr int blockSize = 16;
    static constexpr int cutoffTableSize = 101;

    VoiceRenderer() noexcept;
    void prepare (float internalRate) noexcept;

    // One voice into out (16 floats, overwritten).
    void renderVoice (Voice& voice, const VoiceModulation& mod, EngineLfo& lfo, float* out) noexcept;

    // Several voices in the given order, summed into sum (16 floats, added to). Voices go four at a
    // time through a vector filter and amplifier; the result equals renderVoice on each in turn.
    void renderVoices (Voice* const* voices, int count, const VoiceModulation& mod, EngineLfo& lfo,
                       float* sum) noexcept;

    // Moves the engine's glide source toward the last note, as each voice's pitch moves to its note.
    void glideTracker (float& source, float target, float glideRate) const noexcept;

    // Largest pitch change per control block in semitones for a glide setting 0..10 (0: immediate).
    float glideStep (float glideRate) const noexcept;

    float cutoffForControl (float control) const noexcept;

    float sampleRate = 44100.0f;
    float amplifierSmoothing = 0.0f; // per sample, 2 ms
    float gateRise = 0.0f;           // per block, 0.45 ms half-time
    float gateFall = 0.0f;           // per block, 1.475 ms half-time
    float cutoffTable[cutoffTableSize];

private:
    static constexpr int maxQuads = 8;

    // Block-rate part of the render, the oscillator and (optionally) the noise; returns the amplifier target.
    float beginVoice (Voice& voice, const VoiceModulation& mod, EngineLfo& lfo, float* block,
                      bool renderNoise) noexcept;
    void applyAmplifier (Voice& voice, float target, float* block) const noexcept;
    // Noise, filter and amplifier of 4 × quads voices side by side, summed into sum.
    void finishVoices (Voice* const* voices, int quads, bool noiseOn, float noiseLevel, float* sum) noexcept;

    alignas (16) float vectorBlocks[4 * maxQuads][blockSize];
    float vectorTargets[4 * maxQuads];
};
