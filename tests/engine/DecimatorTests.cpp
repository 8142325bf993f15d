/*
 * Checks a polyphase decimator against a 29-tap windowed-sinc reference computed in double
 * precision. The tests cover its stored 32-phase table, the rounding of a requested factor to a
 * power of two no larger than 32, output produced block by block against a plain FIR, DC gain and
 * group delay. runDecimator feeds the decimator 16·factor input samples per process call, so
 * callers size inputs as multiples of 16·factor.
 */
#include "engine/Decimator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The windowed-sinc prototype evaluated on its own, for a plain FIR reference.
double prototype (int phase, int tap, double cutoff = 0.9)
{
    // t is the distance from the filter centre at 13.5 taps, shifted by the fractional phase/32.
    // For example, phase 16 and tap 14 give 14 − 13.5 − 0.5 = 0, the sinc peak.
    const double t = tap - 13.5 - phase / 32.0;
    // Window argument over a 30-tap span with the same phase shift. Phase 0 and tap 0 give theta =
    // 1.5·2π/30 = π/10.
    const double theta = (tap + 1.5 - phase / 32.0) * 2.0 * pi / 30.0;
    const double a = pi * cutoff * t;
    // At the centre sin(a)/a is 0/0, so its limit of 1 is used instead.
    const double sinc = a == 0.0 ? 1.0 : std::sin (a) / a;
    // Scaling by cutoff makes the sinc samples, taken one tap apart, sum to about 1 per phase; the
    // DC test checks the average over 32 phases. The four cosine terms form the window.
    return cutoff * sinc *
           (0.3839061756645 - 0.4896540480355 * std::cos (theta) + 0.118186103398 * std::cos (2 * theta) -
            0.0082536729025 * std::cos (3 * theta));
}

// Direct evaluation of y[m] = 1/F Σj Σq T[q·32/F][j] · x[(m − j)·F + q], with x = 0 before the start.
std::vector<double> referenceDecimate (const std::vector<float>& x, int factor)
{
    // Trailing input that does not fill a whole group of F samples produces no output.
    const int outputs = (int)x.size() / factor;
    std::vector<double> y ((size_t)outputs, 0.0);
    for (int m = 0; m < outputs; ++m)
        for (int j = 0; j < 29; ++j)
            for (int q = 0; q < factor; ++q)
            {
                // Input index for tap j and sub-sample q, read through phase q·32/F. For F = 4 and
                // q = 3 that is phase 24; for F = 1 only phase 0 is used.
                const int n = (m - j) * factor + q;
                // Negative indices stand for the silent history before the start, matching a
                // decimator whose state begins at zero.
                if (n >= 0)
                    y[(size_t)m] += prototype (q * 32 / factor, j) * x[(size_t)n];
            }
    // Summing F phases that each have about unit gain gives a gain of F, so dividing restores
    // unity. getGain is expected to be 1/F.
    for (auto& v : y)
        v /= factor;
    return y;
}

std::vector<float> runDecimator (Decimator& decimator, const std::vector<float>& x)
{
    // Each process call consumes 16·factor input samples and writes 16 outputs, so y must be a
    // whole number of 16-output blocks.
    const int factor = decimator.getFactor();
    std::vector<float> y (x.size() / (size_t)factor);
    for (size_t block = 0; block * 16 < y.size(); ++block)
        decimator.process (x.data() + block * 16 * (size_t)factor, y.data() + block * 16);
    return y;
}
} // namespace

TEST (Decimator, TableFollowsPrototypeAndHasUnitDcGain)
{
    Decimator decimator;
    double sum = 0.0;
    for (int p = 0; p < 32; ++p)
    {
        // Taps 0 to 28 must follow the prototype to within 1e-7.
        for (int j = 0; j < 29; ++j)
        {
            EXPECT_NEAR (decimator.tableValue (p, j), prototype (p, j), 1.0e-7) << p << ", " << j;
            sum += decimator.tableValue (p, j);
        }
        // Columns 29 to 31 pad each row to 32 and must be exactly zero.
        for (int j = 29; j < 32; ++j)
            EXPECT_EQ (decimator.tableValue (p, j), 0.0f);
    }
    // Phase 0 is symmetric about tap 13.5.
    for (int j = 0; j < 14; ++j)
        EXPECT_NEAR (decimator.tableValue (0, j), decimator.tableValue (0, 27 - j), 1.0e-6);
    // Averaged over all 32 phases, each phase's taps should sum to unity within 0.2 %.
    EXPECT_NEAR (sum / 32.0, 1.0, 0.002);
}

TEST (Decimator, FactorRoundsUpToPowerOfTwo)
{
    struct Case
    {
        unsigned int requested;
        int factor;
    };
    // 0 maps to 1 and other values round up (3→4, 5→8, 9→16). Anything above 32, up to 1,000,000,
    // clamps to 32.
    for (const auto c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{8, 8}, Case{9, 16},
                         Case{32, 32}, Case{64, 32}, Case{1000000, 32}})
    {
        Decimator decimator;
        decimator.setFactor (c.requested);
        EXPECT_EQ (decimator.getFactor(), c.factor) << c.requested;
        // The stride steps through the 32 phases F at a time; for F = 8 it is 4, visiting phases
        // 0, 4, …, 28.
        EXPECT_EQ (decimator.getPhaseStride(), 32 / c.factor);
        EXPECT_FLOAT_EQ (decimator.getGain(), 1.0f / (float)c.factor);
    }
}

TEST (Decimator, MatchesPlainFirAcrossBlocks)
{
    // A fixed seed makes failures reproducible.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int factor : {1, 2, 4, 8, 32})
    {
        Decimator decimator;
        decimator.setFactor ((unsigned int)factor);
        // Six process calls per factor, so the filter history must carry correctly across call
        // boundaries.
        std::vector<float> x ((size_t)(16 * factor * 6));
        for (auto& v : x)
            v = noise (random);
        const auto y = runDecimator (decimator, x);
        const auto expected = referenceDecimate (x, factor);
        for (size_t m = 0; m < y.size(); ++m)
            ASSERT_NEAR (y[m], expected[m], 2.0e-5) << "factor " << factor << " output " << m;
    }
}

TEST (Decimator, ConstantInputSettlesToUnityAndSineIsDelayed13AndAHalfOutputs)
{
    for (int factor : {2, 4, 8})
    {
        Decimator decimator;
        decimator.setFactor ((unsigned int)factor);
        const auto dc = runDecimator (decimator, std::vector<float> ((size_t)(16 * factor * 4), 1.0f));
        // The first 29 outputs still include zero history from before the start, so only later
        // outputs must sit at 1.
        for (size_t m = 29; m < dc.size(); ++m)
            EXPECT_NEAR (dc[m], 1.0f, 0.002f);

        decimator.setFactor ((unsigned int)factor);
        // 0.02 cycles per output is 50 outputs per cycle, far inside the passband.
        const double cyclesPerOutput = 0.02;
        std::vector<float> x ((size_t)(16 * factor * 16));
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = (float)std::sin (2.0 * pi * cyclesPerOutput * ((double)n / factor));
        const auto y = runDecimator (decimator, x);
        // Input sample n sits at output time n / F.
        const double delay = 13.5;
        // Starting at output 40 skips the start-up transient, which is longer than the 29-tap
        // history.
        for (size_t m = 40; m < y.size(); ++m)
            EXPECT_NEAR (y[m], std::sin (2.0 * pi * cyclesPerOutput * ((double)m - delay)), 0.003)
                << factor << " " << m;
    }
}
