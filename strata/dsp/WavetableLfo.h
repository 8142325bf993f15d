#pragma once

#include "strata/dsp/LinearRamp.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace strata
{

// One-pole low-pass: z = b * input + a * z, with a = exp(-2 pi fc / fs) and b = 1 - a.
struct OnePoleSmoother
{
    double b = 0.0;
    double a = 0.0;
    double z = 0.0;
    double normalisedCutoff = 0.0;

    OnePoleSmoother() { setNormalisedCutoff (0.45); }

    void setNormalisedCutoff (double cutoff) noexcept
    {
        normalisedCutoff = cutoff;
        a = std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff);
        b = 1.0 - a;
    }

    void setCutoff (double hz, double sampleRate) noexcept { setNormalisedCutoff (hz / sampleRate); }

    double process (double input) noexcept
    {
        z = b * input + a * z;
        return z;
    }
};

// Single-channel table LFO: five 1025-point tables (sine, triangle, saw, square, a random pair),
// smoothed by a 100 Hz one-pole and scaled by a ramped amount.
class WavetableLfo
{
public:
    static constexpr int tableSize = 1024;
    static constexpr int numTables = 5;

    WavetableLfo();

    void prepare (double newSampleRate);
    void setRate (float hz) noexcept;
    void setRateUnchecked (float hz) noexcept;
    void setTempoSync (bool force, float bpm, float division) noexcept;
    void setAmount (float amount) noexcept { amountRamp.setTarget (amount); }
    void retrigger (int samples) noexcept;
    void buildTable (int shape);

    float getNextValue (int shape) noexcept;
    float getNextUnipolarValue (int shape) noexcept;
    float getNextBlendedValue (int shape) noexcept;
    void skip (int shape, int numSamples) noexcept;
    float advanceFixedCycle() noexcept;
    float advanceWithPeriod (float newPeriod) noexcept;

    float getRate() const noexcept { return rate; }
    float getPhase() const noexcept { return phase; }
    float getTableValue (int table, int k) const noexcept { return tables[table][k]; }

    OnePoleSmoother smoother;
    float phase = 0.0f;
    float lastValue = 0.0f;
    float period = 226800.0f;
    int32_t phaseOffset = 0;
    float rate = 1.0f;
    double sampleRate = 44100.0;
    float increment = (float) tableSize / 44100.0f;
    float increment600 = 600.0f / 44100.0f;
    float periodIncrement = 226800.0f / 44100.0f;
    LinearRamp amountRamp;

private:
    void updateIncrements() noexcept;
    bool syncStep() noexcept;
    void wrapPhase (int shape) noexcept;
    // Wraps the phase, stores the table position it reads and steps it on by one sample.
    void advancePhase (int shape) noexcept;
    float readTable (int shape) const noexcept;
    float restingValue (int shape) const noexcept;

    float tables[numTables][tableSize + 1] {};

public:
    int32_t index = 0;
    float fraction = 0.0f;
    float requestedRate = 1.0f;
    float lastBpm = 120.123f;
    float lastDivision = 1.0f;
    std::unique_ptr<juce::Random> random;
    int32_t syncCountdown = 0;
};

// Stepped LFO that walks through a sequence of integer steps and reports the step as a level.
class LfoVowel
{
public:
    LfoVowel();
    virtual ~LfoVowel() = default;

    void prepare (double newSampleRate) noexcept;
    void setRate (float hz) noexcept;
    void setRateUnchecked (float hz) noexcept;
    void setTempoSync (float bpm, float division) noexcept;
    void retrigger (int samples, int mode) noexcept;
    float getNextStep (int mode) noexcept;

    float phase = 0.0f;
    int32_t numSteps = 10;
    int32_t currentStep = 0;
    int32_t stepOffset = 0;
    int32_t lastStep = 1;
    bool turned = false;
    float rate = 1.0f;
    double sampleRate = 44100.0;
    float increment = 256.0f / 44100.0f;
    LinearRamp amountRamp;
    float requestedRate = 1.0f;
    std::unique_ptr<juce::Random> random;
    int32_t syncSamples = 0;
    int32_t stepIndex = 0;
    float stepFraction = 0.0f;
};

} // namespace strata
