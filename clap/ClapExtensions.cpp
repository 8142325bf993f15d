// The extensions a host can ask of a plug-in instance, by id. A new extension adds its table in a
// file of its own, declares it in ClapExtensions.h and gets one row here.
#include "clap/ClapExtensions.h"

namespace nacre::clap
{
namespace
{
struct PluginExtension
{
    const char* id;
    const void* table;
};

const PluginExtension pluginExtensions[]{
    {CLAP_EXT_AUDIO_PORTS, &audioPortsExtension},
    {CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfigExtension},
    {CLAP_EXT_NOTE_PORTS, &notePortsExtension},
    {CLAP_EXT_PARAMS, &paramsExtension},
    {CLAP_EXT_STATE, &stateExtension},
    {CLAP_EXT_LATENCY, &latencyExtension},
    {CLAP_EXT_TAIL, &tailExtension},
    {CLAP_EXT_POSIX_FD_SUPPORT, &fdSupportExtension},
    {CLAP_EXT_TIMER_SUPPORT, &timerSupportExtension},
    {CLAP_EXT_GUI, &guiExtension},
};
} // namespace

const void* ClapPluginInstance::getExtension (const char* id) const
{
    for (const auto& extension : pluginExtensions)
        if (sameId (id, extension.id))
            return extension.table;
    return nullptr;
}

} // namespace nacre::clap
