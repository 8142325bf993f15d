#pragma once

#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"
#include "strata/dsp/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Stand-in for the spring-reverb module: holds the buffers the audio path needs and passes its
// input through unchanged.
class SpringReverbEffect
{
public:
    SpringReverbEffect() : preDelayBuffer (2, 131072) { preDelayBuffer.clear(); }

    void prepare (double newSampleRate, double newBlockSize)
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
    }
    void setPreDelay (float value) noexcept { preDelay = value; }
    void setTone (float value) noexcept { tone = value; }
    void reset() noexcept {}

    template <typename MixParameter, typename EnableParameter>
    void process (float*, float*, int, MixParameter*, EnableParameter*) noexcept
    {
    }

    float preDelay = 0.0f, tone = 0.5f;

    double sampleRate = 44100.0;
    double blockSize = 512.0;
    juce::AudioBuffer<float> preDelayBuffer;
};
