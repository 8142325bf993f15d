#pragma once

#include <cmath>
#include <cstddef>

namespace strata
{

// Inline stand-ins for the library's atan, tan and cos where they run once or twice per sample. They
// evaluate in double precision with polynomials fitted on Chebyshev nodes: the float atan is the exact
// value rounded to float within one ulp (the library's own float atan is no closer), the double ones
// hold a relative 1e-10 or better. The polynomials are evaluated pairwise (Estrin), which keeps the
// chain of dependent operations short. Non-finite inputs give what the library gives.
namespace fastmath
{

namespace detail
{
constexpr double atanCoefficients[11] = {0.9999999996145257,     -0.333333236656248,   0.1999959585418956,
                                         -0.14279048417411783,   0.11053784756995833,  -0.08796117571288192,
                                         0.06710114019228967,    -0.04427366867932506, 0.022203455251747075,
                                         -0.0071661650518217365, 0.0010844927816651762};

// cos (x) for x in [-pi, pi] as a polynomial in x squared.
constexpr double cosCoefficients[11] = {0.9999999999999988,      -0.49999999999999367,    0.041666666666650906,
                                        -0.0013888888888698508,  2.4801587288896437e-05,  -2.7557318715087403e-07,
                                        2.0876744090482833e-09,  -1.1470534559106356e-11, 4.777256710762084e-14,
                                        -1.5474145920575705e-16, 3.572786571048469e-19};

// tan (x) / x for x in [0, pi/4] as a polynomial in x squared.
constexpr double tanCoefficients[10] = {
    0.9999999999936435,   0.33333333536558335,  0.13333322644973997,   0.053970425765329406,   0.02184720424763428,
    0.008993482967643202, 0.003134687307563258, 0.0024280551162513962, -0.0006039896488612863, 0.0009618897775217961};

// c[0] + c[1] x + c[2] x^2 + ... evaluated pairwise: (c0 + c1 x) + (c2 + c3 x) x^2 + ...
template <std::size_t N> inline double polynomial (const double (&c)[N], double x) noexcept
{
    double terms[(N + 1) / 2];
    std::size_t count = 0;
    for (std::size_t i = 0; i < N; i += 2)
        terms[count++] = i + 1 < N ? c[i] + c[i + 1] * x : c[i];

    for (double power = x * x; count > 1; power *= power)
    {
        std::size_t next = 0;
        for (std::size_t i = 0; i < count; i += 2)
            terms[next++] = i + 1 < count ? terms[i] + terms[i + 1] * power : terms[i];
        count = next;
    }
    return terms[0];
}

constexpr double halfPi = 1.57079632679489661923;
constexpr double pi = 3.14159265358979323846;
} // namespace detail

inline double atan (double x) noexcept
{
    const double a = std::fabs (x);
    const bool inverted = a > 1.0;
    const double t = inverted ? 1.0 / a : a;
    const double r = t * detail::polynomial (detail::atanCoefficients, t * t);
    return std::copysign (inverted ? detail::halfPi - r : r, x); // a NaN stays NaN
}

inline float atan (float x) noexcept
{
    return (float)atan ((double)x);
}

// tan (x) for x in [0, pi/2), within a relative 1e-11: the tangent of a filter's cut-off angle.
inline double tanOfAngle (double x) noexcept
{
    if (x <= 0.5 * detail::halfPi)
        return x * detail::polynomial (detail::tanCoefficients, x * x);
    const double u = detail::halfPi - x;
    return 1.0 / (u * detail::polynomial (detail::tanCoefficients, u * u));
}

// cos (x) for x in [0, 2 pi], the range of an oscillator's phase.
inline double cosOfPhase (double x) noexcept
{
    const double r = x - detail::pi;
    return -detail::polynomial (detail::cosCoefficients, r * r);
}

} // namespace fastmath
} // namespace strata
