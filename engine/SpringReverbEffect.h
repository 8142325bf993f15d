#pragma once

#include "engine/EffectMix.h"
#include "strata/dsp/ConvolverEngine.h"
#include "strata/dsp/LinearRamp.h"
#include "strata/dsp/SmoothedStateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>

// Spring reverb: a gliding pre-delay, convolution with the embedded recording of a spring tank,
// a tone low-pass and high-pass, mixed with the dry signal.
class SpringReverbEffect
{
public:
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;
    // The convolution's first partition, whatever the host's block size: the convolver has no
    // latency for any call length and costs about the same per second for tiny calls as for
    // whole blocks, so the host's block size need not shape it.
    static constexpr int partitionSize = 256;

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

    // Offline rendering waits for the convolution's background work instead of leaving out what
    // is late. Audio thread.
    void setRendersOffline (bool offline) noexcept { engine.setRendersOffline (offline); }

    // The spring's impulse-response settings: the recording as it is, normalised.
    static strata::ConvolverEngine::Parameters impulseResponseParameters();

    // The embedded response decoded, brought to the rate and partitioned, built once for the whole
    // module and shared by every spring that plays at that rate (kept while one of them does).
    // Only the partitions are kept.
    static std::shared_ptr<const strata::ConvolverEngine::PreparedResponse> sharedResponse (double sampleRate);
    // How many times the module has built the response.
    static int responsesBuilt() noexcept;

    double sampleRate = 44100.0;
    double blockSize = 512.0;
    juce::AudioBuffer<float> wetBuffer;
    strata::ConvolverEngine engine;
    strata::Buffer<float> ring; // both channels' rings, left then right
    int writeIndex = ringMask;
    float preDelayRampSeconds = 0.1f;
    strata::LinearRamp preDelayRamp;
    strata::SmoothedStateVariableFilter toneLowPass;
    strata::SmoothedStateVariableFilter toneHighPass;

private:
    void loadImpulseResponse();
    double loadedRate = 0.0;
    void processChunk (float* left, float* right, int numSamples, strata::LinearRamp& mix, strata::LinearRamp& enable,
                       effectmix::Branch branch) noexcept;
};
