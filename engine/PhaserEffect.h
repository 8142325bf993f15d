#pragma once

#include "engine/EffectMix.h"
#include "strata/dsp/LinearRamp.h"
#include "strata/dsp/WavetableLfo.h"

// Stereo phaser: sixteen first-order all-pass sections per channel sharing one coefficient that a
// sine LFO sweeps between 80 Hz and 8 kHz, with saturated feedback from the chain's output.
class PhaserEffect
{
public:
    static constexpr int numStages = 16;

    PhaserEffect();

    void prepare (double newSampleRate);
    void setRate (float hz) noexcept { lfo.setRate (hz); }
    void setFeedback (float value) noexcept { feedbackRamp.setTarget (value * 1.98f - 0.99f); }
    void reset() noexcept;

    void process (float* left, float* right, int numSamples, strata::LinearRamp& mix, strata::LinearRamp& enable) noexcept;

    template <typename MixParameter, typename EnableParameter>
    void process (float* left, float* right, int numSamples, MixParameter* mix, EnableParameter* enable) noexcept
    {
        process (left, right, numSamples, mix->ramp, enable->ramp);
    }

    // The all-pass coefficient for a unipolar sweep position u in [0, 1], before the scale ramp.
    float coefficientFor (float u) const noexcept;

    int stageCount = numStages;
    strata::LinearRamp feedbackRamp;
    strata::LinearRamp coefficientScaleRamp;
    float feedbackLeft = 0.0f;
    float feedbackRight = 0.0f;
    strata::WavetableLfo lfo;
    float state[2][numStages] {};
    double sampleRate = 44100.0;
};
