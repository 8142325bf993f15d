// The spring reverb's cost per second of audio at several host block sizes, fully wet at 48 kHz,
// in percent of one core: CPU time of every thread of the process (the far tail runs on
// background threads) and of the calling thread alone, each beside its cost at blocks of 256.
#include "engine/SpringReverbEffect.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace
{
double sampleRate = 48000.0;
constexpr double audioSeconds = 20.0;
constexpr int randomSizes = 0; // blocks of 1 to 512 samples, drawn anew for every call

double cpuSeconds (clockid_t clock)
{
    timespec t{};
    clock_gettime (clock, &t);
    return (double)t.tv_sec + 1.0e-9 * (double)t.tv_nsec;
}

struct Cost
{
    double allThreads = 0.0;
    double callingThread = 0.0;
};

Cost measure (int blockSize)
{
    const int preparedSize = blockSize == randomSizes ? 512 : blockSize;
    auto spring = std::make_unique<SpringReverbEffect>();
    // Far faster than real time, the far tail's worker would fall behind and its blocks be left
    // out; waiting for it keeps every run doing the whole work.
    spring->setRendersOffline (true);
    spring->prepare (sampleRate, preparedSize);
    spring->setPreDelay (0.1f);
    spring->setTone (0.4f);
    spring->prepare (sampleRate, preparedSize);
    strata::LinearRamp mix, enable;
    mix.setValueWithoutRamp (1.0f);
    enable.setValueWithoutRamp (1.0f);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::uniform_int_distribution<int> sizes (1, 512);
    std::vector<float> left (512), right (512);
    float checksum = 0.0f;

    auto run = [&] (double seconds)
    {
        const auto total = (long long)(seconds * sampleRate);
        for (long long done = 0; done < total;)
        {
            const int n = (int)std::min<long long> (blockSize == randomSizes ? sizes (rng) : blockSize, total - done);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t)i] = noise (rng);
                right[(size_t)i] = noise (rng);
            }
            spring->process (left.data(), right.data(), n, mix, enable);
            checksum += left[0];
            done += n;
        }
    };

    run (1.0); // first touches of the buffers and the background threads' start
    const double processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    run (audioSeconds);
    Cost cost{100.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart) / audioSeconds,
              100.0 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart) / audioSeconds};
    if (!std::isfinite (checksum))
        std::printf ("non-finite output\n");
    return cost;
}
} // namespace

// With a host rate in Hz as the argument, only blocks of 256 at that rate run, printed as a
// real-time factor.
int main (int argc, char** argv)
{
    if (argc > 1)
    {
        sampleRate = std::strtod (argv[1], nullptr);
        if (!(sampleRate >= 8000.0 && sampleRate <= 384000.0))
        {
            std::printf ("usage: BenchSpring [rate in Hz]\n");
            return 1;
        }
        const Cost cost = measure (256);
        std::printf ("spring reverb, fully wet, %.1f kHz, block 256: %.1fx real time (all threads), %.1fx (calling "
                     "thread)\n",
                     sampleRate / 1000.0, 100.0 / cost.allThreads, 100.0 / cost.callingThread);
        return 0;
    }

    std::printf ("spring reverb, fully wet, 48 kHz, %g s of audio per block size\n", audioSeconds);
    std::printf ("cost in percent of one core: all threads (x block 256) / calling thread (x block 256)\n\n");

    const Cost reference = measure (256);
    for (int blockSize : {1, 16, 32, 64, 256, randomSizes})
    {
        const Cost cost = blockSize == 256 ? reference : measure (blockSize);
        char name[32];
        if (blockSize == randomSizes)
            std::snprintf (name, sizeof (name), "1-512");
        else
            std::snprintf (name, sizeof (name), "%d", blockSize);
        std::printf ("block %6s  %7.3f%% (%5.2fx)  /  %7.3f%% (%5.2fx)\n", name, cost.allThreads,
                     cost.allThreads / reference.allThreads, cost.callingThread,
                     cost.callingThread / reference.callingThread);
    }
    return 0;
}
