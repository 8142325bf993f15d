#include "strata/dsp/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace
{

float floatFromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

struct FloatFunction
{
    const char* name;
    float (*fast) (float);
    double (*exact) (double);
};

const FloatFunction floatFunctions[] = {
    {"atan", [] (float x) { return strata::fastmath::atan (x); }, [] (double x) { return std::atan (x); }},
};

} // namespace

// Every float, both signs, from the smallest subnormal to infinity, in steps of 1021 bit patterns (every
// exponent and most of each mantissa): the result is the exact function rounded to float within one ulp,
// so it differs from it by less than a float's own rounding of it, far below 1e-6.
TEST (FastMath, FloatFunctionsMatchTheExactFunctionOverTheWholeFloatRange)
{
    for (const auto& function : floatFunctions)
    {
        double worstRelative = 0.0;
        float worstInput = 0.0f;

        for (std::uint64_t bits = 0; bits < 0x1'0000'0000ull; bits += 1021)
        {
            const float x = floatFromBits ((std::uint32_t)bits);
            if (std::isnan (x))
                continue;

            const double exact = function.exact ((double)x);
            const double got = (double)function.fast (x);
            const double relative = std::abs (got - exact) / std::max (std::abs (exact), 1.0e-30);
            if (relative > worstRelative)
            {
                worstRelative = relative;
                worstInput = x;
            }
        }

        // One ulp of a float is 1.19e-7 of its value.
        EXPECT_LT (worstRelative, 1.2e-7) << function.name << " at " << worstInput;
    }
}

TEST (FastMath, FloatFunctionsHandleSpecialInputsAsTheLibraryDoes)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0.0f,
                              -0.0f,
                              inf,
                              -inf,
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::min(),
                              1.0f,
                              -1.0f,
                              2.0f,
                              -2.0f,
                              4.0f,
                              10.0f};

    for (const auto& function : floatFunctions)
    {
        for (float x : specials)
        {
            const auto expected = (float)function.exact ((double)x);
            const auto got = function.fast (x);
            EXPECT_NEAR (got, expected, 1.2e-7 * std::abs (expected)) << function.name << " at " << x;
            EXPECT_EQ (std::signbit (got), std::signbit (expected)) << function.name << " at " << x;
        }
        EXPECT_TRUE (std::isnan (function.fast (nan))) << function.name;
        EXPECT_TRUE (std::isnan (function.fast (-nan))) << function.name;
    }
}

// The double-precision helpers over the ranges they serve: a filter's cut-off angle up to just below
// pi / 2 (where the tangent grows without bound) and an oscillator's phase over a whole turn.
TEST (FastMath, TangentAndCosineHoldDoublePrecisionOverTheirRanges)
{
    constexpr double halfPi = 1.57079632679489661923;
    double worstTan = 0.0, worstCos = 0.0;

    for (int i = 0; i <= 2'000'000; ++i)
    {
        const double angle = halfPi * (1.0 - 1.0e-6) * i / 2'000'000.0;
        if (i > 0)
            worstTan = std::max (worstTan, std::abs (strata::fastmath::tanOfAngle (angle) / std::tan (angle) - 1.0));

        const double phase = 2.0 * 3.14159265358979323846 * i / 2'000'000.0;
        worstCos = std::max (worstCos, std::abs (strata::fastmath::cosOfPhase (phase) - std::cos (phase)));
    }

    EXPECT_LT (worstTan, 1.0e-10);
    EXPECT_LT (worstCos, 1.0e-13);
    EXPECT_EQ (strata::fastmath::tanOfAngle (0.0), 0.0);
    EXPECT_EQ (strata::fastmath::atan (std::numeric_limits<double>::infinity()), halfPi);
}
