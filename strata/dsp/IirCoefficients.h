/*
 * Holds the coefficients of a digital IIR filter, normalised to a0 = 1, and designs them. Each
 * design first brings its parameters into range, computes raw coefficients and hands them to
 * setFirstOrder or setSecondOrder. Those call assign, which divides by a0 and resizes the two
 * vectors. The make functions wrap a design around a fresh set. getComplexResponse evaluates the
 * stored polynomials on the unit circle, and the magnitude and phase helpers read from it.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace strata
{

// Pi and 1/sqrt(2) cast to SampleType; the latter is the default Q of the second-order make
// functions.
template <typename SampleType> struct IirConstants
{
    static constexpr SampleType pi = (SampleType)3.14159265358979323846;
    static constexpr SampleType inverseRootTwo = (SampleType)0.70710678118654752440;
};

// Coefficient set of a digital IIR filter of any order, normalised so that a0 = 1:
// H(z) = (b0 + b1 z^-1 + ... + bN z^-N) / (1 + a1 z^-1 + ... + aN z^-N).
template <typename SampleType = float> class IirCoefficients
{
public:
    using Constants = IirConstants<SampleType>;

    std::vector<SampleType> denominator; // a1 .. aN
    std::vector<SampleType> numerator;   // b0 .. bN

    // The default set is order 0 with b0 = 0, so its response is 0 at every frequency.
    IirCoefficients() : numerator (1, SampleType (0)) {}

    IirCoefficients (SampleType b0, SampleType b1, SampleType a0, SampleType a1) { setFirstOrder (b0, b1, a0, a1); }

    IirCoefficients (SampleType b0, SampleType b1, SampleType b2, SampleType a0, SampleType a1, SampleType a2)
    {
        setSecondOrder (b0, b1, b2, a0, a1, a2);
    }

    IirCoefficients (SampleType b0, SampleType b1, SampleType b2, SampleType b3, SampleType a0, SampleType a1,
                     SampleType a2, SampleType a3)
    {
        const SampleType b[] = {b0, b1, b2, b3};
        const SampleType a[] = {a0, a1, a2, a3};
        assign (b, a, 3);
    }

    IirCoefficients (const SampleType* b, const SampleType* a, int order) { assign (b, a, order); }

    IirCoefficients (const IirCoefficients&) = default;
    IirCoefficients& operator= (const IirCoefficients&) = default;
    IirCoefficients (IirCoefficients&&) noexcept = default;
    IirCoefficients& operator= (IirCoefficients&&) noexcept = default;

    // Resizing within the vectors' capacity does not allocate, so a filter that reuses its set
    // can redesign on the audio thread.
    void assign (const SampleType* b, const SampleType* a, int order)
    {
        // Both arrays must hold order + 1 values, and everything is divided by a[0] so the stored
        // set has a0 = 1. For example, b = {2, 4}, a = {2, 1} and order 1 give numerator {1, 2}
        // and denominator {0.5}. A negative order is treated as 0.
        order = std::max (0, order);
        numerator.resize ((size_t)order + 1);
        denominator.resize ((size_t)order);
        const SampleType scale = SampleType (1) / a[0];

        for (int i = 0; i <= order; ++i)
            numerator[(size_t)i] = b[i] * scale;

        for (int i = 1; i <= order; ++i)
            denominator[(size_t)i - 1] = a[i] * scale;
    }

    void setFirstOrder (SampleType b0, SampleType b1, SampleType a0, SampleType a1)
    {
        const SampleType b[] = {b0, b1};
        const SampleType a[] = {a0, a1};
        assign (b, a, 1);
    }

    void setSecondOrder (SampleType b0, SampleType b1, SampleType b2, SampleType a0, SampleType a1, SampleType a2)
    {
        const SampleType b[] = {b0, b1, b2};
        const SampleType a[] = {a0, a1, a2};
        assign (b, a, 2);
    }

    // Gives the same order-0 set as the default constructor.
    void setSilent()
    {
        numerator.assign (1, SampleType (0));
        denominator.clear();
    }

    // The order is read from the denominator, so the numerator must always hold one more value.
    int getOrder() const noexcept { return (int)denominator.size(); }

    std::complex<double> getComplexResponse (double frequency, double sampleRate) const noexcept
    {
        // w = e^(-j 2 pi f / fs) stands for z^-1 on the unit circle. The numerator sums b_k w^k
        // from k = 0, and the denominator sums 1 plus a_k w^k from k = 1. At f = fs / 2, w = -1,
        // so numerator {0.5, 0.5} gives 0.
        const auto w = std::exp (std::complex<double> (0.0, -2.0 * 3.14159265358979323846 * frequency / sampleRate));
        std::complex<double> numeratorSum (0.0), factor (1.0);

        for (auto b : numerator)
        {
            numeratorSum += (double)b * factor;
            factor *= w;
        }

        std::complex<double> denominatorSum (1.0);
        factor = w;

        for (auto a : denominator)
        {
            denominatorSum += (double)a * factor;
            factor *= w;
        }

        return numeratorSum / denominatorSum;
    }

    double getMagnitudeResponse (double frequency, double sampleRate) const noexcept
    {
        return std::abs (getComplexResponse (frequency, sampleRate));
    }

    void getMagnitudeResponse (const double* frequencies, double* magnitudes, int count,
                               double sampleRate) const noexcept
    {
        for (int i = 0; i < count; ++i)
            magnitudes[i] = getMagnitudeResponse (frequencies[i], sampleRate);
    }

    double getPhaseResponse (double frequency, double sampleRate) const noexcept
    {
        const auto h = getComplexResponse (frequency, sampleRate);
        // atan2 gives radians within -pi..pi, with no unwrapping from one frequency to the next.
        return std::atan2 (h.imag(), h.real());
    }

    void getPhaseResponse (const double* frequencies, double* phases, int count, double sampleRate) const noexcept
    {
        for (int i = 0; i < count; ++i)
            phases[i] = getPhaseResponse (frequencies[i], sampleRate);
    }

    //==============================================================================
    // Design parameters are brought into the range where the designs stay finite and stable:
    // frequencies below Nyquist, Q and gains above zero. Inside that range they are used as given.
    static SampleType limitFrequency (double sampleRate, SampleType frequency) noexcept
    {
        // With fs = 48000 the range is 0.0048 Hz to 23995.2 Hz. +inf maps to the top and NaN to
        // the bottom, because every comparison with NaN is false.
        const auto highest = (SampleType)(sampleRate * 0.4999);
        const auto lowest = (SampleType)(sampleRate * 1.0e-7);
        if (!(frequency >= lowest)) // also catches NaN
            return lowest;
        return std::min (frequency, highest);
    }

    static SampleType limitQ (SampleType q) noexcept
    {
        constexpr auto lowest = (SampleType)1.0e-3, highest = (SampleType)1.0e4;
        if (!(q >= lowest))
            return lowest;
        return std::min (q, highest);
    }

    static SampleType limitGain (SampleType gain) noexcept
    {
        // Gains are linear amplitudes, so 1e-6..1e6 spans -120 dB to +120 dB.
        constexpr auto lowest = (SampleType)1.0e-6, highest = (SampleType)1.0e6;
        if (!(gain >= lowest))
            return lowest;
        return std::min (gain, highest);
    }

    static SampleType tangent (double sampleRate, SampleType frequency) noexcept
    {
        // tan(pi f / fs) is the bilinear transform's pre-warped frequency; fs = 48000 and f =
        // 12000 give tan(pi / 4) = 1.
        const auto fs = (SampleType)sampleRate;
        return std::tan ((limitFrequency (sampleRate, frequency) * Constants::pi) / fs);
    }

    static void designFirstOrderLowPass (IirCoefficients& c, double sampleRate, SampleType frequency)
    {
        // The DC response is 2n / 2n = 1 and the Nyquist response is 0. With n = 1 the set is b =
        // {0.5, 0.5}, a1 = 0.
        const auto n = tangent (sampleRate, frequency);
        c.setFirstOrder (n, n, n + 1, n - 1);
    }

    static void designFirstOrderHighPass (IirCoefficients& c, double sampleRate, SampleType frequency)
    {
        const auto n = tangent (sampleRate, frequency);
        // b sums to 0, giving a zero at DC, while Nyquist gives 2 / 2 = 1.
        c.setFirstOrder (1, -1, n + 1, n - 1);
    }

    static void designFirstOrderAllPass (IirCoefficients& c, double sampleRate, SampleType frequency)
    {
        const auto n = tangent (sampleRate, frequency);
        // b0 = a1 and b1 = a0 mirror the denominator, which keeps the magnitude at 1 and moves
        // only the phase.
        c.setFirstOrder (n - 1, n + 1, n + 1, n - 1);
    }

    static void designLowPass (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType q)
    {
        // The low-pass, band-pass, notch and all-pass use n = 1 / tan, and the high-pass uses tan
        // itself; c1 is 1 / a0. At DC the numerator sums to 4 c1 and the denominator to c1 (1 +
        // n/Q + n^2 + 2 - 2n^2 + 1 - n/Q + n^2) = 4 c1, a gain of 1.
        const auto n = SampleType (1) / tangent (sampleRate, frequency);
        const auto nOverQ = (SampleType (1) / limitQ (q)) * n;
        const auto n2 = n * n;
        const auto c1 = SampleType (1) / (SampleType (1) + nOverQ + n2);
        c.setSecondOrder (c1, c1 * 2, c1, 1, c1 * 2 * (1 - n2), c1 * (1 - nOverQ + n2));
    }

    static void designHighPass (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType q)
    {
        const auto n = tangent (sampleRate, frequency);
        const auto nOverQ = (SampleType (1) / limitQ (q)) * n;
        const auto n2 = n * n;
        const auto c1 = SampleType (1) / (SampleType (1) + nOverQ + n2);
        // With n = tan the same form gives gain 1 at Nyquist and, since b sums to 0, a gain of 0
        // at DC.
        c.setSecondOrder (c1, c1 * -2, c1, 1, c1 * 2 * (n2 - 1), c1 * (1 - nOverQ + n2));
    }

    static void designBandPass (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType q)
    {
        const auto n = SampleType (1) / tangent (sampleRate, frequency);
        const auto nOverQ = (SampleType (1) / limitQ (q)) * n;
        const auto n2 = n * n;
        const auto c1 = SampleType (1) / (SampleType (1) + nOverQ + n2);
        // b1 = 0 and b2 = -b0 put zeros at DC and Nyquist. The gain at the centre is 1, and Q sets
        // the width.
        c.setSecondOrder (c1 * nOverQ, 0, -c1 * nOverQ, 1, c1 * 2 * (1 - n2), c1 * (1 - nOverQ + n2));
    }

    static void designNotch (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType q)
    {
        const auto n = SampleType (1) / tangent (sampleRate, frequency);
        const auto nOverQ = (SampleType (1) / limitQ (q)) * n;
        const auto n2 = n * n;
        const auto c1 = SampleType (1) / (SampleType (1) + nOverQ + n2);
        // b0 = b2 = c1 (1 + n^2) and b1 = a1 place the zeros on the unit circle at the centre
        // frequency. At DC the numerator sums to 4 c1, the same as the denominator, so the DC gain
        // is 1.
        const auto b0 = c1 * (1 + n2);
        const auto b1 = c1 * 2 * (1 - n2);
        c.setSecondOrder (b0, b1, b0, 1, b1, c1 * (1 - nOverQ + n2));
    }

    static void designAllPass (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType q)
    {
        const auto n = SampleType (1) / tangent (sampleRate, frequency);
        const auto nOverQ = (SampleType (1) / limitQ (q)) * n;
        const auto n2 = n * n;
        const auto c1 = SampleType (1) / (SampleType (1) + nOverQ + n2);
        const auto b0 = c1 * (1 - nOverQ + n2);
        const auto b1 = c1 * 2 * (1 - n2);
        // The numerator is the denominator reversed (a2, a1, 1), so the magnitude is 1 at every
        // frequency and only the phase changes.
        c.setSecondOrder (b0, b1, 1, 1, b1, b0);
    }

    struct ShelfTerms
    {
        SampleType cosW, sinW;
    };

    static ShelfTerms shelfAngle (double sampleRate, SampleType frequency) noexcept
    {
        // Here the frequency is also held at 2 Hz or above before w = 2 pi f / fs is formed.
        const auto f = std::max (limitFrequency (sampleRate, frequency), SampleType (2));
        const auto w = (f * 2 * Constants::pi) / (SampleType)sampleRate;
        return {std::cos (w), std::sin (w)};
    }

    static SampleType rootOf (SampleType gain) noexcept
    {
        // A negative or NaN gain gives a NaN root, which fails r > 0 and becomes 0.
        const auto r = std::sqrt (gain);
        return r > 0 ? r : SampleType (0);
    }

    static void designPeak (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType q, SampleType gain)
    {
        // A = sqrt(gain) and alpha = sin w / 2Q. At the centre frequency the response is A^2, the
        // gain itself, so gain 4 lifts it by about 12 dB, while DC and Nyquist stay at 1.
        const auto A = rootOf (limitGain (gain));
        const auto t = shelfAngle (sampleRate, frequency);
        const auto alpha = t.sinW / (limitQ (q) * 2);
        const auto c2 = -2 * t.cosW;
        c.setSecondOrder (1 + alpha * A, c2, 1 - alpha * A, 1 + alpha / A, c2, 1 - alpha / A);
    }

    static void designLowShelf (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType q,
                                SampleType gain)
    {
        // A gain of 0 or less silences the shelf, as it always has.
        const auto A = gain > 0 ? rootOf (std::min (gain, (SampleType)1.0e6)) : SampleType (0);
        // With beta = sin w sqrt(A) / Q, the response is A^2 = gain at DC and 1 at Nyquist: at DC
        // the numerator sums to 4 A^2 (1 - cos w) and the denominator to 4 (1 - cos w). Here gain
        // has no lower bound, and a NaN gain also gives A = 0.
        const auto t = shelfAngle (sampleRate, frequency);
        const auto beta = t.sinW * std::sqrt (A) / limitQ (q);
        const auto p = A + 1, m = A - 1;
        c.setSecondOrder (A * (p - m * t.cosW + beta), 2 * A * (m - p * t.cosW), A * (p - m * t.cosW - beta),
                          p + m * t.cosW + beta, -2 * (m + p * t.cosW), p + m * t.cosW - beta);
    }

    static void designHighShelf (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType q,
                                 SampleType gain)
    {
        const auto A = gain > 0 ? rootOf (std::min (gain, (SampleType)1.0e6)) : SampleType (0);
        // Mirrors the low shelf in frequency: gain 1 at DC and A^2 = gain at Nyquist.
        const auto t = shelfAngle (sampleRate, frequency);
        const auto beta = t.sinW * std::sqrt (A) / limitQ (q);
        const auto p = A + 1, m = A - 1;
        c.setSecondOrder (A * (p + m * t.cosW + beta), -2 * A * (m + p * t.cosW), A * (p + m * t.cosW - beta),
                          p - m * t.cosW + beta, 2 * (m - p * t.cosW), p - m * t.cosW - beta);
    }

    static void designTilt (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType q, SampleType gain)
    {
        // Squaring the root gives back the limited gain up to rounding, so A is the gain here, not
        // its root. These are the high shelf's coefficients without the factor A on the numerator,
        // which divides the whole response by A: gain 2 gives 0.5 at DC and 2 at Nyquist.
        const auto root = rootOf (limitGain (gain));
        const auto A = root * root;
        const auto t = shelfAngle (sampleRate, frequency);
        const auto beta = t.sinW * std::sqrt (A) / limitQ (q);
        const auto p = A + 1, m = A - 1;
        c.setSecondOrder (p + m * t.cosW + beta, -2 * (m + p * t.cosW), p + m * t.cosW - beta, p - m * t.cosW + beta,
                          2 * (m - p * t.cosW), p - m * t.cosW - beta);
    }

    static void designFirstOrderLowShelf (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType g)
    {
        // A gain that is 0, negative or NaN gives the pass-through set b = {1, 0}, a = {1, 0},
        // still of order 1.
        if (!(g > 0))
            return c.setFirstOrder (1, 0, 1, 0);

        g = std::min (g, (SampleType)1.0e3);
        const auto n = tangent (sampleRate, frequency);
        // DC gives 2gn / (2n/g) = g^2 and Nyquist gives -2 / 2 = -1. So g = 2 lifts the lows by a
        // factor of 4 and leaves the highs at unit magnitude.
        c.setFirstOrder (g * n - 1, g * n + 1, n / g + 1, n / g - 1);
    }

    static void designFirstOrderHighShelf (IirCoefficients& c, double sampleRate, SampleType frequency, SampleType g)
    {
        if (!(g > 0))
            return c.setFirstOrder (1, 0, 1, 0);

        g = std::min (g, (SampleType)1.0e3);
        const auto n = tangent (sampleRate, frequency);
        // The mirror case: DC gives 2n / 2n = 1, and Nyquist gives -2g / (2/g) = -g^2.
        c.setFirstOrder (n - g, n + g, n + 1 / g, n - 1 / g);
    }

    //==============================================================================
    static IirCoefficients makeFirstOrderLowPass (double sampleRate, SampleType frequency)
    {
        IirCoefficients c;
        designFirstOrderLowPass (c, sampleRate, frequency);
        return c;
    }

    static IirCoefficients makeFirstOrderHighPass (double sampleRate, SampleType frequency)
    {
        IirCoefficients c;
        designFirstOrderHighPass (c, sampleRate, frequency);
        return c;
    }

    static IirCoefficients makeFirstOrderAllPass (double sampleRate, SampleType frequency)
    {
        IirCoefficients c;
        designFirstOrderAllPass (c, sampleRate, frequency);
        return c;
    }

    // Each make function designs into a fresh default set and returns it. The default Q of
    // 1/sqrt(2) is the Butterworth value for the low-pass and high-pass.
    static IirCoefficients makeLowPass (double sampleRate, SampleType frequency,
                                        SampleType q = Constants::inverseRootTwo)
    {
        IirCoefficients c;
        designLowPass (c, sampleRate, frequency, q);
        return c;
    }

    static IirCoefficients makeHighPass (double sampleRate, SampleType frequency,
                                         SampleType q = Constants::inverseRootTwo)
    {
        IirCoefficients c;
        designHighPass (c, sampleRate, frequency, q);
        return c;
    }

    static IirCoefficients makeBandPass (double sampleRate, SampleType frequency,
                                         SampleType q = Constants::inverseRootTwo)
    {
        IirCoefficients c;
        designBandPass (c, sampleRate, frequency, q);
        return c;
    }

    static IirCoefficients makeNotch (double sampleRate, SampleType frequency, SampleType q = Constants::inverseRootTwo)
    {
        IirCoefficients c;
        designNotch (c, sampleRate, frequency, q);
        return c;
    }

    static IirCoefficients makeAllPass (double sampleRate, SampleType frequency,
                                        SampleType q = Constants::inverseRootTwo)
    {
        IirCoefficients c;
        designAllPass (c, sampleRate, frequency, q);
        return c;
    }

    static IirCoefficients makePeak (double sampleRate, SampleType frequency, SampleType q, SampleType gain)
    {
        IirCoefficients c;
        designPeak (c, sampleRate, frequency, q, gain);
        return c;
    }

    static IirCoefficients makeLowShelf (double sampleRate, SampleType frequency, SampleType q, SampleType gain)
    {
        IirCoefficients c;
        designLowShelf (c, sampleRate, frequency, q, gain);
        return c;
    }

    static IirCoefficients makeHighShelf (double sampleRate, SampleType frequency, SampleType q, SampleType gain)
    {
        IirCoefficients c;
        designHighShelf (c, sampleRate, frequency, q, gain);
        return c;
    }

    static IirCoefficients makeTilt (double sampleRate, SampleType frequency, SampleType q, SampleType gain)
    {
        IirCoefficients c;
        designTilt (c, sampleRate, frequency, q, gain);
        return c;
    }

    static IirCoefficients makeFirstOrderLowShelf (double sampleRate, SampleType frequency, SampleType g)
    {
        IirCoefficients c;
        designFirstOrderLowShelf (c, sampleRate, frequency, g);
        return c;
    }

    static IirCoefficients makeFirstOrderHighShelf (double sampleRate, SampleType frequency, SampleType g)
    {
        IirCoefficients c;
        designFirstOrderHighShelf (c, sampleRate, frequency, g);
        return c;
    }

    //==============================================================================
    // Analogue prototype (ascending powers of s) to digital set by the bilinear transform,
    // without pre-warping. Defined in BilinearTransform.h.
    void setFromAnalog (const SampleType* analogNumerator, const SampleType* analogDenominator, int order,
                        double sampleRate);
    void setFromAnalog (SampleType B0, SampleType B1, SampleType A0, SampleType A1, double sampleRate);
    void setFromAnalog (SampleType B0, SampleType B1, SampleType B2, SampleType A0, SampleType A1, SampleType A2,
                        double sampleRate);
    void setFromAnalog (SampleType B0, SampleType B1, SampleType B2, SampleType B3, SampleType A0, SampleType A1,
                        SampleType A2, SampleType A3, double sampleRate);
};

} // namespace strata

#include "strata/dsp/BilinearTransform.h"
