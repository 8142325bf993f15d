// Renders the bucket-brigade chorus, the echo and the phaser each alone offline and prints their cost per
// second of stereo audio.
#include "engine/BbdChorus.h"
#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr double seconds = 30.0;

// A 220 Hz tone, block by block, through render (left, right); returns the seconds it took.
template <typename Render> double timeRender (double sampleRate, float& sink, Render&& render)
{
    std::vector<float> left (blockSize), right (blockSize);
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
        render (left.data(), right.data());
        sink += left[0] + right[(size_t)blockSize - 1];
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void print (const char* what, double sampleRate, double elapsed)
{
    std::printf ("%s, stereo, %.1f kHz: %.1fx real time, %.2f ms per second of audio\n", what, sampleRate / 1000.0,
                 seconds / elapsed, 1000.0 * elapsed / seconds);
}
} // namespace

int main()
{
    float sink = 0.0f;

    // At 96 kHz the clock-tracking filters move on most samples; at 44.1 and 48 kHz they mostly rest at their ceiling.
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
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

            const double elapsed = timeRender (sampleRate, sink,
                                               [&] (float* left, float* right)
                                               {
                                                   // As the processor's chorus stage drives it.
                                                   chorus.beginBlock();
                                                   for (int i = 0; i < blockSize; ++i)
                                                       chorus.processFrame (left[i], right[i], left[i], right[i]);
                                               });
            const char* names[] = {"chorus mode I", "chorus mode II", "chorus mode I+II"};
            print (names[mode], sampleRate, elapsed);
        }

        // The echo and the phaser as the processor's heaviest patch runs them: on, half wet, with feedback.
        strata::LinearRamp mix, enable;
        mix.setValueWithoutRamp (0.5f);
        enable.setValueWithoutRamp (1.0f);

        auto echo = std::make_unique<EchoEffect>();
        echo->prepare (sampleRate);
        echo->setTempo (120.0);
        echo->setRate (0.7f, false);
        echo->setFeedback (0.7f);
        echo->setEnabled (true);
        echo->prepare (sampleRate);
        print ("echo", sampleRate,
               timeRender (sampleRate, sink,
                           [&] (float* left, float* right) { echo->process (left, right, blockSize, mix, enable); }));

        PhaserEffect phaser;
        phaser.setRate (0.5f);
        phaser.setFeedback (0.75f);
        phaser.prepare (sampleRate);
        print ("phaser", sampleRate,
               timeRender (sampleRate, sink,
                           [&] (float* left, float* right) { phaser.process (left, right, blockSize, mix, enable); }));
    }

    return sink == 12345.0f ? 1 : 0;
}
