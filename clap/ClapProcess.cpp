// Events and process: the host's transport as the processor's play head, the host's note, MIDI and
// parameter events placed at their samples, and the block rendered in chunks into the host's buffers.
#include "clap/ClapPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nacre::clap
{
namespace
{
// Parameter changes closer than this to the start of a chunk take effect at its start rather than
// splitting it into very short blocks.
constexpr uint32_t minimumSplitFrames = 16;

// Only parameter-value events split a chunk; notes and MIDI never do.
bool isParameterValueEvent (const clap_event_header_t& event)
{
    return event.space_id == CLAP_CORE_EVENT_SPACE_ID && event.type == CLAP_EVENT_PARAM_VALUE;
}
} // namespace

// Without a transport the play head has no position at all, and getPosition returns an empty
// optional for this block.
void ClapPlayHead::update (const clap_event_transport_t* transport, double sampleRate) noexcept
{
    rate = sampleRate;
    hasPosition = transport != nullptr;
    if (!hasPosition)
        return;

    const auto flags = transport->flags;
    // CLAP beat and second times are fixed-point, divided here by their factors into doubles.
    const auto beats = [] (clap_beattime t) { return (double)t / (double)CLAP_BEATTIME_FACTOR; };
    const auto seconds = [] (clap_sectime t) { return (double)t / (double)CLAP_SECTIME_FACTOR; };

    // Clearing the position each block stops a field the host no longer flags from carrying over
    // from an earlier block.
    position = {};
    // A tempo that is flagged but not finite and positive is left unset.
    if ((flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && std::isfinite (transport->tempo) && transport->tempo > 0.0)
        position.setBpm (transport->tempo);

    if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && transport->tsig_num > 0 && transport->tsig_denom > 0)
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature{transport->tsig_num, transport->tsig_denom});

    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        position.setPpqPosition (beats (transport->song_pos_beats));
        position.setPpqPositionOfLastBarStart (beats (transport->bar_start));
        position.setBarCount (transport->bar_number);
        if ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
            position.setLoopPoints (juce::AudioPlayHead::LoopPoints{beats (transport->loop_start_beats),
                                                                    beats (transport->loop_end_beats)});
    }

    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const auto time = seconds (transport->song_pos_seconds);
        position.setTimeInSeconds (time);
        // Samples are derived from seconds, e.g. 2.5 s at 48000 Hz gives 120000.
        position.setTimeInSamples ((int64_t)std::llround (time * rate));
    }

    position.setIsPlaying ((flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    position.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    position.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    // The block's start is kept so moveTo can place each chunk relative to it.
    blockStart = position;
}

void ClapPlayHead::moveTo (uint32_t samplesIntoBlock) noexcept
{
    if (!hasPosition)
        return;

    // Each move starts again from the block's start, so moves need not come in order.
    position = blockStart;
    // A stopped transport stays at the block's start for every chunk.
    if (samplesIntoBlock == 0 || !blockStart.getIsPlaying())
        return;

    // Elapsed time advances each timeline, e.g. 480 samples at 48000 Hz is 0.01 s, which at 120
    // bpm adds 0.02 beats.
    const double elapsed = samplesIntoBlock / rate;
    if (const auto ppq = blockStart.getPpqPosition())
        if (const auto bpm = blockStart.getBpm())
            position.setPpqPosition (*ppq + elapsed * *bpm / 60.0);
    if (const auto seconds = blockStart.getTimeInSeconds())
        position.setTimeInSeconds (*seconds + elapsed);
    if (const auto samples = blockStart.getTimeInSamples())
        position.setTimeInSamples (*samples + samplesIntoBlock);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    if (!hasPosition)
        return {};
    return position;
}

clap_process_status ClapPluginInstance::process (const clap_process_t* context)
{
    // The instance must be active and processing; otherwise the block is refused as an error.
    if (context == nullptr || !active || !processing.load())
        return CLAP_PROCESS_ERROR;

    // Marks this thread as the one inside process until the call returns.
    processOrFlushThread = juce::Thread::getCurrentThreadId();
    playHead.update (context->transport, sampleRate);

    const auto* events = context->in_events;
    const uint32_t eventCount =
        events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0u;
    const uint32_t frames = context->frames_count;

    clap_audio_buffer_t* output =
        context->audio_outputs != nullptr && context->audio_outputs_count > 0 ? &context->audio_outputs[0] : nullptr;

    uint32_t eventIndex = 0;
    uint32_t done = 0;
    // The loop runs at least once, so a call with zero frames still takes its events; that pass
    // renders nothing.
    do
    {
        // Chunks are at most maxChunkFrames long, e.g. 20000 frames with 8192-frame chunks render
        // 0 to 8192, 8192 to 16384 and 16384 to 20000.
        uint32_t chunkEnd = done + std::min (frames - done, maxChunkFrames);
        // The last chunk takes every remaining event, even those timed past the block's end.
        const bool lastChunk = chunkEnd >= frames;

        midi.clear();
        // addNoteEvent adds this to a note's offset so tracked note starts carry their time in the
        // whole block.
        chunkStart = done;
        // Notes of a call without frames have no sample of their own: they go to the next block's start.
        BoundedMidiBuffer* notes = &midi;
        if (frames == 0)
            notes = &heldOverMidi;
        else if (done == 0)
            midi.takeAtStart (heldOverMidi);

        while (eventIndex < eventCount)
        {
            const auto* event = events->get (events, eventIndex);
            if (event == nullptr)
            {
                ++eventIndex;
                continue;
            }
            // A later event is left for the chunk that holds it.
            if (event->time >= chunkEnd && !lastChunk)
                break;

            // Events out of order or beyond the block are placed at the nearest sample inside it.
            const auto time = frames == 0 ? 0u : std::clamp (event->time, done, frames - 1);
            // A parameter change well inside the chunk ends it, so the value takes effect at its sample.
            if (time >= done + minimumSplitFrames && time < chunkEnd && isParameterValueEvent (*event))
            {
                chunkEnd = time;
                break;
            }

            // The offset is relative to the chunk, e.g. time 300 in a chunk starting at 256 is
            // offset 44; the minimum keeps it inside a chunk shortened by a split.
            handleInputEvent (*event, frames == 0 ? 0 : (int)(std::min (time, chunkEnd - 1) - done), notes);
            ++eventIndex;
        }

        const uint32_t chunk = chunkEnd - done;
        if (chunk > 0)
        {
            // The play head is placed at the chunk's first sample before the processor asks for
            // it.
            playHead.moveTo (done);
            renderChunk (chunk);
            // Note ends are judged at the chunk's last sample.
            endSilentNotes (chunkEnd - 1);

            // The double path is taken only when the host gives no float buffers.
            if (output != nullptr && output->data32 == nullptr && output->data64 != nullptr)
                copyToDoubleOutput (*output, done, chunk);
            else if (output != nullptr && output->data32 != nullptr)
            {
                const int rendered = renderBuffer.getNumChannels();
                for (uint32_t channel = 0; channel < output->channel_count; ++channel)
                {
                    auto* destination = output->data32[channel];
                    if (destination == nullptr)
                        continue;
                    // A mono render fills both channels of a stereo port; ports wider than stereo get silence.
                    if (channel >= 2)
                        std::fill (destination + done, destination + chunkEnd, 0.0f);
                    else
                        std::memcpy (destination + done,
                                     renderBuffer.getReadPointer (std::min ((int)channel, rendered - 1)),
                                     sizeof (float) * chunk);
                }
                // No channel is marked constant, since each chunk writes real samples.
                output->constant_mask = 0;
            }
        }

        done = chunkEnd;
    } while (done < frames);

    // Changes the plug-in made itself are reported once per call, after every chunk is rendered.
    reportPluginChanges (context->out_events);
    // An event's time must lie inside its block, so a call without frames leaves them to the next.
    if (frames > 0)
        noteEnds.pushEnded (context->out_events);
    // Cleared so isInsideProcessOrFlush is false again once the call ends.
    processOrFlushThread = nullptr;
    return CLAP_PROCESS_CONTINUE;
}

void ClapPluginInstance::endSilentNotes (uint32_t time)
{
    // Without the hook or any tracked note there is nothing to end.
    if (hooks.soundingKeys == nullptr || noteEnds.trackedCount() == 0)
        return;
    // Two 64-bit words hold one bit for each of the 128 MIDI keys.
    uint64_t keys[2]{};
    hooks.soundingKeys (*processor, keys);
    noteEnds.endSilentNotes (keys, time);
}

// For a host that hands over only double buffers although the port does not offer them.
void ClapPluginInstance::copyToDoubleOutput (clap_audio_buffer_t& output, uint32_t start, uint32_t frames)
{
    // Converts the rendered floats to doubles, with the same mono-to-stereo copy and silence above
    // two channels as the float path.
    const int rendered = renderBuffer.getNumChannels();
    for (uint32_t channel = 0; channel < output.channel_count; ++channel)
    {
        auto* destination = output.data64[channel];
        if (destination == nullptr)
            continue;
        const auto* source = renderBuffer.getReadPointer (std::min ((int)channel, rendered - 1));
        for (uint32_t i = 0; i < frames; ++i)
            destination[start + i] = channel >= 2 ? 0.0 : (double)source[i];
    }
    output.constant_mask = 0;
}

void ClapPluginInstance::renderChunk (uint32_t frames)
{
    // The buffer takes the port's width of 1 or 2 channels; avoiding reallocation reuses the
    // storage reserved by activate.
    const int channels = (int)outputChannelCount();
    renderBuffer.setSize (channels, (int)frames, false, false, true);

    // If the callback lock is held elsewhere or the processor is suspended, the chunk is silence
    // rather than a wait on the audio thread.
    const juce::ScopedTryLock lock (processor->getCallbackLock());
    if (!lock.isLocked() || processor->isSuspended())
    {
        renderBuffer.clear();
        return;
    }

    auto* bypass = processor->getBypassParameter();
    // A bypass parameter at or above 0.5 counts as bypassed.
    if (bypass != nullptr && bypass->getValue() >= 0.5f)
        processor->processBlockBypassed (renderBuffer, midi.events());
    else
        processor->processBlock (renderBuffer, midi.events());
}

void ClapPluginInstance::handleInputEvent (const clap_event_header_t& event, int sampleOffset, BoundedMidiBuffer* notes)
{
    // Events from other event spaces are ignored.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    switch (event.type)
    {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE:
        // The size check comes before the event is read as the larger note type.
        if (notes != nullptr && event.size >= sizeof (clap_event_note_t))
            addNoteEvent (reinterpret_cast<const clap_event_note_t&> (event), sampleOffset, *notes);
        break;

    case CLAP_EVENT_PARAM_VALUE:
        // Parameter values apply even without a note buffer, so a flush still changes parameters.
        if (event.size >= sizeof (clap_event_param_value_t))
        {
            const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
            applyHostValue (change.param_id, change.value);
        }
        break;

    case CLAP_EVENT_MIDI:
        if (notes != nullptr && event.size >= sizeof (clap_event_midi_t))
        {
            const auto& message = reinterpret_cast<const clap_event_midi_t&> (event);
            // MIDI for any port but the first is dropped.
            if (message.port_index != 0)
                break;
            const auto status = message.data[0];
            // Running status, system-exclusive fragments and malformed data bytes are not MIDI we can place.
            if (status < 0x80 || status == 0xf0 || status == 0xf7)
                break;
            // The length follows the status byte, e.g. 0xC0 gives 2 so only data[1] is checked;
            // any data byte at or above 0x80 drops the whole event.
            const int length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
            for (int i = 1; i < length; ++i)
                if (message.data[i] >= 0x80)
                    return;
            notes->add (message.data, length, sampleOffset);
        }
        break;

    default:
        break;
    }
}

void ClapPluginInstance::addNoteEvent (const clap_event_note_t& note, int sampleOffset, BoundedMidiBuffer& notes)
{
    // Port -1 is accepted along with port 0.
    if (note.port_index != 0 && note.port_index != -1)
        return;
    // Channel and key may be -1; anything else out of MIDI range drops the event.
    if (note.channel < -1 || note.channel > 15 || note.key < -1 || note.key > 127)
        return;

    const auto velocityByte = [] (double velocity, int lowest)
    {
        if (!std::isfinite (velocity))
            velocity = 1.0;
        // A velocity of 0.5 gives lround(63.5), so 64; a non-finite velocity gives 127; note-ons
        // never go below 1.
        return (juce::uint8)juce::jlimit (lowest, 127, (int)std::lround (velocity * 127.0));
    };

    const auto type = note.header.type;
    if (type == CLAP_EVENT_NOTE_ON)
    {
        // A note-on needs a real key; -1 is meaningful only for releases.
        if (note.key < 0)
            return;
        // A channel of -1 plays on channel 0.
        const auto channel = (juce::uint8)std::max<int> (note.channel, 0);
        // A note-on of velocity 0 would read as a note-off in MIDI.
        const juce::uint8 bytes[]{(juce::uint8) (0x90 | channel), (juce::uint8)note.key,
                                  velocityByte (note.velocity, 1)};
        notes.add (bytes, 3, sampleOffset);
        noteEnds.noteStarted (note, chunkStart + (uint32_t)sampleOffset);
        return;
    }

    // The release goes to the note-end tracker for both note-offs and chokes.
    noteEnds.noteReleased (note.note_id, note.port_index, note.channel, note.key);
    // A channel of -1 covers all 16 channels, e.g. key 60 on channel -1 sends 16 note-offs.
    const int firstChannel = note.channel < 0 ? 0 : note.channel;
    const int lastChannel = note.channel < 0 ? 15 : note.channel;
    for (int channel = firstChannel; channel <= lastChannel; ++channel)
    {
        if (note.key >= 0)
        {
            const juce::uint8 bytes[]{(juce::uint8) (0x80 | channel), (juce::uint8)note.key,
                                      velocityByte (note.velocity, 0)};
            notes.add (bytes, 3, sampleOffset);
        }
        else
        {
            // A note-off or choke for every key of the channel: all notes off, or all sound off for a choke.
            const juce::uint8 bytes[]{(juce::uint8) (0xb0 | channel),
                                      (juce::uint8) (type == CLAP_EVENT_NOTE_CHOKE ? 120 : 123), 0};
            notes.add (bytes, 3, sampleOffset);
        }
    }
}

} // namespace nacre::clap
