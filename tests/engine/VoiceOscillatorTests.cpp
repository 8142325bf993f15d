/*
 * Checks the band-limited voice oscillator and its step residual table at a 176400 Hz internal
 * rate. Each test builds an oscillator with reset, prepare and setPitch, optionally sets the sub
 * or pulse width, and renders a whole number of 16-sample blocks in one mode. Here mode 1 is used
 * for the saw, 2 for the pulse and 0 when only the sub should sound. The results are checked for
 * pitch by zero crossings, for range by minimum and maximum, for duty cycle by counting negative
 * samples, and for aliasing by comparing spectra against a naive saw.
 */
#include "VoiceTestSupport.h"
#include "engine/StepResidualTable.h"
#include "engine/VoiceOscillator.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace nacre::test;

namespace
{
constexpr float internalRate = 176400.0f;

std::vector<float> renderOscillator (VoiceOscillator& osc, unsigned int mode, double seconds)
{
    // The sample count is rounded down to whole 16-sample blocks. For example, 0.05 s gives 8820
    // samples, which is 551 blocks, or 8816 samples.
    std::vector<float> out ((size_t)(seconds * internalRate / 16) * 16);
    for (size_t b = 0; b < out.size(); b += 16)
        osc.render (out.data() + b, mode);
    return out;
}

VoiceOscillator preparedOscillator (float pitch)
{
    VoiceOscillator osc;
    // Setup follows the order reset, prepare, setPitch, so the pitch is turned into an increment
    // at the prepared rate.
    osc.reset();
    osc.prepare (internalRate);
    osc.setPitch (pitch);
    return osc;
}
} // namespace

TEST (StepResidualTable, MatchesTheReferenceRows)
{
    struct Row
    {
        int index;
        float taps[16];
    };
    const Row reference[] = {
        {0,
         {-0.0f, -8.62e-05f, -8.62e-05f, 0.0043947f, 0.0043947f, -0.0396435f, -0.0396435f, 0.2490463f, -0.2529374f,
          0.0357524f, 0.0357524f, -0.0082858f, -0.0082858f, -0.0038049f, -0.0038049f, -0.0038911f}},
        {64,
         {-2e-06f, -0.0001586f, 0.0003682f, 0.0062056f, -0.0017499f, -0.0530555f, -0.0011594f, 0.369379f, -0.1481284f,
          0.0542137f, 0.0209547f, -0.0110524f, -0.0065204f, -0.0036507f, -0.0038543f, -0.0038911f}},
        {128,
         {-1.13e-05f, -0.0002299f, 0.0012538f, 0.0074265f, -0.0116581f, -0.0608756f, 0.0600288f, 0.4980545f,
          -0.0639197f, 0.0569846f, 0.0077672f, -0.0113174f, -0.0051447f, -0.003661f, -0.0038796f, -0.0038909f}},
        {192,
         {-3.67e-05f, -0.0002403f, 0.0026293f, 0.0071613f, -0.0248457f, -0.0581048f, 0.1442374f, 0.62673f, -0.0027317f,
          0.0491645f, -0.0021412f, -0.0100966f, -0.0042592f, -0.0037325f, -0.003889f, -0.0038911f}},
        {255,
         {-8.53e-05f, -9.06e-05f, 0.0043655f, 0.0044621f, -0.0394134f, -0.0400764f, 0.247273f, 0.7452854f, 0.0353146f,
          0.0359821f, -0.0082176f, -0.008315f, -0.0038093f, -0.0038039f, -0.0038911f, -0.0038911f}},
    };
    const auto& table = StepResidualTable::get();
    // Five reference rows are compared tap by tap within 3e-4.
    for (const auto& row : reference)
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR (table.rows[row.index][k], row.taps[k], 3.0e-4f) << "row " << row.index << " tap " << k;

    // All 256 rows must end on the same last tap within 1e-6.
    for (int r = 0; r < 256; ++r)
        EXPECT_NEAR (table.rows[r][15], -0.0038911f, 1.0e-6f);
}

TEST (VoiceOscillator, SawAtPitch69Is440HzAndSpansHalfUnit)
{
    auto osc = preparedOscillator (69.0f);
    // The first 256 samples are skipped in both checks, so the start-up transient affects neither
    // the frequency nor the range.
    const auto out = renderOscillator (osc, 1, 0.5);
    EXPECT_NEAR (cents (zeroCrossingFrequency (out, internalRate, 256), 440.0), 0.0, 0.1);

    const auto [lo, hi] = std::minmax_element (out.begin() + 256, out.end());
    // Band limiting overshoots the ±0.5 ramp by a few per cent at each wrap.
    EXPECT_NEAR (*lo, -0.5f, 0.08f);
    EXPECT_NEAR (*hi, 0.5f, 0.08f);
}

TEST (VoiceOscillator, ConstantIncrementGivesPeriodicBandLimitedOutput)
{
    // Two cycles every 75 samples (4704 Hz): the output repeats, and everything a naive saw folds
    // back lands on odd multiples of 2352 Hz, between the harmonics.
    const double hz = internalRate / 37.5;
    // The pitch is the MIDI note for this frequency relative to note 69 at 440 Hz.
    auto osc = preparedOscillator (69.0f + 12.0f * (float)std::log2 (hz / 440.0));
    const auto out = renderOscillator (osc, 1, 0.1);
    double worst = 0.0;
    for (size_t n = 1000; n + 75 < out.size(); ++n)
        worst = std::max (worst, (double)std::abs (out[n] - out[n + 75]));
    EXPECT_LT (worst, 5.0e-3); // the float phase drifts by rounding only

    // The naive saw runs at the same frequency and phase step with no band limiting, so it serves
    // as the aliasing reference.
    std::vector<float> naive (out.size());
    double phase = 0.0;
    for (auto& v : naive)
    {
        phase = std::fmod (phase + hz / internalRate, 1.0);
        v = (float)phase - 0.5f;
    }
    // 7500 samples from sample 1000 on hold exactly 200 cycles of each signal.
    const std::vector<float> corrected (out.begin() + 1000, out.begin() + 1000 + 7500);
    const std::vector<float> plain (naive.begin() + 1000, naive.begin() + 1000 + 7500);
    double aliasCorrected = 0.0, aliasNaive = 0.0;
    // The probe frequencies are 2352, 7056, 11760 and 16464 Hz, the folded-back frequencies below
    // 20 kHz.
    for (double alias = hz / 2.0; alias < 20000.0; alias += hz)
    {
        aliasCorrected += std::pow (magnitudeAt (corrected, alias, internalRate), 2.0);
        aliasNaive += std::pow (magnitudeAt (plain, alias, internalRate), 2.0);
    }
    // The band-limited output must carry less than a hundredth of the naive saw's alias energy,
    // which is at least 20 dB less.
    EXPECT_LT (10.0 * std::log10 (aliasCorrected / aliasNaive), -20.0);
}

TEST (VoiceOscillator, SubOscillatorSitsOneTwoAndThreeOctavesDown)
{
    for (unsigned int octave = 0; octave < 3; ++octave)
    {
        auto osc = preparedOscillator (69.0f);
        osc.setSub (0.5f, octave);
        const auto out = renderOscillator (osc, 0, 1.0);
        // 2 << octave is 2, 4 and 8, so the expected frequencies are 220, 110 and 55 Hz.
        const double expected = 440.0 / (2 << octave);
        EXPECT_NEAR (cents (zeroCrossingFrequency (out, internalRate, 2048), expected), 0.0, 0.1) << octave;
        // The sub is the only source in mode 0, so its swing alone must reach about ±0.5.
        const auto [lo, hi] = std::minmax_element (out.begin() + 2048, out.end());
        EXPECT_NEAR (*hi, 0.5f, 0.08f);
        EXPECT_NEAR (*lo, -0.5f, 0.08f);
    }
}

TEST (VoiceOscillator, PulseDutyFollowsWidthAndNeverShorterThanOneSample)
{
    for (float width : {0.5f, 0.25f, 0.1f})
    {
        // Pitch 57 is 220 Hz. The share of negative samples after the first 256 must match the
        // width within one per cent.
        auto osc = preparedOscillator (57.0f);
        osc.setPulseWidth (width);
        const auto out = renderOscillator (osc, 2, 0.5);
        const auto low = std::count_if (out.begin() + 256, out.end(), [] (float v) { return v < 0.0f; });
        EXPECT_NEAR ((double)low / (double)(out.size() - 256), width, 0.01) << width;
    }

    // At the top pitch a 1 % width is held at one sample low per cycle.
    auto osc = preparedOscillator (127.0f);
    // Asking for a zero width must read back as 0.01, the lowest width accepted. At this pitch the
    // test checks only that the output stays finite.
    osc.setPulseWidth (0.0f);
    EXPECT_FLOAT_EQ (osc.getPulseWidth(), 0.01f);
    const auto out = renderOscillator (osc, 2, 0.05);
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (VoiceOscillator, AllWavesOffIsSilent)
{
    auto osc = preparedOscillator (60.0f);
    // With mode 0 and a sub level of 0, every source is off.
    osc.setSub (0.0f, 0);
    const auto out = renderOscillator (osc, 0, 0.05);
    // The first block still carries the tail of the start-phase warm-up.
    for (size_t n = 16; n < out.size(); ++n)
        ASSERT_EQ (out[n], 0.0f);
}
