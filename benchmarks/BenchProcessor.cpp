// Renders the whole processor offline and prints its real-time factor.
#include "BenchSupport.h"
#include "core/OpalProcessor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <juce_events/juce_events.h>

namespace
{
// Only the block loop is timed; prepareToPlay and the MIDI set-up happen before the clock starts.
double renderSeconds (OpalProcessor& processor, double sampleRate, int blockSize, double seconds, int notes)
{
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The notes run upward from 36 and all start at sample 0 of the first block. Clearing the MIDI
    // buffer after that block sends no note-off, so they stay held for the whole render.
    for (int note = 0; note < notes; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + note, 0.8f), 0);

    // Only whole blocks are rendered: 20 s at 48 kHz in blocks of 256 is 3,750 blocks, and at 44.1
    // kHz truncation gives 3,445.
    const int blocks = (int)(seconds * sampleRate / blockSize);
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

// With a host rate in Hz as the argument only the whole processor at that rate runs.
int main (int argc, char** argv)
{
    // This is made before JUCE starts, so the settings, cache and news-feed environment it sets is
    // already in place for the processors made below.
    const nacre::bench::IsolatedUserFolder folder;
    if (!folder.isValid())
        return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 256;
    constexpr double seconds = 20.0;
    // A rate that is missing, not a number, or not above zero gives 0, and then every pass runs.
    const double onlyRate = argc > 1 ? std::strtod (argv[1], nullptr) : 0.0;

    if (onlyRate <= 0.0)
    {
        OpalProcessor processor;
        const double elapsed = renderSeconds (processor, 48000.0, blockSize, seconds, 32);
        std::printf ("processor defaults, 32 notes, 48 kHz, block 256: %.1fx real time (%.3f s for %.0f s)\n",
                     seconds / elapsed, elapsed, seconds);
    }

    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        // The comparison is exact, so an argument other than 44100, 48000 or 96000 runs none of
        // these passes.
        if (onlyRate > 0.0 && sampleRate != onlyRate)
            continue;
        // The heaviest patch: 32 voices, both chorus modes and all four effect modules.
        OpalProcessor processor;
        processor.monophonic->setValueNotifyingHost (0.0f);
        // Parameter values here are normalised, so 1.0 puts the voice count at the top of its
        // range.
        processor.voices->setValueNotifyingHost (1.0f);
        for (auto* on : {processor.chorusI, processor.chorusII, processor.driveEnable, processor.echoEnable,
                         processor.phaserEnable, processor.springEnable})
            on->setValueNotifyingHost (1.0f);
        processor.softClip = true;
        const double elapsed = renderSeconds (processor, sampleRate, blockSize, seconds, 32);
        std::printf ("whole processor, 32 voices, chorus, all four effects, %.1f kHz, block 256: %.1fx real time "
                     "(%.3f s for %.0f s)\n",
                     sampleRate / 1000.0, seconds / elapsed, elapsed, seconds);
    }
    return 0;
}
