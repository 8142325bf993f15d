/*
 * Provides the zero-filled memory behind Buffer. Requests of 16 KiB or more first try an anonymous
 * private mapping, whose pages the system hands out already zeroed; smaller requests, or a failed
 * mapping, use 16-byte-aligned operator new and memset. The mapped flag records which path was
 * used, so release calls the matching function.
 */
#include "strata/dsp/Buffer.h"

#include <cstring>
#include <new>
#include <sys/mman.h>

namespace strata::details
{

void* allocateZeroed (size_t bytes, bool& mapped, bool resident)
{
    // Mapped blocks waste at most a page; below this the heap serves better.
    constexpr size_t mappingThreshold = 16 * 1024;
    if (bytes >= mappingThreshold)
    {
        void* memory = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | (resident ? MAP_POPULATE : 0), -1, 0);
        // A failed mapping falls back to the heap instead of throwing.
        if (memory != MAP_FAILED)
        {
            mapped = true;
            return memory;
        }
    }

    mapped = false;
    void* memory = ::operator new (bytes, std::align_val_t (16));
    std::memset (memory, 0, bytes);
    return memory;
}

void releaseZeroed (void* memory, size_t bytes, bool mapped) noexcept
{
    if (mapped)
        ::munmap (memory, bytes);
    else
        ::operator delete (memory, std::align_val_t (16));
}

} // namespace strata::details
