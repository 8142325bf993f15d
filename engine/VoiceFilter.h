#pragma once

// The voice's resonant four-stage low-pass: soft-clipped input and first three stages, feedback
// from the fourth, and per-sample smoothing of feedback, stage coefficient and output gain.
class VoiceFilter
{
public:
    static constexpr int blockSize = 16;

    // Stage coefficient for normalised cutoffs i / 1024, i = 0..256 (up to a quarter of the rate).
    struct CoefficientTable
    {
        static constexpr int size = 257;
        float values[size];
        static const CoefficientTable& get() noexcept;

    private:
        CoefficientTable() noexcept;
    };

    static float clip (float v) noexcept
    {
        // Branch-free so that the scalar and the four-voice filter give identical results.
        const float clamped = v < lowerKneeEnd ? lowerKneeEnd : (v > upperKneeEnd ? upperKneeEnd : v);
        const float over = clamped - upperThreshold > 0.0f ? clamped - upperThreshold : 0.0f;
        const float under = clamped - lowerThreshold < 0.0f ? clamped - lowerThreshold : 0.0f;
        return clamped - upperCurve * (over * over) - lowerCurve * (under * under);
    }

    void init() noexcept;
    void prepare (float sampleRate) noexcept;
    void setCutoff (float hz, float resonance) noexcept;
    void reset (bool newCoefficient, bool restartStates) noexcept;
    void kick() noexcept;
    void process (const float* in, float* out) noexcept;

    // The stage coefficient at and above a quarter of the rate.
    static constexpr float topCoefficient = 0.5854255f;

    static constexpr float upperThreshold = 1.2f;
    static constexpr float upperLimit = 1.74f;
    static constexpr float upperKneeEnd = 2.28f;
    static constexpr float upperCurve = 0.46296299f;
    static constexpr float lowerThreshold = -1.3f;
    static constexpr float lowerLimit = -1.96f;
    static constexpr float lowerKneeEnd = -2.62f;
    static constexpr float lowerCurve = -0.37878782f;

    // State, public so that the vector voice path can run several voices side by side; it moves the whole
    // object as one record of sixteen floats.
    float s1 = 0.5f, s2 = -0.25f, s3 = 0.125f, s4 = -0.0625f, previousInput = 0.03125f;
    float smoothingCoefficient = 0.006f;
    float feedback = 0.0f, stageCoefficient = 0.12388234f, outputGain = 0.45f;
    float feedbackTarget = 0.0f, stageCoefficientTarget = 0.12388234f, outputGainTarget = 0.45f;
    float rate = 44100.0f, inverseRate = 1.0f / 44100.0f;
    float padding[2]{}; // rounds the record up to sixteen floats

private:
    void restartStates() noexcept;
    void newStartCoefficient() noexcept;
};
