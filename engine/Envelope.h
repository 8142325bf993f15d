#pragma once

#include <cmath>

// The voice ADSR envelopes advance once per 16-sample control block. Stages: 0 idle, 1 fast damp,
// 2 release, 3 decay/sustain, 4 jump to sustain, 5 attack, 6 attack start.
namespace Envelope
{
enum Stage : int
{
    idle = 0,
    fastDamp = 1,
    release = 2,
    decaySustain = 3,
    jumpToSustain = 4,
    attack = 5,
    attackStart = 6
};

struct Coefficients
{
    float attack = 1.0f;
    float decay = 1.0f;
    float sustain = 0.0f;
    float release = 0.0f;
};

// Envelope time in seconds for a setting 0..10, interpolated in an 11-point table.
inline float timeForValue (float value) noexcept
{
    static constexpr float times[11] = {0.00045f, 0.0025f, 0.0078f, 0.025f, 0.077f, 0.24f,
                                        0.44f,    0.814f,  1.5f,    2.5f,   4.2f};
    if (!(value > 0.0f))
        return times[0];
    if (value >= 10.0f)
        return times[10];
    const int k = (int)value;
    return times[k] + (times[k + 1] - times[k]) * (value - (float)k);
}

// Per-block factor that halves a distance every timeForValue (value) seconds.
inline float halvingFactor (float value, float sampleRate) noexcept
{
    return std::exp2 (-16.0f / (sampleRate * timeForValue (value)));
}

inline float attackCoefficient (float value, float sampleRate) noexcept
{
    return 1.0f - halvingFactor (value, sampleRate) * std::fmin (value, 1.0f);
}

inline float decayCoefficient (float value, float sampleRate) noexcept
{
    return 1.0f - halvingFactor (value, sampleRate);
}

inline float sustainLevel (float value) noexcept
{
    return value * 0.1f;
}

inline float releaseCoefficient (float value, float sampleRate) noexcept
{
    return halvingFactor (value, sampleRate);
}

// One control block of one envelope; returns the new level.
inline float step (int& stage, float& level, const Coefficients& c) noexcept
{
    switch (stage)
    {
    case fastDamp:
        level *= 0.98f;
        if (level < 0.00001f)
        {
            stage = idle;
            level = 0.0f;
        }
        break;
    case release:
        level *= c.release;
        if (level < 0.00001f)
        {
            stage = idle;
            level = 0.0f;
        }
        break;
    case jumpToSustain:
        level = c.sustain;
        stage = decaySustain;
        [[fallthrough]];
    case decaySustain:
        level += (c.sustain - level) * c.decay;
        break;
    case attackStart:
        stage = attack;
        [[fallthrough]];
    case attack:
        level += (2.0f - level) * c.attack;
        if (level > 1.0f)
        {
            level = 1.0f;
            stage = decaySustain;
        }
        break;
    default:
        break;
    }
    return level;
}
} // namespace Envelope
