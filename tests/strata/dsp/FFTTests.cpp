/*
 * Checks the real FFT front end against a direct DFT computed in double precision from tabulated
 * twiddle factors, at each power-of-two size from 2 to 131072. The forward and inverse transforms
 * are tested separately. Further tests cover a round trip across re-initialisations at changing
 * sizes and a few spectra worked by hand that fix the sign convention and the packing into n / 2 +
 * 1 bins. The last test shows that sizes which are not powers of two are refused. Every test calls
 * init before fft or ifft.
 */
#include "strata/dsp/FFT.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using strata::details::FftFrontEnd;
using strata::details::OouraFFT;

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> randomSignal (size_t n, unsigned seed)
{
    // Each test seeds with a value tied to n, so every run sees the same signal and each size gets
    // a different one.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Bins checked against the direct DFT: all of them for small sizes, a spread for large ones.
std::vector<size_t> binsToCheck (size_t n)
{
    std::vector<size_t> bins;
    const size_t half = n / 2;
    if (n <= 4096)
    {
        for (size_t k = 0; k <= half; ++k)
            bins.push_back (k);
        return bins;
    }
    for (size_t k = 0; k < 8; ++k)
        bins.push_back (k);
    // This branch runs only for n above 4096, so half - 7 cannot wrap; the range covers the eight
    // bins ending at Nyquist.
    for (size_t k = half - 7; k <= half; ++k)
        bins.push_back (k);
    // Seeding with n keeps the 48 random bins the same across runs; duplicates with the fixed 16
    // bins do no harm.
    std::mt19937 rng ((unsigned)n);
    std::uniform_int_distribution<size_t> dist (0, half);
    for (int i = 0; i < 48; ++i)
        bins.push_back (dist (rng));
    return bins;
}

// cos and sin of 2 pi i / n for every i, so the direct transforms need no trigonometry.
struct UnitCircle
{
    explicit UnitCircle (size_t n) : c (n), s (n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            c[i] = std::cos (2.0 * pi * (double)i / (double)n);
            s[i] = std::sin (2.0 * pi * (double)i / (double)n);
        }
    }
    std::vector<double> c, s;
};
} // namespace

TEST (FFT, ForwardMatchesDirectDftAtEverySize)
{
    for (size_t n = 2; n <= (size_t)1 << 17; n *= 2)
    {
        SCOPED_TRACE ("n = " + std::to_string (n));
        FftFrontEnd fft;
        fft.init (n);
        const auto x = randomSignal (n, (unsigned)n);
        // Filled with 99 so that a bin the transform never writes shows up as a large error.
        std::vector<float> re (n / 2 + 1, 99.0f), im (n / 2 + 1, 99.0f);
        fft.fft (x.data(), re.data(), im.data());

        // DC and Nyquist of a real signal are purely real, so their imaginary parts must be
        // written as exact zeros.
        EXPECT_EQ (im[0], 0.0f);
        EXPECT_EQ (im[n / 2], 0.0f);

        // Float output of sums of n terms of magnitude <= 1: rounding grows with sqrt (n).
        const double tolerance = 1.0e-6 * std::sqrt ((double)n) + 1.0e-6;
        const UnitCircle circle (n);
        double worst = 0.0;
        for (size_t k : binsToCheck (n))
        {
            double sr = 0.0, si = 0.0;
            for (size_t j = 0; j < n; ++j)
            {
                // This is j * k mod n done as a mask, which is valid only because n is a power of
                // two; for n = 8, j = 3 and k = 5, 15 & 7 gives 7.
                const size_t i = (j * k) & (n - 1);
                sr += x[j] * circle.c[i];
                // The forward transform uses e^(-i theta), so the sine term is subtracted.
                si -= x[j] * circle.s[i];
            }
            worst = std::max ({worst, std::abs (sr - re[k]), std::abs (si - im[k])});
        }
        EXPECT_LT (worst, tolerance);
    }
}

TEST (FFT, InverseMatchesDirectInverseAndIgnoresEdgeImaginaryParts)
{
    for (size_t n = 2; n <= (size_t)1 << 17; n *= 2)
    {
        SCOPED_TRACE ("n = " + std::to_string (n));
        const size_t half = n / 2;
        OouraFFT fft;
        fft.init (n);
        // The seeds n + 1 and n + 2 keep re and im independent of each other and of the forward
        // test's signal.
        auto re = randomSignal (half + 1, (unsigned)n + 1);
        auto im = randomSignal (half + 1, (unsigned)n + 2);
        im[0] = 123.0f; // must have no effect
        im[half] = -55.0f;
        std::vector<float> x (n);
        fft.ifft (x.data(), re.data(), im.data());

        std::vector<size_t> samples;
        if (n <= 4096)
            for (size_t j = 0; j < n; ++j)
                samples.push_back (j);
        else
            for (size_t j = 0; j < n; j += n / 64 + 3)
                samples.push_back (j);

        // The bound starts at 2e-6 for n = 1 and tightens toward 1e-6; n = 4 gives 1.5e-6.
        const double tolerance = 1.0e-6 + 1.0e-6 / std::sqrt ((double)n);
        const UnitCircle circle (n);
        double worst = 0.0;
        for (size_t j : samples)
        {
            // The Nyquist twiddle e^(i pi j) is +1 or -1 by the parity of j; im[0] and im[half]
            // are never read, so the transform must ignore them too.
            double s = re[0] + ((j & 1) ? -re[half] : re[half]);
            for (size_t k = 1; k < half; ++k)
            {
                const size_t i = (j * k) & (n - 1);
                // Bin k and its mirror n - k are conjugates, so together they add twice Re(X e^(i
                // theta)), which is re cos - im sin.
                s += 2.0 * (re[k] * circle.c[i] - im[k] * circle.s[i]);
            }
            // The expected value is divided by n, so ifft includes the 1/n scaling and inverts fft
            // exactly.
            worst = std::max (worst, std::abs (s / (double)n - x[j]));
        }
        EXPECT_LT (worst, tolerance);
    }
}

TEST (FFT, RoundTripReproducesInputAfterResizing)
{
    OouraFFT fft;
    // A larger size then a smaller one: the tables must follow the current size.
    for (size_t n : {(size_t)2, (size_t)4, (size_t)8, (size_t)65536, (size_t)16, (size_t)16, (size_t)1024})
    {
        SCOPED_TRACE ("n = " + std::to_string (n));
        // Re-initialising at the same size, as with 16 twice, must also leave the transform
        // working.
        fft.init (n);
        EXPECT_EQ (fft.getSize(), n);
        const auto x = randomSignal (n, 7);
        std::vector<float> re (n / 2 + 1), im (n / 2 + 1), y (n);
        fft.fft (x.data(), re.data(), im.data());
        fft.ifft (y.data(), re.data(), im.data());
        for (size_t j = 0; j < n; ++j)
            ASSERT_NEAR (y[j], x[j], 2.0e-6f);
    }
}

TEST (FFT, KnownSpectraAndSignConvention)
{
    OouraFFT fft;
    fft.init (2);
    // For n = 2 the bins are the sum 0.25 + 2 = 2.25 and the difference 0.25 - 2 = -1.75.
    const float pair[] = {0.25f, 2.0f};
    // Five values hold the n / 2 + 1 bins of the size-8 case below and are reused for n = 2.
    float re[5], im[5];
    fft.fft (pair, re, im);
    EXPECT_FLOAT_EQ (re[0], 2.25f);
    EXPECT_FLOAT_EQ (re[1], -1.75f);
    EXPECT_EQ (im[0], 0.0f);
    EXPECT_EQ (im[1], 0.0f);

    fft.init (8);
    // An impulse at sample 1 gives X_k = e^(-2 pi i k / 8) = cos(pi k / 4) - i sin(pi k / 4), so
    // the negative imaginary part confirms the forward sign.
    const float impulseAtOne[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    fft.fft (impulseAtOne, re, im);
    for (int k = 0; k <= 4; ++k)
    {
        EXPECT_NEAR (re[k], std::cos (pi * k / 4.0), 1.0e-7);
        EXPECT_NEAR (im[k], -std::sin (pi * k / 4.0), 1.0e-7);
    }

    // The spectrum size is n / 2 + 1: 2048 gives 1025.
    EXPECT_EQ (FftFrontEnd::spectrumSize (2048), 1025u);
}

TEST (FFT, RejectsSizesThatAreNotPowersOfTwo)
{
    OouraFFT fft;
    for (size_t n : {(size_t)0, (size_t)1, (size_t)3, (size_t)12, (size_t)1000})
    {
        // A refused size leaves the size at 0, and both transforms then write zeros, which the 5.0
        // fill makes visible.
        fft.init (n);
        EXPECT_EQ (fft.getSize(), 0u);
        const float in[2] = {1.0f, 1.0f};
        float re[2] = {5.0f, 5.0f}, im[2] = {5.0f, 5.0f}, out[2] = {5.0f, 5.0f};
        fft.fft (in, re, im);
        fft.ifft (out, re, im);
        EXPECT_EQ (re[0], 0.0f);
        EXPECT_EQ (out[0], 0.0f);
    }
}
