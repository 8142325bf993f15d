/*
 * Checks that strata::Buffer::resizeAndZero leaves a large allocation mostly without resident
 * pages, while resizeResident touches every page. Resident pages are counted with mincore. Both
 * kinds of allocation, and a small heap one that must also be 16-byte aligned, read back as zero.
 */
#include "strata/dsp/Buffer.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
// Pages of the buffer that are resident, out of all of its pages.
std::pair<size_t, size_t> residentPages (const strata::Buffer<float>& buffer)
{
    const auto pageSize = (size_t)::sysconf (_SC_PAGESIZE);
    // mincore needs a page-aligned start, so the data pointer is rounded down to its page.
    const auto start = reinterpret_cast<uintptr_t> (buffer.data) & ~(uintptr_t)(pageSize - 1);
    const auto end = reinterpret_cast<uintptr_t> (buffer.data + buffer.count);
    const size_t pages = (end - start + pageSize - 1) / pageSize;
    std::vector<unsigned char> flags (pages);
    // If mincore fails, no pages are reported resident. That passes the lazy check but fails the
    // resident one.
    if (::mincore (reinterpret_cast<void*> (start), end - start, flags.data()) != 0)
        return {0, pages};
    // Bit 0 of each mincore byte marks a resident page.
    return {(size_t)std::count_if (flags.begin(), flags.end(), [] (unsigned char f) { return (f & 1) != 0; }), pages};
}

bool allZero (const strata::Buffer<float>& buffer)
{
    return std::all_of (buffer.data, buffer.data + buffer.count, [] (float x) { return x == 0.0f; });
}
} // namespace

TEST (Buffer, LargeBuffersArePagedInOnlyWhenAskedToBe)
{
    // 256·1024 floats of 4 bytes each make 1 MiB.
    constexpr uint64_t size = 256 * 1024; // a megabyte: mapped from the system

    strata::Buffer<float> lazy, resident;
    lazy.resizeAndZero (size);
    resident.resizeResident (size);
    ASSERT_TRUE (allZero (resident));

    const auto [lazyIn, lazyPages] = residentPages (lazy);
    EXPECT_LT (lazyIn, lazyPages / 2) << "untouched memory costs nothing until it is written";
    const auto [residentIn, residentPagesTotal] = residentPages (resident);
    EXPECT_EQ (residentIn, residentPagesTotal) << "the audio thread must not meet page faults";
    // The lazy buffer is read only after its pages are counted, since reading it could page it in.
    ASSERT_TRUE (allZero (lazy));

    // The same size again zeroes what is there; small buffers come from the heap, zeroed.
    std::fill (resident.data, resident.data + size, 1.0f);
    // Resizing to the same size must zero the existing contents, which were just filled with ones.
    resident.resizeResident (size);
    EXPECT_TRUE (allZero (resident));
    strata::Buffer<float> small;
    small.resizeResident (8);
    EXPECT_TRUE (allZero (small));
    EXPECT_EQ (reinterpret_cast<uintptr_t> (small.data) % 16, 0u);
}
