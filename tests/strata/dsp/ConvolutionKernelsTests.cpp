/*
 * Runs the same FFT, partitioned convolution and spring reverb work on each SIMD path the
 * processor supports, switching the global path with ScopedPath. Every result is compared with the
 * SSE2 result, and the convolver is also checked against a direct time-domain sum. Because
 * pathsThisProcessorRuns lists sse2 first and sse2 is expected to be supported, index 0 of every
 * result list is the baseline. expectPathsAgree rebuilds the same list so that its indices line up
 * with the results.
 */
#include "engine/SpringReverbEffect.h"
#include "strata/dsp/ConvolutionKernels.h"
#include "strata/dsp/Convolver.h"
#include "strata/dsp/FFT.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using strata::details::ConvolutionPath;

namespace
{
// Each path's results against the plain SSE2 one. The paths do the same arithmetic in the same
// order, so they should agree exactly; the bound is what the sound may move by.
constexpr float pathTolerance = 1.0e-6f;

std::vector<ConvolutionPath> pathsThisProcessorRuns()
{
    std::vector<ConvolutionPath> paths;
    // The order matters: sse2 comes first so it becomes the baseline at index 0.
    for (auto path : {ConvolutionPath::sse2, ConvolutionPath::avx2, ConvolutionPath::avx512})
        if (strata::details::isSupported (path))
            paths.push_back (path);
    return paths;
}

const char* nameOf (ConvolutionPath path)
{
    // Any path that is neither sse2 nor avx2 is named avx512.
    return path == ConvolutionPath::sse2 ? "sse2" : path == ConvolutionPath::avx2 ? "avx2" : "avx512";
}

struct ScopedPath
{
    // Saves the current global path and restores it when the scope ends, so later tests start from
    // the default.
    explicit ScopedPath (ConvolutionPath path) : previous (strata::details::getConvolutionPath())
    {
        // Each path passed in has already passed isSupported, so setting it must succeed.
        EXPECT_TRUE (strata::details::setConvolutionPath (path));
    }
    ~ScopedPath() { strata::details::setConvolutionPath (previous); }
    ConvolutionPath previous;
};

std::vector<float> noise (size_t n, unsigned seed, float decay = 0.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = dist (rng) * std::exp (-decay * (float)i);
    return x;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ (a.size(), b.size());
    float largest = 0.0f;
    // After a size mismatch has been flagged, only the common length is compared.
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

// Renders once on every path; the first entry is the SSE2 path's.
template <typename Render> std::vector<std::vector<float>> renderOnEveryPath (Render&& render)
{
    std::vector<std::vector<float>> results;
    for (auto path : pathsThisProcessorRuns())
    {
        const ScopedPath scoped (path);
        results.push_back (render());
    }
    return results;
}

void expectPathsAgree (const std::vector<std::vector<float>>& results, const char* what)
{
    const auto paths = pathsThisProcessorRuns();
    // Starts at 1 because index 0 is the baseline.
    for (size_t p = 1; p < results.size(); ++p)
        EXPECT_LE (largestDifference (results[p], results[0]), pathTolerance) << what << " on " << nameOf (paths[p]);
}
} // namespace

TEST (ConvolutionKernels, FastestPathIsSupportedAndChosenByDefault)
{
    EXPECT_TRUE (strata::details::isSupported (ConvolutionPath::sse2));
    EXPECT_TRUE (strata::details::isSupported (strata::details::fastestConvolutionPath()));
    EXPECT_EQ (strata::details::getConvolutionPath(), strata::details::fastestConvolutionPath());
}

TEST (ConvolutionKernels, EveryPathTransformsAsTheBaseline)
{
    for (size_t n : {2u, 4u, 8u, 16u, 64u, 512u, 16384u})
    {
        const auto x = noise (n, (unsigned)n);
        const auto results = renderOnEveryPath (
            [&]
            {
                strata::details::FftFrontEnd fft;
                fft.init (n);
                // The real transform of n samples gives n/2+1 bins.
                std::vector<float> re (n / 2 + 1), im (n / 2 + 1), back (n);
                fft.fft (x.data(), re.data(), im.data());
                fft.ifft (back.data(), re.data(), im.data());
                // The spectrum and the inverse are concatenated, so one comparison covers both.
                std::vector<float> all (re);
                all.insert (all.end(), im.begin(), im.end());
                all.insert (all.end(), back.begin(), back.end());
                return all;
            });
        expectPathsAgree (results, ("transform of " + std::to_string (n)).c_str());
        // And the round trip is the input.
        EXPECT_LE (largestDifference (std::vector<float> (results[0].end() - (long)n, results[0].end()), x), 1.0e-5f);
    }
}

TEST (ConvolutionKernels, EveryPathConvolvesAsTheBaselineAndAsDirectConvolution)
{
    // Head 64, tail 512: a head, a near tail and a far tail of several partitions, fed in calls
    // of every length from 0 to 700 that straddle the block boundaries, and in calls of the head
    // size, whose spectra the near tail takes over from the head.
    const auto ir = noise (3000, 11, 0.001f);
    const auto input = noise (6000, 12);

    // Causal reference convolution accumulated in double precision. Once i passes the response
    // length, k stops at the last tap.
    std::vector<float> direct (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        double sum = 0.0;
        for (size_t k = 0; k <= std::min (i, ir.size() - 1); ++k)
            sum += (double)ir[k] * (double)input[i - k];
        direct[i] = (float)sum;
    }

    // A call length of 0 selects random lengths from 0 to 700, while 64 feeds calls of exactly the
    // head size.
    for (int callLength : {0, 64})
    {
        const auto results = renderOnEveryPath (
            [&]
            {
                strata::DoubleConvolver convolver;
                convolver.init (64, 512, ir.data(), (int)ir.size());
                convolver.setWaitsForLateTails (true);
                // A fixed seed gives every path the same sequence of call lengths.
                std::mt19937 rng (5);
                std::vector<float> output (input.size());
                for (size_t done = 0; done < input.size();)
                {
                    // The last call is clipped to the input that remains.
                    const int n = (int)std::min<size_t> (
                        (size_t)(callLength > 0 ? callLength : std::uniform_int_distribution<int> (0, 700) (rng)),
                        input.size() - done);
                    convolver.process (input.data() + done, output.data() + done, n);
                    done += (size_t)n;
                }
                return output;
            });
        expectPathsAgree (results, callLength > 0 ? "convolution in head-size calls" : "convolution");
        // Against the direct sum the bound is looser, 1e-4, because float FFT convolution rounds
        // differently from the double sum.
        EXPECT_LE (largestDifference (results[0], direct), 1.0e-4f) << "calls of " << callLength;
    }
}

TEST (ConvolutionKernels, EveryPathRendersTheSpringAsTheBaseline)
{
    for (double rate : {44100.0, 96000.0})
    {
        // For example, 35280 samples at 44.1 kHz.
        const int samples = (int)(0.8 * rate); // past the far tail's first block
        const auto left = noise ((size_t)samples, 21), right = noise ((size_t)samples, 22);
        const auto results = renderOnEveryPath (
            [&]
            {
                SpringReverbEffect spring;
                spring.setRendersOffline (true);
                spring.prepare (rate, 256);
                spring.setPreDelay (0.02f);
                spring.setTone (0.4f);
                spring.prepare (rate, 256);
                // Mix and enable are both held at 1 from the first sample, so nothing ramps during
                // the render.
                strata::LinearRamp mix, enable;
                mix.setValueWithoutRamp (1.0f);
                enable.setValueWithoutRamp (1.0f);

                std::vector<float> l (left), r (right);
                std::mt19937 rng (3);
                for (int done = 0; done < samples;)
                {
                    // Random block lengths from 1 to 256 with a fixed seed, identical on every
                    // path.
                    const int n = std::min (std::uniform_int_distribution<int> (1, 256) (rng), samples - done);
                    spring.process (l.data() + done, r.data() + done, n, mix, enable);
                    done += n;
                }
                // Left is followed by right, so one comparison covers both channels.
                l.insert (l.end(), r.begin(), r.end());
                return l;
            });
        expectPathsAgree (results, rate == 44100.0 ? "spring at 44.1 kHz" : "spring at 96 kHz");
        float loudest = 0.0f;
        for (float v : results[0])
            loudest = std::max (loudest, std::abs (v));
        // Ensures the paths are not simply agreeing on silence.
        EXPECT_GT (loudest, 0.01f); // the wet signal is there
    }
}
