/*
 * Shapes a fade-in and a fade-out over a buffer. baseFor turns a curve setting and a depth in dB
 * into the base of an exponential, the FadeCurve constructor derives the step factor r and offset
 * k from that base, and apply walks g = g * r + k up from 0 across the faded samples of every
 * channel. apply reads each atomic setting once per call.
 */
#include "strata/dsp/FadeParameters.h"

#include <cmath>
#include <limits>

namespace strata
{

namespace
{
// Curves are meant for 0..1; beyond that the base degenerates, so they are held there.
float clampCurve (float c) noexcept
{
    return std::isfinite (c) ? juce::jlimit (0.0f, 1.0f, c) : 0.5f;
}

float clampProportion (float p, float fallback) noexcept
{
    return std::isfinite (p) ? juce::jlimit (0.0f, 1.0f, p) : fallback;
}

int roundHalfToEven (float v) noexcept
{
    return (int)std::nearbyint (v);
}
} // namespace

double FadeCurve::baseFor (float curve, float rangeDb) noexcept
{
    const float c = clampCurve (curve);
    const float range = std::isfinite (rangeDb) ? rangeDb : 80.0f;
    // x runs from -range at curve 0 to -6 at 0.5 and back to -range at 1. Range 80 and curve 0
    // give level 1e-4 and b = 9999, a fade that stays low until late. At -100 dB or below, the
    // base becomes +inf or 0.
    const float x = c <= 0.5f ? 2.0f * c * (range - 6.0f) - range : 2.0f * (range - 6.0f) * (1.0f - c) - range;
    const double level = (double)std::pow (10.0f, x / 20.0f);

    if (c <= 0.5f)
        return x > -100.0f ? 1.0 / level - 1.0 : std::numeric_limits<double>::infinity();
    return x > -100.0f ? 1.0 / (1.0 - level) - 1.0 : 0.0;
}

FadeCurve::FadeCurve (int numSamples, float curve, float rangeDb) noexcept
{
    const double b = baseFor (curve, rangeDb);
    const double n = (double)std::max (1, numSamples);

    if (!std::isfinite (b))
    {
        silentUntilEnd = true;
        r = 0.0;
        k = 0.0;
        return;
    }

    // Because r^n = b^2, the recursion ends at g(n) = 1. For example, b = 3 and n = 2 give r = 3
    // and k = 2 / 8 = 0.25, so g(1) = 0.25 and g(2) = 1.
    r = std::pow (b, 2.0 / n);
    const double s = std::pow (r, n);

    // s also equals r when n is 1 or b is 0; then k = 1 gives full gain from the first step.
    if (s != r)
        k = (r - 1.0) / (s - 1.0);
    else if (r == 1.0)
        k = 1.0 / n; // a base of exactly 1 is the linear fade j / n
    else
        k = 1.0;
}

void FadeParameters::set (float newFadeIn, float newFadeInCurve, float newFadeOut, float newFadeOutCurve,
                          float newRangeDb) noexcept
{
    fadeIn.store (newFadeIn);
    fadeInCurve.store (newFadeInCurve);
    fadeOut.store (newFadeOut);
    fadeOutCurve.store (newFadeOutCurve);
    rangeDb.store (newRangeDb);
}

void FadeParameters::apply (juce::AudioBuffer<float>& buffer, int numSamples) const noexcept
{
    const float in = clampProportion (fadeIn.load(), 0.0f);
    const float inCurve = fadeInCurve.load();
    const float out = clampProportion (fadeOut.load(), 1.0f);
    const float outCurve = fadeOutCurve.load();
    const float range = rangeDb.load();

    numSamples = std::min (numSamples, buffer.getNumSamples());
    const int channels = buffer.getNumChannels();
    if (numSamples < 1 || channels < 1)
        return;

    if (in > 0.0f)
    {
        // 100 samples with fadeIn 0.25 give n = 25. Sample 0 is zeroed, samples 1..24 take
        // g(1)..g(24), and the rest are left as they are. A length that rounds to 0 still zeroes
        // sample 0.
        const int n = std::min (roundHalfToEven ((float)numSamples * in), numSamples);
        const FadeCurve fade (n, inCurve, range);
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[0] = 0.0f;

        double g = 0.0;
        for (int j = 1; j < n; ++j)
        {
            g = fade.silentUntilEnd ? 0.0 : g * fade.r + fade.k;
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* data = buffer.getWritePointer (ch);
                data[j] = (float)((double)data[j] * g);
            }
        }
    }

    if (out < 1.0f)
    {
        // Mirrors the fade-in backwards from the last sample, with r and k in single precision.
        // 100 samples and fadeOut 0.9 give n = 10: sample 99 is zeroed and samples 98 down to 90
        // are scaled by g(1)..g(9).
        const int n = std::min (roundHalfToEven ((1.0f - out) * (float)numSamples), numSamples);
        const FadeCurve fade (n, outCurve, range);
        const auto r = (float)fade.r, k = (float)fade.k;
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[numSamples - 1] = 0.0f;

        float g = 0.0f;
        for (int j = 1; j < n; ++j)
        {
            g = fade.silentUntilEnd ? 0.0f : g * r + k;
            for (int ch = 0; ch < channels; ++ch)
                buffer.getWritePointer (ch)[numSamples - 1 - j] *= g;
        }
    }
}

} // namespace strata
