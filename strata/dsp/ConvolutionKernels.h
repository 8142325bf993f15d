#pragma once

#include <cstddef>
#include <cstdint>

namespace strata::details
{

// The convolvers' hot loops, built once per instruction set and chosen at run time. Every path
// does the same arithmetic in the same order (no fused multiply-add), so they give identical
// results; the wider ones only do more elements at a time.
enum class ConvolutionPath
{
    sse2,
    avx2,
    avx512
};

struct ConvolutionKernels
{
    // re += a * b element-wise complex: below length rounded down to four, re = (re + ar br) - ai bi
    // and im = (im + ar bi) + ai br; the last one to three elements as re += ar br - ai bi and
    // im += ar bi + ai br.
    void (*multiplyAccumulate) (float* re, float* im, const float* aRe, const float* aIm, const float* bRe,
                                const float* bIm, int length) noexcept;

    // multiplyAccumulate of count spectrum pairs in order: pair p is a = first + p * 2 * stride and
    // b = ring + ((firstSlot + p) mod ringSize) * 2 * stride, each spectrum's real part followed by
    // its imaginary part stride floats later.
    void (*multiplyAccumulateRing) (float* re, float* im, const float* first, const float* ring, uint64_t stride,
                                    int ringSize, int firstSlot, int count, int length) noexcept;

    // The real FFT of n = 2 m points through an m-point complex transform in double precision
    // (work holds 2 m doubles; rev and tables as OouraFFT builds them).
    void (*forward) (size_t m, double* work, const int* rev, const double* tables, const float* data, float* re,
                     float* im) noexcept;
    void (*inverse) (size_t m, double* work, const int* rev, const double* tables, float* data, const float* re,
                     const float* im) noexcept;
};

const ConvolutionKernels& sse2ConvolutionKernels() noexcept;
const ConvolutionKernels& avx2ConvolutionKernels() noexcept;
const ConvolutionKernels& avx512ConvolutionKernels() noexcept;

bool isSupported (ConvolutionPath path) noexcept;
ConvolutionPath fastestConvolutionPath() noexcept;

// The kernels every convolver and FFT uses from its next call on; the fastest path this processor
// runs unless chosen otherwise.
const ConvolutionKernels& convolutionKernels() noexcept;
ConvolutionPath getConvolutionPath() noexcept;
// For comparisons and tests. Returns false, changing nothing, when this processor cannot run it.
bool setConvolutionPath (ConvolutionPath path) noexcept;

} // namespace strata::details
