/*
 * Fixed-storage note bookkeeping. BoundedMidiBuffer charges each event its bytes plus 6 against
 * the share set by reserve, and drops any event that would exceed it. NoteEndTracker appends notes
 * to live in note-on order and marks them on release. It turns released notes whose key bit is
 * clear into note ends queued in ended, and pushEnded sends that queue and empties it.
 */
#include "clap/ClapNotes.h"

#include <algorithm>

namespace nacre::clap
{

// Only eventBytes counts toward the share; extraBytes only enlarges the allocation.
void BoundedMidiBuffer::reserve (int eventBytes, int extraBytes)
{
    capacity = eventBytes;
    buffer.ensureSize ((size_t)(eventBytes + extraBytes));
    clear();
}

void BoundedMidiBuffer::add (const juce::uint8* data, int size, int sampleOffset) noexcept
{
    // A 3-byte note-on costs 9, so a share of 90 holds ten of them and the eleventh is dropped.
    const int cost = size + 6;
    if (used + cost > capacity)
        return;
    used += cost;
    buffer.addEvent (data, size, sampleOffset);
}

// Each event goes through add, so events beyond this buffer's share are lost, and the other buffer
// is emptied either way.
void BoundedMidiBuffer::takeAtStart (BoundedMidiBuffer& other) noexcept
{
    for (const auto metadata : other.buffer)
        add (metadata.data, metadata.numBytes, 0);
    other.clear();
}

void BoundedMidiBuffer::clear() noexcept
{
    buffer.clear();
    used = 0;
}

//==============================================================================
void NoteEndTracker::noteStarted (const clap_event_note_t& note, uint32_t time) noexcept
{
    if (note.note_id < 0 || note.key < 0 || note.key > 127)
        return;
    // Index 0 is the oldest note, since notes are appended and end keeps the order.
    if (liveCount == capacity)
        end (0, time);

    auto& entry = live[liveCount++];
    entry.noteId = note.note_id;
    entry.port = note.port_index;
    entry.channel = note.channel;
    entry.key = note.key;
    entry.released = false;
}

void NoteEndTracker::noteReleased (int32_t noteId, int16_t port, int16_t channel, int16_t key) noexcept
{
    const auto matches = [] (int32_t wanted, int32_t value) { return wanted < 0 || wanted == value; };
    for (int i = 0; i < liveCount; ++i)
    {
        auto& entry = live[i];
        if (matches (noteId, entry.noteId) && matches (port, entry.port) && matches (channel, entry.channel) &&
            matches (key, entry.key))
            entry.released = true;
    }
}

void NoteEndTracker::endSilentNotes (const uint64_t (&soundingKeys)[2], uint32_t time) noexcept
{
    // i is not advanced after end, because end shifts the next note into place i.
    for (int i = 0; i < liveCount;)
    {
        const int key = live[i].key;
        // The 0..127 check in noteStarted keeps the word index at 0 or 1. For key 70, the word is
        // 70 >> 6 = 1 and the bit is 70 & 63 = 6.
        const bool sounding = ((soundingKeys[key >> 6] >> (key & 63)) & 1u) != 0;
        if (live[i].released && !sounding)
            end (i, time);
        else
            ++i;
    }
}

void NoteEndTracker::end (int index, uint32_t time) noexcept
{
    const auto& note = live[index];
    // When the queue is full the note end is lost, but the note still leaves live.
    if (endedCount < capacity)
    {
        auto& event = ended[endedCount++];
        event = {};
        event.header = {sizeof (clap_event_note_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_END, 0};
        event.note_id = note.noteId;
        event.port_index = note.port;
        event.channel = note.channel;
        event.key = note.key;
        event.velocity = 0.0;
    }
    std::move (live + index + 1, live + liveCount, live + index);
    --liveCount;
}

void NoteEndTracker::pushEnded (const clap_output_events_t* out) noexcept
{
    // The queue empties even when out cannot take events.
    if (out != nullptr && out->try_push != nullptr)
        for (int i = 0; i < endedCount; ++i)
            out->try_push (out, &ended[i].header);
    endedCount = 0;
}

void NoteEndTracker::clear() noexcept
{
    liveCount = 0;
    endedCount = 0;
}

} // namespace nacre::clap
