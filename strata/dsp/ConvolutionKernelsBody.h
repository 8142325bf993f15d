// The bodies of the convolution kernels, included once by each instruction-set file, which the
// build compiles with its own target flags and without contraction into fused multiply-adds.
// Plain loops over restrict-qualified arrays: the compiler vectorises them as wide as the target
// allows, and element-wise arithmetic rounds the same at every width.
#pragma once

#include "strata/dsp/ConvolutionKernels.h"

#include <algorithm>
#include <cstring>

namespace strata::details::NACRE_KERNEL_NAMESPACE
{
namespace
{
// Four lanes of the split steps at a time; vector extensions compute element by element as the
// scalar code does, at whatever width the target gives them.
typedef double Doubles __attribute__ ((vector_size (32)));
typedef float Floats __attribute__ ((vector_size (16)));

Doubles reversed (Doubles v) noexcept
{
    return Doubles{v[3], v[2], v[1], v[0]};
}

Doubles loadDoubles (const double* p) noexcept
{
    Doubles v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// p[0..3] with the lanes reversed: the values at p[3], p[2], p[1], p[0].
Doubles loadDoublesReversed (const double* p) noexcept
{
    return reversed (loadDoubles (p));
}

Doubles loadFloats (const float* p, bool reverse) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof (v));
    const auto wide = __builtin_convertvector(v, Doubles);
    return reverse ? reversed (wide) : wide;
}

void storeFloats (float* p, Doubles v, bool reverse) noexcept
{
    if (reverse)
        v = reversed (v);
    const auto narrow = __builtin_convertvector(v, Floats);
    std::memcpy (p, &narrow, sizeof (narrow));
}

void multiplyAccumulateWide (float* __restrict re, float* __restrict im, const float* __restrict aRe,
                             const float* __restrict aIm, const float* __restrict bRe, const float* __restrict bIm,
                             int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        re[i] = (re[i] + aRe[i] * bRe[i]) - aIm[i] * bIm[i];
        im[i] = (im[i] + aRe[i] * bIm[i]) + aIm[i] * bRe[i];
    }
}

void multiplyAccumulateRest (float* re, float* im, const float* aRe, const float* aIm, const float* bRe,
                             const float* bIm, int from, int length) noexcept
{
    for (int i = from; i < length; ++i)
    {
        re[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
        im[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}

void multiplyAccumulate (float* re, float* im, const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                         int length) noexcept
{
    if (length <= 0)
        return;
    const int wide = length & ~3;
    multiplyAccumulateWide (re, im, aRe, aIm, bRe, bIm, wide);
    multiplyAccumulateRest (re, im, aRe, aIm, bRe, bIm, wide, length);
}

void multiplyAccumulateRing (float* re, float* im, const float* first, const float* ring, uint64_t stride, int ringSize,
                             int firstSlot, int count, int length) noexcept
{
    if (length <= 0 || count <= 0 || ringSize <= 0)
        return;

    const uint64_t step = 2 * stride;
    const int wide = length & ~3;
    // The sums stay in the first-level cache while every pair passes over one stretch of them.
    constexpr int stretch = 1024;

    for (int from = 0; from < wide; from += stretch)
    {
        const int n = std::min (stretch, wide - from);
        int slot = firstSlot % ringSize;
        for (int p = 0; p < count; ++p)
        {
            const float* a = first + (uint64_t)p * step + from;
            const float* b = ring + (uint64_t)slot * step + from;
            multiplyAccumulateWide (re + from, im + from, a, a + stride, b, b + stride, n);
            slot = slot + 1 == ringSize ? 0 : slot + 1;
        }
    }

    if (wide < length)
    {
        int slot = firstSlot % ringSize;
        for (int p = 0; p < count; ++p)
        {
            const float* a = first + (uint64_t)p * step;
            const float* b = ring + (uint64_t)slot * step;
            multiplyAccumulateRest (re, im, a, a + stride, b, b + stride, wide, length);
            slot = slot + 1 == ringSize ? 0 : slot + 1;
        }
    }
}

// One decimation-in-time stage pair of half-size h over m points.
void butterflies (double* __restrict ar, double* __restrict ai, double* __restrict br, double* __restrict bi,
                  const double* __restrict c, const double* __restrict s, size_t h) noexcept
{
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

// In-place decimation-in-time transform of m points whose input is in bit-reversed order,
// with the negative exponent. The first two stages need no multiplications and run as one
// radix-4 pass.
void complexTransform (size_t m, double* xr, double* xi, const double* tables) noexcept
{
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
        for (size_t g = 0; g < m; g += 2 * h)
            butterflies (xr + g, xi + g, xr + g + h, xi + g + h, cosTable + h, sinTable + h, h);
}

// Bins k and m - k of the real spectrum for k in [from, to), from the complex transform of the
// even and odd samples.
void splitForward (const double* __restrict zr, const double* __restrict zi, const double* __restrict splitCos,
                   const double* __restrict splitSin, float* __restrict re, float* __restrict im, size_t m, size_t from,
                   size_t to) noexcept
{
    size_t k = from;
    for (; k + 4 <= to; k += 4)
    {
        // Lanes k .. k + 3 and their partners m - k .. m - k - 3.
        const size_t q = m - k - 3;
        const Doubles ar = loadDoubles (zr + k), ai = loadDoubles (zi + k);
        const Doubles br = loadDoublesReversed (zr + q), bi = loadDoublesReversed (zi + q);

        const Doubles evenR = 0.5 * (ar + br), evenI = 0.5 * (ai - bi);
        const Doubles oddR = 0.5 * (ai + bi), oddI = -0.5 * (ar - br);

        const Doubles c = loadDoubles (splitCos + k), s = loadDoubles (splitSin + k);
        const Doubles tr = c * oddR + s * oddI;
        const Doubles ti = c * oddI - s * oddR;

        storeFloats (re + k, evenR + tr, false);
        storeFloats (im + k, evenI + ti, false);
        storeFloats (re + q, evenR - tr, true);
        storeFloats (im + q, ti - evenI, true);
    }

    for (; k < to; ++k)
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

void forward (size_t m, double* work, const int* rev, const double* tables, const float* data, float* re,
              float* im) noexcept
{
    double* zr = work;
    double* zi = zr + m;

    for (size_t j = 0; j < m; ++j)
    {
        const size_t r = (size_t)rev[j];
        zr[j] = (double)data[2 * r];
        zi[j] = (double)data[2 * r + 1];
    }

    complexTransform (m, zr, zi, tables);

    const double* splitCos = tables + 2 * m;
    const double* splitSin = splitCos + m / 2 + 1;

    re[0] = (float)(zr[0] + zi[0]);
    im[0] = 0.0f;
    re[m] = (float)(zr[0] - zi[0]);
    im[m] = 0.0f;

    // Bins k and m - k come from the same pair of complex values; the middle bin is its own pair.
    const size_t half = m / 2;
    if (half >= 1)
    {
        splitForward (zr, zi, splitCos, splitSin, re, im, m, 1, half);
        splitForward (zr, zi, splitCos, splitSin, re, im, m, half, half + 1);
    }
}

void inverse (size_t m, double* work, const int* rev, const double* tables, float* data, const float* re,
              const float* im) noexcept
{
    double* zr = work;
    double* zi = zr + m;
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

    size_t k = 1;
    for (; k + 4 <= m / 2; k += 4)
    {
        // Lanes k .. k + 3 and their partners m - k .. m - k - 3, none of them the middle bin.
        const size_t q = m - k - 3;
        const Doubles xr = loadFloats (re + k, false), xi = loadFloats (im + k, false);
        const Doubles yr = loadFloats (re + q, true), yi = loadFloats (im + q, true);
        const Doubles c = loadDoubles (splitCos + k), s = loadDoubles (splitSin + k);

        const Doubles ar = xr + yr, ai = xi - yi;
        const Doubles br = xr - yr, bi = xi + yi;
        const Doubles fr = br * c - bi * s, fi = br * s + bi * c;
        const Doubles lowR = ar - fi, lowI = -(ai + fr);

        const Doubles ar2 = yr + xr, ai2 = yi - xi;
        const Doubles br2 = yr - xr, bi2 = yi + xi;
        const Doubles fr2 = -br2 * c - bi2 * s, fi2 = br2 * s - bi2 * c;
        const Doubles highR = ar2 - fi2, highI = -(ai2 + fr2);

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto p = (size_t)rev[k + (size_t)lane];
            zr[p] = lowR[lane];
            zi[p] = lowI[lane];
            const auto pq = (size_t)rev[m - k - (size_t)lane];
            zr[pq] = highR[lane];
            zi[pq] = highI[lane];
        }
    }

    for (; k <= m / 2; ++k)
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

    complexTransform (m, zr, zi, tables);

    const double scale = 1.0 / (double)(2 * m);
    for (size_t j = 0; j < m; ++j)
    {
        data[2 * j] = (float)(zr[j] * scale);
        data[2 * j + 1] = (float)(-zi[j] * scale);
    }
}

} // namespace

const ConvolutionKernels kernels{multiplyAccumulate, multiplyAccumulateRing, forward, inverse};

} // namespace strata::details::NACRE_KERNEL_NAMESPACE
