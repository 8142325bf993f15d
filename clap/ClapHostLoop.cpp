// The host's main loop: JUCE's message queue driven through the host's file-descriptor or timer
// support, and the main-thread callbacks that tell the host about changed parameters and state.
#include "clap/ClapExtensions.h"
#include "clap/ClapGui.h"

#include <algorithm>

namespace nacre::clap
{
namespace
{
// How often JUCE's messages are dispatched when the host can only offer a timer.
constexpr uint32_t messageTimerPeriodMs = 15;

void fdSupportOnFd (const clap_plugin_t* plugin, int fd, uint32_t flags)
{
    if (auto* self = ClapPluginInstance::from (plugin))
        self->onFd (fd, flags);
}

void timerSupportOnTimer (const clap_plugin_t* plugin, clap_id timerId)
{
    if (auto* self = ClapPluginInstance::from (plugin))
        self->onTimer (timerId);
}
} // namespace

const clap_plugin_posix_fd_support_t fdSupportExtension{fdSupportOnFd};
const clap_plugin_timer_support_t timerSupportExtension{timerSupportOnTimer};

void ClapPluginInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (ignorePluginChanges.load())
        return;
    if (details.parameterInfoChanged)
        parameterInfoChanged = true;
    if (details.nonParameterStateChanged)
        stateChanged = true;
    if ((details.parameterInfoChanged || details.nonParameterStateChanged) && host != nullptr &&
        host->request_callback != nullptr && !isInsideProcessOrFlush())
        host->request_callback (host);
}

void ClapPluginInstance::onMainThread()
{
    if (!initialised)
        return;
    if (parameterInfoChanged.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_VALUES);
    if (stateChanged.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);
    if (fdsChanged.exchange (false))
        syncHostFds();
}

// JUCE's message queue (timers, asynchronous calls) runs on the host's main loop through the file
// descriptors JUCE registers, when the host can watch them.

void ClapPluginInstance::connectHostLoop()
{
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    syncHostFds();

    const bool hostWatchesFds =
        hostFdSupport != nullptr && hostFdSupport->register_fd != nullptr && hostFdSupport->unregister_fd != nullptr;
    if (!hostWatchesFds && hostTimerSupport != nullptr && hostTimerSupport->register_timer != nullptr &&
        hostTimerSupport->unregister_timer != nullptr)
    {
        clap_id timer = CLAP_INVALID_ID;
        if (hostTimerSupport->register_timer (host, messageTimerPeriodMs, &timer))
            messageTimer = timer;
    }
}

void ClapPluginInstance::disconnectHostLoop()
{
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    unregisterHostFds();
    if (messageTimer != CLAP_INVALID_ID)
        hostTimerSupport->unregister_timer (host, messageTimer);
    messageTimer = CLAP_INVALID_ID;
}

void ClapPluginInstance::syncHostFds()
{
    if (hostFdSupport == nullptr || hostFdSupport->register_fd == nullptr || hostFdSupport->unregister_fd == nullptr)
        return;

    const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    for (auto fd : hostFds)
        if (std::find (wanted.begin(), wanted.end(), fd) == wanted.end())
            hostFdSupport->unregister_fd (host, fd);

    std::vector<int> registered;
    for (auto fd : wanted)
    {
        const bool known = std::find (hostFds.begin(), hostFds.end(), fd) != hostFds.end();
        if (known || hostFdSupport->register_fd (host, fd, CLAP_POSIX_FD_READ))
            registered.push_back (fd);
    }
    hostFds = std::move (registered);
}

void ClapPluginInstance::unregisterHostFds()
{
    if (hostFdSupport != nullptr && hostFdSupport->unregister_fd != nullptr)
        for (auto fd : hostFds)
            hostFdSupport->unregister_fd (host, fd);
    hostFds.clear();
}

void ClapPluginInstance::fdCallbacksChanged()
{
    if (!initialised)
        return;
    if (isMainThread())
    {
        syncHostFds();
        return;
    }
    fdsChanged = true;
    if (host != nullptr && host->request_callback != nullptr)
        host->request_callback (host);
}

void ClapPluginInstance::onFd (int fd, uint32_t)
{
    if (initialised && std::find (hostFds.begin(), hostFds.end(), fd) != hostFds.end())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapPluginInstance::onTimer (clap_id timerId)
{
    // Without a host watching its file descriptors, or while the editor is open, JUCE's queue is
    // polled; its callbacks never block.
    const bool ours = timerId != CLAP_INVALID_ID &&
                      (timerId == messageTimer || (guiPart != nullptr && timerId == guiPart->pollTimer()));
    if (!initialised || !ours || !isMainThread())
        return;
    for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

} // namespace nacre::clap
