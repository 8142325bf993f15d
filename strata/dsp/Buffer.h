#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace strata
{

namespace details
{
// Zeroed memory, 16-byte aligned. Large blocks are mapped from the system, whose pages cost no
// resident memory until they are written, unless `resident` asks for them all at once: one system
// call instead of a page fault per page, which matters where faults are dear (virtual machines
// take tens of microseconds for each). Throws std::bad_alloc.
void* allocateZeroed (size_t bytes, bool& mapped, bool resident = false);
void releaseZeroed (void* memory, size_t bytes, bool mapped) noexcept;
} // namespace details

// An owned array whose memory is 16-byte aligned (the spectrum arithmetic loads four floats at
// a time), zeroed when allocated. Allocation failure throws std::bad_alloc and leaves the buffer
// empty.
template <typename T> class Buffer
{
public:
    Buffer() = default;
    Buffer (const Buffer&) = delete;
    Buffer& operator= (const Buffer&) = delete;
    virtual ~Buffer() { release(); }

    void resizeAndZero (uint64_t n) { resize (n, false); }

    // Zeroed and paged in now, for memory that is about to be used: the audio thread's first
    // calls then meet no page faults.
    void resizeResident (uint64_t n) { resize (n, true); }

    void zero() noexcept
    {
        if (count != 0)
            std::fill (data, data + count, T());
    }

    void release() noexcept
    {
        if (data != nullptr)
            details::releaseZeroed (data, (size_t)count * sizeof (T), mapped);
        data = nullptr;
        count = 0;
        mapped = false;
    }

    void swapWith (Buffer& other) noexcept
    {
        std::swap (data, other.data);
        std::swap (count, other.count);
        std::swap (mapped, other.mapped);
    }

    // Copies as many elements as both buffers hold.
    void copyFrom (const Buffer& other) noexcept
    {
        const auto n = std::min (count, other.count);
        if (n != 0)
            std::copy (other.data, other.data + n, data);
    }

    bool isEmpty() const noexcept { return count == 0; }

    T* data = nullptr;
    uint64_t count = 0;

private:
    void resize (uint64_t n, bool resident)
    {
        if (n == count)
        {
            zero();
            return;
        }

        release();
        if (n == 0)
            return;
        data = static_cast<T*> (details::allocateZeroed ((size_t)n * sizeof (T), mapped, resident));
        count = n;
    }

    bool mapped = false;
};

} // namespace strata
