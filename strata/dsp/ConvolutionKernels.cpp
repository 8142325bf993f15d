/*
 * Chooses which instruction-set build of the convolution kernels the process uses. A
 * function-local Selection probes the processor on first use and starts with the fastest supported
 * path. setConvolutionPath checks support, then stores the new path and its kernel table. Readers
 * load each of the two atomics on its own with relaxed ordering.
 */
#include "strata/dsp/ConvolutionKernels.h"

#include <atomic>
#include <initializer_list>

namespace strata::details
{

namespace
{
const ConvolutionKernels& kernelsOf (ConvolutionPath path) noexcept
{
    switch (path)
    {
    case ConvolutionPath::avx512:
        return avx512ConvolutionKernels();
    case ConvolutionPath::avx2:
        return avx2ConvolutionKernels();
    case ConvolutionPath::sse2:
        // Both sse2 and any value outside the enum fall through to the SSE2 table.
        break;
    }
    return sse2ConvolutionKernels();
}

struct Selection
{
    std::atomic<const ConvolutionKernels*> kernels;
    std::atomic<ConvolutionPath> path;

    Selection() : kernels (&kernelsOf (fastestConvolutionPath())), path (fastestConvolutionPath()) {}
};

Selection& selection() noexcept
{
    // Constructed once, on the first call from any thread.
    static Selection chosen;
    return chosen;
}
} // namespace

bool isSupported (ConvolutionPath path) noexcept
{
    // Fills in the processor data that __builtin_cpu_supports reads, so the checks also work when
    // run during static initialisation.
    __builtin_cpu_init();
    switch (path)
    {
    case ConvolutionPath::sse2:
        return true;
    case ConvolutionPath::avx2:
        return __builtin_cpu_supports ("avx2");
    case ConvolutionPath::avx512:
        // The AVX-512 path also requires AVX2.
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx2");
    }
    return false;
}

ConvolutionPath fastestConvolutionPath() noexcept
{
    for (auto path : {ConvolutionPath::avx512, ConvolutionPath::avx2})
        if (isSupported (path))
            return path;
    return ConvolutionPath::sse2;
}

const ConvolutionKernels& convolutionKernels() noexcept
{
    return *selection().kernels.load (std::memory_order_relaxed);
}

ConvolutionPath getConvolutionPath() noexcept
{
    return selection().path.load (std::memory_order_relaxed);
}

bool setConvolutionPath (ConvolutionPath path) noexcept
{
    if (!isSupported (path))
        return false;
    selection().path.store (path, std::memory_order_relaxed);
    selection().kernels.store (&kernelsOf (path), std::memory_order_relaxed);
    return true;
}

} // namespace strata::details
