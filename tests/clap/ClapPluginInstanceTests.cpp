// The CLAP wrapper driven directly around a small stand-in processor whose parameters, MIDI, play head
// and state are fully visible to the test.
#include "clap/ClapPlugin.h"
#include "support/TestProcessor.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace nacre::clap;

namespace
{
// Stereo-output processor with three parameters. It records each rendered block's size, its
// cutoff, its play-head ppq and its incoming MIDI, so tests can see exactly what the wrapper
// delivered.
class StandInProcessor final : public nacre::test::TestProcessor
{
public:
    StandInProcessor() : TestProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
        // Range 20 to 20000 with skew 0.25 and default 1000. addParameter takes ownership; the raw
        // pointer is kept for reading values.
        addParameter (cutoff = new juce::AudioParameterFloat (
                          juce::ParameterID{"Cutoff", 1}, "Cutoff",
                          juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.25f), 1000.0f));
        // Default index 1, which is "Pulse".
        addParameter (mode = new juce::AudioParameterChoice (juce::ParameterID{"Mode", 1}, "Mode",
                                                             juce::StringArray{"Saw", "Pulse", "Noise"}, 1));
        addParameter (enabled = new juce::AudioParameterBool (juce::ParameterID{"Enabled", 1}, "Enabled", true));
        // Capacity is set up front so the recording done inside processBlock does not usually
        // reallocate.
        events.reserve (1024);
        blockSizes.reserve (1024);
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // Only a mono or stereo main output is accepted.
        return layouts.getMainOutputChannels() == 1 || layouts.getMainOutputChannels() == 2;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // One entry per processBlock call, so a host call split into chunks leaves one entry per
        // chunk.
        blockSizes.push_back (buffer.getNumSamples());
        cutoffPerBlock.push_back (cutoff->get());
        if (getPlayHead() != nullptr)
            if (const auto now = getPlayHead()->getPosition())
                ppqPerBlock.push_back (now->getPpqPosition().orFallback (-1.0));
        // Positions are offset by samplesRendered, so they count from the first sample ever
        // rendered. For example, an event at sample 6 of the second 64-sample chunk is stored as
        // 70.
        for (const auto metadata : midi)
            events.push_back ({samplesRendered + metadata.samplePosition, metadata.getMessage()});
        // Holds only the last block's position. It is empty when there is no play head or the play
        // head gives none.
        position = getPlayHead() != nullptr ? getPlayHead()->getPosition() : juce::nullopt;
        if (changeModeWhileProcessing)
            *mode = 2;
        buffer.clear();
        // Only the first sample of the first channel is non-zero, which marks where each block
        // starts in the host buffer.
        buffer.setSample (0, 0, 0.25f);
        samplesRendered += buffer.getNumSamples();
    }

    // The blob is returned and stored byte for byte, so any change in a round trip comes from the
    // wrapper.
    void getStateInformation (juce::MemoryBlock& destination) override { destination = state; }
    void setStateInformation (const void* data, int size) override { state = juce::MemoryBlock (data, (size_t)size); }

    struct Event
    {
        int samplePosition;
        juce::MidiMessage message;
    };

    juce::AudioParameterFloat* cutoff = nullptr;
    juce::AudioParameterChoice* mode = nullptr;
    juce::AudioParameterBool* enabled = nullptr;
    std::vector<Event> events;
    std::vector<int> blockSizes;
    std::vector<float> cutoffPerBlock;
    std::vector<double> ppqPerBlock;
    int samplesRendered = 0;
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    bool changeModeWhileProcessing = false;
    juce::MemoryBlock state;
};

// Set by each call to the factory. The fixture reads it to reach the processor the wrapper
// created.
StandInProcessor* lastMade = nullptr;

juce::AudioProcessor* makeStandIn()
{
    lastMade = new StandInProcessor();
    return lastMade;
}

// Minimal host. host_data points back here so the capture-less callbacks can find this object, and
// request_flush calls are counted.
struct RecordingHost
{
    RecordingHost()
    {
        host.clap_version = {1, 2, 0};
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "";
        // Only the params extension is offered; any other id gives nullptr.
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void* {
            return std::strcmp (id, CLAP_EXT_PARAMS) == 0 ? &static_cast<RecordingHost*> (h->host_data)->params
                                                          : nullptr;
        };
        // Restart, process and callback requests are accepted and ignored.
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host_t*) {};
        params.rescan = [] (const clap_host_t*, uint32_t) {};
        params.clear = [] (const clap_host_t*, clap_id, uint32_t) {};
        params.request_flush = [] (const clap_host_t* h)
        { static_cast<RecordingHost*> (h->host_data)->flushRequests++; };
    }

    clap_host_t host{};
    clap_host_params_t params{};
    int flushRequests = 0;
};

// Events the plug-in pushes to the host, kept whole.
struct PushedEvents
{
    PushedEvents()
    {
        list.ctx = this;
        // Copies event->size bytes, so the type-specific fields after the header are kept too. It
        // always returns true, so no push ever fails.
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* event)
        {
            auto& bytes = static_cast<PushedEvents*> (l->ctx)->events;
            bytes.emplace_back (reinterpret_cast<const char*> (event),
                                reinterpret_cast<const char*> (event) + event->size);
            return true;
        };
    }

    // The caller must pick the event type that matches type(index); nothing checks it.
    template <typename Event> const Event& as (size_t index) const
    {
        return *reinterpret_cast<const Event*> (events[index].data());
    }

    uint16_t type (size_t index) const { return as<clap_event_header_t> (index).type; }

    clap_output_events_t list{};
    std::vector<std::vector<char>> events;
};

struct EventQueue
{
    // Input list whose size and get callbacks read items through ctx.
    EventQueue()
    {
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l)
        { return (uint32_t) static_cast<EventQueue*> (l->ctx)->items.size(); };
        list.get = [] (const clap_input_events_t* l, uint32_t i)
        { return reinterpret_cast<const clap_event_header_t*> (static_cast<EventQueue*> (l->ctx)->items[i].data()); };
    }

    template <typename Event> void add (const Event& event)
    {
        // Storage is rounded up to 8-byte words so events read back through get are suitably
        // aligned. For example, 20 bytes become 3 words, which is 24 bytes.
        std::vector<uint64_t> storage ((sizeof (Event) + 7) / 8);
        std::memcpy (storage.data(), &event, sizeof (Event));
        items.push_back (std::move (storage));
    }

    void note (uint16_t type, uint32_t time, int16_t key, double velocity, int16_t channel = 0)
    {
        clap_event_note_t e{};
        e.header = {sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        // A note_id of -1 means the note has no id.
        e.note_id = -1;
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
        // Port, channel and key of -1 address the parameter as a whole rather than one note.
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        add (e);
    }

    clap_input_events_t list{};
    std::vector<std::vector<uint64_t>> items;
};

class ClapPluginInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor is read from lastMade only after init, by which point the wrapper has made
        // it.
        instance = new ClapPluginInstance (&host.host, {makeStandIn});
        plugin = instance->clapPlugin();
        ASSERT_TRUE (plugin->init (plugin));
        processor = lastMade;
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        // Infos are collected in index order. Tests pick parameters by position and address them
        // by info.id.
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info{};
            ASSERT_TRUE (params->get_info (plugin, i, &info));
            infos.push_back (info);
        }
    }

    // destroy releases the instance, so the fixture never deletes it.
    void TearDown() override { plugin->destroy (plugin); }

    void start (uint32_t maxFrames)
    {
        // 48 kHz, at least 1 frame and at most maxFrames per call. process runs only after
        // activation and start_processing.
        ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, maxFrames));
        ASSERT_TRUE (plugin->start_processing (plugin));
    }

    clap_process_status process (uint32_t frames, const EventQueue& events,
                                 const clap_event_transport_t* transport = nullptr)
    {
        // Both channels are prefilled with 9.0, so any sample the output did not reach stands out
        // from the 0.0 and 0.25 the processor writes.
        left.assign (frames, 9.0f);
        right.assign (frames, 9.0f);
        float* channels[]{left.data(), right.data()};
        clap_audio_buffer_t output{};
        output.data32 = channels;
        output.channel_count = 2;
        clap_process_t context{};
        context.frames_count = frames;
        context.transport = transport;
        context.audio_outputs = &output;
        context.audio_outputs_count = 1;
        context.in_events = &events.list;
        // Pushed events accumulate across calls until a test clears them.
        context.out_events = &pushed.list;
        return plugin->process (plugin, &context);
    }

    double value (clap_id id)
    {
        // -1 is left in place if get_value fails, alongside the failed expectation.
        double result = -1.0;
        EXPECT_TRUE (params->get_value (plugin, id, &result));
        return result;
    }

    RecordingHost host;
    ClapPluginInstance* instance = nullptr;
    const clap_plugin_t* plugin = nullptr;
    StandInProcessor* processor = nullptr;
    const clap_plugin_params_t* params = nullptr;
    std::vector<clap_param_info_t> infos;
    PushedEvents pushed;
    std::vector<float> left, right;
};
} // namespace

TEST_F (ClapPluginInstanceTest, ParameterInfoUsesTheJuceRangesAndTexts)
{
    // The three parameters, in the order they were added.
    ASSERT_EQ (infos.size(), 3u);
    const auto& cutoff = infos[0];
    EXPECT_STREQ (cutoff.name, "Cutoff");
    EXPECT_DOUBLE_EQ (cutoff.min_value, 20.0);
    EXPECT_DOUBLE_EQ (cutoff.max_value, 20000.0);
    // Near rather than equal, because the default goes through the normalised range.
    EXPECT_NEAR (cutoff.default_value, 1000.0, 0.01);
    EXPECT_EQ (cutoff.flags, (uint32_t)CLAP_PARAM_IS_AUTOMATABLE);
    // The id is a hash of the parameter's ID, so host automation survives reordering of parameters.
    EXPECT_EQ (cutoff.id, 0xddb57c40u);

    const auto& mode = infos[1];
    EXPECT_DOUBLE_EQ (mode.min_value, 0.0);
    EXPECT_DOUBLE_EQ (mode.max_value, 2.0);
    EXPECT_DOUBLE_EQ (mode.default_value, 1.0);
    // A choice is stepped and an enum; the bool below is stepped only.
    EXPECT_EQ (mode.flags, (uint32_t)(CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM));

    const auto& enabled = infos[2];
    EXPECT_DOUBLE_EQ (enabled.default_value, 1.0);
    EXPECT_EQ (enabled.flags, (uint32_t)(CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED));

    char text[64];
    ASSERT_TRUE (params->value_to_text (plugin, mode.id, 2.0, text, sizeof (text)));
    EXPECT_STREQ (text, "Noise");
    ASSERT_TRUE (params->value_to_text (plugin, cutoff.id, 5000.0, text, sizeof (text)));
    // Cutoff text must match the JUCE parameter's own text with a 63-character limit: the 64-byte
    // buffer minus its terminator.
    EXPECT_EQ (juce::String (text), static_cast<juce::AudioProcessorParameter*> (processor->cutoff)
                                        ->getText (processor->cutoff->convertTo0to1 (5000.0f), 63));
    char tiny[3];
    // "Saw" is three letters, but a 3-byte buffer has room for only two plus the terminator, so
    // the text is cut to fit.
    ASSERT_TRUE (params->value_to_text (plugin, mode.id, 0.0, tiny, sizeof (tiny)));
    EXPECT_EQ (std::strlen (tiny), 2u);

    double parsed = -1.0;
    ASSERT_TRUE (params->text_to_value (plugin, mode.id, "Pulse", &parsed));
    EXPECT_DOUBLE_EQ (parsed, 1.0);
    ASSERT_TRUE (params->text_to_value (plugin, cutoff.id, "440", &parsed));
    EXPECT_NEAR (parsed, 440.0, 0.5);
}

TEST_F (ClapPluginInstanceTest, NotesAndMidiArriveAtTheirSampleOffsetsAcrossChunks)
{
    // At most 64 frames per processBlock.
    start (64);
    EventQueue events;
    events.note (CLAP_EVENT_NOTE_ON, 10, 60, 1.0);
    events.note (CLAP_EVENT_NOTE_ON, 70, 62, 0.0); // velocity 0 must still start a note
    clap_event_midi_t controller{};
    controller.header = {sizeof (controller), 130, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    // Status 0xb3 is a control change on MIDI channel 4; controller 64 at 127 is sustain on.
    controller.data[0] = 0xb3;
    controller.data[1] = 64;
    controller.data[2] = 127;
    events.add (controller);
    // The last argument is CLAP channel 2, which JUCE reports as channel 3.
    events.note (CLAP_EVENT_NOTE_OFF, 199, 60, 0.5, 2);

    // More frames than announced are rendered in chunks no larger than the announced maximum.
    ASSERT_EQ (process (200, events), CLAP_PROCESS_CONTINUE);
    // 200 frames over a 64-frame maximum give 64+64+64+8.
    EXPECT_EQ (processor->blockSizes, (std::vector<int>{64, 64, 64, 8}));
    ASSERT_EQ (processor->events.size(), 4u);
    EXPECT_EQ (processor->events[0].samplePosition, 10);
    EXPECT_TRUE (processor->events[0].message.isNoteOn());
    // Velocity 1.0 becomes MIDI 127.
    EXPECT_EQ (processor->events[0].message.getVelocity(), 127);
    EXPECT_EQ (processor->events[1].samplePosition, 70);
    EXPECT_TRUE (processor->events[1].message.isNoteOn());
    // A MIDI note-on with velocity 0 would read as a note-off, so the lowest value that still
    // starts a note, 1, is expected.
    EXPECT_EQ (processor->events[1].message.getVelocity(), 1);
    EXPECT_EQ (processor->events[2].samplePosition, 130);
    EXPECT_TRUE (processor->events[2].message.isSustainPedalOn());
    // JUCE channels are 1-based, so status 0xb3 reports channel 4.
    EXPECT_EQ (processor->events[2].message.getChannel(), 4);
    EXPECT_EQ (processor->events[3].samplePosition, 199);
    EXPECT_TRUE (processor->events[3].message.isNoteOff());
    EXPECT_EQ (processor->events[3].message.getChannel(), 3);

    // The processor's output lands in the host's buffer, block by block.
    EXPECT_EQ (left[0], 0.25f);
    // Samples 0 and 64 are the first samples of the first two chunks. The samples after each and
    // the right channel are 0, not the 9.0 prefill.
    EXPECT_EQ (left[64], 0.25f);
    EXPECT_EQ (left[1], 0.0f);
    EXPECT_EQ (right[0], 0.0f);

    // A note-off for every key of every channel becomes all-notes-off on each channel.
    processor->events.clear();
    EventQueue wildcard;
    // Key -1 and channel -1 address every key on every channel, giving one all-notes-off for each
    // of the 16 MIDI channels.
    wildcard.note (CLAP_EVENT_NOTE_OFF, 0, -1, 0.0, -1);
    ASSERT_EQ (process (16, wildcard), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (processor->events.size(), 16u);
    for (const auto& event : processor->events)
        EXPECT_TRUE (event.message.isAllNotesOff());
}

TEST_F (ClapPluginInstanceTest, HostValuesReachTheParametersWithoutEcho)
{
    start (256);
    EventQueue events;
    events.parameter (0, infos[0].id, 5000.0);
    events.parameter (5, infos[1].id, 2.0);
    events.parameter (9, infos[2].id, 0.0);
    // An id that matches no parameter is ignored, and the call still continues.
    events.parameter (9, infos[0].id + 1, 3.0); // no such parameter
    ASSERT_EQ (process (64, events), CLAP_PROCESS_CONTINUE);

    EXPECT_NEAR (processor->cutoff->get(), 5000.0f, 0.5f);
    EXPECT_EQ (processor->mode->getIndex(), 2);
    EXPECT_FALSE (processor->enabled->get());
    EXPECT_NEAR (value (infos[0].id), 5000.0, 0.5);
    // Values set by the host are neither pushed back as output events nor answered with a flush
    // request.
    EXPECT_TRUE (pushed.events.empty());
    EXPECT_EQ (host.flushRequests, 0);

    // A change well inside the block takes effect at its sample; one near the start of a block, at the start.
    processor->blockSizes.clear();
    processor->cutoffPerBlock.clear();
    EventQueue timed;
    // This change at sample 5 is applied from the block's start, so the first part already reads
    // 100. The change at sample 100 splits the 256 frames into 100 and 156.
    timed.parameter (5, infos[0].id, 100.0);
    timed.parameter (100, infos[0].id, 200.0);
    ASSERT_EQ (process (256, timed), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (processor->blockSizes, (std::vector<int>{100, 156}));
    ASSERT_EQ (processor->cutoffPerBlock.size(), 2u);
    EXPECT_NEAR (processor->cutoffPerBlock[0], 100.0f, 0.1f);
    EXPECT_NEAR (processor->cutoffPerBlock[1], 200.0f, 0.1f);

    // Out-of-range values are clamped to the range.
    EventQueue outside;
    // Both values lie outside their ranges: cutoff becomes its maximum 20000, mode its first index
    // 0.
    outside.parameter (0, infos[0].id, 1.0e9);
    outside.parameter (0, infos[1].id, -7.0);
    ASSERT_EQ (process (64, outside), CLAP_PROCESS_CONTINUE);
    EXPECT_NEAR (processor->cutoff->get(), 20000.0f, 0.5f);
    EXPECT_EQ (processor->mode->getIndex(), 0);
}

TEST_F (ClapPluginInstanceTest, ChangesOfThePluginReachTheHostWithTheirGestures)
{
    // From the message thread, outside process: the host is asked for a flush.
    processor->cutoff->beginChangeGesture();
    *processor->cutoff = 3000.0f;
    processor->cutoff->endChangeGesture();
    // At least one request, since the gesture and the value change may each ask for one.
    EXPECT_GE (host.flushRequests, 1);

    EventQueue none;
    params->flush (plugin, &none.list, &pushed.list);
    // Begin, value and end, in the order the plug-in made them.
    ASSERT_EQ (pushed.events.size(), 3u);
    EXPECT_EQ (pushed.type (0), CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (pushed.as<clap_event_param_gesture_t> (0).param_id, infos[0].id);
    ASSERT_EQ (pushed.type (1), CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (pushed.as<clap_event_param_value_t> (1).param_id, infos[0].id);
    EXPECT_NEAR (pushed.as<clap_event_param_value_t> (1).value, 3000.0, 0.5);
    EXPECT_EQ (pushed.type (2), CLAP_EVENT_PARAM_GESTURE_END);

    pushed.events.clear();
    // Queued changes are delivered once only; a second flush finds nothing.
    params->flush (plugin, &none.list, &pushed.list);
    EXPECT_TRUE (pushed.events.empty());

    // From inside processBlock: reported by the same process call, without a flush request.
    start (128);
    const auto requestsBefore = host.flushRequests;
    processor->changeModeWhileProcessing = true;
    ASSERT_EQ (process (32, none), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (host.flushRequests, requestsBefore);
    // Only the mode value goes out through the process call's out_events, with no gesture events
    // around it.
    ASSERT_EQ (pushed.events.size(), 1u);
    EXPECT_EQ (pushed.as<clap_event_param_value_t> (0).param_id, infos[1].id);
    EXPECT_DOUBLE_EQ (pushed.as<clap_event_param_value_t> (0).value, 2.0);
}

TEST_F (ClapPluginInstanceTest, TransportBecomesThePlayHead)
{
    start (128);
    clap_event_transport_t transport{};
    transport.header = {sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
                      CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_IS_LOOP_ACTIVE;
    transport.tempo = 133.0;
    // Beat positions are fixed-point with CLAP_BEATTIME_FACTOR per beat. 17 half beats is 8.5, and
    // bar_start is beat 8.
    transport.song_pos_beats = 17 * (CLAP_BEATTIME_FACTOR / 2);
    transport.bar_start = 8 * CLAP_BEATTIME_FACTOR;
    transport.bar_number = 2;
    transport.loop_start_beats = 4 * CLAP_BEATTIME_FACTOR;
    transport.loop_end_beats = 12 * CLAP_BEATTIME_FACTOR;
    transport.tsig_num = 7;
    transport.tsig_denom = 8;

    EventQueue none;
    ASSERT_EQ (process (32, none, &transport), CLAP_PROCESS_CONTINUE);
    ASSERT_TRUE (processor->position.hasValue());
    const auto& position = *processor->position;
    EXPECT_DOUBLE_EQ (*position.getBpm(), 133.0);
    EXPECT_DOUBLE_EQ (*position.getPpqPosition(), 8.5);
    EXPECT_DOUBLE_EQ (*position.getPpqPositionOfLastBarStart(), 8.0);
    EXPECT_EQ (*position.getBarCount(), 2);
    EXPECT_EQ (position.getTimeSignature()->numerator, 7);
    EXPECT_EQ (position.getTimeSignature()->denominator, 8);
    EXPECT_DOUBLE_EQ (position.getLoopPoints()->ppqEnd, 12.0);
    EXPECT_TRUE (position.getIsPlaying());
    EXPECT_TRUE (position.getIsLooping());
    // The flags carry no seconds timeline, so the time in seconds stays empty.
    EXPECT_FALSE (position.getTimeInSeconds().hasValue());

    // A block rendered in parts gives each part its own position.
    processor->ppqPerBlock.clear();
    transport.song_pos_beats = 0;
    transport.tempo = 120.0;
    EventQueue change;
    change.parameter (120, infos[0].id, 300.0);
    // The change at sample 120 splits the 128 frames into 120 and 8.
    ASSERT_EQ (process (128, change, &transport), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (processor->ppqPerBlock.size(), 2u);
    EXPECT_DOUBLE_EQ (processor->ppqPerBlock[0], 0.0);
    // The second part starts 120 samples later: 120/48000 s at 2 beats per second, which is 0.005
    // beats.
    EXPECT_DOUBLE_EQ (processor->ppqPerBlock[1], 120.0 / 48000.0 * 2.0);

    // A tempo the host should never send is left out rather than passed on.
    transport.tempo = -5.0;
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
    ASSERT_EQ (process (32, none, &transport), CLAP_PROCESS_CONTINUE);
    // IS_PLAYING is dropped from the flags as well, so the playing state reads false.
    EXPECT_FALSE (processor->position->getBpm().hasValue());
    EXPECT_FALSE (processor->position->getIsPlaying());

    ASSERT_EQ (process (32, none, nullptr), CLAP_PROCESS_CONTINUE);
    // With no transport, the processor sees no position at all.
    EXPECT_FALSE (processor->position.hasValue());
}

TEST_F (ClapPluginInstanceTest, StateBlobRoundTripsExactly)
{
    juce::Random random (17);
    // 100001 pseudo-random bytes from a fixed seed, so every run uses the same data.
    processor->state.setSize (100001);
    for (size_t i = 0; i < processor->state.getSize(); ++i)
        processor->state[i] = (char)random.nextInt (256);

    struct Stream
    {
        std::vector<char> bytes;
        size_t position = 0;
    } stream;
    const clap_ostream_t out{&stream,
                             [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                             {
                                 auto& st = *static_cast<Stream*> (s->ctx);
                                 // Writes take at most 4093 bytes per call, so save must keep
                                 // writing after partial writes.
                                 const auto n = std::min<uint64_t> (size, 4093); // hosts may take less
                                 st.bytes.insert (st.bytes.end(), (const char*)data, (const char*)data + n);
                                 return (int64_t)n;
                             }};
    const clap_istream_t in{&stream,
                            [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
                            {
                                auto& st = *static_cast<Stream*> (s->ctx);
                                // Reads return at most 999 bytes and 0 at the end, so load must
                                // loop until the stream runs dry.
                                const auto n = std::min<uint64_t> ({size, 999, st.bytes.size() - st.position});
                                std::memcpy (data, st.bytes.data() + st.position, n);
                                st.position += n;
                                return (int64_t)n;
                            }};

    auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    ASSERT_TRUE (state->save (plugin, &out));
    const auto original = processor->state;
    // Clearing first means only a real restore can make the blob equal again.
    processor->state.reset();
    ASSERT_TRUE (state->load (plugin, &in));
    EXPECT_EQ (processor->state, original);
}

TEST_F (ClapPluginInstanceTest, OutputPortTakesTheProcessorsBusName)
{
    auto* ports = static_cast<const clap_plugin_audio_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
    clap_audio_port_info_t info{};
    ASSERT_TRUE (ports->get (plugin, 0, false, &info));
    EXPECT_STREQ (info.name, "Out");
}

TEST_F (ClapPluginInstanceTest, HostWithOnlyDoubleBuffersGetsTheOutputConverted)
{
    start (64);
    std::vector<double> l (64, 9.0), r (64, 9.0), extra (64, 9.0);
    // Three double channels and no data32. The processor is stereo, so the third channel must come
    // back zeroed.
    double* channels[]{l.data(), r.data(), extra.data()};
    clap_audio_buffer_t output{};
    output.data64 = channels;
    output.channel_count = 3;
    clap_process_t context{};
    context.frames_count = 64;
    context.audio_outputs = &output;
    context.audio_outputs_count = 1;
    ASSERT_EQ (plugin->process (plugin, &context), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (l[0], 0.25);
    EXPECT_EQ (l[1], 0.0);
    EXPECT_EQ (r[5], 0.0);
    // The extra channel is cleared rather than left at its 9.0 prefill.
    EXPECT_EQ (extra[0], 0.0);
}

TEST_F (ClapPluginInstanceTest, NotesOfACallWithoutFramesOpenTheNextBlockAheadOfItsOwn)
{
    start (64);
    EventQueue withoutFrames;
    withoutFrames.note (CLAP_EVENT_NOTE_ON, 0, 60, 1.0);
    withoutFrames.parameter (0, infos[0].id, 700.0);
    // A call with zero frames renders no block but applies its parameter change at once.
    ASSERT_EQ (process (0, withoutFrames), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (processor->blockSizes.empty());
    EXPECT_NEAR (processor->cutoff->get(), 700.0f, 0.1f);

    EventQueue next;
    next.note (CLAP_EVENT_NOTE_ON, 0, 62, 1.0);
    ASSERT_EQ (process (64, next), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (processor->events.size(), 2u);
    // The held note from the zero-frame call comes first, at sample 0, ahead of the block's own
    // note.
    EXPECT_EQ (processor->events[0].samplePosition, 0);
    EXPECT_EQ (processor->events[0].message.getNoteNumber(), 60);
    EXPECT_EQ (processor->events[1].message.getNoteNumber(), 62);

    // Held over once only.
    ASSERT_EQ (process (64, EventQueue()), CLAP_PROCESS_CONTINUE);
    // The held note is not delivered a second time.
    EXPECT_EQ (processor->events.size(), 2u);
}

TEST_F (ClapPluginInstanceTest, TextToValueTakesLabelsAndNumbersOnly)
{
    struct Case
    {
        size_t parameter;
        const char* text;
        bool accepted;
        double value;
    };
    const Case cases[]{
        {0, "440", true, 440.0},
        {0, " 4.4e2 ", true, 440.0},
        {0, "-5", true, 20.0},
        {0, "440 Hz", false, 0.0},
        {0, "#!not a value!#", false, 0.0},
        {0, "", false, 0.0},
        {1, "Noise", true, 2.0},
        {1, "noise", true, 2.0},
        {1, "2", false, 0.0},
        {1, "Triangle", false, 0.0},
        {2, "0", true, 0.0},
        {2, "Off", true, 0.0},
        {2, "maybe", false, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        double value = -1.0;
        ASSERT_EQ (params->text_to_value (plugin, infos[c.parameter].id, c.text, &value), c.accepted);
        if (c.accepted)
            EXPECT_NEAR (value, c.value, 0.5);
    }
}

TEST_F (ClapPluginInstanceTest, AnEmptyStateStreamRestoresNothing)
{
    processor->state = juce::MemoryBlock ("kept", 4);
    // The read callback returns 0 at once. load fails and leaves the previous blob untouched.
    const clap_istream_t empty{nullptr, [] (const clap_istream_t*, void*, uint64_t) -> int64_t { return 0; }};
    auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    EXPECT_FALSE (state->load (plugin, &empty));
    EXPECT_EQ (processor->state, juce::MemoryBlock ("kept", 4));
}

TEST (NoteEndTracker, EndsReleasedNotesOnceTheirKeysFallSilent)
{
    const auto note = [] (int32_t id, int16_t channel, int16_t key)
    {
        clap_event_note_t e{};
        e.header = {sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
        e.note_id = id;
        e.channel = channel;
        e.key = key;
        return e;
    };
    std::vector<clap_event_note_t> ended;
    clap_output_events_t out{&ended, [] (const clap_output_events_t* l, const clap_event_header_t* e)
                             {
                                 static_cast<std::vector<clap_event_note_t>*> (l->ctx)->push_back (
                                     *reinterpret_cast<const clap_event_note_t*> (e));
                                 return true;
                             }};
    // Each array is a set of sounding keys. In key64Sounds only the notes on key 64 keep sounding.
    const uint64_t silent[2]{0, 0};
    const uint64_t key64Sounds[2]{0, 1};

    NoteEndTracker tracker;
    tracker.noteStarted (note (1, 0, 64), 0);
    tracker.noteStarted (note (2, 1, 64), 0);
    // Id 1 and id 2 share key 64 on different channels. Id 3 is on key 66 of channel 0.
    tracker.noteStarted (note (-1, 0, 65), 0); // no id: not tracked
    tracker.noteStarted (note (3, 0, 66), 0);
    EXPECT_EQ (tracker.trackedCount(), 3);

    tracker.endSilentNotes (silent, 10);
    EXPECT_EQ (tracker.trackedCount(), 3) << "held notes have not ended";

    tracker.noteReleased (-1, -1, 0, -1); // every key of channel 0
    tracker.noteReleased (2, -1, -1, -1); // by id
    // Ids 1 and 3 are released by channel and id 2 by id. Of these, only id 3's key 66 is silent,
    // so it alone ends, at time 20.
    tracker.endSilentNotes (key64Sounds, 20);
    tracker.pushEnded (&out);
    ASSERT_EQ (ended.size(), 1u);
    EXPECT_EQ (ended[0].note_id, 3);
    EXPECT_EQ (ended[0].header.type, CLAP_EVENT_NOTE_END);
    EXPECT_EQ (ended[0].header.time, 20u);

    tracker.endSilentNotes (silent, 30);
    // At time 30 all keys are silent, so both remaining released notes end, in the order 1 then 2.
    tracker.pushEnded (&out);
    ASSERT_EQ (ended.size(), 3u);
    EXPECT_EQ (ended[1].note_id, 1);
    EXPECT_EQ (ended[2].note_id, 2);
    EXPECT_EQ (ended[2].channel, 1);
    EXPECT_EQ (tracker.trackedCount(), 0);

    // A full table ends its oldest note to make room.
    ended.clear();
    // The tracker starts empty here. capacity + 1 notes are started with times 0 to capacity, so
    // the last one forces out id 100, the oldest.
    for (int i = 0; i <= NoteEndTracker::capacity; ++i)
        tracker.noteStarted (note (100 + i, 0, 60), (uint32_t)i);
    tracker.pushEnded (&out);
    ASSERT_EQ (ended.size(), 1u);
    EXPECT_EQ (ended[0].note_id, 100);
    EXPECT_EQ (tracker.trackedCount(), NoteEndTracker::capacity);
}
