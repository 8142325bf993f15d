// What a heavy patch costs through the plug-in as a host sees it: loads the built CLAP module, holds an
// eight-note chord with every effect switched on, renders a minute of stereo audio at 48 kHz in blocks
// of 256 and prints the real-time factor of the process calls alone, with the output's peak and RMS to
// show the render was real.
#include "ClapBenchSupport.h"
#include "tests/hosts/ClapInputEvents.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace nacre::clap;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;
constexpr double renderSeconds = 60.0;

// A chord spread over nearly three octaves, low and high voices together as a player would hold them.
constexpr int16_t chordKeys[] = {36, 43, 48, 52, 55, 60, 64, 67};

// The patch on top of the default one: polyphonic with a voice for every note of the chord (the default
// is monophonic), and every switch that brings in a part of the effect chain set to its maximum.
struct Setting
{
    const char* name;
    const char* text; // as the plug-in shows the value; null for the parameter's maximum
};

const Setting patch[] = {{"Monophonic", "off"},      {"Voices", "8"},           {"Chorus I", nullptr},
                         {"Chorus II", nullptr},     {"Drive Enable", nullptr}, {"Echo Enable", nullptr},
                         {"Spring Enable", nullptr}, {"Phaser Enable", nullptr}};

using nacre::test::InputEvents;

} // namespace

int main (int argc, char** argv)
{
    // Another build of the module may be named on the command line.
    const char* modulePath = argc > 1 ? argv[1] : NACRE_CLAP_PATH;

    const nacre::bench::IsolatedUserFolder folder;
    if (!folder.isValid())
        return 1;
    auto host = nacre::bench::makeHost ("render benchmark");
    const nacre::bench::LoadedModule module (modulePath);
    if (module.factory == nullptr)
        return 1;
    const auto* factory = module.factory;
    const char* id = module.pluginId();

    const auto* plugin = factory->create_plugin (factory, &host, id);
    if (plugin == nullptr || !plugin->init (plugin))
    {
        std::printf ("the instance failed to start\n");
        return 1;
    }
    const auto* params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    if (params == nullptr)
        return 1;

    // The first block sets the patch and strikes the chord; the rest carry no events.
    InputEvents firstBlock;
    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info_t info{};
        if (!params->get_info (plugin, i, &info))
            continue;
        for (const auto& setting : patch)
        {
            if (std::strcmp (info.name, setting.name) != 0)
                continue;
            double value = info.max_value;
            if (setting.text != nullptr && !params->text_to_value (plugin, info.id, setting.text, &value))
                continue;
            clap_event_param_value_t e{};
            e.header = {sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = info.id;
            e.cookie = info.cookie;
            e.note_id = -1;
            e.port_index = -1;
            e.channel = -1;
            e.key = -1;
            e.value = value;
            firstBlock.add (e);
        }
    }
    // A renamed parameter would quietly make the patch lighter than the figure claims.
    const auto settingsFound = firstBlock.list.size (&firstBlock.list);
    if (settingsFound != std::size (patch))
    {
        std::printf ("could set %u of the patch's %zu parameters\n", settingsFound, std::size (patch));
        return 1;
    }
    for (auto key : chordKeys)
        firstBlock.note (CLAP_EVENT_NOTE_ON, 0, key, 0.8);
    InputEvents noEvents;

    clap_output_events_t outEvents{};
    outEvents.try_push = [] (const clap_output_events_t*, const clap_event_header_t*) { return true; };

    if (!plugin->activate (plugin, sampleRate, blockSize, blockSize) || !plugin->start_processing (plugin))
    {
        std::printf ("the instance failed to activate\n");
        return 1;
    }

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[]{left.data(), right.data()};
    clap_audio_buffer_t output{};
    output.data32 = channels;
    output.channel_count = 2;

    clap_process_t context{};
    context.frames_count = blockSize;
    context.transport = nullptr;
    context.audio_outputs = &output;
    context.audio_outputs_count = 1;
    context.out_events = &outEvents;

    const auto blocks = (int64_t)std::ceil (renderSeconds * sampleRate / blockSize);
    std::chrono::steady_clock::duration processTime{};
    double peak = 0.0, sumOfSquares = 0.0;
    bool finite = true, failed = false;

    for (int64_t block = 0; block < blocks; ++block)
    {
        context.steady_time = block * blockSize;
        context.in_events = block == 0 ? &firstBlock.list : &noEvents.list;

        // Only the process call is timed; looking at the output is the benchmark's own cost.
        const auto start = std::chrono::steady_clock::now();
        const auto status = plugin->process (plugin, &context);
        processTime += std::chrono::steady_clock::now() - start;

        if (status == CLAP_PROCESS_ERROR)
            failed = true;
        for (const float* channel : channels)
            for (uint32_t i = 0; i < blockSize; ++i)
            {
                const float sample = channel[i];
                finite = finite && std::isfinite (sample);
                peak = std::max (peak, (double)std::abs (sample));
                sumOfSquares += (double)sample * (double)sample;
            }
    }

    const double renderedSeconds = (double)(blocks * blockSize) / sampleRate;
    const double wallSeconds = std::chrono::duration<double> (processTime).count();
    const double rms = std::sqrt (sumOfSquares / (double)(2 * blocks * blockSize));
    std::printf ("clap module render, %zu notes, effects on, %g kHz, block %u: real-time factor %.1fx\n",
                 std::size (chordKeys), sampleRate / 1000.0, blockSize, renderedSeconds / wallSeconds);
    std::printf ("%.0f s of audio in %.3f s of process calls; output peak %.3f, RMS %.3f\n", renderedSeconds,
                 wallSeconds, peak, rms);

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);

    // A silent or broken render would make the figure meaningless.
    if (failed)
        std::printf ("a process call failed\n");
    else if (!finite)
        std::printf ("the output is not finite\n");
    else if (peak < 1.0e-3)
        std::printf ("the output is silent\n");
    return failed || !finite || peak < 1.0e-3 ? 1 : 0;
}
