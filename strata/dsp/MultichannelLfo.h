/*
 * Generates per-channel low-frequency oscillator signals from one phase in radians per channel,
 * with all channels sharing one rate, waveform and skew. Each getNextValue call, and each sample
 * in process, reads the waveform at the warped phase, advances that phase by increment, then
 * scales the result by the channel's depth ramp. prepare sizes phases and depthRamps to the
 * channel count, so it must run before any other channel is used. Until resetPhase gives the depth
 * ramps a 0.05 s glide, setDepth changes take effect at once.
 */
#pragma once

#include "strata/dsp/FastMath.h"
#include "strata/dsp/RampedGain.h"

#include <cmath>
#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace strata
{

// Computed low-frequency oscillator with one phase and one ramped depth per channel, a common
// rate, waveform (0 sine, 1 triangle, 2 saw, 3 square) and a skew that bends the cycle.
template <typename SampleType = float> class MultichannelLfo
{
public:
    static constexpr double twoPi = 2.0 * 3.14159265358979323846;

    // The default object holds one channel at 44100 Hz, so channel 0 can be used without calling
    // prepare.
    MultichannelLfo() { prepare (512, 1, 44100.0); }

    void prepare (int /*maximumBlockSize*/, int numChannels, double newSampleRate)
    {
        sampleRate = newSampleRate;
        numChannels = std::max (0, numChannels);

        // Ramps are rebuilt only when the channel count changes, each holding one ramp channel
        // seeded at the last depth. phases keeps its existing entries and starts any new channel
        // at 0.
        if ((size_t)numChannels != depthRamps.size())
        {
            depthRamps.clear();
            depthRamps.resize ((size_t)numChannels);
            for (auto& ramp : depthRamps)
                ramp.setCurrentAndTargetValue (-1, depth);

            phases.resize ((size_t)numChannels, 0.0);
        }

        updateIncrement();
    }

    void setRate (SampleType hz) noexcept
    {
        rate = hz;
        updateIncrement();
    }

    SampleType getRate() const noexcept { return rate; }

    void setDepth (SampleType newDepth) noexcept
    {
        depth = newDepth;
        for (auto& ramp : depthRamps)
            ramp.setTargetValue (-1, newDepth);
    }

    SampleType getDepth() const noexcept
    {
        return depthRamps.empty() ? SampleType (1) : depthRamps[0].getTargetValue (0);
    }

    void setWaveform (int newWaveform) noexcept { waveform = newWaveform; }
    int getWaveform() const noexcept { return waveform; }

    void setSkew (SampleType newSkew) noexcept { skew = newSkew; }
    SampleType getSkew() const noexcept { return skew; }

    // Negative phases become 0 and values above 2 pi become 2 pi, which the next advance wraps
    // back into range.
    void setPhase (int channel, double phase) noexcept
    {
        // Also maps NaN to 0.
        phases[(size_t)channel] = phase > 0.0 ? std::min (phase, twoPi) : 0.0;
    }

    double getPhase (int channel) const noexcept { return phases[(size_t)channel]; }

    void resetPhase (double phase)
    {
        for (size_t c = 0; c < depthRamps.size(); ++c)
        {
            // Each depth ramp is resized to one channel with a 0.05 s ramp (2205 samples at 44100
            // Hz) and snapped to its target, so depth stops gliding as the phase jumps.
            depthRamps[c].reset (1, sampleRate, 0.05);
            setPhase ((int)c, phase);
        }
    }

    SampleType getNextValue (int channel) noexcept
    {
        auto& phase = phases[(size_t)channel];
        // The value is read before the phase advances, so the first call after setPhase returns
        // the value at exactly that phase.
        const auto value = valueAt (phase);
        advance (phase);
        return value * depthRamps[(size_t)channel].getNextValue (0);
    }

    void process (juce::dsp::AudioBlock<SampleType> block) noexcept
    {
        const auto numSamples = (int)block.getNumSamples();
        // Block channels beyond the prepared count are left untouched.
        const auto numChannels = std::min (block.getNumChannels(), depthRamps.size());

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* samples = block.getChannelPointer (c);

            // The waveform is written into the block first, and the depth ramp then multiplies it
            // in place. The phase lives in a local and is stored once per channel.
            if (waveform >= 0 && waveform <= 3)
            {
                auto phase = phases[c];
                for (int i = 0; i < numSamples; ++i)
                {
                    samples[i] = valueAt (phase);
                    advance (phase);
                }
                phases[c] = phase;
            }

            depthRamps[c].processChannel (samples, numSamples, 0);
        }
    }

private:
    // Radians per sample: 1 Hz at 44100 Hz gives about 1.4247e-4. A negative rate runs the phase
    // backwards.
    void updateIncrement() noexcept { increment = (double)rate * twoPi / sampleRate; }

    // Keeps the phase in [0, 2 pi) whichever way the rate runs: the cosine's polynomial holds only there.
    void advance (double& phase) const noexcept
    {
        phase += increment;
        if (phase >= 0.0 && phase < twoPi)
            return;
        // A huge or non-finite increment would make the wrap loops run long or forever.
        if (!(std::abs (phase) < twoPi * 64.0))
            phase = std::isfinite (phase) ? std::fmod (phase, twoPi) : 0.0;
        while (phase >= twoPi)
            phase -= twoPi;
        while (phase < 0.0)
            phase += twoPi;
        // A phase a rounding below 0 comes back as exactly 2 pi.
        if (phase >= twoPi)
            phase = 0.0;
    }

    // Maps [0, 2 pi s) onto [0, pi) and the rest onto [pi, 2 pi), moving the half-cycle point to 2
    // pi s. With skew 0.25, p = pi/2 gives pi, and p = pi gives 2 pi - pi/1.5 = 4 pi/3.
    double warp (double p) const noexcept
    {
        const auto s = (double)skew;
        if (s == 0.5)
            return p;
        if (!(s > 0.0 && s < 1.0)) // skew outside (0, 1) leaves the cycle unbent
            return p;
        if (p < twoPi * s)
            return p / (2.0 * s);
        return twoPi - (twoPi - p) / (2.0 * (1.0 - s));
    }

    SampleType valueAt (double phase) const noexcept
    {
        const auto w = warp (phase);
        constexpr double pi = 3.14159265358979323846;

        switch (waveform)
        {
        case 0:
            return (SampleType)-fastmath::cosOfPhase (w); // w lies in [0, 2 pi]
        case 1:
        {
            // d runs from 0 to 2 over the cycle: the first half rises from -1 to 1, the second
            // falls from 1 back to -1.
            const auto d = (SampleType)(w / pi);
            return w < pi ? 2 * d - 1 : -2 * d + 3;
        }
        case 2:
            // Rises linearly from -1 at the cycle start to 1 at its end.
            return (SampleType)(w / pi) - 1;
        case 3:
            return w < pi ? SampleType (1) : SampleType (-1);
        default:
            return 0;
        }
    }

public:
    // Fields are public. increment is only recomputed by setRate and prepare, so writing rate or
    // sampleRate directly leaves it stale until one of those runs.
    double sampleRate = 44100.0;
    SampleType rate = 1;
    SampleType skew = (SampleType)0.5;
    int waveform = 0;
    double increment = twoPi / 44100.0;
    std::vector<RampedGain<SampleType>> depthRamps;
    SampleType depth = 1;
    std::vector<double> phases;
};

} // namespace strata
