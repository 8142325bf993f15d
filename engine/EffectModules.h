#pragma once

#include "strata/dsp/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"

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
    void process (float*, float*, int) noexcept {}

    double sampleRate = 44100.0;
    double blockSize = 512.0;
    juce::AudioBuffer<float> preDelayBuffer;
};
