#pragma once

#include <juce_events/juce_events.h>

namespace strata
{

// Hands the X events that Xlib already holds in its own queue to JUCE's handler of the display
// connection, every 15 ms while it lives. A VST3 host's run loop calls that handler only when the
// connection becomes readable, but a round trip of JUCE's own (a timer asking the server where
// the pointer is) reads every event that came before its reply into Xlib's queue: a button
// release read so would wait there until the next event arrives, so the end of a drag or a click
// would wait until the mouse moves again. The check makes no request to the server.
class QueuedXEventPump : private juce::Timer
{
public:
    static constexpr int kPeriodMs = 15;

    QueuedXEventPump();
    ~QueuedXEventPump() override;

private:
    void timerCallback() override;
    // The events Xlib holds, if any, handled now. They may delete the owner of the pump (a click
    // that closes a window), so this touches nothing of it.
    static void handleQueuedEvents();

    JUCE_DECLARE_NON_COPYABLE (QueuedXEventPump)
};

} // namespace strata
