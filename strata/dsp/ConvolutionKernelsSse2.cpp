// Compiles the shared kernel body as sse2 and returns its kernel table.
#define NACRE_KERNEL_NAMESPACE sse2
#include "strata/dsp/ConvolutionKernelsBody.h"

namespace strata::details
{
const ConvolutionKernels& sse2ConvolutionKernels() noexcept
{
    return sse2::kernels;
}
} // namespace strata::details
