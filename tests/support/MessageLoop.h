#pragma once

// Runs this process's JUCE message loop for about the given time, as
// MessageManager::runDispatchLoopUntil does; that one exists only in JUCE builds with modal loops,
// and the product is built without them.

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp), also what its plug-in clients call.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace nacre::test
{

inline void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::currentTimeMillis() < end);
}

// Runs the message loop until the condition holds. The bound only keeps a broken build from hanging:
// timers, threads and child processes may wait that long for a core shared with other tests.
template <typename Condition> bool runMessageLoopUntil (Condition condition, int timeoutMs = 60000)
{
    const auto end = juce::Time::currentTimeMillis() + timeoutMs;
    while (!condition() && juce::Time::currentTimeMillis() < end)
        runMessageLoopFor (5);
    return condition();
}

} // namespace nacre::test
