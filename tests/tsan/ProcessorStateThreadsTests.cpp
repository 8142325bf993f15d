// The host saves the state on a thread of its own (an autosave) while the window changes locks,
// pages and the effects order and audio runs: under ThreadSanitizer any unguarded member shows.
#include "core/OpalProcessor.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
const juce::StringArray lockLists[] = {{"Bypass"}, {"VCF Frequency", "Bypass", "Hold"}, {}};

bool isOneOfTheLockTexts (const juce::String& text)
{
    for (const auto& names : lockLists)
        if (text == names.joinIntoString ("|"))
            return true;
    return text == "Volume||Bypass";
}
} // namespace

TEST (ProcessorStateThreads, StateSavedOnAnyThreadWhileTheWindowWritesAndAudioRuns)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    // A state load, as the host makes it on the message thread.
    juce::MemoryBlock loaded;
    {
        OpalProcessor source;
        source.setParameterLockText ("Volume||Bypass");
        source.page = 1;
        source.getStateInformation (loaded);
    }

    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            // As the plug-in wrappers run a block: never waiting for the lock a state load holds.
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            while (!done)
            {
                const juce::ScopedTryLock lock (processor.getCallbackLock());
                if (lock.isLocked() && !processor.isSuspended())
                    processor.processBlock (buffer, midi);
            }
        });

    std::atomic<int> saves{0};
    int unreadable = 0, strange = 0;
    std::thread host (
        [&]
        {
            while (!done)
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                ++saves;
                const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
                if (state == nullptr)
                {
                    ++unreadable;
                    continue;
                }
                const bool expected = isOneOfTheLockTexts (state->getStringAttribute ("ParameterLock")) &&
                                      juce::isPositiveAndBelow (state->getIntAttribute ("Page"), 3) &&
                                      juce::isPositiveAndBelow (state->getIntAttribute ("Envelope"), 2);
                strange += expected ? 0 : 1;
            }
        });

    // The window: the lock menu, the page tabs, the envelope selector, the routing window, and now
    // and then a state load.
    const ModuleOrder::Order orders[] = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    for (int i = 0; i < 3000 || saves < 100; ++i)
    {
        processor.setLockedParameterNames (lockLists[i % 3]);
        processor.page = i % 3;
        processor.envelopePage = processor.envelopePage == 0 ? 1 : 0;
        processor.moduleOrder.store (orders[i % 2]);
        if (i % 500 == 0)
            processor.setStateInformation (loaded.getData(), (int)loaded.getSize());
        EXPECT_FALSE (processor.isParameterLocked ("Tune"));
    }

    done = true;
    host.join();
    audio.join();
    EXPECT_GT (saves, 0);
    EXPECT_EQ (unreadable, 0);
    EXPECT_EQ (strange, 0);
}
