/*
 * Checks the conversion of s-domain transfer functions into digital IIR coefficients by the
 * bilinear transform. Butterworth prototypes are built from their poles and passed through
 * IirCoefficients::setFromAnalog. An impulse is then run through an IirFilter with those
 * coefficients, and the measured magnitudes are compared with the tan-warped closed form. Further
 * tests check a first-order closed form, order-zero and B equal to A prototypes, and that
 * BilinearMatrix matches bilinearTransform and rebuilds its cached matrix only when the sample
 * rate changes.
 */
#include "strata/dsp/IirFilter.h"
#include "tests/strata/dsp/ResponseMeasurement.h"

#include <gtest/gtest.h>

using namespace nacre::test;

namespace
{

// Butterworth prototype of order N with cut-off wc, as coefficients of ascending powers of s.
std::vector<double> butterworthDenominator (int order, double wc)
{
    // Starts as the constant polynomial 1. Each pass multiplies in one factor, so after order
    // passes it holds order+1 coefficients.
    std::vector<std::complex<double>> poly{1.0};
    for (int k = 0; k < order; ++k)
    {
        // Places the poles on the unit circle in the left half plane. For order 2, k=0 gives 3π/4
        // and k=1 gives 5π/4, a conjugate pair. For odd orders, k=(order-1)/2 gives the real pole
        // at π.
        const double angle = pi * (2.0 * k + order + 1) / (2.0 * order);
        const auto pole = std::polar (1.0, angle); // normalised pole, left half plane
        // Multiply by (s/wc - pole), in ascending powers.
        std::vector<std::complex<double>> next (poly.size() + 1, 0.0);
        for (size_t i = 0; i < poly.size(); ++i)
        {
            // The -pole part of the factor keeps each power of s where it is, while the s/wc part
            // shifts it up by one.
            next[i] += -pole * poly[i];
            next[i + 1] += poly[i] / wc;
        }
        poly = next;
    }
    // Conjugate pairs make the imaginary parts cancel apart from rounding, so only the real parts
    // are kept.
    std::vector<double> real;
    for (auto c : poly)
        real.push_back (c.real());
    // Normalise the constant term to 1 so that H(0) = 1.
    const double scale = 1.0 / real[0];
    for (auto& c : real)
        c *= scale;
    return real;
}

// Textbook magnitude of the bilinear-transformed Butterworth low-pass without pre-warping.
double textbookMagnitude (int order, double wc, double f, double fs)
{
    // The bilinear transform maps digital frequency f to 2·fs·tan(πf/fs). At 1 kHz and 44.1 kHz
    // this is about 6294 rad/s against wc ≈ 6283, so without pre-warping the response there falls
    // a little below -3 dB.
    const double analogueFrequency = 2.0 * fs * std::tan (pi * f / fs);
    // Butterworth magnitude 1/sqrt(1+(ω/wc)^(2·order)), evaluated at the warped frequency.
    return 1.0 / std::sqrt (1.0 + std::pow (analogueFrequency / wc, 2.0 * order));
}

template <typename SampleType> void checkButterworth (int highestOrder, double toleranceDb)
{
    for (double fs : {44100.0, 96000.0})
        for (int order = 1; order <= highestOrder; ++order)
        {
            const double wc = 2.0 * pi * 1000.0;
            const auto A = butterworthDenominator (order, wc);
            // Both arrays hold order+1 coefficients, and the numerator has only its constant term
            // set, giving H(s)=1/A(s).
            std::vector<SampleType> analogueA (A.begin(), A.end()), analogueB ((size_t)order + 1, SampleType (0));
            analogueB[0] = 1;

            strata::IirCoefficients<SampleType> set;
            set.setFromAnalog (analogueB.data(), analogueA.data(), order, fs);
            ASSERT_EQ (set.getOrder(), order);

            // Measured by filtering an impulse through the filter running the set.
            strata::IirFilter<SampleType> filter;
            filter.setCoefficients (set);
            filter.prepare (512, 1, fs);
            // 0.2 s of impulse response, for example 8820 samples at 44.1 kHz.
            const auto h =
                impulseResponse ((int)(fs * 0.2), [&] (double x) { return filter.processSample (0, (SampleType)x); });

            for (double f : {100.0, 500.0, 900.0, 1000.0, 1200.0, 2000.0, 4000.0})
            {
                const double expected = textbookMagnitude (order, wc, f, fs);
                // Points below -80 dB are skipped, where a decibel comparison would magnify tiny
                // absolute errors. Order 8 at 4 kHz and 44.1 kHz gives about 1.2e-5 and is
                // skipped, while order 4 there gives about 3.5e-3 and is kept.
                if (expected < 1.0e-4)
                    continue;
                EXPECT_NEAR (decibels (std::abs (responseAt (h, f, fs))), decibels (expected), toleranceDb)
                    << "order " << order << " fs " << fs << " f " << f;
            }
        }
}

} // namespace

TEST (BilinearTransform, ButterworthOrdersOneToEightMatchTextbookResponses)
{
    checkButterworth<double> (8, 2.0e-3);
    // A single direct form of high order in single precision is too coarse for its poles.
    checkButterworth<float> (4, 0.05);
}

TEST (BilinearTransform, FirstOrderLowPassClosedForm)
{
    const double fs = 48000.0, wc = 2.0 * pi * 2000.0, T = 1.0 / fs;
    strata::IirCoefficients<double> set;
    // First-order H(s)=1/(1+s/wc). Substituting s=(2/T)(1-z⁻¹)/(1+z⁻¹) and normalising gives
    // b0=b1=T/(T+2/wc), which is about 0.1157 here, and a1 ≈ -0.7685, so the DC gain
    // (b0+b1)/(1+a1) is 1.
    set.setFromAnalog (1.0, 0.0, 1.0, 1.0 / wc, fs);
    const double expected = T / (T + 2.0 / wc);
    EXPECT_NEAR (set.numerator[0], expected, 1.0e-12);
    EXPECT_NEAR (set.numerator[1], expected, 1.0e-12);
    // denominator[0] is the z⁻¹ coefficient, because the leading 1 of the denominator is not
    // stored.
    EXPECT_NEAR (set.denominator[0], (T - 2.0 / wc) / (T + 2.0 / wc), 1.0e-12);
}

TEST (BilinearTransform, OrderZeroAndIdentityPrototypes)
{
    strata::IirCoefficients<float> zero;
    const float B0[] = {3.0f}, A0[] = {2.0f};
    zero.setFromAnalog (B0, A0, 0, 44100.0);
    // An order-zero prototype reduces to the gain B0/A0 = 3/2 with no feedback terms.
    EXPECT_EQ (zero.numerator, (std::vector<float>{1.5f}));
    EXPECT_TRUE (zero.denominator.empty());

    for (int order : {1, 2, 3, 5})
    {
        std::vector<double> P;
        // Coefficient i is (i+1)·1e-3^i. Using the same array as numerator and denominator makes
        // H(s)=1.
        for (int i = 0; i <= order; ++i)
            P.push_back (std::pow (1.0e-3, i) * (i + 1));
        strata::IirCoefficients<double> set;
        set.setFromAnalog (P.data(), P.data(), order, 48000.0);
        EXPECT_NEAR (set.numerator[0], 1.0, 1.0e-12);
        for (int k = 1; k <= order; ++k)
            EXPECT_NEAR (set.numerator[(size_t)k], set.denominator[(size_t)k - 1], 1.0e-12);
        EXPECT_NEAR (set.getMagnitudeResponse (3000.0, 48000.0), 1.0, 1.0e-9);
    }
}

TEST (BilinearTransform, MatrixPathAgreesWithClosedFormsAndCaches)
{
    const double fs = 44100.0;
    // Ascending powers of s; each order uses only the first order+1 entries.
    const double B[] = {1.0, 2.0e-4, 3.0e-8, 1.0e-12}, A[] = {1.0, 4.0e-4, 6.0e-8, 2.0e-12};

    for (int order = 1; order <= 3; ++order)
    {
        double closedB[4] = {}, closedA[4] = {}, matrixB[4] = {}, matrixA[4] = {};
        strata::bilinearTransform (order, B, A, closedB, closedA, fs);
        strata::BilinearMatrix<double> matrix (order);
        matrix.transform (order, B, A, matrixB, matrixA, fs);
        for (int k = 0; k <= order; ++k)
        {
            EXPECT_NEAR (matrixB[k], closedB[k], 1.0e-12) << order;
            EXPECT_NEAR (matrixA[k], closedA[k], 1.0e-12) << order;
        }
    }

    strata::BilinearMatrix<double> matrix (3);
    double b1[4], a1[4], b2[4], a2[4];
    matrix.transform (3, B, A, b1, a1, fs);
    // A snapshot of the matrix built for 44.1 kHz, to detect whether later calls rebuild it.
    const auto cached = matrix.matrix;
    matrix.transform (3, B, A, b2, a2, fs);
    // A second call at the same rate keeps the matrix unchanged and reproduces the same output.
    EXPECT_EQ (matrix.matrix, cached);
    EXPECT_EQ (std::vector<double> (b1, b1 + 4), std::vector<double> (b2, b2 + 4));
    // A new rate must update cachedSampleRate and rebuild the matrix.
    matrix.transform (3, B, A, b2, a2, 96000.0);
    EXPECT_EQ (matrix.cachedSampleRate, 96000.0);
    EXPECT_NE (matrix.matrix, cached);

    // C(8,3)=56 and C(29,14)=77558760.
    EXPECT_EQ (strata::BilinearMatrix<float>::binomial (8, 3), 56);
    EXPECT_EQ (strata::BilinearMatrix<float>::binomial (29, 14), 77558760);
}
