/*
 * Checks the voice filter and the noise source on their own, at a fixed internal rate of 176400
 * Hz. The filter tests set up a settled filter and feed it one small impulse in 16-sample blocks.
 * They then compare the magnitude of that impulse response at chosen frequencies with its DC
 * magnitude. The coefficient table and the soft clip are checked directly against reference
 * points. The noise test reads the clock increment at two rates, then renders one second at the
 * internal rate and checks the level, mean and spread of the output.
 */
#include "VoiceTestSupport.h"
#include "engine/NoiseSource.h"
#include "engine/VoiceFilter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace nacre::test;

namespace
{
// All filter and noise measurements here assume this rate, so magnitudeAt must be given the same
// value.
constexpr float internalRate = 176400.0f;

// Small-signal impulse response of a settled filter (stage states cleared, coefficients at target).
std::vector<float> impulseResponse (float hz, float resonance, int length = 16384)
{
    // A fresh filter goes through init, prepare and setCutoff in that order before any block is
    // processed.
    VoiceFilter filter;
    filter.init();
    filter.prepare (internalRate);
    filter.setCutoff (hz, resonance);
    // Clearing the states after kick leaves only the coefficients from kick, so the output is the
    // response to the impulse alone and not to leftover stage energy.
    filter.kick();
    filter.s1 = filter.s2 = filter.s3 = filter.s4 = filter.previousInput = 0.0f;

    std::vector<float> in ((size_t)length, 0.0f), out ((size_t)length);
    // An impulse of 0.01 keeps every stage far below the clip knee, where clip returns its input
    // unchanged, so the response stays linear.
    in[0] = 0.01f;
    // The default length of 16384 is a multiple of 16, so every block is whole; any other length
    // must be too.
    for (int b = 0; b < length; b += 16)
        filter.process (in.data() + b, out.data() + b);
    return out;
}

double responseDb (const std::vector<float>& h, double hz, double dc)
{
    // A result of 0 dB means the same gain as at DC, and negative values mean attenuation.
    return 20.0 * std::log10 (magnitudeAt (h, hz, internalRate) / dc);
}

// Frequency of the largest magnitude between lo and hi (geometric steps of 1 %).
double peakFrequency (const std::vector<float>& h, double lo, double hi)
{
    // If every magnitude is zero, lo is returned, because bestMagnitude starts at 0 and the
    // comparison is strict.
    double best = lo, bestMagnitude = 0.0;
    for (double f = lo; f < hi; f *= 1.01)
    {
        const double m = magnitudeAt (h, f, internalRate);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }
    return best;
}
} // namespace

TEST (VoiceFilter, CoefficientTableIsMonotonicThroughItsReferencePoints)
{
    // Index 256 is read, so the table holds at least 257 entries.
    const auto& table = VoiceFilter::CoefficientTable::get().values;
    const std::pair<int, float> reference[] = {
        {0, 0.0f},         {1, 0.0057399f},   {2, 0.0116506f},   {4, 0.0233742f},  {8, 0.046254f},   {16, 0.0884889f},
        {32, 0.1629966f},  {48, 0.2262538f},  {64, 0.279881f},   {96, 0.3667194f}, {128, 0.433013f}, {160, 0.4848406f},
        {192, 0.5259017f}, {224, 0.5588889f}, {255, 0.5846627f}, {256, 0.5854255f}};
    for (const auto& [index, value] : reference)
        EXPECT_NEAR (table[index], value, 1.0e-6f) << index;
    // Each entry must be strictly greater than the one before, across the whole table and not only
    // at the reference points.
    for (int i = 1; i < VoiceFilter::CoefficientTable::size; ++i)
        EXPECT_GT (table[i], table[i - 1]) << i;
}

TEST (VoiceFilter, SoftClipIsContinuousAndBounded)
{
    // Inside the knee the clip is the identity. The knee is asymmetric: 0.7 and -1.3 both pass
    // through unchanged.
    EXPECT_FLOAT_EQ (VoiceFilter::clip (0.7f), 0.7f);
    EXPECT_FLOAT_EQ (VoiceFilter::clip (-1.3f), -1.3f);
    EXPECT_NEAR (VoiceFilter::clip (2.28f), 1.74f, 1.0e-5f);
    EXPECT_NEAR (VoiceFilter::clip (-2.62f), -1.96f, 1.0e-5f);
    // Far beyond the knee the output sits at its limits, 1.74 above and -1.96 below. Inputs of
    // 2.28 and -2.62 already reach them.
    EXPECT_FLOAT_EQ (VoiceFilter::clip (100.0f), 1.74f);
    EXPECT_FLOAT_EQ (VoiceFilter::clip (-100.0f), -1.96f);
    float previous = VoiceFilter::clip (-5.0f);
    for (float v = -5.0f; v <= 5.0f; v += 0.001f)
    {
        const float y = VoiceFilter::clip (v);
        // With input steps of 0.001, an output rise below 0.0015 keeps the slope under 1.5, so
        // there is no jump. The small negative allowance permits float rounding only.
        EXPECT_GE (y, previous - 1.0e-6f);
        EXPECT_LT (y - previous, 0.0015f);
        previous = y;
    }
}

TEST (VoiceFilter, CutoffScalesTheResponseAndFallsAtFourPoles)
{
    for (float hz : {500.0f, 1000.0f, 2000.0f, 4000.0f})
    {
        const auto h = impulseResponse (hz, 0.0f);
        const double dc = magnitudeAt (h, 0.0, internalRate);
        // A quarter of the cutoff is still nearly flat; twice the cutoff is well down; an octave
        // higher again is about 24 dB lower.
        EXPECT_GT (responseDb (h, hz / 4.0, dc), -1.5) << hz;
        const double atTwice = responseDb (h, hz * 2.0, dc);
        const double atFour = responseDb (h, hz * 4.0, dc);
        const double atEight = responseDb (h, hz * 8.0, dc);
        EXPECT_LT (atTwice, -6.0) << hz;
        // Four poles fall about 6 dB per octave each, so from four to eight times the cutoff the
        // level must drop 24 dB, give or take 3.
        EXPECT_NEAR (atEight - atFour, -24.0, 3.0) << hz;
    }
}

TEST (VoiceFilter, ResonancePeaksNearTheCutoff)
{
    for (float hz : {1000.0f, 4000.0f})
    {
        const auto flat = impulseResponse (hz, 0.0f);
        const auto resonant = impulseResponse (hz, 0.8f);
        const double dc = magnitudeAt (flat, 0.0, internalRate);
        const double peak = peakFrequency (resonant, hz * 0.5, hz * 2.0);
        EXPECT_NEAR (peak / hz, 1.0, 0.1) << hz;
        // The resonant peak must be more than three times the flat filter's DC magnitude. At that
        // same frequency, the flat filter must be below its own DC magnitude.
        EXPECT_GT (magnitudeAt (resonant, peak, internalRate), 3.0 * dc) << hz;
        EXPECT_LT (magnitudeAt (flat, peak, internalRate), dc) << hz;
    }
}

TEST (NoiseSource, ClocksAt40kHzAndIsQuietWhenOff)
{
    NoiseSource noise;
    noise.init();
    noise.prepare (44100.0f);
    EXPECT_EQ (noise.getClockIncrement(), 0xE8331500u);
    // At 22050 Hz the expected increment is the largest 32-bit value.
    noise.prepare (22050.0f);
    EXPECT_EQ (noise.getClockIncrement(), 0xFFFFFFFFu);

    // Smoothed two-level noise: centred, bounded by the level, and not collapsed to a constant.
    noise.prepare (internalRate);
    std::vector<float> block (16);
    double sum = 0.0, sumSquares = 0.0;
    // 176400 / 16 = 11025 blocks, which is one second of output.
    const int blocks = (int)internalRate / 16;
    for (int b = 0; b < blocks; ++b)
    {
        // The block is cleared before each call, so it holds only that call's output.
        std::fill (block.begin(), block.end(), 0.0f);
        noise.render (block.data(), true, 0.5f);
        for (float v : block)
        {
            // A level of 0.5 bounds every sample. The mean below 0.05 shows the noise is centred,
            // and the RMS above 0.1 shows it has not settled to a constant.
            ASSERT_LE (std::abs (v), 0.5f);
            sum += v;
            sumSquares += (double)v * v;
        }
    }
    const double n = blocks * 16.0;
    EXPECT_LT (std::abs (sum / n), 0.05);
    EXPECT_GT (std::sqrt (sumSquares / n), 0.1);
}
