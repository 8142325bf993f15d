/*
 * Runs an IirCoefficients set over each channel in transposed direct form II, with one state
 * vector per channel whose length is the order. The setters only record a parameter and raise
 * dirty. The next process or processSample call then runs updateCoefficients, which redesigns
 * through design() unless a set came from setCoefficients, and then sizes the states. prepare must
 * run first: until then processSample returns 0 and process leaves the block as it is.
 */
#pragma once

#include "strata/dsp/IirCoefficients.h"

#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace strata
{

// Multichannel IIR filter in transposed direct form II. It designs its coefficients from
// (type, frequency, Q, gain) or runs a set given by its user, and redesigns lazily at the next
// processing call after a change, keeping the state.
template <typename SampleType = float> class IirFilter
{
public:
    using Coefficients = IirCoefficients<SampleType>;

    IirFilter()
    {
        // Room for every design's order, so redesigns on the audio thread never allocate.
        coefficients.numerator.reserve (designCapacity + 1);
        coefficients.denominator.reserve (designCapacity);
        // Clearing the numerator leaves an empty set of order 0 until prepare designs one.
        coefficients.numerator.clear();
    }

    // Every parameter setter drops a set given by setCoefficients, so the next update designs from
    // type, frequency, Q and gain again.
    void setType (int newType) noexcept
    {
        type = newType;
        customCoefficients = false;
        dirty = true;
    }
    void setFrequency (SampleType hz) noexcept
    {
        frequency = hz;
        customCoefficients = false;
        dirty = true;
    }
    void setQ (SampleType newQ) noexcept
    {
        q = newQ;
        customCoefficients = false;
        dirty = true;
    }
    void setGain (SampleType newGain) noexcept
    {
        gain = newGain;
        customCoefficients = false;
        dirty = true;
    }

    int getType() const noexcept { return type; }
    SampleType getFrequency() const noexcept { return frequency; }
    SampleType getQ() const noexcept { return q; }
    SampleType getGain() const noexcept { return gain; }
    double getSampleRate() const noexcept { return sampleRate; }
    const Coefficients& getCoefficients() const noexcept { return coefficients; }
    const std::vector<std::vector<SampleType>>& getState() const noexcept { return state; }

    void setCoefficients (const Coefficients& newCoefficients)
    {
        // assign allocates only beyond the capacity reserved by the constructor, so a custom set
        // above order 3 allocates.
        copyCoefficients (newCoefficients);
        customCoefficients = true;
        dirty = true;
    }

    void copyCoefficients (const Coefficients& source)
    {
        coefficients.numerator.assign (source.numerator.begin(), source.numerator.end());
        coefficients.denominator.assign (source.denominator.begin(), source.denominator.end());
        resizeStates();
    }

    void updateCoefficients()
    {
        dirty = false;

        // With customCoefficients set, the copied set stays as it is; otherwise design() rewrites
        // it from the stored parameters.
        if (!customCoefficients)
        {
            design();
            resizeStates();
        }

        // A state of the right length keeps its values, so a redesign of the same order carries
        // the filter's memory over. A state of any other length is refilled with zeros.
        const auto order = (size_t)coefficients.getOrder();
        for (auto& s : state)
            if (s.size() != order)
                s.assign (order, SampleType (0));
    }

    void prepare (juce::uint32 /*maximumBlockSize*/, int numChannels, double newSampleRate)
    {
        sampleRate = newSampleRate;
        // The design runs before the states are resized for the channel count, and reset below
        // zeroes whatever it leaves.
        updateCoefficients();

        numChannels = std::max (0, numChannels);
        // Only a change in channel count rebuilds the state list. Each vector reserves room for
        // order 3, so later redesigns do not allocate.
        if ((size_t)numChannels != state.size())
        {
            state.resize ((size_t)numChannels);
            for (auto& s : state)
            {
                s.reserve (designCapacity);
                s.resize ((size_t)coefficients.getOrder());
            }
        }

        reset (SampleType (0));
        prepared = true;
    }

    void reset (SampleType value = SampleType (0)) noexcept
    {
        // Does nothing without channels or for an order-0 set; otherwise every state value of
        // every channel becomes value.
        if (state.empty() || coefficients.getOrder() < 1)
            return;

        for (auto& s : state)
            std::fill (s.begin(), s.end(), value);
    }

    SampleType processSample (int channel, SampleType x) noexcept
    {
        // channel must be below the channel count given to prepare.
        if (!prepared)
            return SampleType (0);

        if (dirty)
            updateCoefficients();

        const int order = coefficients.getOrder();
        // An order-0 set, as after setSilent or an unknown type, outputs 0.
        if (order == 0)
            return SampleType (0);

        auto* s = state[(size_t)channel].data();
        const auto* b = coefficients.numerator.data();
        const auto* a = coefficients.denominator.data();
        // Each state takes b[k] x - a[k-1] y plus the next state, and the last one takes no next
        // state. With b = {0.5, 0.5} and a = {0}: x = 1 gives y = 0.5 and s0 = 0.5, then x = 0
        // gives y = 0.5.
        const auto y = b[0] * x + s[0];

        for (int k = 1; k < order; ++k)
            s[k - 1] = b[k] * x - a[k - 1] * y + s[k];

        s[order - 1] = b[order] * x - a[order - 1] * y;
        return y;
    }

    void process (juce::dsp::AudioBlock<SampleType> block) noexcept
    {
        if (!prepared)
            return;

        if (dirty)
            updateCoefficients();

        const int order = coefficients.getOrder();
        // Here an order-0 set leaves the block unchanged, while processSample returns 0 for it.
        if (order == 0)
            return;

        const auto numSamples = (int)block.getNumSamples();
        const auto* b = coefficients.numerator.data();
        const auto* a = coefficients.denominator.data();

        // The block must have no more channels than prepare was given.
        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            auto* samples = block.getChannelPointer (c);
            auto* s = state[c].data();

            // Orders 1 to 3, which cover every design, run the same recursion with the state held
            // in locals and written back after the loop; higher custom orders take the general
            // loop.
            if (order == 1)
            {
                const auto b0 = b[0], b1 = b[1], a1 = a[0];
                auto s0 = s[0];
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto x = samples[i];
                    const auto y = b0 * x + s0;
                    s0 = b1 * x - a1 * y;
                    samples[i] = y;
                }
                s[0] = s0;
            }
            else if (order == 2)
            {
                const auto b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
                auto s0 = s[0], s1 = s[1];
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto x = samples[i];
                    const auto y = b0 * x + s0;
                    s0 = b1 * x - a1 * y + s1;
                    s1 = b2 * x - a2 * y;
                    samples[i] = y;
                }
                s[0] = s0;
                s[1] = s1;
            }
            else if (order == 3)
            {
                const auto b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], a1 = a[0], a2 = a[1], a3 = a[2];
                auto s0 = s[0], s1 = s[1], s2 = s[2];
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto x = samples[i];
                    const auto y = b0 * x + s0;
                    s0 = b1 * x - a1 * y + s1;
                    s1 = b2 * x - a2 * y + s2;
                    s2 = b3 * x - a3 * y;
                    samples[i] = y;
                }
                s[0] = s0;
                s[1] = s1;
                s[2] = s2;
            }
            else
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto x = samples[i];
                    const auto y = b[0] * x + s[0];

                    for (int k = 1; k < order; ++k)
                        s[k - 1] = b[k] * x - a[k - 1] * y + s[k];

                    s[order - 1] = b[order] * x - a[order - 1] * y;
                    samples[i] = y;
                }
            }
        }
    }

private:
    // The highest order among the designs, used for the reservations.
    static constexpr size_t designCapacity = 3;

    void design()
    {
        // Types 0-2 are the first-order low-pass, high-pass and all-pass. Types 3-7 are low-pass,
        // band-pass, high-pass, all-pass and notch. Types 8-11 are peak, low shelf, high shelf and
        // tilt, which use gain. Any other code gives a silent order-0 set. The first-order shelves
        // have no code and can be given only through setCoefficients.
        switch (type)
        {
        case 0:
            Coefficients::designFirstOrderLowPass (coefficients, sampleRate, frequency);
            break;
        case 1:
            Coefficients::designFirstOrderHighPass (coefficients, sampleRate, frequency);
            break;
        case 2:
            Coefficients::designFirstOrderAllPass (coefficients, sampleRate, frequency);
            break;
        case 3:
            Coefficients::designLowPass (coefficients, sampleRate, frequency, q);
            break;
        case 4:
            Coefficients::designBandPass (coefficients, sampleRate, frequency, q);
            break;
        case 5:
            Coefficients::designHighPass (coefficients, sampleRate, frequency, q);
            break;
        case 6:
            Coefficients::designAllPass (coefficients, sampleRate, frequency, q);
            break;
        case 7:
            Coefficients::designNotch (coefficients, sampleRate, frequency, q);
            break;
        case 8:
            Coefficients::designPeak (coefficients, sampleRate, frequency, q, gain);
            break;
        case 9:
            Coefficients::designLowShelf (coefficients, sampleRate, frequency, q, gain);
            break;
        case 10:
            Coefficients::designHighShelf (coefficients, sampleRate, frequency, q, gain);
            break;
        case 11:
            Coefficients::designTilt (coefficients, sampleRate, frequency, q, gain);
            break;
        default:
            coefficients.setSilent();
            break;
        }
    }

    // Existing state values are kept and new ones start at 0.
    void resizeStates()
    {
        const auto order = (size_t)coefficients.getOrder();
        for (auto& s : state)
            s.resize (order, SampleType (0));
    }

public:
    // Writing these public fields directly does not raise dirty as the setters do. The defaults
    // are a 1000 Hz low-pass at Q 1/sqrt(2), designed at 44100 Hz until prepare sets the rate.
    double sampleRate = 44100.0;
    bool prepared = false;
    bool dirty = false;
    int type = 3;
    SampleType frequency = (SampleType)1000;
    SampleType q = IirConstants<SampleType>::inverseRootTwo;
    SampleType gain = (SampleType)1;
    bool customCoefficients = false;
    Coefficients coefficients;
    std::vector<std::vector<SampleType>> state;
};

} // namespace strata
