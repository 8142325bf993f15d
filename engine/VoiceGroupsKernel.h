/*
 * Renders up to 32 voices in groups of W lanes. For each group, renderGroups calls loadGroup,
 * which transposes the voice, filter and noise records into lane vectors and works out pitch,
 * pulse width, cutoff and amplifier targets; runOscillator then fills the group's window.
 * runFilters next steps noise, filter and amplifier through every group sample by sample, summing
 * lanes into the output, and storeGroup transposes the state back into each voice. Oscillator
 * discontinuities are detected with vector compares but applied lane by lane as step residuals.
 * Lanes beyond count read and write silent scratch records, so every vector operation runs at full
 * width.
 */
#pragma once

// The vector voice kernel, written once for any lane count. VoiceGroupsSse2.cpp, VoiceGroupsAvx2.cpp and
// VoiceGroupsAvx512.cpp each include it and compile it for their own instruction set, so everything here has
// internal linkage (the three copies must never be merged by the linker) and calls no inline function of another
// header. The files are compiled without floating-point contraction: a fused multiply-add rounds differently
// from the scalar render's multiply and add, and in the resonant filter's feedback such differences grow.

#include "engine/StepResidualTable.h"
#include "engine/VoiceGroups.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <type_traits>

namespace
{
template <int W> struct Lanes
{
    typedef float F __attribute__ ((vector_size (4 * W)));
    typedef int32_t I __attribute__ ((vector_size (4 * W)));
    typedef uint32_t U __attribute__ ((vector_size (4 * W)));
};

template <typename V, typename T> inline V splat (T x) noexcept
{
    // Adding a scalar to a zero vector broadcasts it to every lane.
    return V{} + x;
}

// One bit per lane whose mask lane is set.
template <int W> inline unsigned laneBits (typename Lanes<W>::I mask) noexcept
{
    // Compare masks are all ones, so their sign bits are set; movemask collects those sign bits,
    // and on AVX-512 a signed compare against zero produces the same bits. Only the branch for the
    // compiled instruction set exists.
    if constexpr (W == 4)
        return (unsigned)_mm_movemask_ps ((__m128)mask);
#ifdef __AVX2__
    else if constexpr (W == 8)
        return (unsigned)_mm256_movemask_ps ((__m256)mask);
#endif
#ifdef __AVX512F__
    else if constexpr (W == 16)
        return (unsigned)_mm512_cmplt_epi32_mask ((__m512i)mask, _mm512_setzero_si512());
#endif
}

// The lanes' sum, halving: lane j and lane j + W / 2 first, and so on down to one.
inline float sumLanes (__m128 v) noexcept
{
    // movehl adds lanes 2 and 3 onto lanes 0 and 1, and then lane 1 is added onto lane 0, giving
    // (l0 + l2) + (l1 + l3).
    const __m128 pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
}
#ifdef __AVX2__
inline float sumLanes (__m256 v) noexcept
{
    // The high 128-bit half is added to the low half first (lane j plus lane j + 4), then the
    // four-lane sum finishes the job.
    return sumLanes (_mm_add_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1)));
}
#endif
#ifdef __AVX512F__
inline float sumLanes (__m512 v) noexcept
{
    // The upper 256 bits are extracted through a double cast, because the float form of this
    // extraction needs AVX512DQ rather than only AVX512F.
    const __m256 high = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (v), 1));
    return sumLanes (_mm256_add_ps (_mm512_castps512_ps256 (v), high));
}
#endif

template <int W> inline float sumLanes (typename Lanes<W>::F v) noexcept
{
    if constexpr (W == 4)
        return sumLanes ((__m128)v);
#ifdef __AVX2__
    else if constexpr (W == 8)
        return sumLanes ((__m256)v);
#endif
#ifdef __AVX512F__
    else if constexpr (W == 16)
        return sumLanes ((__m512)v);
#endif
}

// a > b ? a : b and a < b ? a : b as single instructions (the compiler keeps the compare and select when
// an operand is a constant). The second operand comes out when either is a NaN, as in the ternaries.
template <typename F> inline F maxOf (F a, F b) noexcept
{
    // The hardware max returns its second operand when either input is NaN, the same as a > b ? a
    // : b.
    if constexpr (sizeof (F) == 16)
        return (F)_mm_max_ps ((__m128)a, (__m128)b);
#ifdef __AVX2__
    else if constexpr (sizeof (F) == 32)
        return (F)_mm256_max_ps ((__m256)a, (__m256)b);
#endif
#ifdef __AVX512F__
    else if constexpr (sizeof (F) == 64)
        return (F)_mm512_max_ps ((__m512)a, (__m512)b);
#endif
}

template <typename F> inline F minOf (F a, F b) noexcept
{
    if constexpr (sizeof (F) == 16)
        return (F)_mm_min_ps ((__m128)a, (__m128)b);
#ifdef __AVX2__
    else if constexpr (sizeof (F) == 32)
        return (F)_mm256_min_ps ((__m256)a, (__m256)b);
#endif
#ifdef __AVX512F__
    else if constexpr (sizeof (F) == 64)
        return (F)_mm512_min_ps ((__m512)a, (__m512)b);
#endif
}

// VoiceFilter::clip for every input, a NaN included: maxOf (lo, v) is v < lo ? lo : v, and so on.
template <typename F> inline F clip (F v) noexcept
{
    const F zero{};
    // Worked check: at v = 2.28 the excess is 1.08, and 2.28 - 0.463 × 1.1664 = 1.74, which is
    // upperLimit. At -2.62 the lower curve likewise gives -1.96, so the knees join the limits.
    const F clamped = minOf (splat<F> (VoiceFilter::upperKneeEnd), maxOf (splat<F> (VoiceFilter::lowerKneeEnd), v));
    const F over = maxOf (clamped - VoiceFilter::upperThreshold, zero);
    const F under = minOf (clamped - VoiceFilter::lowerThreshold, zero);
    return clamped - VoiceFilter::upperCurve * (over * over) - VoiceFilter::lowerCurve * (under * under);
}

// Sixteen floats of each of W rows into sixteen vectors of W lanes (entry j of row l becomes lane l of vector j),
// and back. Rows of unused lanes point at scratch memory.
inline void transpose4 (__m128* r) noexcept
{
    // The standard SSE macro transposes the four rows in place.
    _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
}
#ifdef __AVX2__
inline void transpose8 (__m256* r) noexcept
{
    __m256 t[8], u[8];
    for (int k = 0; k < 8; k += 2)
    {
        // Stage one interleaves rows k and k + 1 within each 128-bit half.
        t[k] = _mm256_unpacklo_ps (r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps (r[k], r[k + 1]);
    }
    for (int k = 0; k < 8; k += 4)
    {
        // Stage two: 0x44 takes the low float pairs of both inputs and 0xee takes the high pairs,
        // forming four-float columns inside each half.
        u[k] = _mm256_shuffle_ps (t[k], t[k + 2], 0x44);
        u[k + 1] = _mm256_shuffle_ps (t[k], t[k + 2], 0xee);
        u[k + 2] = _mm256_shuffle_ps (t[k + 1], t[k + 3], 0x44);
        u[k + 3] = _mm256_shuffle_ps (t[k + 1], t[k + 3], 0xee);
    }
    for (int k = 0; k < 4; ++k)
    {
        // Stage three: 0x20 joins the low 128-bit halves of u[k] and u[k + 4], and 0x31 joins
        // their high halves, completing the 8 × 8 transpose.
        r[k] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x31);
    }
}
#endif

// Row l's Words floats become lane l of Words vectors, and back; Words is 8 or 16. Rows of unused lanes point at
// scratch memory.
template <int W, int Words> inline void rowsToColumns (const float* const* rows, typename Lanes<W>::F* columns) noexcept
{
    using F = typename Lanes<W>::F;
    if constexpr (W == 4)
    {
        // The rows point into objects at arbitrary offsets, so all loads are unaligned.
        for (int b = 0; b < Words; b += 4)
        {
            __m128 r[4];
            for (int l = 0; l < 4; ++l)
                r[l] = _mm_loadu_ps (rows[l] + b);
            transpose4 (r);
            for (int k = 0; k < 4; ++k)
                columns[b + k] = (F)r[k];
        }
    }
#ifdef __AVX2__
    else if constexpr (W == 8)
    {
        for (int b = 0; b < Words; b += 8)
        {
            __m256 r[8];
            for (int l = 0; l < 8; ++l)
                r[l] = _mm256_loadu_ps (rows[l] + b);
            transpose8 (r);
            for (int k = 0; k < 8; ++k)
                columns[b + k] = (F)r[k];
        }
    }
#endif
#ifdef __AVX512F__
    else if constexpr (W == 16)
    {
        // Lanes 0 to 7 and 8 to 15 as two eight-lane halves.
        for (int b = 0; b < Words; b += 8)
        {
            // Lanes 0 to 7 and lanes 8 to 15 are transposed separately; each result column is then
            // rebuilt by inserting the high eight lanes as the upper 256 bits.
            __m256 low[8], high[8];
            for (int l = 0; l < 8; ++l)
            {
                low[l] = _mm256_loadu_ps (rows[l] + b);
                high[l] = _mm256_loadu_ps (rows[l + 8] + b);
            }
            transpose8 (low);
            transpose8 (high);
            for (int k = 0; k < 8; ++k)
                columns[b + k] = (F)_mm512_castpd_ps (_mm512_insertf64x4 (
                    _mm512_castps_pd (_mm512_castps256_ps512 (low[k])), _mm256_castps_pd (high[k]), 1));
        }
    }
#endif
}

template <int W, int Words> inline void columnsToRows (const typename Lanes<W>::F* columns, float* const* rows) noexcept
{
    if constexpr (W == 4)
    {
        for (int b = 0; b < Words; b += 4)
        {
            __m128 r[4];
            for (int k = 0; k < 4; ++k)
                r[k] = (__m128)columns[b + k];
            transpose4 (r);
            for (int l = 0; l < 4; ++l)
                _mm_storeu_ps (rows[l] + b, r[l]);
        }
    }
#ifdef __AVX2__
    else if constexpr (W == 8)
    {
        for (int b = 0; b < Words; b += 8)
        {
            __m256 r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = (__m256)columns[b + k];
            transpose8 (r);
            for (int l = 0; l < 8; ++l)
                _mm256_storeu_ps (rows[l] + b, r[l]);
        }
    }
#endif
#ifdef __AVX512F__
    else if constexpr (W == 16)
    {
        for (int b = 0; b < Words; b += 8)
        {
            __m256 low[8], high[8];
            for (int k = 0; k < 8; ++k)
            {
                const __m512 column = (__m512)columns[b + k];
                low[k] = _mm512_castps512_ps256 (column);
                // The reverse of the join: the low half is a plain cast and the high half is
                // extracted through a double cast, as in sumLanes.
                high[k] = _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (column), 1));
            }
            transpose8 (low);
            transpose8 (high);
            for (int l = 0; l < 8; ++l)
            {
                _mm256_storeu_ps (rows[l] + b, low[l]);
                _mm256_storeu_ps (rows[l + 8] + b, high[l]);
            }
        }
    }
#endif
}

// Where each lane's records start, in floats; the records' layouts are fixed by the asserts below.
template <typename Object, typename Member> inline float* recordOf (Object& object, Member Object::*first) noexcept
{
    // This returns the address of the record's first member as floats; the words that follow are
    // read in the order the static_asserts fix.
    return reinterpret_cast<float*> (&(object.*first));
}

// Standard layout is what makes offsetof and the reinterpreting casts over these types well
// defined.
static_assert (std::is_standard_layout_v<Voice> && std::is_standard_layout_v<VoiceOscillator>);
// FilterLanes reads s1 to s4, previousInput, smoothing, feedback, stage coefficient, output gain,
// the three targets, then rate at word 12 and inverseRate at word 13; the check on inverseRate
// catches any reordering before it.
static_assert (sizeof (VoiceFilter) == 16 * sizeof (float) &&
               offsetof (VoiceFilter, inverseRate) == 13 * sizeof (float));
static_assert (sizeof (NoiseSource) == 8 * sizeof (float) && offsetof (NoiseSource, value) == 7 * sizeof (float));
// The oscillator record spans eight words, phase at word 0 through subCounter at word 7; loadGroup
// and storeGroup index it as words 0 to 7.
static_assert (offsetof (VoiceOscillator, subCounter) - offsetof (VoiceOscillator, phase) == 7 * sizeof (float));
// The voice record is sixteen words: eight scalars, two envelope stage and level pairs, and four
// drift values starting at word 12.
static_assert (offsetof (Voice, drift) - offsetof (Voice, pitch) == 12 * sizeof (float) && sizeof (Voice::drift) == 16);

// The records as vectors: member k holds word k of every lane's record.
template <int W> struct VoiceLanes
{
    // The member order must follow Voice from pitch onward, because columnsOf treats this struct
    // as sixteen consecutive vectors.
    typename Lanes<W>::F pitch, unisonOffset, velocity, velocityCutoff, velocityAmplitude, gate, gateEnvelope, level;
    typename Lanes<W>::F env1Stage, env1Level, env2Stage, env2Level, drift[4]; // stages as the bits of floats
};

template <int W> struct FilterLanes
{
    // Here c is the smoothing coefficient, k the feedback, g the stage coefficient and o the
    // output gain, in VoiceFilter's order.
    typename Lanes<W>::F s1, s2, s3, s4, previous, c, k, g, o, kTarget, gTarget, oTarget, rate, inverseRate, padding[2];
};

// Shift register and clocks as the bits of floats.
template <int W> struct NoiseLanes
{
    typename Lanes<W>::F shiftRegister, rate, smoothing, lowPass1, lowPass2, clock, clockIncrement, value;
};

template <typename Record, int W> inline typename Lanes<W>::F* columnsOf (Record& record) noexcept
{
    // The record's size must be a whole number of vectors so that the cast covers exactly its
    // members.
    static_assert (sizeof (Record) % sizeof (typename Lanes<W>::F) == 0);
    return reinterpret_cast<typename Lanes<W>::F*> (&record);
}

// W voices in lanes; unused lanes hold a silent stand-in.
template <int W> struct Group
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;

    Voice* voices[W];
    int lanes = 0;

    VoiceLanes<W> voice;
    FilterLanes<W> filter;
    NoiseLanes<W> noise;

    // Oscillator: the record (phase to sub counter), then the working copies. Lanes are read one at a time at the
    // rare discontinuities.
    F oscillatorRecord[8];
    // lowEnd is the phase at which the pulse rises: the larger of the pulse width and one
    // increment.
    F phase, increment, inverse, lowEnd, pulseLevel, subLevel, subAmplitude, wrapped;
    I subCounter, subStep;
    // Ring entries writeIndex .. writeIndex + 31 of every lane.
    F window[32];
    // The oscillator's output, the filter's input.
    F input[VoiceGroups::blockSize];

    // target is the amplifier's goal level for this block; linearStep is one sixteenth of the gap
    // to it; gateOpen selects, per lane, between the two.
    F target, linearStep;
    I gateOpen;
};

// Pointers to each lane's record, or to silence for the stand-in lanes.
template <int W, typename Get> inline void recordRows (Group<W>& q, float** rows, float* standIn, Get get) noexcept
{
    for (int l = 0; l < W; ++l)
        rows[l] = l < q.lanes ? get (*q.voices[l]) : standIn;
}

template <int W> struct StandInRecords
{
    // A silent voice: no level, a closed filter, a pulse already high so that it never steps.
    float voice[16]{60.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float oscillator[8]{0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f};
    float filter[16]{};
    float noise[8]{};
    float ring[16]{};
};

// One control block of W envelopes, operation for operation Envelope::step; returns the new levels. The stages
// travel as the bits of floats.
template <int W>
inline typename Lanes<W>::F stepEnvelopes (typename Lanes<W>::F& stageBits, typename Lanes<W>::F& levels,
                                           const Envelope::Coefficients& c) noexcept
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    const auto stageIs = [] (I stage, int value) { return stage == splat<I> (value); };
    const auto stageOf = [] (int value) { return splat<I> (value); };
    I stage = (I)stageBits;
    F level = levels;

    // Order matters, as in the scalar step: jumpToSustain resolves before attackStart, and each
    // lane then gets exactly one level update per block.
    const I jump = stageIs (stage, Envelope::jumpToSustain);
    level = jump ? splat<F> (c.sustain) : level;
    stage = jump ? stageOf (Envelope::decaySustain) : stage;
    stage = stageIs (stage, Envelope::attackStart) ? stageOf (Envelope::attack) : stage;

    const I damping = stageIs (stage, Envelope::fastDamp), releasing = stageIs (stage, Envelope::release);
    const I decaying = stageIs (stage, Envelope::decaySustain), attacking = stageIs (stage, Envelope::attack);
    F next = level;
    // Each lane has a single stage, so at most one of these masks selects it.
    next = damping ? level * 0.98f : next;
    next = releasing ? level * c.release : next;
    next = decaying ? level + (c.sustain - level) * c.decay : next;
    next = attacking ? level + (2.0f - level) * c.attack : next;

    // Only damped or released envelopes end, once they fall below 0.00001; they become idle at
    // level zero.
    const I ended = (damping | releasing) & (next < splat<F> (0.00001f));
    stage = ended ? stageOf (Envelope::idle) : stage;
    next = ended ? F{} : next;
    // Attack aims at 2.0 and is capped at 1.0. For example, attack 0.5 from 0.8 gives 0.8 + 1.2 ×
    // 0.5 = 1.4, which is cut to 1.0 and moves the stage to decaySustain.
    const I full = attacking & (next > splat<F> (1.0f));
    stage = full ? stageOf (Envelope::decaySustain) : stage;
    next = full ? splat<F> (1.0f) : next;

    stageBits = (F)stage;
    levels = next;
    return next;
}

// The block-rate settings and the state of up to W voices, operation for operation VoiceRenderer::setUpVoice:
// oscillator pitch, width and sub, filter targets with the note-start reset and kick, gate envelope.
template <int W>
void loadGroup (Group<W>& q, Voice* const* voices, int lanes, const VoiceGroups::Block& b, const float* lfoReadings,
                const float* lfoFades) noexcept
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    // Double lanes let the gain target repeat VoiceFilter::setCutoff's double-precision
    // arithmetic.
    typedef double D __attribute__ ((vector_size (8 * W)));

    q.lanes = lanes;
    for (int l = 0; l < lanes; ++l)
        q.voices[l] = voices[l];
    StandInRecords<W> standIn;
    float* rows[W];

    recordRows (q, rows, standIn.voice, [] (Voice& v) { return recordOf (v, &Voice::pitch); });
    rowsToColumns<W, 16> (rows, columnsOf<VoiceLanes<W>, W> (q.voice));
    recordRows (q, rows, standIn.filter, [] (Voice& v) { return recordOf (v.filter, &VoiceFilter::s1); });
    rowsToColumns<W, 16> (rows, columnsOf<FilterLanes<W>, W> (q.filter));
    recordRows (q, rows, standIn.noise, [] (Voice& v) { return recordOf (v.noise, &NoiseSource::shiftRegister); });
    rowsToColumns<W, 8> (rows, columnsOf<NoiseLanes<W>, W> (q.noise));

    F lfo{}, fade{}, note{};
    for (int l = 0; l < lanes; ++l)
    {
        lfo[l] = lfoReadings[l];
        fade[l] = lfoFades[l];
        note[l] = (float)voices[l]->note;
        // The release countdown falls by one per block and stops at zero.
        if (voices[l]->releaseCountdown > 0)
            --voices[l]->releaseCountdown;
    }
    auto& v = q.voice;
    const F zero{};

    // Glide (VoiceRenderer::beginVoice).
    const I gliding = v.pitch != note;
    if (b.glideOn)
    {
        const F up = v.pitch + b.glideStep, down = v.pitch - b.glideStep;
        // Glide moves toward the note without passing it. For example, pitch 60, note 62 and step
        // 0.5 give 60.5; pitch 61.8 gives 62.
        const F moved = v.pitch < note ? (up < note ? up : note) : (note < down ? down : note);
        v.pitch = gliding ? moved : v.pitch;
    }
    else
    {
        v.pitch = gliding ? note : v.pitch;
    }
    if (b.lfoFromWheel)
        lfo = lfo * b.modWheel;
    const F env1 = stepEnvelopes<W> (v.env1Stage, v.env1Level, b.env1);
    const F env2 = stepEnvelopes<W> (v.env2Stage, v.env2Level, b.env2);
    const F drift0 = v.drift[0], drift2 = v.drift[2];

    const F basePitch = v.pitch + b.octaveTerm - 12.0f;
    const F modulated = basePitch + lfo * b.lfoToPitch * b.lfoDepthScale + b.bendTerm + b.wheelTerm + b.tuneTerm +
                        v.unisonOffset * b.fatness * 0.05f;
    const F top = splat<F> (127.0f);
    // The pitch is clamped to 0..127; a NaN fails both compares and becomes 0.
    const F limitedPitch = modulated > top ? top : (modulated >= zero ? modulated : zero);
    // The increment's exponential is the oscillator's own, kept for as long as the pitch holds.
    for (int l = 0; l < lanes; ++l)
        voices[l]->oscillator.setPitch (limitedPitch[l]);

    recordRows (q, rows, standIn.oscillator,
                [] (Voice& v) { return recordOf (v.oscillator, &VoiceOscillator::phase); });
    rowsToColumns<W, 8> (rows, q.oscillatorRecord);
    // The rows point straight into each ring, at the sixteen entries from writeIndex on.
    recordRows (q, rows, standIn.ring, [] (Voice& v) { return v.oscillator.ring + v.oscillator.writeIndex; });
    rowsToColumns<W, 16> (rows, q.window);
    // The upper half starts empty; residual tails and late naive samples land there during this
    // block.
    for (int j = 16; j < 32; ++j)
        q.window[j] = F{};

    F source;
    switch (b.widthSource)
    {
    case 0:
        source = env1;
        break;
    case 1:
        source = splat<F> (1.0f);
        break;
    case 2:
        source = 0.5f * (fade + lfo);
        break;
    default:
        source = env2;
        break;
    }
    // Example: a source of 0.5 with depth 4 gives a control of 8; with lower 0.04 and span 0.046
    // the spread is 0.408, inside 0.04..0.5, and it is stored as word 3.
    const F widthControl = 10.0f - source * b.pulseWidthDepth;
    const F lower = splat<F> (b.widthLower), upper = splat<F> (b.widthUpper);
    const F spread = b.widthLower + b.widthSpan * widthControl;
    const F aboveLower = lower < spread ? spread : lower;
    const F width = aboveLower < upper ? aboveLower : upper;
    const F narrowest = splat<F> (0.01f), widest = splat<F> (0.99f);
    const F notNarrower = narrowest < width ? width : narrowest;
    q.oscillatorRecord[3] = notNarrower < widest ? notNarrower : widest;
    q.oscillatorRecord[6] = splat<F> (b.subAmplitude);
    // The counter advances by the step on each half-period event, and the level flips at 4 and
    // wraps past 7. Step 4 flips on every event, step 2 on every second and step 1 on every
    // fourth.
    static constexpr int subSteps[4] = {4, 2, 1, 4};
    q.subStep = splat<I> (subSteps[b.subOctave & 3]);

    q.phase = q.oscillatorRecord[0];
    q.increment = q.oscillatorRecord[1];
    q.inverse = q.oscillatorRecord[2];
    q.lowEnd = q.increment < q.oscillatorRecord[3] ? q.oscillatorRecord[3] : q.increment;
    q.pulseLevel = q.oscillatorRecord[4];
    q.subLevel = q.oscillatorRecord[5];
    q.subAmplitude = q.oscillatorRecord[6];
    // Casting between vectors of the same size reinterprets the bits, so the integer counter
    // travels in a float slot.
    q.subCounter = (I)q.oscillatorRecord[7];
    q.wrapped = F{};
    for (int l = 0; l < lanes; ++l)
        q.wrapped[l] = voices[l]->oscillator.wrapped ? 1.0f : 0.0f;

    const F envelope = b.secondEnvelopeToFilter ? env2 : env1;
    const F envelopeTerm = 0.88f * (envelope + b.envelopeSmoothing * (1.0f - envelope));
    F depth = splat<F> (b.envelopeDepth);
    if (b.velocityToFilterEnvelope)
        depth = depth * ((v.velocity + 1.0f) / 128.0f);
    F cut = b.positiveEnvelope ? b.frequency + depth * envelopeTerm : b.frequency - depth * envelopeTerm;
    const F scaledCut = 0.05f * cut;
    const F lfoFloor = splat<F> (0.1f), lfoCeiling = splat<F> (0.5f);
    // The LFO's filter depth is 0.05 × cut, held between 0.1 and 0.5.
    const F lfoRaised = lfoFloor < scaledCut ? scaledCut : lfoFloor;
    const F lfoDepth = lfoRaised < lfoCeiling ? lfoRaised : lfoCeiling;
    cut = cut + (lfoDepth * b.lfoToFilter * (fade + lfo) + b.bendToFilter + b.wheelToFilter);
    if (!b.velocityToFilterEnvelope)
        cut = cut + v.velocityCutoff;
    cut = cut + drift0;

    // Cutoff in Hz from the control value (VoiceRenderer::cutoffForControl).
    const F x = 10.0f * cut;
    const I positive = x > zero;
    const I atTop = x >= splat<F> (100.0f);
    // Lanes outside (0, 100), NaN included, look up entry 0, which keeps index + 1 at 100 or below
    // for all W lanes. For example, x = 37.25 interpolates 25% of the way from entry 37 to entry
    // 38.
    const F inTable = (positive & ~atTop) ? x : zero;
    const I index = __builtin_convertvector(inTable, I);
    const F whole = __builtin_convertvector(index, F);
    F below, above;
    for (int l = 0; l < W; ++l)
    {
        below[l] = b.cutoffTable[index[l]];
        above[l] = b.cutoffTable[index[l] + 1];
    }
    const F interpolated = below + (above - below) * (inTable - whole);
    // The fixed end entries are chosen explicitly, so a lane at or above 100 gets entry 100 and a
    // lane at or below zero gets entry 0, whatever the clamped lookup gave.
    const F controlHz = positive ? (atTop ? splat<F> (b.cutoffTable[100]) : interpolated) : splat<F> (b.cutoffTable[0]);

    F tracking = splat<F> (1.0f);
    if (b.keyboardTracking != 0.0f)
    {
        // Example: pitch 72 with tracking 1 gives 2^0.1 ≈ 1.072; only used lanes are computed, and
        // the others keep 1.
        const F exponent = (v.pitch - 60.0f) / 120.0f * b.keyboardTracking;
        for (int l = 0; l < lanes; ++l)
            tracking[l] = __builtin_exp2f (exponent[l]);
    }
    const F hz = controlHz * b.resonanceGain * tracking;

    // The filter's targets (VoiceFilter::setCutoff).
    auto& f = q.filter;
    const F relative = hz * f.inverseRate;
    const I quarter = relative >= splat<F> (0.25f);
    const F scaled = relative > zero ? 1024.0f * relative : zero;
    // Lanes at or above a quarter of the rate use row 0, so the table reads stay in range; their
    // result is then replaced by topCoefficient.
    const F y = quarter ? zero : scaled;
    const I row = __builtin_convertvector(y, I);
    const F rowStart = __builtin_convertvector(row, F);
    const float* coefficients = VoiceFilter::CoefficientTable::get().values;
    F first, next;
    for (int l = 0; l < W; ++l)
    {
        first[l] = coefficients[row[l]];
        next[l] = coefficients[row[l] + 1];
    }
    const F topCoefficient = splat<F> (VoiceFilter::topCoefficient);
    const F rowValue = row > splat<I> (255) ? topCoefficient : first + (next - first) * (y - rowStart);
    const F scale = quarter ? splat<F> (12.08f) : 4.4f + 0.03f * y;
    f.kTarget = b.resonance * scale;
    f.gTarget = quarter ? topCoefficient : rowValue;
    const D gainTarget = 0.45 + 0.15 * __builtin_convertvector(f.kTarget, D);
    f.oTarget = __builtin_convertvector(gainTarget, F);

    // A note start resets the filter's smoothing; its kick follows some blocks later (VoiceRenderer::
    // startOrKickFilter and VoiceFilter::reset and kick).
    for (int l = 0; l < lanes; ++l)
    {
        Voice& voice = *voices[l];
        // A filterCountdown of -1 marks a voice with no pending kick; such a voice is skipped
        // unless a note starts.
        if (!voice.noteStart && voice.filterCountdown < 0)
            continue;
        int countdown = voice.filterCountdown;
        if (voice.noteStart)
        {
            // A note start lowers g to its target if it is higher and snaps k and o, as in
            // VoiceFilter::reset.
            f.g[l] = f.gTarget[l] < f.g[l] ? f.gTarget[l] : f.g[l];
            f.k[l] = f.kTarget[l];
            f.o[l] = f.oTarget[l];
            countdown = b.filterCountdownStart;
        }
        if (countdown >= 0)
            voice.filterCountdown = countdown - 1;
        if (countdown == 0)
        {
            f.k[l] = f.kTarget[l];
            f.g[l] = f.gTarget[l];
            f.o[l] = f.oTarget[l];
            f.s1[l] += 0.03125f;
            f.previous[l] += 0.03125f;
        }
        voice.noteStart = false;
    }

    const F opening = v.gate - v.gateEnvelope;
    // A gate above the envelope pulls it up by gateRise of the gap; otherwise the envelope decays
    // geometrically by gateFall.
    q.voice.gateEnvelope = opening >= zero ? v.gateEnvelope + opening * b.gateRise : v.gateEnvelope * b.gateFall;
    const F amplifierSource = b.envelopeAmplifier ? env1 : q.voice.gateEnvelope;
    q.target = b.levelScale * amplifierSource * v.velocityAmplitude * drift2 * 1.5f;
    q.gateOpen = v.gate > zero;
    // After release the amplifier steps linearly over the block.
    q.linearStep = (q.target - v.level) * 0.0625f;
}

// Writes the group's lane state back to its voices, after runFilters has finished with every
// group.
template <int W> void storeGroup (Group<W>& q, bool noiseOn) noexcept
{
    StandInRecords<W> scratch;
    float* rows[W];

    // Only phase, the two levels and the counter change while rendering; words 3 and 6 were set in
    // loadGroup, and the rest go back as they were read.
    q.oscillatorRecord[0] = q.phase;
    q.oscillatorRecord[4] = q.pulseLevel;
    q.oscillatorRecord[5] = q.subLevel;
    q.oscillatorRecord[7] = (typename Lanes<W>::F)q.subCounter;
    recordRows (q, rows, scratch.oscillator,
                [] (Voice& v) { return recordOf (v.oscillator, &VoiceOscillator::phase); });
    columnsToRows<W, 8> (q.oscillatorRecord, rows);
    recordRows (q, rows, scratch.voice, [] (Voice& v) { return recordOf (v, &Voice::pitch); });
    columnsToRows<W, 16> (columnsOf<VoiceLanes<W>, W> (q.voice), rows);
    recordRows (q, rows, scratch.filter, [] (Voice& v) { return recordOf (v.filter, &VoiceFilter::s1); });
    columnsToRows<W, 16> (columnsOf<FilterLanes<W>, W> (q.filter), rows);
    // When noise is off the noise lanes were never touched, so they are not written back.
    if (noiseOn)
    {
        recordRows (q, rows, scratch.noise, [] (Voice& v) { return recordOf (v.noise, &NoiseSource::shiftRegister); });
        columnsToRows<W, 8> (columnsOf<NoiseLanes<W>, W> (q.noise), rows);
    }

    // The entries read are cleared; the next block's lie behind them (the ring wraps after 256).
    for (int l = 0; l < q.lanes; ++l)
    {
        auto& osc = q.voices[l]->oscillator;
        osc.wrapped = q.wrapped[l] != 0.0f;
        osc.subStep = q.subStep[l];
        // The sixteen entries just consumed are cleared before the index moves on. The uint8_t
        // index wraps at 256, matching the ring's length.
        __builtin_memset (osc.ring + osc.writeIndex, 0, 16 * sizeof (float));
        osc.writeIndex = (uint8_t)(osc.writeIndex + VoiceGroups::blockSize);
    }
    recordRows (q, rows, scratch.ring, [] (Voice& v) { return v.oscillator.ring + v.oscillator.writeIndex; });
    // The carried upper half of the window is stored at the new writeIndex, where the next block's
    // window will load it.
    columnsToRows<W, 16> (q.window + 16, rows);
}

// Adds scale × a residual row into one lane of the window from sample `at` on.
template <int W>
inline void addResidual (Group<W>& q, int lane, int at, int row, float scale, const StepResidualTable& table) noexcept
{
    // The mask keeps the row index within 0..255.
    const float* taps = table.rows[row & 0xFF];
    for (int k = 0; k < StepResidualTable::numTaps; ++k)
        q.window[at + k][lane] += scale * taps[k];
}

// One lane's discontinuities at sample i, in the order and with the arithmetic of VoiceOscillator's renders.
template <int W, int Mode>
void handleDiscontinuities (Group<W>& q, int lane, int i, const StepResidualTable& table) noexcept
{
    const float inverse = q.inverse[lane];
    // The sub-oscillator advances once per period: after a wrap, once the phase passes 0.5.
    if (q.wrapped[lane] != 0.0f && q.phase[lane] >= 0.5f)
    {
        const int step = q.subStep[lane];
        if (step != 0)
        {
            const float before = q.subLevel[lane];
            int counter = q.subCounter[lane] + step;
            float level = before;
            if (counter == 4)
                level = q.subAmplitude[lane];
            else if (counter > 7)
            {
                counter = 0;
                level = -q.subAmplitude[lane];
            }
            q.subCounter[lane] = counter;
            q.subLevel[lane] = level;
            const float change = level - before;
            if (change != 0.0f)
                addResidual (q, lane, i, (int)((q.phase[lane] - 0.5f) * inverse), change, table);
        }
        q.wrapped[lane] = 0.0f;
    }
    if constexpr (Mode >= 2)
    {
        const float lowEnd = q.lowEnd[lane];
        if (q.pulseLevel[lane] < 0.0f && q.phase[lane] >= lowEnd)
        {
            // The pulse rises by 1, from -0.5 to 0.5, when the phase reaches lowEnd.
            addResidual (q, lane, i, (int)((q.phase[lane] - lowEnd) * inverse), 1.0f, table);
            q.pulseLevel[lane] = 0.5f;
        }
    }
    if (Mode == 0 ? q.phase[lane] > 1.0f : q.phase[lane] >= 1.0f)
    {
        const float phase = q.phase[lane] - 1.0f;
        q.phase[lane] = phase;
        if constexpr (Mode != 0)
        {
            // At the wrap, the saw drops by 1 and the pulse falls from 0.5 to -0.5, also a drop of
            // 1, so mode 3 steps by -2 and modes 1 and 2 by -1.
            addResidual (q, lane, i, (int)(phase * inverse), Mode == 3 ? -2.0f : -1.0f, table);
            q.pulseLevel[lane] = -0.5f;
        }
        q.wrapped[lane] = 1.0f;
    }
}

// Steps one group's oscillator through a block: it advances the phase, applies each flagged lane's
// discontinuities, adds the naive wave into the window and copies the delayed window sample into
// the filter input.
template <int W, int Mode>
void runOscillator (Group<W>& q, const VoiceGroups::Block& settings, const StepResidualTable& table) noexcept
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    const F half = splat<F> (0.5f), one = splat<F> (1.0f), zero{};

    for (int i = 0; i < VoiceGroups::blockSize; ++i)
    {
        q.phase = q.phase + q.increment;
        // The mask must flag exactly the conditions handleDiscontinuities tests, including mode
        // 0's strict greater-than at the wrap, or a lane's event would be missed for the sample.
        I events = (q.wrapped > zero) & (q.phase >= half);
        if constexpr (Mode >= 2)
            events |= (q.pulseLevel < zero) & (q.phase >= q.lowEnd);
        if constexpr (Mode == 0)
            events |= q.phase > one;
        else
            events |= q.phase >= one;
        // The set bits are visited from the lowest lane up; bits &= bits - 1 clears each bit after
        // it is handled.
        for (unsigned bits = laneBits<W> (events); bits != 0; bits &= bits - 1)
            handleDiscontinuities<W, Mode> (q, __builtin_ctz (bits), i, table);

        F naive;
        if constexpr (Mode == 0)
            naive = q.subLevel;
        else if constexpr (Mode == 1)
            naive = (q.phase - 0.5f) + q.subLevel;
        else if constexpr (Mode == 2)
            naive = q.pulseLevel + q.subLevel;
        else
            naive = ((q.phase - 0.5f) + q.pulseLevel) + q.subLevel;
        // The naive value of sample i is read eight samples later, so the block's last eight
        // samples cross into window[16..23] and reach the next block through the ring.
        q.window[i + 8] += naive;
        q.input[i] = settings.subOn ? q.window[i] * settings.subGain : q.window[i];
    }
}

// Noise, filter and amplifier sample by sample across all groups, one stage of every group after the other:
// the groups' recursions are independent, so the processor works on all of them while each waits on its own
// chain of dependent stages.
template <int W, bool NoiseOn>
void runFilters (Group<W>* groups, int numGroups, const VoiceGroups::Block& settings, float* sum) noexcept
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    using U = typename Lanes<W>::U;
    const F smoothing = splat<F> (settings.amplifierSmoothing);
    const F positiveNoise = splat<F> (settings.noiseLevel), negativeNoise = splat<F> (-settings.noiseLevel);
    // The taps are XORed into the shifted register only when the bit shifted out was set.
    const U feedbackTaps = splat<U> (0x46000001u);
    constexpr int maxGroups = VoiceGroups::maxVoices / W;
    // Holds each group's clipped stage input between the stage-major passes below.
    F u[maxGroups];

    for (int n = 0; n < VoiceGroups::blockSize; ++n)
    {
        for (int gi = 0; gi < numGroups; ++gi)
        {
            Group<W>& q = groups[gi];
            auto& f = q.filter;
            F in = q.input[n];
            if constexpr (NoiseOn)
            {
                auto& noise = q.noise;
                const U increment = (U)noise.clockIncrement;
                const U clock = (U)noise.clock + increment;
                noise.clock = (F)clock;
                // An unsigned add wraps, so clock < increment means the clock overflowed, and the
                // register advances on that sample only.
                const I ticked = clock < increment;
                const U shiftRegister = (U)noise.shiftRegister;
                // The arithmetic shift turns the top bit into an all-ones or all-zero mask, which
                // selects both the taps and the sign of the drawn value.
                const I topBit = (I)shiftRegister >> 31;
                const U shifted = (shiftRegister << 1) ^ ((U)topBit & feedbackTaps);
                noise.shiftRegister = (F)(ticked ? shifted : shiftRegister);
                const F drawn = topBit ? positiveNoise : negativeNoise;
                noise.value = ticked ? drawn : noise.value;
                // Two one-pole low-passes in series smooth the held noise value before it joins
                // the oscillator input.
                noise.lowPass1 = noise.lowPass1 + (noise.value - noise.lowPass1) * noise.smoothing;
                noise.lowPass2 = noise.lowPass2 + (noise.lowPass1 - noise.lowPass2) * noise.smoothing;
                in = in + noise.lowPass2;
            }

            f.k = f.k + (f.kTarget - f.k) * f.c;
            f.g = f.g + (f.gTarget - f.g) * f.c;
            f.o = f.o + (f.oTarget - f.o) * f.c;

            const F x = 0.6f * in;
            u[gi] = clip (x + f.previous - f.k * f.s4);
            f.previous = x;
        }
        // Each stage runs for every group before the next stage, so the independent recursions of
        // different groups can overlap.
        for (int gi = 0; gi < numGroups; ++gi)
        {
            auto& f = groups[gi].filter;
            f.s1 = clip (f.s1 + f.g * (u[gi] - f.s1));
        }
        for (int gi = 0; gi < numGroups; ++gi)
        {
            auto& f = groups[gi].filter;
            f.s2 = clip (f.s2 + f.g * (f.s1 - f.s2));
        }
        for (int gi = 0; gi < numGroups; ++gi)
        {
            auto& f = groups[gi].filter;
            f.s3 = clip (f.s3 + f.g * (f.s2 - f.s3));
        }

        F total{};
        for (int gi = 0; gi < numGroups; ++gi)
        {
            Group<W>& q = groups[gi];
            auto& f = q.filter;
            f.s4 = f.s4 + f.g * (f.s3 - f.s4);
            const F filtered = f.o * f.s4;
            auto& level = q.voice.level;
            const F smoothStep = (q.target - level) * smoothing;
            // An open gate glides exponentially toward the target; a closed one steps linearly by
            // linearStep.
            level = level + (q.gateOpen ? smoothStep : q.linearStep);
            total += filtered * level;
        }
        // The lanes are summed in a fixed halving order, so this sum is repeatable from call to
        // call.
        sum[n] += sumLanes<W> (total);
    }
}

// Drives the whole render: it loads and runs the oscillator per group, filters all groups
// together, then stores every group back.
template <int W>
void renderGroups (Voice* const* voices, int count, const VoiceGroups::Block& block, const float* lfoReadings,
                   const float* lfoFades, float* sum) noexcept
{
    constexpr int maxGroups = VoiceGroups::maxVoices / W;
    Group<W> groups[maxGroups];
    // This rounds up. For example, count 10 with W = 4 gives 3 groups of 4, 4 and 2 lanes; count 0
    // gives none, and the sum then gets zeros added.
    const int numGroups = (count + W - 1) / W;
    const auto& table = StepResidualTable::get();

    for (int gi = 0; gi < numGroups; ++gi)
    {
        const int first = gi * W;
        const int lanes = count - first < W ? count - first : W;
        loadGroup (groups[gi], voices + first, lanes, block, lfoReadings + first, lfoFades + first);
        // The mode becomes a template argument, so each oscillator loop is compiled without
        // run-time mode tests.
        switch (block.oscillatorMode & 3)
        {
        case 0:
            runOscillator<W, 0> (groups[gi], block, table);
            break;
        case 1:
            runOscillator<W, 1> (groups[gi], block, table);
            break;
        case 2:
            runOscillator<W, 2> (groups[gi], block, table);
            break;
        default:
            runOscillator<W, 3> (groups[gi], block, table);
            break;
        }
    }

    // The noise choice is likewise made once for the whole block, not per sample.
    if (block.noiseOn)
        runFilters<W, true> (groups, numGroups, block, sum);
    else
        runFilters<W, false> (groups, numGroups, block, sum);

    // Storing waits until the shared filter pass is complete, because runFilters still reads every
    // group's state.
    for (int gi = 0; gi < numGroups; ++gi)
        storeGroup (groups[gi], block.noiseOn);
}
} // namespace
