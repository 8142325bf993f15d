// One plug-in instance: the clap_plugin_t table and the instance's life from init to destroy.
#include "clap/ClapExtensions.h"
#include "clap/ClapGui.h"
#include "strata/dsp/SampleRate.h"

#include <algorithm>
#include <cmath>

namespace nacre::clap
{
namespace
{
// Each trampoline turns the host's clap_plugin_t back into its instance with from(); a null plugin
// gives false, null, an error status or no call at all, so no member ever runs without an
// instance.
bool pluginInit (const clap_plugin_t* plugin)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->init();
}

void pluginDestroy (const clap_plugin_t* plugin)
{
    // Deleting runs the destructor, which undoes init and activate in its own order; a null plugin
    // deletes nothing.
    delete ClapPluginInstance::from (plugin);
}

bool pluginActivate (const clap_plugin_t* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->activate (sampleRate, minFrames, maxFrames);
}

void pluginDeactivate (const clap_plugin_t* plugin)
{
    if (auto* self = ClapPluginInstance::from (plugin))
        self->deactivate();
}

bool pluginStartProcessing (const clap_plugin_t* plugin)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->startProcessing();
}

void pluginStopProcessing (const clap_plugin_t* plugin)
{
    if (auto* self = ClapPluginInstance::from (plugin))
        self->stopProcessing();
}

void pluginReset (const clap_plugin_t* plugin)
{
    if (auto* self = ClapPluginInstance::from (plugin))
        self->reset();
}

clap_process_status pluginProcess (const clap_plugin_t* plugin, const clap_process_t* process)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr ? self->process (process) : CLAP_PROCESS_ERROR;
}

const void* pluginGetExtension (const clap_plugin_t* plugin, const char* id)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr ? self->getExtension (id) : nullptr;
}

void pluginOnMainThread (const clap_plugin_t* plugin)
{
    if (auto* self = ClapPluginInstance::from (plugin))
        self->onMainThread();
}
} // namespace

// Only the function table is filled here; the host, extensions and processor are not touched until
// init.
ClapPluginInstance::ClapPluginInstance (const clap_host_t* hostToUse, ProcessorHooks hooksToUse)
    : host (hostToUse), hooks (hooksToUse)
{
    plugin.desc = &pluginDescriptor();
    // from() casts this pointer back, so it must stay the instance's own address for the table's
    // whole life.
    plugin.plugin_data = this;
    plugin.init = pluginInit;
    plugin.destroy = pluginDestroy;
    plugin.activate = pluginActivate;
    plugin.deactivate = pluginDeactivate;
    plugin.start_processing = pluginStartProcessing;
    plugin.stop_processing = pluginStopProcessing;
    plugin.reset = pluginReset;
    plugin.process = pluginProcess;
    plugin.get_extension = pluginGetExtension;
    plugin.on_main_thread = pluginOnMainThread;
}

ClapPluginInstance::~ClapPluginInstance()
{
    // Deactivating first lets releaseResources run while the processor still exists.
    if (active)
        deactivate();

    // The editor goes before the processor it shows.
    guiPart.reset();

    // Only a successful init sets this flag, so the host loop, listener and play head exist only
    // then and are undone only then.
    if (initialised)
    {
        disconnectHostLoop();
        processor->removeListener (this);
        processor->setPlayHead (nullptr);
    }

    // The processor goes before the JUCE initialiser, so JUCE is still set up while the processor
    // and editor are destroyed.
    processor.reset();
    juceInitialiser.reset();
}

ClapPluginInstance* ClapPluginInstance::from (const clap_plugin_t* plugin) noexcept
{
    // The host's pointer is trusted as given: plugin_data is cast without any check beyond null.
    return plugin != nullptr ? static_cast<ClapPluginInstance*> (plugin->plugin_data) : nullptr;
}

bool ClapPluginInstance::isMainThread() const
{
    // A host without a thread check makes every thread count as the main thread.
    if (hostThreadCheck == nullptr || hostThreadCheck->is_main_thread == nullptr)
        return true;
    return hostThreadCheck->is_main_thread (host);
}

bool ClapPluginInstance::isInsideProcessOrFlush() const noexcept
{
    // process stores its own thread id for the length of the call and clears it at its end, so
    // this is true only on that thread during that call.
    return processOrFlushThread.load() == juce::Thread::getCurrentThreadId();
}

bool ClapPluginInstance::init()
{
    // A second init is refused rather than making a second processor.
    if (initialised)
        return false;

    // Every host extension is looked up before the thread check, because isMainThread needs
    // hostThreadCheck; any of them may come back null.
    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
    hostFdSupport = hostExtension<clap_host_posix_fd_support_t> (host, CLAP_EXT_POSIX_FD_SUPPORT);
    hostTimerSupport = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);

    if (!isMainThread())
        return false;

    // If the JUCE initialiser or the factory throws, both are dropped and init fails, leaving the
    // instance uninitialised.
    try
    {
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // The host's main thread is the message thread of every JUCE object in the module.
        if (hostThreadCheck != nullptr)
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        if (hooks.make != nullptr)
            processor.reset (hooks.make());
    }
    catch (...)
    {
        processor.reset();
        juceInitialiser.reset();
        return false;
    }

    // A missing make hook or one that returns null also fails init.
    if (processor == nullptr)
    {
        juceInitialiser.reset();
        return false;
    }

    // A main output of any width but two is forced to stereo, e.g. a mono default becomes stereo;
    // the host may pick mono later through the audio-ports configuration. The result of
    // setBusesLayout is not checked.
    auto layout = processor->getBusesLayout();
    if (layout.outputBuses.size() >= 1 && layout.getMainOutputChannels() != 2)
    {
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        processor->setBusesLayout (layout);
    }

    // The play head is a member of this instance; the destructor sets it back to null before the
    // processor goes.
    processor->setPlayHead (&playHead);
    // Before activate, sampleRate still holds its default of 44100 and 512 frames serve as a block
    // size.
    processor->setRateAndBufferSizeDetails (sampleRate, 512);
    buildParameterTable();
    processor->addListener (this);
    guiPart = std::make_unique<ClapGui> (*this);

    initialised = true;
    connectHostLoop();
    return true;
}

// minFrames is not used; only the maximum decides the chunk size.
bool ClapPluginInstance::activate (double rate, uint32_t, uint32_t maxFrames)
{
    if (!initialised || active || !isMainThread())
        return false;
    // A rate the DSP code rejects, or a maximum of zero frames, fails activation and changes
    // nothing.
    if (!strata::isUsableSampleRate (rate) || maxFrames == 0)
        return false;

    sampleRate = rate;
    // A host maximum of 65536 gives chunks of 8192; process then renders larger blocks in several
    // chunks.
    maxChunkFrames = std::min (maxFrames, largestChunk);
    processor->setRateAndBufferSizeDetails (rate, (int)maxChunkFrames);
    processor->prepareToPlay (rate, (int)maxChunkFrames);

    // Reserving two channels here lets renderChunk shrink to mono and back without allocating on
    // the audio thread.
    renderBuffer.setSize (2, (int)maxChunkFrames);
    renderBuffer.clear();
    midi.reserve (midiCapacityBytes, processorMidiHeadroomBytes);
    heldOverMidi.reserve (midiCapacityBytes, 0);
    // Notes tracked in an earlier activation are forgotten, so no stale note ends reach the host.
    noteEnds.clear();
    active = true;
    return true;
}

void ClapPluginInstance::deactivate()
{
    // Called off the main thread or while inactive, this does nothing.
    if (!active || !isMainThread())
        return;
    // Clearing processing as well makes process refuse calls until start_processing comes again
    // after a new activation.
    processing = false;
    active = false;
    processor->releaseResources();
}

bool ClapPluginInstance::startProcessing()
{
    // Processing can start only while active; stopping works in any state.
    if (!active)
        return false;
    processing = true;
    return true;
}

void ClapPluginInstance::stopProcessing()
{
    processing = false;
}

void ClapPluginInstance::reset()
{
    if (!initialised)
        return;
    // If the audio thread holds the callback lock, the reset is skipped rather than waiting for
    // it.
    const juce::ScopedTryLock lock (processor->getCallbackLock());
    if (lock.isLocked())
        processor->reset();
}

} // namespace nacre::clap
