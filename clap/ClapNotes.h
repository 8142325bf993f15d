#pragma once

// What the wrapper keeps of the host's notes between process calls, in memory reserved up front so
// the audio thread never allocates: MIDI held over to the next block, and the notes whose end the
// host waits to hear of.

#include "clap/ClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace nacre::clap
{

// A MIDI buffer with a fixed share of bytes: events beyond it are dropped rather than allocated.
class BoundedMidiBuffer
{
public:
    // Main thread: room for eventBytes of events, plus extraBytes that the buffer's reader may add
    // itself (each event costs its bytes plus 6 bytes of header).
    void reserve (int eventBytes, int extraBytes);

    void add (const juce::uint8* data, int size, int sampleOffset) noexcept;
    // Moves the events of another buffer to sample 0 of this one, as far as its share allows.
    void takeAtStart (BoundedMidiBuffer& other) noexcept;
    void clear() noexcept;

    bool isEmpty() const noexcept { return used == 0; }
    juce::MidiBuffer& events() noexcept { return buffer; }

private:
    juce::MidiBuffer buffer;
    int capacity = 0;
    int used = 0;
};

// The host's notes that carry a note id, from their note-on until their voices fall silent after the
// host released them; then they become note-end events for the host.
class NoteEndTracker
{
public:
    static constexpr int capacity = 256;

    // A note-on; notes without a note id or key are not tracked. When every place is taken, the
    // oldest note ends at once.
    void noteStarted (const clap_event_note_t& note, uint32_t time) noexcept;
    // A note-off or choke; -1 in any field matches every value.
    void noteReleased (int32_t noteId, int16_t port, int16_t channel, int16_t key) noexcept;
    // Ends every released note whose key no longer sounds: one bit per MIDI key in soundingKeys.
    void endSilentNotes (const uint64_t (&soundingKeys)[2], uint32_t time) noexcept;
    // Pushes the note ends gathered since the last call, in the order they happened.
    void pushEnded (const clap_output_events_t* out) noexcept;
    // Forgets every note (the host forgets its voices when it deactivates the plug-in).
    void clear() noexcept;

    int trackedCount() const noexcept { return liveCount; }

private:
    struct Note
    {
        int32_t noteId = -1;
        int16_t port = 0;
        int16_t channel = 0;
        int16_t key = 0;
        bool released = false;
    };

    void end (int index, uint32_t time) noexcept;

    Note live[capacity];
    int liveCount = 0;
    clap_event_note_t ended[capacity];
    int endedCount = 0;
};

} // namespace nacre::clap
