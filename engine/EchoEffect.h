/*
 * Holds the stereo echo's parameters, ring and per-sample state. The setters store targets that
 * process consumes sample by sample. The time is kept in seconds, while getDelayInSamples reports
 * the smoothed delay actually read.
 */
#pragma once

#include "engine/EffectMix.h"
#include "strata/dsp/Buffer.h"
#include "strata/dsp/LinearRamp.h"
#include "strata/dsp/SmoothedStateVariableFilter.h"
#include "strata/dsp/WavetableLfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Stereo tape-style echo: filtered, softly saturated repeats in a long ring buffer, wandering
// slowly in time and level, fed back through a low-pass.
class EchoEffect
{
public:
    // Samples per channel. The delay is held to ringSize − 2 samples, just under 8 s at 48 kHz.
    static constexpr int ringSize = 384000;
    static constexpr int numSyncDivisions = 21;
    // Lengths in beats, converted to seconds as 60 / tempo × beats; index 0 is eight beats, which
    // is 4 s at 120 bpm.
    static constexpr double beatTable[numSyncDivisions] = { 8,      4,      3,     2.6666, 2,      1.5,    1.3332,
                                                            1,      0.75,   0.6668, 0.5,   0.375,  0.3332, 0.25,
                                                            0.1875, 0.1666, 0.125, 0.09375, 0.0833, 0.0625, 0.0416 };

    EchoEffect();

    void prepare (double newSampleRate);
    void setRate (float value, bool sync) noexcept;
    void setTempo (double bpm) noexcept;
    // Square law: 0.5 gives 0.2875 and 1 gives 1.15, above unity, which the saturation in the loop
    // holds in check.
    void setFeedback (float value) noexcept { feedbackRamp.setTarget (1.15f * value * value); }
    // Gates the input and feedback rather than the output, so repeats already in the ring still
    // play out.
    void setEnabled (bool on) noexcept { inputGateRamp.setTarget (on ? 1.0f : 0.0f); }
    void clear() noexcept;

    // Processes the block in place, advancing the mix and enable ramps once per sample.
    void process (float* left, float* right, int numSamples, strata::LinearRamp& mix, strata::LinearRamp& enable) noexcept;

    template <typename MixParameter, typename EnableParameter>
    void process (float* left, float* right, int numSamples, MixParameter* mix, EnableParameter* enable) noexcept
    {
        process (left, right, numSamples, mix->ramp, enable->ramp);
    }

    float getDelayTime() const noexcept { return time; }
    double getTempo() const noexcept { return tempo; }
    // The smoothed delay last read, wobble included.
    float getDelayInSamples() const noexcept { return (float) timeSmoother.z; }

    strata::Buffer<float> ring; // both channels' rings, left then right
    double sampleRate = 44100.0;
    double tempo = 120.01;
    int writeIndex = 0;
    double readPosition = 0.0;
    float time = 1.0f;
    float rateValue = 1.0f;
    bool synced = false;
    strata::OnePoleSmoother timeSmoother;
    int syncIndex = 0;
    strata::SmoothedStateVariableFilter inputLowPass;
    strata::SmoothedStateVariableFilter inputHighPass;
    strata::SmoothedStateVariableFilter feedbackLowPass;
    strata::LinearRamp feedbackRamp;
    strata::WavetableLfo timeWobble;
    strata::WavetableLfo levelWobble;
    strata::OnePoleSmoother levelSmoother;
    bool firstSample = true;
    float feedbackLeft = 0.0f;
    float feedbackRight = 0.0f;
    strata::LinearRamp inputGateRamp;
    juce::Random dither;

private:
    void updateTime() noexcept;

    bool ringIsClear = false;
};
