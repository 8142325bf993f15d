#include "engine/VoiceRender.h"

#include "engine/EngineParameters.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#define NACRE_VOICE_SSE 1
#else
#define NACRE_VOICE_SSE 0
#endif

namespace
{
using namespace EngineParameter;

constexpr float glideTimes[11] = {0.0f,         4.657e-6f, 3.726e-5f,    0.000125f,    0.000561516f, 0.001520875f,
                                  0.003546578f, 0.006859f, 0.010175992f, 0.014402118f, 0.019683f};

float limitPitch (float p) noexcept
{
    // Written so that a NaN ends at the lower bound.
    return p > 127.0f ? 127.0f : (p >= 0.0f ? p : 0.0f);
}

void moveToward (float& value, float target, float step) noexcept
{
    if (value < target)
        value = std::min (target, value + step);
    else
        value = std::max (target, value - step);
}
} // namespace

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
    cutoffTable[100] = 38000.0f;
    prepare (44100.0f);
}

void VoiceRenderer::prepare (float internalRate) noexcept
{
    sampleRate = internalRate;
    amplifierSmoothing = 1.0f - std::exp2 (-1.0f / (0.002f * sampleRate));
    gateRise = 1.0f - std::exp2 (-16.0f / (0.00045f * sampleRate));
    gateFall = std::exp2 (-16.0f / (0.001475f * sampleRate));
}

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

void VoiceRenderer::glideTracker (float& source, float target, float glideRate) const noexcept
{
    if (source == target)
        return;
    if (glideRate > 0.0f)
        moveToward (source, target, glideStep (glideRate));
    else
        source = target;
}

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

float VoiceRenderer::beginVoice (Voice& v, const VoiceModulation& mod, EngineLfo& lfo, float* block,
                                 bool renderNoise) noexcept
{
    const float* p = mod.parameters;
    const uint8_t* pi = mod.parameterInts;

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
    const float basePitch = v.pitch + 12.0f * (float)pi[OCTAVE] - 12.0f;

    float lfoValue = lfo.tick (pi[LFOSHAPE]);
    if (pi[LFOMODE] == 2)
        lfoValue *= mod.modWheel;

    const float e1 = Envelope::step (v.env1Stage, v.env1Level, mod.env1);
    const float e2 = Envelope::step (v.env2Stage, v.env2Level, mod.env2);

    const float pitch = basePitch + lfoValue * p[DCOLFO] * mod.dcoLfoDepthScale + mod.pitchBend * p[BENDDCO] * 1.2f +
                        (p[MODDCO] - 5.0f) * mod.modWheel * 2.4f + (p[TUNE] - 5.0f) * 1.4f +
                        v.unisonOffset * p[FATNESS] * 0.05f;

    const float fade = lfo.fadeLevel();

    float widthSource;
    switch (pi[DCOMOD])
    {
    case 0:
        widthSource = e1;
        break;
    case 1:
        widthSource = 1.0f;
        break;
    case 2:
        widthSource = 0.5f * (fade + lfoValue);
        break;
    default:
        widthSource = e2;
        break;
    }
    const float widthControl = 10.0f - widthSource * p[DCOPWM];
    const float upper = mod.pulseWidthUpper, lower = mod.pulseWidthLower;
    const float width = std::min (upper, std::max (lower, lower + (upper - lower) * 0.1f * widthControl));

    const float envelope = pi[VCFENVSEL] == 1 ? e2 : e1;
    const float envelopeTerm = 0.88f * (envelope + 0.25f * amplifierSmoothing * (1.0f - envelope));
    const float amount = p[VCFENV];
    float depth = 1.5f * amount - 0.05f * amount * amount;
    if (mod.velocityToFilterEnvelope)
        depth *= (v.velocity + 1.0f) / 128.0f;
    float cut = pi[VCFMODE] == 1 ? p[VCFFREQ] + depth * envelopeTerm : p[VCFFREQ] - depth * envelopeTerm;
    const float lfoDepth = std::min (0.5f, std::max (0.1f, 0.05f * cut));
    cut += lfoDepth * p[VCFLFO] * (fade + lfoValue) + mod.pitchBend * p[BENDVCF] +
           2.0f * (p[MODVCF] - 5.0f) * mod.modWheel;
    if (!mod.velocityToFilterEnvelope)
        cut += v.velocityCutoff;
    cut += v.drift[0];

    auto& osc = v.oscillator;
    osc.setPitch (limitPitch (pitch));
    osc.setPulseWidth (width);
    const bool subOn = pi[DCOSUB] != 0;
    osc.setSub (subOn ? 0.05f * p[DCOSUBVOL] : 0.0f, pi[SUBDIV]);
    osc.render (block, (unsigned int)pi[DCOSAW] + 2u * (unsigned int)pi[DCOPULSE]);
    if (subOn)
    {
        // Up to 2.13 dB less when the sub-oscillator is at full level.
        const float y = -0.213f * p[DCOSUBVOL] * 0.115129255f;
        const float gain = std::max (0.0f, 1.0f + y + y * y / 2.0f);
        for (int i = 0; i < blockSize; ++i)
            block[i] *= gain;
    }

    if (renderNoise && p[DCONOISE] > 0.0001f)
        v.noise.render (block, true, 0.05f * p[DCONOISE]);

    const float resonance = 0.1f * p[VCFRES];
    const float hz =
        cutoffForControl (cut) * (1.0f + 0.9f * resonance) * std::exp2 ((v.pitch - 60.0f) / 120.0f * p[VCFKYBD]);
    v.filter.setCutoff (hz, resonance);

    int countdown = v.filterCountdown;
    if (v.noteStart)
    {
        v.filter.reset (false, false);
        countdown = (int)(0.0018f * sampleRate / 16.0f);
    }
    // About 1.8 ms after a note start the filter gets its kick, once; the countdown then rests at -1.
    if (countdown >= 0)
        v.filterCountdown = countdown - 1;
    if (countdown == 0)
        v.filter.kick();
    v.noteStart = false;

    if (v.gate - v.gateEnvelope >= 0.0f)
        v.gateEnvelope += (v.gate - v.gateEnvelope) * gateRise;
    else
        v.gateEnvelope *= gateFall;
    const float source = pi[VCAMODE] != 0 ? e1 : v.gateEnvelope;
    return 0.1f * p[VCALEVEL] * source * v.velocityAmplitude * v.drift[2] * 1.5f;
}

void VoiceRenderer::applyAmplifier (Voice& v, float target, float* block) const noexcept
{
    float level = v.amplifierLevel;
    if (v.gate > 0.0f)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            level += (target - level) * amplifierSmoothing;
            block[i] *= level;
        }
    }
    else
    {
        // After release the level steps linearly so that the tail follows the envelope closely.
        const float step = (target - level) * 0.0625f;
        for (int i = 0; i < blockSize; ++i)
        {
            level += step;
            block[i] *= level;
        }
    }
    v.amplifierLevel = level;
}

void VoiceRenderer::renderVoice (Voice& voice, const VoiceModulation& mod, EngineLfo& lfo, float* out) noexcept
{
    const float target = beginVoice (voice, mod, lfo, out, true);
    voice.filter.process (out, out);
    applyAmplifier (voice, target, out);
}

void VoiceRenderer::renderVoices (Voice* const* voices, int count, const VoiceModulation& mod, EngineLfo& lfo,
                                  float* sum) noexcept
{
    int first = 0;
#if NACRE_VOICE_SSE
    const float noiseSetting = mod.parameters[DCONOISE];
    const bool noiseOn = noiseSetting > 0.0001f;
    while (count - first >= 4)
    {
        const int quads = std::min (maxQuads, (count - first) / 4);
        for (int v = 0; v < 4 * quads; ++v)
            vectorTargets[v] = beginVoice (*voices[first + v], mod, lfo, vectorBlocks[v], false);
        finishVoices (voices + first, quads, noiseOn, 0.05f * noiseSetting, sum);
        first += 4 * quads;
    }
#endif
    alignas (16) float block[blockSize];
    for (; first < count; ++first)
    {
        renderVoice (*voices[first], mod, lfo, block);
        for (int i = 0; i < blockSize; ++i)
            sum[i] += block[i];
    }
}

#if NACRE_VOICE_SSE
namespace
{
// Four voices' filter, noise and amplifier state in vector lanes.
struct alignas (16) VoiceQuad
{
    __m128 s1, s2, s3, s4, previous, k, g, o, kTarget, gTarget, oTarget, c;
    __m128 level, target, gateOpen, linearStep;
    __m128i shiftRegister, clock, clockIncrement;
    __m128 noiseValue, lowPass1, lowPass2, noiseSmoothing;
    __m128 input[VoiceRenderer::blockSize];
};

template <typename Get> inline __m128 gather (Voice* const* v, Get get) noexcept
{
    return _mm_setr_ps (get (*v[0]), get (*v[1]), get (*v[2]), get (*v[3]));
}

template <typename Get> inline __m128i gatherBits (Voice* const* v, Get get) noexcept
{
    return _mm_setr_epi32 ((int)get (*v[0]), (int)get (*v[1]), (int)get (*v[2]), (int)get (*v[3]));
}

template <typename Set> inline void scatter (Voice* const* v, __m128 value, Set set) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, value);
    for (int lane = 0; lane < 4; ++lane)
        set (*v[lane], lanes[lane]);
}

template <typename Set> inline void scatterBits (Voice* const* v, __m128i value, Set set) noexcept
{
    alignas (16) uint32_t lanes[4];
    _mm_store_si128 ((__m128i*)lanes, value);
    for (int lane = 0; lane < 4; ++lane)
        set (*v[lane], lanes[lane]);
}

// The same operations, in the same order, as VoiceFilter::clip.
inline __m128 clip4 (__m128 v) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 clamped =
        _mm_min_ps (_mm_max_ps (v, _mm_set1_ps (VoiceFilter::lowerKneeEnd)), _mm_set1_ps (VoiceFilter::upperKneeEnd));
    const __m128 over = _mm_max_ps (_mm_sub_ps (clamped, _mm_set1_ps (VoiceFilter::upperThreshold)), zero);
    const __m128 under = _mm_min_ps (_mm_sub_ps (clamped, _mm_set1_ps (VoiceFilter::lowerThreshold)), zero);
    const __m128 upperBend = _mm_mul_ps (_mm_set1_ps (VoiceFilter::upperCurve), _mm_mul_ps (over, over));
    const __m128 lowerBend = _mm_mul_ps (_mm_set1_ps (VoiceFilter::lowerCurve), _mm_mul_ps (under, under));
    return _mm_sub_ps (_mm_sub_ps (clamped, upperBend), lowerBend);
}

inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128i selectBits (__m128i mask, __m128i a, __m128i b) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
}

void loadQuad (VoiceQuad& q, Voice* const* v, const float* targets) noexcept
{
    q.s1 = gather (v, [] (const Voice& x) { return x.filter.s1; });
    q.s2 = gather (v, [] (const Voice& x) { return x.filter.s2; });
    q.s3 = gather (v, [] (const Voice& x) { return x.filter.s3; });
    q.s4 = gather (v, [] (const Voice& x) { return x.filter.s4; });
    q.previous = gather (v, [] (const Voice& x) { return x.filter.previousInput; });
    q.k = gather (v, [] (const Voice& x) { return x.filter.feedback; });
    q.g = gather (v, [] (const Voice& x) { return x.filter.stageCoefficient; });
    q.o = gather (v, [] (const Voice& x) { return x.filter.outputGain; });
    q.kTarget = gather (v, [] (const Voice& x) { return x.filter.feedbackTarget; });
    q.gTarget = gather (v, [] (const Voice& x) { return x.filter.stageCoefficientTarget; });
    q.oTarget = gather (v, [] (const Voice& x) { return x.filter.outputGainTarget; });
    q.c = gather (v, [] (const Voice& x) { return x.filter.smoothingCoefficient; });
    q.level = gather (v, [] (const Voice& x) { return x.amplifierLevel; });
    q.target = _mm_loadu_ps (targets);
    q.gateOpen = _mm_cmpgt_ps (gather (v, [] (const Voice& x) { return x.gate; }), _mm_setzero_ps());
    q.linearStep = _mm_mul_ps (_mm_sub_ps (q.target, q.level), _mm_set1_ps (0.0625f));
    q.shiftRegister = gatherBits (v, [] (const Voice& x) { return x.noise.shiftRegister; });
    q.clock = gatherBits (v, [] (const Voice& x) { return x.noise.clock; });
    q.clockIncrement = gatherBits (v, [] (const Voice& x) { return x.noise.clockIncrement; });
    q.noiseValue = gather (v, [] (const Voice& x) { return x.noise.value; });
    q.lowPass1 = gather (v, [] (const Voice& x) { return x.noise.lowPass1; });
    q.lowPass2 = gather (v, [] (const Voice& x) { return x.noise.lowPass2; });
    q.noiseSmoothing = gather (v, [] (const Voice& x) { return x.noise.smoothing; });
}

void storeQuad (const VoiceQuad& q, Voice* const* v, bool noiseOn) noexcept
{
    scatter (v, q.s1, [] (Voice& x, float f) { x.filter.s1 = f; });
    scatter (v, q.s2, [] (Voice& x, float f) { x.filter.s2 = f; });
    scatter (v, q.s3, [] (Voice& x, float f) { x.filter.s3 = f; });
    scatter (v, q.s4, [] (Voice& x, float f) { x.filter.s4 = f; });
    scatter (v, q.previous, [] (Voice& x, float f) { x.filter.previousInput = f; });
    scatter (v, q.k, [] (Voice& x, float f) { x.filter.feedback = f; });
    scatter (v, q.g, [] (Voice& x, float f) { x.filter.stageCoefficient = f; });
    scatter (v, q.o, [] (Voice& x, float f) { x.filter.outputGain = f; });
    scatter (v, q.level, [] (Voice& x, float f) { x.amplifierLevel = f; });
    if (!noiseOn)
        return;
    scatterBits (v, q.shiftRegister, [] (Voice& x, uint32_t b) { x.noise.shiftRegister = b; });
    scatterBits (v, q.clock, [] (Voice& x, uint32_t b) { x.noise.clock = b; });
    scatter (v, q.noiseValue, [] (Voice& x, float f) { x.noise.value = f; });
    scatter (v, q.lowPass1, [] (Voice& x, float f) { x.noise.lowPass1 = f; });
    scatter (v, q.lowPass2, [] (Voice& x, float f) { x.noise.lowPass2 = f; });
}
} // namespace

void VoiceRenderer::finishVoices (Voice* const* voices, int quads, bool noiseOn, float noiseLevel, float* sum) noexcept
{
    VoiceQuad state[maxQuads];
    for (int q = 0; q < quads; ++q)
    {
        loadQuad (state[q], voices + 4 * q, vectorTargets + 4 * q);
        for (int n = 0; n < blockSize; ++n)
            state[q].input[n] = _mm_setr_ps (vectorBlocks[4 * q][n], vectorBlocks[4 * q + 1][n],
                                             vectorBlocks[4 * q + 2][n], vectorBlocks[4 * q + 3][n]);
    }

    const __m128 smoothing = _mm_set1_ps (amplifierSmoothing);
    const __m128 inputScale = _mm_set1_ps (0.6f);
    const __m128 positiveNoise = _mm_set1_ps (noiseLevel);
    const __m128 negativeNoise = _mm_set1_ps (-noiseLevel);
    const __m128i signBit = _mm_set1_epi32 ((int)0x80000000u);
    const __m128i feedbackTaps = _mm_set1_epi32 (0x46000001);

    // Sample by sample across all quads: the quads' recursions are independent, so the processor
    // overlaps them instead of waiting on one filter's chain of dependent stages.
    for (int n = 0; n < blockSize; ++n)
    {
        __m128 total = _mm_setzero_ps();
        for (int qi = 0; qi < quads; ++qi)
        {
            VoiceQuad& q = state[qi];
            __m128 in = q.input[n];
            if (noiseOn)
            {
                q.clock = _mm_add_epi32 (q.clock, q.clockIncrement);
                const __m128i ticked =
                    _mm_cmplt_epi32 (_mm_xor_si128 (q.clock, signBit), _mm_xor_si128 (q.clockIncrement, signBit));
                const __m128i topBit = _mm_srai_epi32 (q.shiftRegister, 31);
                const __m128i shifted =
                    _mm_xor_si128 (_mm_slli_epi32 (q.shiftRegister, 1), _mm_and_si128 (topBit, feedbackTaps));
                q.shiftRegister = selectBits (ticked, shifted, q.shiftRegister);
                const __m128 drawn = select (_mm_castsi128_ps (topBit), positiveNoise, negativeNoise);
                q.noiseValue = select (_mm_castsi128_ps (ticked), drawn, q.noiseValue);
                q.lowPass1 =
                    _mm_add_ps (q.lowPass1, _mm_mul_ps (_mm_sub_ps (q.noiseValue, q.lowPass1), q.noiseSmoothing));
                q.lowPass2 =
                    _mm_add_ps (q.lowPass2, _mm_mul_ps (_mm_sub_ps (q.lowPass1, q.lowPass2), q.noiseSmoothing));
                in = _mm_add_ps (in, q.lowPass2);
            }

            q.k = _mm_add_ps (q.k, _mm_mul_ps (_mm_sub_ps (q.kTarget, q.k), q.c));
            q.g = _mm_add_ps (q.g, _mm_mul_ps (_mm_sub_ps (q.gTarget, q.g), q.c));
            q.o = _mm_add_ps (q.o, _mm_mul_ps (_mm_sub_ps (q.oTarget, q.o), q.c));

            const __m128 x = _mm_mul_ps (inputScale, in);
            const __m128 u = clip4 (_mm_sub_ps (_mm_add_ps (x, q.previous), _mm_mul_ps (q.k, q.s4)));
            q.previous = x;
            q.s1 = clip4 (_mm_add_ps (q.s1, _mm_mul_ps (q.g, _mm_sub_ps (u, q.s1))));
            q.s2 = clip4 (_mm_add_ps (q.s2, _mm_mul_ps (q.g, _mm_sub_ps (q.s1, q.s2))));
            q.s3 = clip4 (_mm_add_ps (q.s3, _mm_mul_ps (q.g, _mm_sub_ps (q.s2, q.s3))));
            q.s4 = _mm_add_ps (q.s4, _mm_mul_ps (q.g, _mm_sub_ps (q.s3, q.s4)));
            const __m128 filtered = _mm_mul_ps (q.o, q.s4);

            const __m128 smoothStep = _mm_mul_ps (_mm_sub_ps (q.target, q.level), smoothing);
            q.level = _mm_add_ps (q.level, select (q.gateOpen, smoothStep, q.linearStep));
            total = _mm_add_ps (total, _mm_mul_ps (filtered, q.level));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, total);
        sum[n] += (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }

    for (int q = 0; q < quads; ++q)
        storeQuad (state[q], voices + 4 * q, noiseOn);
}
#else
void VoiceRenderer::finishVoices (Voice* const*, int, bool, float, float*) noexcept {}
#endif

void DriftTable::setAge (float x) noexcept
{
    if (std::isnan (x))
        x = 0.0f;
    const float amount = x > 10.0f ? 0.05f : (x < 0.0f ? 0.0f : 0.005f * x);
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
