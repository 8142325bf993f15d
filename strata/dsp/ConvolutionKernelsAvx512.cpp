// Compiles the shared kernel bodies into namespace avx512 and exposes their table.
#define NACRE_KERNEL_NAMESPACE avx512
#include "strata/dsp/ConvolutionKernelsBody.h"

namespace strata::details
{
const ConvolutionKernels& avx512ConvolutionKernels() noexcept
{
    return avx512::kernels;
}
} // namespace strata::details
