#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace strata
{

// Stateless buffer helpers of the framework.
struct BufferUtils
{
    // Copies the first channel of a source buffer into one channel of a destination buffer.
    static void copyFirstChannel (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                  int destinationChannel, int numSamples) noexcept
    {
        jassert (numSamples <= source.getNumSamples() && numSamples <= destination.getNumSamples());
        destination.copyFrom (destinationChannel, 0, source, 0, 0, numSamples);
    }
};

} // namespace strata
