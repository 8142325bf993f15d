#pragma once

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

namespace strata
{

// The gains of one fade of n samples: g(0) = 0 rising to g(n) = 1, shaped by a curve in 0..1
// (0.5 near linear, lower starts slower, higher starts faster) over a depth of rangeDb.
// g(j) = (b^(2j/n) - 1) / (b^2 - 1), computed by the recursion g(j+1) = g(j) * r + k.
struct FadeCurve
{
    FadeCurve (int numSamples, float curve, float rangeDb) noexcept;

    // The base b of the curve (+inf and 0 at the extremes).
    static double baseFor (float curve, float rangeDb) noexcept;

    double r = 1.0;
    double k = 0.0;
    bool silentUntilEnd = false; // an infinite base: every gain before the end is 0
};

// A fade-in and a fade-out, each with a length and a curve, applied to every channel of a buffer.
// The values are atomics: a message thread may set them while another thread applies them.
class FadeParameters
{
public:
    FadeParameters() = default;

    void set (float newFadeIn, float newFadeInCurve, float newFadeOut, float newFadeOutCurve,
              float newRangeDb) noexcept;

    // fadeIn: fade-in length as a proportion of numSamples (0 none); fadeOut: the proportion at
    // which the fade-out begins (1 none). numSamples is clamped to the buffer's length.
    void apply (juce::AudioBuffer<float>& buffer, int numSamples) const noexcept;

    std::atomic<float> fadeIn{0.0f};
    std::atomic<float> fadeInCurve{0.5f};
    std::atomic<float> fadeOut{1.0f};
    std::atomic<float> fadeOutCurve{0.5f};
    std::atomic<float> rangeDb{80.0f};
};

} // namespace strata
