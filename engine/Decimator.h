#pragma once

// Polyphase windowed-sinc decimator that brings the oversampled voice sum back to the host rate.
// Each call turns 16 × factor internal samples into 16 output samples; the group delay is 13.5 output samples.
class Decimator
{
public:
    static constexpr int numPhases = 32;
    static constexpr int numTaps = 29;
    static constexpr int tableStride = 32;
    static constexpr int maxFactor = 32;
    static constexpr int blockSize = 16;

    Decimator();

    // Fills the 32 × 32 phase table for a cutoff given as a fraction of the output Nyquist rate.
    void buildTable (double cutoff);

    // Rounds up to a power of two no larger than 32 (0 and 1 give 1) and clears the filter state.
    void setFactor (unsigned int requested);

    void process (const float* in, float* out) noexcept;
    void reset() noexcept;

    int getFactor() const noexcept { return factor; }
    int getPhaseStride() const noexcept { return phaseStride; }
    float getGain() const noexcept { return gain; }
    float tableValue (int phase, int tap) const noexcept { return table[phase][tap]; }

private:
    void rebuildKernel() noexcept;

    static constexpr int lanes = 8;
    static constexpr int maxKernelLength = numTaps * maxFactor + lanes;
    static constexpr int historyLength = maxKernelLength - 1 + blockSize * maxFactor + lanes;

    float table[numPhases][tableStride]{};
    // The table unrolled for the current factor in input order, zero-padded to whole lanes, so that each output is
    // one dot product with the input history.
    alignas (32) float kernel[maxKernelLength]{};
    alignas (32) float history[historyLength]{};
    int kernelLength = numTaps;
    int paddedKernelLength = numTaps;
    int factor = 1;
    int phaseStride = numPhases;
    float gain = 1.0f;
};
