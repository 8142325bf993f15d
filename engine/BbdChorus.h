#pragma once

#include "engine/BbdDelayLine.h"
#include "strata/dsp/MultichannelLfo.h"
#include "strata/dsp/RampedGain.h"
#include "strata/dsp/TptFilters.h"

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Stereo bucket-brigade chorus with modes I, II and I+II and two models that differ in their
// LFO rates. Works one sample of one channel at a time and returns the wet signal only.
//
// Mode, model and rate may be set from any thread: the values are stored, then a changed flag is
// raised behind a full fence, and the audio thread applies them at its next sample (processSample)
// or its next block (beginBlock). Every other setter is for prepareToPlay only.
class BbdChorus
{
public:
    BbdChorus();

    void prepare (int maximumBlockSize, int numChannels, double sampleRate);
    void reset();
    float processSample (int channel, float input) noexcept;
    // Takes up mode, model and rate changes made since the last call; then processFrame renders the block's
    // frames, exactly as processSample for channel 0 and then 1 would, without looking for changes each sample.
    void beginBlock() noexcept;
    void processFrame (float inputLeft, float inputRight, float& wetLeft, float& wetRight) noexcept;
    void processBlock (juce::dsp::AudioBlock<float> block) noexcept;

    void setMode (int newMode) noexcept;
    void setModel (bool newModel) noexcept;
    void setRate (float value) noexcept;
    void setPhaseOffset (float quarterPeriods) noexcept;
    void setStageCount (int stages) noexcept;
    void setDepth (float newDepth) noexcept;
    void setBlockOption (bool option) noexcept { blockOption = option; }
    void setToneCutoff (float hz) noexcept;
    void setNoiseLevel (float level) noexcept { noiseLevel.setTargetValue (-1, level); }

    int getMode() const noexcept { return mode.load (std::memory_order_relaxed); }
    bool getModel() const noexcept { return model.load (std::memory_order_relaxed); }
    float getRateFactor() const noexcept { return rateFactor.load (std::memory_order_relaxed); }
    // The last rate control value (0..1) given to setRate.
    float getRate() const noexcept { return rateValue.load (std::memory_order_relaxed); }
    float getPhaseOffset() const noexcept { return phaseOffset; }
    int getStageCount() const noexcept { return stageCount; }
    float getDepth() const noexcept { return depth; }
    float getNoiseLevel() const noexcept { return noiseLevel.getTargetValue (0); }
    double getSampleRate() const noexcept { return sampleRate; }

    // Cut-offs of the input high-pass, input low-pass, tone low-pass and output low-pass.
    std::array<float, 4> getFilterCutoffs() const noexcept;
    const BbdDelayLine& getDelayLine() const noexcept { return delayLine; }
    double getLfoPhase (int channel) const noexcept { return lfo.getPhase (channel); }

    // LFO rate in Hz before the rate factor, by mode (0 I, 1 II, 2 I+II) and model.
    static float nominalRate (int mode, bool model) noexcept;
    // Shortest and nominal longest delay of a mode, in seconds.
    static double minimumDelay (int mode) noexcept { return mode == 2 ? 0.0033 : 0.00166; }
    static double delaySwing (int mode) noexcept
    {
        return mode == 2 ? (0.0037 - 0.0033) / 2.0 : (0.00535 - 0.00166) / 2.0;
    }
    // The rate control (0..1) as a factor on the nominal rates: 0 -> 0.1, 0.5 -> 1, 1 -> 4.
    static float rateFactorFor (float value) noexcept;

    // Fastest change of the heard delay, in seconds per second. The sweeps stay below it at every
    // rate; it turns the jump of a mode change into a short glide instead of a click.
    static constexpr double maximumDelaySlope = 0.15;

private:
    void updateLfo() noexcept;
    void applyNominalCutoffs();
    float filterInput (int channel, float input) noexcept;
    // The clock for the line's next sample of the channel: the LFO's sweep, slew-limited.
    double nextLineClock (int channel) noexcept;
    // The line's sample for the channel before its saturation; writes the line input.
    float processLine (int channel, float lineInput) noexcept;
    float finishLine (int channel, float saturated) noexcept;
    float processChannel (int channel, float input) noexcept;
    void refreshLineConstants() noexcept
    {
        if (line.mode != appliedMode || line.depth != depth || line.stages != stageCount)
            updateLineConstants();
    }
    void updateLineConstants() noexcept;

    strata::MultichannelLfo<float> lfo;
    BbdDelayLine delayLine{192000};
    strata::FirstOrderTptFilter<float> inputHighPass, inputLowPass, toneLowPass, outputLowPass;
    strata::RampedGain<float> noiseLevel;
    juce::Random noiseGenerator;
    int stageCount = 512;
    std::atomic<int> mode{0};
    std::atomic<bool> model{true};
    bool blockOption = true;
    float delayLawBlend = 0.5f;
    float phaseOffset = 1.0f;
    float depth = 0.5f;
    std::atomic<float> rateFactor{0.5f};
    std::atomic<float> rateValue{0.2222222f}; // the control value whose factor is 0.5
    float toneCutoff = 14500.0f;
    juce::AudioBuffer<float> blockBuffer;
    std::atomic<bool> changed{false};
    double sampleRate = 44100.0;
    int channelCount = -1;

    // Heard delay per channel (seconds), slew-limited; negative until the first sample.
    std::array<double, 2> currentDelay{-1.0, -1.0};
    int appliedMode = 0;

    // What the delay range gives the clock sweep; changes only with the mode, depth or stage count.
    struct LineConstants
    {
        int mode = -1;
        float depth = -1.0f;
        int stages = -1;
        double minimum = 0.0, maximum = 0.0, clockFast = 0.0, clockSlow = 0.0, logFast = 0.0, logSlow = 0.0;
    };
    LineConstants line;
    double slewStep = maximumDelaySlope / 44100.0;
    bool prepared = false;

    static constexpr float inputHighPassHz = 15.915494f, inputLowPassHz = 7234.3154f, outputLowPassHz = 18000.0f;
    static constexpr float outputGain = 1.4125376f; // +3 dB
};
