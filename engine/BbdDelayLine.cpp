/*
 * Implements a clocked delay line. Each channel's clock sets its delay in samples, which is read
 * from a per-channel ring by third-order Lagrange interpolation while the read position steps
 * backward each sample. With hold enabled, the read passes through one filter section, a
 * sample-and-hold whose period follows the clock, three more sections and an optional shelf. For
 * each channel, applyClock must precede the read so that delay, cut-off and hold length are
 * current. prepare sizes every per-channel vector, and reads before it return 0.
 */
#include "engine/BbdDelayLine.h"

#include <cmath>

// Capacity is at least 4 samples, so the four interpolation taps fit; the ring holds one slot more
// than that.
BbdDelayLine::BbdDelayLine (int capacityInSamples)
    : capacity (std::max (4, capacityInSamples)), ringLength (capacity + 1)
{
    initialise();
}

float BbdDelayLine::sectionQ (int section) noexcept
{
    // The pole Q values of an eighth-order Butterworth low-pass, one per second-order section:
    // section 0 gives about 0.51 and section 3 about 2.56.
    return (float)(1.0 / (2.0 * std::cos ((2 * section + 1) * juce::MathConstants<double>::pi / 16.0)));
}

void BbdDelayLine::initialise()
{
    shelf.setGain (0.5011872);
    shelf.setFrequency (3.0);
    shelf.setQ (0.1);
    shelf.setType (9);

    hold = HoldState{};
}

void BbdDelayLine::prepare (int blockSize, int numChannels, double newSampleRate)
{
    sampleRate = newSampleRate;
    channelCount = std::max (1, numChannels);
    blockSize = std::max (1, blockSize);
    // All channels share one vector, each owning ringLength consecutive samples.
    ring.assign ((size_t)channelCount * (size_t)ringLength, 0.0f);
    writePositions.assign ((size_t)channelCount, 0);
    readPositions.assign ((size_t)channelCount, 0);

    // Keeps the shelf frequency in proportion to the rate: 3 at 44100 Hz, 6 at 88200 Hz.
    shelf.setFrequency ((double)((float)sampleRate * 3.0f / 44100.0f));
    shelf.prepare ((juce::uint32)blockSize, channelCount, sampleRate);

    channels.assign ((size_t)channelCount, ChannelClock{});
    lastChannel = 0;
    for (auto& channel : channels)
        for (size_t i = 0; i < channel.sections.size(); ++i)
        {
            channel.sections[i].setType (0);
            channel.sections[i].setResonance (sectionQ ((int)i));
            channel.sections[i].prepare (blockSize, channelCount, sampleRate);
        }

    hold.counters.assign ((size_t)channelCount, 0);
    hold.held.assign ((size_t)channelCount, 0.0f);
    prepared = true;
    reset();
}

void BbdDelayLine::reset()
{
    // Before prepare the vectors are empty, so reset does nothing.
    if (sampleRate < 0.0 || !prepared)
        return;

    std::fill (ring.begin(), ring.end(), 0.0f);
    std::fill (writePositions.begin(), writePositions.end(), 0);
    std::fill (readPositions.begin(), readPositions.end(), 0);
    shelf.reset (0.0);

    for (auto& channel : channels)
        for (auto& section : channel.sections)
            section.reset();
}

void BbdDelayLine::applyClock (int channelIndex, double hz) noexcept
{
    // The clock is recorded even when the channel index is out of range; nothing else changes in
    // that case.
    clock = hz;
    if ((size_t)channelIndex >= channels.size())
        return;

    auto& channel = channels[(size_t)channelIndex];
    lastChannel = (size_t)channelIndex;

    // A clock of 0, below 0 or not a number would make the delay and hold length meaningless:
    // such a clock asks for the longest delay the line holds.
    const bool clockUsable = hz > 0.0 && std::isfinite (hz);
    const double delaySeconds = clockUsable ? delayForClock (stageCount, hz) : 1.0e9;
    // Staying four samples below capacity keeps the taps inside the ring: with capacity 192000 at
    // 48000 Hz the delay stops at 191996 samples, about 4 s.
    const auto longest = (float)(capacity - 4);
    setDelay (channel, juce::jlimit (1.0f, longest, (float)(delaySeconds * sampleRate)), capacity);

    const auto highest = (float)sampleRate * 0.49f;
    float cutoff = highest;

    if (filterScale > 0.0f)
    {
        // Half the clock scaled by filterScale, floored at 20 Hz and capped at 0.49 of the rate;
        // with filterScale 1, a 40 kHz clock gives a 20 kHz cut-off.
        const auto c = clockUsable ? (float)hz * 0.5f * filterScale : 0.0f;
        cutoff = c < 20.0f ? 20.0f : std::min (highest, c);
    }

    // The cut-off rests at its ceiling for most of a sweep; the sections' tangent is only
    // recomputed when it moves, once for all four.
    if (cutoff != channel.appliedCutoff)
    {
        channel.appliedCutoff = cutoff;
        const auto tangent = (float)strata::fastmath::tanOfAngle (channel.sections[0].cutoffAngle (cutoff));
        for (auto& section : channel.sections)
            section.setCutoffFrequencyAndTangent (cutoff, tangent);
    }

    // An unusable clock holds for 100 samples, the same cap holdLengthFor applies.
    channel.holdLength = clockUsable ? holdLengthFor (sampleRate, hz) : 100;
}

int BbdDelayLine::holdLengthFor (double rate, double clockHz) noexcept
{
    // A clock at or above the rate refreshes the hold on every sample.
    if (clockHz >= rate)
        return 1;

    // The hold length follows the decimal law 10^(2 f) with f = log10 (rate / clock) / 2 in single
    // precision, which is rate / clock within a relative 4e-7 (ratios up to 100). Away from whole
    // numbers the integer part of the plain ratio is therefore the same; close to one the law itself
    // decides.
    const double ratio = rate / clockHz;
    if (ratio >= 101.0)
        return 100;

    const double whole = std::floor (ratio);
    // 48000 Hz over a 10000 Hz clock is 4.8, which gives 4 directly; a ratio within 0.001 of a
    // whole number goes through the law below instead.
    if (ratio < 100.0 && ratio - whole > 1.0e-3 && whole + 1.0 - ratio > 1.0e-3)
        return std::max (1, (int)whole);

    const auto f = (float)(std::log10 (ratio) * 0.5);
    const auto e = f < 0.0f ? 0.0f : (f > 1.0f ? 2.0f : 2.0f * f);
    return std::max (1, (int)std::pow (10.0f, e));
}

void BbdDelayLine::setDelay (ChannelClock& channel, float samples, int capacity) noexcept
{
    // As a third-order Lagrange delay line places its four taps: one sample earlier, so that the
    // fraction lies between 1 and 2 and the taps surround the wanted point.
    channel.delay = juce::jlimit (0.0f, (float)capacity, samples);
    // A delay of 5.3 becomes whole 4 and fraction 1.3, while a delay below 1, such as 0.7, keeps
    // whole 0 and fraction 0.7.
    channel.delayWhole = (int)channel.delay; // delay >= 0: truncation is the floor
    channel.delayFraction = channel.delay - (float)channel.delayWhole;
    if (channel.delayWhole >= 1)
    {
        channel.delayFraction++;
        channel.delayWhole--;
    }
}

float BbdDelayLine::interpolate (int channel) const noexcept
{
    const auto delayWhole = channels[(size_t)channel].delayWhole;
    const auto delayFraction = channels[(size_t)channel].delayFraction;
    auto index1 = readPositions[(size_t)channel] + delayWhole;
    auto index2 = index1 + 1;
    auto index3 = index2 + 1;
    auto index4 = index3 + 1;

    // Read positions stay below ringLength, and applyClock keeps the delay at most capacity - 4,
    // so each index is under two ring lengths and one subtraction wraps it.
    if (index4 >= ringLength)
    {
        index1 -= index1 >= ringLength ? ringLength : 0;
        index2 -= index2 >= ringLength ? ringLength : 0;
        index3 -= index3 >= ringLength ? ringLength : 0;
        index4 -= ringLength;
    }

    const auto* samples = ring.data() + (size_t)channel * (size_t)ringLength;
    const auto value1 = samples[index1];
    const auto value2 = samples[index2];
    const auto value3 = samples[index3];
    const auto value4 = samples[index4];

    const auto d1 = delayFraction - 1.f;
    const auto d2 = delayFraction - 2.f;
    const auto d3 = delayFraction - 3.f;

    // Lagrange weights for taps at positions 0 to 3; delayFraction multiplies the last three, so a
    // fraction of 1 returns value2 exactly.
    const auto c1 = -d1 * d2 * d3 / 6.f;
    const auto c2 = d2 * d3 * 0.5f;
    const auto c3 = -d1 * d3 * 0.5f;
    const auto c4 = d1 * d2 / 6.f;

    return value1 * c1 + delayFraction * (value2 * c2 + value3 * c3 + value4 * c4);
}

float BbdDelayLine::readUnsaturated (int channel) noexcept
{
    if (!prepared)
        return 0.0f;

    auto y = interpolate (channel);
    auto& position = readPositions[(size_t)channel];
    // The read position steps back one slot per sample, wrapping from 0 to ringLength - 1.
    position = position == 0 ? ringLength - 1 : position - 1;

    // holdAmount blends the held and filtered samples: 0 passes the filtered sample, and 1 gives
    // the held one, which is refreshed every holdLength samples.
    if (holdEnabled)
    {
        const auto c = (size_t)channel;
        auto& sections = channels[c].sections;
        y = sections[0].processSample (channel, y);

        if (++hold.counters[c] >= channels[c].holdLength)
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

    return y;
}

void BbdDelayLine::processBlock (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = std::min ((int)block.getNumChannels(), channelCount);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = block.getChannelPointer ((size_t)c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            // For each sample: apply the clock, read, then write the input, with the output
            // replacing the input in place.
            applyClock (c);
            const auto y = readSample (c);
            writeSample (c, samples[i]);
            samples[i] = y;
        }
    }
}
