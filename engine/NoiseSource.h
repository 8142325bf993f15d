#pragma once

#include <cmath>
#include <cstdint>

// Shift-register noise clocked at about 40 kHz, smoothed by two one-pole low-passes; added to the
// oscillator before the filter.
class NoiseSource
{
public:
    static constexpr int blockSize = 16;

    void init() noexcept
    {
        shiftRegister = 0x11111111u;
        rate = 44100.0f;
        smoothing = 0.6f;
        lowPass1 = lowPass2 = 0.0f;
        clock = 0;
        clockIncrement = 0xE8331500u;
        value = 0.0f;
    }

    void prepare (float sampleRate) noexcept
    {
        rate = sampleRate;
        smoothing = 1.0f - std::pow (0.4f, 44100.0f / rate);
        lowPass1 = lowPass2 = 0.0f;
        if (rate > 40000.0f)
            clockIncrement = (uint32_t)(4294967296.0f * 40000.0f / rate);
        else
            clockIncrement = 0xFFFFFFFFu;
    }

    void render (float* block, bool add, float level) noexcept
    {
        for (int i = 0; i < blockSize; ++i)
        {
            clock += clockIncrement;
            if (clock < clockIncrement)
            {
                const bool topBit = (shiftRegister & 0x80000000u) != 0;
                shiftRegister = (shiftRegister << 1) ^ (topBit ? 0x46000001u : 0u);
                value = topBit ? level : -level;
            }
            lowPass1 += (value - lowPass1) * smoothing;
            lowPass2 += (lowPass1 - lowPass2) * smoothing;
            block[i] = add ? block[i] + lowPass2 : lowPass2;
        }
    }

    uint32_t getClockIncrement() const noexcept { return clockIncrement; }
    uint32_t getShiftRegister() const noexcept { return shiftRegister; }

    // State, public so that the vector voice path can run several voices side by side; it moves the whole object
    // as one record of eight words.
    uint32_t shiftRegister = 0x11111111u;
    float rate = 44100.0f;
    float smoothing = 0.6f;
    float lowPass1 = 0.0f, lowPass2 = 0.0f;
    uint32_t clock = 0;
    uint32_t clockIncrement = 0xE8331500u;
    float value = 0.0f;
};
