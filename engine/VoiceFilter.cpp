/*
 * Builds one shared table that maps a normalised cutoff to a stage coefficient, using a monotone
 * cubic through measured anchors, and runs a resonant four-stage low-pass over 16-sample blocks.
 * The filter's feedback, stage coefficient and output gain glide toward targets set by setCutoff.
 * init sets the defaults, prepare adopts a sample rate and snaps to the targets through kick, and
 * reset and kick jump the smoothed values at note events. A relaxed atomic angle, shared by all
 * filters, advances by 0.5 on each new start coefficient.
 */
#include "engine/VoiceFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Shared by every filter so that successive voices start with slightly different coefficients.
std::atomic<float> filterStartAngle{0.0f};

constexpr float startS1 = 0.5f, startS2 = -0.25f, startS3 = 0.125f, startS4 = -0.0625f, startInput = 0.03125f;
constexpr float initialCoefficientTarget = 0.12388234f;

// Measured points of the coefficient curve (index i stands for a cutoff of i / 1024 of the rate).
constexpr int numAnchors = 16;
constexpr double anchorIndex[numAnchors] = {0, 1, 2, 4, 8, 16, 32, 48, 64, 96, 128, 160, 192, 224, 255, 256};
constexpr double anchorValue[numAnchors] = {0.0,       0.0057399, 0.0116506, 0.0233742, 0.046254, 0.0884889,
                                            0.1629966, 0.2262538, 0.279881,  0.3667194, 0.433013, 0.4848406,
                                            0.5259017, 0.5588889, 0.5846627, 0.5854255};
} // namespace

VoiceFilter::CoefficientTable::CoefficientTable() noexcept
{
    // Monotone cubic (Fritsch-Carlson) through the anchors: smooth and never falling between them.
    double slopes[numAnchors];
    double secants[numAnchors - 1];
    // Secant k is the slope of the straight line from anchor k to anchor k + 1; the anchors are
    // unevenly spaced, so each is divided by its own width.
    for (int k = 0; k < numAnchors - 1; ++k)
        secants[k] = (anchorValue[k + 1] - anchorValue[k]) / (anchorIndex[k + 1] - anchorIndex[k]);
    slopes[0] = secants[0];
    slopes[numAnchors - 1] = secants[numAnchors - 2];
    for (int k = 1; k < numAnchors - 1; ++k)
    {
        // Where neighbouring secants change sign or one is zero, a zero slope stops the cubic from
        // overshooting between the anchors.
        if (secants[k - 1] * secants[k] <= 0.0)
        {
            slopes[k] = 0.0;
            continue;
        }
        const double h0 = anchorIndex[k] - anchorIndex[k - 1], h1 = anchorIndex[k + 1] - anchorIndex[k];
        const double w1 = 2.0 * h1 + h0, w2 = h1 + 2.0 * h0;
        // A weighted harmonic mean of the two secants, weighted by the neighbouring segment
        // widths, keeps the interpolant monotone on unevenly spaced anchors.
        slopes[k] = (w1 + w2) / (w1 / secants[k - 1] + w2 / secants[k]);
    }

    int segment = 0;
    for (int i = 0; i < size; ++i)
    {
        // The cap at numAnchors - 2 keeps segment + 1 in range. For example, i = 3 falls in
        // segment 2 (anchors 2 and 4) with t = 0.5, and i = 256 stays in segment 14 with t = 1,
        // which yields anchorValue[15].
        while (segment < numAnchors - 2 && i > anchorIndex[segment + 1])
            ++segment;
        const double h = anchorIndex[segment + 1] - anchorIndex[segment];
        const double t = (i - anchorIndex[segment]) / h;
        const double t2 = t * t, t3 = t2 * t;
        values[i] = (float)((2 * t3 - 3 * t2 + 1) * anchorValue[segment] + (t3 - 2 * t2 + t) * h * slopes[segment] +
                            (-2 * t3 + 3 * t2) * anchorValue[segment + 1] + (t3 - t2) * h * slopes[segment + 1]);
    }
}

const VoiceFilter::CoefficientTable& VoiceFilter::CoefficientTable::get() noexcept
{
    // A function-local static is built once, and its initialisation is thread-safe under C++11;
    // init calls get so the table exists before the first setCutoff.
    static const CoefficientTable table;
    return table;
}

void VoiceFilter::restartStates() noexcept
{
    s1 = startS1;
    s2 = startS2;
    s3 = startS3;
    s4 = startS4;
    previousInput = startInput;
}

void VoiceFilter::newStartCoefficient() noexcept
{
    const float angle = filterStartAngle.load (std::memory_order_relaxed);
    // The start coefficient lies between 0.025 and 0.055, following a sine of the shared angle.
    stageCoefficient = 0.04f + 0.015f * std::sin (angle);
    filterStartAngle.store (angle + 0.5f, std::memory_order_relaxed);
}

void VoiceFilter::init() noexcept
{
    CoefficientTable::get();
    restartStates();
    smoothingCoefficient = 0.006f;
    feedbackTarget = 0.0f;
    stageCoefficientTarget = initialCoefficientTarget;
    outputGainTarget = outputGain = 0.45f;
    rate = 44100.0f;
    inverseRate = 1.0f / rate;
    newStartCoefficient();
    // The min keeps the start coefficient no higher than the initial target, so the first glide
    // only rises.
    stageCoefficient = std::min (stageCoefficient, initialCoefficientTarget);
}

void VoiceFilter::prepare (float sampleRate) noexcept
{
    rate = sampleRate;
    inverseRate = 1.0f / rate;
    // The smoothing scales inversely with the rate so the glide time in seconds stays fixed: 0.006
    // at 44100 becomes 0.003 at 88200.
    smoothingCoefficient = 44100.0f * 0.006f / rate;
    kick();
}

void VoiceFilter::setCutoff (float hz, float resonance) noexcept
{
    // Example: 1000 Hz at 44100 gives x ≈ 0.02268, then y ≈ 23.22, i = 23 and scale ≈ 5.097; the
    // target interpolates 22% of the way from table[23] to table[24].
    const float x = hz * inverseRate;
    float scale;
    if (x >= 0.25f)
    {
        scale = 12.08f;
        stageCoefficientTarget = topCoefficient;
    }
    else
    {
        const auto& table = CoefficientTable::get().values;
        // Because x < 0.25 here, y stays below 256, so table[i + 1] indexes at most entry 256 of
        // 257.
        const float y = x > 0.0f ? 1024.0f * x : 0.0f; // also catches a NaN cutoff
        const int i = (int)y;
        scale = 4.4f + 0.03f * y;
        stageCoefficientTarget = i > 255 ? topCoefficient : table[i] + (table[i + 1] - table[i]) * (y - (float)i);
    }
    feedbackTarget = resonance * scale;
    outputGainTarget = (float)(0.45 + 0.15 * (double)feedbackTarget);
}

void VoiceFilter::reset (bool newCoefficient, bool restart) noexcept
{
    if (restart)
        restartStates();
    if (newCoefficient)
        newStartCoefficient();
    // Taking the lower of current and target means a restarted note never opens the filter from
    // above its new target.
    stageCoefficient = std::min (stageCoefficient, stageCoefficientTarget);
    feedback = feedbackTarget;
    outputGain = outputGainTarget;
}

void VoiceFilter::kick() noexcept
{
    feedback = feedbackTarget;
    stageCoefficient = stageCoefficientTarget;
    outputGain = outputGainTarget;
    // Only s1 and previousInput are nudged; the other stages pick the change up through the
    // cascade.
    s1 += 0.03125f;
    previousInput += 0.03125f;
}

void VoiceFilter::process (const float* in, float* out) noexcept
{
    const float c = smoothingCoefficient;
    for (int n = 0; n < blockSize; ++n)
    {
        // Each of the three values is smoothed by a one-pole step, once per sample.
        feedback += (feedbackTarget - feedback) * c;
        stageCoefficient += (stageCoefficientTarget - stageCoefficient) * c;
        outputGain += (outputGainTarget - outputGain) * c;

        const float x = 0.6f * in[n];
        // The stage input sums the current and previous scaled inputs, subtracts the feedback from
        // the fourth stage, and is soft-clipped.
        const float u = clip (x + previousInput - feedback * s4);
        previousInput = x;
        const float g = stageCoefficient;
        s1 = clip (s1 + g * (u - s1));
        s2 = clip (s2 + g * (s1 - s2));
        s3 = clip (s3 + g * (s2 - s3));
        // The fourth stage is left unclipped; it is both the output and the feedback source.
        s4 = s4 + g * (s3 - s4);
        out[n] = outputGain * s4;
    }
}
