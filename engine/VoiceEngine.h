#pragma once

#include "engine/EngineLfo.h"

#include <cstdint>

// Stand-in for the voice engine: the interface the processor relies on, with no sound yet.
class Arpeggiator
{
public:
    void setHostPosition (double loopStartPpq, double loopEndPpq) noexcept
    {
        loopStart = loopStartPpq;
        loopEnd = loopEndPpq;
    }
    void setHostTempo (bool playing, double ppqPosition, double bpm) noexcept
    {
        hostPlaying = playing;
        hostPosition = ppqPosition;
        hostBpm = bpm;
    }

    double loopStart = 0.0, loopEnd = 0.0, hostPosition = 0.0, hostBpm = 120.0;
    bool hostPlaying = false;
};

float clampEngineParameter (int index, float value) noexcept;

class VoiceEngine
{
public:
    static constexpr int numParameters = 66;
    static constexpr int maxVoices = 32;

    VoiceEngine();

    void prepare (float sampleRate);
    void allNotesOff (bool hard) noexcept;
    void setParameter (int index, float value) noexcept;
    void handleMidi (const uint8_t* message, bool fromInput) noexcept;
    void renderStereo (float* left, float* right, int numSamples) noexcept;
    void renderMono (float* out, int numSamples) noexcept;

    float getParameter (int index) const noexcept
    {
        return (index >= 0 && index < numParameters) ? parameters[index] : 0.0f;
    }
    float getInternalSampleRate() const noexcept { return internalSampleRate; }

    Arpeggiator arpeggiator;
    EngineLfo lfo;
    float dcoLfoDepthScale = 1.2f;
    float driftSpread = 0.5f;
    float driftRate = 0.04f;
    bool velocityToVcfEnvelope = false;

private:
    float parameters[numParameters]{};
    float internalSampleRate = 88200.0f;
    int voiceCount = maxVoices;
};
