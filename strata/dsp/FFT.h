#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace strata::details
{

// A real-input FFT of one power-of-two size n at a time. fft writes the n/2 + 1 bins of the
// non-negative frequencies with the negative-exponent convention (im[0] and im[n/2] are 0);
// ifft is its exact inverse, so ifft (fft (x)) == x up to rounding.
class AudioFFTImpl
{
public:
    virtual ~AudioFFTImpl() = default;
    virtual void init (size_t n) = 0;
    virtual void fft (const float* data, float* re, float* im) = 0;
    virtual void ifft (float* data, const float* re, const float* im) = 0;
};

// Works in double precision throughout: the n/2-point complex transform of the even and odd
// samples, followed by the split into the real spectrum (and the reverse for the inverse).
// All tables and work areas are sized by init; the transforms never allocate. The tables of one
// size never change, so every transform of that size in the module shares one set.
class OouraFFT final : public AudioFFTImpl
{
public:
    OouraFFT() = default;
    ~OouraFFT() override = default;

    // n must be a power of two, at least 2. Anything else leaves the object without a size,
    // and fft/ifft then write zeros.
    void init (size_t n) override;
    void fft (const float* data, float* re, float* im) override;
    void ifft (float* data, const float* re, const float* im) override;

    size_t getSize() const noexcept { return size; }

private:
    struct Tables
    {
        std::vector<int> indexWork;   // bit-reversal permutation of the n/2-point complex transform
        std::vector<double> twiddles; // per-stage twiddles (cos, sin) followed by the split twiddles
    };
    static std::shared_ptr<const Tables> tablesFor (size_t n);

    size_t size = 0;
    std::shared_ptr<const Tables> shared;
    const int* indexWork = nullptr;
    const double* tables = nullptr;
    // Real parts, then imaginary parts of the complex transform; every transform writes it whole
    // before reading it, so it starts uninitialised.
    std::unique_ptr<double[]> work;
};

void makeFFTImplementation (std::unique_ptr<AudioFFTImpl>& impl);

class FftFrontEnd
{
public:
    FftFrontEnd();
    ~FftFrontEnd();

    static size_t spectrumSize (size_t n) noexcept { return n / 2 + 1; }

    void init (size_t n) { impl->init (n); }
    void fft (const float* data, float* re, float* im) { impl->fft (data, re, im); }
    void ifft (float* data, const float* re, const float* im) { impl->ifft (data, re, im); }

private:
    std::unique_ptr<AudioFFTImpl> impl;
};

} // namespace strata::details
