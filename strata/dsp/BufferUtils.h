/*
 * Offers copy, add, sum and gain-mix operations on stereo or mono audio buffers, plus
 * makeTrimmedCopy, which cuts out a range and applies linear or exponential-curve fades. Mixing
 * goes through the private mixChannel and the curved fades through scaleFrame. Nothing is kept
 * between calls.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <juce_audio_basics/juce_audio_basics.h>

namespace strata
{

// Stateless helpers on the first one or two channels of audio buffers. Every operation marks the
// buffers it touches as not cleared, sources included, and then works on numSamples samples; the
// buffers must hold those samples and channels.
struct BufferUtils
{
    void copyFirstChannel (juce::AudioBuffer<float>& dest, juce::AudioBuffer<float>& source,
                           int numSamples) const noexcept
    {
        auto* d = dest.getWritePointer (0);
        const auto* s = source.getWritePointer (0);
        // memmove lets the source and destination overlap, or be the same buffer.
        if (numSamples > 0)
            std::memmove (d, s, (size_t)numSamples * sizeof (float));
    }

    void copyStereo (juce::AudioBuffer<float>& dest, juce::AudioBuffer<float>& source, int numSamples) const noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* d = dest.getWritePointer (c);
            const auto* s = source.getWritePointer (c);
            if (numSamples > 0)
                std::memmove (d, s, (size_t)numSamples * sizeof (float));
        }
    }

    void addStereo (juce::AudioBuffer<float>& dest, juce::AudioBuffer<float>& source, int numSamples) const noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* d = dest.getWritePointer (c);
            const auto* s = source.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                d[i] += s[i];
        }
    }

    // dest may be a or b itself, because each sample is read before its own slot is written.
    void sumStereo (juce::AudioBuffer<float>& dest, juce::AudioBuffer<float>& a, juce::AudioBuffer<float>& b,
                    int numSamples) const noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* d = dest.getWritePointer (c);
            const auto* x = a.getWritePointer (c);
            const auto* y = b.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                d[i] = x[i] + y[i];
        }
    }

    void mixStereo (juce::AudioBuffer<float>& dest, juce::AudioBuffer<float>& source, int numSamples, float destGain,
                    float sourceGain) const noexcept
    {
        for (int c = 0; c < 2; ++c)
            mixChannel (dest, source, c, numSamples, destGain, sourceGain);
    }

    void mixMono (juce::AudioBuffer<float>& dest, juce::AudioBuffer<float>& source, int numSamples, float destGain,
                  float sourceGain) const noexcept
    {
        mixChannel (dest, source, 0, numSamples, destGain, sourceGain);
    }

    // A copy of the range [start, end) (fractions of the source length) with shaped fades; fadeIn and
    // fadeOut are fractions of the trimmed length, curves run 0..1 with 0.5 linear. Allocates.
    juce::AudioBuffer<float> makeTrimmedCopy (const juce::AudioBuffer<float>& source, float start, float end,
                                              float fadeIn, float fadeInCurve, float fadeOut, float fadeOutCurve) const
    {
        const int channels = source.getNumChannels();
        const int total = source.getNumSamples();

        // If start reaches the end, the first sample is pulled back to total - 2. For example, 100
        // samples with start 1.0 give first = 98.
        int first = (int)(start * (float)total);
        if (first >= total)
            first = total - 2;
        first = std::max (0, first);
        // An inverted range still yields one sample: start 0.5 and end 0.25 on 100 samples give
        // first = 50, last = 25 and length = 1.
        const int last = std::min ((int)((float)total * end), total);
        const int length = std::max (1, last - first);

        juce::AudioBuffer<float> result (channels, length);
        result.clear();

        // A cleared source leaves the result silent.
        if (!source.hasBeenCleared())
        {
            const int available = std::max (0, std::min (length, total - first));
            // Only the first two channels are copied; any further channels stay zero.
            for (int c = 0; c < std::min (channels, 2); ++c)
                if (available > 0)
                    result.copyFrom (c, 0, source, c, first, available);
        }

        // Curved fades scale both channels of a stereo buffer and otherwise only the first
        // channel; linear fades scale every channel.
        const int fadeChannels = channels == 2 ? 2 : std::min (channels, 1);

        if (fadeIn > 0.0f)
        {
            // For example, 1000 samples with fadeIn 0.1 give a fade of n = 100 samples.
            const int n = std::min ((int)((float)length * fadeIn), length);
            const int steps = std::max (1, n);

            // In the linear fade the gain starts at 0 and rises by 1/n, so sample n - 1 gets
            // (n-1)/n and sample n is left at full level.
            if (fadeInCurve == 0.5f)
            {
                if (!result.hasBeenCleared() && n > 0)
                {
                    const float increment = 1.0f / (float)n;
                    for (int c = 0; c < channels; ++c)
                    {
                        auto* d = result.getWritePointer (c);
                        float gain = 0.0f;
                        for (int j = 0; j < n; ++j)
                        {
                            d[j] *= gain;
                            gain += increment;
                        }
                    }
                }
            }
            else if (fadeInCurve > 0.5f)
            {
                const double a = std::exp (-(2.0 * fadeInCurve - 1.0) * 13.815511);
                // Walking back from sample n, g + a shrinks by a factor of D at each step. Because
                // D^steps = a / (1 + a), the gain falls from 1 at sample n to 0 at sample 0; the
                // max only catches rounding.
                const double D = std::exp (-std::log ((1.0 + a) / a) / steps);
                float gain = 1.0f;
                for (int j = n; j >= 0; --j)
                {
                    // n can equal length, and that index lies past the buffer.
                    if (j < length)
                        scaleFrame (result, fadeChannels, j, gain);
                    gain = std::max (0.0f, (float)(gain * D - a * (1.0 - D)));
                }
            }
            else
            {
                const double h = std::exp ((2.0 * fadeInCurve - 1.0) * 13.815511);
                // Here (1 + h) - g shrinks by G at each step, and G^steps = h / (1 + h), so the
                // gain rises from 0 at sample 0 to 1 at sample n; the min only catches rounding.
                const double G = std::exp (-std::log ((1.0 + h) / h) / steps);
                float gain = 0.0f;
                for (int j = 0; j <= n && j < length; ++j)
                {
                    scaleFrame (result, fadeChannels, j, gain);
                    gain = std::min (1.0f, (float)(gain * G + (1.0 - G) * (1.0 + h)));
                }
            }
        }

        if (fadeOut > 0.0f)
        {
            // For example, 1000 samples with fadeOut 0.25 give s = 750 and m = 250.
            const int s = std::max (0, (int)((float)length - fadeOut * (float)length));
            const int m = length - s;
            const int steps = std::max (1, m);

            if (fadeOutCurve == 0.5f)
            {
                if (!result.hasBeenCleared() && m > 0)
                    for (int c = 0; c < channels; ++c)
                    {
                        auto* d = result.getWritePointer (c);
                        for (int j = s; j < length; ++j)
                            d[j] *= 1.0f - (float)(j - s) / (float)m;
                    }
            }
            else if (fadeOutCurve > 0.5f)
            {
                const double a = std::exp (-(2.0 * fadeOutCurve - 1.0) * 13.815511);
                const double D = std::exp (-std::log ((1.0 + a) / a) / steps);
                float gain = 1.0f;
                // The same decay as the curved fade-in, run forward from s, so the gain would
                // reach 0 one sample past the end.
                for (int j = s; j < length; ++j)
                {
                    scaleFrame (result, fadeChannels, j, gain);
                    gain = std::max (0.0f, (float)(gain * D - a * (1.0 - D)));
                }
            }
            else
            {
                const double h = std::exp ((2.0 * fadeOutCurve - 1.0) * 13.815511);
                const double G = std::exp (-std::log ((1.0 + h) / h) / steps);
                // This starts one recurrence step above 0 at the last sample and climbs backwards,
                // reaching 1 after m steps, which is sample s.
                float gain = std::min (1.0f, (float)((1.0 - G) * (1.0 + h)));
                for (int j = length - 1; j >= s; --j)
                {
                    scaleFrame (result, fadeChannels, j, gain);
                    gain = std::min (1.0f, (float)(gain * G + (1.0 - G) * (1.0 + h)));
                }
            }
        }

        return result;
    }

private:
    // Each output sample is d * destGain + s * sourceGain; for example, gains of 0.5 and 0.5
    // average the two buffers.
    static void mixChannel (juce::AudioBuffer<float>& dest, juce::AudioBuffer<float>& source, int channel,
                            int numSamples, float destGain, float sourceGain) noexcept
    {
        auto* d = dest.getWritePointer (channel);
        const auto* s = source.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            d[i] = d[i] * destGain + s[i] * sourceGain;
    }

    static void scaleFrame (juce::AudioBuffer<float>& buffer, int channels, int index, float gain) noexcept
    {
        // A cleared buffer is all zeros, so scaling it would do nothing except mark it as not
        // cleared through getWritePointer.
        if (buffer.hasBeenCleared())
            return;
        for (int c = 0; c < channels; ++c)
            buffer.getWritePointer (c)[index] *= gain;
    }
};

} // namespace strata
