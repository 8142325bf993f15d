#pragma once

#include "engine/EffectMix.h"
#include "strata/dsp/ConvolverEngine.h"
#include "strata/dsp/LinearRamp.h"
#include "strata/dsp/SmoothedStateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Spring reverb: a gliding pre-delay, convolution with the embedded recording of a spring tank,
// a tone low-pass and high-pass, mixed with the dry signal.
class SpringReverbEffect
{
public:
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int minimumPartition = 64;

    SpringReverbEffect();

    void prepare (double newSampleRate, int newBlockSize);
    void setPreDelay (float value) noexcept;
    void setTone (float value) noexcept;
    void reset() noexcept;

    void process (float* left, float* right, int numSamples, strata::LinearRamp& mix, strata::LinearRamp& enable) noexcept;

    template <typename MixParameter, typename EnableParameter>
    void process (float* left, float* right, int numSamples, MixParameter* mix, EnableParameter* enable) noexcept
    {
        process (left, right, numSamples, mix->ramp, enable->ramp);
    }

    // The spring's impulse-response settings: the recording as it is, normalised.
    static strata::ConvolverEngine::Parameters impulseResponseParameters();

    double sampleRate = 44100.0;
    double blockSize = 512.0;
    juce::AudioBuffer<float> wetBuffer;
    strata::ConvolverEngine engine;
    juce::AudioBuffer<float> ring;
    int writeIndex = ringMask;
    float preDelayRampSeconds = 0.1f;
    strata::LinearRamp preDelayRamp;
    strata::SmoothedStateVariableFilter toneLowPass;
    strata::SmoothedStateVariableFilter toneHighPass;

private:
    void loadImpulseResponse();
    void processChunk (float* left, float* right, int numSamples, strata::LinearRamp& mix, strata::LinearRamp& enable,
                       effectmix::Branch branch) noexcept;
};
