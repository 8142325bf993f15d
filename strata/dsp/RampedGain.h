/*
 * Holds a linearly ramped value per channel in four parallel vectors (current, target, step,
 * remaining-sample countdown), which the constructor and reset keep at one length. setTargetValue
 * starts a glide of rampLengthSamples steps from the current value, and getNextValue, skip and the
 * process calls consume it. Once a countdown reaches 0, the exact target is returned. A
 * one-channel object applied to a multichannel block or buffer drives every channel from that
 * single ramp. Until reset sets a positive ramp length, every target change lands at once.
 */
#pragma once

#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace strata
{

// Multichannel linearly ramped value: a source of smoothed control values (one getNextValue
// per sample) or a gain stage that multiplies, or in reciprocal mode divides, samples by it.
template <typename SampleType = float> class RampedGain
{
public:
    // One channel at 0 with a ramp length of 0.
    RampedGain() : currentValues (1, 0), targetValues (1, 0), stepSizes (1, 0), countdowns (1, 0) {}

    int getNumChannels() const noexcept { return (int)countdowns.size(); }
    int getRampLengthSamples() const noexcept { return rampLengthSamples; }
    bool isReciprocal() const noexcept { return reciprocal; }

    void reset (int numChannels, double sampleRate, double rampSeconds)
    {
        numChannels = std::max (0, numChannels);

        if (numChannels != getNumChannels())
        {
            // Channel 0's target is kept and copied to every channel: resizing from one to two
            // channels after a target of 0.5 gives both channels 0.5.
            const auto remembered = targetValues.empty() ? SampleType (0) : targetValues[0];
            currentValues.resize ((size_t)numChannels, 0);
            targetValues.resize ((size_t)numChannels, 0);
            stepSizes.resize ((size_t)numChannels, 0);
            countdowns.resize ((size_t)numChannels, 0);
            std::fill (targetValues.begin(), targetValues.end(), remembered);
        }

        // Truncates: 0.05 s at 44100 Hz gives 2205 samples. A length of 0 or less makes
        // setTargetValue jump straight to the target.
        rampLengthSamples = (int)std::floor (sampleRate * rampSeconds);

        for (size_t c = 0; c < countdowns.size(); ++c)
        {
            // Every channel snaps to its target with no glide pending, even when the channel count
            // did not change.
            currentValues[c] = targetValues[c];
            countdowns[c] = 0;
        }
    }

    void setTargetValue (int channel, SampleType value) noexcept
    {
        // A negative channel addresses all channels; setCurrentAndTargetValue, skip and
        // isSmoothing follow the same rule.
        if (channel < 0)
        {
            for (int c = 0; c < getNumChannels(); ++c)
                setTargetOf ((size_t)c, value);
        }
        else
        {
            setTargetOf ((size_t)channel, value);
        }
    }

    void setCurrentAndTargetValue (int channel, SampleType value) noexcept
    {
        auto set = [this, value] (size_t c)
        {
            currentValues[c] = targetValues[c] = value;
            countdowns[c] = 0;
        };

        if (channel < 0)
            for (size_t c = 0; c < countdowns.size(); ++c)
                set (c);
        else
            set ((size_t)channel);
    }

    void setReciprocal (bool shouldDivide) noexcept { reciprocal = shouldDivide; }

    SampleType getNextValue (int channel) noexcept
    {
        const auto c = (size_t)channel;

        // Once the countdown is spent, the stored target is returned, so rounding in the summed
        // steps does not persist. With current 0, target 1 and length 4, the step is 0.25 and
        // calls return 0.25, 0.5, 0.75, the summed 1, then the target from then on.
        if (countdowns[c] <= 0)
            return targetValues[c];

        --countdowns[c];
        currentValues[c] += stepSizes[c];
        return currentValues[c];
    }

    void skip (int numSamples, int channel) noexcept
    {
        auto skipOne = [this, numSamples] (size_t c)
        {
            // Jumps n samples along the glide with one multiply. Skipping at least the remaining
            // count lands exactly on the target.
            if (numSamples < countdowns[c])
            {
                currentValues[c] += (SampleType)numSamples * stepSizes[c];
                countdowns[c] -= numSamples;
            }
            else
            {
                currentValues[c] = targetValues[c];
                countdowns[c] = 0;
            }
        };

        if (channel < 0)
            for (size_t c = 0; c < countdowns.size(); ++c)
                skipOne (c);
        else
            skipOne ((size_t)channel);
    }

    bool isSmoothing (int channel) const noexcept
    {
        if (channel >= 0)
            return countdowns[(size_t)channel] > 0;

        for (auto countdown : countdowns)
            if (countdown > 0)
                return true;

        return false;
    }

    SampleType getTargetValue (int channel) const noexcept { return targetValues[(size_t)channel]; }
    SampleType getCurrentValue (int channel) const noexcept { return currentValues[(size_t)channel]; }

    void processChannel (SampleType* samples, int numSamples, int channel) noexcept
    {
        processChannel (samples, samples, numSamples, channel);
    }

    void processChannel (SampleType* destination, const SampleType* source, int numSamples, int channel) noexcept
    {
        // With no glide pending the gain is constant and applied with one vectorised multiply;
        // reciprocal mode uses 1/target.
        if (!isSmoothing (channel))
        {
            const auto target = targetValues[(size_t)channel];
            const auto gain = reciprocal ? SampleType (1) / target : target;
            juce::FloatVectorOperations::multiply (destination, source, gain, numSamples);
            return;
        }

        // During a glide each sample takes the next ramp value, dividing by it in reciprocal mode.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = getNextValue (channel);
            destination[i] = reciprocal ? source[i] / g : source[i] * g;
        }
    }

    void process (juce::dsp::AudioBlock<SampleType> block) noexcept
    {
        const auto numChannels = (int)block.getNumChannels();
        const auto numSamples = (int)block.getNumSamples();

        // A single ramp over several channels advances once per sample frame, not once per
        // channel, and in reciprocal mode it is inverted once per frame.
        if (getNumChannels() == 1 && numChannels > 1)
        {
            if (isSmoothing (0))
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    auto g = getNextValue (0);
                    if (reciprocal)
                        g = SampleType (1) / g;

                    for (int c = 0; c < numChannels; ++c)
                        block.getChannelPointer ((size_t)c)[i] *= g;
                }
            }
            else
            {
                const auto gain = reciprocal ? SampleType (1) / targetValues[0] : targetValues[0];
                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::multiply (block.getChannelPointer ((size_t)c), gain, numSamples);
            }
            return;
        }

        // Otherwise block channel c follows ramp channel c, and channels past the smaller of the
        // two counts are left unchanged.
        const int shared = std::min (numChannels, getNumChannels());
        for (int c = 0; c < shared; ++c)
            processChannel (block.getChannelPointer ((size_t)c), numSamples, c);
    }

    // numSamples comes from the caller, so only the front of the buffer may be processed.
    void process (juce::AudioBuffer<SampleType>& buffer, int numSamples) noexcept
    {
        const auto numChannels = buffer.getNumChannels();

        if (getNumChannels() == 1 && numChannels > 1)
        {
            if (isSmoothing (0))
            {
                for (int c = 0; c < numChannels; ++c)
                    buffer.getWritePointer (c); // marks the channel as not clear

                for (int i = 0; i < numSamples; ++i)
                {
                    auto g = getNextValue (0);
                    if (reciprocal)
                        g = SampleType (1) / g;

                    for (int c = 0; c < numChannels; ++c)
                        buffer.getWritePointer (c)[i] *= g;
                }
            }
            else
            {
                const auto gain = reciprocal ? SampleType (1) / targetValues[0] : targetValues[0];
                for (int c = 0; c < numChannels; ++c)
                    buffer.applyGain (c, 0, numSamples, gain);
            }
            return;
        }

        const int shared = std::min (numChannels, getNumChannels());
        for (int c = 0; c < shared; ++c)
            processChannel (buffer.getWritePointer (c), numSamples, c);
    }

private:
    void setTargetOf (size_t c, SampleType value) noexcept
    {
        // An unchanged target leaves a running glide alone instead of restarting it.
        if (targetValues[c] == value)
            return;

        targetValues[c] = value;
        countdowns[c] = rampLengthSamples;

        // The step starts from wherever the value is now, so retargeting mid-glide still arrives
        // in rampLengthSamples steps.
        if (rampLengthSamples > 0)
            stepSizes[c] = (value - currentValues[c]) / (SampleType)rampLengthSamples;
        else
            currentValues[c] = value;
    }

public:
    // Public state. A caller writing these directly must keep the four vectors the same length.
    std::vector<SampleType> currentValues;
    std::vector<SampleType> targetValues;
    std::vector<SampleType> stepSizes;
    std::vector<int> countdowns;
    int rampLengthSamples = 0;
    bool reciprocal = false;
};

} // namespace strata
