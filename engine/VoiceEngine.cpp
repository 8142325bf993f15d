#include "engine/VoiceEngine.h"

#include <algorithm>
#include <cstring>

float clampEngineParameter (int index, float value) noexcept
{
    if (index < 0 || index >= VoiceEngine::numParameters)
        return 0.0f;
    return value;
}

VoiceEngine::VoiceEngine()
{
    prepare (44100.0f);
}

void VoiceEngine::prepare (float sampleRate)
{
    int factor = 1;
    float rate = sampleRate;
    while (rate < 170000.0f && factor < 8)
    {
        rate *= 2.0f;
        factor *= 2;
    }
    internalSampleRate = rate;
    allNotesOff (true);
}

void VoiceEngine::allNotesOff (bool) noexcept {}

void VoiceEngine::setParameter (int index, float value) noexcept
{
    if (index >= 0 && index < numParameters)
        parameters[index] = value;
}

void VoiceEngine::handleMidi (const uint8_t*, bool) noexcept {}

void VoiceEngine::renderStereo (float* left, float* right, int numSamples) noexcept
{
    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);
}

void VoiceEngine::renderMono (float* out, int numSamples) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
}
