// Audio ports (one stereo or mono output, no input), audio-port configurations, the note port,
// latency and tail.
#include "clap/ClapExtensions.h"

#include <cmath>

namespace nacre::clap
{
namespace
{
// Configuration index 0 is stereo and index 1 is mono; the ids match the indices.
constexpr clap_id stereoConfigId = 0;
constexpr clap_id monoConfigId = 1;

uint32_t audioPortsCount (const clap_plugin_t* plugin, bool isInput)
{
    // The plug-in has one output port and no input port; a null plugin reports none.
    return ClapPluginInstance::from (plugin) != nullptr && !isInput ? 1u : 0u;
}

bool audioPortsGet (const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    auto* self = ClapPluginInstance::from (plugin);
    if (self == nullptr || isInput || index != 0 || info == nullptr)
        return false;

    // outputChannelCount gives 1 or 2, so the port type is mono or stereo.
    const auto channels = self->outputChannelCount();
    info->id = 0;
    copyText (info->name, self->outputPortName());
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = channels;
    info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // With no input port there is nothing to process in place.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

uint32_t audioPortsConfigCount (const clap_plugin_t* plugin)
{
    // Two configurations, stereo and mono, are offered.
    return ClapPluginInstance::from (plugin) != nullptr ? 2u : 0u;
}

bool audioPortsConfigGet (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config)
{
    // Any index above 1 is refused, as is a null result pointer.
    if (ClapPluginInstance::from (plugin) == nullptr || index > 1 || config == nullptr)
        return false;

    const bool mono = index == 1;
    config->id = mono ? monoConfigId : stereoConfigId;
    copyText (config->name, mono ? "Mono" : "Stereo");
    config->input_port_count = 0;
    config->output_port_count = 1;
    config->has_main_input = false;
    config->main_input_channel_count = 0;
    config->main_input_port_type = nullptr;
    config->has_main_output = true;
    config->main_output_channel_count = mono ? 1 : 2;
    config->main_output_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    return true;
}

bool audioPortsConfigSelect (const clap_plugin_t* plugin, clap_id configId)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->selectAudioPortsConfig (configId);
}

uint32_t notePortsCount (const clap_plugin_t* plugin, bool isInput)
{
    // One input note port and no output note port.
    return ClapPluginInstance::from (plugin) != nullptr && isInput ? 1u : 0u;
}

bool notePortsGet (const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_note_port_info_t* info)
{
    if (ClapPluginInstance::from (plugin) == nullptr || !isInput || index != 0 || info == nullptr)
        return false;

    info->id = 0;
    // Both dialects are taken; handleInputEvent turns CLAP notes into MIDI bytes and passes MIDI
    // events on.
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    copyText (info->name, "Notes");
    return true;
}

uint32_t latencyGet (const clap_plugin_t* plugin)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr ? self->latencySamples() : 0u;
}

uint32_t tailGet (const clap_plugin_t* plugin)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr ? self->tailSamples() : 0u;
}
} // namespace

// Constant tables of the trampolines above, one per extension, each taking its instance from the
// plugin pointer.
const clap_plugin_audio_ports_t audioPortsExtension{audioPortsCount, audioPortsGet};
const clap_plugin_audio_ports_config_t audioPortsConfigExtension{audioPortsConfigCount, audioPortsConfigGet,
                                                                 audioPortsConfigSelect};
const clap_plugin_note_ports_t notePortsExtension{notePortsCount, notePortsGet};
const clap_plugin_latency_t latencyExtension{latencyGet};
const clap_plugin_tail_t tailExtension{tailGet};

juce::String ClapPluginInstance::outputPortName() const
{
    // The processor's first output bus names the port; without a processor or bus the name is
    // "Output".
    if (processor != nullptr)
        if (auto* bus = processor->getBus (false, 0))
            return bus->getName();
    return "Output";
}

uint32_t ClapPluginInstance::outputChannelCount() const
{
    // Before init stereo is reported, the same layout init forces on the main output.
    if (processor == nullptr)
        return 2;
    // Any width other than one reads as two, e.g. a six-channel bus reports 2.
    return processor->getMainBusNumOutputChannels() == 1 ? 1u : 2u;
}

bool ClapPluginInstance::selectAudioPortsConfig (clap_id configId)
{
    // The layout may change only after init, while inactive, and on the main thread.
    if (!initialised || active || !isMainThread())
        return false;
    if (configId != stereoConfigId && configId != monoConfigId)
        return false;

    auto layout = processor->getBusesLayout();
    // A processor with no output bus has nothing to configure.
    if (layout.outputBuses.isEmpty())
        return false;
    layout.outputBuses.getReference (0) =
        configId == monoConfigId ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // The processor decides: a layout it rejects makes the selection fail.
    return processor->setBusesLayout (layout);
}

uint32_t ClapPluginInstance::latencySamples() const
{
    // A negative latency from the processor is reported as zero.
    return processor != nullptr ? (uint32_t)std::max (0, processor->getLatencySamples()) : 0u;
}

uint32_t ClapPluginInstance::tailSamples() const
{
    if (processor == nullptr)
        return 0;
    const auto seconds = processor->getTailLengthSeconds();
    // Zero, negative and NaN tails all give zero, since NaN fails the comparison.
    if (!(seconds > 0.0))
        return 0;
    // Seconds are rounded up to whole samples, e.g. 1.5 s at 48000 Hz gives 72000 and 0.00001 s at
    // 44100 Hz gives 1; huge or infinite tails stop at INT32_MAX.
    const auto samples = seconds * sampleRate;
    return samples >= (double)INT32_MAX ? (uint32_t)INT32_MAX : (uint32_t)std::ceil (samples);
}

} // namespace nacre::clap
