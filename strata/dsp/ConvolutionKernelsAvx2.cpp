// Compiles the shared kernel bodies into namespace avx2 and exposes their table.
#define NACRE_KERNEL_NAMESPACE avx2
#include "strata/dsp/ConvolutionKernelsBody.h"

namespace strata::details
{
const ConvolutionKernels& avx2ConvolutionKernels() noexcept
{
    return avx2::kernels;
}
} // namespace strata::details
