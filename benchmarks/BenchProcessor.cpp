// Renders the whole processor offline and prints its real-time factor.
#include "core/OpalProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr double seconds = 20.0;

    OpalProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int note = 0; note < 32; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + note, 0.8f), 0);

    const int blocks = (int) (seconds * sampleRate / blockSize);
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("processor 32 notes, 48 kHz, block 256: %.1fx real time (%.3f s for %.0f s)\n",
                 seconds / elapsed, elapsed, seconds);
    return 0;
}
