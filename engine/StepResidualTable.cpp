#include "engine/StepResidualTable.h"

#include <cmath>

namespace
{
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// A half-band sinc under a Kaiser window (beta 11, half-width 7.5 samples) that travels with the
// kernel's centre. Each kernel is scaled to a sum of 0.9961089, so the step settles 0.0039 below
// unity inside the 16 taps, as the oscillator's residual correction expects.
constexpr double kaiserBeta = 11.0;
constexpr double windowHalfWidth = 7.5;
constexpr double kernelSum = 0.9961089;
} // namespace

StepResidualTable::StepResidualTable() noexcept
{
    const double pi = 3.14159265358979323846;
    const double windowNorm = besselI0 (kaiserBeta);

    for (int row = 0; row < numRows; ++row)
    {
        const double centre = 8.0 - row / 256.0;
        double kernel[numTaps];
        double sum = 0.0;

        for (int tap = 0; tap < numTaps; ++tap)
        {
            const double t = tap - centre;
            const double halfT = 0.5 * t;
            const double sinc = std::abs (halfT) < 1.0e-12 ? 1.0 : std::sin (pi * halfT) / (pi * halfT);
            const double u = t / windowHalfWidth;
            const double window =
                std::abs (u) <= 1.0 ? besselI0 (kaiserBeta * std::sqrt (1.0 - u * u)) / windowNorm : 0.0;
            kernel[tap] = 0.5 * sinc * window;
            sum += kernel[tap];
        }

        double runningSum = 0.0;
        for (int tap = 0; tap < numTaps; ++tap)
        {
            runningSum += kernel[tap] * (kernelSum / sum);
            rows[row][tap] = (float)(runningSum - (tap >= 8 ? 1.0 : 0.0));
        }
    }
}

const StepResidualTable& StepResidualTable::get() noexcept
{
    static const StepResidualTable table;
    return table;
}
