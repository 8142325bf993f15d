#pragma once

#include "strata/dsp/LinearRamp.h"
#include "strata/dsp/SmoothedStateVariableFilter.h"

#include <cmath>
#include <cstdint>
#include <juce_core/juce_core.h>

// The processor's own noise source: Voss-McCartney pink noise over sixteen rows.
struct PinkNoiseGenerator
{
    juce::Random random;
    float rows[16]{};
    float sum = 0.0f;
    int32_t counter = 0;

    float next() noexcept
    {
        const auto previous = (uint32_t)counter;
        const auto now = previous + 1u;
        counter = (int32_t)now;

        if (previous == 0xffffffffu)
        {
            sum = 0.0f;
            for (auto& row : rows)
            {
                row = 2.0f * random.nextFloat() - 1.0f;
                sum += row;
            }
            return sum;
        }

        int k = 0;
        while (k < 15 && ((now >> k) & 1u) == 0u)
            ++k;

        const float r = 2.0f * random.nextFloat() - 1.0f;
        sum += r - rows[k];
        rows[k] = r;
        return sum;
    }
};

// The drive module of the effect chain: DC-blocking high-pass, gain, a rational and an error-function
// saturation, then a tone low-pass, mixed with the dry signal.
struct DriveEffect
{
    DriveEffect()
    {
        highPass.setMode (2);
        highPass.setCutoff (15.9f);
        tone.setCutoff (5000.0f);
        driveRamp.setTarget (10.0f);
        tone.setCutoff (1581.1387f);
        highPass.reset (true);
        tone.reset (true);
    }

    void prepare (double sampleRate) noexcept
    {
        highPass.setSampleRate (sampleRate);
        tone.setSampleRate (sampleRate);
        driveRamp.reset (sampleRate, 0.01);
        reset();
    }

    void reset() noexcept
    {
        highPass.reset (true);
        tone.reset (true);
    }

    // mix and enable are the ramps of the "Drive Mix" and "Drive Enable" parameters.
    void process (float* left, float* right, int numSamples, strata::LinearRamp& mix,
                  strata::LinearRamp& enable) noexcept
    {
        const bool crossfade = enable.countdown > 0;
        if (!crossfade && enable.current <= 0.0f)
        {
            // A drive change made while switched off must not play out as a burst of the old
            // drive when the stage fades in again.
            driveRamp.setValueWithoutRamp (driveRamp.target);
            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const float m = mix.getNextValue();
            const float dm = 1.0f - m;
            const float e = crossfade ? enable.getNextValue() : 1.0f;
            const float dryL = left[i];
            const float dryR = right[i];

            float l = highPass.processSample (left[i], 0);
            float r = highPass.processSample (right[i], 1);
            const float gain = 3.5f * driveRamp.getNextValue() + 1.0f;
            l = tone.processSample (saturate (l * gain), 0);
            r = tone.processSample (saturate (r * gain), 1);

            l = l * m + dm * dryL;
            r = r * m + dm * dryR;

            if (crossfade)
            {
                l = l * e + (1.0f - e) * dryL;
                r = r * e + (1.0f - e) * dryR;
            }
            left[i] = l;
            right[i] = r;
        }
    }

    static float saturate (float x) noexcept
    {
        x = x >= 0.0f ? x / (1.0f + x) : x / (1.0f - x);
        return std::erf (x * 1.25f);
    }

    strata::SmoothedStateVariableFilter highPass;
    strata::SmoothedStateVariableFilter tone;
    strata::LinearRamp driveRamp;
};

namespace OutputChain
{
// Odd, tanh-like curve with slope 1.004 at 0 that approaches about +-1.008 for large inputs.
inline float softClipSample (float x) noexcept
{
    const double a = std::abs ((double)x);
    const double xs = (double)(x * x);
    const double numerator = (0.821226666969744 * a + 0.893229853513558) * xs + 2.45550750702956 * (a + 1.0);
    const double denominator = a * (1.0 + 0.814642734961073 * a) * (xs + 2.44506634652299) + 2.44506634652299;
    const double y = (double)x * numerator / denominator;
    // Beyond the float range the quotient of two infinities would be NaN; the curve's limit holds.
    if (std::isnan (y))
        return std::isnan (x) ? 0.0f : (x > 0.0f ? 1.008082f : -1.008082f);
    return (float)y;
}

inline void softClip (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = softClipSample (left[i]);
        right[i] = softClipSample (right[i]);
    }
}

// Background hiss on the left channel; its level follows the "Age" and "Volume" ramps.
inline void addBackgroundNoise (float* left, int numSamples, int multiplier, PinkNoiseGenerator& generator,
                                strata::LinearRamp& age, strata::LinearRamp& volume) noexcept
{
    if (multiplier == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const float a = age.getNextValue();
        const float v = volume.getNextValue();
        const float level = a * a * 0.0002f + 0.00001f + v * v * 0.00015f;
        left[i] += generator.next() * 0.4330127f * 0.2f * level * (float)multiplier;
    }
}

// Chorus stage: the chorus input carries its own pink noise; the wet and dry signals are mixed by
// the chorus amount c (0.5 wet plus dry, 0 dry only) and lifted by 2c + 1.
template <typename Chorus>
void processChorusStage (float* left, float* right, int numSamples, Chorus& chorus, strata::LinearRamp& amount,
                         strata::LinearRamp& noiseLevel, PinkNoiseGenerator& generator) noexcept
{
    // Mode, model and rate changes are taken up here, once for the block.
    chorus.beginBlock();
    for (int i = 0; i < numSamples; ++i)
    {
        const float c = amount.getNextValue();
        const float d = 1.0f - c;
        const float dryL = left[i];
        const float dryR = right[i];
        const float level = noiseLevel.getNextValue();
        const float n = level * level * 0.1f;
        const float u = generator.next() * 0.4330127f * 0.2f * n;
        float wetL, wetR;
        chorus.processFrame (u + left[i], u + right[i], wetL, wetR);
        const float lift = 2.0f * c + 1.0f;
        left[i] = (c * wetL + d * dryL) * lift;
        right[i] = (d * dryR + c * wetR) * lift;
    }
}
} // namespace OutputChain
