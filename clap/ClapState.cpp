// The state extension: the processor's state blob through the host's streams.
#include "clap/ClapExtensions.h"

namespace nacre::clap
{
namespace
{
// A state blob beyond this is taken for a broken stream.
constexpr juce::int64 largestStateBytes = 256 * 1024 * 1024;

// The host reaches saving and loading only through these two functions; each turns the plugin
// pointer into its instance with from, gives false when that yields null, and otherwise returns
// what the instance reports.
bool stateSave (const clap_plugin_t* plugin, const clap_ostream_t* stream)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->saveState (stream);
}

bool stateLoad (const clap_plugin_t* plugin, const clap_istream_t* stream)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->loadState (stream);
}
} // namespace

// The fields go in the order the CLAP state table declares them: save first, then load.
const clap_plugin_state_t stateExtension{stateSave, stateLoad};

bool ClapPluginInstance::saveState (const clap_ostream_t* stream)
{
    // The CLAP state extension is called on the main thread, so a call from any other thread is
    // refused, as is one before initialisation or one with no write function to call.
    if (!initialised || stream == nullptr || stream->write == nullptr || !isMainThread())
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    auto* data = static_cast<const char*> (block.getData());
    uint64_t remaining = block.getSize();
    // The host may accept only part of what is offered, so the loop moves on by the count it
    // returns. For example, a 40000-byte state accepted 16384 bytes at a time takes writes of
    // 16384, 16384 and 7232. A count of zero or less, or one larger than was offered, fails the
    // save. An empty state writes nothing and succeeds.
    while (remaining > 0)
    {
        const auto written = stream->write (stream, data, remaining);
        if (written <= 0 || (uint64_t)written > remaining)
            return false;
        data += written;
        remaining -= (uint64_t)written;
    }
    return true;
}

bool ClapPluginInstance::loadState (const clap_istream_t* stream)
{
    if (!initialised || stream == nullptr || stream->read == nullptr || !isMainThread())
        return false;

    juce::MemoryBlock block;
    char chunk[16384];
    for (;;)
    {
        // A read of 0 ends the stream, and a negative one is an error.
        const auto read = stream->read (stream, chunk, sizeof (chunk));
        if (read == 0)
            break;
        // The size is checked before appending, so the block never grows past largestStateBytes.
        if (read < 0 || (uint64_t)read > sizeof (chunk) || (juce::int64)block.getSize() + read > largestStateBytes)
            return false;
        block.append (chunk, (size_t)read);
    }

    // An empty stream leaves the processor's state as it was.
    if (block.isEmpty())
        return false;

    // The processor's own parameter notifications during a load are not automation: the host
    // re-reads every value afterwards instead.
    ignorePluginChanges = true;
    // setStateInformation reports nothing, so success is assumed unless the restoreState hook is
    // set and says otherwise.
    bool restored = true;
    if (hooks.restoreState != nullptr)
        restored = hooks.restoreState (*processor, block.getData(), (int)block.getSize());
    else
        processor->setStateInformation (block.getData(), (int)block.getSize());
    ignorePluginChanges = false;

    // The host is asked to re-read parameter values and their text only after a restore that
    // succeeded.
    if (restored && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    return restored;
}

} // namespace nacre::clap
