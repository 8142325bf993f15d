#include "strata/dsp/Convolver.h"
#include "support/Realtime.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

using strata::Convolver;
using strata::DoubleConvolver;
using strata::SingleConvolver;

namespace
{
std::vector<float> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Call lengths: a fixed length, or random lengths within one run: from 0 to 1500 for a length of
// 0, from 0 to -length for a negative one.
std::function<int()> callLengths (int fixedLength, unsigned seed)
{
    if (fixedLength > 0)
        return [fixedLength] { return fixedLength; };
    auto rng = std::make_shared<std::mt19937> (seed);
    const int longest = fixedLength == 0 ? 1500 : -fixedLength;
    return [rng, longest] { return std::uniform_int_distribution<int> (0, longest) (*rng); };
}

template <typename ConvolverType>
std::vector<float> convolveInCalls (ConvolverType& convolver, const std::vector<float>& input, int fixedLength,
                                    unsigned seed = 1)
{
    // These check the arithmetic: the audio thread waits for the far tail, as when rendering offline.
    convolver.setWaitsForLateTails (true);
    std::vector<float> output (input.size(), 1000.0f);
    auto next = callLengths (fixedLength, seed);
    size_t done = 0;
    while (done < input.size())
    {
        const int n = (int)std::min<size_t> ((size_t)next(), input.size() - done);
        convolver.process (input.data() + done, output.data() + done, n);
        done += (size_t)n;
    }
    return output;
}

// Output positions compared with direct convolution: the start, both tail boundaries, a random
// spread and the end. Direct convolution of long responses is costly, so the count is bounded.
std::vector<size_t> positionsToCheck (size_t signalLength, int tailSize, unsigned seed)
{
    std::vector<size_t> positions;
    for (size_t i = 0; i < std::min<size_t> (signalLength, 2500); ++i)
        positions.push_back (i);
    for (size_t boundary : {(size_t)tailSize, (size_t)tailSize * 2, (size_t)tailSize * 3})
        for (size_t i = boundary - std::min<size_t> (boundary, 20); i < boundary + 20 && i < signalLength; ++i)
            positions.push_back (i);
    std::mt19937 rng (seed);
    std::uniform_int_distribution<size_t> dist (0, signalLength - 1);
    for (int i = 0; i < 300; ++i)
        positions.push_back (dist (rng));
    for (size_t i = signalLength - std::min<size_t> (signalLength, 20); i < signalLength; ++i)
        positions.push_back (i);
    return positions;
}

// Compares y[n] with the sum over k of h[k] x[n - k] in double precision. The bound is float
// rounding relative to the sum of the magnitudes of the terms.
void expectDirectConvolution (const std::vector<float>& h, const std::vector<float>& x, const std::vector<float>& y,
                              const std::vector<size_t>& positions)
{
    int failures = 0;
    for (size_t n : positions)
    {
        double exact = 0.0, magnitude = 0.0;
        const size_t kEnd = std::min (n + 1, h.size());
        for (size_t k = 0; k < kEnd; ++k)
        {
            const double term = (double)h[k] * (double)x[n - k];
            exact += term;
            magnitude += std::abs (term);
        }
        const double tolerance = 2.0e-6 * magnitude + 1.0e-6;
        if (std::abs (exact - y[n]) > tolerance && ++failures <= 5)
            ADD_FAILURE() << "sample " << n << ": " << y[n] << " instead of " << exact;
    }
    EXPECT_EQ (failures, 0);
}

struct ConvolutionCase
{
    int irLength;
    int headSize;
    int tailSize;
    int callLength; // 0 or negative: varying within the run
    size_t signalLength;
};
} // namespace

TEST (Convolver, MatchesDirectConvolutionForEveryLengthAndBlockSize)
{
    // Block sizes 1 and 7 get a small tail so that all three stages work on short signals.
    const ConvolutionCase cases[] = {
        {1, 1, 16, 1, 3000},
        {1, 64, 8192, 0, 3000},
        {2, 7, 64, 7, 3000},
        {5, 256, 8192, 256, 3000},
        {17, 1, 16, 1, 3000},
        {300, 7, 64, 7, 5000},
        {1000, 1, 16, 1, 5000},
        {4096, 64, 128, 64, 20000},
        {5000, 8, 64, 0, 20000},
        {8192, 256, 8192, 256, 20000},
        {8193, 256, 8192, 256, 20000},
        {16385, 64, 8192, 64, 40000},
        {20000, 7, 64, 7, 25000},
        {40000, 1024, 8192, 1024, 60000},
        {40000, 256, 8192, 0, 60000},
        {300000, 1, 16, 1, 6000},
        {300000, 7, 64, 0, 20000},
        {300000, 64, 8192, 64, 310000},
        {300000, 256, 8192, 256, 310000},
        {300000, 1024, 8192, 1024, 310000},
        {300000, 256, 8192, 0, 310000},
        // Blocks that arrive in pieces: the first partition convolved directly, or transformed
        // when the piece is long.
        {300000, 256, 8192, 1, 40000},
        {300000, 256, 8192, -300, 60000},
        {20000, 512, 8192, 33, 30000},
        {20000, 512, 8192, -1000, 30000},
    };

    unsigned seed = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("IR " + std::to_string (c.irLength) + ", head " + std::to_string (c.headSize) + ", tail " +
                      std::to_string (c.tailSize) + ", calls of " + std::to_string (c.callLength));
        auto h = randomSignal ((size_t)c.irLength, ++seed);
        h.back() = 0.5f; // keep the full length: trailing near-silence would be cut
        const auto x = randomSignal (c.signalLength, ++seed);

        Convolver convolver;
        convolver.init (c.headSize, c.tailSize, h.data(), (int)h.size());
        ASSERT_TRUE (convolver.isReady());
        EXPECT_EQ (convolver.hasNearTail(), c.irLength > convolver.getTailSize());
        EXPECT_EQ (convolver.hasFarTail(), c.irLength > 2 * convolver.getTailSize());

        const auto y = convolveInCalls (convolver, x, c.callLength, seed);
        expectDirectConvolution (h, x, y, positionsToCheck (x.size(), convolver.getTailSize(), seed));
    }
}

TEST (Convolver, CallPatternDoesNotChangeTheOutput)
{
    const auto h = randomSignal (3000, 1);
    const auto x = randomSignal (9000, 2);
    std::vector<std::vector<float>> outputs;
    for (int callLength : {1, 7, 64, 1000, 9000, 0})
    {
        Convolver convolver;
        convolver.init (64, 512, h.data(), (int)h.size());
        outputs.push_back (convolveInCalls (convolver, x, callLength));
    }
    for (size_t i = 1; i < outputs.size(); ++i)
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR (outputs[i][n], outputs[0][n], 2.0e-4f) << "pattern " << i << ", sample " << n;
}

TEST (Convolver, UnitImpulseGivesBackTheStrippedResponseWithoutDelay)
{
    std::vector<float> h = randomSignal (20000, 3);
    for (size_t i = 15000; i < h.size(); ++i)
        h[i] = (i % 2 ? 1 : -1) * 0.9e-6f; // below the silence threshold: cut off
    Convolver convolver;
    convolver.init (100, 1000, h.data(), (int)h.size());
    EXPECT_EQ (convolver.getHeadSize(), 128);
    EXPECT_EQ (convolver.getTailSize(), 1024);
    EXPECT_EQ (convolver.getImpulseLength(), 15000);

    std::vector<float> x (20000, 0.0f);
    x[0] = 1.0f;
    const auto y = convolveInCalls (convolver, x, 128);
    for (size_t i = 0; i < 15000; ++i)
        ASSERT_NEAR (y[i], h[i], 2.0e-6f) << i;
    for (size_t i = 15000; i < y.size(); ++i)
        ASSERT_NEAR (y[i], 0.0f, 2.0e-6f) << i;
}

TEST (Convolver, ClearForgetsEarlierInput)
{
    const auto h = randomSignal (30000, 4);
    const auto x = randomSignal (40000, 5);
    Convolver convolver;
    convolver.init (64, 1024, h.data(), (int)h.size());
    std::vector<float> scratch (5000);
    convolver.process (x.data(), scratch.data(), 4999); // leaves a block partly filled

    convolver.clear();
    ASSERT_TRUE (convolver.isReady());
    const auto y = convolveInCalls (convolver, x, 0, 9);
    expectDirectConvolution (h, x, y, positionsToCheck (x.size(), 1024, 9));
}

TEST (Convolver, ResetThenInitialiseWithAnotherResponse)
{
    const auto first = randomSignal (50000, 6);
    const auto second = randomSignal (7000, 7);
    const auto x = randomSignal (30000, 8);
    Convolver convolver;
    convolver.init (256, 1024, first.data(), (int)first.size());
    std::vector<float> scratch (x.size());
    convolver.process (x.data(), scratch.data(), (int)x.size());

    convolver.reset();
    std::fill (scratch.begin(), scratch.end(), 3.0f);
    convolver.process (x.data(), scratch.data(), 100);
    EXPECT_EQ (scratch[0], 3.0f); // nothing written after a reset

    convolver.init (64, 512, second.data(), (int)second.size());
    const auto y = convolveInCalls (convolver, x, 0, 11);
    expectDirectConvolution (second, x, y, positionsToCheck (x.size(), 512, 11));

    // Initialising again without a reset replaces the response too.
    convolver.init (128, 256, first.data(), 3000);
    const std::vector<float> firstPart (first.begin(), first.begin() + 3000);
    const auto z = convolveInCalls (convolver, x, 0, 12);
    expectDirectConvolution (firstPart, x, z, positionsToCheck (x.size(), 256, 12));
}

TEST (Convolver, EmptyOrSilentResponsesLeaveTheOutputAlone)
{
    const std::vector<float> silent (5000, 0.5e-6f);
    const auto x = randomSignal (3000, 9);
    struct Case
    {
        const float* ir;
        int length;
    };
    for (const auto& c : {Case{nullptr, 0}, Case{nullptr, 100}, Case{silent.data(), 0},
                          Case{silent.data(), (int)silent.size()}, Case{silent.data(), -4}})
    {
        Convolver convolver;
        EXPECT_TRUE (convolver.init (64, 1024, c.ir, c.length));
        EXPECT_FALSE (convolver.isReady());
        std::vector<float> y (x.size(), 7.0f);
        convolver.process (x.data(), y.data(), (int)x.size());
        EXPECT_EQ (y.front(), 7.0f);
        EXPECT_EQ (y.back(), 7.0f);
        convolver.clear();

        SingleConvolver single;
        EXPECT_TRUE (single.init (64, c.ir, c.length, true));
        EXPECT_FALSE (single.isReady());
        single.process (x.data(), y.data(), (int)x.size());
        EXPECT_EQ (y.front(), 7.0f);
    }
}

TEST (Convolver, OneSampleResponseAndDegenerateSizes)
{
    const float gain = -0.75f;
    const auto x = randomSignal (20000, 10);
    for (int head : {-3, 0, 1, 5})
        for (int tail : {-1, 0, 1, 3, 8192})
        {
            Convolver convolver;
            convolver.init (head, tail, &gain, 1);
            ASSERT_TRUE (convolver.isReady());
            EXPECT_GE (convolver.getTailSize(), convolver.getHeadSize());
            // Calls far longer than the head or tail block.
            const auto y = convolveInCalls (convolver, x, 0, 12);
            for (size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR (y[n], gain * x[n], 1.0e-6f) << "head " << head << " tail " << tail << " sample " << n;
        }
}

TEST (Convolver, SingleStagePartitionsAndInPlaceProcessing)
{
    const auto h = randomSignal (1024, 13);
    SingleConvolver exact;
    exact.init (256, h.data(), 1024, false);
    EXPECT_EQ (exact.getSegmentCount(), 4);

    auto withSilentEnd = h;
    withSilentEnd.push_back (0.0f);
    SingleConvolver rounded;
    rounded.init (200, withSilentEnd.data(), 1025, true); // block rounded to 256; the silent sample is cut
    EXPECT_EQ (rounded.getBlockSize(), 256);

    SingleConvolver noPartitions;
    EXPECT_TRUE (noPartitions.init (64, h.data(), 0, false));
    EXPECT_TRUE (noPartitions.isReady());

    auto x = randomSignal (5000, 14);
    const auto original = x;
    size_t done = 0;
    for (int n : {3, 250, 1, 700, 46, 4000})
    {
        const int len = (int)std::min<size_t> ((size_t)n, x.size() - done);
        exact.process (x.data() + done, x.data() + done, len); // in place
        noPartitions.process (original.data(), nullptr, len);  // writes nothing
        done += (size_t)len;
    }
    expectDirectConvolution (h, original, x, positionsToCheck (x.size(), 256, 15));
}

TEST (Convolver, ArithmeticHelpers)
{
    alignas (16) float re[8] = {1, 1, 1, 1, 1, 1, 1, 1}, im[8] = {};
    alignas (16) float aRe[8] = {1, 2, 3, 4, 5, 6, 7, 8}, aIm[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    alignas (16) float bRe[8] = {2, 2, 2, 2, 2, 2, 2, 2}, bIm[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    strata::details::complexMultiplyAccumulate (re, im, aRe, aIm, bRe, bIm, 0);
    EXPECT_EQ (re[0], 1.0f);
    strata::details::complexMultiplyAccumulate (re, im, aRe, aIm, bRe, bIm, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (re[i], 1.0f + aRe[i] * bRe[i] - aIm[i] * bIm[i]);
        EXPECT_FLOAT_EQ (im[i], aRe[i] * bIm[i] + aIm[i] * bRe[i]);
    }
    EXPECT_EQ (re[5], 1.0f);

    float out[7] = {9, 9, 9, 9, 9, 9, 9};
    strata::details::sum (out, aRe, nullptr, 7);
    EXPECT_EQ (out[0], 9.0f);
    strata::details::sum (out, aRe, bRe, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (out[i], aRe[i] + 2.0f);
}

namespace
{
// A far-tail worker that runs only when told to, standing in for a background thread that the
// system keeps from running.
class ManualWorker : public DoubleConvolver
{
public:
    bool asleep = false;

protected:
    void startTailJob() noexcept override
    {
        if (!asleep)
            runTailJobs();
    }
};
} // namespace

TEST (Convolver, FarTailNotReadyInTimeIsLeftOutNotWaitedFor)
{
    // Tail blocks of 64: hand-over k ends tail block k. The worker sleeps through some hand-overs.
    // A far tail missing when it falls due leaves its tail block without the far part (IR samples
    // from 2T on); a block handed over while all three slots are busy reaches the worker as
    // silence. The worker's history stays in step either way, so everything else is exact.
    constexpr int T = 64;
    struct Case
    {
        int firstAsleep, handOversAsleep;
        std::vector<int> blocksWithoutFarTail, blocksTakenAsSilence;
        int lateCount;
    };
    const Case cases[] = {
        {2, 1, {4}, {}, 1},
        {2, 5, {4, 5, 6, 7, 8}, {5, 6, 7}, 8},
    };

    const auto h = randomSignal (1000, 21);
    const auto x = randomSignal (20 * T, 22);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("asleep for " + std::to_string (c.handOversAsleep) + " hand-overs");
        ManualWorker convolver;
        convolver.init (16, T, h.data(), (int)h.size());
        std::vector<float> y (x.size());
        for (size_t done = 0; done < x.size(); done += 16)
        {
            const int handOver = (int)(done / T); // the one this call ends with, if any
            convolver.asleep = handOver >= c.firstAsleep && handOver < c.firstAsleep + c.handOversAsleep;
            convolver.process (x.data() + done, y.data() + done, 16);
        }
        EXPECT_EQ (convolver.getLateTailCount(), c.lateCount);

        auto heard = x; // the input as the far stage took it
        for (int block : c.blocksTakenAsSilence)
            std::fill (heard.begin() + block * T, heard.begin() + (block + 1) * T, 0.0f);
        int failures = 0;
        for (size_t n = 0; n < x.size(); ++n)
        {
            const int block = (int)(n / T);
            const bool farPlayed = std::find (c.blocksWithoutFarTail.begin(), c.blocksWithoutFarTail.end(), block) ==
                                   c.blocksWithoutFarTail.end();
            double expected = 0.0;
            for (size_t k = 0; k <= n && k < h.size(); ++k)
            {
                if (k < 2 * T)
                    expected += (double)h[k] * x[n - k];
                else if (farPlayed)
                    expected += (double)h[k] * heard[n - k];
            }
            if (std::abs (expected - y[n]) > 1.0e-4 && ++failures <= 5)
                ADD_FAILURE() << "sample " << n << ": " << y[n] << " instead of " << expected;
        }
        EXPECT_EQ (failures, 0);
    }
}

TEST (Convolver, BackgroundThreadRunsAtRealtimePriorityWhereGranted)
{
    const auto h = randomSignal (4000, 23);
    const auto x = randomSignal (6000, 24);
    {
        Convolver convolver;
        EXPECT_EQ (convolver.hasRealtimeThread(), nacre::test::systemGrantsRealtime());
    }

    // Refused, the far tail runs on an ordinary thread all the same.
    const nacre::test::RealtimeRefused refused;
    ASSERT_FALSE (nacre::test::systemGrantsRealtime());
    Convolver convolver;
    EXPECT_FALSE (convolver.hasRealtimeThread());
    convolver.init (16, 256, h.data(), (int)h.size());
    const auto y = convolveInCalls (convolver, x, 0, 25);
    expectDirectConvolution (h, x, y, positionsToCheck (x.size(), 256, 25));
}

TEST (Convolver, BackgroundJobsAcrossManyHandOversAndDestruction)
{
    // A tiny tail gives a hand-over every 32 samples; the thread sanitizer build checks the
    // hand-over between the audio thread and the worker.
    const auto h = randomSignal (4000, 16);
    const auto x = randomSignal (30000, 17);
    for (int round = 0; round < 3; ++round)
    {
        Convolver convolver;
        convolver.init (16, 32, h.data(), (int)h.size());
        const auto y = convolveInCalls (convolver, x, 0, 18 + (unsigned)round);
        expectDirectConvolution (h, x, y, positionsToCheck (x.size(), 32, 19));
        // Destroyed with a job possibly still running.
        std::vector<float> scratch (64);
        convolver.process (x.data(), scratch.data(), 64);
    }

    // In real time, given the time a tail block lasts, the worker is never late.
    Convolver convolver;
    convolver.init (16, 32, h.data(), (int)h.size());
    std::vector<float> y (x.size());
    auto next = callLengths (-32, 26);
    for (size_t done = 0; done < x.size();)
    {
        for (int waited = 0; waited < 20000 && convolver.tailJobsPending(); ++waited)
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        const int n = (int)std::min<size_t> ((size_t)next(), x.size() - done);
        convolver.process (x.data() + done, y.data() + done, n);
        done += (size_t)n;
    }
    EXPECT_EQ (convolver.getLateTailCount(), 0);
    expectDirectConvolution (h, x, y, positionsToCheck (x.size(), 32, 27));
}
