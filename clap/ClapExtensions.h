#pragma once

// The plug-in extensions the module offers. Each extension lives in the file of its concern as a C
// table of trampolines onto ClapPluginInstance; ClapExtensions.cpp maps the host's extension ids to
// these tables.

#include "clap/ClapPlugin.h"

#include <cstring>

namespace nacre::clap
{

// ClapPorts.cpp
extern const clap_plugin_audio_ports_t audioPortsExtension;
extern const clap_plugin_audio_ports_config_t audioPortsConfigExtension;
extern const clap_plugin_note_ports_t notePortsExtension;
extern const clap_plugin_latency_t latencyExtension;
extern const clap_plugin_tail_t tailExtension;
// ClapParameters.cpp
extern const clap_plugin_params_t paramsExtension;
// ClapState.cpp
extern const clap_plugin_state_t stateExtension;
// ClapHostLoop.cpp
extern const clap_plugin_posix_fd_support_t fdSupportExtension;
extern const clap_plugin_timer_support_t timerSupportExtension;
// ClapGui.cpp
extern const clap_plugin_gui_t guiExtension;

// Fills one of the ABI's fixed-size text fields, cut to fit and always terminated.
template <size_t size> void copyText (char (&destination)[size], const juce::String& text)
{
    text.copyToUTF8 (destination, size);
}

// One of the host's extensions, or null when the host does not offer it.
template <typename Extension> const Extension* hostExtension (const clap_host_t* host, const char* id)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Extension*> (host->get_extension (host, id));
}

inline bool sameId (const char* a, const char* b)
{
    return a != nullptr && std::strcmp (a, b) == 0;
}

} // namespace nacre::clap
