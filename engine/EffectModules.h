#pragma once

#include "strata/dsp/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Stand-ins for the echo, phaser and spring-reverb modules: they hold the buffers the audio path
// needs and pass their input through unchanged.
class EchoEffect
{
public:
    EchoEffect() : delayBuffer (2, 384000) {}

    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void resetState() noexcept { delayBuffer.clear(); }
    void process (float*, float*, int) noexcept {}

    juce::AudioBuffer<float> delayBuffer;
    double sampleRate = 44100.0;
    double tempo = 120.01;
};

class PhaserEffect
{
public:
    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void reset() noexcept {}
    void process (float*, float*, int) noexcept {}

    int stageCount = 16;
    double sampleRate = 44100.0;
};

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
