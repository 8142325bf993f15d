/*
 * Runs the stereo phaser one sample at a time. Each sample adds the bounded previous output scaled
 * by the feedback ramp, passes through its channel's sixteen all-pass sections with a coefficient
 * taken from the LFO and the scale ramp, and is blended with the dry input by the effect-mix
 * helpers. prepare() times the ramps and LFO to the rate and clears the section states.
 */
#include "engine/PhaserEffect.h"
#include "strata/dsp/SampleRate.h"

#include <cmath>

PhaserEffect::PhaserEffect()
{
    feedbackRamp.setValueWithoutRamp (0.0f);
    coefficientScaleRamp.setValueWithoutRamp (0.666f);
    lfo.setRate (0.07f);
}

void PhaserEffect::prepare (double newSampleRate)
{
    if (! strata::isUsableSampleRate (newSampleRate))
        return;

    sampleRate = newSampleRate;
    feedbackRamp.reset (sampleRate, 0.01);
    coefficientScaleRamp.reset (sampleRate, 0.01);
    lfo.prepare (sampleRate);
    reset();
}

void PhaserEffect::reset() noexcept
{
    feedbackLeft = feedbackRight = 0.0f;
    for (auto& channel : state)
        for (auto& s : channel)
            s = 0.0f;
}

float PhaserEffect::coefficientFor (float u) const noexcept
{
    // At u = 0 and 44.1 kHz, w = 80 / 22050 ≈ 0.0036 and the coefficient is about 0.993. At u = 1,
    // w = 8000 / 22050 ≈ 0.363 and the coefficient is about 0.467.
    const float w = (7920.0f * u + 80.0f) / ((float) sampleRate * 0.5f);
    // Above w = 0.99 (sample rates below about 16 kHz) the coefficient is held where 0.99 puts it.
    return w > 0.99f ? 0.005025121f : (1.0f - w) / (1.0f + w);
}

void PhaserEffect::process (float* left, float* right, int numSamples, strata::LinearRamp& mix,
                            strata::LinearRamp& enable) noexcept
{
    const auto branch = effectmix::chooseBranch (enable);
    if (branch == effectmix::Branch::off)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const float dryL = left[i];
        const float dryR = right[i];

        const float m = mix.getNextValue();
        const float dryGain = effectmix::dryGain (m);
        const float wetGain = effectmix::wetGain (m);
        const float e = branch == effectmix::Branch::crossfade ? enable.getNextValue() : 1.0f;

        const float u = lfo.getNextBlendedValue (0);
        const float d = coefficientScaleRamp.getNextValue() * coefficientFor (u);
        const float f = feedbackRamp.getNextValue();

        // Feedback is the previous sample's tanh output, so it stays within ±1 before f scales it.
        // For settings 0..1, setFeedback maps f to −0.99..0.99.
        float yL = dryL + feedbackLeft * f;
        float yR = dryR + feedbackRight * f;
        for (int stage = 0; stage < numStages; ++stage)
        {
            float& sL = state[0][stage];
            // Each section is a first-order all-pass in transposed form. The output is the state
            // minus d times the input, and the state then stores the input plus d times that
            // output.
            const float outL = sL - d * yL;
            sL = yL + d * outL;
            yL = outL;

            float& sR = state[1][stage];
            const float outR = sR - d * yR;
            sR = yR + d * outR;
            yR = outR;
        }

        feedbackLeft = std::tanh (yL);
        feedbackRight = std::tanh (yR);

        left[i] = effectmix::mixOutput (yL, dryL, wetGain, dryGain, branch, e);
        right[i] = effectmix::mixOutput (yR, dryR, wetGain, dryGain, branch, e);
    }
}
