#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace nacre::test
{

constexpr double pi = 3.14159265358979323846;

// Renders the impulse response of a per-sample process (x -> y) for numSamples samples.
template <typename Process> std::vector<double> impulseResponse (int numSamples, Process&& process)
{
    std::vector<double> h ((size_t)numSamples);
    for (int i = 0; i < numSamples; ++i)
        h[(size_t)i] = (double)process (i == 0 ? 1.0 : 0.0);
    return h;
}

// Discrete-time Fourier transform of a finite response at one frequency.
inline std::complex<double> responseAt (const std::vector<double>& h, double frequency, double sampleRate)
{
    const auto rotation = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
    std::complex<double> phasor (1.0), sum (0.0);
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += h[n] * phasor;
        phasor *= rotation;
        if ((n & 1023) == 1023)
            phasor /= std::abs (phasor);
    }
    return sum;
}

inline double decibels (double magnitude)
{
    return 20.0 * std::log10 (std::max (magnitude, 1.0e-12));
}

// Pre-warped normalised analogue frequency of a bilinear design centred on f0.
inline double warped (double f, double f0, double sampleRate)
{
    return std::tan (pi * f / sampleRate) / std::tan (pi * f0 / sampleRate);
}

// Amplitude (peak) and frequency of a steady sine from its zero crossings and extremes.
struct SineEstimate
{
    double frequency = 0.0;
    double amplitude = 0.0;
};

inline SineEstimate estimateSine (const float* x, int numSamples, double sampleRate)
{
    SineEstimate e;
    int first = -1, crossings = 0;
    double firstPos = 0.0, lastPos = 0.0;
    for (int i = 1; i < numSamples; ++i)
    {
        e.amplitude = std::max (e.amplitude, (double)std::abs (x[i]));
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double pos = (i - 1) + (double)-x[i - 1] / (double)(x[i] - x[i - 1]);
            if (first < 0)
            {
                first = i;
                firstPos = pos;
            }
            lastPos = pos;
            ++crossings;
        }
    }
    if (crossings > 1)
        e.frequency = (crossings - 1) * sampleRate / (lastPos - firstPos);
    return e;
}

} // namespace nacre::test
