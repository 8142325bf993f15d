#pragma once

// A CLAP host's input event list, as the project's test host and the CLAP benchmarks hand it to the
// plug-in.
#include "clap/ClapAbi.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace nacre::test
{
using namespace nacre::clap;

//==============================================================================
// Input events in the host's memory, in time order as the host must send them, each at an 8-byte
// boundary as the plug-in may read them.
class InputEvents
{
public:
    InputEvents()
    {
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l) { return (uint32_t)self (l)->offsets.size(); };
        list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
        {
            auto* me = self (l);
            if (index >= me->offsets.size())
                return nullptr;
            return reinterpret_cast<const clap_event_header_t*> (me->storage.data() + me->offsets[index]);
        };
    }

    template <typename Event> void add (const Event& event)
    {
        const auto offset = storage.size();
        storage.resize (offset + (sizeof (Event) + 7) / 8);
        std::memcpy (storage.data() + offset, &event, sizeof (Event));
        offsets.push_back (offset);
    }

    void note (uint16_t type, uint32_t time, int16_t key, double velocity = 0.8, int16_t channel = 0, int16_t port = 0)
    {
        clap_event_note_t e{};
        e.header = {sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        e.note_id = -1;
        e.port_index = port;
        e.channel = channel;
        e.key = key;
        e.velocity = velocity;
        add (e);
    }

    void parameter (uint32_t time, clap_id id, double value)
    {
        clap_event_param_value_t e{};
        e.header = {sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        add (e);
    }

    void midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, uint16_t port = 0)
    {
        clap_event_midi_t e{};
        e.header = {sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
        e.port_index = port;
        e.data[0] = status;
        e.data[1] = data1;
        e.data[2] = data2;
        add (e);
    }

    void clear()
    {
        storage.clear();
        offsets.clear();
    }

    clap_input_events_t list{};

private:
    static InputEvents* self (const clap_input_events_t* l) { return static_cast<InputEvents*> (l->ctx); }

    std::vector<uint64_t> storage;
    std::vector<size_t> offsets;
};

} // namespace nacre::test
