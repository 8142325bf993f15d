#pragma once

#include <cstdint>

// The keys held down, in press order (most recent last), with a bit per note for quick membership tests.
struct HeldNotes
{
    static constexpr int maxListed = 127;

    int count = 0;
    uint64_t mask[2]{};
    uint8_t list[128]{};

    bool contains (int note) const noexcept { return (mask[(note >> 6) & 1] >> (note & 63)) & 1u; }

    void add (int note) noexcept
    {
        note &= 0x7f;
        remove (note, false);
        mask[note >> 6] |= uint64_t (1) << (note & 63);
        // A note pressed while the list is full is set in the mask but not listed.
        if (count < maxListed)
            list[count++] = (uint8_t)note;
    }

    void remove (int note) noexcept { remove (note, true); }

    void clear() noexcept
    {
        count = 0;
        mask[0] = mask[1] = 0;
    }

    // The most recently pressed note still held, or −1.
    int last() const noexcept { return count > 0 ? list[count - 1] : -1; }

    int lowest() const noexcept
    {
        for (int n = 0; n < 128; ++n)
            if (contains (n))
                return n;
        return -1;
    }

    int highest() const noexcept
    {
        for (int n = 127; n >= 0; --n)
            if (contains (n))
                return n;
        return -1;
    }

private:
    void remove (int note, bool clearBit) noexcept
    {
        note &= 0x7f;
        if (clearBit)
            mask[note >> 6] &= ~(uint64_t (1) << (note & 63));
        for (int i = 0; i < count; ++i)
        {
            if (list[i] == note)
            {
                for (int k = i + 1; k < count; ++k)
                    list[k - 1] = list[k];
                --count;
                break;
            }
        }
        if (clearBit && count == 0)
            mask[0] = mask[1] = 0;
    }
};
