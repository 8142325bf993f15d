// Cost of a 6 s stereo impulse response at 48 kHz convolved with zero latency, in percent of one
// core (CPU time of every thread of the process over the audio's duration), beside the same work
// done by zita-convolver when it is installed.
#include "strata/dsp/Convolver.h"

#if NACRE_HAVE_ZITA
#include <zita-convolver.h>
#endif

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// Six seconds at 48 kHz is 288000 taps per channel, the length both convolvers are given for each
// of the two responses.
constexpr int irLength = 6 * 48000;
constexpr double audioSeconds = 60.0;

// Reads a POSIX CPU-time clock as seconds. With the process clock it counts every thread's time,
// so a convolver's own worker threads are included; with the thread clock it counts only the
// caller's.
double cpuSeconds (clockid_t clock)
{
    timespec t{};
    clock_gettime (clock, &t);
    return (double)t.tv_sec + 1.0e-9 * (double)t.tv_nsec;
}

struct Cost
{
    double allThreads = 0.0;  // percent of one core
    double audioThread = 0.0; // percent of one core spent in the calling thread
};

// A decaying noise tail, like a reverb's.
std::vector<float> makeImpulseResponse (unsigned seed)
{
    // Fixed seeds make each run reproducible, and seeds 1 and 2 give different left and right
    // tails. The envelope exp (-3 i / N) falls to about 0.05 of its start by the last tap.
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    std::vector<float> ir (irLength);
    for (int i = 0; i < irLength; ++i)
        ir[(size_t)i] = noise (rng) * std::exp (-3.0f * (float)i / (float)irLength);
    return ir;
}

// Uniform noise in [-0.5, 0.5). main asks for 1 << 18 = 262144 samples, which divides evenly by
// each block size tried.
std::vector<float> makeInput (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> x ((size_t)length);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

template <typename ProcessBlock> Cost measure (int blockSize, ProcessBlock&& processBlock)
{
    // Integer division drops a partial block: at 1024, 2880000 / 1024 gives 2812 blocks. For that
    // reason the percentage below divides by the audio actually rendered (about 59.99 s), not by
    // audioSeconds.
    const int blocks = (int)(audioSeconds * sampleRate) / blockSize;
    const double processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    for (int b = 0; b < blocks; ++b)
        processBlock (b);
    const double seconds = (double)blocks * blockSize / sampleRate;
    // Percent of one core: for example, 0.6 s of CPU over 60 s of audio gives 1 %.
    return {100.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart) / seconds,
            100.0 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart) / seconds};
}

Cost runStrata (int blockSize, const std::vector<float>& left, const std::vector<float>& right,
                const std::vector<float>& input)
{
    // The convolution engine's sizes: head = block, tail = max (8192, 2 * head).
    const int tail = std::max (8192, 2 * blockSize);
    strata::Convolver l, r;
    l.init (blockSize, tail, left.data(), (int)left.size());
    r.init (blockSize, tail, right.data(), (int)right.size());
    std::vector<float> outL ((size_t)blockSize), outR ((size_t)blockSize);
    // The input is replayed cyclically. At block 256 it holds 1024 blocks, so b % period wraps
    // after 1024 calls.
    const int period = (int)input.size() / blockSize;

    float checksum = 0.0f;
    const auto cost = measure (blockSize,
                               [&] (int b)
                               {
                                   // Both channels take the same mono input.
                                   const float* in = input.data() + (size_t)(b % period) * (size_t)blockSize;
                                   l.process (in, outL.data(), blockSize);
                                   r.process (in, outR.data(), blockSize);
                                   // Summing one output sample per block keeps the results read,
                                   // and the sum exposes a non-finite result after the run.
                                   checksum += outL[0] + outR[0];
                               });
    if (!std::isfinite (checksum))
        std::printf ("non-finite output\n");
    return cost;
}

#if NACRE_HAVE_ZITA
// Returns false if zita cannot be configured or started, or if its output was not finite; the cost
// comes back through the reference.
bool runZita (int blockSize, std::vector<float>& left, std::vector<float>& right, const std::vector<float>& input,
              Cost& cost)
{
    // Smallest partition equal to the block: zita's zero-latency setup (its output for an impulse
    // starts in the same block).
    Convproc conv;
    // zita refuses partitions below its own minimum, so a smaller block is given that minimum
    // instead.
    const int minPart = std::max (blockSize, (int)Convproc::MINPART);
    if (conv.configure (2, 2, (uint32_t)irLength, (uint32_t)blockSize, (uint32_t)minPart, Convproc::MAXPART, 0.0f) != 0)
        return false;
    // Routes the left response from input 0 to output 0, and the right from input 1 to output 1.
    conv.impdata_create (0, 0, 1, left.data(), 0, irLength);
    conv.impdata_create (1, 1, 1, right.data(), 0, irLength);
    // zita's worker threads run the longer partitions; their CPU time shows only in the
    // all-threads figure.
    if (conv.start_process (0, SCHED_OTHER) != 0)
        return false;

    const int period = (int)input.size() / blockSize;
    float checksum = 0.0f;
    cost = measure (blockSize,
                    [&] (int b)
                    {
                        const float* in = input.data() + (size_t)(b % period) * (size_t)blockSize;
                        std::copy (in, in + blockSize, conv.inpdata (0));
                        std::copy (in, in + blockSize, conv.inpdata (1));
                        conv.process (true); // wait for late partitions, as the strata convolver does
                        checksum += conv.outdata (0)[0] + conv.outdata (1)[0];
                    });
    conv.stop_process();
    // Waits at most 2000 × 1 ms = 2 s for the workers to stop before cleanup.
    for (int tries = 0; tries < 2000 && !conv.check_stop(); ++tries)
        usleep (1000);
    conv.cleanup();
    return std::isfinite (checksum);
}
#endif
} // namespace

int main()
{
    auto left = makeImpulseResponse (1);
    auto right = makeImpulseResponse (2);
    const auto input = makeInput (1 << 18, 3);

    std::printf ("6 s stereo impulse response at 48 kHz, zero latency, %g s of audio per run\n", audioSeconds);
    std::printf ("cost in percent of one core (all threads / calling thread only)\n\n");
    std::printf ("%6s  %22s  %22s  %8s\n", "block", "strata::Convolver", "zita-convolver", "ratio");

    for (int blockSize : {64, 256, 1024})
    {
        const auto ours = runStrata (blockSize, left, right, input);
        char zitaText[64] = "not built";
        char ratioText[32] = "-";
#if NACRE_HAVE_ZITA
        Cost zita;
        if (runZita (blockSize, left, right, input, zita))
        {
            std::snprintf (zitaText, sizeof (zitaText), "%7.3f%% / %7.3f%%", zita.allThreads, zita.audioThread);
            // A ratio above 1 means strata::Convolver used more CPU over all threads than zita.
            std::snprintf (ratioText, sizeof (ratioText), "%.2fx", ours.allThreads / zita.allThreads);
        }
        else
            std::snprintf (zitaText, sizeof (zitaText), "failed to start");
#endif
        std::printf ("%6d  %7.3f%% / %7.3f%%  %22s  %8s\n", blockSize, ours.allThreads, ours.audioThread, zitaText,
                     ratioText);
    }
    return 0;
}
