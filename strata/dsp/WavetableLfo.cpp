/*
 * Implements a single-channel table LFO and a stepped LFO. WavetableLfo maps ten shapes onto five
 * 1025-point tables, each with a sign. Every output call lets advancePhase wrap the phase, fix
 * index and fraction and step by increment, then reads the table, smooths the value with a
 * one-pole and scales or blends it by amountRamp. LfoVowel counts 256 phase units per step, moves
 * currentStep according to the mode, and reports the step as a level from 0 to 1.
 */
#include "strata/dsp/WavetableLfo.h"

#include <algorithm>

namespace strata
{

namespace
{
enum Table
{
    sineTable = 0,
    triangleTable,
    sawTable,
    squareTable,
    randomTable
};

// Which table each shape reads, and whether the value is inverted.
struct ShapeReading
{
    int table;
    float sign;
};

// Shapes 5 and 6 reuse the square and saw tables; 7 and 9 read an inverted saw, and 8 an inverted
// triangle.
constexpr ShapeReading shapeReadings[10] = {
    { sineTable, 1.0f },   { triangleTable, 1.0f }, { sawTable, 1.0f },  { squareTable, 1.0f },
    { randomTable, 1.0f }, { squareTable, 1.0f },   { sawTable, 1.0f },  { sawTable, -1.0f },
    { triangleTable, -1.0f }, { sawTable, -1.0f },
};

// Seeds from the clock, so separate instances draw different random values.
juce::int64 timeSeed()
{
    return juce::Time::currentTimeMillis();
}
} // namespace

// Builds all five tables, including the first random draw, and targets full amount.
WavetableLfo::WavetableLfo() : random (std::make_unique<juce::Random> (timeSeed()))
{
    for (int shape = 0; shape < numTables; ++shape)
        buildTable (shape);

    amountRamp.setTarget (1.0f);
}

void WavetableLfo::buildTable (int shape)
{
    // The index is clamped, but the switch tests the raw shape, so an out-of-range shape writes
    // nothing.
    auto* t = tables[juce::jlimit (0, numTables - 1, shape)];

    switch (shape)
    {
        case sineTable:
            // Runs through k = 1024, whose value closes the cycle as the guard point for
            // interpolation.
            for (int k = 0; k <= tableSize; ++k)
                t[k] = std::sin ((float) k * (1.0f / 1024.0f) * 6.2831855f);
            t[0] = 0.0f;
            break;

        case triangleTable:
            for (int k = 0; k < tableSize; ++k)
            {
                const auto x = (float) k;
                // Rises 0 to 1 by k 256, falls to 0 by 512, reaches -1 at 768 and returns toward
                // 0.
                if (k < 256)
                    t[k] = x / 256.0f;
                else if (k < 512)
                    t[k] = (512.0f - x) / 256.0f;
                else if (k < 768)
                    t[k] = -(x - 512.0f) / 256.0f;
                else
                    t[k] = -(1024.0f - x) / 256.0f;
            }
            // Guard point read when index is 1023 and the next point is interpolated.
            t[tableSize] = 0.0f;
            break;

        case sawTable:
            for (int k = 0; k < tableSize; ++k)
                t[k] = ((float) k / 1023.0f) * 2.0f - 1.0f;
            t[tableSize] = 0.0f;
            break;

        case squareTable:
            for (int k = 0; k < tableSize; ++k)
                t[k] = k < 512 ? 1.0f : -1.0f;
            t[tableSize] = 0.0f;
            break;

        case randomTable:
        {
            if (random == nullptr)
                random = std::make_unique<juce::Random> (timeSeed());
            const float r1 = 2.0f * random->nextFloat() - 1.0f;
            const float r2 = 2.0f * random->nextFloat() - 1.0f;
            // The first half holds r1 and the second r2, both in [-1, 1). Shape 4 reads without
            // interpolation, so it steps between the two.
            std::fill (t, t + 512, r1);
            std::fill (t + 512, t + tableSize + 1, r2);
            break;
        }

        default:
            break;
    }
}

void WavetableLfo::updateIncrements() noexcept
{
    // Table points per sample: 1 Hz at 44100 Hz gives 1024 / 44100, about 0.0232.
    increment = (float) (tableSize * (double) rate / sampleRate);
    increment600 = (float) (600.0 * (double) rate / sampleRate);
    periodIncrement = (float) ((double) rate * (double) period / sampleRate);
}

void WavetableLfo::prepare (double newSampleRate)
{
    // Zero, negative, NaN or infinite rates are ignored, and the previous rate and increments stay
    // in place.
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;

    sampleRate = newSampleRate;
    rate = requestedRate;
    updateIncrements();
    amountRamp.reset (newSampleRate, 0.01);
    smoother.setCutoff (100.0, newSampleRate);
}

void WavetableLfo::setRate (float hz) noexcept
{
    // A rate that is not a number would poison the phase for good.
    if (hz == requestedRate || ! std::isfinite (hz))
        return;

    // Rates at or below 0.01 Hz, including 0 and negatives, become 0.01 Hz.
    rate = requestedRate = hz <= 0.01f ? 0.01f : hz;
    updateIncrements();
}

void WavetableLfo::setRateUnchecked (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;

    // Zero and negative rates pass here; a negative increment drives the phase below 0, and
    // wrapPhase then holds it at 0.
    rate = requestedRate = hz;
    updateIncrements();
}

void WavetableLfo::setTempoSync (bool force, float bpm, float division) noexcept
{
    // Recomputes only when tempo or division changes, unless force is set.
    if (bpm == lastBpm && division == lastDivision && ! force)
        return;

    lastBpm = bpm;
    lastDivision = division;
    // For example, 120 bpm with division 4 gives 120 / 240 * 4 = 2 Hz.
    setRate (bpm / 240.0f * division);
}

void WavetableLfo::retrigger (int samples) noexcept
{
    syncCountdown = samples;
    // Sets the phase so that after the given number of samples it lands on phaseOffset. With
    // increment 2.56 and 100 samples, cycles is 0.25, position is 768, and 100 samples later the
    // phase reaches 1024 and wraps to 0.
    const float cycles = (float) samples * increment / (float) tableSize;
    const float fractionOfCycle = cycles - std::floor (cycles);
    const int position = (int) ((float) tableSize - fractionOfCycle * (float) tableSize + (float) phaseOffset);
    // Double modulo keeps the result in 0 to 1023: -5 becomes 1019, and 1024 becomes 0.
    phase = (float) (((position % tableSize) + tableSize) % tableSize);
}

bool WavetableLfo::syncStep() noexcept
{
    // Fires once when the countdown reaches 0, then parks it at -1. Only getNextValue and
    // getNextUnipolarValue count it down.
    if (syncCountdown == 0)
    {
        syncCountdown = -1;
        phase = (float) phaseOffset;
        return true;
    }
    if (syncCountdown > 0)
        --syncCountdown;
    return false;
}

void WavetableLfo::wrapPhase (int shape) noexcept
{
    if (phase >= (float) tableSize)
    {
        // With shape 4 selected, each wrap draws a new random pair.
        if (shape == 4)
            buildTable (randomTable);
        phase -= (float) tableSize;
    }

    // An increment of a whole table or more (a rate at or above the sample rate), or a phase that
    // is not a number, would otherwise read past the table.
    if (! (phase >= 0.0f && phase < (float) tableSize))
        phase = 0.0f;
}

float WavetableLfo::readTable (int shape) const noexcept
{
    // Out-of-range shapes repeat lastValue, which is how getNextBlendedValue handles shape 9.
    if (shape < 0 || shape > 9)
        return lastValue;

    const auto& reading = shapeReadings[shape];
    const float* t = tables[reading.table];

    if (shape == 4)
        return t[index];

    // Linear interpolation; at index 1023 this reads the guard point at 1024.
    return reading.sign * ((1.0f - fraction) * t[index] + fraction * t[index + 1]);
}

float WavetableLfo::restingValue (int shape) const noexcept
{
    // Unipolar table value at phaseOffset, which must be 0 to 1024. Sine at offset 0 gives 0.5;
    // square gives 1.
    if (shape >= 0 && shape <= 6)
        return (tables[shapeReadings[shape].table][phaseOffset] + 1.0f) * 0.5f;
    // Inverted shapes use 1 - t, so inverted saw at offset 0 gives 1.
    if (shape == 7 || shape == 8)
        return (1.0f - tables[shapeReadings[shape].table][phaseOffset]) * 0.5f;
    return 0.5f;
}

void WavetableLfo::advancePhase (int shape) noexcept
{
    wrapPhase (shape);
    // index and fraction are taken before the step, so each read uses the phase at the start of
    // the sample.
    index = (int32_t) phase;
    fraction = phase - (float) index;
    phase += increment;
}

float WavetableLfo::getNextValue (int shape) noexcept
{
    syncStep();
    advancePhase (shape);
    const auto z = (float) smoother.process (readTable (shape));
    lastValue = z;
    // lastValue keeps the smoothed value before amount scaling, while the unipolar and blended
    // calls store their final result.
    return z * amountRamp.getNextValue();
}

float WavetableLfo::getNextUnipolarValue (int shape) noexcept
{
    syncStep();
    advancePhase (shape);
    const auto z = (float) smoother.process (readTable (shape));
    // Maps -1..1 onto 0..1 before scaling: z 0.6 at amount 1 gives 0.8.
    const float result = (z + 1.0f) * 0.5f * amountRamp.getNextValue();
    lastValue = result;
    return result;
}

float WavetableLfo::getNextBlendedValue (int shape) noexcept
{
    advancePhase (shape);
    const int readShape = shape <= 8 ? shape : -1;
    const auto z = (float) smoother.process (readTable (readShape));
    const float u = (z + 1.0f) * 0.5f;
    const float amount = amountRamp.getNextValue();
    // Crossfades toward the resting value. With u 0.8, amount 0.25 and resting 0.5: 0.2 + 0.375 =
    // 0.575.
    const float result = u * amount + (1.0f - amount) * restingValue (readShape);
    lastValue = result;
    return result;
}

void WavetableLfo::skip (int shape, int numSamples) noexcept
{
    // Keeps phase and smoother moving without sync or amount steps. Shape 7 reads the saw table
    // raw, uninterpolated and negated.
    for (int i = 0; i < numSamples; ++i)
    {
        advancePhase (shape);
        const float v = shape == 7 ? -tables[sawTable][index] : readTable (shape);
        lastValue = ((float) smoother.process (v) + 1.0f) * 0.5f;
    }
}

float WavetableLfo::advanceFixedCycle() noexcept
{
    if (phase >= 600.0f)
        phase -= 600.0f;
    // A phase still above 700 after one subtraction, or NaN, restarts at 0. No table is read, and
    // the result is always 0.
    if (phase > 700.0f || ! (phase >= 0.0f))
        phase = 0.0f;
    index = (int32_t) phase;
    phase += increment600;
    return 0.0f;
}

float WavetableLfo::advanceWithPeriod (float newPeriod) noexcept
{
    // periodIncrement is rebuilt only when the period changes; the returned value is lastValue
    // unchanged.
    if (newPeriod != period)
    {
        period = newPeriod;
        periodIncrement = (float) ((double) rate * (double) period / sampleRate);
    }
    if (phase >= period)
        phase -= period;
    index = (int32_t) phase;
    fraction = phase - (float) index;
    phase += increment600;
    return lastValue;
}

//==============================================================================
LfoVowel::LfoVowel() : random (std::make_unique<juce::Random> (timeSeed()))
{
    amountRamp.setTarget (1.0f);
}

void LfoVowel::prepare (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;

    sampleRate = newSampleRate;
    rate = requestedRate;
    // Phase units per sample at 256 per step: 2 Hz at 44100 Hz gives about 0.0116.
    increment = (float) ((double) rate / sampleRate * 256.0);
    amountRamp.reset (newSampleRate, 0.01);
}

void LfoVowel::setRate (float hz) noexcept
{
    if (hz == requestedRate || ! std::isfinite (hz))
        return;

    // 0 or below becomes 0.01 Hz; small positive rates pass as they are.
    setRateUnchecked (hz <= 0.0f ? 0.01f : hz);
}

void LfoVowel::setRateUnchecked (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;

    rate = requestedRate = hz;
    increment = (float) ((double) rate / sampleRate * 256.0);
}

void LfoVowel::setTempoSync (float bpm, float division) noexcept
{
    setRate (bpm / 240.0f * division);
}

void LfoVowel::retrigger (int samples, int mode) noexcept
{
    // With 10 Hz at 44100 Hz and 441 samples, x is 0.1: phase becomes 230.4 and currentStep
    // becomes 9.
    const float x = (float) samples * increment / 256.0f;
    const float wholeSteps = std::floor (x);
    phase = 256.0f - (x - wholeSteps) * 256.0f;
    // C++ % keeps the sign, so many whole steps make this negative; getNextStep folds it back into
    // range.
    currentStep = (numSteps - 1 - (int32_t) wholeSteps) % numSteps;
    // The backward modes, 11 and 13, start one step further along.
    if (mode == 11 || mode == 13)
        currentStep += 1;
    syncSamples = samples;
}

float LfoVowel::getNextStep (int mode) noexcept
{
    // The step only moves when the phase crosses 256, so a call starting at phase 0 keeps the
    // current step.
    if (phase >= 256.0f)
    {
        phase -= 256.0f;

        switch (mode)
        {
            case 4:
                // Any step from 0 to lastStep inclusive, possibly the same one again.
                currentStep = random->nextInt (lastStep + 1);
                break;
            case 10:
                currentStep = currentStep + 1 > lastStep ? 0 : currentStep + 1;
                break;
            case 11:
                currentStep = currentStep - 1 < 0 ? lastStep : currentStep - 1;
                break;
            case 12:
            case 13:
            {
                // Ping-pong: at an end, turned flips and the step moves back one. With lastStep 1,
                // mode 12 alternates 0, 1, 0, 1.
                const int forward = mode == 12 ? 1 : -1;
                const int direction = turned ? -forward : forward;
                const int next = currentStep + direction;
                if (next > lastStep || next < 0)
                {
                    turned = ! turned;
                    currentStep -= direction;
                }
                else
                {
                    currentStep = next;
                }
                break;
            }
            default:
                break;
        }
    }

    // A negative or NaN phase restarts at 0.
    if (! (phase >= 0.0f && phase < 256.0f))
        phase = 0.0f;

    stepIndex = (int32_t) phase;
    stepFraction = phase - (float) stepIndex;
    phase += increment;

    // Folds into 0 to numSteps - 1: currentStep -3 with 10 steps gives 7, reported as 7 / 9, about
    // 0.778.
    const int step = (((currentStep + stepOffset) % numSteps) + numSteps) % numSteps;
    return (float) step / (float) (numSteps - 1);
}

} // namespace strata
