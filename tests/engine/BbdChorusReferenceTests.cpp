// The chorus renders as its straightforward form with the library's own atan, pow, log10, tan and cos
// and JUCE's Lagrange delay line: every sample within 1e-6.
#include "engine/BbdChorus.h"

#include <cmath>
#include <gtest/gtest.h>

namespace chorusreference
{
// A full circle in radians, used both to wrap the LFO phase and to build the test tones.
constexpr double twoPi = 2.0 * 3.14159265358979323846;

// Test signal: two tones and a little noise, loud enough in its second half to drive the line's saturation
// through its whole curve.
std::vector<float> testSignal (double sampleRate, int n, double hz, unsigned seed)
{
    juce::Random random ((juce::int64)seed);
    std::vector<float> x ((size_t)n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        // The first half of the signal stays at level 0.4. The second half ramps linearly from 0
        // at n/2 toward 3 at the end; at three quarters of n, for example, the level is 1.5.
        const float level = i < n / 2 ? 0.4f : 3.0f * (float)(i - n / 2) / (float)(n / 2);
        // The noise term spans ±0.025 and comes from a seeded generator, so the same seed always
        // gives the same signal.
        x[(size_t)i] = level * (float)(0.6 * std::sin (twoPi * hz * t) + 0.3 * std::sin (twoPi * 2.37 * hz * t)) +
                       0.05f * (random.nextFloat() - 0.5f);
    }
    return x;
}

// The chorus as the processor prepares it (256 stages, depth 0.5, right LFO half a period away, tone
// 6020 Hz) with its settings taken up at the first sample, one channel after the other.
class ReferenceChorus
{
public:
    // Each filter keeps two channels of state, and the caller feeds channel 0 and channel 1
    // alternately for every frame.
    ReferenceChorus (double fs, int modeIndex, bool model, float rateValue) : sampleRate (fs), mode (modeIndex)
    {
        // The rate in Hz is the mode's nominal rate times the factor for the rate control. The
        // increment is that rate expressed as radians per sample.
        rate = BbdChorus::nominalRate (mode, model) * BbdChorus::rateFactorFor (rateValue);
        increment = (double)rate * twoPi / sampleRate;
        // In modes 0 and 1 the right LFO starts at π, in opposition to the left. In mode 2 it
        // starts at 0, so both channels move together.
        phase[1] = mode == 2 ? 0.0 : 3.14159265358979323846;

        for (auto* filter : {&inputHighPass, &inputLowPass, &toneLowPass, &outputLowPass})
            filter->prepare (256, 2, sampleRate);
        inputHighPass.setType (1);
        inputHighPass.setCutoffFrequency (15.915494f);
        inputLowPass.setCutoffFrequency (7234.3154f);
        toneLowPass.setCutoffFrequency (6020.0f);
        outputLowPass.setCutoffFrequency (18000.0f);

        delay.prepare ({sampleRate, 256, 2});
        for (int i = 0; i < 4; ++i)
        {
            sections[(size_t)i].setResonance (BbdDelayLine::sectionQ (i));
            sections[(size_t)i].prepare (256, 2, sampleRate);
        }
        shelf.setGain (0.5011872);
        shelf.setQ (0.1);
        shelf.setType (9);
        shelf.setFrequency ((double)((float)sampleRate * 3.0f / 44100.0f));
        shelf.prepare (256, 2, sampleRate);
    }

    // Each call advances channel c's LFO and slews its heard delay, so the calls must come in the
    // same order as the chorus receives them: channel 0 first, then channel 1, for every frame.
    float process (int c, float input)
    {
        auto x = inputHighPass.processSample (c, input);
        x = inputLowPass.processSample (c, x);

        // The sweep runs from the minimum delay up to the minimum plus twice the mode's swing.
        // Each delay maps to a clock through delay = stages/(2·clock). With a 1.66 ms minimum, as
        // the sweep test expects for mode 0, clockFast is 256/0.00332 ≈ 77108 Hz.
        const double minimum = BbdChorus::minimumDelay (mode);
        const double maximum = 0.5 * BbdChorus::delaySwing (mode) * 4.0 + minimum;
        const double clockFast = stages / (2.0 * minimum), clockSlow = stages / (2.0 * maximum);
        // This maps the LFO's −1..1 range onto g in 0..1. At g = 0 the clock is fast and the delay
        // shortest; at g = 1 the clock is slow and the delay longest.
        const auto g = (double)(nextLfoValue (c) * 0.5f + 0.5f);
        // The clock is interpolated in log10 space, so at g = 0.5 it is the geometric mean of the
        // fast and slow clocks.
        const double clockGeo =
            std::pow (10.0, std::log10 (clockFast) + g * (std::log10 (clockSlow) - std::log10 (clockFast)));
        // The linear term is multiplied by 2·(0.5 − 0.5), which is zero, so clockHz equals
        // clockGeo.
        const double clockHz = clockGeo + 2.0 * (0.5 - 0.5) * (clockFast + g * (clockSlow - clockFast) - clockGeo);

        const double wanted = stages / (2.0 * clockHz);
        const double step = BbdChorus::maximumDelaySlope / sampleRate;
        // On the first call heard is still −1, so it takes the wanted delay at once. After that it
        // moves toward the wanted delay by at most maximumDelaySlope/sampleRate seconds per
        // sample, and the clock is recomputed from this slewed delay.
        heard[c] = heard[c] < 0.0 ? wanted : heard[c] + juce::jlimit (-step, step, wanted - heard[c]);
        applyClock (stages / (2.0 * heard[c]));

        // The read happens before the push at the end of the method, so the interpolated read
        // never sees the current input sample.
        auto y = delay.popSample (c);
        y = sections[0].processSample (c, y);
        // This is the sample-and-hold after the first section. Every holdLength-th call refreshes
        // held. With holdLength 1 the counter trips on every call, so the held value is always the
        // current sample.
        if (++counters[c] >= holdLength)
        {
            counters[c] = 0;
            held[c] = y;
        }
        // With the hold amount at 1, this expression is just the held value.
        y = (held[c] - y) * 1.0f + y;
        for (size_t i = 1; i < 4; ++i)
            y = sections[i].processSample (c, y);
        y = (float)shelf.processSample (c, (double)y);
        // This is a soft saturation. Because atan is bounded by π/2, scaling by 0.63661975 keeps
        // the result within ±1.
        y = std::atan (y * 1.5707964f) * 0.63661975f;

        y = outputLowPass.processSample (c, y);
        y = toneLowPass.processSample (c, y);
        delay.pushSample (c, x);
        return y * 1.4125376f;
    }

private:
    // Returns the value at the current phase and then advances the phase. Mode 2 gives −cos,
    // starting at −1. The other modes give a triangle wave: w = π/2 gives d = 0.5 and 2·0.5 − 1 =
    // 0, and w = 3π/2 gives −3 + 3 = 0 on the way down.
    float nextLfoValue (int c)
    {
        const double w = phase[c];
        float value;
        if (mode == 2)
        {
            value = (float)-std::cos (w);
        }
        else
        {
            const auto d = (float)(w / 3.14159265358979323846);
            value = w < 3.14159265358979323846 ? 2 * d - 1 : -2 * d + 3;
        }
        phase[c] += increment;
        // A loop is used rather than a single subtraction, so even an increment above 2π leaves
        // the phase in [0, 2π).
        while (phase[c] >= twoPi)
            phase[c] -= twoPi;
        return value;
    }

    // One clock value sets the delay, the cutoff of the four sections and the hold length. For
    // example, at 44.1 kHz with a 77108 Hz clock: the delay is 256/154216 s × 44100 ≈ 73.2
    // samples; the cutoff clock·0.675 ≈ 52048 Hz is capped at 0.49·44100 = 21609 Hz; and because
    // the clock is above the sample rate, holdLength is 1.
    void applyClock (double clock)
    {
        const double delaySeconds = stages / (2.0 * clock);
        // The delay in samples is clamped to at least one sample and to at most four short of the
        // line's 192000-sample size.
        delay.setDelay (juce::jlimit (1.0f, (float)(192000 - 4), (float)(delaySeconds * sampleRate)));

        const auto highest = (float)sampleRate * 0.49f;
        const auto scaled = (float)clock * 0.5f * 1.35f;
        const auto cutoff = scaled < 20.0f ? 20.0f : std::min (highest, scaled);
        // The sections are only retuned when the cutoff changes. Because appliedCutoff starts at
        // −1, the first call always sets them.
        if (cutoff != appliedCutoff)
        {
            appliedCutoff = cutoff;
            for (auto& section : sections)
                section.setCutoffFrequency (cutoff);
        }

        if (clock >= sampleRate)
        {
            holdLength = 1;
        }
        else
        {
            // Below the sample rate, the hold length is 10^(2f) with f = log10(rate/clock)/2,
            // computed in single precision and then truncated. This is roughly rate/clock rounded
            // down: 96000/10000 = 9.6 gives 9. When f exceeds 1, the length is capped at 100.
            const auto f = (float)(std::log10 (sampleRate / clock) * 0.5);
            const auto e = f < 0.0f ? 0.0f : (f > 1.0f ? 2.0f : 2.0f * f);
            holdLength = std::max (1, (int)std::pow (10.0f, e));
        }
    }

    const double stages = 256.0;
    double sampleRate;
    int mode;
    float rate;
    double increment;
    double phase[2] = {0.0, 0.0};
    // The heard delay per channel, in seconds. The value −1 marks a channel that has not yet
    // processed a sample.
    double heard[2] = {-1.0, -1.0};
    strata::FirstOrderTptFilter<float> inputHighPass, inputLowPass, toneLowPass, outputLowPass;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> delay{192000};
    std::array<strata::StateVariableTptFilter<float>, 4> sections;
    strata::IirFilter<double> shelf;
    float appliedCutoff = -1.0f;
    int holdLength = 1;
    // Counts the samples since each channel's held value was last refreshed.
    int counters[2] = {0, 0};
    float held[2] = {0.0f, 0.0f};
};

} // namespace chorusreference

using namespace chorusreference;

// Runs the chorus and the reference side by side, frame by frame, at three sample rates and in all
// three modes. It keeps the worst absolute difference over 0.6 s. beginBlock is called every 256
// frames, as a host block would trigger it.
TEST (BbdChorus, MatchesTheLibraryFormInEveryModeAtEveryRate)
{
    for (const double fs : {44100.0, 48000.0, 96000.0})
        for (const int mode : {0, 1, 2})
        {
            BbdChorus chorus;
            chorus.prepare (256, 2, fs);
            chorus.setStageCount (256);
            chorus.setPhaseOffset (1.0f);
            chorus.setDepth (0.5f);
            chorus.setToneCutoff (6020.0f);
            chorus.setMode (mode);
            chorus.setRate (1.0f); // the fastest sweeps: a whole cycle of mode I in half a second
            chorus.setModel (true);
            chorus.reset();
            ReferenceChorus reference (fs, mode, true, 1.0f);

            const int n = (int)(0.6 * fs);
            const auto left = testSignal (fs, n, 220.0, 3), right = testSignal (fs, n, 331.0, 4);
            float worst = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                if (i % 256 == 0)
                    chorus.beginBlock();
                float wetLeft, wetRight;
                chorus.processFrame (left[(size_t)i], right[(size_t)i], wetLeft, wetRight);
                const auto expectedLeft = reference.process (0, left[(size_t)i]);
                const auto expectedRight = reference.process (1, right[(size_t)i]);
                worst = std::max ({worst, std::abs (wetLeft - expectedLeft), std::abs (wetRight - expectedRight)});
            }
            EXPECT_LT (worst, 1.0e-6f) << fs << " Hz, mode " << mode;
        }
}
