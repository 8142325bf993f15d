// The CLAP module in the project's own CLAP host, without a display.
#include "core/OpalParameterTable.h"
#include "core/OpalProcessor.h"
#include "hosts/ClapTestHost.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace nacre::clap;
using namespace nacre::test;

namespace
{
// A value inside the parameter's range, away from its default, whole for stepped parameters.
double valueAwayFromDefault (const clap_param_info_t& info)
{
    // Picks 37 % of the way from min to max; for a parameter from 0 to 4 with default 1 this gives
    // 1.48, which rounds to the default's 1, so max 4 is used instead, while a default of 0 would
    // keep 1.
    const auto span = info.max_value - info.min_value;
    auto value = info.min_value + 0.37 * span;
    if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
        value = std::round (value) == std::round (info.default_value) ? info.max_value : std::round (value);
    return value;
}

// Builds a transport event that claims tempo, beat and second timelines, a time signature and
// playback, at a given beat position in the first bar of a 4/4 meter.
clap_event_transport_t playingTransport (double bpm, double beats)
{
    clap_event_transport_t t{};
    t.header = {sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
              CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    // Beat and second positions are fixed-point, scaled by the CLAP factors; at 128 bpm and 2
    // beats the seconds position is 2 * 60 / 128 = 0.9375 s before scaling.
    t.song_pos_beats = (clap_beattime)(beats * (double)CLAP_BEATTIME_FACTOR);
    // A nonsense tempo leaves the seconds timeline at 0: a NaN has no integer value.
    const double seconds = beats * 60.0 / bpm;
    // A negative beat position with a finite tempo still passes through as a negative time, which
    // the bad-input test relies on.
    t.song_pos_seconds = std::isfinite (seconds) ? (clap_sectime)(seconds * (double)CLAP_SECTIME_FACTOR) : 0;
    t.tempo = bpm;
    t.bar_start = 0;
    t.bar_number = 0;
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

// What the product's own processor does with one note in 0.3 s, rendered without any wrapper.
float referencePeakForOneNote (double rate, int block)
{
    // The processor is created directly from the factory function, with no CLAP layer, so its
    // output is the yardstick for what the CLAP instance should produce.
    std::unique_ptr<juce::AudioProcessor> reference (createPluginFilter());
    // Rate and block size are set before prepareToPlay, as JUCE processors expect them to be known
    // when preparing.
    reference->setRateAndBufferSizeDetails (rate, block);
    reference->prepareToPlay (rate, block);
    // One stereo buffer is reused for every block and handed to processBlock, which writes the
    // output into it.
    juce::AudioBuffer<float> buffer (2, block);
    float peak = 0.0f;
    // Renders whole blocks until 0.3 s is reached or passed: at 48000 Hz and 512 frames that is
    // 14400 samples, so 29 blocks.
    for (int rendered = 0; rendered < (int)(0.3 * rate); rendered += block)
    {
        juce::MidiBuffer midi;
        // The note goes only into the first block, at sample 10, so it matches the CLAP test's
        // note-on at frame 10 with velocity 100 of 127.
        if (rendered == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 10);
        reference->processBlock (buffer, midi);
        peak = std::max (peak, nacre::test::peakLevel (buffer));
    }
    return peak;
}
} // namespace

//==============================================================================
TEST (ClapHost, EntryFactoryAndDescriptor)
{
    ClapModule module;
    // The dynamic loader's message is printed when the module's library did not load.
    ASSERT_NE (module.handle, nullptr) << ::dlerror();
    ASSERT_NE (module.entry, nullptr);
    EXPECT_GE (module.entry->clap_version.major, 1u);
    ASSERT_TRUE (module.initialised);
    ASSERT_NE (module.factory, nullptr);
    // An unknown factory id and a null id both give no factory.
    EXPECT_EQ (module.entry->get_factory ("clap.unknown-factory"), nullptr);
    EXPECT_EQ (module.entry->get_factory (nullptr), nullptr);

    // The factory holds exactly one plug-in, so index 1 is already out of range.
    ASSERT_EQ (module.factory->get_plugin_count (module.factory), 1u);
    EXPECT_EQ (module.factory->get_plugin_descriptor (module.factory, 1), nullptr);
    const auto* d = module.factory->get_plugin_descriptor (module.factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_GE (d->clap_version.major, 1u);
    EXPECT_STREQ (d->id, "com.Velmora.NACRE");
    EXPECT_STREQ (d->name, "NACRE");
    EXPECT_STREQ (d->vendor, "Velmora");
    EXPECT_STREQ (d->version, "1.2.1");
    // The url and description are empty strings, not null, so string comparisons on them are
    // valid.
    EXPECT_STREQ (d->url, "");
    EXPECT_STREQ (d->description, "");
    // rfind with position 0 only matches at the start, so this is a starts-with test on the manual
    // and support links.
    EXPECT_EQ (std::string (d->manual_url).rfind ("https://", 0), 0u);
    EXPECT_EQ (std::string (d->support_url).rfind ("https://", 0), 0u);

    std::vector<std::string> features;
    // The feature list is a null-terminated array of strings; the loop also stops at once if the
    // array itself is null.
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));

    TestHost host;
    // Creation is refused for an id the factory does not know, for a null id and for a null host.
    EXPECT_EQ (module.factory->create_plugin (module.factory, &host.host, "com.Velmora.OTHER"), nullptr);
    EXPECT_EQ (module.factory->create_plugin (module.factory, &host.host, nullptr), nullptr);
    EXPECT_EQ (module.factory->create_plugin (module.factory, nullptr, "com.Velmora.NACRE"), nullptr);
}

TEST (ClapHost, PortsLatencyTailAndExtensions)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;
    Instance instance (module, host);
    ASSERT_TRUE (instance.initialised);
    auto* plugin = instance.plugin;

    // Unknown and null extension ids both give null.
    EXPECT_EQ (plugin->get_extension (plugin, "clap.no-such-extension"), nullptr);
    EXPECT_EQ (plugin->get_extension (plugin, nullptr), nullptr);

    // The editor is offered embedded into an X11 window of the host and in no other way.
    auto* gui = static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    ASSERT_NE (gui, nullptr);
    // The second argument is whether the window floats; only the embedded form is supported.
    EXPECT_TRUE (gui->is_api_supported (plugin, "x11", false));
    EXPECT_FALSE (gui->is_api_supported (plugin, "x11", true));
    EXPECT_FALSE (gui->is_api_supported (plugin, "wayland", false));
    EXPECT_FALSE (gui->is_api_supported (plugin, nullptr, false));
    const char* api = nullptr;
    // The output arguments start at values the call must overwrite, so the checks prove it wrote
    // an api and false.
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, "x11");
    EXPECT_FALSE (floating);
    // Creating a floating editor or one for a non-X11 api is refused, so no editor exists for the
    // following calls.
    EXPECT_FALSE (gui->create (plugin, "x11", true));
    EXPECT_FALSE (gui->create (plugin, "win32", false));
    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui->get_size (plugin, &width, &height)) << "no size before create";
    EXPECT_FALSE (gui->show (plugin));
    // Destroying an editor that was never created must be tolerated.
    gui->destroy (plugin);

    auto* audioPorts =
        static_cast<const clap_plugin_audio_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE (audioPorts, nullptr);
    // The plug-in has no audio inputs and one output port.
    EXPECT_EQ (audioPorts->count (plugin, true), 0u);
    ASSERT_EQ (audioPorts->count (plugin, false), 1u);
    clap_audio_port_info_t port{};
    // An input port, an output index past the only port, and a null info pointer are each refused.
    EXPECT_FALSE (audioPorts->get (plugin, 0, true, &port));
    EXPECT_FALSE (audioPorts->get (plugin, 1, false, &port));
    EXPECT_FALSE (audioPorts->get (plugin, 0, false, nullptr));
    ASSERT_TRUE (audioPorts->get (plugin, 0, false, &port));
    EXPECT_EQ (port.channel_count, 2u);
    EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
    EXPECT_NE (port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    // With no inputs there is nothing to pair the output with for in-place processing.
    EXPECT_EQ (port.in_place_pair, CLAP_INVALID_ID);

    auto* configs = static_cast<const clap_plugin_audio_ports_config_t*> (
        plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS_CONFIG));
    ASSERT_NE (configs, nullptr);
    // Two port configurations are offered; the one at index 1 has a single main output channel.
    ASSERT_EQ (configs->count (plugin), 2u);
    clap_audio_ports_config_t config{};
    ASSERT_TRUE (configs->get (plugin, 1, &config));
    EXPECT_EQ (config.main_output_channel_count, 1u);
    // An id that names no configuration is refused.
    EXPECT_FALSE (configs->select (plugin, 77));
    // Selecting the mono configuration changes what the output port reports at once.
    ASSERT_TRUE (configs->select (plugin, config.id));
    ASSERT_TRUE (audioPorts->get (plugin, 0, false, &port));
    EXPECT_EQ (port.channel_count, 1u);
    EXPECT_STREQ (port.port_type, CLAP_PORT_MONO);

    // A mono output renders one channel; the layout cannot change while active.
    ASSERT_TRUE (instance.activate (48000.0, 256));
    // Switching layouts while active is refused.
    EXPECT_FALSE (configs->select (plugin, 0));
    ASSERT_TRUE (plugin->start_processing (plugin));
    InputEvents notes;
    notes.note (CLAP_EVENT_NOTE_ON, 3, 64);
    // The trailing argument of the helper matches the mono layout selected above.
    EXPECT_EQ (instance.process (256, &notes, nullptr, 1), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (instance.outputFinite (256, 1));
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    // After deactivation the configuration with id 0 can be selected again, restoring the layout
    // for the rest of the test.
    EXPECT_TRUE (configs->select (plugin, 0));

    auto* notePorts =
        static_cast<const clap_plugin_note_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_NOTE_PORTS));
    ASSERT_NE (notePorts, nullptr);
    // One note input port and no note output port.
    EXPECT_EQ (notePorts->count (plugin, false), 0u);
    ASSERT_EQ (notePorts->count (plugin, true), 1u);
    clap_note_port_info_t notePort{};
    ASSERT_TRUE (notePorts->get (plugin, 0, true, &notePort));
    // The note port accepts both CLAP note events and raw MIDI.
    EXPECT_NE (notePort.supported_dialects & CLAP_NOTE_DIALECT_CLAP, 0u);
    EXPECT_NE (notePort.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);
    EXPECT_FALSE (notePorts->get (plugin, 1, true, &notePort));

    auto* latency = static_cast<const clap_plugin_latency_t*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
    auto* tail = static_cast<const clap_plugin_tail_t*> (plugin->get_extension (plugin, CLAP_EXT_TAIL));
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (tail, nullptr);
    // The wrapper reports no latency and no tail.
    EXPECT_EQ (latency->get (plugin), 0u);
    EXPECT_EQ (tail->get (plugin), 0u);

    // JUCE's message queue is handed to a host that can watch file descriptors.
    EXPECT_FALSE (host.fds.empty());
    auto* fdSupport =
        static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    ASSERT_NE (fdSupport, nullptr);
    // Each descriptor the plug-in registered is fed a read event, as a host's event loop would.
    for (auto fd : host.fds)
        fdSupport->on_fd (plugin, fd, CLAP_POSIX_FD_READ);
    // A descriptor that was never registered must be ignored.
    fdSupport->on_fd (plugin, -1, CLAP_POSIX_FD_READ);
    EXPECT_TRUE (host.timers.empty()) << "a host that watches file descriptors needs no polling timer";
}

TEST (ClapHost, JuceMessagesArePolledByTimerWhenTheHostWatchesNoFileDescriptors)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;
    // Must be set before the instance is created, since the choice between descriptors and a timer
    // is made when the plug-in initialises.
    host.offersFdSupport = false;
    {
        Instance instance (module, host);
        ASSERT_TRUE (instance.initialised);
        // Without descriptor support exactly one timer is registered.
        ASSERT_EQ (host.timers.size(), 1u);
        auto* timerSupport = static_cast<const clap_plugin_timer_support_t*> (
            instance.plugin->get_extension (instance.plugin, CLAP_EXT_TIMER_SUPPORT));
        ASSERT_NE (timerSupport, nullptr);
        timerSupport->on_timer (instance.plugin, host.timers.front());
        // An unknown timer id must be ignored.
        timerSupport->on_timer (instance.plugin, 9999);
    }
    // Leaving the scope destroys the instance, which must unregister its timer.
    EXPECT_TRUE (host.timers.empty());
}

TEST (ClapHost, ParametersMatchTheProcessor)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;
    Instance instance (module, host);
    ASSERT_TRUE (instance.initialised);
    ASSERT_NE (instance.params, nullptr);

    // A second processor made without the CLAP layer gives the expected parameter list; CLAP
    // parameter indices follow the processor's order.
    std::unique_ptr<juce::AudioProcessor> reference (createPluginFilter());
    const auto& expected = reference->getParameters();
    const auto infos = instance.parameterInfos();
    ASSERT_EQ ((int)infos.size(), expected.size());

    std::vector<clap_id> ids;
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        SCOPED_TRACE (info.name);
        EXPECT_EQ (juce::String::fromUTF8 (info.name), expected[(int)i]->getName (255));
        // The CLAP id of each parameter comes from the parameter table entry at the same index.
        EXPECT_EQ (info.id, nacre::getParameterTable()[i].clapId);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, expected[(int)i]->isAutomatable());
        EXPECT_LE (info.min_value, info.default_value);
        EXPECT_LE (info.default_value, info.max_value);
        // The tolerance grows with the default's size: a default of 100 allows 1.01e-4.
        EXPECT_NEAR (instance.value (info.id), info.default_value, 1e-6 * (1.0 + std::abs (info.default_value)));
        ids.push_back (info.id);

        // Text and value convert through the processor's own parameter.
        char text[256]{};
        ASSERT_TRUE (
            instance.params->value_to_text (instance.plugin, info.id, info.default_value, text, sizeof (text)));
        // getText takes a normalised value, so the processor's normalised default is used to match
        // the CLAP text for the plain default value.
        const auto expectedText =
            expected[(int)i]->getText (expected[(int)i]->getDefaultValue(), (int)sizeof (text) - 1);
        EXPECT_EQ (juce::String::fromUTF8 (text), expectedText);
        double parsed = 0.0;
        // The shown text must parse back to a finite value inside the parameter's range.
        ASSERT_TRUE (instance.params->text_to_value (instance.plugin, info.id, text, &parsed));
        EXPECT_TRUE (std::isfinite (parsed));
        EXPECT_GE (parsed, info.min_value);
        EXPECT_LE (parsed, info.max_value);
    }
    // After sorting, any duplicate ids are neighbours, so adjacent_find finding none proves
    // uniqueness.
    std::sort (ids.begin(), ids.end());
    EXPECT_EQ (std::adjacent_find (ids.begin(), ids.end()), ids.end()) << "parameter ids must be unique";

    // Values from the host reach the parameters, through flush while inactive, and are not echoed back.
    InputEvents changes;
    for (const auto& info : infos)
        changes.parameter (0, info.id, valueAwayFromDefault (info));
    instance.params->flush (instance.plugin, &changes.list, &instance.out.list);
    for (const auto& info : infos)
        EXPECT_NEAR (instance.value (info.id), valueAwayFromDefault (info),
                     1e-3 * (1.0 + std::abs (info.max_value - info.min_value)))
            << info.name;
    // The plug-in must not push the host's own changes back as output events.
    EXPECT_TRUE (instance.out.types.empty());
    // Values set by the host must not make the plug-in ask for another flush.
    EXPECT_EQ (host.flushRequests, 0);
}

TEST (ClapHost, PlaysNotesAtEveryRateWithTransportAndAutomation)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;

    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        // A fresh instance per rate, sharing one module and one host.
        Instance instance (module, host);
        ASSERT_TRUE (instance.initialised);
        const auto infos = instance.parameterInfos();
        const uint32_t block = 512;
        ASSERT_TRUE (instance.activate (rate, block));
        ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));

        float peak = 0.0f;
        // One block more than whole blocks in 0.3 s: 26 blocks at 44100 Hz, 29 at 48000 Hz and 57
        // at 96000 Hz.
        const int blocks = (int)(0.3 * rate) / (int)block + 1;
        for (int b = 0; b < blocks; ++b)
        {
            InputEvents events;
            if (b == 0)
            {
                // Velocity 100/127 at frame 10 mirrors the note the reference render plays.
                events.note (CLAP_EVENT_NOTE_ON, 10, 60, 100.0 / 127.0);
                events.midi (20, 0xb0, 64, 127); // sustain
                events.midi (30, 0xe0, 0, 80);   // pitch bend
                events.midi (40, 0xb0, 1, 30);   // mod wheel
            }
            if (b == 2 && !infos.empty())
                events.parameter (100, infos.front().id, valueAwayFromDefault (infos.front()));
            if (b == blocks - 1)
            {
                // The last block lifts the sustain pedal and then releases the note.
                events.midi (0, 0xb0, 64, 0);
                events.note (CLAP_EVENT_NOTE_OFF, 1, 60, 0.0);
            }
            // The beat position follows the rendered time at 128 bpm: block 1 at 48000 Hz starts
            // 512 / 48000 * 128 / 60, about 0.0228 beats, in.
            const auto transport = playingTransport (128.0, b * (double)block / rate * 128.0 / 60.0);
            ASSERT_EQ (instance.process (block, &events, &transport), CLAP_PROCESS_CONTINUE);
            ASSERT_TRUE (instance.outputFinite (block));
            peak = std::max (peak, instance.peak (block));
        }
        if (!infos.empty())
        {
            // The automated value must still hold after all blocks.
            EXPECT_NEAR (instance.value (infos.front().id), valueAwayFromDefault (infos.front()),
                         1e-3 * (1.0 + std::abs (infos.front().max_value - infos.front().min_value)));
        }

        // Silence is right only while the processor itself is silent for the same note.
        if (referencePeakForOneNote (rate, (int)block) > 1.0e-4f)
        {
            EXPECT_GT (peak, 1.0e-4f);
        }

        instance.plugin->stop_processing (instance.plugin);
        instance.plugin->deactivate (instance.plugin);
    }
}

TEST (ClapHost, StateSurvivesARoundTrip)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;

    std::vector<char> saved;
    std::vector<std::pair<clap_id, double>> values;
    {
        Instance first (module, host);
        ASSERT_TRUE (first.initialised);
        ASSERT_NE (first.state, nullptr);
        // These changes reach the plug-in through process while active, not through flush.
        ASSERT_TRUE (first.activate (44100.0, 128));
        ASSERT_TRUE (first.plugin->start_processing (first.plugin));
        InputEvents changes;
        for (const auto& info : first.parameterInfos())
            changes.parameter (0, info.id, valueAwayFromDefault (info));
        ASSERT_EQ (first.process (128, &changes), CLAP_PROCESS_CONTINUE);
        first.plugin->stop_processing (first.plugin);
        first.plugin->deactivate (first.plugin);

        // Values are read after deactivation, the same point at which the state is saved.
        for (const auto& info : first.parameterInfos())
            values.emplace_back (info.id, first.value (info.id));
        saved = first.save();
    }

    Instance second (module, host);
    ASSERT_TRUE (second.initialised);
    // Loading a state must ask the host to rescan its parameters.
    const auto rescansBefore = host.rescans;
    ASSERT_TRUE (second.load (saved));
    EXPECT_GT (host.rescans, rescansBefore);
    // A processor that keeps no state yet saves an empty blob; once it keeps state, every value returns.
    if (!saved.empty())
    {
        for (const auto& [id, value] : values)
            EXPECT_DOUBLE_EQ (second.value (id), value);
    }
    // Saving the loaded instance must give back the same bytes.
    EXPECT_EQ (second.save(), saved);
    // Loading pushes no events to the instance's output list.
    EXPECT_TRUE (second.out.types.empty());
}

TEST (ClapHost, WrongOrderAndBadInputAreRefusedOrIgnored)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;

    // Destroyed without init, and destroyed while processing.
    {
        // A plug-in taken straight from the factory is destroyed without init.
        auto* plugin = module.factory->create_plugin (module.factory, &host.host, "com.Velmora.NACRE");
        ASSERT_NE (plugin, nullptr);
        plugin->destroy (plugin);
    }

    Instance instance (module, host);
    ASSERT_TRUE (instance.initialised);
    auto* plugin = instance.plugin;
    // A second init on an initialised plug-in is refused.
    EXPECT_FALSE (plugin->init (plugin));

    // Before activation nothing processes.
    instance.channels[0].assign (64, 0.0f);
    instance.channels[1].assign (64, 0.0f);
    // Processing before activation is an error.
    EXPECT_EQ (instance.process (64), CLAP_PROCESS_ERROR);
    // Starting processing while inactive is refused, and stopping, deactivating and resetting
    // while inactive are tolerated.
    EXPECT_FALSE (plugin->start_processing (plugin));
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->reset (plugin);

    // Refused activations: rate 0, a NaN rate, a rate of 1.6 MHz, and a maximum block of 0 frames.
    EXPECT_FALSE (plugin->activate (plugin, 0.0, 1, 256));
    EXPECT_FALSE (plugin->activate (plugin, std::nan (""), 1, 256));
    EXPECT_FALSE (plugin->activate (plugin, 1.6e6, 1, 256));
    EXPECT_FALSE (plugin->activate (plugin, 48000.0, 1, 0));
    // The lowest usable host rate is the processor's, not a rule of the wrapper's own.
    ASSERT_TRUE (plugin->activate (plugin, 4000.0, 1, 256));
    plugin->deactivate (plugin);

    // Main-thread calls from another thread are refused.
    bool activatedElsewhere = true;
    // The call runs on a new thread and the thread is joined before the result is read; the flag
    // starts true so false proves the call returned it.
    std::thread ([&] { activatedElsewhere = plugin->activate (plugin, 48000.0, 1, 256); }).join();
    EXPECT_FALSE (activatedElsewhere);

    ASSERT_TRUE (instance.activate (48000.0, 256));
    // Activating an active plug-in is refused.
    EXPECT_FALSE (plugin->activate (plugin, 48000.0, 1, 256));
    EXPECT_EQ (instance.process (64), CLAP_PROCESS_ERROR) << "process before start_processing";
    ASSERT_TRUE (plugin->start_processing (plugin));
    // A null process context is an error, not a crash.
    EXPECT_EQ (plugin->process (plugin, nullptr), CLAP_PROCESS_ERROR);

    InputEvents bad;
    // Event times rise from 0 to 15 through the list, so every entry is in order and is looked at.
    bad.note (CLAP_EVENT_NOTE_ON, 0, 60, 0.5, 0, 7);     // unknown port
    bad.note (CLAP_EVENT_NOTE_ON, 1, 300, 0.5);          // key out of range
    bad.note (CLAP_EVENT_NOTE_ON, 2, -1, 0.5);           // wildcard key on a note-on
    bad.note (CLAP_EVENT_NOTE_ON, 3, 60, 0.5, 99);       // channel out of range
    bad.note (CLAP_EVENT_NOTE_ON, 4, 61, std::nan ("")); // velocity not a number
    bad.note (CLAP_EVENT_NOTE_ON, 5, 62, 7.0);           // velocity above 1
    bad.note (CLAP_EVENT_NOTE_OFF, 6, -1, 0.0, -1);      // every key on every channel
    bad.note (CLAP_EVENT_NOTE_CHOKE, 7, -1, 0.0, 3);
    bad.parameter (8, 0xdeadbeef, 0.5); // unknown parameter
    bad.parameter (9, CLAP_INVALID_ID, std::nan (""));
    bad.midi (10, 0x90, 200, 100);                  // data byte out of range
    bad.midi (11, 0x40, 1, 1);                      // running status
    bad.midi (12, 0xf0, 1, 2);                      // sysex fragment
    bad.midi (13, 0x90, 60, 100, 9);                // unknown port
    // A time far past the 64-frame block.
    bad.note (CLAP_EVENT_NOTE_ON, 100000, 64, 0.5); // beyond the block
    // The header claims only 8 bytes, fewer than a note event, so the plug-in must not read a note
    // body from it.
    clap_event_header_t truncated{8, 14, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    bad.add (truncated);
    clap_event_note_t foreign{};
    // Space id 77 is not the core event space, so its type must not be read as a core note-on.
    foreign.header = {sizeof (foreign), 15, 77, CLAP_EVENT_NOTE_ON, 0};
    foreign.key = 60;
    bad.add (foreign);
    // The whole list must still be processed without error.
    EXPECT_EQ (instance.process (64, &bad), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (instance.outputFinite (64));

    // Odd but legal process calls: no events, no outputs, zero frames, more frames than announced.
    clap_process_t bare{};
    bare.frames_count = 32;
    EXPECT_EQ (plugin->process (plugin, &bare), CLAP_PROCESS_CONTINUE);
    // Zero frames is a legal call.
    EXPECT_EQ (instance.process (0), CLAP_PROCESS_CONTINUE);
    // 1000 frames is more than the 256 announced at activation, and the bad events are sent again.
    EXPECT_EQ (instance.process (1000, &bad), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (instance.outputFinite (1000));

    // Transport with nonsense values.
    auto transport = playingTransport (std::nan (""), -4.0);
    // A time signature denominator of 0 on top of the NaN tempo and negative beats.
    transport.tsig_denom = 0;
    EXPECT_EQ (instance.process (64, nullptr, &transport), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (instance.outputFinite (64));

    // Parameter queries with bad ids and null pointers.
    double value = 0.0;
    char text[32];
    // An id the plug-in does not declare is refused by get_value, value_to_text and text_to_value.
    EXPECT_FALSE (instance.params->get_value (plugin, 0xdeadbeef, &value));
    EXPECT_FALSE (instance.params->value_to_text (plugin, 0xdeadbeef, 0.5, text, sizeof (text)));
    EXPECT_FALSE (instance.params->text_to_value (plugin, 0xdeadbeef, "1", &value));
    clap_param_info_t info{};
    // Index 100000 is beyond the parameter count.
    EXPECT_FALSE (instance.params->get_info (plugin, 100000, &info));
    EXPECT_FALSE (instance.params->get_info (plugin, 0, nullptr));
    // Flush with null lists must be tolerated.
    instance.params->flush (plugin, nullptr, nullptr);

    // Broken state streams: an erroring reader, garbage bytes, null streams.
    EXPECT_FALSE (instance.state->save (plugin, nullptr));
    EXPECT_FALSE (instance.state->load (plugin, nullptr));
    // A reader that reports an error on its first read must make load fail.
    clap_istream_t failing{nullptr, [] (const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; }};
    EXPECT_FALSE (instance.state->load (plugin, &failing));
    std::vector<char> garbage (3000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (char)(i * 7919 % 251);
    instance.load (garbage);
    EXPECT_EQ (instance.process (64), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (instance.outputFinite (64));
    // The plug-in is destroyed while still active and processing.
}

TEST (ClapHost, TwoInstancesAndAReloadedModule)
{
    TestHost host;
    // The module is loaded and unloaded twice with a host shared across both loads.
    for (int load = 0; load < 2; ++load)
    {
        ClapModule module;
        ASSERT_NE (module.factory, nullptr);
        auto first = std::make_unique<Instance> (module, host);
        auto second = std::make_unique<Instance> (module, host);
        ASSERT_TRUE (first->initialised);
        ASSERT_TRUE (second->initialised);
        ASSERT_TRUE (first->activate (44100.0, 256));
        // The two instances run at different rates at the same time.
        ASSERT_TRUE (second->activate (96000.0, 256));
        ASSERT_TRUE (first->plugin->start_processing (first->plugin));
        ASSERT_TRUE (second->plugin->start_processing (second->plugin));
        EXPECT_EQ (first->process (256), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (second->process (256), CLAP_PROCESS_CONTINUE);

        // Destroying one instance while the other is processing must leave the other working.
        first.reset();
        InputEvents notes;
        notes.note (CLAP_EVENT_NOTE_ON, 0, 48);
        EXPECT_EQ (second->process (256, &notes), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (second->outputFinite (256));
        second.reset();
    }

    // The module really went away (no thread or object of it outlives it), so the second load started afresh.
    auto* stillLoaded = ::dlopen (NACRE_CLAP_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ (stillLoaded, nullptr);
    // The handle from the check holds a reference, so it is closed to balance it.
    if (stillLoaded != nullptr)
        ::dlclose (stillLoaded);
}

namespace
{
// Every event the plug-in pushes, kept whole.
struct KeptEvents
{
    // The push callback finds this object through ctx, so a KeptEvents must stay where it was
    // built; a copy would still point at the original.
    KeptEvents()
    {
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* event)
        {
            auto& kept = static_cast<KeptEvents*> (l->ctx)->events;
            // Each event is copied as size bytes from its header, so events of any type and length
            // are kept whole.
            kept.emplace_back (reinterpret_cast<const char*> (event),
                               reinterpret_cast<const char*> (event) + event->size);
            // Every push is accepted.
            return true;
        };
    }

    std::vector<clap_event_note_t> noteEnds() const
    {
        std::vector<clap_event_note_t> ends;
        for (const auto& bytes : events)
        {
            clap_event_note_t note{};
            // Copying at most a note event's size keeps shorter events from being read past their
            // end; the zeroed note leaves any unread fields at 0.
            std::memcpy (&note, bytes.data(), std::min (bytes.size(), sizeof (note)));
            if (note.header.type == CLAP_EVENT_NOTE_END)
                ends.push_back (note);
        }
        return ends;
    }

    clap_output_events_t list{};
    std::vector<std::vector<char>> events;
};

// Builds a core note event on port 0 with velocity 0.8 and no flags.
clap_event_note_t noteEvent (uint16_t type, uint32_t time, int16_t key, int16_t channel, int32_t noteId)
{
    clap_event_note_t e{};
    e.header = {sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    e.note_id = noteId;
    e.port_index = 0;
    e.channel = channel;
    e.key = key;
    e.velocity = 0.8;
    return e;
}

// One block into the instance's buffers, with the plug-in's own events kept.
clap_process_status processKeeping (Instance& instance, uint32_t frames, const InputEvents& events, KeptEvents& kept)
{
    // Writes into the instance's two channel buffers, so frames must fit their size; there is no
    // transport and no audio input.
    float* pointers[]{instance.channels[0].data(), instance.channels[1].data()};
    clap_audio_buffer_t output{};
    output.data32 = pointers;
    output.channel_count = 2;
    clap_process_t context{};
    context.frames_count = frames;
    context.audio_outputs = &output;
    context.audio_outputs_count = 1;
    context.in_events = &events.list;
    context.out_events = &kept.list;
    return instance.plugin->process (instance.plugin, &context);
}
} // namespace

TEST (ClapHost, NotesOfAProcessCallWithoutFramesSoundFromTheNextBlock)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;
    Instance instance (module, host);
    ASSERT_TRUE (instance.initialised);
    clap_param_info_t volume{};
    // Finds the parameter named Volume; the next assertion stops the test if there is none.
    for (const auto& info : instance.parameterInfos())
        if (std::strcmp (info.name, "Volume") == 0)
            volume = info;
    ASSERT_STREQ (volume.name, "Volume");
    ASSERT_TRUE (instance.activate (48000.0, 256));
    ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
    // A block with no note sets the quiet level the later block is compared with.
    ASSERT_EQ (instance.process (256), CLAP_PROCESS_CONTINUE);
    const float quiet = instance.peak (256);

    InputEvents withoutFrames;
    withoutFrames.note (CLAP_EVENT_NOTE_ON, 0, 60, 1.0);
    withoutFrames.parameter (0, volume.id, valueAwayFromDefault (volume));
    // A zero-frame call delivers the note and the volume change without rendering any audio.
    ASSERT_EQ (instance.process (0, &withoutFrames), CLAP_PROCESS_CONTINUE);
    EXPECT_NEAR (instance.value (volume.id), valueAwayFromDefault (volume), 1.0e-3) << "the change applies at once";

    // The note starts with the next block: its first samples already carry it.
    ASSERT_EQ (instance.process (256), CLAP_PROCESS_CONTINUE);
    // Only the first 64 frames are measured, proving the note sounds at the start of the block; if
    // the quiet level is 0, any output passes.
    EXPECT_GT (instance.peak (64), 10.0f * quiet);
    float peak = instance.peak (256);
    // 40 further blocks of 256 frames, about 0.21 s at 48000 Hz.
    for (int block = 0; block < 40; ++block)
    {
        ASSERT_EQ (instance.process (256), CLAP_PROCESS_CONTINUE);
        peak = std::max (peak, instance.peak (256));
    }
    EXPECT_GT (peak, 1.0e-3f);
}

TEST (ClapHost, StateLoadRefusesWhatItCannotRestoreAndKeepsEveryValue)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;
    Instance instance (module, host);
    ASSERT_TRUE (instance.initialised);

    InputEvents changes;
    for (const auto& info : instance.parameterInfos())
        changes.parameter (0, info.id, valueAwayFromDefault (info));
    // Changes applied through flush while inactive, so the saved state differs from the defaults.
    instance.params->flush (instance.plugin, &changes.list, &instance.out.list);
    const auto saved = instance.save();
    // The saved state must be longer than 16 bytes, so its first half still has content.
    ASSERT_GT (saved.size(), 16u);

    std::vector<char> randomBytes (1000);
    // A fixed seed makes the random bytes the same on every run.
    juce::Random random (36);
    for (auto& byte : randomBytes)
        byte = (char)random.nextInt (256);

    const std::pair<const char*, std::vector<char>> refused[]{
        {"empty stream", {}},
        {"first half of a state", std::vector<char> (saved.begin(), saved.begin() + (long)saved.size() / 2)},
        {"1000 random bytes", randomBytes},
    };
    for (const auto& [what, bytes] : refused)
    {
        SCOPED_TRACE (what);
        const auto rescansBefore = host.rescans;
        // Each refused load must leave every value as it was and request no rescan.
        EXPECT_FALSE (instance.load (bytes));
        EXPECT_EQ (instance.save(), saved) << "every value stays as it was";
        EXPECT_EQ (host.rescans, rescansBefore);
    }

    // The untouched state still loads and saves back unchanged.
    EXPECT_TRUE (instance.load (saved));
    EXPECT_EQ (instance.save(), saved);
}

TEST (ClapHost, TextToValueTakesLabelsAndNumbersInTheParametersUnitOnly)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;
    Instance instance (module, host);
    ASSERT_TRUE (instance.initialised);

    // Counts the parameters whose texts are a number followed by letters or a percent sign, so the
    // spaced-unit checks are known to run at least once.
    int numbersWithUnits = 0;
    for (const auto& info : instance.parameterInfos())
    {
        SCOPED_TRACE (info.name);
        double value = 0.0;
        // "1\xe7" stops inside a UTF-8 sequence, where JUCE's string functions read past the end.
        for (const char* text : {"#!not a value!#", "", "   ", "value 3", "nan", "1\xe7"})
            EXPECT_FALSE (instance.params->text_to_value (instance.plugin, info.id, text, &value))
                << '"' << text << '"';

        // Each text the parameter shows reads back; a number in its unit, typed with a space, reads the same.
        for (const double shownValue : {info.min_value, info.default_value, info.max_value})
        {
            char shown[256]{};
            ASSERT_TRUE (instance.params->value_to_text (instance.plugin, info.id, shownValue, shown, sizeof (shown)));
            double read = 0.0;
            ASSERT_TRUE (instance.params->text_to_value (instance.plugin, info.id, shown, &read)) << shown;

            const auto text = juce::String::fromUTF8 (shown);
            // Splits a text such as "440Hz" into "440" and "Hz"; a text with a space before its
            // unit leaves the space in the unit and is skipped.
            const auto number = text.initialSectionContainingOnly ("+-.0123456789");
            const auto unit = text.substring (number.length());
            // Enums, texts without a leading number or unit, and units with other characters skip
            // the spaced checks.
            if ((info.flags & CLAP_PARAM_IS_ENUM) != 0 || number.isEmpty() || unit.isEmpty() ||
                !unit.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%"))
                continue;
            ++numbersWithUnits;
            double spaced = 0.0;
            // For "440Hz" this tries "440 hz", which must read as the same value as the shown
            // text.
            EXPECT_TRUE (instance.params->text_to_value (instance.plugin, info.id,
                                                         (number + " " + unit.toLowerCase()).toRawUTF8(), &spaced));
            EXPECT_DOUBLE_EQ (spaced, read);
            // A number in a unit the parameter does not use is refused.
            EXPECT_FALSE (
                instance.params->text_to_value (instance.plugin, info.id, (number + " furlongs").toRawUTF8(), &spaced));
        }
    }
    EXPECT_GT (numbersWithUnits, 0);
}

TEST (ClapHost, AVoiceOfANoteWithAnIdEndsWithANoteEndEvent)
{
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    TestHost host;
    Instance instance (module, host);
    ASSERT_TRUE (instance.initialised);
    ASSERT_TRUE (instance.activate (48000.0, 256));
    ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));

    KeptEvents kept;
    InputEvents on;
    // Key 64 on channel 3 with note id 42 at frame 5; this is the only note whose end should be
    // reported.
    on.add (noteEvent (CLAP_EVENT_NOTE_ON, 5, 64, 3, 42));
    on.add (noteEvent (CLAP_EVENT_NOTE_ON, 9, 67, 3, -1)); // no id: nothing to report
    ASSERT_EQ (processKeeping (instance, 256, on, kept), CLAP_PROCESS_CONTINUE);
    InputEvents none;
    float held = 0.0f;
    // 40 blocks of 256 frames keep the notes held for about 0.21 s.
    for (int block = 0; block < 40; ++block)
    {
        ASSERT_EQ (processKeeping (instance, 256, none, kept), CLAP_PROCESS_CONTINUE);
        held = std::max (held, instance.peak (256));
    }
    EXPECT_GT (held, 1.0e-3f);
    EXPECT_TRUE (kept.noteEnds().empty()) << "a held note has not ended";

    InputEvents off;
    // Both notes are released at the start of the next block.
    off.add (noteEvent (CLAP_EVENT_NOTE_OFF, 0, 64, 3, 42));
    off.add (noteEvent (CLAP_EVENT_NOTE_OFF, 0, 67, 3, -1));
    ASSERT_EQ (processKeeping (instance, 256, off, kept), CLAP_PROCESS_CONTINUE);

    // The release runs out within seconds; the end arrives once, with the note's own port, channel, key and id.
    for (int block = 0; block < 48000 * 20 / 256 && kept.noteEnds().empty(); ++block)
        ASSERT_EQ (processKeeping (instance, 256, none, kept), CLAP_PROCESS_CONTINUE);
    // 20 more blocks give a duplicate end, or one for the note without an id, time to appear.
    for (int block = 0; block < 20; ++block)
        ASSERT_EQ (processKeeping (instance, 256, none, kept), CLAP_PROCESS_CONTINUE);

    const auto ends = kept.noteEnds();
    ASSERT_EQ (ends.size(), 1u);
    EXPECT_EQ (ends[0].header.size, sizeof (clap_event_note_t));
    EXPECT_EQ (ends[0].header.space_id, CLAP_CORE_EVENT_SPACE_ID);
    // The end's time must lie inside the 256-frame block it was pushed in.
    EXPECT_LT (ends[0].header.time, 256u);
    EXPECT_EQ (ends[0].note_id, 42);
    EXPECT_EQ (ends[0].port_index, 0);
    EXPECT_EQ (ends[0].channel, 3);
    EXPECT_EQ (ends[0].key, 64);
}
