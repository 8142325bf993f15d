#pragma once

// Band-limited step residuals for the voice oscillator: 256 fractional positions × 16 taps.
// Row R is a unit upward step that happened R / 256 of a sample before tap 8; tap k holds the
// band-limited step minus the naive step at that sample.
struct StepResidualTable
{
    static constexpr int numRows = 256;
    static constexpr int numTaps = 16;

    float rows[numRows][numTaps];

    // Built once, on first use (the engine's constructor touches it before any audio runs).
    static const StepResidualTable& get() noexcept;

private:
    StepResidualTable() noexcept;
};
