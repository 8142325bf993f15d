/*
 * Runs a stereo feedback delay one sample at a time. The dry input and the low-passed previous tap
 * are gated, wobbled in level, soft-clipped by erf with a little dither, high-passed, low-passed
 * and written into each channel's half of the ring. The read point trails the write point by a
 * smoothed, wobbled delay in samples, is linearly interpolated, and feeds both the next sample's
 * feedback and the wet/dry mix. setRate and setTempo choose the delay in seconds, and prepare
 * makes the filters and ramps follow the rate.
 */
#include "engine/EchoEffect.h"
#include "strata/dsp/SampleRate.h"

#include <cmath>

EchoEffect::EchoEffect()
{
    // Zeroed by the system: the ring costs no memory until the echo plays.
    ring.resizeAndZero (2 * ringSize);
    // clear skips zeroing while this flag is set, so the pages zeroed here are not written until
    // process has run.
    ringIsClear = true;

    timeSmoother.setNormalisedCutoff (0.46 / sampleRate);
    levelSmoother.setNormalisedCutoff (0.58 / sampleRate);

    inputLowPass.setMode (0);
    inputHighPass.setMode (2);
    feedbackLowPass.setMode (0);
    for (auto* filter : { &inputLowPass, &inputHighPass, &feedbackLowPass })
        filter->setResonanceImmediately (false, 0.5f);
    inputLowPass.setCutoffImmediately (true, 6600.0f);
    inputHighPass.setCutoffImmediately (true, 200.0f);
    feedbackLowPass.setCutoffImmediately (true, 3200.0f);

    feedbackRamp.setValueWithoutRamp (0.0f);
    clear();
}

void EchoEffect::prepare (double newSampleRate)
{
    // An unusable rate is ignored, and every rate-dependent state keeps its previous setting.
    if (! strata::isUsableSampleRate (newSampleRate))
        return;

    sampleRate = newSampleRate;
    timeSmoother.setCutoff (0.46, sampleRate);

    for (auto* filter : { &inputLowPass, &inputHighPass, &feedbackLowPass })
        filter->setSampleRate (sampleRate);

    feedbackRamp.reset (sampleRate, 0.01);
    feedbackLeft = feedbackRight = 0.0f;

    timeWobble.prepare (sampleRate);
    timeWobble.setRate (3.0f);
    timeWobble.setAmount (0.0008f);
    levelWobble.prepare (sampleRate);
    levelWobble.setRate (3.0f);
    levelWobble.setAmount (0.1f);

    levelSmoother.setCutoff (0.58, sampleRate);
    inputGateRamp.reset (sampleRate, 0.01);
    updateTime();
}

void EchoEffect::setRate (float value, bool sync) noexcept
{
    if (! std::isfinite (value))
        value = 0.0f;

    synced = sync;
    // A value of 0..1 picks one of 21 divisions: 0.35 gives index 7, one beat, which is 0.5 s at
    // 120 bpm. The free time runs from 1 s at value 0 down to 0.001 s at value 1.
    syncIndex = juce::jlimit (0, numSyncDivisions - 1, (int) (value * 20.0f));
    rateValue = value <= 0.0f ? 0.001f : value;

    if (synced)
        time = (float) (60.0 / tempo * beatTable[syncIndex]);
    else
        time = value * -0.999f + 1.0f;
}

void EchoEffect::setTempo (double bpm) noexcept
{
    // A tempo that is not a positive number would make an infinite or negative delay.
    if (! std::isfinite (bpm) || bpm <= 0.0 || bpm == tempo)
        return;

    tempo = bpm;
    updateTime();
}

void EchoEffect::updateTime() noexcept
{
    if (synced)
        time = (float) (60.0 / tempo * beatTable[syncIndex]);
    else
        time = rateValue * -0.999f + 1.0f;
}

void EchoEffect::clear() noexcept
{
    if (! ringIsClear)
    {
        ring.zero();
        ringIsClear = true;
    }
    feedbackLeft = feedbackRight = 0.0f;
    writeIndex = 0;
    readPosition = 0.0;
    firstSample = true;
}

void EchoEffect::process (float* left, float* right, int numSamples, strata::LinearRamp& mix,
                          strata::LinearRamp& enable) noexcept
{
    // The flag is cleared before the off branch can return, so the next clear always zeroes once
    // process has been called.
    ringIsClear = false;

    const auto branch = effectmix::chooseBranch (enable);
    if (branch == effectmix::Branch::off)
        return;

    auto* ringL = ring.data;
    auto* ringR = ring.data + ringSize;
    const double a = timeSmoother.a;
    const double u = levelSmoother.a;

    // Longer delays than the ring holds would wrap to a short (or zero) delay inside the feedback
    // loop, so the delay stops just short of the ring's length.
    constexpr float maximumDelay = (float) (ringSize - 2);

    for (int i = 0; i < numSamples; ++i)
    {
        const float dryL = left[i];
        const float dryR = right[i];

        const float m = mix.getNextValue();
        const float dryGain = effectmix::dryGain (m);
        const float wetGain = effectmix::wetGain (m);
        const float e = branch == effectmix::Branch::crossfade ? enable.getNextValue() : 1.0f;

        // The write index advances before the write, so a delay of 0 reads the sample just
        // written.
        writeIndex = writeIndex + 1 > ringSize - 1 ? 0 : writeIndex + 1;
        const int w = writeIndex;

        const float f = feedbackRamp.getNextValue();
        const float g = inputGateRamp.getNextValue();
        // The gate scales the feedback as well as the dry input. Disabling therefore stops new
        // material entering the loop, while what is already in the ring still reads out.
        float inL = (feedbackLeft * f + dryL) * g;
        float inR = (feedbackRight * f + dryR) * g;

        levelSmoother.z = levelSmoother.z * u + (double) levelWobble.getNextUnipolarValue (4) * (1.0 - u);
        // k is 1 minus the smoothed level wobble, so the wobble only scales what enters the ring.
        const float k = 1.0f - (float) levelSmoother.z;

        const auto r1 = (float) dither.nextDouble();
        const auto r2 = (float) dither.nextDouble();
        // erf bounds each sample to (-1, 1), which keeps feedback above unity (setFeedback reaches
        // 1.15) from growing without limit. The dither adds at most ±0.0005.
        inL = std::erf (k * inL + (r1 - 0.5f) * 0.001f);
        inR = std::erf (k * inR + (r2 - 0.5f) * 0.001f);

        inL = inputHighPass.processSample (inL, 0);
        inR = inputHighPass.processSample (inR, 1);
        inL = inputLowPass.processSample (inL, 0);
        inR = inputLowPass.processSample (inR, 1);
        ringL[w] = inL;
        ringR[w] = inR;

        const float wobble = timeWobble.getNextValue (4);
        const float target = juce::jlimit (0.0f, maximumDelay, (float) ((wobble + time) * sampleRate));
        // The first sample jumps straight to the target, so the echo does not glide up from zero
        // delay. After that, the delay in samples follows the target through a one-pole smoother,
        // so time changes bend the pitch instead of jumping.
        if (firstSample)
        {
            timeSmoother.z = target;
            firstSample = false;
        }
        else
        {
            timeSmoother.z = target * (1.0 - a) + timeSmoother.z * a;
        }
        const auto delay = (float) timeSmoother.z;

        // For example, w = 1 with a delay of 3.5 gives -2.5, which wraps to 383997.5: j = 383997,
        // frac 0.5.
        readPosition = (double) w - delay;
        while (readPosition < 0.0)
            readPosition += ringSize;
        const int j = juce::jlimit (0, ringSize - 1, (int) readPosition);
        const int jNext = j == ringSize - 1 ? 0 : j + 1;
        const auto frac = (float) (readPosition - j);
        const float tapL = ringL[j] + (ringL[jNext] - ringL[j]) * frac;
        const float tapR = ringR[j] + (ringR[jNext] - ringR[j]) * frac;

        // Only the feedback path is low-passed, so each repeat is darker than the last, while the
        // wet output hears the tap as read.
        feedbackLeft = feedbackLowPass.processSample (tapL, 0);
        feedbackRight = feedbackLowPass.processSample (tapR, 1);

        left[i] = effectmix::mixOutput (tapL, dryL, wetGain, dryGain, branch, e);
        right[i] = effectmix::mixOutput (tapR, dryR, wetGain, dryGain, branch, e);
    }
}
