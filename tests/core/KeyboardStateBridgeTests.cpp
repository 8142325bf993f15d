#include "core/KeyboardStateBridge.h"
#include "core/OpalProcessor.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
std::vector<juce::MidiMessage> messagesOf (const juce::MidiBuffer& midi)
{
    std::vector<juce::MidiMessage> messages;
    for (const auto metadata : midi)
        messages.push_back (metadata.getMessage());
    return messages;
}

// Holds the keyboard state's lock from another thread for as long as it is told to: the state calls
// its listeners under that lock.
struct LockHoldingListener : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override
    {
        entered.signal();
        release.wait (30000);
        left = true;
    }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    juce::WaitableEvent entered, release;
    std::atomic<bool> left{false};
};

std::atomic<juce::uint32> testNow{0};
juce::uint32 testClock() noexcept
{
    return testNow.load();
}

// Plays a block's events on a table of sounding notes, as the voices would take them.
void play (const juce::MidiBuffer& midi, bool (&sounding)[16][128])
{
    for (const auto& message : messagesOf (midi))
    {
        if (message.isNoteOn())
            sounding[message.getChannel() - 1][message.getNoteNumber()] = true;
        else if (message.isNoteOff())
            sounding[message.getChannel() - 1][message.getNoteNumber()] = false;
    }
}

int countSounding (const bool (&sounding)[16][128])
{
    int count = 0;
    for (const auto& channel : sounding)
        for (const bool note : channel)
            count += note ? 1 : 0;
    return count;
}
} // namespace

TEST (KeyboardStateBridge, OnScreenNotesReachTheBlockOnce)
{
    juce::MidiKeyboardState state;
    KeyboardStateBridge bridge (state);

    state.noteOn (2, 60, 1.0f);
    state.noteOff (2, 60, 0.0f);

    juce::MidiBuffer midi;
    bridge.processNextMidiBuffer (midi, 0);
    EXPECT_TRUE (midi.isEmpty()) << "an empty block leaves the notes for the next one";

    bridge.processNextMidiBuffer (midi, 64);
    const auto messages = messagesOf (midi);
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_TRUE (messages[0].isNoteOn() && messages[0].getNoteNumber() == 60 && messages[0].getChannel() == 2);
    EXPECT_EQ (messages[0].getVelocity(), 127);
    EXPECT_TRUE (messages[1].isNoteOff() && messages[1].getNoteNumber() == 60);
    for (const auto metadata : midi)
        EXPECT_EQ (metadata.samplePosition, 0);

    midi.clear();
    bridge.processNextMidiBuffer (midi, 64);
    EXPECT_TRUE (midi.isEmpty());
}

TEST (KeyboardStateBridge, TheBlockNotesLightTheKeysWithoutEchoingBack)
{
    juce::MidiKeyboardState state;
    KeyboardStateBridge bridge (state);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 40, 0.5f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (3, 100, 0.5f), 1);
    midi.addEvent (juce::MidiMessage::noteOn (3, 41, 0.5f), 2);
    midi.addEvent (juce::MidiMessage::noteOff (3, 41), 3);
    bridge.processNextMidiBuffer (midi, 64);
    EXPECT_FALSE (state.isNoteOn (3, 40)) << "the display follows on the message thread";

    bridge.updateDisplay();
    EXPECT_TRUE (state.isNoteOn (3, 40));
    EXPECT_TRUE (state.isNoteOn (3, 100));
    EXPECT_FALSE (state.isNoteOn (3, 41));

    // Showing the notes plays nothing back into the audio.
    juce::MidiBuffer next;
    bridge.processNextMidiBuffer (next, 64);
    EXPECT_TRUE (next.isEmpty());

    // All notes off also darkens the keys held on screen.
    state.noteOn (3, 50, 1.0f);
    next.clear();
    next.addEvent (juce::MidiMessage::allNotesOff (3), 0);
    bridge.processNextMidiBuffer (next, 64);
    bridge.updateDisplay();
    for (int note : {40, 50, 100})
        EXPECT_FALSE (state.isNoteOn (3, note)) << note;
}

TEST (KeyboardStateBridge, TheAudioThreadNeverWaitsForTheKeyboardStatesLock)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    LockHoldingListener holder;
    processor.keyboardState.addListener (&holder);

    // The message thread plays a key and stays inside the state's lock.
    std::thread player ([&] { processor.keyboardState.noteOn (1, 60, 1.0f); });
    ASSERT_TRUE (holder.entered.wait (60000));

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (holder.left.load()) << "the block had to wait until the lock was given up";

    holder.release.signal();
    player.join();
    processor.keyboardState.removeListener (&holder);
}

TEST (KeyboardStateBridge, NoteOffsArriveHoweverLateStaleNoteOnsDoNot)
{
    juce::MidiKeyboardState state;
    KeyboardStateBridge bridge (state, testClock);
    bool sounding[16][128]{};
    juce::MidiBuffer midi;

    testNow = 1000;
    state.noteOn (1, 60, 1.0f);
    bridge.processNextMidiBuffer (midi, 64);
    play (midi, sounding);
    ASSERT_TRUE (sounding[0][60]);

    // Processing pauses (the host stops, the machine stalls) while the key is let go and another is
    // tapped; when blocks come again, the note-off still ends the note and the stale tap never sounds.
    testNow = 1010;
    state.noteOff (1, 60, 0.0f);
    state.noteOn (1, 64, 1.0f);
    testNow = 1010 + KeyboardStateBridge::maximumEventAgeMs + 1;
    midi.clear();
    bridge.processNextMidiBuffer (midi, 64);
    play (midi, sounding);
    EXPECT_EQ (countSounding (sounding), 0);
    const auto messages = messagesOf (midi);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isNoteOff() && messages[0].getNoteNumber() == 60);

    // A note-on exactly at the age limit still sounds.
    state.noteOn (1, 67, 1.0f);
    testNow = testNow + KeyboardStateBridge::maximumEventAgeMs;
    midi.clear();
    bridge.processNextMidiBuffer (midi, 64);
    play (midi, sounding);
    EXPECT_TRUE (sounding[0][67]);
}

TEST (KeyboardStateBridge, NoteOffsThatFindTheQueueFullAreNotLost)
{
    juce::MidiKeyboardState state;
    KeyboardStateBridge bridge (state, testClock);
    testNow = 5000;

    // More notes held than the queue has room for while no block comes, then all let go.
    const int channels = KeyboardStateBridge::capacity / 128;
    for (int channel = 1; channel <= channels; ++channel)
        for (int note = 0; note < 128; ++note)
            state.noteOn (channel, note, 1.0f);
    for (int channel = 1; channel <= channels; ++channel)
        for (int note = 0; note < 128; ++note)
            state.noteOff (channel, note, 0.0f);

    bool sounding[16][128]{};
    juce::MidiBuffer midi;
    bridge.processNextMidiBuffer (midi, 64);
    play (midi, sounding);
    EXPECT_EQ (countSounding (sounding), 0);
    EXPECT_GT (midi.getNumEvents(), KeyboardStateBridge::capacity) << "every note-off came through";

    // Nothing is sent twice.
    midi.clear();
    bridge.processNextMidiBuffer (midi, 64);
    EXPECT_TRUE (midi.isEmpty());
}
