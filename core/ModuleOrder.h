#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The effect chain's order: the effect id (0 echo, 1 drive, 2 phaser, 3 spring) at each chain
// position. The routing window and state loads write it, the audio thread copies it before each
// block's effect loop. It travels as one atomic word and holds each effect exactly once, so a block
// never runs a half-written order (one effect twice, another skipped).
class ModuleOrder
{
public:
    static constexpr int numModules = 4;
    using Order = std::array<int, numModules>;
    static constexpr Order defaultOrder{0, 1, 2, 3};

    static constexpr bool isPermutation (const Order& order) noexcept
    {
        bool used[numModules]{};
        for (const int id : order)
        {
            if (id < 0 || id >= numModules || used[id])
                return false;
            used[id] = true;
        }
        return true;
    }

    // Any thread. An order that is not each effect once is refused (false) and the previous one kept.
    bool store (const Order& order) noexcept
    {
        if (!isPermutation (order))
            return false;
        word.store (pack (order), std::memory_order_release);
        return true;
    }

    // Any thread, the audio thread included: never waits, never allocates.
    Order load() const noexcept { return unpack (word.load (std::memory_order_acquire)); }
    int operator[] (int position) const noexcept { return load()[(size_t)position]; }

private:
    static constexpr uint32_t pack (const Order& order) noexcept
    {
        uint32_t packed = 0;
        for (int position = 0; position < numModules; ++position)
            packed |= (uint32_t)order[(size_t)position] << (8 * position);
        return packed;
    }

    static constexpr Order unpack (uint32_t packed) noexcept
    {
        Order order{};
        for (int position = 0; position < numModules; ++position)
            order[(size_t)position] = (int)((packed >> (8 * position)) & 0xffu);
        return order;
    }

    std::atomic<uint32_t> word{pack (defaultOrder)};
    static_assert (std::atomic<uint32_t>::is_always_lock_free);
};
