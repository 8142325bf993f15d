#pragma once

// Physical model of a spring reverb tank, rendered once into the embedded impulse response
// "Torsion_stereo.wav" (48 kHz, 24-bit, stereo, 6 s).
//
// Each spring follows the parametric spring reverberation structure of Välimäki, Parker and Abel
// (J. Audio Eng. Soc. 58(7/8), 2010): a feedback loop of a modulated delay line, a cascade of
// stretched first-order all-pass filters that gives the low band its dispersion (high frequencies
// travel slower, so every echo is a rising chirp, and each round trip smears it further), and a
// low-pass loss filter; a second, weaker loop with plain all-passes carries the band above the
// transition frequency, where the dispersion runs the other way. Three springs of different
// lengths and stiffness make the tank; the left output hears springs A and C, the right springs B
// and C with C inverted, so the two channels are decorrelated like a real stereo tank.
//
// Everything is computed in double precision from fixed seeds without fast-math, so the same
// compiler and C library give the same bytes every time.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nacre::resources
{

constexpr double springPi = 3.14159265358979323846;

struct SpringParameters
{
    double roundTripSeconds;  // loop delay of the low band at DC
    double firstArrivalShare; // share of the round trip before the first echo reaches the pickup
    int stretch;              // K of the stretched all-passes: transition at fs / (2K)
    int numDispersionStages;  // M of the low band
    double dispersion;        // all-pass coefficient of the low band (0..1, larger is more chirp)
    double rt60Seconds;       // decay time at low frequencies
    double lossPole;          // one-pole low-pass in the loop: more loss for high frequencies
    double modulationDepth;   // delay modulation in samples
    int numHighStages;        // all-passes of the high band
    double highDispersion;    // coefficient of the high band (negative: falling group delay)
    double highLevel;         // output level of the high band
    double highRt60Seconds;   // decay time of the high band
    std::uint64_t seed;
};

class SpringImpulseResponse
{
public:
    static constexpr int sampleRate = 48000;
    static constexpr int numFrames = 6 * sampleRate;
    static constexpr int numChannels = 2;
    static constexpr int bitsPerSample = 24;

    // The three springs of the tank.
    static std::array<SpringParameters, 3> tankSprings()
    {
        return {{
            {0.0437, 0.50, 6, 100, 0.60, 3.4, 0.34, 5.0, 200, -0.60, 0.10, 1.1, 0x5eed0001u},
            {0.0521, 0.47, 6, 108, 0.62, 3.1, 0.36, 6.0, 190, -0.58, 0.09, 1.0, 0x5eed0002u},
            {0.0613, 0.53, 5, 92, 0.57, 2.8, 0.40, 7.0, 180, -0.62, 0.08, 0.9, 0x5eed0003u},
        }};
    }

    // Renders the two channels (numFrames each) at full scale: the common peak is -1 dBFS.
    static void render (std::vector<double>& left, std::vector<double>& right)
    {
        const auto springs = tankSprings();
        std::vector<double> a (numFrames), b (numFrames), c (numFrames);
        renderSpring (springs[0], a);
        renderSpring (springs[1], b);
        renderSpring (springs[2], c);

        left.assign (numFrames, 0.0);
        right.assign (numFrames, 0.0);
        for (int n = 0; n < numFrames; ++n)
        {
            left[(size_t)n] = a[(size_t)n] + 0.45 * c[(size_t)n];
            right[(size_t)n] = b[(size_t)n] - 0.45 * c[(size_t)n];
        }

        // Output transducers: rumble below 70 Hz removed, gentle lift near 2.5 kHz.
        for (auto* channel : {&left, &right})
        {
            Biquad highPass = Biquad::highPass (70.0, 0.707);
            Biquad presence = Biquad::peak (2500.0, 1.2, 3.0);
            for (auto& x : *channel)
                x = presence.process (highPass.process (x));
        }

        // A short fade keeps the cut at six seconds inaudible.
        const int fadeLength = sampleRate / 2;
        for (int i = 0; i < fadeLength; ++i)
        {
            const double g = 0.5 - 0.5 * std::cos (springPi * (double)i / (double)fadeLength);
            left[(size_t)(numFrames - 1 - i)] *= g;
            right[(size_t)(numFrames - 1 - i)] *= g;
        }

        double peak = 0.0;
        for (int n = 0; n < numFrames; ++n)
            peak = std::max (peak, std::max (std::abs (left[(size_t)n]), std::abs (right[(size_t)n])));
        const double gain = peak > 0.0 ? std::pow (10.0, -1.0 / 20.0) / peak : 0.0;
        for (int n = 0; n < numFrames; ++n)
        {
            left[(size_t)n] *= gain;
            right[(size_t)n] *= gain;
        }
    }

    // The complete WAV file: RIFF header, PCM format chunk, interleaved 24-bit little-endian data.
    static std::vector<std::uint8_t> renderWavFile()
    {
        std::vector<double> left, right;
        render (left, right);

        const std::uint32_t dataBytes = (std::uint32_t)numFrames * numChannels * (bitsPerSample / 8);
        std::vector<std::uint8_t> file;
        file.reserve (44 + dataBytes);
        auto put = [&file] (const char* text)
        {
            for (int i = 0; i < 4; ++i)
                file.push_back ((std::uint8_t)text[i]);
        };
        auto put32 = [&file] (std::uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                file.push_back ((std::uint8_t) (v >> (8 * i)));
        };
        auto put16 = [&file] (std::uint16_t v)
        {
            file.push_back ((std::uint8_t)v);
            file.push_back ((std::uint8_t) (v >> 8));
        };

        put ("RIFF");
        put32 (36 + dataBytes);
        put ("WAVE");
        put ("fmt ");
        put32 (16);
        put16 (1);
        put16 ((std::uint16_t)numChannels);
        put32 ((std::uint32_t)sampleRate);
        put32 ((std::uint32_t) (sampleRate * numChannels * bitsPerSample / 8));
        put16 ((std::uint16_t) (numChannels * bitsPerSample / 8));
        put16 ((std::uint16_t)bitsPerSample);
        put ("data");
        put32 (dataBytes);

        constexpr double fullScale = 8388607.0;
        for (int n = 0; n < numFrames; ++n)
        {
            for (double x : {left[(size_t)n], right[(size_t)n]})
            {
                const double scaled = std::nearbyint (std::max (-1.0, std::min (1.0, x)) * fullScale);
                const auto v = (std::uint32_t) (std::int32_t)scaled;
                file.push_back ((std::uint8_t)v);
                file.push_back ((std::uint8_t) (v >> 8));
                file.push_back ((std::uint8_t) (v >> 16));
            }
        }
        return file;
    }

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;

        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }

        static Biquad make (double b0, double b1, double b2, double a0, double a1, double a2)
        {
            Biquad f;
            f.b0 = b0 / a0;
            f.b1 = b1 / a0;
            f.b2 = b2 / a0;
            f.a1 = a1 / a0;
            f.a2 = a2 / a0;
            return f;
        }

        static Biquad lowPass (double frequency, double q)
        {
            const double w = 2.0 * springPi * frequency / sampleRate, alpha = std::sin (w) / (2.0 * q),
                         c = std::cos (w);
            return make ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
        }

        static Biquad highPass (double frequency, double q)
        {
            const double w = 2.0 * springPi * frequency / sampleRate, alpha = std::sin (w) / (2.0 * q),
                         c = std::cos (w);
            return make ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
        }

        static Biquad peak (double frequency, double q, double gainDb)
        {
            const double A = std::pow (10.0, gainDb / 40.0), w = 2.0 * springPi * frequency / sampleRate;
            const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
            return make (1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
        }
    };

    // SplitMix64: a small fixed generator, so the noise never depends on a library's distributions.
    struct Random
    {
        std::uint64_t state;

        double uniform()
        {
            std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            z ^= z >> 31;
            return (double)(z >> 11) * (1.0 / 9007199254740992.0);
        }

        // Sum of four uniforms: near-Gaussian, zero mean, unit variance.
        double noise() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * std::sqrt (3.0); }
    };

    // A cascade of identical stretched first-order all-passes A(z^K) = (a + z^-K) / (1 + a z^-K).
    struct AllpassCascade
    {
        int stretch, numStages;
        double a;
        std::vector<double> state; // numStages rows of stretch samples
        int index = 0;

        AllpassCascade (int k, int m, double coefficient)
            : stretch (k), numStages (m), a (coefficient), state ((size_t)(k * m), 0.0)
        {
        }

        double process (double x)
        {
            double* row = state.data() + index;
            for (int s = 0; s < numStages; ++s, row += stretch)
            {
                const double delayed = *row;
                const double v = x - a * delayed;
                x = a * v + delayed;
                *row = v;
            }
            index = (index + 1) % stretch;
            return x;
        }

        // Group delay at DC in samples.
        double delayAtDc() const { return numStages * stretch * (1.0 - a) / (1.0 + a); }
    };

    // A delay line read at a fractional, slowly wandering position (four-point Lagrange).
    struct ModulatedDelay
    {
        std::vector<double> buffer;
        int mask, write = 0;

        explicit ModulatedDelay (int maxDelay)
        {
            int size = 1;
            while (size < maxDelay + 8)
                size <<= 1;
            buffer.assign ((size_t)size, 0.0);
            mask = size - 1;
        }

        void push (double x)
        {
            buffer[(size_t)write] = x;
            write = (write + 1) & mask;
        }

        // Sample written `delay` samples before the last push (delay >= 1).
        double read (double delay) const
        {
            const int whole = (int)delay;
            const double f = delay - whole;
            auto at = [this] (int d) { return buffer[(size_t)((write - d) & mask)]; };
            const double y0 = at (whole - 1), y1 = at (whole), y2 = at (whole + 1), y3 = at (whole + 2);
            const double c0 = -f * (f - 1) * (f - 2) / 6.0, c1 = (f + 1) * (f - 1) * (f - 2) / 2.0;
            const double c2 = -(f + 1) * f * (f - 2) / 2.0, c3 = (f + 1) * f * (f - 1) / 6.0;
            return c0 * y0 + c1 * y1 + c2 * y2 + c3 * y3;
        }
    };

    // One band of one spring: impulse in, the pickup's signal out.
    static void renderBand (std::vector<double>& out, int stretch, int numStages, double coefficient, double roundTrip,
                            double firstShare, double rt60, double lossPole, double modulationDepth, Random& random,
                            double level)
    {
        AllpassCascade dispersion (stretch, numStages, coefficient);
        const double loopDelay = std::max (8.0, roundTrip * sampleRate - dispersion.delayAtDc());
        const double firstDelay = std::max (2.0, firstShare * roundTrip * sampleRate - dispersion.delayAtDc());
        ModulatedDelay loop ((int)(loopDelay + modulationDepth + 8));
        ModulatedDelay pickup ((int)(firstDelay + 8));

        const double loopGain = std::pow (10.0, -3.0 * roundTrip / rt60);
        double lossState = 0.0, dcState = 0.0, dcInput = 0.0;
        const double dcPole = std::exp (-2.0 * springPi * 30.0 / sampleRate);

        // Slow random wander of the loop length, as a real spring never repeats exactly:
        // a few samples at a few hertz.
        double wander = 0.0, wanderSlow = 0.0;
        const double wanderPole = std::exp (-2.0 * springPi * 3.0 / sampleRate);

        double feedback = 0.0;
        for (int n = 0; n < numFrames; ++n)
        {
            const double input = n == 0 ? 1.0 : 0.0;
            const double w = dispersion.process (input + feedback);

            pickup.push (w);
            out[(size_t)n] += level * pickup.read (firstDelay);

            // Loss: a low-pass that takes more from the highs on each round trip, and a DC blocker.
            lossState = (1.0 - lossPole) * w + lossPole * lossState;
            const double blocked = lossState - dcInput + dcPole * dcState;
            dcInput = lossState;
            dcState = blocked;
            loop.push (loopGain * blocked);

            wander = (1.0 - wanderPole) * random.noise() + wanderPole * wander;
            wanderSlow = (1.0 - wanderPole) * wander + wanderPole * wanderSlow;
            feedback = loop.read (loopDelay + modulationDepth * std::max (-1.0, std::min (1.0, 100.0 * wanderSlow)));
        }
    }

    static void renderSpring (const SpringParameters& p, std::vector<double>& out)
    {
        Random random{p.seed};
        std::vector<double> low ((size_t)numFrames, 0.0), high ((size_t)numFrames, 0.0);
        renderBand (low, p.stretch, p.numDispersionStages, p.dispersion, p.roundTripSeconds, p.firstArrivalShare,
                    p.rt60Seconds, p.lossPole, p.modulationDepth, random, 1.0);
        // A second wave mode of the same spring travels at another speed: a second, weaker echo series.
        renderBand (low, p.stretch, p.numDispersionStages - 12, p.dispersion, p.roundTripSeconds * 1.37,
                    p.firstArrivalShare, p.rt60Seconds * 0.9, p.lossPole, p.modulationDepth * 1.3, random, 0.4);
        renderBand (high, 1, p.numHighStages, p.highDispersion, p.roundTripSeconds * 1.07, p.firstArrivalShare,
                    p.highRt60Seconds, 0.0, p.modulationDepth * 0.5, random, p.highLevel);

        // The stretched all-passes repeat their response above fs / (2K): keep the low band below
        // that transition and the high band above it.
        const double transition = (double)sampleRate / (2.0 * p.stretch);
        std::array<Biquad, 4> lowPass{
            Biquad::lowPass (transition * 0.92, 0.54), Biquad::lowPass (transition * 0.92, 1.34),
            Biquad::lowPass (transition * 0.92, 0.54), Biquad::lowPass (transition * 0.92, 1.34)};
        std::array<Biquad, 2> highPass{Biquad::highPass (transition, 0.54), Biquad::highPass (transition, 1.34)};
        Biquad highTop = Biquad::lowPass (9000.0, 0.707);
        for (int n = 0; n < numFrames; ++n)
        {
            double x = low[(size_t)n];
            for (auto& f : lowPass)
                x = f.process (x);
            double h = high[(size_t)n];
            for (auto& f : highPass)
                h = f.process (h);
            out[(size_t)n] = x + highTop.process (h);
        }
    }
};

} // namespace nacre::resources
