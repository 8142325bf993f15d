// Xlib's declarations come with JUCE's only when asked for before its first inclusion.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "strata/gui/QueuedXEventPump.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

QueuedXEventPump::QueuedXEventPump()
{
    startTimer (kPeriodMs);
}

QueuedXEventPump::~QueuedXEventPump()
{
    stopTimer();
}

void QueuedXEventPump::timerCallback()
{
    handleQueuedEvents();
}

void QueuedXEventPump::handleQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();
    if (windowSystem == nullptr || symbols == nullptr || !windowSystem->isX11Available())
        return;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready: only what Xlib holds, without reading the connection or flushing.
        queued = symbols->xEventsQueued (display, QueuedAlready);
    }
    // What still waits on the connection wakes the host's loop itself. Only the display's handler
    // runs here: JUCE's message queue is never dispatched from inside one of its own callbacks.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (symbols->xConnectionNumber (display));
}

} // namespace strata
