#pragma once

#include "strata/dsp/FastMath.h"
#include "strata/dsp/IirFilter.h"
#include "strata/dsp/TptFilters.h"

#include <array>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// Bucket-brigade delay chip model: a delay that follows a clock and a stage count, the
// anti-aliasing/reconstruction low-pass that tracks the clock (an eighth-order Butterworth in
// four sections), the staircase of the clocked sample-and-hold, a gentle bass shelf and a soft
// output saturation. Driven per sample and channel: setClock, applyClock, readSample, writeSample.
class BbdDelayLine
{
public:
    explicit BbdDelayLine (int capacity);

    void prepare (int blockSize, int numChannels, double sampleRate);
    void reset();

    void setClock (double hz) noexcept { clock = hz; }
    void applyClock (int channel) noexcept { applyClock (channel, clock); }
    // setClock and applyClock at once. Each channel keeps what its own clock set (delay, cut-off, hold
    // length) until its next read, so both channels' clocks can be applied before either is read.
    void applyClock (int channel, double hz) noexcept;
    float readSample (int channel) noexcept { return saturate (readUnsaturated (channel)); }
    // readSample in two steps, so that a caller can saturate both channels' samples together.
    float readUnsaturated (int channel) noexcept;
    float saturate (float y) const noexcept { return strata::fastmath::atan (y * halfPi) * twoOverPi; }
    void writeSample (int channel, float sample) noexcept
    {
        if (!prepared)
            return;
        auto& position = writePositions[(size_t)channel];
        ring[(size_t)channel * (size_t)ringLength + (size_t)position] = sample;
        position = position == 0 ? ringLength - 1 : position - 1;
    }

    void setStageCount (int stages) noexcept { stageCount = stages; }
    void setFilterScale (float scale) noexcept { filterScale = scale; }
    void setHoldEnabled (bool on) noexcept { holdEnabled = on; }
    void setHoldAmount (float amount) noexcept { holdAmount = amount; }
    void setShelfEnabled (bool on) noexcept { shelfEnabled = on; }

    void processBlock (juce::dsp::AudioBlock<float> block) noexcept;

    bool isPrepared() const noexcept { return prepared; }

    // Conversions between delay time and clock: a stage passes one sample per two clock phases.
    static double delayForClock (int stages, double clockHz) noexcept { return stages / (2.0 * clockHz); }
    static double clockForDelay (int stages, double seconds) noexcept { return stages / (2.0 * seconds); }

    double getClock() const noexcept { return clock; }
    int getStageCount() const noexcept { return stageCount; }
    // What the last applied clock set.
    float getDelayInSamples() const noexcept { return channels.empty() ? 0.0f : channels[lastChannel].delay; }
    float getSectionCutoff() const noexcept
    {
        return channels.empty() ? 0.0f : channels[lastChannel].sections[0].getCutoffFrequency();
    }
    int getHoldLength() const noexcept { return channels.empty() ? 1 : channels[lastChannel].holdLength; }
    const strata::IirFilter<double>& getShelf() const noexcept { return shelf; }

    // Q of each second-order section of the eighth-order Butterworth low-pass.
    static float sectionQ (int section) noexcept;
    // Samples the hold keeps for a clock: the integer part of sampleRate / clock within [1, 100].
    static int holdLengthFor (double sampleRate, double clockHz) noexcept;

private:
    struct HoldState
    {
        std::vector<int> counters;
        std::vector<float> held;
    };

    // What a channel's clock sets: the delay (as a third-order Lagrange delay line places its taps),
    // the four sections' cut-off and the hold length.
    struct ChannelClock
    {
        float delay = 0.0f, delayFraction = 0.0f;
        int delayWhole = 0;
        int holdLength = 1;
        float appliedCutoff = -1.0f;
        std::array<strata::StateVariableTptFilter<float>, 4> sections;
    };

    void initialise();
    static void setDelay (ChannelClock& channel, float samples, int capacity) noexcept;
    float interpolate (int channel) const noexcept;

    double sampleRate = 44100.0;
    int channelCount = 2;
    int stageCount = 512;
    double clock = 1.0;
    float filterScale = 1.35f;
    bool holdEnabled = true;
    float holdAmount = 1.0f;
    bool shelfEnabled = true;
    // The delay memory: one ring per channel, written backwards, read with third-order Lagrange
    // interpolation; holds a delay of up to capacity samples.
    int capacity;
    int ringLength;
    std::vector<float> ring;
    std::vector<int> writePositions, readPositions;
    std::vector<ChannelClock> channels;
    size_t lastChannel = 0;
    // Double precision: a 3 Hz shelf at audio rates is too ill-conditioned for single precision.
    strata::IirFilter<double> shelf;
    HoldState hold;
    bool prepared = false;
    const float halfPi = 1.5707964f;
    const float twoOverPi = 0.63661975f;
};
