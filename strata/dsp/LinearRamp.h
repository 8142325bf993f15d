#pragma once

#include <cmath>
#include <cstdint>

namespace strata
{

// A value that glides to a new target in a fixed number of advances. Plain record: users
// advance it themselves once per sample frame, and some write its fields directly.
struct LinearRamp
{
    double sampleRate = 44100.0;
    float current = 0.01f;
    float target = 0.01f;
    float step = 0.0f;
    int32_t countdown = -1;
    int32_t length = 441;

    void setTarget (float v) noexcept
    {
        // NaN != NaN, so a NaN target always restarts the ramp.
        if (v == target)
            return;

        target = v;
        countdown = length;

        if (length >= 1)
            step = (target - current) / (float) length;
        else
            current = v;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = (countdown == 0) ? target : current + step;
        return current;
    }

    void setValueWithoutRamp (float v) noexcept
    {
        current = target = v;
        countdown = -1;
    }

    void reset (double newSampleRate, double seconds) noexcept
    {
        sampleRate = newSampleRate;
        length = (int32_t) std::floor (seconds * newSampleRate);
        current = target;
        countdown = -1;
    }

    bool isRunning() const noexcept { return countdown > 0; }
};

} // namespace strata
