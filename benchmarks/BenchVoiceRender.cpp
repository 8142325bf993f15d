// Renders 32 sounding voices (saw + pulse + sub + noise, open resonant filter) at the internal rate of
// a 48 kHz host and prints the real-time factor of the voice render alone on every path the processor runs.
#include "engine/VoiceRender.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <string>
#include <utility>

namespace
{
constexpr float hostRate = 48000.0f;
// The internal rate is four times the host rate: 192,000 Hz for a 48 kHz host.
constexpr float internalRate = hostRate * 4.0f;
constexpr int numVoices = 32;
constexpr double seconds = 10.0;

struct Patch
{
    // Each parameter is held twice, as a float and as a byte, and both arrays reach the renderer
    // through VoiceModulation.
    float parameters[66]{};
    uint8_t parameterInts[66]{};

    void set (int index, float value)
    {
        parameters[index] = value;
        // The byte is the float truncated, so 9.0f gives 9.
        parameterInts[index] = (uint8_t)value;
    }
};

double run (VoicePath path, const char* name)
{
    // As the engine renders: decaying states would otherwise crawl through denormals.
    const juce::ScopedNoDenormals noDenormals;
    Patch patch;
    const float defaults[66] = {0, 0, 0, 0,  0, 5, 5, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,   0, 10, 0, 1, 0,
                                0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 1, 0, 0,   0, 0,  0, 0, 0,
                                0, 0, 0, 1,  0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 120, 0, 32, 0, 0, 0};
    // Every slot gets its default first, and the lines below then override the ones this patch
    // needs.
    for (int i = 0; i < 66; ++i)
        patch.set (i, defaults[i]);
    patch.set (12, 1.0f); // pulse
    patch.set (13, 1.0f); // saw
    patch.set (14, 1.0f); // sub
    patch.set (15, 7.0f);
    patch.set (16, 4.0f); // noise
    patch.set (18, 9.0f); // cutoff nearly open
    patch.set (19, 6.0f); // resonance
    patch.set (10, 4.0f); // PWM from the LFO
    patch.set (11, 2.0f);
    patch.set (65, 5.0f);

    auto renderer = std::make_unique<VoiceRenderer>();
    renderer->prepare (internalRate);
    renderer->path = path;
    EngineLfo lfo;
    lfo.reset();
    lfo.prepare (internalRate);
    lfo.setRate (3.7f);
    // The voices live on the heap, with a separate list of pointers to them, which is the form
    // renderVoices takes.
    auto voices = std::make_unique<Voice[]> (numVoices);
    Voice* list[numVoices];
    VoiceModulation mod;
    mod.parameters = patch.parameters;
    mod.parameterInts = patch.parameterInts;
    mod.env1 = {1.0f, Envelope::decayCoefficient (3.0f, internalRate), 0.8f,
                Envelope::releaseCoefficient (3.0f, internalRate)};
    mod.env2 = mod.env1;
    for (int v = 0; v < numVoices; ++v)
    {
        auto& voice = voices[v];
        voice.reset();
        voice.prepare (internalRate, patch.parameters);
        voice.note = voice.env1Stage = 0;
        voice.note = 36 + v;
        voice.pitch = (float)voice.note;
        voice.gate = 1.0f;
        // Each voice starts as a fresh note in its attack with the gate held, one note number
        // above the previous voice, counting up from 36.
        voice.env1Stage = voice.env2Stage = Envelope::attackStart;
        voice.noteStart = true;
        voice.drift[2] = 1.0f;
        list[v] = &voice;
    }

    // The render runs in blocks of 16 internal samples, so 10 s at 192 kHz is 120,000 calls of
    // renderVoices.
    const int blocks = (int)(seconds * internalRate / 16);
    float sum[16];
    float sink = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        for (auto& s : sum)
            s = 0.0f;
        renderer->renderVoices (list, numVoices, mod, lfo, sum);
        // The LFO moves on once per block of 16, after the voices have read it.
        lfo.advance (false);
        // One sample of each block, cycling through the 16, is folded into sink and printed, so
        // the rendered output is used.
        sink += sum[b & 15];
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // The real-time factor is taken against the 10 s of audio. The ns figure divides the elapsed
    // time by 10 × 48,000 × 32 = 15,360,000 voice host-samples.
    const double factor = seconds / elapsed;
    std::printf ("%s: 32 voices at %.0f Hz internal (48 kHz host): %.1fx real time, %.1f ns per voice per host sample "
                 "(check %g)\n",
                 name, internalRate, factor, elapsed * 1.0e9 / (seconds * hostRate * numVoices), (double)sink);
    return factor;
}
} // namespace

// With a path's name as the argument ("scalar", "SSE2", "AVX2", "AVX-512") only that path runs.
int main (int argc, char** argv)
{
    // Each name is padded with spaces so the output lines up; the argument must match the part
    // before the first space.
    const std::pair<VoicePath, const char*> paths[] = {{VoicePath::scalar, "scalar  "},
                                                       {VoicePath::sse2, "SSE2    "},
                                                       {VoicePath::avx2, "AVX2    "},
                                                       {VoicePath::avx512, "AVX-512 "}};
    // Paths this machine cannot run are skipped. An argument that matches no name runs nothing,
    // and the program still exits 0.
    for (const auto& [path, name] : paths)
        if (VoiceRenderer::isSupported (path) &&
            (argc < 2 || std::string (name).substr (0, std::string (name).find (' ')) == argv[1]))
            run (path, name);
    return 0;
}
