#pragma once

namespace strata
{

// The one rule for the host sample rates everything here runs at. A rate outside it (zero, negative,
// not a number, infinite or absurd) is no host's: the processor keeps the rate it has, and a part
// prepared on its own keeps its rate or takes the default one. The top keeps every ramp length and
// delay in samples countable.
constexpr double lowestSampleRate = 1000.0;
constexpr double highestSampleRate = 1536000.0;
constexpr double defaultSampleRate = 44100.0;

constexpr bool isUsableSampleRate (double rate) noexcept
{
    // Written so that NaN fails.
    return rate >= lowestSampleRate && rate <= highestSampleRate;
}

constexpr double usableSampleRateOr (double rate, double fallback) noexcept
{
    return isUsableSampleRate (rate) ? rate : fallback;
}

} // namespace strata
