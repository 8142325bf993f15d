#include "engine/BbdDelayLine.h"

#include <cmath>

BbdDelayLine::BbdDelayLine (int capacityInSamples)
    : delay (std::max (4, capacityInSamples)), capacity (std::max (4, capacityInSamples))
{
    initialise();
}

float BbdDelayLine::sectionQ (int section) noexcept
{
    return (float)(1.0 / (2.0 * std::cos ((2 * section + 1) * juce::MathConstants<double>::pi / 16.0)));
}

void BbdDelayLine::initialise()
{
    shelf.setGain (0.5011872);
    shelf.setFrequency (3.0);
    shelf.setQ (0.1);
    shelf.setType (9);

    for (int i = 0; i < 4; ++i)
    {
        sections[(size_t)i].setType (0);
        sections[(size_t)i].setResonance (sectionQ (i));
    }

    hold = HoldState{};
}

void BbdDelayLine::prepare (int blockSize, int numChannels, double newSampleRate)
{
    sampleRate = newSampleRate;
    channelCount = std::max (1, numChannels);
    blockSize = std::max (1, blockSize);
    delay.prepare ({sampleRate, (juce::uint32)blockSize, (juce::uint32)channelCount});

    shelf.setFrequency ((double)((float)sampleRate * 3.0f / 44100.0f));
    shelf.prepare ((juce::uint32)blockSize, channelCount, sampleRate);

    for (auto& section : sections)
        section.prepare (blockSize, channelCount, sampleRate);

    appliedCutoff = -1.0f;

    hold.counters.assign ((size_t)channelCount, 0);
    hold.held.assign ((size_t)channelCount, 0.0f);
    prepared = true;
    reset();
}

void BbdDelayLine::reset()
{
    if (sampleRate < 0.0 || !prepared)
        return;

    delay.reset();
    shelf.reset (0.0);

    for (auto& section : sections)
        section.reset();
}

void BbdDelayLine::applyClock (int /*channel*/) noexcept
{
    // A clock of 0, below 0 or not a number would make the delay and hold length meaningless:
    // such a clock asks for the longest delay the line holds.
    const bool clockUsable = clock > 0.0 && std::isfinite (clock);
    const double delaySeconds = clockUsable ? delayForClock (stageCount, clock) : 1.0e9;
    const auto longest = (float)(capacity - 4);
    delay.setDelay (juce::jlimit (1.0f, longest, (float)(delaySeconds * sampleRate)));

    const auto highest = (float)sampleRate * 0.49f;
    float cutoff = highest;

    if (filterScale > 0.0f)
    {
        const auto c = clockUsable ? (float)clock * 0.5f * filterScale : 0.0f;
        cutoff = c < 20.0f ? 20.0f : std::min (highest, c);
    }

    // The cut-off rests at its ceiling for most of a sweep; the sections' tangent is only
    // recomputed when it moves, once for all four.
    if (cutoff != appliedCutoff)
    {
        appliedCutoff = cutoff;
        sections[0].setCutoffFrequency (cutoff);
        for (size_t i = 1; i < sections.size(); ++i)
            sections[i].setCutoffFrequencyFrom (sections[0]);
    }

    if (clockUsable && clock >= sampleRate)
    {
        hold.holdLength = 1;
    }
    else
    {
        const auto f = clockUsable ? (float)(std::log10 (sampleRate / clock) * 0.5) : 1.0f;
        const auto e = f < 0.0f ? 0.0f : (f > 1.0f ? 2.0f : 2.0f * f);
        hold.holdLength = std::max (1, (int)std::pow (10.0f, e));
    }
}

float BbdDelayLine::readSample (int channel) noexcept
{
    if (!prepared)
        return 0.0f;

    auto y = delay.popSample (channel);

    if (holdEnabled)
    {
        const auto c = (size_t)channel;
        y = sections[0].processSample (channel, y);

        if (++hold.counters[c] >= hold.holdLength)
        {
            hold.counters[c] = 0;
            hold.held[c] = y;
        }

        y = (hold.held[c] - y) * holdAmount + y;
        y = sections[1].processSample (channel, y);
        y = sections[2].processSample (channel, y);
        y = sections[3].processSample (channel, y);

        if (shelfEnabled)
            y = (float)shelf.processSample (channel, (double)y);
    }

    return std::atan (y * halfPi) * twoOverPi;
}

void BbdDelayLine::processBlock (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = std::min ((int)block.getNumChannels(), channelCount);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = block.getChannelPointer ((size_t)c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            applyClock (c);
            const auto y = readSample (c);
            writeSample (c, samples[i]);
            samples[i] = y;
        }
    }
}
