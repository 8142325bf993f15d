#pragma once

#include "engine/StepResidualTable.h"

#include <cstdint>

// The voice's digitally controlled oscillator: sawtooth, pulse, both, and a square sub-oscillator,
// band-limited by adding step residuals into a 256-sample ring at every discontinuity. The output
// is the naive wave delayed by 8 samples plus the corrections. Renders 16-sample control blocks.
class VoiceOscillator
{
public:
    static constexpr int blockSize = 16;

    void reset() noexcept;
    void prepare (float sampleRate) noexcept;
    void setPitch (float pitch) noexcept;
    void setPulseWidth (float width) noexcept;
    void setSub (float amplitude, unsigned int octave) noexcept;

    // mode & 3: 0 sub only, 1 saw, 2 pulse, 3 saw and pulse.
    void render (float* out, unsigned int mode) noexcept;

    void renderSubOnly (float* out) noexcept;
    void renderSaw (float* out) noexcept;
    void renderPulse (float* out) noexcept;
    void renderSawPulse (float* out) noexcept;

    void stepSub (int row, uint8_t ringIndex) noexcept;
    void addStep (int row, uint8_t ringIndex) noexcept;
    void subtractStep (int row, uint8_t ringIndex) noexcept;
    void subtractScaledStep (int row, uint8_t ringIndex, float scale) noexcept;
    void subtractInterpolatedStep (float realRow, uint8_t ringIndex, float scale) noexcept;

    float getIncrement() const noexcept { return increment; }
    float getPhase() const noexcept { return phase; }
    float getPulseWidth() const noexcept { return pulseWidth; }

    // State, public so that the vector voice path can run several oscillators side by side; it moves the eight
    // words from phase to subCounter as one record. At the start of a block (writeIndex is always a multiple of 16)
    // only ring[writeIndex .. writeIndex + 14] can be non-zero.
    float phase = 0.0f;
    float increment = 0.005932552739977837f;
    float inverse = 43151.746f;
    float pulseWidth = 0.5f;
    float pulseLevel = -0.5f;
    float subLevel = 0.0f;
    float subAmplitude = 0.0f;
    int subCounter = 0;
    int subStep = 4;
    bool wrapped = true;
    uint8_t writeIndex = 0;
    float rate = 44100.0f;
    float baseIncrement = 1.0f / (44100.0f * 0.1223122f);
    float cachedPitch = 1000.0f;
    float ring[256]{};

private:
    void addScaledRow (int row, uint8_t ringIndex, float scale) noexcept;
    void advanceSub (uint8_t ringIndex) noexcept;
};
