#include "strata/dsp/FFT.h"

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

// In-place decimation-in-time transform of m points whose input is in bit-reversed order,
// with the negative exponent. The first two stages need no multiplications and run as one
// radix-4 pass.
void OouraFFT::complexTransform() noexcept
{
    const size_t m = size / 2;
    double* xr = work.get();
    double* xi = xr + m;

    if (m < 2)
        return;

    if (m == 2)
    {
        const double r0 = xr[0], i0 = xi[0];
        xr[0] = r0 + xr[1];
        xi[0] = i0 + xi[1];
        xr[1] = r0 - xr[1];
        xi[1] = i0 - xi[1];
        return;
    }

    for (size_t g = 0; g < m; g += 4)
    {
        const double b0r = xr[g] + xr[g + 1], b0i = xi[g] + xi[g + 1];
        const double b1r = xr[g] - xr[g + 1], b1i = xi[g] - xi[g + 1];
        const double b2r = xr[g + 2] + xr[g + 3], b2i = xi[g + 2] + xi[g + 3];
        const double b3r = xr[g + 2] - xr[g + 3], b3i = xi[g + 2] - xi[g + 3];
        // -i * b3
        const double tr = b3i, ti = -b3r;
        xr[g] = b0r + b2r;
        xi[g] = b0i + b2i;
        xr[g + 2] = b0r - b2r;
        xi[g + 2] = b0i - b2i;
        xr[g + 1] = b1r + tr;
        xi[g + 1] = b1i + ti;
        xr[g + 3] = b1r - tr;
        xi[g + 3] = b1i - ti;
    }

    const double* cosTable = tables;
    const double* sinTable = cosTable + m;

    for (size_t h = 4; h < m; h *= 2)
    {
        const double* __restrict c = cosTable + h;
        const double* __restrict s = sinTable + h;

        for (size_t g = 0; g < m; g += 2 * h)
        {
            double* __restrict ar = xr + g;
            double* __restrict ai = xi + g;
            double* __restrict br = xr + g + h;
            double* __restrict bi = xi + g + h;

            for (size_t j = 0; j < h; ++j)
            {
                const double tr = br[j] * c[j] + bi[j] * s[j];
                const double ti = bi[j] * c[j] - br[j] * s[j];
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] += tr;
                ai[j] += ti;
            }
        }
    }
}

void OouraFFT::fft (const float* data, float* re, float* im)
{
    const size_t n = size;
    if (n == 0)
    {
        re[0] = im[0] = 0.0f;
        return;
    }

    const size_t m = n / 2;
    double* zr = work.get();
    double* zi = zr + m;
    const int* rev = indexWork;

    for (size_t j = 0; j < m; ++j)
    {
        const size_t r = (size_t)rev[j];
        zr[j] = (double)data[2 * r];
        zi[j] = (double)data[2 * r + 1];
    }

    complexTransform();

    const double* splitCos = tables + 2 * m;
    const double* splitSin = splitCos + m / 2 + 1;

    re[0] = (float)(zr[0] + zi[0]);
    im[0] = 0.0f;
    re[m] = (float)(zr[0] - zi[0]);
    im[m] = 0.0f;

    // Bins k and m - k come from the same pair of complex values.
    for (size_t k = 1; k <= m / 2; ++k)
    {
        const size_t q = m - k;
        const double ar = zr[k], ai = zi[k];
        const double br = zr[q], bi = zi[q];

        const double evenR = 0.5 * (ar + br), evenI = 0.5 * (ai - bi);
        const double oddR = 0.5 * (ai + bi), oddI = -0.5 * (ar - br);

        const double c = splitCos[k], s = splitSin[k];
        // W^k = c - i s; W^(m-k) = -c - i s
        const double tr = c * oddR + s * oddI;
        const double ti = c * oddI - s * oddR;

        re[k] = (float)(evenR + tr);
        im[k] = (float)(evenI + ti);
        // Bin m - k is the conjugate of bin k + m, which is even - W^k odd.
        re[q] = (float)(evenR - tr);
        im[q] = (float)(ti - evenI);
    }
}

void OouraFFT::ifft (float* data, const float* re, const float* im)
{
    const size_t n = size;
    if (n == 0)
    {
        data[0] = 0.0f;
        return;
    }

    const size_t m = n / 2;
    double* zr = work.get();
    double* zi = zr + m;
    const int* rev = indexWork;
    const double* splitCos = tables + 2 * m;
    const double* splitSin = splitCos + m / 2 + 1;

    // Twice the spectrum of the complex sequence even + i odd, conjugated so that the forward
    // transform inverts it; placed in bit-reversed order.
    {
        const double x0 = re[0], xm = re[m];
        const size_t p = (size_t)rev[0];
        zr[p] = x0 + xm;
        zi[p] = -(x0 - xm);
    }

    for (size_t k = 1; k <= m / 2; ++k)
    {
        const size_t q = m - k;
        const double xr = re[k], xi = im[k];
        const double yr = re[q], yi = im[q];
        const double c = splitCos[k], s = splitSin[k];

        {
            const double ar = xr + yr, ai = xi - yi;
            const double br = xr - yr, bi = xi + yi;
            const double fr = br * c - bi * s, fi = br * s + bi * c;
            const size_t p = (size_t)rev[k];
            zr[p] = ar - fi;
            zi[p] = -(ai + fr);
        }

        if (q != k)
        {
            // The same for bin m - k, whose partner is bin k; W^-(m-k) = -c + i s.
            const double ar = yr + xr, ai = yi - xi;
            const double br = yr - xr, bi = yi + xi;
            const double fr = -br * c - bi * s, fi = br * s - bi * c;
            const size_t p = (size_t)rev[q];
            zr[p] = ar - fi;
            zi[p] = -(ai + fr);
        }
    }

    complexTransform();

    const double scale = 1.0 / (double)n;
    for (size_t j = 0; j < m; ++j)
    {
        data[2 * j] = (float)(zr[j] * scale);
        data[2 * j + 1] = (float)(-zi[j] * scale);
    }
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
