/*
 * Passes notes between the on-screen keyboard state and the audio thread. Keyboard presses arrive
 * through the listener callbacks and are queued in a lock-free FIFO. Note-offs that find the FIFO
 * full are kept as bits instead. Each block, the audio thread records which notes are on in atomic
 * bitmasks, two 64-bit words per channel, and then appends the queued events and the spilled
 * note-offs. On the message thread, updateDisplay replays the differences between those bitmasks
 * and the last state it showed into the keyboard state. A thread-local flag stops those replayed
 * notes from being queued again.
 */
#include "core/KeyboardStateBridge.h"

namespace
{
// Set while the display is updated: the state then reports notes that must not travel back.
thread_local bool updatingDisplay = false;
} // namespace

// The atomic arrays have no initialisers in their declarations, so each word is zeroed here. The
// listener is added last, so no callback ever sees an unzeroed word.
KeyboardStateBridge::KeyboardStateBridge (juce::MidiKeyboardState& stateToBridge, Clock clockToUse)
    : state (stateToBridge), clock (clockToUse)
{
    for (auto& channel : notesOn)
        for (auto& word : channel)
            word.store (0);
    for (auto& channel : overflowNoteOffs)
        for (auto& word : channel)
            word.store (0);
    state.addListener (this);
}

KeyboardStateBridge::~KeyboardStateBridge()
{
    // Removing the listener stops the state from calling into a destroyed bridge.
    state.removeListener (this);
}

void KeyboardStateBridge::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (!updatingDisplay)
        push (juce::MidiMessage::noteOn (channel, note, velocity), false);
}

void KeyboardStateBridge::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (!updatingDisplay)
        push (juce::MidiMessage::noteOff (channel, note), true);
}

void KeyboardStateBridge::push (const juce::MidiMessage& message, bool isNoteOff)
{
    // The state calls its listeners under its own lock, so pushes never overlap. Room is kept for
    // note-offs; one that finds the queue full all the same waits beside it, so that no note hangs.
    const int room = fifo.getFreeSpace();
    // Note-ons need at least 64 free slots, while note-offs need only one. This keeps the last
    // stretch of the queue for note-offs.
    if (room < 1 || (!isNoteOff && room < 64))
    {
        if (isNoteOff)
        {
            const auto* data = message.getRawData();
            const int note = data[1] & 0x7f;
            // The low nibble of the status byte is the 0–15 channel index. The note's top bit
            // picks the word and its low six bits pick the bit. For example, note 70 sets bit 6 of
            // word 1.
            overflowNoteOffs[data[0] & 0x0f][note >> 6].fetch_or ((juce::uint64)1 << (note & 63));
        }
        return;
    }

    const auto scope = fifo.write (1);
    auto& event = events[(size_t)(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    std::copy (message.getRawData(), message.getRawData() + 3, event.bytes);
    event.time = clock();
}

void KeyboardStateBridge::processNextMidiBuffer (juce::MidiBuffer& midi, int numSamples) noexcept
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        if (metadata.numBytes < 3)
            continue;
        const int kind = data[0] & 0xf0;
        const int channel = data[0] & 0x0f;
        const int note = data[1] & 0x7f;
        const auto bit = (juce::uint64)1 << (note & 63);
        auto& word = notesOn[channel][note >> 6];

        // A note-on with velocity 0 counts as a note-off. Controller 123 (all notes off) clears
        // both words of the channel and flags it for updateDisplay.
        if (kind == 0x90 && data[2] > 0)
            word.fetch_or (bit);
        else if (kind == 0x80 || kind == 0x90)
            word.fetch_and (~bit);
        else if (kind == 0xb0 && data[1] == 123)
        {
            notesOn[channel][0].store (0);
            notesOn[channel][1].store (0);
            allNotesOffChannels.fetch_or (1u << channel);
        }
    }

    // With no samples, the queue and the spilled note-offs are left for the next block.
    if (numSamples <= 0)
        return;

    const auto now = clock();
    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach (
        [&] (int index)
        {
            const auto& event = events[(size_t)index];
            const bool isNoteOn = (event.bytes[0] & 0xf0) == 0x90 && event.bytes[2] > 0;
            // The age is an unsigned difference, so it stays correct when the millisecond counter
            // wraps. Note-offs pass whatever their age.
            if (!isNoteOn || now - event.time <= maximumEventAgeMs)
                midi.addEvent (event.bytes, 3, 0);
        });

    // After the queue: these note-offs came when it was full, so later than all it held.
    for (int channel = 0; channel < 16; ++channel)
        for (int word = 0; word < 2; ++word)
        {
            if (overflowNoteOffs[channel][word].load (std::memory_order_relaxed) == 0)
                continue;
            // exchange takes and clears the word in one step, so a bit set during the loop waits
            // for the next block. notes &= notes - 1 drops the lowest set bit. For example, 0b1010
            // in word 1 sends notes 65 and then 67.
            for (auto notes = overflowNoteOffs[channel][word].exchange (0); notes != 0; notes &= notes - 1)
            {
                const juce::uint8 noteOff[3] = {(juce::uint8) (0x80 | channel),
                                                (juce::uint8) (word * 64 + __builtin_ctzll (notes)), 0};
                midi.addEvent (noteOff, 3, 0);
            }
        }
}

void KeyboardStateBridge::updateDisplay()
{
    updatingDisplay = true;

    // Handling all-notes-off first clears the display for that channel before the current bitmask
    // is compared.
    const auto allOff = allNotesOffChannels.exchange (0);
    for (int channel = 0; channel < 16; ++channel)
    {
        if ((allOff & (1u << channel)) != 0)
        {
            state.processNextMidiEvent (juce::MidiMessage::allNotesOff (channel + 1));
            notesShown[channel][0] = notesShown[channel][1] = 0;
        }

        for (int word = 0; word < 2; ++word)
        {
            const auto seen = notesOn[channel][word].load();
            // Only changed bits produce events. For example, if shown is 0b0110 and seen is
            // 0b0011, changed is 0b0101: bit 0 is on in seen, so note 0 is turned on, and bit 2 is
            // off, so note 2 is turned off.
            for (auto changed = seen ^ notesShown[channel][word]; changed != 0; changed &= changed - 1)
            {
                const int bit = __builtin_ctzll (changed);
                const int note = word * 64 + bit;
                if ((seen >> bit) & 1)
                    state.processNextMidiEvent (juce::MidiMessage::noteOn (channel + 1, note, (juce::uint8)127));
                else
                    state.processNextMidiEvent (juce::MidiMessage::noteOff (channel + 1, note));
            }
            notesShown[channel][word] = seen;
        }
    }

    updatingDisplay = false;
}
