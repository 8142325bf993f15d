#pragma once

// What the benchmarks that load the CLAP module share: a settings folder of their own (BenchSupport.h), a
// host that offers no extensions, and the module's entry and factory.
#include "BenchSupport.h"
#include "clap/ClapAbi.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace nacre::bench
{

// Without a thread-check extension the plug-in takes every call as coming from the right thread,
// which holds in a benchmark: its one thread is both the main and the audio thread.
inline clap::clap_host_t makeHost (const char* name)
{
    clap::clap_host_t host{};
    host.clap_version = {1, 2, 0};
    host.name = name;
    host.vendor = "";
    host.url = "";
    host.version = "1";
    host.get_extension = [] (const clap::clap_host_t*, const char*) -> const void* { return nullptr; };
    host.request_restart = [] (const clap::clap_host_t*) {};
    host.request_process = [] (const clap::clap_host_t*) {};
    host.request_callback = [] (const clap::clap_host_t*) {};
    return host;
}

// The module loaded and its entry initialised, as a host does; closed again at the end.
class LoadedModule
{
public:
    explicit LoadedModule (const char* path)
    {
        handle = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            std::printf ("cannot load %s\n", path);
            return;
        }
        const auto* found = static_cast<const clap::clap_plugin_entry_t*> (::dlsym (handle, "clap_entry"));
        if (found == nullptr || !found->init (path))
            return;
        entry = found;
        factory = static_cast<const clap::clap_plugin_factory_t*> (entry->get_factory (clap::CLAP_PLUGIN_FACTORY_ID));
    }

    ~LoadedModule()
    {
        if (entry != nullptr)
            entry->deinit();
        if (handle != nullptr)
            ::dlclose (handle);
    }

    const char* pluginId() const { return factory->get_plugin_descriptor (factory, 0)->id; }

    void* handle = nullptr;
    const clap::clap_plugin_entry_t* entry = nullptr;
    const clap::clap_plugin_factory_t* factory = nullptr;
};

} // namespace nacre::bench
