#pragma once

#include <juce_core/juce_core.h>

namespace strata
{

// Starts one of the product's background threads that work to an audio deadline (the convolvers'
// far tails, the convolution engine's renders) at real-time priority where the system grants it:
// below the host's audio threads, above everything else. Where it is refused (no real-time limit
// for the user) the thread runs at the highest ordinary priority instead. False only when no
// thread could be started at all. Threads without a deadline start at normal priority instead.
inline bool startWithRealtimePriority (juce::Thread& thread)
{
    juce::Thread::RealtimeOptions options;
    options.priority = 1;
    return thread.startRealtimeThread (options) || thread.startThread (juce::Thread::Priority::highest);
}

} // namespace strata
