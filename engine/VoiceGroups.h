#pragma once

#include "engine/Voice.h"

// The voice render for several voices side by side in vector lanes: the block-rate settings of oscillator,
// filter and amplifier, then oscillator, sub-oscillator gain, noise, filter and amplifier per sample, summed into
// one 16-sample block. Each voice's own arithmetic is the scalar render's, operation for operation, so every voice
// comes out bit for bit as VoiceRenderer::renderVoice renders it; only the order in which the voices are summed
// differs.
namespace VoiceGroups
{
constexpr int blockSize = 16;

// At most this many voices per call.
constexpr int maxVoices = 32;

// What is the same for every voice in a control block, worked out once from the engine's parameters. The terms
// are those of the scalar render, computed in its order, so that adding them up gives its results.
struct Block
{
    // Glide, LFO reading and envelopes.
    bool glideOn = false;
    float glideStep = 0.0f;
    bool lfoFromWheel = false; // the LFO reading scaled by the mod wheel
    float modWheel = 0.0f;
    Envelope::Coefficients env1, env2;

    // Oscillator.
    unsigned int oscillatorMode = 1; // 0 sub only, 1 saw, 2 pulse, 3 saw and pulse
    bool subOn = false;
    float subGain = 1.0f;
    float subAmplitude = 0.0f;
    unsigned int subOctave = 0;

    // Pitch: (pitch + octaveTerm - 12) + lfo × lfoToPitch × lfoDepthScale + bendTerm + wheelTerm + tuneTerm
    // + unison offset × fatness × 0.05.
    float octaveTerm = 12.0f;
    float lfoToPitch = 0.0f;
    float lfoDepthScale = 0.2f;
    float bendTerm = 0.0f;
    float wheelTerm = 0.0f;
    float tuneTerm = 0.0f;
    float fatness = 0.0f;

    // Pulse width: the source (0 ENV1, 1 fixed, 2 LFO, 3 ENV2) against the limits.
    int widthSource = 0;
    float pulseWidthDepth = 0.0f;
    float widthLower = 0.04f;
    float widthUpper = 0.5f;
    float widthSpan = 0.046f; // (upper − lower) × 0.1

    // Filter cutoff.
    bool secondEnvelopeToFilter = true;
    float envelopeSmoothing = 0.0f; // 0.25 × the amplifier smoothing
    float envelopeDepth = 0.0f;
    bool velocityToFilterEnvelope = false;
    bool positiveEnvelope = true;
    float frequency = 10.0f;
    float lfoToFilter = 0.0f;
    float bendToFilter = 0.0f;
    float wheelToFilter = 0.0f;
    float resonance = 0.0f;
    float resonanceGain = 1.0f;
    float keyboardTracking = 0.0f;
    const float* cutoffTable = nullptr; // 101 entries
    int filterCountdownStart = 0;

    // Amplifier.
    bool envelopeAmplifier = false;
    float levelScale = 1.0f; // 0.1 × level
    float gateRise = 0.0f;
    float gateFall = 0.0f;
    float amplifierSmoothing = 0.0f;

    // Noise.
    bool noiseOn = false;
    float noiseLevel = 0.0f;
};

// Renders count voices (at most maxVoices), adding their sum into sum. lfoReadings[v] and lfoFades[v] are what
// voice v read of the LFO (the readings must be taken voice by voice in order: each moves the LFO's fade).
using Renderer = void (*) (Voice* const* voices, int count, const Block& block, const float* lfoReadings,
                           const float* lfoFades, float* sum);

// Four lanes with SSE2, eight with AVX2, sixteen with AVX-512; the wider two only on processors that have them.
void renderSse2 (Voice* const* voices, int count, const Block& block, const float* lfoReadings, const float* lfoFades,
                 float* sum) noexcept;
void renderAvx2 (Voice* const* voices, int count, const Block& block, const float* lfoReadings, const float* lfoFades,
                 float* sum) noexcept;
void renderAvx512 (Voice* const* voices, int count, const Block& block, const float* lfoReadings, const float* lfoFades,
                   float* sum) noexcept;
} // namespace VoiceGroups
