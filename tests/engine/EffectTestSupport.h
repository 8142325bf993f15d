/*
 * Shared helpers for the effect tests: ramped mix and enable controls, a driver that calls an
 * effect's process block by block with both channels and both ramps, a sine generator and two
 * output checks. Effects process in place, so runEffect overwrites the vectors it is given.
 */
#pragma once

#include "strata/dsp/LinearRamp.h"

#include <cmath>
#include <vector>

// Mix and enable ramps standing in for the processor's parameter objects.
struct EffectControls
{
    strata::LinearRamp mix;
    strata::LinearRamp enable;

    // Values are set without a ramp so the first block already sees them.
    EffectControls (float mixValue, float enableValue)
    {
        mix.setValueWithoutRamp (mixValue);
        enable.setValueWithoutRamp (enableValue);
    }
};

// Runs a stereo effect over two signals in blocks.
template <typename Effect>
void runEffect (Effect& effect, std::vector<float>& left, std::vector<float>& right, EffectControls& controls,
                int blockSize = 256)
{
    // The block count comes from left alone, so right must be at least as long.
    const int n = (int) left.size();
    for (int start = 0; start < n; start += blockSize)
    {
        // The final block takes whatever remains, which can be shorter than blockSize.
        const int count = std::min (blockSize, n - start);
        effect.process (left.data() + start, right.data() + start, count, controls.mix, controls.enable);
    }
}

inline std::vector<float> sine (double hz, double sampleRate, int n, float amplitude = 0.5f)
{
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * i / sampleRate);
    return out;
}

// Largest absolute difference between neighbouring samples, used to detect clicks. Fewer than two
// samples give 0.
inline float largestStep (const std::vector<float>& x)
{
    float step = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

// NaN and infinities fail the isfinite test, so one bad sample fails the whole buffer.
inline bool finiteAndBounded (const std::vector<float>& x, float bound)
{
    for (float v : x)
        if (! std::isfinite (v) || std::abs (v) > bound)
            return false;
    return true;
}
