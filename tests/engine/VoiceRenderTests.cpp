/*
 * Drives single voices, and groups of voices, through the voice renderer at 176400 Hz. Pitch is
 * measured by zero crossings, level by windowed RMS or peak, and spectral peaks by magnitudes at
 * single frequencies. Most tests use a VoiceRig, which holds parameters, modulation, an LFO and
 * one voice: set changes a parameter, start and release play the voice, and render returns its
 * output. Some tests set or read the voice's fields (note, pitch, noise register) directly to
 * steer or check it. The largest test renders 21 voices through each supported vector path and
 * through the scalar path in step, and requires every voice's state to match bit for bit after
 * each block.
 */
#include "VoiceTestSupport.h"
#include "engine/VoiceRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace nacre::test;

namespace
{
using namespace EngineParameter;

// Every window length, skip and time in these tests is counted in samples at this rate. For
// example, 8820 samples is 50 ms.
constexpr double fs = 176400.0;

// Note 93 at this tune sounds at 1764 Hz: exactly 100 samples per cycle at 176400 Hz.
constexpr float tuneFor1764Hz = 5.028073f;
// Two whole cycles at 1764 Hz. RMS over this window has no ripple from the waveform, so each value
// follows the amplifier level alone.
constexpr size_t twoCycles = 200;
constexpr double twoCyclesSeconds = 200.0 / 176400.0;

// RMS level in consecutive windows of `window` samples.
std::vector<float> windowRms (const std::vector<float>& x, size_t window)
{
    std::vector<float> levels;
    // Samples left over after the last full window are dropped. An input shorter than one window
    // gives an empty result.
    for (size_t start = 0; start + window <= x.size(); start += window)
    {
        double sum = 0.0;
        for (size_t n = start; n < start + window; ++n)
            sum += (double)x[n] * x[n];
        levels.push_back ((float)std::sqrt (sum / (double)window));
    }
    return levels;
}

// Peak level in consecutive windows of `window` samples.
std::vector<float> windowPeaks (const std::vector<float>& x, size_t window)
{
    std::vector<float> peaks;
    for (size_t start = 0; start + window <= x.size(); start += window)
    {
        float peak = 0.0f;
        for (size_t n = start; n < start + window; ++n)
            peak = std::max (peak, std::abs (x[n]));
        peaks.push_back (peak);
    }
    return peaks;
}
} // namespace

TEST (VoiceRender, Note69AtTuneFiveSoundsAt440Hz)
{
    VoiceRig rig;
    rig.set (TUNE, 5.0f);
    rig.start (69);
    const auto out = rig.render (0.6);
    // The first 50 ms are skipped before frequencies are counted, so attack and filter start-up do
    // not pull the estimate.
    EXPECT_NEAR (cents (zeroCrossingFrequency (out, fs, (size_t)(0.05 * fs)), 440.0), 0.0, 0.1);

    // Octave switch and tune range move the same note by whole octaves and by 7 semitones.
    VoiceRig up;
    up.set (TUNE, 5.0f);
    up.set (OCTAVE, 2.0f);
    up.start (69);
    EXPECT_NEAR (cents (zeroCrossingFrequency (up.render (0.3), fs, 8820), 880.0), 0.0, 0.1);

    VoiceRig low;
    low.start (69); // TUNE 0: seven semitones down
    // Without the tune set, note 69 lands seven semitones lower, at about 293.7 Hz.
    EXPECT_NEAR (cents (zeroCrossingFrequency (low.render (0.3), fs, 8820), 440.0 * std::pow (2.0, -7.0 / 12)), 0.0,
                 0.1);
}

TEST (VoiceRender, PulseWidthFollowsManualModulation)
{
    // No modulation gives a square; full manual modulation the lower limit of 4 %.
    for (const auto& [pwm, width] : {std::pair{0.0f, 0.5}, {5.0f, 0.27}, {10.0f, 0.04}})
    {
        VoiceRig rig;
        rig.set (TUNE, 5.0f);
        rig.set (DCOSAW, 0.0f);
        rig.set (DCOPULSE, 1.0f);
        rig.set (DCOMOD, 1.0f);
        rig.set (DCOPWM, pwm);
        rig.start (45);
        const auto out = rig.render (0.3);
        // The count starts after the first 50 ms, so the share of negative samples reflects the
        // settled width.
        const auto low = std::count_if (out.begin() + 8820, out.end(), [] (float v) { return v < 0.0f; });
        EXPECT_NEAR ((double)low / (double)(out.size() - 8820), width, 0.01) << pwm;
    }
}

TEST (VoiceRender, SubOscillatorAddsTheOctaveBelow)
{
    VoiceRig rig;
    rig.set (TUNE, 5.0f);
    rig.set (DCOSAW, 0.0f);
    rig.set (DCOSUB, 1.0f);
    rig.set (DCOSUBVOL, 10.0f);
    // The same rig and voice are restarted for each division, so the voice keeps its state from
    // the previous pass.
    for (int division = 0; division < 3; ++division)
    {
        // Parameter 41 takes 0, 1 and 2 in turn, and the expected frequency is 440 / (2 <<
        // division): 220, 110 and 55 Hz.
        rig.set (41, (float)division);
        rig.start (69);
        const auto out = rig.render (0.6);
        EXPECT_NEAR (cents (zeroCrossingFrequency (out, fs, 17640), 440.0 / (2 << division)), 0.0, 0.1) << division;
    }
}

TEST (VoiceRender, KeyboardTrackingDoublesTheResonantPeakPerOctave)
{
    // Oscillator off, noise through a resonant filter: the spectral peak marks the cutoff.
    auto peakFor = [] (int note)
    {
        VoiceRig rig;
        rig.set (DCOSAW, 0.0f);
        rig.set (DCONOISE, 10.0f);
        rig.set (VCFFREQ, 5.0f);
        rig.set (VCFRES, 8.0f);
        rig.set (VCFKYBD, 10.0f);
        rig.start (note);
        // Of 150 ms, the first 50 ms are dropped and the peak is searched from 300 to 4000 Hz in 1
        // % steps. The peak must therefore lie inside that range for all three notes.
        const auto out = rig.render (0.15);
        const std::vector<float> tail (out.begin() + 8820, out.end());
        double best = 0.0, bestMagnitude = 0.0;
        for (double f = 300.0; f < 4000.0; f *= 1.01)
        {
            const double m = magnitudeAt (tail, f, fs);
            if (m > bestMagnitude)
            {
                bestMagnitude = m;
                best = f;
            }
        }
        return best;
    };
    const double middle = peakFor (60);
    // The filter's own tuning bends the peak a little away from the exact octave.
    EXPECT_NEAR (peakFor (72) / middle, 2.0, 0.15);
    EXPECT_NEAR (peakFor (48) / middle, 0.5, 0.03);
}

TEST (VoiceRender, HighResonanceRingsAfterTheKickWithoutAnyInput)
{
    for (const auto& [resonance, rings] : {std::pair{10.0f, true}, {0.0f, false}})
    {
        VoiceRig rig;
        rig.set (DCOSAW, 0.0f);
        rig.set (VCFFREQ, 6.0f);
        rig.set (VCFRES, resonance);
        // Half a second with no note lets whatever the voice holds after preparation die out, so
        // any later output comes from the start of the note.
        rig.render (0.5); // let the start states die away
        rig.start (60);
        const auto out = rig.render (0.3);
        // The last 100 ms are split into 10 ms windows. The last window shows whether the filter
        // is still ringing.
        const auto peaks = windowPeaks (std::vector<float> (out.begin() + (size_t)(0.2 * fs), out.end()), 1764);
        const float lastPeak = peaks.back();
        if (rings)
            EXPECT_GT (lastPeak, 0.05f);
        else
            EXPECT_LT (lastPeak, 1.0e-4f);
    }
}

TEST (VoiceRender, GateAmplifierIgnoresTheEnvelope)
{
    // Slow ENV1 attack: the envelope amplifier is still quiet after 5 ms, the gate one is open.
    VoiceRig gate, envelope;
    for (auto* rig : {&gate, &envelope})
    {
        rig->set (ENVA, 8.0f);
        rig->set (ENVS, 10.0f);
        rig->set (ENVR, 8.0f);
    }
    envelope.set (VCAMODE, 1.0f);
    gate.start (60);
    envelope.start (60);
    // Windows of 882 samples are 5 ms each, and the third window is compared.
    const auto gateOut = windowPeaks (gate.render (0.02), 882);
    const auto envelopeOut = windowPeaks (envelope.render (0.02), 882);
    ASSERT_EQ (gateOut.size(), 3u);
    EXPECT_GT (gateOut[2], 0.3f);
    EXPECT_LT (envelopeOut[2], 0.02f);

    // After release the gate falls within a few ms, whatever the envelope settings.
    gate.release (gate.voice);
    const auto gateTail = windowPeaks (gate.render (0.03), 882);
    EXPECT_LT (gateTail.back(), 1.0e-4f);
}

TEST (VoiceRender, EnvelopeAmplifierTimingsFollowTheTable)
{
    // Attack to full level and release to half level take the table's time at each setting.
    const std::pair<float, double> points[] = {{4.0f, 0.077}, {6.0f, 0.44}, {8.0f, 1.5}};
    for (const auto& [setting, seconds] : points)
    {
        VoiceRig rig;
        rig.set (VCAMODE, 1.0f);
        rig.set (ENVA, setting);
        rig.set (ENVS, 10.0f);
        rig.set (ENVR, setting);
        rig.set (TUNE, tuneFor1764Hz);
        rig.start (93);
        const auto attack = windowRms (rig.render (seconds * 1.5), twoCycles);
        const float full = attack.back();
        // The envelope crosses full level at the table's time; the 2 ms amplifier smoothing lags it by about 3 ms.
        const auto reached = std::find_if (attack.begin(), attack.end(), [&] (float p) { return p > 0.99f * full; });
        // The window index times the two-cycle length gives the time. For setting 6 the reach must
        // fall at 0.443 s within ±0.0108 s.
        EXPECT_NEAR ((double)(reached - attack.begin()) * twoCyclesSeconds, seconds + 0.003, seconds * 0.02 + 0.002)
            << setting;

        rig.release (rig.voice);
        const auto decay = windowRms (rig.render (seconds * 1.5), twoCycles);
        // full is the level at the end of the attack render, so the release is timed from the
        // release call to the first window below half of that.
        const auto halved = std::find_if (decay.begin(), decay.end(), [&] (float p) { return p < 0.5f * full; });
        EXPECT_NEAR ((double)(halved - decay.begin()) * twoCyclesSeconds, seconds, seconds * 0.02 + 0.002) << setting;
    }

    // Decay halves its distance to the sustain level in the table's time.
    VoiceRig rig;
    rig.set (VCAMODE, 1.0f);
    rig.set (ENVD, 5.0f);
    rig.set (ENVS, 0.0f);
    rig.set (TUNE, tuneFor1764Hz);
    rig.start (93);
    const auto decay = windowRms (rig.render (0.5), twoCycles);
    // Measured from 11 ms on, past the start transient of oscillator and filter.
    const auto reference = decay.begin() + 10;
    const auto halved = std::find_if (reference, decay.end(), [&] (float p) { return p < 0.5f * *reference; });
    // With the sustain at zero, halving toward it means falling to half of the reference level.
    // Setting 5 must do that in 0.24 s within ±0.0068 s.
    EXPECT_NEAR ((double)(halved - reference) * twoCyclesSeconds, 0.24, 0.24 * 0.02 + 0.002);
}

TEST (VoiceRender, GlideTakesTheRatesTime)
{
    VoiceRig rig;
    rig.set (GLIDERATE, 10.0f);
    rig.set (TUNE, 5.0f);
    rig.start (60);
    // The note and noteStart fields are written directly, so the voice glides from 60 to 72
    // instead of jumping.
    rig.voice.note = 72;
    rig.voice.noteStart = false;
    // 0.000647 semitones per block at 176400 Hz: an octave takes about 1.7 s.
    int blocks = 0;
    float block[16];
    // Blocks are counted until the pitch equals the target exactly. The cap of 100000 blocks ends
    // the loop if it never does.
    while (rig.voice.pitch != 72.0f && blocks < 100000)
    {
        rig.renderer.renderVoice (rig.voice, rig.mod, rig.lfo, block);
        ++blocks;
    }
    // The step per block is 2.25 / (0.019683 · fs + 3). At fs = 176400 that is about 0.000647, so
    // 12 semitones take about 18,500 blocks, or 1.68 s.
    EXPECT_NEAR (blocks * 16.0 / fs, 12.0 / (2.25 / (0.019683 * fs + 3.0)) * 16.0 / fs, 0.01);

    // Half-way through a glide the sound is half-way in pitch.
    rig.voice.note = 60;
    // 0.84 s is half of the 1.68 s glide, so the pitch should be near 66, which is 370 Hz. The 15
    // cent tolerance allows for the glide moving during the 20 ms measurement.
    rig.render (0.84);
    EXPECT_NEAR (cents (zeroCrossingFrequency (rig.render (0.02), fs), 440.0 * std::pow (2.0, (66 - 69) / 12.0)), 0.0,
                 15.0);

    rig.set (GLIDERATE, 0.0f);
    rig.voice.note = 48;
    // With the rate at zero, a single 16-sample block must set the pitch to the new note.
    rig.render (16.0 / fs);
    EXPECT_EQ (rig.voice.pitch, 48.0f);
}

TEST (VoiceRender, LfoVibratoSwingsThePitch)
{
    VoiceRig rig;
    rig.set (TUNE, 5.0f);
    rig.set (DCOLFO, 10.0f);
    rig.set (LFOSHAPE, 2.0f); // square: two pitches two semitones either side
    rig.set (LFORATE, 0.0f);  // 0.02 Hz: one half cycle lasts 25 s
    rig.lfo.setRate (EngineLfo::freeRateForValue (0.0f));
    rig.lfo.setDelay (0.0f);
    rig.lfo.trigger (true);
    // Phase 0 and phase 0x80000000 are the two halves of the 32-bit phase, so they give the high
    // and low levels of the square. At 0.02 Hz, 0.2 s barely moves the LFO.
    rig.lfo.setPhase (0);
    rig.start (69);
    // Full LFO depth must swing the pitch 200 cents either side of 440 Hz, within half a cent.
    EXPECT_NEAR (cents (zeroCrossingFrequency (rig.render (0.2), fs, 4410), 440.0), 200.0, 0.5);
    rig.lfo.setPhase (0x80000000u);
    EXPECT_NEAR (cents (zeroCrossingFrequency (rig.render (0.2), fs, 4410), 440.0), -200.0, 0.5);
}

TEST (VoiceRender, DriftRowsStayWithinTheirRanges)
{
    DriftTable table;
    table.setAge (0.0f);
    for (const auto& row : table.rows)
    {
        // At age 0 every row must have 0 as its first entry and 1 as its third.
        EXPECT_EQ (row[0], 0.0f);
        EXPECT_EQ (row[2], 1.0f);
    }
    table.setAge (10.0f);
    bool anyDrift = false;
    for (const auto& row : table.rows)
    {
        EXPECT_LE (std::abs (row[0]), 0.3f);
        EXPECT_LE (std::abs (row[2] - 1.0f), 0.1f);
        // At age 10 the entries must stay within their bounds, and at least one row must have a
        // nonzero first entry.
        anyDrift = anyDrift || row[0] != 0.0f;
    }
    EXPECT_TRUE (anyDrift);
}

namespace
{
// Everything of a voice that the next block reads, compared bit for bit.
bool sameVoiceState (const Voice& a, const Voice& b)
{
    // Comparing the bytes treats -0 and +0 as different and a NaN as equal to a copy of itself, so
    // any difference in the last bit fails.
    const auto same = [] (float x, float y) { return std::memcmp (&x, &y, sizeof (float)) == 0; };
    const auto& p = a.oscillator;
    const auto& q = b.oscillator;
    bool equal = same (p.phase, q.phase) && same (p.increment, q.increment) && same (p.pulseLevel, q.pulseLevel) &&
                 same (p.subLevel, q.subLevel) && p.subCounter == q.subCounter && p.wrapped == q.wrapped &&
                 p.writeIndex == q.writeIndex && std::memcmp (p.ring, q.ring, sizeof (p.ring)) == 0;
    // The list holds both current and target filter coefficients, because the next block smooths
    // from one toward the other.
    for (auto member : {&VoiceFilter::s1, &VoiceFilter::s2, &VoiceFilter::s3, &VoiceFilter::s4,
                        &VoiceFilter::previousInput, &VoiceFilter::feedback, &VoiceFilter::stageCoefficient,
                        &VoiceFilter::outputGain, &VoiceFilter::feedbackTarget, &VoiceFilter::stageCoefficientTarget})
        equal = equal && same (a.filter.*member, b.filter.*member);
    // This includes the noise register and its low-pass state, because both carry into the next
    // block even when the noise is silent.
    return equal && same (a.amplifierLevel, b.amplifierLevel) && same (a.gateEnvelope, b.gateEnvelope) &&
           a.noise.shiftRegister == b.noise.shiftRegister && same (a.noise.lowPass2, b.noise.lowPass2) &&
           a.env1Stage == b.env1Stage && same (a.env1Level, b.env1Level);
}
} // namespace

TEST (VoiceRender, EveryVectorPathRendersEachVoiceAsTheScalarRender)
{
    // 21 voices fill whole groups and leave a part-filled one at every width. Some are released, some
    // start again, one glides; every oscillator mode, both amplifier sources, noise on and off.
    struct Patch
    {
        const char* name;
        std::vector<std::pair<int, float>> settings;
        float lfoDelay = 0.0f; // above 0: the LFO fades in from the start
    };
    // clang-format off
    const Patch patches[] = {
        {"saw, enveloped, resonant, sample-and-hold vibrato",
         {{DCOSAW, 1}, {VCAMODE, 1}, {ENVD, 4}, {ENVS, 6}, {ENVR, 3}, {VCFFREQ, 6.5f}, {VCFRES, 9}, {VCFKYBD, 5},
          {DCOLFO, 3}, {LFOSHAPE, 5}, {LFORATE, 8}, {VCFENV, 4}, {GLIDERATE, 3}}},
        {"pulse and sub with noise, gated, fading-in LFO on the width",
         {{DCOSAW, 0}, {DCOPULSE, 1}, {DCOSUB, 1}, {DCOSUBVOL, 6}, {SUBDIV, 1}, {DCONOISE, 3}, {DCOMOD, 2},
          {DCOPWM, 7}, {VCFFREQ, 7}, {VCFRES, 6}, {VCFLFO, 4}},
         0.2f},
        {"saw and pulse, sub two octaves down, noise, second envelope on width and filter",
         {{DCOSAW, 1}, {DCOPULSE, 1}, {DCOSUB, 1}, {DCOSUBVOL, 10}, {SUBDIV, 2}, {DCONOISE, 8}, {DCOMOD, 3},
          {DCOPWM, 10}, {ENV2A, 3}, {ENV2D, 5}, {VCFENVSEL, 1}, {VCFENV, 6}, {VCFMODE, 0}, {VCFFREQ, 8}}},
        {"sub only into a self-oscillating filter",
         {{DCOSAW, 0}, {DCOSUB, 1}, {DCOSUBVOL, 5}, {DCONOISE, 1}, {VCFFREQ, 4}, {VCFRES, 10}, {VCAMODE, 1},
          {ENVS, 10}}},
    };
    // clang-format on
    constexpr int count = 21;

    // Paths the CPU cannot run are skipped, so on a machine without vector support the test checks
    // nothing.
    for (const auto path : {VoicePath::sse2, VoicePath::avx2, VoicePath::avx512})
    {
        if (!VoiceRenderer::isSupported (path))
            continue;
        for (const auto& patch : patches)
        {
            SCOPED_TRACE (std::string (patch.name) + ", path " + std::to_string ((int)path));
            auto scalar = std::make_unique<VoiceRig>();
            auto vector = std::make_unique<VoiceRig>();
            vector->renderer.path = path;
            // The voices live outside the rigs and are played through each rig's start and
            // release, so one parameter set and one LFO feed all 21 voices.
            auto scalarVoices = std::make_unique<Voice[]> (count);
            auto vectorVoices = std::make_unique<Voice[]> (count);
            for (auto* rig : {scalar.get(), vector.get()})
            {
                for (const auto& [index, value] : patch.settings)
                    rig->set (index, value);
                if (patch.lfoDelay > 0.0f)
                {
                    rig->lfo.setDelay (patch.lfoDelay);
                    rig->lfo.trigger (true);
                }
            }
            // Seeding with 7 before each batch of resets gives matching start phases to the voices
            // in the scalar batch and the vector batch.
            for (auto* voices : {scalarVoices.get(), vectorVoices.get()})
            {
                std::srand (7);
                for (int v = 0; v < count; ++v)
                    voices[v].reset();
            }
            Voice* vectorList[count];
            for (int v = 0; v < count; ++v)
            {
                scalarVoices[v].prepare (176400.0f, scalar->parameters);
                vectorVoices[v].prepare (176400.0f, vector->parameters);
                // Notes 36 + 3·v run from 36 to 96.
                scalar->start (36 + 3 * v, scalarVoices[v]);
                vector->start (36 + 3 * v, vectorVoices[v]);
                vectorList[v] = &vectorVoices[v];
            }
            // Voice 4 was started at note 48, and changing its note afterwards makes it glide
            // toward 80.
            scalarVoices[4].note = vectorVoices[4].note = 80;

            double worst = 0.0;
            for (int block = 0; block < 1200; ++block)
            {
                // Every third voice (0, 3, …, 18) is released at block 500. Those of them with
                // even index (0, 6, 12, 18) restart at block 800 on note 40 + v.
                for (int v = 0; v < count; v += 3)
                {
                    if (block == 500)
                    {
                        scalar->release (scalarVoices[v]);
                        vector->release (vectorVoices[v]);
                    }
                    if (block == 800 && v % 2 == 0)
                    {
                        scalar->start (40 + v, scalarVoices[v]);
                        vector->start (40 + v, vectorVoices[v]);
                    }
                }
                float scalarSum[16]{}, vectorSum[16]{}, one[16];
                for (int v = 0; v < count; ++v)
                {
                    scalar->renderer.renderVoice (scalarVoices[v], scalar->mod, scalar->lfo, one);
                    for (int i = 0; i < 16; ++i)
                        scalarSum[i] += one[i];
                }
                // The renderers read the LFO without this test advancing it, and the test advances
                // it once per block after both renders so both rigs see the same LFO value.
                vector->renderer.renderVoices (vectorList, count, vector->mod, vector->lfo, vectorSum);
                scalar->lfo.advance (false);
                vector->lfo.advance (false);
                for (int i = 0; i < 16; ++i)
                    worst = std::max (worst, (double)std::abs (scalarSum[i] - vectorSum[i]) /
                                                 std::max (1.0, (double)std::abs (scalarSum[i])));
                // The state check is exact and stops at the first voice and block that differ,
                // while the summed audio is only required to be close.
                for (int v = 0; v < count; ++v)
                    ASSERT_TRUE (sameVoiceState (scalarVoices[v], vectorVoices[v]))
                        << "voice " << v << ", block " << block;
            }
            // Only the order in which the voices are summed differs: a few units in the last place of the sum.
            EXPECT_LE (worst, 1.0e-6);
        }
    }
}

TEST (VoiceRender, PitchIsHeldToTheMidiNoteRange)
{
    // Note 127 an octave up and tuned up sounds as pitch 127; note 0 an octave down as pitch 0.
    VoiceRig high;
    high.set (OCTAVE, 2.0f);
    high.set (TUNE, 10.0f);
    // Note 127, an octave up and with tune at 10, must sound at pitch 127, which is about 12544
    // Hz, within one cent.
    high.start (127);
    EXPECT_NEAR (cents (zeroCrossingFrequency (high.render (0.2), fs, 4410), 440.0 * std::pow (2.0, (127 - 69) / 12.0)),
                 0.0, 1.0);

    VoiceRig low;
    low.set (OCTAVE, 0.0f);
    // Note 0 an octave down must sound at pitch 0, about 8.18 Hz. The 2.2 s render holds enough of
    // its slow cycles to count after skipping 25 ms.
    low.start (0);
    EXPECT_NEAR (cents (zeroCrossingFrequency (low.render (2.2), fs, 4410), 440.0 * std::pow (2.0, -69 / 12.0)), 0.0,
                 1.0);
}

TEST (VoiceRender, NoiseAtOrBelowItsThresholdAddsNothingAndHoldsTheRegister)
{
    VoiceRig rig;
    rig.set (DCOSAW, 0.0f);
    rig.set (DCONOISE, 0.0001f);
    rig.start (60);
    // At a noise level of 0.0001 the register must not move at all. At 0.01 it must, so the
    // threshold lies between these two levels.
    const uint32_t before = rig.voice.noise.shiftRegister;
    rig.render (0.05);
    EXPECT_EQ (rig.voice.noise.shiftRegister, before);

    rig.set (DCONOISE, 0.01f);
    rig.render (0.05);
    EXPECT_NE (rig.voice.noise.shiftRegister, before);
}
