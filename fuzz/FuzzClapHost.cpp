/*
 * Makes one plug-in instance through the linked CLAP entry point and factory, for a host whose
 * callbacks do nothing. makePlugin runs once, through the function-local static in clapPlugin.
 * clapPlugin also activates and starts processing the first time it is asked to, and the instance
 * and its host last until the process ends.
 */
#include "fuzz/FuzzClapHost.h"

#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>

extern "C" const nacre::clap::clap_plugin_entry_t clap_entry;

namespace nacre::fuzz
{
using namespace nacre::clap;

namespace
{
// Answers only the params and state extensions, each with a static table of no-op callbacks so the
// returned pointers stay valid; any other id gets nullptr.
const void* hostExtension (const clap_host_t*, const char* id)
{
    static const clap_host_params_t params{[] (const clap_host_t*, uint32_t) {},
                                           [] (const clap_host_t*, clap_id, uint32_t) {}, [] (const clap_host_t*) {}};
    static const clap_host_state_t state{[] (const clap_host_t*) {}};
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &state;
    return nullptr;
}

FuzzClapPlugin makePlugin()
{
    // Runs first so that the process folder and environment are in place before the plug-in is
    // created.
    setUpProcess();
    // Static because the plug-in is handed the host's address and may call it for as long as the
    // plug-in lives.
    static clap_host_t host{};
    host.clap_version = {1, 2, 0};
    host.name = "Nacre fuzz host";
    host.vendor = "Velmora";
    host.url = "";
    host.version = "1.0";
    host.get_extension = hostExtension;
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t*) {};

    if (!clap_entry.init ("/nonexistent/NACRE.clap"))
        fail ("clap_entry.init failed");
    const auto* factory = static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        fail ("no plug-in factory");

    FuzzClapPlugin clap;
    clap.plugin = factory->create_plugin (factory, &host, factory->get_plugin_descriptor (factory, 0)->id);
    if (clap.plugin == nullptr || !clap.plugin->init (clap.plugin))
        fail ("the plug-in was not made");
    clap.state = static_cast<const clap_plugin_state_t*> (clap.plugin->get_extension (clap.plugin, CLAP_EXT_STATE));
    clap.params = static_cast<const clap_plugin_params_t*> (clap.plugin->get_extension (clap.plugin, CLAP_EXT_PARAMS));
    if (clap.state == nullptr || clap.params == nullptr)
        fail ("state or params extension missing");

    // An index whose info cannot be read is skipped, so parameterIds may hold fewer ids than count
    // reports.
    for (uint32_t i = 0; i < clap.params->count (clap.plugin); ++i)
    {
        clap_param_info_t info{};
        if (clap.params->get_info (clap.plugin, i, &info))
            clap.parameterIds.push_back (info.id);
    }
    return clap;
}
} // namespace

FuzzClapPlugin& clapPlugin (bool active)
{
    static FuzzClapPlugin clap = makePlugin();
    static bool activated = false;
    // Activation happens at most once; a later call with active false still returns the instance
    // already activated.
    if (active && !activated)
    {
        if (!clap.plugin->activate (clap.plugin, 48000.0, 1, 512) || !clap.plugin->start_processing (clap.plugin))
            fail ("the plug-in did not activate");
        activated = true;
    }
    return clap;
}

void checkClapParameters (const FuzzClapPlugin& clap)
{
    for (uint32_t i = 0; i < clap.parameterIds.size(); ++i)
    {
        clap_param_info_t info{};
        double value = 0.0;
        // Info is fetched again by index and the value read by the id it reports; a NaN fails
        // isfinite before the range test is reached.
        if (!clap.params->get_info (clap.plugin, i, &info) || !clap.params->get_value (clap.plugin, info.id, &value))
            fail ("a parameter could not be read");
        if (!std::isfinite (value) || value < info.min_value || value > info.max_value)
            fail ("a parameter value is outside its range");
    }
}

} // namespace nacre::fuzz
