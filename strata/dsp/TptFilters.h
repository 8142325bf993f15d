/*
 * Provides two zero-delay-feedback filters that work sample by sample or on juce::dsp::AudioBlock:
 * a one-pole with low-, high- and all-pass outputs, and a two-pole state-variable filter. Each
 * keeps per-channel integrator state in vectors that prepare sizes. Each rebuilds its coefficients
 * whenever cutoff or resonance is set, warping the cutoff through tan(pi * fc / fs). processSample
 * advances one channel by one sample, while process runs a whole block and stores each channel's
 * state back once. Until prepare runs, each filter holds one channel whose state starts at 2.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace strata
{

namespace tpt
{
// Cut-offs are kept below Nyquist (and at or above 0) and resonance above 0 so that the
// tangent and 1/resonance stay finite and the filters stable.
inline double limitCutoff (double cutoff, double sampleRate) noexcept
{
    // At 48000 Hz this is 23999.52, just under Nyquist, where tan(pi / 2) would be infinite.
    const auto highest = sampleRate * 0.5 * 0.99999;
    // The negated test also turns NaN into 0. A cutoff of 0 gives a gain of 0, which freezes the
    // state.
    if (!(cutoff > 0.0))
        return 0.0;
    return std::min (cutoff, highest);
}

template <typename SampleType> SampleType limitResonance (SampleType resonance) noexcept
{
    constexpr auto lowest = (SampleType)1.0e-3;
    // Resonance floors at 0.001, so 1 / resonance is at most 1000.
    return resonance >= lowest ? resonance : lowest;
}
} // namespace tpt

// One-pole filter in zero-delay-feedback form: 0 low-pass, 1 high-pass, 2 all-pass.
template <typename SampleType = float> class FirstOrderTptFilter
{
public:
    // Computes G for the default 1000 Hz at 44100 Hz before prepare is called.
    FirstOrderTptFilter() { update(); }

    void prepare (int /*maximumBlockSize*/, int numChannels, double newSampleRate)
    {
        sampleRate = newSampleRate;
        // A negative channel count becomes 0. reset then overwrites every entry, including ones
        // kept by resize.
        state.resize ((size_t)std::max (0, numChannels), SampleType (0));
        update();
        reset();
    }

    void reset (SampleType value = SampleType (0)) noexcept { std::fill (state.begin(), state.end(), value); }

    void setType (int newType) noexcept { type = newType; }
    int getType() const noexcept { return type; }

    void setCutoffFrequency (SampleType hz) noexcept
    {
        cutoff = hz;
        update();
    }

    SampleType getCutoffFrequency() const noexcept { return cutoff; }

    // channel must be below the count given to prepare; the vector index is not checked.
    SampleType processSample (int channel, SampleType x) noexcept
    {
        auto& s = state[(size_t)channel];
        // Trapezoidal one-pole. With G 0.5, s 0 and x 1: v is 0.5, y is 0.5, and the new s is 1.
        const auto v = G * (x - s);
        const auto y = s + v;
        s = y + v;

        switch (type)
        {
        case 1:
            return x - y;
        case 2:
            return 2 * y - x;
        // Any type other than 1 or 2 yields low-pass here, whereas process leaves the block
        // untouched for types outside 0 to 2.
        default:
            return y;
        }
    }

    void process (juce::dsp::AudioBlock<SampleType> block) noexcept
    {
        const auto currentType = type;
        if (currentType < 0 || currentType > 2)
            return;

        const auto numSamples = block.getNumSamples();
        // The block may not have more channels than prepare allocated.
        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            auto* samples = block.getChannelPointer (c);
            // The state is held in a local for the loop and written back once per channel.
            auto s = state[c];

            for (size_t i = 0; i < numSamples; ++i)
            {
                const auto x = samples[i];
                const auto v = G * (x - s);
                const auto y = s + v;
                s = y + v;
                samples[i] = currentType == 0 ? y : (currentType == 1 ? x - y : 2 * y - x);
            }

            state[c] = s;
        }
    }

    void snapToZero() noexcept
    {
        // Any state within 1e-8 of zero becomes exactly 0.
        for (auto& s : state)
            if (std::abs (s) <= (SampleType)1.0e-8)
                s = 0;
    }

private:
    void update() noexcept
    {
        // At a cutoff of fs / 4, tan(pi / 4) is 1, so G is 0.5.
        const auto g = std::tan (3.14159265358979323846 * tpt::limitCutoff ((double)cutoff, sampleRate) / sampleRate);
        G = (SampleType)(g / (1.0 + g));
    }

public:
    SampleType G = 0;
    std::vector<SampleType> state = std::vector<SampleType> (1, SampleType (2));
    double sampleRate = 44100.0;
    int type = 0;
    SampleType cutoff = 1000;
};

// Two-pole state-variable filter in zero-delay-feedback form. Types: 0 low-pass, 1 band-pass,
// 2 band-pass with unity gain at the cut-off, 3 high-pass, 4 hp + R2·bp + lp (per sample: the
// input; per block: the all-pass hp + lp − R2·bp), 5 notch.
template <typename SampleType = float> class StateVariableTptFilter
{
public:
    // Sets g, h and R2 for 1000 Hz at 44100 Hz before prepare.
    StateVariableTptFilter() { update(); }

    void prepare (int /*maximumBlockSize*/, int numChannels, double newSampleRate)
    {
        sampleRate = newSampleRate;
        s1.resize ((size_t)std::max (0, numChannels), SampleType (0));
        s2.resize ((size_t)std::max (0, numChannels), SampleType (0));
        update();
        reset();
    }

    void reset (SampleType value = SampleType (0)) noexcept
    {
        std::fill (s1.begin(), s1.end(), value);
        std::fill (s2.begin(), s2.end(), value);
    }

    void setType (int newType) noexcept { type = newType; }
    int getType() const noexcept { return type; }

    void setCutoffFrequency (SampleType hz) noexcept
    {
        cutoff = hz;
        update();
    }

    SampleType getCutoffFrequency() const noexcept { return cutoff; }

    // The cut-off of another filter prepared at the same rate, taking its tangent rather than computing it again:
    // the same coefficients as setCutoffFrequency (other.getCutoffFrequency()).
    void setCutoffFrequencyFrom (const StateVariableTptFilter& other) noexcept
    {
        cutoff = other.cutoff;
        // Only g is copied; R2 and h are rebuilt from this filter's own resonance.
        applyTangent (other.g);
    }

    // The angle pi * hz / sampleRate whose tangent setCutoffFrequency takes (hz kept below Nyquist), and
    // setCutoffFrequency with that tangent worked out by the caller.
    double cutoffAngle (SampleType hz) const noexcept
    {
        const auto limited = tpt::limitCutoff ((double)hz, sampleRate);
        // For float filters the angle is formed with float pi and a float product, so tan of this
        // value matches what update computes.
        if constexpr (std::is_same_v<SampleType, float>)
            return (double)(float)(3.1415927f * (float)limited) / sampleRate;
        else
            return 3.14159265358979323846 * limited / sampleRate;
    }

    // The tangent is taken as given and is not checked against hz.
    void setCutoffFrequencyAndTangent (SampleType hz, SampleType tangent) noexcept
    {
        cutoff = hz;
        applyTangent (tangent);
    }

    void setResonance (SampleType newResonance) noexcept
    {
        // Stored raw and limited only inside applyTangent, so getResonance can return 0 while R2
        // uses 0.001.
        resonance = newResonance;
        update();
    }

    SampleType getResonance() const noexcept { return resonance; }

    SampleType processSample (int channel, SampleType x) noexcept
    {
        auto& z1 = s1[(size_t)channel];
        auto& z2 = s2[(size_t)channel];
        // h closes the feedback loop: with g 1 and R2 1.414, h is 1 / (1 + 2.414), about 0.293.
        const auto hp = (x - R2plusG * z1 - z2) * h;
        const auto bp = g * hp + z1;
        z1 = g * hp + bp;
        const auto lp = g * bp + z2;
        z2 = g * bp + lp;

        switch (type)
        {
        case 1:
            return bp;
        case 2:
            // R2 * bp has a gain of 1 at the cut-off.
            return R2 * bp;
        case 3:
            return hp;
        case 4:
            return hp + R2 * bp + lp;
        case 5:
            return hp + lp;
        // Types above 5 or below 0 yield low-pass here, but process leaves such blocks untouched.
        default:
            return lp;
        }
    }

    void process (juce::dsp::AudioBlock<SampleType> block) noexcept
    {
        const auto currentType = type;
        if (currentType < 0 || currentType > 5)
            return;

        const auto numSamples = block.getNumSamples();
        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            auto* samples = block.getChannelPointer (c);
            auto z1 = s1[c], z2 = s2[c];

            for (size_t i = 0; i < numSamples; ++i)
            {
                const auto x = samples[i];
                const auto hp = (x - R2plusG * z1 - z2) * h;
                const auto bp = g * hp + z1;
                z1 = g * hp + bp;
                const auto lp = g * bp + z2;
                z2 = g * bp + lp;

                switch (currentType)
                {
                case 0:
                    samples[i] = lp;
                    break;
                case 1:
                case 2:
                    // Types 1 and 2 both write bp; type 2 is then scaled by R2 with a single
                    // vector multiply after the loop.
                    samples[i] = bp;
                    break;
                case 3:
                    samples[i] = hp;
                    break;
                case 4:
                    // hp + lp - R2 * bp is the all-pass, unlike the per-sample type 4.
                    samples[i] = hp + lp - R2 * bp;
                    break;
                default:
                    samples[i] = hp + lp;
                    break;
                }
            }

            s1[c] = z1;
            s2[c] = z2;

            if (currentType == 2)
                juce::FloatVectorOperations::multiply (samples, R2, (int)numSamples);
        }
    }

    void snapToZero() noexcept
    {
        for (auto* states : {&s1, &s2})
            for (auto& s : *states)
                if (std::abs (s) <= (SampleType)1.0e-8)
                    s = 0;
    }

private:
    void update() noexcept
    {
        // The tangent of cutoffAngle, so the cutoff is limited below Nyquist before the tan is
        // taken.
        applyTangent ((SampleType)std::tan (cutoffAngle (cutoff)));
    }

    void applyTangent (SampleType tangent) noexcept
    {
        g = tangent;
        // The default resonance of 0.70710677 gives an R2 of about 1.414, the Butterworth damping.
        R2 = SampleType (1) / tpt::limitResonance (resonance);
        R2plusG = R2 + g;
        h = SampleType (1) / (SampleType (1) + g * (R2 + g));
    }

public:
    SampleType g = 0;
    SampleType h = 0;
    SampleType R2 = 0;
    SampleType R2plusG = 0;
    // Until prepare or reset runs, both states are 2, not 0.
    std::vector<SampleType> s1 = std::vector<SampleType> (1, SampleType (2));
    std::vector<SampleType> s2 = std::vector<SampleType> (1, SampleType (2));
    double sampleRate = 44100.0;
    int type = 0;
    SampleType cutoff = 1000;
    SampleType resonance = (SampleType)0.70710677;
};

} // namespace strata
