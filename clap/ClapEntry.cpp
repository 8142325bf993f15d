// The module's exported entry point, its factory and the descriptor of its one plug-in.
#include "clap/ClapPlugin.h"
#include "core/OpalProcessor.h"
#include "core/ProductInfo.h"

#include <cstring>

namespace nacre::clap
{
namespace
{
// The list ends in null, as the descriptor's features list must.
const char* const features[]{CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SYNTHESIZER,
                             CLAP_PLUGIN_FEATURE_STEREO, nullptr};

// The fields follow descriptor order: ABI version, id, name, vendor, URL, manual URL, support URL,
// version, description, features. Empty strings fill the fields with nothing to give.
const clap_plugin_descriptor_t descriptor{clapVersion,
                                          "com.Velmora.NACRE",
                                          nacre::pluginName,
                                          nacre::makerName,
                                          "",
                                          "https://www.velmora.example/nacre/manual",
                                          "https://www.velmora.example/support",
                                          nacre::versionString,
                                          "",
                                          features};

bool restoreProductState (juce::AudioProcessor& processor, const void* data, int size)
{
    // Returns false when the processor is not a StrataProcessor; otherwise it returns whatever
    // that processor's own restore reports.
    auto* product = dynamic_cast<StrataProcessor*> (&processor);
    return product != nullptr && product->restoreState (data, size);
}

void soundingProductKeys (juce::AudioProcessor& processor, uint64_t (&keys)[2])
{
    // For any other kind of processor, the keys are left as the caller passed them.
    if (auto* product = dynamic_cast<OpalProcessor*> (&processor))
        product->engine.getSoundingNotes (keys);
}

// These hooks for creation, state restore and sounding notes go to every instance the factory
// makes.
const ProcessorHooks productHooks{createPluginFilter, restoreProductState, soundingProductKeys};

uint32_t factoryPluginCount (const clap_plugin_factory_t* factory)
{
    // The module holds one plug-in, so index 0 is its only descriptor.
    return factory != nullptr ? 1u : 0u;
}

const clap_plugin_descriptor_t* factoryPluginDescriptor (const clap_plugin_factory_t* factory, uint32_t index)
{
    return factory != nullptr && index == 0 ? &descriptor : nullptr;
}

const clap_plugin_t* factoryCreatePlugin (const clap_plugin_factory_t* factory, const clap_host_t* host,
                                          const char* pluginId)
{
    // A missing host or id is refused, as is a host whose CLAP version isCompatible rejects,
    // before any instance is built.
    if (factory == nullptr || host == nullptr || pluginId == nullptr || !isCompatible (host->clap_version))
        return nullptr;
    if (std::strcmp (pluginId, descriptor.id) != 0)
        return nullptr;

    try
    {
        // The host sees the instance only through the clap_plugin_t this returns.
        return (new ClapPluginInstance (host, productHooks))->clapPlugin();
    }
    catch (...)
    {
        // An exception from building the instance must not cross the C interface, so the host gets
        // null instead.
        return nullptr;
    }
}

const clap_plugin_factory_t factory{factoryPluginCount, factoryPluginDescriptor, factoryCreatePlugin};

// JUCE is initialised per plug-in instance (reference-counted), so the module itself needs no set-up
// and may be initialised and released any number of times.
bool entryInit (const char*)
{
    return true;
}

void entryDeinit() {}

const void* entryGetFactory (const char* factoryId)
{
    // Only the plug-in factory is offered; any other id, or a null one, gets null.
    if (factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &factory;
    return nullptr;
}
} // namespace

// Returns the same descriptor the factory hands out, for use by code outside this file.
const clap_plugin_descriptor_t& pluginDescriptor()
{
    return descriptor;
}

} // namespace nacre::clap

// The entry is exported unmangled and visible by name, so a host's dlsym of clap_entry finds it.
extern "C" __attribute__ ((visibility ("default"))) const nacre::clap::clap_plugin_entry_t clap_entry{
    nacre::clap::clapVersion, nacre::clap::entryInit, nacre::clap::entryDeinit, nacre::clap::entryGetFactory};
