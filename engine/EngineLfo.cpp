/*
 * Implements the LFO as a 32-bit phase accumulator whose per-sample increment is a fraction of a
 * cycle scaled by 2^32; advance adds 16 increments per control block. The increment comes either
 * from a free rate or from tempo and a sync length in quarter notes, and syncToHost realigns the
 * phase to the host. tick turns the phase into one of six shapes and applies the delayed fade,
 * which stays silent for the first two thirds of its rise. readForVoices spreads one block's
 * readings over the voices.
 */
#include "engine/EngineLfo.h"

#include <cmath>

// Sync lengths in quarter notes, longest first.
const double EngineLfo::syncLengths[numSyncSteps] = {
    32,   24,        16,  12,    8,         4,    3,      2.6666667,  2,     1.5,     1.3333333,   1,
    0.75, 0.6666667, 0.5, 0.375, 0.3333333, 0.25, 0.1875, 0.16666667, 0.125, 0.09375, 0.083333333, 0.0625};

namespace
{
constexpr double twoTo32 = 4294967296.0;

// A NaN or non-positive rate gives 0, which freezes the phase.
uint32_t toIncrement (double perSample) noexcept
{
    // Bounded so that odd rates or tempi can never overflow the conversion.
    if (!(perSample > 0.0))
        return 0;
    return perSample >= twoTo32 - 1.0 ? 0xFFFFFFFFu : (uint32_t)perSample;
}
} // namespace

float EngineLfo::freeRateForValue (float v) noexcept
{
    static constexpr float rates[11] = {0.02f,     0.05681517f, 0.1613982f, 0.45849335f, 1.3024689f, 3.7f,
                                        5.623227f, 8.546131f,   12.988334f, 19.739555f,  30.0f};
    if (!(v > 0.0f))
        return rates[0];
    if (v >= 10.0f)
        return rates[10];
    // Linear between the 11 points, one per whole setting: 2.5 gives 0.161 + 0.297 × 0.5 ≈ 0.31
    // Hz. NaN gives the slowest rate.
    const int k = (int)v;
    return rates[k] + (rates[k + 1] - rates[k]) * (v - (float)k);
}

void EngineLfo::reset() noexcept
{
    // Restores the declared defaults, which match 44.1 kHz at 120 bpm; freeIncrement and running
    // are left as they were.
    phase = 0;
    syncedIncrement = 194783;
    previousPhase = 0xFFFFFFFFu;
    sampleAndHoldState = 0x99997771u;
    value = 0.0f;
    fade = 1.0f;
    fadeIncrement = 0.0036281181f;
    delay = 0.1f;
    rate = 44100.0;
    tempo = 120.0;
    syncLength = 1.0;
    syncFactor = 1623.1924777;
}

void EngineLfo::updateFadeIncrement() noexcept
{
    // Each tick adds 16 / (rate × delay): 0.1 s at 44.1 kHz gives 0.00363, the default. Under 1 ms
    // the fade completes on the first tick.
    fadeIncrement = delay >= 0.001f ? (float)(16.0 / (rate * (double)delay)) : 1.0f;
}

void EngineLfo::prepare (double sampleRate) noexcept
{
    if (sampleRate > 0.0)
        rate = sampleRate;
    setSyncLength (syncLength);
    updateFadeIncrement();
}

void EngineLfo::setRate (float hz) noexcept
{
    freeIncrement = toIncrement ((double)hz * twoTo32 / rate);
}

void EngineLfo::setSyncStep (unsigned int index) noexcept
{
    if (index < (unsigned int)numSyncSteps)
        setSyncLength (syncLengths[index]);
}

void EngineLfo::setSyncLength (double quarterNotes) noexcept
{
    if (!(quarterNotes > 0.0))
        return;
    syncLength = quarterNotes;
    // syncFactor × tempo equals 2^32 × tempo / (60 × L × rate), one cycle per L quarter notes. L =
    // 1 at 120 bpm and 44.1 kHz gives 194783.
    syncFactor = 1073741824.0 / (15.0 * syncLength * rate);
    syncedIncrement = syncIncrement();
}

void EngineLfo::setTempo (double bpm) noexcept
{
    if (!(bpm > 0.0) || !std::isfinite (bpm))
        bpm = 120.0;
    tempo = bpm;
    syncedIncrement = syncIncrement();
}

uint32_t EngineLfo::syncIncrement() const noexcept
{
    return toIncrement (syncFactor * tempo);
}

void EngineLfo::setDelay (float seconds) noexcept
{
    delay = seconds;
    updateFadeIncrement();
}

void EngineLfo::trigger (bool run) noexcept
{
    running = run;
    if (run)
        fade = delay < 0.001f ? 1.0f : 0.0f;
    else
        fade = 0.0f;
}

void EngineLfo::hold() noexcept
{
    fade = 1.0f;
    running = true;
}

float EngineLfo::tick (unsigned int shape) noexcept
{
    const float x = (float)((double)phase * (1.0 / twoTo32));
    switch (shape)
    {
    case triangle:
        value = 1.0f - 4.0f * std::fabs (x - 0.5f);
        break;
    case sine:
    {
        // One parabola per half cycle: c = −0.5 at x = 0.25 gives −1, and c = 0.5 at x = 0.75
        // gives 1.
        const float c = 2.0f * x - 1.0f;
        value = c * (1.0f - std::fabs (c)) * 4.0f;
        break;
    }
    case square:
        value = x < 0.5f ? 1.0f : -1.0f;
        break;
    case sawUp:
        value = 2.0f * x - 1.0f;
        break;
    case sawDown:
        value = 1.0f - 2.0f * x;
        break;
    case sampleAndHold:
        // A wrap in advance leaves phase below previousPhase, so a new value is drawn. The initial
        // previousPhase makes the first tick draw too.
        if (phase < previousPhase)
        {
            sampleAndHoldState *= 259u;
            value = (float)(int32_t)sampleAndHoldState * 4.656612873077393e-10f;
        }
        break;
    default:
        break;
    }

    if (fade >= 1.0f)
        return value;
    if (running)
        fade += fadeIncrement;
    if (fade >= 1.0f)
    {
        fade = 1.0f;
        return value;
    }
    // Fade below 2/3 gives silence, and the level then rises linearly to full: fade 0.8 scales by
    // 0.4.
    const float factor = 3.0f * fade - 2.0f;
    return factor > 0.0f ? value * factor : 0.0f;
}

void EngineLfo::readForVoices (unsigned int shape, int count, float* values, float* fades) noexcept
{
    // A reading changes the LFO only while the fade moves or a sample-and-hold draws after a wrap.
    const bool draws = shape == sampleAndHold && phase < previousPhase;
    int v = 0;
    // Once the fade rests and nothing is drawn, a single tick serves all remaining voices, so the
    // fade and the sample-and-hold state move only once more.
    for (; v < count && (draws || (running && fade < 1.0f)); ++v)
    {
        values[v] = tick (shape);
        fades[v] = fadeLevel();
    }
    if (v == count)
        return;
    const float steady = tick (shape);
    const float steadyFade = fadeLevel();
    for (; v < count; ++v)
    {
        values[v] = steady;
        fades[v] = steadyFade;
    }
}

float EngineLfo::fadeLevel() const noexcept
{
    if (fade >= 1.0f)
        return 1.0f;
    const float f = 3.0f * fade - 2.0f;
    return f > 0.0f ? f : 0.0f;
}

void EngineLfo::syncToHost (bool resetPhase, double ppqPosition, double bpm) noexcept
{
    if (resetPhase && std::isfinite (ppqPosition))
    {
        const double q = ppqPosition / syncLength;
        const double fraction = q - std::floor (q);
        // The fraction of the current cycle: ppq 5.5 with L = 2 gives 0.75 of a cycle. The range
        // test catches a fraction that rounds up to 1.
        phase = fraction >= 0.0 && fraction < 1.0 ? (uint32_t)(fraction * twoTo32) : 0u;
    }
    setTempo (bpm);
}
