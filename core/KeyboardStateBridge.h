#pragma once

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

// Carries the on-screen keyboard's notes to the audio thread and the block's notes back to the
// keyboard's display without the audio thread ever taking the keyboard state's lock, which the
// message thread holds while it plays.
class KeyboardStateBridge : private juce::MidiKeyboardState::Listener
{
public:
    // Milliseconds on a steady clock; tests give their own.
    using Clock = juce::uint32 (*)() noexcept;

    explicit KeyboardStateBridge (juce::MidiKeyboardState& stateToBridge,
                                  Clock clockToUse = juce::Time::getMillisecondCounter);
    ~KeyboardStateBridge() override;

    // Audio thread: notes the block's note and all-notes-off events for the display, then adds the
    // keyboard's pending events at the block's start. An empty block leaves them for the next one.
    // Note-ons played more than `maximumEventAgeMs` before the block are dropped (a pause in
    // processing would otherwise start them all at once); note-offs always arrive, however late.
    void processNextMidiBuffer (juce::MidiBuffer& midi, int numSamples) noexcept;

    // Message thread: shows in the keyboard state what the audio thread has seen. Only an open editor
    // shows the state, so its poll calls this; with no editor nothing runs, and the first poll of the
    // next one catches up.
    void updateDisplay();

    static constexpr juce::uint32 maximumEventAgeMs = 500;
    static constexpr int capacity = 512;

private:
    struct Event
    {
        juce::uint8 bytes[3];
        juce::uint32 time;
    };

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void push (const juce::MidiMessage& message, bool isNoteOff);

    juce::MidiKeyboardState& state;
    const Clock clock;

    juce::AbstractFifo fifo{capacity};
    std::array<Event, capacity> events{};
    // Note-offs that found the queue full, per channel: sent after the queue's events, never lost.
    std::atomic<juce::uint64> overflowNoteOffs[16][2];

    // Per channel, the notes the audio thread has seen on, and the channels it saw all notes off on.
    std::atomic<juce::uint64> notesOn[16][2];
    std::atomic<juce::uint32> allNotesOffChannels{0};
    juce::uint64 notesShown[16][2]{};
};
