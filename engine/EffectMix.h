#pragma once

#include "strata/dsp/LinearRamp.h"

// Shared pieces of the effect modules' process calls.
namespace effectmix
{

// How a module runs a block, decided by its enable parameter's ramp.
enum class Branch
{
    crossfade, // the enable ramp is running: the output is faded against the dry input
    plain,     // enabled and resting
    off        // disabled and resting: nothing runs, nothing advances
};

inline Branch chooseBranch (const strata::LinearRamp& enable) noexcept
{
    if (enable.isRunning())
        return Branch::crossfade;
    return enable.target > 0.0f ? Branch::plain : Branch::off;
}

// Echo and phaser law: both gains stay at 1 around the middle and fall off towards each end.
inline float dryGain (float mix) noexcept { return mix > 0.5f ? 1.8f * (1.0f - mix) : 1.0f; }
inline float wetGain (float mix) noexcept { return mix < 0.5f ? 1.8f * mix : 1.0f; }

// One output sample of the echo and phaser: wet and dry by their gains, faded against the dry input
// by the enable ramp's value e while that ramp runs.
inline float mixOutput (float wet, float dry, float wetGainValue, float dryGainValue, Branch branch, float e) noexcept
{
    const float out = wet * wetGainValue + dry * dryGainValue;
    return branch == Branch::crossfade ? out * e + dry * (1.0f - e) : out;
}

} // namespace effectmix
