// CLAP event lists through the CLAP wrapper's process call: notes, parameter values and modulation,
// gestures, transports, MIDI and events of unknown types, at any time in blocks of any length (zero
// included), with values as a careless host might send them. Every output sample must be finite and
// bounded.
#include "fuzz/FuzzClapHost.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cmath>

using namespace nacre::clap;

namespace
{
// The largest block, matching the maximum frame count clapPlugin activates with; frame counts are
// drawn from 0 to this, inclusive.
constexpr uint32_t maxFrames = 512;

// Holds events back to back for the plug-in's input event list, in 64-bit words so each event
// starts 8-byte aligned. The list's ctx points at this object, so it must not be copied or moved
// once made.
class EventList
{
public:
    EventList()
    {
        list.ctx = this;
        // Captureless lambdas convert to the function pointers the list needs; each finds its
        // EventList through ctx.
        list.size = [] (const clap_input_events_t* l) { return (uint32_t)self (l)->offsets.size(); };
        list.get = [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
        {
            auto* me = self (l);
            return i < me->offsets.size()
                       ? reinterpret_cast<const clap_event_header_t*> (me->storage.data() + me->offsets[i])
                       : nullptr;
        };
    }

    template <typename Event> void add (const Event& event)
    {
        const auto offset = storage.size();
        // Rounds the event up to whole words: a 40-byte event takes 5 words, a 41-byte one 6. The
        // new words are zeroed, so padding holds no stale bytes. Offsets count words, not bytes.
        storage.resize (offset + (sizeof (Event) + 7) / 8);
        std::memcpy (storage.data() + offset, &event, sizeof (Event));
        offsets.push_back (offset);
    }

    void clear()
    {
        storage.clear();
        offsets.clear();
    }

    clap_input_events_t list{};

private:
    static EventList* self (const clap_input_events_t* l) { return static_cast<EventList*> (l->ctx); }
    std::vector<uint64_t> storage;
    std::vector<size_t> offsets;
};

// A value in its usual range, or now and then whatever bits the input holds (NaN and infinity included).
double valueFrom (nacre::fuzz::FuzzInput& input, double low, double high)
{
    // One draw in eight takes raw bits. Once the input is used up, below returns 0 and take
    // returns zero bits, so an exhausted input yields 0.0.
    if (input.below (8) == 0)
        return input.take<double>();
    // For example, low -0.1, high 1.1 and a unit of 0.5 give 0.5.
    return low + (high - low) * input.unit();
}

clap_event_header_t header (uint32_t size, uint32_t time, uint16_t type)
{
    return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

void addEvent (EventList& events, nacre::fuzz::FuzzInput& input, uint32_t time,
               const std::vector<clap_id>& parameterIds)
{
    const auto parameter = [&]
    {
        // One time in sixteen, or when the plug-in lists no ids, the id is arbitrary bits that
        // need not name any parameter.
        if (parameterIds.empty() || input.below (16) == 0)
            return input.take<clap_id>();
        return parameterIds[input.below ((uint32_t)parameterIds.size())];
    };

    // Cases 0 and 1 both make note events, so notes come twice as often as each other kind; only 7
    // reaches default.
    switch (input.below (8))
    {
    case 0:
    case 1:
    {
        clap_event_note_t e{};
        const uint16_t types[] = {CLAP_EVENT_NOTE_ON, CLAP_EVENT_NOTE_OFF, CLAP_EVENT_NOTE_CHOKE};
        e.header = header (sizeof (e), time, types[input.below (3)]);
        // Each range reaches one step past the valid values: note_id -1..6, port -1..1, channel
        // -1..16, key -2..129.
        e.note_id = (int32_t)input.below (8) - 1;
        e.port_index = (int16_t)((int)input.below (3) - 1);
        e.channel = (int16_t)((int)input.below (18) - 1);
        e.key = (int16_t)((int)input.below (132) - 2);
        e.velocity = valueFrom (input, 0.0, 1.0);
        events.add (e);
        break;
    }
    case 2:
    {
        clap_event_param_value_t e{};
        e.header = header (sizeof (e), time, CLAP_EVENT_PARAM_VALUE);
        e.param_id = parameter();
        e.note_id = e.port_index = e.channel = e.key = -1;
        // Half the draws are multiplied by 20000, sending values far outside any normalised range.
        e.value = valueFrom (input, -0.1, 1.1) * (input.below (2) == 0 ? 1.0 : 20000.0);
        events.add (e);
        break;
    }
    case 3:
    {
        clap_event_param_mod_t e{};
        e.header = header (sizeof (e), time, CLAP_EVENT_PARAM_MOD);
        e.param_id = parameter();
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.amount = valueFrom (input, -1.0, 1.0);
        events.add (e);
        break;
    }
    case 4:
    {
        clap_event_param_gesture_t e{};
        e.header = header (sizeof (e), time,
                           input.below (2) == 0 ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END);
        e.param_id = parameter();
        events.add (e);
        break;
    }
    case 5:
    {
        clap_event_transport_t e{};
        e.header = header (sizeof (e), time, CLAP_EVENT_TRANSPORT);
        e.flags = input.take<uint8_t>();
        // Shifting by 0..63 spreads the raw 64-bit values over many magnitudes.
        e.song_pos_beats = input.take<int64_t>() >> input.below (64);
        e.song_pos_seconds = input.take<int64_t>() >> input.below (64);
        e.tempo = valueFrom (input, 0.0, 400.0);
        e.loop_start_beats = input.take<int64_t>() >> input.below (64);
        e.loop_end_beats = input.take<int64_t>() >> input.below (64);
        e.bar_start = input.take<int64_t>() >> input.below (64);
        e.bar_number = input.take<int32_t>();
        e.tsig_num = input.take<uint16_t>();
        e.tsig_denom = input.take<uint16_t>();
        events.add (e);
        break;
    }
    case 6:
    {
        clap_event_midi_t e{};
        e.header = header (sizeof (e), time, CLAP_EVENT_MIDI);
        e.port_index = (uint16_t)(input.below (8) == 0 ? 1 : 0);
        for (auto& byte : e.data)
            byte = input.take<uint8_t>();
        events.add (e);
        break;
    }
    default:
    {
        // An event of a type this plug-in does not know, or of another space, at its own size.
        struct
        {
            clap_event_header_t header;
            uint8_t payload[24];
        } e{};
        // The declared size runs from the bare header to the header plus 24 bytes. That is never
        // more than the struct stored, so a reader keeping to header.size stays inside the event.
        e.header = header ((uint32_t)(sizeof (clap_event_header_t) + input.below (25)), time, input.take<uint16_t>());
        e.header.space_id = input.below (4) == 0 ? input.take<uint16_t>() : CLAP_CORE_EVENT_SPACE_ID;
        events.add (e);
        break;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& clap = nacre::fuzz::clapPlugin (true);
    // Each input starts from a reset plug-in.
    clap.plugin->reset (clap.plugin);

    nacre::fuzz::FuzzInput input (data, size);
    static std::vector<float> left (maxFrames), right (maxFrames);
    float* channels[] = {left.data(), right.data()};
    clap_audio_buffer_t output{channels, nullptr, 2, 0, 0};
    clap_output_events_t out{nullptr, [] (const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    EventList events;

    for (int block = 0; block < 64 && input.remaining() > 0; ++block)
    {
        const uint32_t frames = input.below (maxFrames + 1);
        events.clear();
        uint32_t time = 0;
        for (uint32_t n = input.below (12); n > 0; --n)
        {
            // Times never decrease. A step is normally below frames/4+2 (0..26 for 100 frames),
            // but one time in sixteen it reaches up to frames+63 (0..163), which can put an event
            // past the block's end.
            time += input.below (input.below (16) == 0 ? frames + 64 : frames / 4 + 2);
            addEvent (events, input, time, clap.parameterIds);
        }

        clap_event_transport_t transport{};
        const bool withTransport = input.below (2) == 0;
        if (withTransport)
        {
            // This transport is passed in the process call at time 0, apart from any transport
            // events in the list, with a tempo normally between 20 and 300.
            transport.header = header (sizeof (transport), 0, CLAP_EVENT_TRANSPORT);
            transport.flags = input.take<uint8_t>();
            transport.tempo = valueFrom (input, 20.0, 300.0);
            transport.song_pos_beats = input.take<int64_t>() >> input.below (64);
            transport.song_pos_seconds = input.take<int64_t>() >> input.below (64);
            transport.loop_start_beats = input.take<int64_t>() >> input.below (64);
            transport.loop_end_beats = input.take<int64_t>() >> input.below (64);
        }

        // Cleared before each call, so the check sees only what this call wrote.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        // steady_time advances by maxFrames per block whatever the frame count. There are no audio
        // inputs, one stereo output, and an output list that accepts and drops every event.
        const clap_process_t process{(int64_t)block * maxFrames,
                                     frames,
                                     withTransport ? &transport : nullptr,
                                     nullptr,
                                     &output,
                                     0,
                                     1,
                                     &events.list,
                                     &out};
        clap.plugin->process (clap.plugin, &process);
        // Only the first frames samples of each channel are checked, against the default bound of
        // 64.
        nacre::fuzz::checkAudio (left.data(), (int)frames);
        nacre::fuzz::checkAudio (right.data(), (int)frames);
    }

    // Silence before the next input, so that each input starts alike.
    events.clear();
    clap_event_midi_t allOff{};
    allOff.header = header (sizeof (allOff), 0, CLAP_EVENT_MIDI);
    // A control change on the first MIDI channel, controller 120, which MIDI defines as All Sound
    // Off; the value byte stays 0.
    allOff.data[0] = 0xb0;
    allOff.data[1] = 120;
    events.add (allOff);
    // One frame with steady_time -1, which CLAP uses for a time that is not available.
    const clap_process_t silence{-1, 1, nullptr, nullptr, &output, 0, 1, &events.list, &out};
    clap.plugin->process (clap.plugin, &silence);
    return 0;
}
