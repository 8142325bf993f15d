#include "strata/dsp/FFT.h"

#include "strata/dsp/ConvolutionKernels.h"

#include <cmath>
#include <map>
#include <mutex>

namespace strata::details
{

namespace
{
bool isPowerOfTwo (size_t n) noexcept
{
    return n != 0 && (n & (n - 1)) == 0;
}
} // namespace

// Twiddle layout for m = n/2 complex points:
//   [0, m)            cos (pi j / h) at index h + j, for every stage half-size h
//   [m, 2m)           sin (pi j / h) at index m + h + j
//   [2m, 2m + m/2+1)  cos (2 pi k / n) of the real split
//   [.., + m/2+1)     sin (2 pi k / n) of the real split
std::shared_ptr<const OouraFFT::Tables> OouraFFT::tablesFor (size_t n)
{
    // Kept while any transform of the size lives; the few sizes in use are rebuilt when needed again.
    static std::mutex lock;
    static std::map<size_t, std::weak_ptr<const Tables>> cache;
    const std::lock_guard<std::mutex> guard (lock);
    if (auto existing = cache[n].lock())
        return existing;

    auto made = std::make_shared<Tables>();
    const size_t m = n / 2;
    made->indexWork.assign (m, 0);
    made->twiddles.assign (3 * m + 2, 0.0);

    int bits = 0;
    while (((size_t)1 << bits) < m)
        ++bits;

    for (size_t j = 0; j < m; ++j)
    {
        size_t r = 0;
        for (int b = 0; b < bits; ++b)
            if (j & ((size_t)1 << b))
                r |= (size_t)1 << (bits - 1 - b);
        made->indexWork[j] = (int)r;
    }

    const double pi = 3.14159265358979323846;
    double* twiddles = made->twiddles.data();

    for (size_t h = 1; h < m; h *= 2)
        for (size_t j = 0; j < h; ++j)
        {
            twiddles[h + j] = std::cos (pi * (double)j / (double)h);
            twiddles[m + h + j] = std::sin (pi * (double)j / (double)h);
        }

    double* splitCos = twiddles + 2 * m;
    double* splitSin = splitCos + m / 2 + 1;
    for (size_t k = 0; k <= m / 2; ++k)
    {
        splitCos[k] = std::cos (2.0 * pi * (double)k / (double)n);
        splitSin[k] = std::sin (2.0 * pi * (double)k / (double)n);
    }

    cache[n] = made;
    return made;
}

void OouraFFT::init (size_t n)
{
    if (n == size)
        return;

    if (n < 2 || !isPowerOfTwo (n))
    {
        size = 0;
        shared.reset();
        indexWork = nullptr;
        tables = nullptr;
        work.reset();
        return;
    }

    shared = tablesFor (n);
    indexWork = shared->indexWork.data();
    tables = shared->twiddles.data();
    work.reset (new double[n]);
    size = n;
}

void OouraFFT::fft (const float* data, float* re, float* im)
{
    if (size == 0)
    {
        re[0] = im[0] = 0.0f;
        return;
    }
    convolutionKernels().forward (size / 2, work.get(), indexWork, tables, data, re, im);
}

void OouraFFT::ifft (float* data, const float* re, const float* im)
{
    if (size == 0)
    {
        data[0] = 0.0f;
        return;
    }
    convolutionKernels().inverse (size / 2, work.get(), indexWork, tables, data, re, im);
}

void makeFFTImplementation (std::unique_ptr<AudioFFTImpl>& impl)
{
    impl = std::make_unique<OouraFFT>();
}

FftFrontEnd::FftFrontEnd()
{
    makeFFTImplementation (impl);
}

FftFrontEnd::~FftFrontEnd() = default;

} // namespace strata::details
