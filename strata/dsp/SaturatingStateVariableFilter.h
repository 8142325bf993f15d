/*
 * Filters each channel through a two-state zero-delay-feedback loop, then blends its low-pass,
 * band-pass and high-pass outputs through three RampedGain mixes. update turns either mode,
 * cutoff, Q and gain, or a set of biquad coefficients, into the loop coefficients g, R2 and h plus
 * the three mix targets. Every setter except setSaturation calls it. prepare sizes the states and
 * mixes per channel and must come before processing more than one channel. processSample and
 * process both advance the states and the mix ramps of the channel they touch.
 */
#pragma once

#include "strata/dsp/RampedGain.h"

#include <cmath>
#include <juce_dsp/juce_dsp.h>
#include <type_traits>
#include <vector>

namespace strata
{

// Multimode state-variable filter (zero-delay feedback) whose output mixes its low-pass,
// band-pass and high-pass signals. Modes: 0 low-pass, 1 band-pass, 2 high-pass, 3 bell,
// 4 low shelf, 5 high shelf, 6 notch, 7 all-pass, 8 tilt. Mix gains glide over 0.05 s,
// coefficients change at once. Saturation 1 (tanh) or 2 (arctangent) bends the two states.
template <typename SampleType = float> class SaturatingStateVariableFilter
{
public:
    // Computes coefficients for the defaults. The mixes have no ramp length yet, so their targets
    // take effect at once.
    SaturatingStateVariableFilter() { update(); }

    void prepare (int /*maximumBlockSize*/, int numChannels, double newSampleRate)
    {
        sampleRate = newSampleRate;
        s1.resize ((size_t)std::max (0, numChannels), SampleType (0));
        s2.resize ((size_t)std::max (0, numChannels), SampleType (0));
        // update runs before reset so that reset snaps the mixes straight onto the new targets
        // instead of gliding from the old ones.
        update();
        reset();
    }

    void reset()
    {
        std::fill (s1.begin(), s1.end(), SampleType (0));
        std::fill (s2.begin(), s2.end(), SampleType (0));

        // Each mix is resized to the state count, keeping its channel 0 target for all channels,
        // and given a 0.05 s glide.
        for (auto* mix : {&lowPassMix, &bandPassMix, &highPassMix})
            mix->reset ((int)s1.size(), sampleRate, 0.05);
    }

    void setMode (int newMode) noexcept
    {
        // Any of these setters switches the filter back from biquad coefficients to the mode-based
        // design.
        usesBiquadCoefficients = false;
        mode = newMode;
        update();
    }
    void setCutoffFrequency (SampleType hz) noexcept
    {
        usesBiquadCoefficients = false;
        cutoff = hz;
        update();
    }
    void setQ (SampleType newQ) noexcept
    {
        usesBiquadCoefficients = false;
        Q = newQ;
        update();
    }
    void setGain (SampleType newGain) noexcept
    {
        usesBiquadCoefficients = false;
        gain = newGain;
        update();
    }

    void setParameters (int newMode, int newSaturation, SampleType hz, SampleType newQ, SampleType newGain) noexcept
    {
        mode = newMode;
        saturation = newSaturation;
        cutoff = hz;
        Q = newQ;
        gain = newGain;
        usesBiquadCoefficients = false;
        update();
    }

    void setBiquadCoefficients (SampleType newB0, SampleType newB1, SampleType newB2, SampleType newA1,
                                SampleType newA2) noexcept
    {
        b0 = newB0;
        b1 = newB1;
        b2 = newB2;
        a1 = newA1;
        a2 = newA2;
        usesBiquadCoefficients = true;
        update();
    }

    // Only step reads saturation, so no update is needed.
    void setSaturation (int newSaturation) noexcept { saturation = newSaturation; }

    int getMode() const noexcept { return mode; }
    SampleType getCutoffFrequency() const noexcept { return cutoff; }
    SampleType getQ() const noexcept { return Q; }
    SampleType getGain() const noexcept { return gain; }
    int getSaturation() const noexcept { return saturation; }

    SampleType processSample (int channel, SampleType x) noexcept
    {
        const auto c = (size_t)channel;
        SampleType lp, bp, hp;
        // The states advance first, and each call moves all three mix ramps of this channel by one
        // sample.
        step (x, s1[c], s2[c], saturation, lp, bp, hp);
        const auto lowGain = lowPassMix.getNextValue (channel);
        const auto bandGain = bandPassMix.getNextValue (channel);
        const auto highGain = highPassMix.getNextValue (channel);
        return hp * highGain + (bp * bandGain + lp * lowGain);
    }

    void process (juce::dsp::AudioBlock<SampleType> block) noexcept
    {
        const auto numSamples = block.getNumSamples();

        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            const auto channel = (int)c;
            auto* samples = block.getChannelPointer (c);
            // States are held in locals for the loop and written back once per channel. Block
            // channel c uses state c and mix channel c, so the block must not have more channels
            // than were prepared.
            auto z1 = s1[c], z2 = s2[c];
            const auto currentSaturation = saturation;
            SampleType lp, bp, hp;

            // With no mix gliding, getNextValue simply returns the targets, so the gains are read
            // once per block.
            if (!lowPassMix.isSmoothing (channel) && !bandPassMix.isSmoothing (channel) &&
                !highPassMix.isSmoothing (channel))
            {
                const auto lowGain = lowPassMix.getNextValue (channel);
                const auto bandGain = bandPassMix.getNextValue (channel);
                const auto highGain = highPassMix.getNextValue (channel);

                for (size_t i = 0; i < numSamples; ++i)
                {
                    step (samples[i], z1, z2, currentSaturation, lp, bp, hp);
                    samples[i] = hp * highGain + (bp * bandGain + lp * lowGain);
                }
            }
            else
            {
                for (size_t i = 0; i < numSamples; ++i)
                {
                    step (samples[i], z1, z2, currentSaturation, lp, bp, hp);
                    const auto lowGain = lowPassMix.getNextValue (channel);
                    const auto bandGain = bandPassMix.getNextValue (channel);
                    const auto highGain = highPassMix.getNextValue (channel);
                    samples[i] = hp * highGain + (bp * bandGain + lp * lowGain);
                }
            }

            s1[c] = z1;
            s2[c] = z2;
        }
    }

    void snapToZero() noexcept
    {
        // Clears states whose magnitude is at most 1e-8, so a decaying tail settles on exact zero.
        for (auto* states : {&s1, &s2})
            for (auto& s : *states)
                if (std::abs (s) <= (SampleType)1.0e-8)
                    s = 0;
    }

private:
    static constexpr double pi = 3.14159265358979323846;

    void step (SampleType x, SampleType& z1, SampleType& z2, int currentSaturation, SampleType& lp, SampleType& bp,
               SampleType& hp) const noexcept
    {
        // Solves the zero-delay loop: with h = 1/(1 + R2 g + g^2), hp is exact for this input
        // without a one-sample delay. Each integrator's new state is bp + g·hp (twice its output
        // minus the old state), which is the trapezoidal update.
        hp = (x - R2plusG * z1 - z2) * h;
        bp = z1 + g * hp;
        z1 = bp + g * hp;
        lp = z2 + g * bp;
        z2 = lp + g * bp;

        // Saturation bends only the stored states, so this sample's outputs stay linear. Mode 2
        // scales the arctangent so it has slope 1 at zero and a limit of ±1.
        if (currentSaturation == 1)
        {
            z1 = std::tanh (z1);
            z2 = std::tanh (z2);
        }
        else if (currentSaturation == 2)
        {
            constexpr auto halfPi = (SampleType)(pi / 2);
            z1 = std::atan (halfPi * z1) / halfPi;
            z2 = std::atan (halfPi * z2) / halfPi;
        }
    }

    SampleType tangentOfCutoff() const noexcept
    {
        // Below Nyquist and not negative, so the tangent stays finite and positive.
        auto hz = (double)cutoff;
        // NaN and negative cutoffs become 0. The upper limit sits just under half the rate: about
        // 22049.78 Hz at 44100 Hz.
        hz = hz > 0.0 ? std::min (hz, sampleRate * 0.5 * 0.99999) : 0.0;

        // For float, hz·pi is rounded to float before the division in double.
        if constexpr (std::is_same_v<SampleType, float>)
            return (float)std::tan ((double)(float)((float)hz * 3.1415927f) / sampleRate);
        else
            return (SampleType)std::tan (hz * pi / sampleRate);
    }

    void update() noexcept
    {
        SampleType lowMix = 0, bandMix = 0, highMix = 0;

        if (!usesBiquadCoefficients)
        {
            // With the defaults at 44100 Hz: t = tan(pi·1000/44100) ≈ 0.07136, R2 = 1/0.7071 ≈
            // 1.4142, and h ≈ 1/(1 + 0.1009 + 0.0051) ≈ 0.9042.
            const auto t = tangentOfCutoff();
            const auto q = Q >= (SampleType)1.0e-3 ? Q : (SampleType)1.0e-3;
            // Gains of 0 or less would divide by zero; a floor of -120 dB keeps every mode finite.
            const auto safeGain = gain >= (SampleType)1.0e-6 ? gain : (SampleType)1.0e-6;
            // A is the square root of the linear gain, so A2 equals the floored gain itself.
            const auto A = std::sqrt (safeGain);
            const auto A2 = A * A;

            switch (mode)
            {
            case 0:
                g = t;
                R2 = 1 / q;
                lowMix = 1;
                break;
            case 1:
                g = t;
                R2 = 1 / q;
                // At the cutoff the band-pass output peaks at q times the input, so a mix of 1/q
                // brings that peak to 1.
                bandMix = 1 / q;
                break;
            case 2:
                g = t;
                R2 = 1 / q;
                highMix = 1;
                break;
            case 3:
                g = t;
                // At the cutoff lp and hp cancel and bp is 1/R2 times the input, so the band mix
                // A2·R2 sets the peak to the gain. Gain 4 with Q 1 gives A = 2, R2 = 0.5, a band
                // mix of 2 and a peak of 4.
                R2 = 1 / (A * q);
                lowMix = 1;
                bandMix = A2 * R2;
                highMix = 1;
                break;
            case 4:
                // Low shelf: lows pass at the gain and highs at 1, with g shrunk by sqrt(A).
                g = t / std::sqrt (A);
                R2 = 1 / q;
                lowMix = A2;
                bandMix = A / q;
                highMix = 1;
                break;
            case 5:
                // High shelf, mirrored: highs pass at the gain and lows at 1, with g grown by
                // sqrt(A).
                g = t * std::sqrt (A);
                R2 = 1 / q;
                lowMix = 1;
                bandMix = A / q;
                highMix = A2;
                break;
            case 6:
                // Notch: lp + hp vanishes at the cutoff.
                g = t;
                R2 = 1 / q;
                lowMix = 1;
                highMix = 1;
                break;
            case 7:
                // All-pass: lp - R2·bp + hp keeps unit magnitude at every frequency.
                g = t;
                R2 = 1 / q;
                lowMix = 1;
                bandMix = -1 / q;
                highMix = 1;
                break;
            case 8:
                // Tilt: lows are scaled by 1/gain and highs by gain, so gain 4 gives 0.25 and 4.
                g = t * A;
                R2 = 1 / q;
                lowMix = 1 / A2;
                bandMix = 1 / q;
                highMix = A2;
                break;
            // An unknown mode keeps the previous g and R2 and sets every mix target to 0.
            default:
                break;
            }

            h = 1 / (R2 * g + 1 + g * g);
        }
        else
        {
            // P and M are the biquad denominator at z = 1 and z = -1, so lowMix and highMix become
            // the biquad's gains at DC and at Nyquist, where the loop outputs pure lp and pure hp.
            const auto P = 1 + a1 + a2;
            const auto M = 1 - a1 + a2;

            if (P > 0 && M > 0)
            {
                const auto rootP = std::sqrt (P), rootM = std::sqrt (M);
                g = rootP / rootM;
                R2 = 2 * (1 - a2) / (rootP * rootM);
                lowMix = (b0 + b1 + b2) / P;
                bandMix = 2 * (b0 - b2) / (rootP * rootM);
                highMix = (b0 - b1 + b2) / M;
                h = 1 / (1 + R2 * g + g * g);
            }
            else if (P < 0 && M < 0) // P or M exactly 0 would divide by zero: held below
            {
                // Both negative: the roots come from -P and -M, and R2 and bandMix flip sign to
                // match.
                const auto rootP = std::sqrt (-P), rootM = std::sqrt (-M);
                g = rootP / rootM;
                R2 = 2 * (a2 - 1) / (rootP * rootM);
                lowMix = (b0 + b1 + b2) / P;
                bandMix = -2 * (b0 - b2) / (rootP * rootM);
                highMix = (b0 - b1 + b2) / M;
                h = 1 / (1 + R2 * g + g * g);
            }
            else
            {
                // When P and M differ in sign, g = 0 and R2 = 1 keep h at exactly 1.
                g = 0;
                R2 = 1;
                h = 1;
                lowMix = 1;
            }
        }

        // R2 + g is stored for step. g, R2 and h are now in effect, while the mix targets glide
        // over the mixes' ramp length.
        R2plusG = R2 + g;
        lowPassMix.setTargetValue (-1, lowMix);
        bandPassMix.setTargetValue (-1, bandMix);
        highPassMix.setTargetValue (-1, highMix);
    }

public:
    // Public state. g, R2, h and R2plusG must stay consistent with one another, as update leaves
    // them, and s1 and s2 hold one integrator state per channel.
    SampleType g = 0;
    SampleType R2 = 0;
    SampleType R2plusG = 0;
    SampleType h = 0;
    std::vector<SampleType> s1 = std::vector<SampleType> (1, SampleType (2));
    std::vector<SampleType> s2 = std::vector<SampleType> (1, SampleType (2));
    RampedGain<SampleType> lowPassMix, bandPassMix, highPassMix;
    SampleType b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double sampleRate = 44100.0;
    int mode = 0;
    SampleType cutoff = 1000;
    SampleType Q = (SampleType)0.70710677;
    SampleType gain = 1;
    int saturation = 0;
    bool usesBiquadCoefficients = false;
};

} // namespace strata
