#include "engine/Decimator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

Decimator::Decimator()
{
    buildTable (0.9);
    setFactor (2);
}

void Decimator::buildTable (double cutoff)
{
    const double pi = 3.14159265358979323846;
    for (int p = 0; p < numPhases; ++p)
    {
        for (int j = 0; j < tableStride; ++j)
        {
            if (j >= numTaps)
            {
                table[p][j] = 0.0f;
                continue;
            }
            const double t = j - 13.5 - p / 32.0;
            const double theta = (j + 1.5 - p / 32.0) * 2.0 * pi / 30.0;
            const double a = pi * cutoff * t;
            const double sinc = a == 0.0 ? 1.0 : std::sin (a) / a;
            const double window = 0.3839061756645 - 0.4896540480355 * std::cos (theta) +
                                  0.118186103398 * std::cos (2.0 * theta) - 0.0082536729025 * std::cos (3.0 * theta);
            table[p][j] = (float)(cutoff * sinc * window);
        }
    }
    rebuildKernel();
}

void Decimator::setFactor (unsigned int requested)
{
    const unsigned int limited = std::min (requested, (unsigned int)maxFactor);
    int f = 1;
    while ((unsigned int)f < limited)
        f *= 2;
    factor = f;
    phaseStride = numPhases / factor;
    gain = 1.0f / (float)factor;
    rebuildKernel();
    reset();
}

void Decimator::rebuildKernel() noexcept
{
    // Output m is the sum over taps j and phases q of T[q · stride][j] · x[(m − j) · F + q]. The input that sits
    // o = j · F + (F − 1 − q) samples before the last input of output m's frame therefore meets one kernel value.
    kernelLength = numTaps * factor;
    paddedKernelLength = (kernelLength + lanes - 1) / lanes * lanes;
    std::fill (std::begin (kernel), std::end (kernel), 0.0f);
    for (int j = 0; j < numTaps; ++j)
        for (int q = 0; q < factor; ++q)
            kernel[kernelLength - 1 - (j * factor + (factor - 1 - q))] = table[q * phaseStride][j];
}

void Decimator::reset() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0f);
}

void Decimator::process (const float* in, float* out) noexcept
{
    const int keep = kernelLength - 1;
    const int incoming = blockSize * factor;
    std::copy (in, in + incoming, history + keep);

    for (int m = 0; m < blockSize; ++m)
    {
        // The oldest input of output m; the padding beyond the newest one meets zero kernel values.
        const float* x = history + m * factor + factor - 1;
        float acc[lanes]{};
        for (int i = 0; i < paddedKernelLength; i += lanes)
            for (int k = 0; k < lanes; ++k)
                acc[k] += kernel[i + k] * x[i + k];
        float sum = 0.0f;
        for (int k = 0; k < lanes; ++k)
            sum += acc[k];
        out[m] = sum * gain;
    }

    std::copy (history + incoming, history + incoming + keep, history);
}
