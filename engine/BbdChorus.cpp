/*
 * Models a bucket-brigade chorus on two channels. Input is cleared of non-finite values and
 * band-limited, then sent through a clocked delay line. That line's clock follows an LFO sweep
 * between the clocks of the mode's shortest and longest delay. The output is saturated, low-passed
 * twice and raised by a fixed gain. Mode, model and rate arrive from other threads through atomics
 * and a changed flag that processSample, beginBlock and processBlock clear before calling
 * updateLfo. The sweep limits are cached in line and rebuilt only when mode, depth or stage count
 * change.
 */
#include "engine/BbdChorus.h"

#include "strata/dsp/SampleRate.h"

#include <cmath>

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

// Non-finite phases become 0; others are folded into [0, 2π) by whole turns, e.g. 7.0 becomes
// about 0.717 and -1.0 about 5.283.
double wrapPhase (double phase) noexcept
{
    if (!std::isfinite (phase))
        return 0.0;
    while (phase >= twoPi)
        phase -= twoPi;
    while (phase < 0.0)
        phase += twoPi;
    return phase;
}
} // namespace

BbdChorus::BbdChorus()
{
    // Two channels from the start: reset and the phase setters address the right channel even
    // when a host resets before it prepares.
    lfo.prepare (512, 2, sampleRate);
    lfo.setSkew (0.5f);
    lfo.setWaveform (1);
    lfo.setDepth (1.0f);

    inputHighPass.setType (1);
    inputHighPass.setCutoffFrequency (inputHighPassHz);
    inputLowPass.setType (0);
    inputLowPass.setCutoffFrequency (inputLowPassHz);
    toneLowPass.setType (0);
    toneLowPass.setCutoffFrequency (toneCutoff);
    outputLowPass.setType (0);
    outputLowPass.setCutoffFrequency (outputLowPassHz);

    noiseGenerator.setSeedRandomly();
    noiseLevel.setTargetValue (-1, 0.0f);
    delayLine.setStageCount (stageCount);

    changed.store (false);
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

float BbdChorus::nominalRate (int modeIndex, bool modelOn) noexcept
{
    // Rows are modes I, II and I+II, columns model off and on; an out-of-range mode is clamped, so
    // mode 5 with the model on gives 9.75 Hz.
    static constexpr float rates[3][2] = {{0.4f, 0.513f}, {0.67f, 0.863f}, {8.06f, 9.75f}};
    return rates[juce::jlimit (0, 2, modeIndex)][modelOn ? 1 : 0];
}

float BbdChorus::rateFactorFor (float value) noexcept
{
    if (!std::isfinite (value))
        value = 0.5f;
    value = juce::jlimit (0.0f, 1.0f, value);
    // Two straight pieces meeting at 1 for 0.5: 0.25 gives 0.25 × 1.8 + 0.1 = 0.55, and 0.75 gives
    // 0.25 × 6 + 1 = 2.5.
    return value > 0.5f ? (value - 0.5f) * 3.0f * 2.0f + 1.0f : value * 0.9f * 2.0f + 0.1f;
}

void BbdChorus::setMode (int newMode) noexcept
{
    mode.store (juce::jlimit (0, 2, newMode), std::memory_order_relaxed);
    // The relaxed value store is published by this release store; the audio thread's
    // acquire-release exchange of changed then sees it before updateLfo reads it.
    changed.store (true, std::memory_order_release);
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

void BbdChorus::setModel (bool newModel) noexcept
{
    model.store (newModel, std::memory_order_relaxed);
    changed.store (true, std::memory_order_release);
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

void BbdChorus::setRate (float value) noexcept
{
    rateValue.store (value, std::memory_order_relaxed);
    rateFactor.store (rateFactorFor (value), std::memory_order_relaxed);
    changed.store (true, std::memory_order_release);
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

void BbdChorus::setPhaseOffset (float quarterPeriods) noexcept
{
    // Stored doubled; updateLfo and reset multiply it by π/2, so channel 1 leads channel 0 by
    // quarterPeriods × π radians (0.5 gives π/2). Non-finite input means no offset.
    phaseOffset = std::isfinite (quarterPeriods) ? 2.0f * quarterPeriods : 0.0f;
    updateLfo();
}

void BbdChorus::setStageCount (int stages) noexcept
{
    // At least one stage, so the clock range built from it in updateLineConstants stays positive.
    stageCount = std::max (1, stages);
    delayLine.setStageCount (stageCount);
}

void BbdChorus::setDepth (float newDepth) noexcept
{
    // Keeps the longest delay positive and within reach of the line.
    depth = std::isfinite (newDepth) ? juce::jlimit (0.0f, 16.0f, newDepth) : 0.5f;
}

void BbdChorus::setToneCutoff (float hz) noexcept
{
    toneCutoff = hz;
    toneLowPass.setCutoffFrequency (hz);
}

std::array<float, 4> BbdChorus::getFilterCutoffs() const noexcept
{
    return {inputHighPass.getCutoffFrequency(), inputLowPass.getCutoffFrequency(), toneLowPass.getCutoffFrequency(),
            outputLowPass.getCutoffFrequency()};
}

void BbdChorus::applyNominalCutoffs()
{
    // Below 44100 Hz every cut-off stays under Nyquist. The nominal values come back at higher
    // rates, so a rate change down and up again does not leave the filters lowered.
    const auto limit = sampleRate < 44100.0 ? (float)(sampleRate * 0.5 - 1.0) : 1.0e9f;
    inputHighPass.setCutoffFrequency (std::min (limit, inputHighPassHz));
    inputHighPass.setType (1);
    inputLowPass.setCutoffFrequency (std::min (limit, inputLowPassHz));
    inputLowPass.setType (0);
    toneLowPass.setCutoffFrequency (std::min (limit, toneCutoff));
    toneLowPass.setType (0);
    outputLowPass.setCutoffFrequency (std::min (limit, outputLowPassHz));
    outputLowPass.setType (0);
}

void BbdChorus::prepare (int maximumBlockSize, int numChannels, double newSampleRate)
{
    newSampleRate = strata::usableSampleRateOr (newSampleRate, strata::defaultSampleRate);

    maximumBlockSize = std::max (1, maximumBlockSize);
    sampleRate = newSampleRate;
    // Largest change of the heard delay per sample; at 48000 Hz it is 0.15 / 48000 = 3.125 µs.
    slewStep = maximumDelaySlope / sampleRate;
    channelCount = numChannels;

    // Two channels whatever numChannels says, because processing only ever addresses channels 0
    // and 1.
    lfo.prepare (maximumBlockSize, 2, sampleRate);
    delayLine.prepare (maximumBlockSize, 2, sampleRate);

    for (auto* filter : {&inputHighPass, &inputLowPass, &toneLowPass, &outputLowPass})
        filter->prepare (maximumBlockSize, 2, sampleRate);

    applyNominalCutoffs();

    // Reallocates only when the size differs, so repeated prepares with the same block size keep
    // the buffer.
    if (blockBuffer.getNumSamples() != maximumBlockSize || blockBuffer.getNumChannels() != 2)
        blockBuffer.setSize (2, maximumBlockSize);

    prepared = true;
    // updateLfo takes up pending mode, model and rate first; reset then restores the phases and
    // clears the line.
    updateLfo();
    reset();
}

void BbdChorus::updateLfo() noexcept
{
    // appliedMode is the audio thread's copy; reset and refreshLineConstants read it instead of
    // the atomic.
    appliedMode = juce::jlimit (0, 2, mode.load (std::memory_order_relaxed));
    const bool appliedModel = model.load (std::memory_order_relaxed);

    lfo.setRate (nominalRate (appliedMode, appliedModel) * rateFactor.load (std::memory_order_relaxed));
    lfo.setWaveform (appliedMode == 2 ? 0 : 1);

    // Mode I+II runs both channels in phase; the other modes offset channel 1 from channel 0 by
    // the phase offset, folded into one turn.
    if (appliedMode == 2)
        lfo.setPhase (1, lfo.getPhase (0));
    else
        lfo.setPhase (1, wrapPhase (lfo.getPhase (0) + phaseOffset * juce::MathConstants<double>::halfPi));
}

void BbdChorus::reset()
{
    delayLine.reset();
    lfo.resetPhase (0.0);

    for (auto* filter : {&inputHighPass, &inputLowPass, &toneLowPass, &outputLowPass})
        filter->reset();

    if (appliedMode != 2)
        lfo.setPhase (1, wrapPhase (phaseOffset * juce::MathConstants<double>::halfPi));

    // Negative marks the heard delay as unset, so the first sample after reset starts at its
    // target instead of gliding from an old value.
    currentDelay = {-1.0, -1.0};

    if (sampleRate <= 0.0)
        return;

    noiseLevel.reset (2, sampleRate, 0.05);
    // The line starts clocked for a 3.3 ms delay until the first sample applies its own clock.
    delayLine.setClock (BbdDelayLine::clockForDelay (stageCount, 0.0033));
    delayLine.reset();
}

void BbdChorus::updateLineConstants() noexcept
{
    const double minimum = minimumDelay (appliedMode);
    // Mode I, depth 0.5 and 512 stages give a maximum of 0.001845 × 0.5 × 4 + 0.00166 = 5.35 ms.
    // The clock then runs from 512 / 0.00332 ≈ 154 kHz down to 512 / 0.0107 ≈ 47.9 kHz. The logs
    // serve the geometric sweep in nextLineClock.
    const double maximum = (double)depth * delaySwing (appliedMode) * 4.0 + minimum;
    const double stages = (double)stageCount;
    const double clockFast = stages / (2.0 * minimum);
    const double clockSlow = stages / (2.0 * maximum);
    line = {appliedMode,         depth, stageCount, minimum, maximum, clockFast, clockSlow, std::log (clockFast),
            std::log (clockSlow)};
}

double BbdChorus::nextLineClock (int channel) noexcept
{
    // The clock sweeps geometrically between the clocks of the shortest and the longest delay.
    const auto g = (double)(lfo.getNextValue (channel) * 0.5f + 0.5f);
    const double clockGeo = std::exp (line.logFast + g * (line.logSlow - line.logFast));
    double clockHz = clockGeo;

    // delayLawBlend morphs the sweep law. At 0 the delay is linear in g, at 0.5 (the default) the
    // clock is purely geometric and this branch adds nothing, and at 1 the clock is linear in g. A
    // blend of 0.25 lies halfway between the first two.
    if (delayLawBlend <= 0.5f)
    {
        const double clockLin = (double)line.stages / (2.0 * (line.minimum + g * (line.maximum - line.minimum)));
        clockHz = clockLin + 2.0 * delayLawBlend * (clockGeo - clockLin);
    }
    else
    {
        const double clockLin2 = line.clockFast + g * (line.clockSlow - line.clockFast);
        clockHz = clockGeo + 2.0 * (delayLawBlend - 0.5) * (clockLin2 - clockGeo);
    }

    auto& heard = currentDelay[(size_t)channel];
    const double wanted = BbdDelayLine::delayForClock (stageCount, clockHz);

    // At 44100 Hz a mode change from 1.66 ms to 3.3 ms moves by at most about 3.4 µs per sample,
    // so it takes about 480 samples, roughly 11 ms.
    if (heard < 0.0)
        heard = wanted;
    else
        heard += juce::jlimit (-slewStep, slewStep, wanted - heard);

    // The clock returned is the one for the slew-limited delay, not for the swept target.
    return BbdDelayLine::clockForDelay (stageCount, heard);
}

float BbdChorus::processLine (int channel, float lineInput) noexcept
{
    // The clock is applied before the read so that this sample's read uses this sample's delay;
    // the new input is written only after reading.
    delayLine.applyClock (channel, nextLineClock (channel));
    const auto y = delayLine.readUnsaturated (channel);
    delayLine.writeSample (channel, lineInput);
    return y;
}

float BbdChorus::finishLine (int channel, float saturated) noexcept
{
    // Output low-pass first, then the tone low-pass, then the fixed gain.
    auto y = outputLowPass.processSample (channel, saturated);
    y = toneLowPass.processSample (channel, y);
    return y * outputGain;
}

float BbdChorus::processSample (int channel, float input) noexcept
{
    // Unprepared or out-of-range channels yield silence without touching any per-channel state.
    if (!prepared || channel < 0 || channel > 1)
        return 0.0f;

    // The exchange clears the flag in the same step that tests it, so a setter that runs
    // afterwards raises it again for the next sample.
    if (changed.exchange (false, std::memory_order_acq_rel))
        updateLfo();

    return processChannel (channel, input);
}

void BbdChorus::beginBlock() noexcept
{
    if (prepared && changed.exchange (false, std::memory_order_acq_rel))
        updateLfo();
}

void BbdChorus::processFrame (float inputLeft, float inputRight, float& wetLeft, float& wetRight) noexcept
{
    if (!prepared)
    {
        wetLeft = wetRight = 0.0f;
        return;
    }

    // Each step for both channels before the next, as the channels are independent: the processor
    // overlaps their work instead of waiting for one channel's long chain of operations.
    refreshLineConstants();
    const auto inLeft = filterInput (0, inputLeft);
    const auto inRight = filterInput (1, inputRight);
    const auto clockLeft = nextLineClock (0);
    const auto clockRight = nextLineClock (1);
    delayLine.applyClock (0, clockLeft);
    delayLine.applyClock (1, clockRight);
    const auto lineLeft = delayLine.readUnsaturated (0);
    const auto lineRight = delayLine.readUnsaturated (1);
    delayLine.writeSample (0, inLeft);
    delayLine.writeSample (1, inRight);
    const auto saturatedLeft = delayLine.saturate (lineLeft);
    const auto saturatedRight = delayLine.saturate (lineRight);
    wetLeft = finishLine (0, saturatedLeft);
    wetRight = finishLine (1, saturatedRight);
}

float BbdChorus::filterInput (int channel, float input) noexcept
{
    // A non-finite sample would poison the line and its filters for good.
    if (!std::isfinite (input))
        input = 0.0f;

    const auto x = inputHighPass.processSample (channel, input);
    return inputLowPass.processSample (channel, x);
}

float BbdChorus::processChannel (int channel, float input) noexcept
{
    refreshLineConstants();
    const auto y = processLine (channel, filterInput (channel, input));
    return finishLine (channel, delayLine.saturate (y));
}

void BbdChorus::processBlock (juce::dsp::AudioBlock<float> block) noexcept
{
    if (!prepared)
        return;

    if (changed.exchange (false, std::memory_order_acq_rel))
        updateLfo();

    refreshLineConstants();
    // At most two channels, and no more samples than blockBuffer was prepared for; samples past
    // that are left as they were.
    const auto numChannels = std::min<int> (2, (int)block.getNumChannels());
    const auto numSamples = std::min<int> (blockBuffer.getNumSamples(), (int)block.getNumSamples());

    if (numChannels == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        // With blockOption each line gets its own input, and a mono block feeds both; without it
        // both lines get the average, e.g. 0.2 and 0.6 give 0.4.
        if (blockOption)
        {
            for (int c = 0; c < 2; ++c)
                blockBuffer.setSample (c, i, block.getSample (std::min (c, numChannels - 1), i));
        }
        else
        {
            float sum = 0.0f;
            for (int c = 0; c < numChannels; ++c)
                sum += block.getSample (c, i);
            const auto average = sum / (float)numChannels;
            blockBuffer.setSample (0, i, average);
            blockBuffer.setSample (1, i, average);
        }
    }

    // Inputs were copied to blockBuffer first because this loop writes the wet signal into block
    // in place; only channels present in block are rendered.
    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = processLine (c, filterInput (c, blockBuffer.getSample (c, i)));
            block.setSample (c, i, finishLine (c, delayLine.saturate (y)));
        }
    }
}
