// The bodies of the convolution kernels, included once by each instruction-set file, which the
// build compiles with its own target flags and without contraction into fused multiply-adds.
// Plain loops over restrict-qualified arrays: the compiler vectorises them as wide as the target
// allows, and element-wise arithmetic rounds the same at every width.
#pragma once

#include "strata/dsp/ConvolutionKernels.h"

#include <algorithm>

namespace strata::details::NACRE_KERNEL_NAMESPACE
{
namespace
{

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
