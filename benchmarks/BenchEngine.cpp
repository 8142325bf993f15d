// Renders the voice engine offline and prints its real-time factor.
#include "engine/VoiceEngine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Wall time for seconds × rate / blockSize whole blocks; the output buffers are reused and never
// read. At 44.1 kHz, 20 × 44100 / 256 = 3445.3, so 3445 blocks are rendered, slightly under 20 s,
// while callers divide by the nominal seconds.
double renderSeconds (VoiceEngine& engine, float sampleRate, int blockSize, double seconds)
{
    std::vector<float> left ((size_t)blockSize), right ((size_t)blockSize);
    const int blocks = (int)(seconds * sampleRate / blockSize);
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
        engine.renderStereo (left.data(), right.data(), blockSize);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Sets a fixed patch, holds `notes` keys from MIDI note 36 upward, and times 20 s of rendering.
// With zero notes it measures the engine with nothing sounding.
void run (const char* label, float sampleRate, int notes, bool arpeggiate)
{
    constexpr int blockSize = 256;
    constexpr double seconds = 20.0;
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare (sampleRate);
    engine->setParameter (EngineParameter::ENVS, 10.0f);
    engine->setParameter (EngineParameter::ENVR, 5.0f);
    engine->setParameter (EngineParameter::VCAMODE, 1.0f);
    engine->setParameter (EngineParameter::DCOPULSE, 1.0f);
    engine->setParameter (EngineParameter::DCOSUB, 1.0f);
    engine->setParameter (EngineParameter::DCOSUBVOL, 5.0f);
    engine->setParameter (EngineParameter::VCFRES, 6.0f);
    engine->setParameter (EngineParameter::VCFFREQ, 6.0f);
    engine->setParameter (EngineParameter::DCOLFO, 2.0f);
    if (arpeggiate)
    {
        engine->setParameter (EngineParameter::ARPON, 1.0f);
        engine->setParameter (EngineParameter::ARPRATE, 10.0f);
    }
    // Status byte 0x90 is a note-on on channel 1 with velocity 100. Thirty-two notes span keys 36
    // to 67.
    for (int n = 0; n < notes; ++n)
    {
        const uint8_t noteOn[3]{0x90, (uint8_t)(36 + n), 100};
        engine->handleMidi (noteOn, true);
    }
    const double elapsed = renderSeconds (*engine, sampleRate, blockSize, seconds);
    // The internal rate is printed beside the host rate because the engine may render at a
    // different one.
    std::printf ("engine %s, %.0f kHz (internal %.0f kHz), block %d: %.1fx real time (%.3f s for %.0f s)\n", label,
                 sampleRate / 1000.0, engine->getInternalSampleRate() / 1000.0, blockSize, seconds / elapsed, elapsed,
                 seconds);
}
// The voice load the engine is sized for: 32 sounding voices with saw, pulse, sub-oscillator and
// noise through an open resonant filter, in host blocks of 256 samples.
void runFullVoiceLoad (float sampleRate)
{
    constexpr int blockSize = 256;
    constexpr double seconds = 20.0;
    constexpr int notes = 32;
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare (sampleRate);
    engine->setParameter (EngineParameter::ENVS, 10.0f);
    engine->setParameter (EngineParameter::VCAMODE, 1.0f);
    engine->setParameter (EngineParameter::DCOSAW, 1.0f);
    engine->setParameter (EngineParameter::DCOPULSE, 1.0f);
    engine->setParameter (EngineParameter::DCOSUB, 1.0f);
    engine->setParameter (EngineParameter::DCOSUBVOL, 6.0f);
    engine->setParameter (EngineParameter::DCONOISE, 4.0f);
    engine->setParameter (EngineParameter::VCFFREQ, 10.0f);
    engine->setParameter (EngineParameter::VCFRES, 7.0f);
    engine->setParameter (EngineParameter::DCOMOD, 2.0f);
    engine->setParameter (EngineParameter::DCOPWM, 4.0f);
    for (int n = 0; n < notes; ++n)
    {
        const uint8_t noteOn[3]{0x90, (uint8_t)(36 + n), 100};
        engine->handleMidi (noteOn, true);
    }
    const double elapsed = renderSeconds (*engine, sampleRate, blockSize, seconds);
    // For example, 0.5 s of work at 48 kHz gives 0.5e9 / (20 × 48000 × 32), about 16.3 ns per
    // voice per host sample.
    std::printf ("engine 32 voices saw+pulse+sub+noise, open resonant filter, %.1f kHz, block 256: %.1fx real time, "
                 "%.1f ns per voice per host sample\n",
                 sampleRate / 1000.0, seconds / elapsed, elapsed * 1.0e9 / (seconds * sampleRate * notes));
}

// 32 notes released under a long first envelope with the gate as amplifier: the voices count as sounding for
// the envelope's whole release, but their amplifier has finished some 50 ms after the keys went up.
void runReleased (float sampleRate)
{
    constexpr int blockSize = 256;
    constexpr double seconds = 5.0;
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare (sampleRate);
    engine->setParameter (EngineParameter::VCAMODE, 0.0f);
    engine->setParameter (EngineParameter::ENVS, 10.0f);
    engine->setParameter (EngineParameter::ENVR, 10.0f);
    engine->setParameter (EngineParameter::DCOPULSE, 1.0f);
    engine->setParameter (EngineParameter::DCONOISE, 4.0f);
    for (int n = 0; n < 32; ++n)
    {
        const uint8_t noteOn[3]{0x90, (uint8_t)(36 + n), 100};
        engine->handleMidi (noteOn, true);
    }
    // Half a second of rendering lets every voice start sounding before the keys are released.
    renderSeconds (*engine, sampleRate, blockSize, 0.5);
    for (int n = 0; n < 32; ++n)
    {
        // Status byte 0x80 is a note-off on channel 1.
        const uint8_t noteOff[3]{0x80, (uint8_t)(36 + n), 0};
        engine->handleMidi (noteOff, true);
    }
    const double elapsed = renderSeconds (*engine, sampleRate, blockSize, seconds);
    // Two 64-bit words, one bit per note; the sum of their set bits counts the notes still
    // sounding.
    uint64_t notes[2];
    engine->getSoundingNotes (notes);
    std::printf ("engine 32 notes released, gated amplifier under a long envelope release, %.0f kHz, block %d: %.1fx "
                 "real time (%d voices still counted as sounding at the end)\n",
                 sampleRate / 1000.0, blockSize, seconds / elapsed,
                 __builtin_popcountll (notes[0]) + __builtin_popcountll (notes[1]));
}
} // namespace

// With a host rate in Hz as the argument only the full voice load at that rate runs.
int main (int argc, char** argv)
{
    if (argc > 1)
    {
        // strtof returns 0 for a non-numeric argument, and that rate is passed on unchecked.
        runFullVoiceLoad (std::strtof (argv[1], nullptr));
        return 0;
    }
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        runFullVoiceLoad (rate);
    run ("silent", 48000.0f, 0, false);
    run ("32 notes", 48000.0f, 32, false);
    run ("32 notes", 96000.0f, 32, false);
    run ("32 notes", 44100.0f, 32, false);
    run ("arpeggio over 8 keys", 48000.0f, 8, true);
    runReleased (48000.0f);
    return 0;
}
