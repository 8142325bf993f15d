/*
 * Turns engine parameters and per-voice state into 16-sample voice blocks. blockFor condenses the
 * shared parameters into a Block once per block. beginVoice advances each voice's release
 * countdown, glide and envelopes. setUpVoice derives oscillator pitch, pulse width, filter cutoff
 * and the amplifier target from them. renderScalar runs oscillator, noise, filter and amplifier
 * for one voice, and renderVoices sums voices into one buffer, handing groups to a vector renderer
 * when the chosen path has one. The file also detects processor support for each path and fills
 * the drift table from an age value.
 */
#include "engine/VoiceRender.h"

#include "engine/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace EngineParameter;

// Glide time for each integer glide rate 0..10, interpolated by glideStep; entry 0 is no glide
// time.
constexpr float glideTimes[11] = {0.0f,         4.657e-6f, 3.726e-5f,    0.000125f,    0.000561516f, 0.001520875f,
                                  0.003546578f, 0.006859f, 0.010175992f, 0.014402118f, 0.019683f};

float limitPitch (float p) noexcept
{
    // Written so that a NaN ends at the lower bound.
    return p > 127.0f ? 127.0f : (p >= 0.0f ? p : 0.0f);
}

// Moves value by at most step and never past target.
void moveToward (float& value, float target, float step) noexcept
{
    if (value < target)
        value = std::min (target, value + step);
    else
        value = std::max (target, value - step);
}
} // namespace

// Fills 101 cutoff values: between each pair of anchors, ten geometric steps with ratio equal to
// the tenth root of their quotient. Example: from 10 to 20 the ratio is about 1.0718, giving 10,
// 10.72, 11.49 and so on.
VoiceRenderer::VoiceRenderer() noexcept
{
    static constexpr float anchors[11] = {10.0f,   20.0f,   46.0f,   107.0f,   248.0f,  574.0f,
                                          1328.0f, 3071.0f, 7103.0f, 16429.0f, 38000.0f};
    for (int k = 0; k < 10; ++k)
    {
        const double ratio = std::pow ((double)anchors[k + 1] / anchors[k], 0.1);
        for (int i = 0; i < 10; ++i)
            cutoffTable[10 * k + i] = (float)(anchors[k] * std::pow (ratio, i));
    }
    // The loop ends at index 99, so the top anchor is stored separately.
    cutoffTable[100] = 38000.0f;
    prepare (44100.0f);
}

// Each coefficient has the form 1 - 2^(-n/N) or 2^(-n/N), so the remaining distance halves after N
// samples. amplifierSmoothing is per sample with a 2 ms half-life; gateRise and gateFall apply
// once per 16-sample block, with half-lives of 0.45 ms and 1.475 ms.
void VoiceRenderer::prepare (float internalRate) noexcept
{
    sampleRate = internalRate;
    amplifierSmoothing = 1.0f - std::exp2 (-1.0f / (0.002f * sampleRate));
    gateRise = 1.0f - std::exp2 (-16.0f / (0.00045f * sampleRate));
    gateFall = std::exp2 (-16.0f / (0.001475f * sampleRate));
}

// Clamps the rate to 0..10 (NaN falls to 0) and interpolates a time in seconds, then returns the
// semitones moved per call. Example: rate 10 at 44100 Hz gives t * rate near 868, a step of about
// 0.0026; rate 0 gives 0.75.
float VoiceRenderer::glideStep (float glideRate) const noexcept
{
    float t;
    if (glideRate >= 10.0f)
        t = glideTimes[10];
    else
    {
        const float v = glideRate > 0.0f ? glideRate : 0.0f;
        const int k = (int)v;
        t = glideTimes[k] + (glideTimes[k + 1] - glideTimes[k]) * (v - (float)k);
    }
    return 2.25f / (t * sampleRate + 3.0f);
}

// Applies beginVoice's glide rule to any pitch passed by reference; a rate of zero or below jumps
// to the target at once.
void VoiceRenderer::glideTracker (float& source, float target, float glideRate) const noexcept
{
    if (source == target)
        return;
    if (glideRate > 0.0f)
        moveToward (source, target, glideStep (glideRate));
    else
        source = target;
}

// Control 0..10 maps to table positions 0..100 with linear interpolation; NaN and values at or
// below zero return the lowest entry. Example: control 2.35 lands halfway between entries 23 and
// 24.
float VoiceRenderer::cutoffForControl (float control) const noexcept
{
    const float x = 10.0f * control;
    if (!(x > 0.0f))
        return cutoffTable[0];
    if (x >= 100.0f)
        return cutoffTable[100];
    const int i = (int)x;
    return cutoffTable[i] + (cutoffTable[i + 1] - cutoffTable[i]) * (x - (float)i);
}

// A note start resets the filter and reloads the countdown. The countdown falls by one per call
// while non-negative, and the kick fires on the call that finds it at 0. At 44100 Hz the start
// value is 4, so the kick comes on the fifth call.
void VoiceRenderer::startOrKickFilter (Voice& v, int countdownStart) noexcept
{
    int countdown = v.filterCountdown;
    if (v.noteStart)
    {
        v.filter.reset (false, false);
        countdown = countdownStart;
    }
    // About 1.8 ms after a note start the filter gets its kick, once; the countdown then rests at -1.
    if (countdown >= 0)
        v.filterCountdown = countdown - 1;
    if (countdown == 0)
        v.filter.kick();
    v.noteStart = false;
}

// Gathers everything shared by all voices for this block, so the scalar and group paths do only
// per-voice work.
VoiceGroups::Block VoiceRenderer::blockFor (const VoiceModulation& mod) const noexcept
{
    const float* p = mod.parameters;
    const uint8_t* pi = mod.parameterInts;
    VoiceGroups::Block b;

    b.glideOn = p[GLIDERATE] > 0.0f;
    b.glideStep = glideStep (p[GLIDERATE]);
    b.lfoFromWheel = pi[LFOMODE] == 2;
    b.modWheel = mod.modWheel;
    b.env1 = mod.env1;
    b.env2 = mod.env2;

    // Matches render's mode bits: saw is bit 0, pulse is bit 1.
    b.oscillatorMode = (unsigned int)pi[DCOSAW] + 2u * (unsigned int)pi[DCOPULSE];
    b.subOn = pi[DCOSUB] != 0;
    // Up to 2.13 dB less when the sub-oscillator is at full level.
    const float y = -0.213f * p[DCOSUBVOL] * 0.115129255f;
    // 1 + y + y²/2 is the second-order series for e^y. At full sub level y is about -0.245 and the
    // gain about 0.785.
    b.subGain = std::max (0.0f, 1.0f + y + y * y / 2.0f);
    b.subAmplitude = b.subOn ? 0.05f * p[DCOSUBVOL] : 0.0f;
    b.subOctave = pi[SUBDIV];

    b.octaveTerm = 12.0f * (float)pi[OCTAVE];
    b.lfoToPitch = p[DCOLFO];
    b.lfoDepthScale = mod.dcoLfoDepthScale;
    b.bendTerm = mod.pitchBend * p[BENDDCO] * 1.2f;
    b.wheelTerm = (p[MODDCO] - 5.0f) * mod.modWheel * 2.4f;
    b.tuneTerm = (p[TUNE] - 5.0f) * 1.4f;
    b.fatness = p[FATNESS];

    b.widthSource = pi[DCOMOD];
    b.pulseWidthDepth = p[DCOPWM];
    b.widthLower = mod.pulseWidthLower;
    b.widthUpper = mod.pulseWidthUpper;
    // A tenth of the range per unit, so a width control of 0..10 spans widthLower..widthUpper.
    b.widthSpan = (mod.pulseWidthUpper - mod.pulseWidthLower) * 0.1f;

    b.secondEnvelopeToFilter = pi[VCFENVSEL] == 1;
    b.envelopeSmoothing = 0.25f * amplifierSmoothing;
    const float amount = p[VCFENV];
    // Example: an amount of 10 gives 15 - 5 = 10.
    b.envelopeDepth = 1.5f * amount - 0.05f * amount * amount;
    b.velocityToFilterEnvelope = mod.velocityToFilterEnvelope;
    b.positiveEnvelope = pi[VCFMODE] == 1;
    b.frequency = p[VCFFREQ];
    b.lfoToFilter = p[VCFLFO];
    b.bendToFilter = mod.pitchBend * p[BENDVCF];
    b.wheelToFilter = 2.0f * (p[MODVCF] - 5.0f) * mod.modWheel;
    b.resonance = 0.1f * p[VCFRES];
    b.resonanceGain = 1.0f + 0.9f * b.resonance;
    b.keyboardTracking = p[VCFKYBD];
    b.cutoffTable = cutoffTable;
    b.filterCountdownStart = (int)(0.0018f * sampleRate / 16.0f);

    b.envelopeAmplifier = pi[VCAMODE] != 0;
    b.levelScale = 0.1f * p[VCALEVEL];
    b.gateRise = gateRise;
    b.gateFall = gateFall;
    b.amplifierSmoothing = amplifierSmoothing;

    b.noiseOn = p[DCONOISE] > 0.0001f;
    b.noiseLevel = 0.05f * p[DCONOISE];
    return b;
}

VoiceRenderer::VoiceInputs VoiceRenderer::beginVoice (Voice& v, const VoiceModulation& mod, float lfoReading,
                                                      float lfoFade) noexcept
{
    const float* p = mod.parameters;
    const uint8_t* pi = mod.parameterInts;

    // Counts down once per block and stops at zero.
    if (v.releaseCountdown > 0)
        --v.releaseCountdown;

    const float note = (float)v.note;
    if (v.pitch != note)
    {
        if (p[GLIDERATE] > 0.0f)
            moveToward (v.pitch, note, glideStep (p[GLIDERATE]));
        else
            v.pitch = note;
    }

    VoiceInputs in;
    // In LFO mode 2 the mod wheel scales the LFO depth.
    in.lfo = pi[LFOMODE] == 2 ? lfoReading * mod.modWheel : lfoReading;
    in.env1 = Envelope::step (v.env1Stage, v.env1Level, mod.env1);
    in.env2 = Envelope::step (v.env2Stage, v.env2Level, mod.env2);
    in.fade = lfoFade;
    return in;
}

// Returns the amplifier target for this block after setting the oscillator, filter and gate
// envelope.
float VoiceRenderer::setUpVoice (Voice& v, const VoiceGroups::Block& b, const VoiceInputs& in) const noexcept
{
    const float basePitch = v.pitch + b.octaveTerm - 12.0f;
    const float pitch = basePitch + in.lfo * b.lfoToPitch * b.lfoDepthScale + b.bendTerm + b.wheelTerm + b.tuneTerm +
                        v.unisonOffset * b.fatness * 0.05f;

    float widthSource;
    switch (b.widthSource)
    {
    case 0:
        widthSource = in.env1;
        break;
    case 1:
        widthSource = 1.0f;
        break;
    case 2:
        widthSource = 0.5f * (in.fade + in.lfo);
        break;
    default:
        widthSource = in.env2;
        break;
    }
    // With no source or no depth the control is 10, which selects widthUpper.
    const float widthControl = 10.0f - widthSource * b.pulseWidthDepth;
    const float width = std::min (b.widthUpper, std::max (b.widthLower, b.widthLower + b.widthSpan * widthControl));

    const float envelope = b.secondEnvelopeToFilter ? in.env2 : in.env1;
    const float envelopeTerm = 0.88f * (envelope + b.envelopeSmoothing * (1.0f - envelope));
    float depth = b.envelopeDepth;
    if (b.velocityToFilterEnvelope)
        depth *= (v.velocity + 1.0f) / 128.0f;
    float cut = b.positiveEnvelope ? b.frequency + depth * envelopeTerm : b.frequency - depth * envelopeTerm;
    // The LFO's filter depth follows the cutoff, clamped to 0.1..0.5; example: a cut of 4 gives
    // 0.2.
    const float lfoDepth = std::min (0.5f, std::max (0.1f, 0.05f * cut));
    cut += lfoDepth * b.lfoToFilter * (in.fade + in.lfo) + b.bendToFilter + b.wheelToFilter;
    // Velocity either scales the envelope depth or offsets the cutoff, never both.
    if (!b.velocityToFilterEnvelope)
        cut += v.velocityCutoff;
    cut += v.drift[0];

    auto& osc = v.oscillator;
    osc.setPitch (limitPitch (pitch));
    osc.setPulseWidth (width);
    osc.setSub (b.subAmplitude, b.subOctave);

    // exp2 (±0) is exactly 1: without keyboard tracking there is nothing to compute.
    const float tracking =
        b.keyboardTracking != 0.0f ? std::exp2 ((v.pitch - 60.0f) / 120.0f * b.keyboardTracking) : 1.0f;
    // Example: pitch 72 with tracking 10 gives exponent 1, doubling the cutoff. resonanceGain
    // raises it further, up to 1.9 at full resonance.
    v.filter.setCutoff (cutoffForControl (cut) * b.resonanceGain * tracking, b.resonance);
    startOrKickFilter (v, b.filterCountdownStart);

    // The gate envelope rises toward the gate by gateRise each block and decays geometrically by
    // gateFall once the gate is below it.
    if (v.gate - v.gateEnvelope >= 0.0f)
        v.gateEnvelope += (v.gate - v.gateEnvelope) * b.gateRise;
    else
        v.gateEnvelope *= b.gateFall;
    const float source = b.envelopeAmplifier ? in.env1 : v.gateEnvelope;
    return b.levelScale * source * v.velocityAmplitude * v.drift[2] * 1.5f;
}

// Single-voice path: builds a Block and ticks the LFO once for this voice.
void VoiceRenderer::renderVoice (Voice& voice, const VoiceModulation& mod, EngineLfo& lfo, float* out) noexcept
{
    const auto block = blockFor (mod);
    const float reading = lfo.tick (mod.parameterInts[LFOSHAPE]);
    renderScalar (voice, block, beginVoice (voice, mod, reading, lfo.fadeLevel()), out);
}

// Order: oscillator, sub gain, noise, filter, then amplifier ramp toward the target from
// setUpVoice; the amplifier level carries across blocks in voice.amplifierLevel.
void VoiceRenderer::renderScalar (Voice& voice, const VoiceGroups::Block& b, const VoiceInputs& in,
                                  float* out) const noexcept
{
    const float target = setUpVoice (voice, b, in);

    voice.oscillator.render (out, b.oscillatorMode);
    if (b.subOn)
        for (int i = 0; i < blockSize; ++i)
            out[i] *= b.subGain;
    if (b.noiseOn)
        voice.noise.render (out, true, b.noiseLevel);
    voice.filter.process (out, out);

    float level = voice.amplifierLevel;
    if (voice.gate > 0.0f)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            level += (target - level) * b.amplifierSmoothing;
            out[i] *= level;
        }
    }
    else
    {
        // After release the level steps linearly so that the tail follows the envelope closely.
        const float step = (target - level) * 0.0625f;
        for (int i = 0; i < blockSize; ++i)
        {
            level += step;
            out[i] *= level;
        }
    }
    voice.amplifierLevel = level;
}

// Voices are taken in groups of at most maxVoices, with their LFO readings gathered before each
// group renders. Without a vector renderer, each voice goes through beginVoice and renderScalar
// and is added into sum, which the caller must have cleared.
void VoiceRenderer::renderVoices (Voice* const* voices, int count, const VoiceModulation& mod, EngineLfo& lfo,
                                  float* sum) noexcept
{
    const auto block = blockFor (mod);
    const VoiceGroups::Renderer groupRenderer = rendererFor (path);
    for (int first = 0; first < count; first += VoiceGroups::maxVoices)
    {
        // Each voice's LFO reading moves the LFO's fade, so the voices read it in order.
        const int n = std::min (VoiceGroups::maxVoices, count - first);
        float readings[VoiceGroups::maxVoices], fades[VoiceGroups::maxVoices];
        lfo.readForVoices (mod.parameterInts[LFOSHAPE], n, readings, fades);
        if (groupRenderer != nullptr)
        {
            groupRenderer (voices + first, n, block, readings, fades, sum);
            continue;
        }
        alignas (16) float out[blockSize];
        for (int v = 0; v < n; ++v)
        {
            renderScalar (*voices[first + v], block, beginVoice (*voices[first + v], mod, readings[v], fades[v]), out);
            for (int i = 0; i < blockSize; ++i)
                sum[i] += out[i];
        }
    }
}

// Returns null for the scalar path or an unsupported path, which sends renderVoices to the scalar
// loop.
VoiceGroups::Renderer VoiceRenderer::rendererFor (VoicePath p) noexcept
{
    if (!isSupported (p))
        return nullptr;
    switch (p)
    {
    case VoicePath::sse2:
        return VoiceGroups::renderSse2;
    case VoicePath::avx2:
        return VoiceGroups::renderAvx2;
    case VoicePath::avx512:
        return VoiceGroups::renderAvx512;
    default:
        return nullptr;
    }
}

bool VoiceRenderer::isSupported (VoicePath p) noexcept
{
    // __builtin_cpu_init must run before __builtin_cpu_supports can report features.
    __builtin_cpu_init();
    switch (p)
    {
    case VoicePath::scalar:
    case VoicePath::sse2:
        return true;
    case VoicePath::avx2:
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    case VoicePath::avx512:
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }
    return false;
}

// The static local is computed on the first call only. SSE2 is the fallback, since isSupported
// always accepts it.
VoicePath VoiceRenderer::fastestPath() noexcept
{
    static const VoicePath fastest = []
    {
        // Sixteen lanes beat eight even where the processor splits them in two: half the instructions.
        for (const auto p : {VoicePath::avx512, VoicePath::avx2})
            if (isSupported (p))
                return p;
        return VoicePath::sse2;
    }();
    return fastest;
}

// Fills each row with slow sine and cosine walks. The amount grows 0.005 per unit of age up to
// 0.05, and NaN is treated as 0. Column 0 varies around 0 at three times the amount, column 1
// around 0.4, and columns 2 and 3 around 1. Example: age 4 gives amount 0.02, so column 2 stays
// within 0.96..1.04.
void DriftTable::setAge (float x) noexcept
{
    if (std::isnan (x))
        x = 0.0f;
    const float amount = x > 10.0f ? 0.05f : (x < 0.0f ? 0.0f : 0.005f * x);
    // Unlike the amount, the phase step uses the unclamped age.
    const float step = 0.1f * x + 0.5f;
    float a = 0.0f, b = -2.0f;
    for (auto& row : rows)
    {
        row[0] = 3.0f * amount * (std::sin (a) + std::cos (b));
        b += 0.7071f;
        a += step;
        row[1] = amount * (std::sin (a) + std::cos (b)) + 0.4f;
        a += step;
        b += 0.7071f;
        row[2] = amount * (std::cos (a) + std::sin (b)) + 1.0f;
        b += step;
        a += 1.0f;
        row[3] = amount * (std::sin (b) + std::cos (a)) + 1.0f;
    }
}
