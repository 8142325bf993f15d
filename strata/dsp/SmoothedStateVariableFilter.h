/*
 * Filters up to two channels through a zero-delay-feedback state-variable core whose cutoff, Q and
 * shelf gain can change at once or glide along three linear ramps. The ramped setters only set
 * ramp targets. advanceRamps, run on channel 0 by processSample, processBlock and processStereo,
 * pulls the next ramped values and rebuilds g, R and shelfGain through updateCoefficients. The
 * immediate setters and setSampleRate write the live values and re-seed the ramps directly.
 * Integrator state sits in s1 and s2, indexed by channel, so channel must be 0 or 1.
 */
#pragma once

#include "strata/dsp/LinearRamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace strata
{

// Two-channel zero-delay-feedback state-variable filter whose cutoff, resonance and shelf gain glide
// over short linear ramps. Plain object, embedded by value; channel 0 advances the ramps, so a stereo
// user processes channel 0 before channel 1 for every frame.
class SmoothedStateVariableFilter
{
public:
    // Output modes: 0 low-pass, 1 band-pass, 2 high-pass, 3 unity-peak band-pass, 4 band shelf,
    // 5 notch, 6 all-pass, 7 peak (low-pass minus high-pass); anything else is silence.
    int32_t mode = 0;
    // Live cutoff in Hz. The ramped and immediate setters keep it between 1 Hz and maxCutoff;
    // setCutoffFromNote and setParameters write it as given.
    float cutoff = 1000.0f;
    // Only setResonanceImmediately writes this; the ramped path turns the ramp value straight into
    // Q and leaves it untouched.
    float resonance = 0.5f;
    // Usually derived by qFromResonance: resonance 0 gives 0.5, 0.5 gives 1 and 0.75 gives 2.
    float Q = 1.0f;
    float gain = 1.0f;
    double sampleRate = 44100.0;
    // Prewarped integrator gain; the T factors in updateCoefficients cancel, leaving tan(pi *
    // cutoff / sampleRate).
    float g = 1.0f;
    // Damping, 1 / (2Q): Q 0.5 gives 1, Q 2 gives 0.25.
    float R = 1.0f;
    // A copy of gain that only mode 4 reads.
    float shelfGain = 0.0f;
    float s1[2]{};
    float s2[2]{};
    LinearRamp cutoffRamp;
    LinearRamp resonanceRamp;
    LinearRamp gainRamp;
    // Half of (sampleRate - 2), capped at 22000: 44100 Hz gives 22049, capped to 22000; 32000 Hz
    // gives 15999.
    float maxCutoff = 22000.0f;
    float rampSeconds = 0.01f;

    // Clears both channels and restarts the ramps, then adopts each ramp's target as the live
    // value. Coefficients stay as they were unless asked for, so a caller can batch this with
    // other immediate setters.
    void reset (bool shouldUpdateCoefficients) noexcept
    {
        s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
        g = 1.0f;
        R = 1.0f;
        shelfGain = 0.0f;
        resetRamps();
        // The lower bound here is 0, whereas clampCutoff floors at 1 Hz.
        cutoff = std::clamp (cutoffRamp.target, 0.0f, maxCutoff);
        Q = qFromResonance (resonanceRamp.target);
        gain = gainRamp.target;

        if (shouldUpdateCoefficients)
            updateCoefficients();
    }

    void setSampleRate (const double& newSampleRate) noexcept
    {
        // An unchanged rate returns early, so ramps in progress keep running.
        if (newSampleRate == sampleRate)
            return;

        sampleRate = newSampleRate;
        maxCutoff = std::min ((static_cast<float> (newSampleRate) - 2.0f) * 0.5f, 22000.0f);
        resetRamps();
        cutoff = std::clamp (cutoffRamp.target, 0.0f, maxCutoff);
        // Lowering the rate can drop maxCutoff below the old target, so only the cutoff ramp is
        // re-seeded with the clamped value.
        cutoffRamp.setValueWithoutRamp (cutoff);
        Q = qFromResonance (resonanceRamp.target);
        gain = gainRamp.target;
        updateCoefficients();
    }

    void setRampTime (const float& seconds) noexcept
    {
        // The new duration only reaches the ramps through resetRamps, so any glide in progress
        // restarts from its reset state.
        rampSeconds = seconds;
        resetRamps();
    }

    void setMode (const int& newMode) noexcept { mode = newMode; }

    // A cutoff that is not a number is ignored: it would poison the filter state for good.
    void setCutoff (float hz) noexcept
    {
        if (std::isnan (hz))
            return;
        // The target is clamped: 0.2 becomes 1, and 30000 becomes maxCutoff.
        cutoffRamp.setTarget (clampCutoff (hz));
    }

    void setCutoffImmediately (bool shouldUpdateCoefficients, float hz) noexcept
    {
        if (std::isnan (hz))
            return;
        cutoff = clampCutoff (hz);
        cutoffRamp.setValueWithoutRamp (cutoff);

        if (shouldUpdateCoefficients)
            updateCoefficients();
    }

    // Converts a note number to Hz with 69 at 440: 81 gives 880 and 57 gives 220. No ramp is
    // touched, so while any ramp still counts down, the next channel-0 sample replaces this
    // cutoff.
    void setCutoffFromNote (const float& note) noexcept
    {
        cutoff = static_cast<float> (440.0 * std::pow (2.0, (static_cast<double> (note) - 69.0) / 12.0));
        updateCoefficients();
    }

    void setResonance (float newResonance) noexcept
    {
        if (std::isnan (newResonance))
            return;
        resonanceRamp.setTarget (std::clamp (newResonance, 0.0f, 1.0f));
    }

    void setResonanceImmediately (bool shouldUpdateCoefficients, float newResonance) noexcept
    {
        if (std::isnan (newResonance))
            return;
        resonance = std::clamp (newResonance, 0.0f, 1.0f);
        resonanceRamp.setValueWithoutRamp (resonance);
        Q = qFromResonance (resonance);

        if (shouldUpdateCoefficients)
            updateCoefficients();
    }

    // Bypasses resonance entirely; a running resonance ramp overwrites Q on the next channel-0
    // sample.
    void setQ (const float& newQ) noexcept
    {
        Q = newQ;
        updateCoefficients();
    }

    // Ramped, and audible only in mode 4.
    void setGain (const float& newGain) noexcept { gainRamp.setTarget (newGain); }

    // Writes the live values directly, without clamping or syncing the ramps.
    void setParameters (const int& newMode, const float& newCutoff, const float& newResonance,
                        const float& newGain) noexcept
    {
        mode = newMode;
        cutoff = newCutoff;
        gain = newGain;
        Q = qFromResonance (newResonance);
        updateCoefficients();
    }

    void updateCoefficients() noexcept
    {
        const float T = 1.0f / static_cast<float> (sampleRate);
        const float w = static_cast<float> (2.0f * cutoff * 3.141592653589793);
        g = (2.0f / T) * std::tan (w * T * 0.5f) * T * 0.5f;
        // Q from qFromResonance with resonance 1 is infinite, which leaves R at 0 and no damping.
        R = 1.0f / (2.0f * Q);
        shelfGain = gain;
    }

    float processSample (const float& x, const int& channel) noexcept
    {
        if (channel == 0)
            advanceRamps();
        return tick (x, channel, mode);
    }

    float processSampleWithoutRamps (const float& x, const int& channel) noexcept { return tick (x, channel, mode); }

    // Mode is read once per block. If channel 0's whole block runs before channel 1's, the ramps
    // have already finished their steps, so every channel-1 sample uses the last coefficients.
    void processBlock (float* samples, int numSamples, const int& channel) noexcept
    {
        const int blockMode = mode;
        for (int i = 0; i < numSamples; ++i)
        {
            if (channel == 0)
                advanceRamps();
            samples[i] = tick (samples[i], channel, blockMode);
        }
    }

    void processStereo (float* left, float* right, int numSamples) noexcept
    {
        const int blockMode = mode;
        for (int i = 0; i < numSamples; ++i)
        {
            // One ramp step per frame, shared by both channels.
            advanceRamps();
            left[i] = tick (left[i], 0, blockMode);
            right[i] = tick (right[i], 1, blockMode);
        }
    }

    // First-order estimate of the response in dB for the low-pass and high-pass modes.
    float getMagnitudeDb (float hz) const noexcept
    {
        if (mode != 0 && mode != 2)
            return -100.0f;

        const float T = 1.0f / static_cast<float> (sampleRate);
        const float pi = 3.14159265f;
        // Uses the ramp target, not the live cutoff. At hz equal to the cutoff, v is 0.5, which
        // gives about -6.02 dB.
        const float wc = (2.0f / T) * std::tan (pi * cutoffRamp.target * T);
        const float wa = (2.0f / T) * std::tan (pi * hz * T);
        const float v = mode == 0 ? wc / (wa + wc) : wa / (wc + wa);

        if (v > 0.0f)
        {
            const float db = 20.0f * std::log10 (v);
            // Responses at or below -100 dB, and v at or below 0, are all reported as -100.
            if (db > -100.0f)
                return db;
        }
        return -100.0f;
    }

private:
    static float qFromResonance (float r) noexcept
    {
        return static_cast<float> (1.0 / (2.0 * (1.0 - static_cast<double> (r))));
    }

    // For example, 0.5 becomes 1, and 25000 becomes maxCutoff. Callers reject NaN before this.
    float clampCutoff (float hz) const noexcept { return hz < 1.0f ? 1.0f : std::min (hz, maxCutoff); }

    void resetRamps() noexcept
    {
        cutoffRamp.reset (sampleRate, rampSeconds);
        resonanceRamp.reset (sampleRate, rampSeconds);
        gainRamp.reset (sampleRate, rampSeconds);
    }

    void advanceRamps() noexcept
    {
        // While all three ramps are idle, no tan is recomputed, and values set directly hold.
        if (cutoffRamp.countdown <= 0 && resonanceRamp.countdown <= 0 && gainRamp.countdown <= 0)
            return;

        // Once any ramp is moving, all three values are pulled, so a direct setQ or setParameters
        // value is replaced as well.
        cutoff = cutoffRamp.getNextValue();
        Q = qFromResonance (resonanceRamp.getNextValue());
        gain = gainRamp.getNextValue();
        updateCoefficients();
    }

    float tick (float x, int channel, int outputMode) noexcept
    {
        const float twoR = 2.0f * R;
        // Solves the two-integrator loop for the high-pass output in closed form before either
        // state updates.
        const float hp = (x - (twoR + g) * s1[channel] - s2[channel]) / (1.0f + twoR * g + g * g);
        const float bp = s1[channel] + g * hp;
        // Trapezoidal integrator update: new state = output + g * input.
        s1[channel] = bp + g * hp;
        const float lp = s2[channel] + g * bp;
        s2[channel] = lp + g * bp;

        switch (outputMode)
        {
        case 0:
            return lp;
        case 1:
            return bp;
        case 2:
            return hp;
        case 3:
            // Band-pass scaled by 2R, so its gain at the cutoff is 1.
            return twoR * bp;
        case 4:
            // shelfGain 0 passes x unchanged; positive values boost around the cutoff and negative
            // values cut.
            return x + shelfGain * twoR * bp;
        case 5:
            return x - twoR * bp;
        case 6:
            // Subtracting twice the unity band-pass flips phase around the cutoff while keeping
            // magnitude.
            return x - 2.0f * twoR * bp;
        case 7:
            return lp - hp;
        default:
            return 0.0f;
        }
    }
};

} // namespace strata
