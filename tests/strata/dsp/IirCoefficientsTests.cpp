/*
 * Checks IirFilter and IirCoefficients by recording impulse responses and measuring their
 * frequency response. The measurement is compared with analogue prototypes evaluated at a
 * pre-warped frequency, for types 0 to 11 at four rates, several centres and two Q and gain pairs,
 * in double and in float. Further tests compare the coefficient set's own magnitude and phase
 * reports with the measurement. They also check that the constructors normalise by the leading
 * denominator coefficient, test design edge cases, and confirm that corner parameters for types 0
 * to 12 give finite, stable filters. Each filter is configured through its setters before prepare.
 */
#include "strata/dsp/IirFilter.h"
#include "tests/strata/dsp/ResponseMeasurement.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace nacre::test;
using Complex = std::complex<double>;

namespace
{

// Pairs a filter type number with the analogue transfer function it should reproduce.
struct Design
{
    // The value passed to IirFilter::setType; the table lists types 0 to 11 in order.
    int type;
    const char* name;
    // Analogue prototype at the normalised (pre-warped) frequency w, with Q and linear gain.
    std::function<Complex (double w, double q, double gain)> analogue;
};

// Returns s = j w, so each prototype H(s) is evaluated on the imaginary axis with its corner at w
// = 1.
Complex js (double w)
{
    return Complex (0.0, w);
}

const std::vector<Design>& designs()
{
    // Built once on first use; designs that need no Q or gain simply ignore those arguments.
    static const std::vector<Design> table = {
        {0, "first-order low-pass", [] (double w, double, double) { return 1.0 / (js (w) + 1.0); }},
        {1, "first-order high-pass", [] (double w, double, double) { return js (w) / (js (w) + 1.0); }},
        {2, "first-order all-pass", [] (double w, double, double) { return (1.0 - js (w)) / (1.0 + js (w)); }},
        {3, "low-pass", [] (double w, double q, double) { return 1.0 / (js (w) * js (w) + js (w) / q + 1.0); }},
        {4, "band-pass",
         [] (double w, double q, double) { return (js (w) / q) / (js (w) * js (w) + js (w) / q + 1.0); }},
        {5, "high-pass",
         [] (double w, double q, double) { return js (w) * js (w) / (js (w) * js (w) + js (w) / q + 1.0); }},
        {6, "all-pass",
         [] (double w, double q, double)
         {
             const auto s = js (w);
             // The numerator is the denominator with the s / q sign flipped, so the magnitude is 1
             // at every w and only the phase varies.
             return (s * s - s / q + 1.0) / (s * s + s / q + 1.0);
         }},
        {7, "notch",
         [] (double w, double q, double)
         {
             const auto s = js (w);
             // The numerator vanishes at w = 1, so the expected response there is zero and is
             // handled by the near-zero branch of the comparison.
             return (s * s + 1.0) / (s * s + s / q + 1.0);
         }},
        {8, "peak",
         [] (double w, double q, double gain)
         {
             const auto s = js (w);
             // With A = sqrt(gain), H(j) = (j A / q) / (j / (A q)) = A squared, so the centre
             // magnitude equals gain; gain 4 gives 4.
             const auto A = std::sqrt (gain);
             return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
         }},
        {9, "low shelf",
         [] (double w, double q, double gain)
         {
             const auto s = js (w);
             const auto A = std::sqrt (gain);
             // At w = 0 this gives A * A = gain, and as w grows it tends to A * s^2 / (A s^2) = 1;
             // gain 4 lifts the lows by 4.
             return A * (s * s + std::sqrt (A) / q * s + A) / (A * s * s + std::sqrt (A) / q * s + 1.0);
         }},
        {10, "high shelf",
         [] (double w, double q, double gain)
         {
             const auto s = js (w);
             const auto A = std::sqrt (gain);
             // The mirror of the low shelf: 1 at w = 0, rising to A * A = gain at high w.
             return A * (A * s * s + std::sqrt (A) / q * s + 1.0) / (s * s + std::sqrt (A) / q * s + A);
         }},
        {11, "tilt",
         [] (double w, double q, double gain)
         {
             const auto s = js (w);
             // At w = 0 this gives 1 / gain, and at high w it gives gain; gain 4 runs from 0.25 to
             // 4.
             return (gain * s * s + std::sqrt (gain) / q * s + 1.0) / (s * s + std::sqrt (gain) / q * s + gain);
         }},
    };
    return table;
}

template <typename SampleType>
std::vector<double> renderImpulse (int type, double sampleRate, double frequency, double q, double gain, int numSamples)
{
    // Parameters are cast to SampleType so that the float filter is designed from float values, as
    // it would be in use.
    strata::IirFilter<SampleType> filter;
    filter.setType (type);
    filter.setFrequency ((SampleType)frequency);
    filter.setQ ((SampleType)q);
    filter.setGain ((SampleType)gain);
    // The filter is prepared with a 512-sample block and one channel; processSample is then driven
    // on channel 0.
    filter.prepare (512, 1, sampleRate);
    return impulseResponse (numSamples, [&] (double x) { return filter.processSample (0, (SampleType)x); });
}

template <typename SampleType>
void checkDesignsAgainstPrototypes (std::vector<double> centres, double magnitudeToleranceDb, double phaseTolerance)
{
    for (double sampleRate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (double f0 : centres)
            for (const auto& design : designs())
                for (auto [q, gain] : {std::pair{0.70710677, 4.0}, std::pair{3.0, 0.25}})
                {
                    const auto h =
                        renderImpulse<SampleType> (design.type, sampleRate, f0, q, gain, (int)(sampleRate * 0.25));
                    for (double ratio : {0.1, 0.5, 0.9, 1.0, 1.1, 2.0, 10.0})
                    {
                        const double f = f0 * ratio;
                        // Points near Nyquist are skipped: with f0 = 12000 at 44.1 kHz, ratio 2
                        // gives 24000, above the 19845 Hz limit.
                        if (f > 0.45 * sampleRate)
                            continue;
                        const auto measured = responseAt (h, f, sampleRate);
                        const auto expected = design.analogue (warped (f, f0, sampleRate), q, gain);
                        SCOPED_TRACE (::testing::Message() << design.name << " fs " << sampleRate << " f0 " << f0
                                                           << " q " << q << " at " << f);
                        // Deep notches and stopbands have no meaningful dB level or phase, so they
                        // are checked only as near-silent.
                        if (std::abs (expected) < 1.0e-3)
                        {
                            EXPECT_LT (std::abs (measured), 2.0e-3);
                            continue;
                        }
                        EXPECT_NEAR (decibels (std::abs (measured)), decibels (std::abs (expected)),
                                     magnitudeToleranceDb);
                        // Taking the angle of the ratio compares phases without any wrap at plus
                        // or minus pi.
                        EXPECT_NEAR (std::arg (measured / expected), 0.0, phaseTolerance);
                    }
                }
}

} // namespace

TEST (IirCoefficients, MeasuredDesignResponsesMatchTheirAnaloguePrototypes)
{
    // Double precision must match within 1e-4 dB and 1e-5 radians at each of the three centres.
    checkDesignsAgainstPrototypes<double> ({200.0, 2000.0, 12000.0}, 1.0e-4, 1.0e-5);
    // Single-precision biquads lose accuracy when f0 is a small fraction of the rate (about
    // 1 dB at -40 dB for 200 Hz at 192 kHz), so they are held to the tight bound above 1 kHz.
    checkDesignsAgainstPrototypes<float> ({2000.0, 12000.0}, 0.05, 0.01);
}

TEST (IirCoefficients, ReportedResponseMatchesTheMeasuredOne)
{
    const double fs = 48000.0;
    for (const auto& design : designs())
    {
        strata::IirFilter<double> filter;
        filter.setType (design.type);
        filter.setFrequency (1500.0);
        filter.setQ (2.0);
        filter.setGain (3.0);
        filter.prepare (512, 1, fs);
        // Half a second of response at 48 kHz, far longer than these designs take to ring down.
        const auto h = impulseResponse (24000, [&] (double x) { return filter.processSample (0, x); });
        const auto& set = filter.getCoefficients();

        for (double f : {50.0, 1000.0, 1500.0, 7000.0, 20000.0})
        {
            const auto measured = responseAt (h, f, fs);
            EXPECT_NEAR (set.getMagnitudeResponse (f, fs), std::abs (measured), 1.0e-7) << design.name << " " << f;
            // Phase is checked only where the magnitude is not near zero.
            if (std::abs (measured) > 1.0e-6)
            {
                // remainder folds the difference into plus or minus pi, so an offset of a whole
                // turn is not an error.
                EXPECT_NEAR (std::remainder (set.getPhaseResponse (f, fs) - std::arg (measured), 2.0 * pi), 0.0, 1.0e-6)
                    << design.name << " " << f;
            }
        }

        double frequencies[] = {100.0, 2000.0}, magnitudes[2] = {}, phases[2] = {};
        // The array forms must give the same per-frequency values as the single-frequency calls.
        set.getMagnitudeResponse (frequencies, magnitudes, 2, fs);
        set.getPhaseResponse (frequencies, phases, 2, fs);
        EXPECT_DOUBLE_EQ (magnitudes[1], set.getMagnitudeResponse (2000.0, fs));
        EXPECT_DOUBLE_EQ (phases[0], set.getPhaseResponse (100.0, fs));
    }
}

TEST (IirCoefficients, ConstructionNormalisesAndCopies)
{
    using C = strata::IirCoefficients<float>;
    // A default set has order 0 and reports zero magnitude.
    const C silent;
    EXPECT_EQ (silent.getOrder(), 0);
    EXPECT_EQ (silent.getMagnitudeResponse (1000.0, 44100.0), 0.0);

    // Arguments b0, b1, a0, a1 = 2, 4, 2, 1 are divided by a0 = 2, giving b = {1, 2} and a stored
    // denominator {0.5} with a0 dropped.
    const C first (2.0f, 4.0f, 2.0f, 1.0f);
    EXPECT_EQ (first.numerator, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ (first.denominator, (std::vector<float>{0.5f}));

    // b = 1, 2, 3, 4 and a = 4, 2, 1, 0.5 divided by 4 give b3 = 1 and a2 = 0.125.
    const C third (1, 2, 3, 4, 4, 2, 1, 0.5f);
    EXPECT_EQ (third.getOrder(), 3);
    EXPECT_FLOAT_EQ (third.numerator[3], 1.0f);
    EXPECT_FLOAT_EQ (third.denominator[2], 0.125f);

    const float b[] = {3, 6, 9, 12, 15}, a[] = {3, 1, 2, 3, 4};
    // The array form takes the order; b4 / a0 = 15 / 3 = 5.
    const C fourth (b, a, 4);
    EXPECT_EQ (fourth.getOrder(), 4);
    EXPECT_FLOAT_EQ (fourth.numerator[4], 5.0f);

    // Copy construction and assignment must both carry over the numerator and denominator.
    C copy = C::makePeak (44100.0, 1000.0f, 2.0f, 3.0f);
    const C copied (copy);
    EXPECT_EQ (copied.numerator, copy.numerator);
    EXPECT_EQ (copied.denominator, copy.denominator);
    copy = fourth;
    EXPECT_EQ (copy.numerator, fourth.numerator);
}

TEST (IirCoefficients, DesignEdgeCases)
{
    using C = strata::IirCoefficients<float>;
    // At a quarter of the rate the first-order low-pass is b = {0.5, 0.5} with a1 = 0.
    const auto quarter = C::makeFirstOrderLowPass (44100.0, 11025.0f);
    EXPECT_NEAR (quarter.numerator[0], 0.5f, 1.0e-6f);
    EXPECT_NEAR (quarter.numerator[1], 0.5f, 1.0e-6f);
    EXPECT_NEAR (quarter.denominator[0], 0.0f, 1.0e-6f);

    // Omitting Q gives the same design as Q = 0.70710677.
    EXPECT_EQ (C::makeLowPass (44100.0, 900.0f).numerator, C::makeLowPass (44100.0, 900.0f, 0.70710677f).numerator);

    for (auto* make : {&C::makePeak, &C::makeLowShelf, &C::makeHighShelf, &C::makeTilt})
    {
        // A gain of 1 makes each of these designs flat at unity.
        const auto identity = make (48000.0, 700.0f, 0.9f, 1.0f);
        for (double f : {10.0, 700.0, 15000.0})
            EXPECT_NEAR (identity.getMagnitudeResponse (f, 48000.0), 1.0, 1.0e-5);

        // These four designs give identical coefficients at 1 Hz and 2 Hz, unlike the low-pass
        // checked below.
        const auto one = make (48000.0, 1.0f, 0.9f, 2.0f), two = make (48000.0, 2.0f, 0.9f, 2.0f);
        EXPECT_EQ (one.numerator, two.numerator);
        EXPECT_EQ (one.denominator, two.denominator);
    }

    EXPECT_NE (C::makeLowPass (48000.0, 1.0f).denominator, C::makeLowPass (48000.0, 2.0f).denominator);

    // Gain 0 collapses the first-order low shelf to b = {1, 0} and a = {0}, a pass-through.
    const auto flatShelf = C::makeFirstOrderLowShelf (44100.0, 500.0f, 0.0f);
    EXPECT_EQ (flatShelf.numerator, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ (flatShelf.denominator, (std::vector<float>{0.0f}));

    const auto lowShelf = C::makeFirstOrderLowShelf (44100.0, 500.0f, 2.0f);
    // A gain argument of 2 gives magnitude 4 at DC and 1 at Nyquist; the high shelf below is the
    // mirror of this.
    EXPECT_NEAR (lowShelf.getMagnitudeResponse (0.0, 44100.0), 4.0, 1.0e-4);
    EXPECT_NEAR (lowShelf.getMagnitudeResponse (22050.0, 44100.0), 1.0, 1.0e-4);
    const auto highShelf = C::makeFirstOrderHighShelf (44100.0, 500.0f, 2.0f);
    EXPECT_NEAR (highShelf.getMagnitudeResponse (0.0, 44100.0), 1.0, 1.0e-4);
    EXPECT_NEAR (highShelf.getMagnitudeResponse (22050.0, 44100.0), 4.0, 1.0e-3);

    const auto allPass = C::makeFirstOrderAllPass (44100.0, 3000.0f);
    // The first-order all-pass has zero phase at DC and unit magnitude at every frequency.
    EXPECT_NEAR (allPass.getPhaseResponse (0.0, 44100.0), 0.0, 1.0e-9);
    for (double f : {100.0, 3000.0, 20000.0})
        EXPECT_NEAR (allPass.getMagnitudeResponse (f, 44100.0), 1.0, 1.0e-5);

    const auto peak = C::makePeak (44100.0, 1000.0f, 1.0f, 4.0f);
    // As in the prototype, a peak of gain 4 reaches 4 at its centre.
    EXPECT_NEAR (peak.getMagnitudeResponse (1000.0, 44100.0), 4.0, 1.0e-3);
    const auto tilt = C::makeTilt (44100.0, 1000.0f, 0.7f, 4.0f);
    // The tilt runs from 1 / gain at DC to gain at Nyquist: 0.25 to 4.
    EXPECT_NEAR (tilt.getMagnitudeResponse (0.0, 44100.0), 0.25, 1.0e-4);
    EXPECT_NEAR (tilt.getMagnitudeResponse (22050.0, 44100.0), 4.0, 1.0e-3);
}

// Frequencies at or beyond Nyquist, Q at or below zero and gain extremes must still give a
// finite, stable filter (shelves with gain 0 or less stay silent, as designed).
TEST (IirCoefficients, ParameterCornersGiveStableFiniteFilters)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double fs = 44100.0;
    struct Corner
    {
        float frequency, q, gain;
    };
    const Corner corners[] = {
        {22050.0f, 0.7f, 2.0f},    {30000.0f, 0.7f, 2.0f},   {88200.0f, 0.7f, 2.0f},    {0.0f, 0.7f, 2.0f},
        {-100.0f, 0.7f, 2.0f},     {nan, 0.7f, 2.0f},        {1000.0f, 0.0f, 2.0f},     {1000.0f, 1.0e-9f, 2.0f},
        {1000.0f, -1.0f, 2.0f},    {1000.0f, 1.0e9f, 2.0f},  {1000.0f, 0.7f, 0.0f},     {1000.0f, 0.7f, -3.0f},
        {1000.0f, 0.7f, 1.0e-12f}, {1000.0f, 0.7f, 1.0e12f}, {21000.0f, 0.01f, 1.0e6f},
    };

    // Type 12 lies beyond the prototype table but is still held to these stability checks.
    for (int type = 0; type <= 12; ++type)
        for (const auto& corner : corners)
        {
            strata::IirFilter<float> filter;
            filter.setType (type);
            filter.setFrequency (corner.frequency);
            filter.setQ (corner.q);
            filter.setGain (corner.gain);
            filter.prepare (512, 1, fs);

            for (auto v : filter.getCoefficients().numerator)
                ASSERT_TRUE (std::isfinite (v)) << type;
            for (auto v : filter.getCoefficients().denominator)
                ASSERT_TRUE (std::isfinite (v)) << type;

            const auto& a = filter.getCoefficients().denominator;
            // For a biquad the stored denominator is a1, a2, and poles inside the unit circle need
            // abs(a2) < 1 and abs(a1) <= 1 + a2, with 1e-6 of slack.
            if (a.size() == 2)
            {
                EXPECT_LT (std::abs (a[1]), 1.0f + 1.0e-6f) << type << " f " << corner.frequency << " q " << corner.q;
                EXPECT_LE (std::abs (a[0]), 1.0f + a[1] + 1.0e-6f) << type << " f " << corner.frequency;
            }
            else if (a.size() == 1)
            {
                // A first-order pole stays within the unit circle when abs(a1) <= 1.
                EXPECT_LE (std::abs (a[0]), 1.0f) << type;
            }

            // A fixed seed keeps the noise the same on every run.
            juce::Random random (7);
            float peakOut = 0.0f;
            for (int i = 0; i < 20000; ++i)
            {
                // 2000 samples of noise, then 18000 of silence, so a filter that grows or keeps
                // ringing pushes its peak past the 1e7 bound.
                const float x = i < 2000 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                const float y = filter.processSample (0, x);
                ASSERT_TRUE (std::isfinite (y)) << type << " f " << corner.frequency << " q " << corner.q;
                peakOut = std::max (peakOut, std::abs (y));
            }
            EXPECT_LT (peakOut, 1.0e7f) << type;
        }
}
