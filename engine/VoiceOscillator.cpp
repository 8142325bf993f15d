/*
 * Generates one voice's oscillator output in 16-sample blocks. Each render call advances the phase
 * sample by sample, writes the naive wave eight slots ahead in the ring, and adds a scaled
 * residual row at each discontinuity, chosen by how far past the edge the phase landed. Each
 * output sample is read from the ring and its slot cleared, so the slot is empty when the ring
 * comes round again 256 samples later. setPitch derives increment and inverse, which every row
 * lookup depends on, and prepare must run before it for a new rate to apply. The sub-oscillator is
 * stepped once per cycle through advanceSub and stepSub, writing into the same ring.
 */
#include "engine/VoiceOscillator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace
{
// Every step helper reads residual rows through this single accessor.
const StepResidualTable& residuals() noexcept
{
    return StepResidualTable::get();
}
} // namespace

// Restores a fresh oscillator's state, then renders zero to seven saw blocks into a discarded
// buffer so the phase and ring start at a random offset. cachedPitch of 1000 lies outside the
// 0..127 range limitPitch allows, so the next setPitch always recomputes increment.
void VoiceOscillator::reset() noexcept
{
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    writeIndex = 0;
    pulseWidth = 0.5f;
    pulseLevel = -0.5f;
    phase = 0.0f;
    increment = 0.005932552739977837f;
    inverse = 43151.746f;
    subAmplitude = 0.0f;
    subLevel = 0.0f;
    subCounter = 0;
    subStep = 4;
    wrapped = true;
    rate = 44100.0f;
    baseIncrement = 1.0f / (44100.0f * 0.1223122f);
    cachedPitch = 1000.0f;

    // Each voice starts at one of eight phases so that chords do not begin phase-locked.
    const int blocks = std::rand() & 7;
    float scratch[blockSize];
    for (int i = 0; i < blocks; ++i)
        renderSaw (scratch);
}

// Resetting cachedPitch forces the next setPitch to rebuild increment from the new baseIncrement;
// otherwise an unchanged pitch would keep the old rate's increment.
void VoiceOscillator::prepare (float sampleRate) noexcept
{
    rate = sampleRate;
    baseIncrement = 1.0f / (rate * 0.1223122f);
    cachedPitch = 1000.0f;
}

// Pitch is in semitones: multiplying by one twelfth gives octaves, so every 12 units doubles
// increment. Equal pitches return early, leaving increment and inverse as they were.
void VoiceOscillator::setPitch (float pitch) noexcept
{
    if (pitch == cachedPitch)
        return;
    cachedPitch = pitch;
    // At absurdly low rates the wave would pass a whole cycle per sample; half a cycle keeps the
    // phase bounded (no real rate comes near it).
    increment = std::min (0.5f, std::exp2 (pitch * 0.083333336f) * baseIncrement);
    // inverse is residual rows per unit of phase, 256 rows per sample. Example: increment 0.01
    // gives inverse 25600, so a phase 0.004 past an edge, 0.4 of a sample, selects row 102.
    inverse = 256.0f / increment;
}

void VoiceOscillator::setPulseWidth (float width) noexcept
{
    // The 0.01..0.99 clamp keeps both a high and a low part in every cycle.
    pulseWidth = std::min (0.99f, std::max (0.01f, width));
}

// octave & 3 picks the counter step for stepSub. Step 4 flips on every call, a period of two
// cycles; step 2 gives four cycles and step 1 gives eight; index 3 repeats step 4. The new
// amplitude is heard at the next flip.
void VoiceOscillator::setSub (float amplitude, unsigned int octave) noexcept
{
    static constexpr int steps[4] = {4, 2, 1, 4};
    subAmplitude = amplitude;
    subStep = steps[octave & 3];
}

void VoiceOscillator::render (float* out, unsigned int mode) noexcept
{
    switch (mode & 3)
    {
    case 0:
        renderSubOnly (out);
        break;
    case 1:
        renderSaw (out);
        break;
    case 2:
        renderPulse (out);
        break;
    default:
        renderSawPulse (out);
        break;
    }
}

// When all numTaps taps fit before the end of the ring, they are added as a straight run;
// otherwise each index is cast to uint8_t so it wraps at 256, the ring size.
void VoiceOscillator::addScaledRow (int row, uint8_t ringIndex, float scale) noexcept
{
    const float* taps = residuals().rows[row & 0xFF];
    if (ringIndex <= 256 - StepResidualTable::numTaps)
    {
        float* dest = ring + ringIndex;
        for (int k = 0; k < StepResidualTable::numTaps; ++k)
            dest[k] += scale * taps[k];
    }
    else
    {
        for (int k = 0; k < StepResidualTable::numTaps; ++k)
            ring[(uint8_t)(ringIndex + k)] += scale * taps[k];
    }
}

// Adds an unscaled residual row, wrapping every tap index at 256.
void VoiceOscillator::addStep (int row, uint8_t ringIndex) noexcept
{
    const float* taps = residuals().rows[row & 0xFF];
    for (int k = 0; k < StepResidualTable::numTaps; ++k)
        ring[(uint8_t)(ringIndex + k)] += taps[k];
}

// Removes an unscaled residual row, wrapping every tap index at 256.
void VoiceOscillator::subtractStep (int row, uint8_t ringIndex) noexcept
{
    const float* taps = residuals().rows[row & 0xFF];
    for (int k = 0; k < StepResidualTable::numTaps; ++k)
        ring[(uint8_t)(ringIndex + k)] -= taps[k];
}

void VoiceOscillator::subtractScaledStep (int row, uint8_t ringIndex, float scale) noexcept
{
    const float* taps = residuals().rows[row & 0xFF];
    for (int k = 0; k < StepResidualTable::numTaps; ++k)
        ring[(uint8_t)(ringIndex + k)] -= scale * taps[k];
}

// Blends row and row + 1 by the fractional part of realRow; the second index is masked, so row 255
// blends into row 0. Example: realRow 10.25 uses 0.75 of row 10 and 0.25 of row 11.
void VoiceOscillator::subtractInterpolatedStep (float realRow, uint8_t ringIndex, float scale) noexcept
{
    const int row = (int)realRow;
    const float fraction = realRow - (float)row;
    const float* a = residuals().rows[row & 0xFF];
    const float* b = residuals().rows[(row + 1) & 0xFF];
    for (int k = 0; k < StepResidualTable::numTaps; ++k)
        ring[(uint8_t)(ringIndex + k)] -= scale * (a[k] + (b[k] - a[k]) * fraction);
}

// subCounter climbs by subStep on each call; reaching exactly 4 sets the high level, and passing 7
// resets it to 0 and sets the low level. Only the level change is band-limited, so an amplitude
// change between flips alters the size of the next step.
void VoiceOscillator::stepSub (int row, uint8_t ringIndex) noexcept
{
    if (subStep == 0)
        return;
    const float before = subLevel;
    subCounter += subStep;
    if (subCounter == 4)
        subLevel = subAmplitude;
    else if (subCounter > 7)
    {
        subCounter = 0;
        subLevel = -subAmplitude;
    }
    const float change = subLevel - before;
    if (change != 0.0f)
        addScaledRow (row, ringIndex, change);
}

inline void VoiceOscillator::advanceSub (uint8_t ringIndex) noexcept
{
    // The sub-oscillator flips once per cycle, half a cycle after the wrap.
    if (wrapped && phase >= 0.5f)
    {
        // The row comes from the overshoot past 0.5. Clearing wrapped limits the flip to once
        // until the next wrap sets it again.
        stepSub ((int)((phase - 0.5f) * inverse) & 0xFF, ringIndex);
        wrapped = false;
    }
}

// Per sample: advance the phase, flip the sub if due, subtract one whole step on a wrap at the
// overshoot's row, then add the naive saw plus sub level eight slots ahead.
void VoiceOscillator::renderSaw (float* out) noexcept
{
    for (int i = 0; i < blockSize; ++i)
    {
        const uint8_t r = (uint8_t)(writeIndex + i);
        phase += increment;
        advanceSub (r);
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            addScaledRow ((int)(phase * inverse) & 0xFF, r, -1.0f);
            wrapped = true;
            // Leaves the pulse low at each cycle start, so a later switch to a pulse mode begins
            // correctly.
            pulseLevel = -0.5f;
        }
        ring[(uint8_t)(r + 8)] += phase - 0.5f + subLevel;
        out[i] = ring[r];
        ring[r] = 0.0f;
    }
    // As a uint8_t, writeIndex wraps at 256 and cycles through sixteen block positions.
    writeIndex = (uint8_t)(writeIndex + blockSize);
}

void VoiceOscillator::renderPulse (float* out) noexcept
{
    // The rise is checked before the wrap and pulseLevel is set low after it, so with a width
    // below one increment the rise still lands at least one sample after the fall.
    const float lowEnd = std::max (increment, pulseWidth);
    for (int i = 0; i < blockSize; ++i)
    {
        const uint8_t r = (uint8_t)(writeIndex + i);
        phase += increment;
        advanceSub (r);
        if (pulseLevel < 0.0f && phase >= lowEnd)
        {
            // A +1 step takes the naive level from -0.5 to 0.5; the row uses the overshoot past
            // lowEnd.
            addScaledRow ((int)((phase - lowEnd) * inverse) & 0xFF, r, 1.0f);
            pulseLevel = 0.5f;
        }
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            addScaledRow ((int)(phase * inverse) & 0xFF, r, -1.0f);
            wrapped = true;
            pulseLevel = -0.5f;
        }
        ring[(uint8_t)(r + 8)] += pulseLevel + subLevel;
        out[i] = ring[r];
        ring[r] = 0.0f;
    }
    writeIndex = (uint8_t)(writeIndex + blockSize);
}

// Same edge logic as renderPulse with the saw added; the naive sum lies in -1..1 before the sub
// level.
void VoiceOscillator::renderSawPulse (float* out) noexcept
{
    const float lowEnd = std::max (increment, pulseWidth);
    for (int i = 0; i < blockSize; ++i)
    {
        const uint8_t r = (uint8_t)(writeIndex + i);
        phase += increment;
        advanceSub (r);
        if (pulseLevel < 0.0f && phase >= lowEnd)
        {
            addScaledRow ((int)((phase - lowEnd) * inverse) & 0xFF, r, 1.0f);
            pulseLevel = 0.5f;
        }
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            // Saw and pulse fall together at the wrap.
            addScaledRow ((int)(phase * inverse) & 0xFF, r, -2.0f);
            wrapped = true;
            pulseLevel = -0.5f;
        }
        ring[(uint8_t)(r + 8)] += phase - 0.5f + pulseLevel + subLevel;
        out[i] = ring[r];
        ring[r] = 0.0f;
    }
    writeIndex = (uint8_t)(writeIndex + blockSize);
}

// Only the sub sounds, but the phase still runs so advanceSub knows when half a cycle has passed;
// no residual is needed at the wrap because nothing steps there.
void VoiceOscillator::renderSubOnly (float* out) noexcept
{
    for (int i = 0; i < blockSize; ++i)
    {
        const uint8_t r = (uint8_t)(writeIndex + i);
        phase += increment;
        advanceSub (r);
        if (phase > 1.0f)
        {
            phase -= 1.0f;
            wrapped = true;
        }
        ring[(uint8_t)(r + 8)] += subLevel;
        out[i] = ring[r];
        ring[r] = 0.0f;
    }
    writeIndex = (uint8_t)(writeIndex + blockSize);
}
