/*
 * Turns analog transfer functions into digital IIR coefficients with the bilinear transform.
 * Orders up to 3 use the hand-expanded formulas in bilinearTransform. Higher orders go through
 * BilinearMatrix, which builds an (N+1)-square matrix of binomial terms and keeps it while the
 * order and sample rate stay the same. IirCoefficients::setFromAnalog chooses between the two,
 * keeps the full numerator and stores the denominator without its leading 1. The fixed-argument
 * overloads pack their values into arrays and forward to it.
 */
#pragma once

#include "strata/dsp/IirCoefficients.h"

#include <cmath>
#include <vector>

namespace strata
{

// Closed-form bilinear transform s = (2/T)(1 - z^-1)/(1 + z^-1) for orders 0 to 3: the
// coefficients of T^N (1 + z^-1)^N H(s), normalised so that the digital a0 is 1. Other
// orders write nothing.
template <typename SampleType>
void bilinearTransform (int order, const SampleType* B, const SampleType* A, SampleType* b, SampleType* a,
                        double sampleRate)
{
    const auto T = (SampleType)(1.0 / sampleRate);
    const auto T2 = T * T;
    const auto T3 = T2 * T;

    // X[k] is the analog coefficient of s^k and x[k] the digital coefficient of z^-k; each case is
    // the expansion of T^N (1+z^-1)^(N-k) (2(1-z^-1))^k summed over k.
    auto map = [&] (const SampleType* X, SampleType* x)
    {
        switch (order)
        {
        case 0:
            x[0] = X[0];
            break;
        case 1:
            x[0] = 2 * X[1] + T * X[0];
            x[1] = T * X[0] - 2 * X[1];
            break;
        case 2:
            x[0] = T2 * X[0] + 2 * T * X[1] + 4 * X[2];
            x[1] = 2 * T2 * X[0] - 8 * X[2];
            x[2] = T2 * X[0] - 2 * T * X[1] + 4 * X[2];
            break;
        case 3:
            x[0] = T3 * X[0] + 2 * T2 * X[1] + 4 * T * X[2] + 8 * X[3];
            x[1] = 3 * T3 * X[0] + 2 * T2 * X[1] - 4 * T * X[2] - 24 * X[3];
            x[2] = 3 * T3 * X[0] - 2 * T2 * X[1] - 4 * T * X[2] + 24 * X[3];
            x[3] = T3 * X[0] - 2 * T2 * X[1] + 4 * T * X[2] - 8 * X[3];
            break;
        default:
            break;
        }
    };

    if (order < 0 || order > 3)
        return;

    map (B, b);
    map (A, a);

    // Dividing everything by the digital a0 normalises both polynomials. Example with T = 1, B =
    // {1, 0}, A = {1, 1}: the map gives a = {3, -1} and b = {1, 1}, so g = 1/3, a = {1, -1/3} and
    // b = {1/3, 1/3}.
    const SampleType g = SampleType (1) / a[0];
    a[0] = 1;

    for (int k = 1; k <= order; ++k)
        a[k] *= g;

    for (int k = 0; k <= order; ++k)
        b[k] *= g;
}

// General-order bilinear transform through a matrix of binomial terms; the matrix is kept
// for repeated calls with the same order and sample rate.
template <typename SampleType = float> class BilinearMatrix
{
public:
    explicit BilinearMatrix (int order)
        : matrix ((size_t)(order + 1) * (size_t)(order + 1), SampleType (0)), order (order)
    {
    }

    // n choose k by the recurrence C(n,k) = n C(n-1,k-1) / k, where each step divides exactly. For
    // example binomial(3,2) = 3 * binomial(2,1) / 2 = 3 * 2 / 2 = 3.
    static int binomial (int n, int k) { return k == 0 ? 1 : n * binomial (n - 1, k - 1) / k; }

    void transform (int N, const SampleType* B, const SampleType* A, SampleType* b, SampleType* a, double sampleRate)
    {
        const auto size = (size_t)(N + 1);

        // The matrix is rebuilt only when the order or rate changes; cachedOrder starts at -1, so
        // the first call always builds it.
        if (sampleRate != cachedSampleRate || N != cachedOrder)
        {
            cachedSampleRate = sampleRate;
            cachedOrder = N;
            matrix.assign (size * size, SampleType (0));
            const auto T = (SampleType)(1.0 / sampleRate);

            // Column i serves the analog coefficient of s^i and row k the digital coefficient of
            // z^-k. The entry is the z^-k coefficient of (1+z^-1)^(N-i) (1-z^-1)^i, scaled by 2^i
            // T^(N-i).
            for (int i = 0; i <= N; ++i)
            {
                const int j = N - i;

                for (int k = 0; k <= N; ++k)
                {
                    int sum = 0;

                    // The terms of the two binomial expansions that multiply to z^-k; the sign
                    // comes from the (1-z^-1)^i factor. For N = 1 the columns come out as {T, T}
                    // and {2, -2}, matching the closed form.
                    for (int l = 0; l <= std::min (j, k); ++l)
                        if (k - l <= i)
                            sum += binomial (j, l) * binomial (i, k - l) * (((k - l) & 1) ? -1 : 1);

                    at (k, i) = (SampleType)sum;
                }

                const auto scale = std::pow (SampleType (2), (SampleType)i) * std::pow (T, (SampleType)j);

                for (int k = 0; k <= N; ++k)
                    at (k, i) *= scale;
            }
        }

        for (size_t k = 0; k < size; ++k)
            b[k] = a[k] = 0;

        // Row 0 dotted with A is the digital a0, used to normalise both polynomials as the closed
        // form does.
        SampleType d = 0;
        for (int i = 0; i <= N; ++i)
            d += at (0, i) * A[i];

        const SampleType g = SampleType (1) / d;
        a[0] = 1;

        for (int k = 0; k <= N; ++k)
        {
            SampleType sum = 0;
            for (int i = 0; i <= N; ++i)
                sum += at (k, i) * B[i];
            b[k] = g * sum;
        }

        for (int k = 1; k <= N; ++k)
        {
            SampleType sum = 0;
            for (int i = 0; i <= N; ++i)
                sum += at (k, i) * A[i];
            a[k] = g * sum;
        }
    }

    std::vector<SampleType> matrix;
    int order = 0;
    // The value -1 makes the first call to transform rebuild the matrix.
    int cachedOrder = -1;
    double cachedSampleRate = 0.0;

private:
    // Rows are cachedOrder + 1 wide, so indexing means something only after transform has set the
    // cache.
    SampleType& at (int row, int column) noexcept
    {
        return matrix[(size_t)row * (size_t)(cachedOrder + 1) + (size_t)column];
    }
};

template <typename SampleType>
void IirCoefficients<SampleType>::setFromAnalog (const SampleType* analogNumerator, const SampleType* analogDenominator,
                                                 int N, double sampleRate)
{
    // A negative order is treated as 0, which gives a single gain coefficient.
    N = std::max (0, N);
    numerator.assign ((size_t)N + 1, SampleType (0));
    // The denominator holds a1..aN; the leading a0, which is always 1 after normalisation, is left
    // out.
    denominator.resize ((size_t)N);
    std::vector<SampleType> digitalDenominator ((size_t)N + 1, SampleType (0));

    if (N <= 3)
    {
        bilinearTransform (N, analogNumerator, analogDenominator, numerator.data(), digitalDenominator.data(),
                           sampleRate);
    }
    else
    {
        // A fresh matrix is built on each call here, so its cache does not carry over from one
        // call to the next.
        BilinearMatrix<SampleType> matrix (N);
        matrix.transform (N, analogNumerator, analogDenominator, numerator.data(), digitalDenominator.data(),
                          sampleRate);
    }

    // Copies the digital denominator one place down, dropping its a0.
    for (int i = 1; i <= N; ++i)
        denominator[(size_t)i - 1] = digitalDenominator[(size_t)i];
}

template <typename SampleType>
void IirCoefficients<SampleType>::setFromAnalog (SampleType B0, SampleType B1, SampleType A0, SampleType A1,
                                                 double sampleRate)
{
    const SampleType B[] = {B0, B1};
    const SampleType A[] = {A0, A1};
    setFromAnalog (B, A, 1, sampleRate);
}

template <typename SampleType>
void IirCoefficients<SampleType>::setFromAnalog (SampleType B0, SampleType B1, SampleType B2, SampleType A0,
                                                 SampleType A1, SampleType A2, double sampleRate)
{
    const SampleType B[] = {B0, B1, B2};
    const SampleType A[] = {A0, A1, A2};
    setFromAnalog (B, A, 2, sampleRate);
}

template <typename SampleType>
void IirCoefficients<SampleType>::setFromAnalog (SampleType B0, SampleType B1, SampleType B2, SampleType B3,
                                                 SampleType A0, SampleType A1, SampleType A2, SampleType A3,
                                                 double sampleRate)
{
    const SampleType B[] = {B0, B1, B2, B3};
    const SampleType A[] = {A0, A1, A2, A3};
    setFromAnalog (B, A, 3, sampleRate);
}

} // namespace strata
