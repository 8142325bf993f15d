#pragma once

#include "engine/EngineLfo.h"
#include "engine/Envelope.h"
#include "engine/Voice.h"
#include "engine/VoiceGroups.h"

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

// How several voices are rendered together: one by one, or side by side in vector lanes.
enum class VoicePath
{
    scalar,
    sse2,
    avx2,
    avx512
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

    // Several voices in the given order, summed into sum (16 floats, added to). Each voice comes out as renderVoice
    // renders it; only the order of the summing depends on the path.
    void renderVoices (Voice* const* voices, int count, const VoiceModulation& mod, EngineLfo& lfo,
                       float* sum) noexcept;

    // Moves the engine's glide source toward the last note, as each voice's pitch moves to its note.
    void glideTracker (float& source, float target, float glideRate) const noexcept;

    // Largest pitch change per control block in semitones for a glide setting 0..10 (0: immediate).
    float glideStep (float glideRate) const noexcept;

    float cutoffForControl (float control) const noexcept;

    static bool isSupported (VoicePath path) noexcept;
    // The quickest path this processor runs.
    static VoicePath fastestPath() noexcept;

    VoicePath path = fastestPath();
    float sampleRate = 44100.0f;
    float amplifierSmoothing = 0.0f; // per sample, 2 ms
    float gateRise = 0.0f;           // per block, 0.45 ms half-time
    float gateFall = 0.0f;           // per block, 1.475 ms half-time
    float cutoffTable[cutoffTableSize];

private:
    // What the block-rate steps before the oscillator and filter settings hand on.
    struct VoiceInputs
    {
        float lfo = 0.0f;
        float fade = 1.0f;
        float env1 = 0.0f;
        float env2 = 0.0f;
    };

    VoiceGroups::Block blockFor (const VoiceModulation& mod) const noexcept;
    // The block-rate steps before the oscillator and filter settings: release countdown, glide, envelopes.
    VoiceInputs beginVoice (Voice& voice, const VoiceModulation& mod, float lfoReading, float lfoFade) noexcept;
    // The rest of the block-rate steps: oscillator, filter and gate settings; returns the amplifier target.
    float setUpVoice (Voice& voice, const VoiceGroups::Block& block, const VoiceInputs& inputs) const noexcept;
    void renderScalar (Voice& voice, const VoiceGroups::Block& block, const VoiceInputs& inputs,
                       float* out) const noexcept;
    // A voice's note-start filter reset and the kick that follows it; run once per voice and block after the
    // filter's cutoff is set.
    static void startOrKickFilter (Voice& voice, int countdownStart) noexcept;
    static VoiceGroups::Renderer rendererFor (VoicePath path) noexcept;
};
