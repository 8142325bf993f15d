// Renders the bucket-brigade chorus alone offline and prints its cost per second of stereo audio.
#include "engine/BbdChorus.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

int main()
{
    constexpr int blockSize = 256;
    constexpr double seconds = 30.0;

    std::vector<float> left (blockSize), right (blockSize);
    float sink = 0.0f;

    // At 96 kHz the clock-tracking filters move on most samples; at 48 kHz they mostly rest at their ceiling.
    for (const double sampleRate : {48000.0, 96000.0})
        for (int mode : {0, 1, 2})
        {
            BbdChorus chorus;
            chorus.prepare (blockSize, 2, sampleRate);
            chorus.setBlockOption (false);
            chorus.setStageCount (256);
            chorus.setPhaseOffset (1.0f);
            chorus.setDepth (0.5f);
            chorus.setToneCutoff (6020.0f);
            chorus.setMode (mode);
            chorus.setRate (0.5f);
            chorus.setModel (true);
            chorus.reset();

            const int blocks = (int)(seconds * sampleRate / blockSize);
            double phase = 0.0;
            const auto start = std::chrono::steady_clock::now();

            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    left[(size_t)i] = right[(size_t)i] = (float)(0.3 * std::sin (phase));
                    phase += 2.0 * 3.141592653589793 * 220.0 / sampleRate;
                }
                // As the processor's chorus stage drives it.
                chorus.beginBlock();
                for (int i = 0; i < blockSize; ++i)
                    chorus.processFrame (left[(size_t)i], right[(size_t)i], left[(size_t)i], right[(size_t)i]);
                sink += left[0] + right[(size_t)blockSize - 1];
            }

            const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            std::printf ("chorus mode %d, stereo, %.0f kHz: %.1fx real time, %.2f ms per second of audio\n", mode,
                         sampleRate / 1000.0, seconds / elapsed, 1000.0 * elapsed / seconds);
        }

    return sink == 12345.0f ? 1 : 0;
}
