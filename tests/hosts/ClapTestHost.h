/*
 * Loads the built plug-in library, creates an instance through its factory against a host it fills
 * in here, and drives it the way a DAW would. ClapModule opens the library and hands out the
 * factory. TestHost answers the plug-in's extension queries and records what it asks for in
 * counters and vectors that tests read, and runMainLoop serves those requests. Instance then
 * activates the plug-in, runs blocks with InputEvents in and OutputEvents out, and saves and loads
 * state through MemoryStreams. The plug-in keeps &host and its code lives in the library, so the
 * TestHost and ClapModule must outlive every Instance and stay at one address.
 */
#pragma once

// The project's own CLAP host: loads the built NACRE.clap from the build tree with dlopen and drives
// it through the C ABI the way a DAW does. Shared by the host tests and the editor tests.
#include "clap/ClapAbi.h"
#include "hosts/ClapInputEvents.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace nacre::test
{
using namespace nacre::clap;

//==============================================================================
// The module, opened once per test (dlopen counts references, so nested opens are cheap).
class ClapModule
{
public:
    // If dlopen, dlsym or init fails, factory stays null, and Instance dereferences it, so tests
    // must check factory first.
    ClapModule()
    {
        // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than partway
        // through a test.
        handle = ::dlopen (NACRE_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        entry = static_cast<const clap_plugin_entry_t*> (::dlsym (handle, "clap_entry"));
        // Only a successful init sets initialised, so deinit is paired with init and never called
        // after a failed one.
        if (entry != nullptr && entry->init (NACRE_CLAP_PATH))
        {
            initialised = true;
            factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        }
    }

    // deinit runs before dlclose because entry points into the library's memory.
    ~ClapModule()
    {
        if (initialised)
            entry->deinit();
        if (handle != nullptr)
            ::dlclose (handle);
    }

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    bool initialised = false;
};

//==============================================================================
// The host side: its own extensions record what the plug-in asks of it.
struct TestHost
{
    // host_data is this, so a copied or moved TestHost would still point the plug-in at the
    // original object.
    TestHost()
    {
        host.clap_version = {1, 2, 0};
        host.host_data = this;
        host.name = "Nacre test host";
        host.vendor = "Velmora";
        host.url = "";
        host.version = "1.0";
        host.get_extension = getExtension;
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        // Requests are only counted here, and runMainLoop serves them later, so several requests
        // made between two passes lead to a single on_main_thread call.
        host.request_callback = [] (const clap_host_t* h) { self (h)->callbackRequests++; };

        // The main thread is the one that built this object (see mainThread). Any other thread,
        // including a test's helper thread, reports as the audio thread.
        threadCheck.is_main_thread = [] (const clap_host_t* h)
        { return std::this_thread::get_id() == self (h)->mainThread; };
        threadCheck.is_audio_thread = [] (const clap_host_t* h)
        { return std::this_thread::get_id() != self (h)->mainThread; };

        params.rescan = [] (const clap_host_t* h, uint32_t) { self (h)->rescans++; };
        params.clear = [] (const clap_host_t*, clap_id, uint32_t) {};
        params.request_flush = [] (const clap_host_t* h) { self (h)->flushRequests++; };

        state.mark_dirty = [] (const clap_host_t*) {};

        fdSupport.register_fd = [] (const clap_host_t* h, int fd, uint32_t)
        {
            self (h)->fds.push_back (fd);
            return true;
        };
        // A zero period or a null id is refused. Otherwise ids count up from nextTimerId, so the
        // first two timers get 40 and 41.
        timerSupport.register_timer = [] (const clap_host_t* h, uint32_t periodMs, clap_id* id)
        {
            auto* me = self (h);
            if (periodMs == 0 || id == nullptr)
                return false;
            *id = me->nextTimerId++;
            me->timers.push_back (*id);
            return true;
        };
        // Unknown ids are accepted too, and every entry equal to id is removed.
        timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id)
        {
            auto& timers = self (h)->timers;
            timers.erase (std::remove (timers.begin(), timers.end(), id), timers.end());
            return true;
        };
        gui.resize_hints_changed = [] (const clap_host_t*) {};
        // The plug-in's request is only recorded and accepted; nothing is resized.
        gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            self (h)->resizeRequests.emplace_back (width, height);
            return true;
        };
        gui.request_show = [] (const clap_host_t*) { return false; };
        gui.request_hide = [] (const clap_host_t*) { return false; };
        gui.closed = [] (const clap_host_t*, bool) {};
        fdSupport.modify_fd = [] (const clap_host_t*, int, uint32_t) { return true; };
        fdSupport.unregister_fd = [] (const clap_host_t* h, int fd)
        {
            auto& fds = self (h)->fds;
            fds.erase (std::remove (fds.begin(), fds.end(), fd), fds.end());
            return true;
        };
    }

    static TestHost* self (const clap_host_t* h) { return static_cast<TestHost*> (h->host_data); }

    // Hands out pointers to this object's own extension structs and returns nullptr for unknown
    // ids. A test that clears offersFdSupport before the plug-in asks gets no fd support.
    static const void* getExtension (const clap_host_t* h, const char* id)
    {
        auto* me = self (h);
        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
            return &me->threadCheck;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &me->params;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &me->state;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && me->offersFdSupport)
            return &me->fdSupport;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &me->timerSupport;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &me->gui;
        return nullptr;
    }

    // The host's main loop for about the given time, as a DAW runs it: the plug-in's file
    // descriptors when they are readable, its timers, and the callbacks it asked for. A descriptor
    // to leave unserved is left as by a loop whose poll has not seen it readable yet.
    void runMainLoop (const clap_plugin_t* plugin, int milliseconds, int unservedFd = -1)
    {
        // Looked up once per call. If the plug-in lacks either extension, readable descriptors and
        // timers go unserved for that run.
        auto* fdCalls = static_cast<const clap_plugin_posix_fd_support_t*> (
            plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
        auto* timerCalls =
            static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
        // A do-while loop, so even a zero duration gets one full pass.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            // Rebuilt on every pass because the plug-in may register or unregister descriptors
            // from its own callbacks. unservedFd is left out, so it is never polled.
            std::vector<pollfd> watched;
            for (auto fd : fds)
                if (fd != unservedFd)
                    watched.push_back ({fd, POLLIN, 0});
            ::poll (watched.data(), (nfds_t)watched.size(), 5);
            for (const auto& entry : watched)
                if ((entry.revents & POLLIN) != 0 && fdCalls != nullptr)
                    fdCalls->on_fd (plugin, entry.fd, CLAP_POSIX_FD_READ);
            // The loop iterates over a copy because on_timer may unregister a timer and erase it
            // from timers. Every timer fires on every pass, whatever its period.
            for (auto timer : std::vector<clap_id> (timers))
                if (timerCalls != nullptr)
                    timerCalls->on_timer (plugin, timer);
            // Comparing counts instead of resetting them keeps requests made during on_main_thread
            // for the next pass.
            if (callbackRequests != callbacksServed)
            {
                callbacksServed = callbackRequests;
                plugin->on_main_thread (plugin);
            }
        } while (std::chrono::steady_clock::now() < end);
    }

    clap_host_t host{};
    clap_host_thread_check_t threadCheck{};
    clap_host_params_t params{};
    clap_host_state_t state{};
    clap_host_posix_fd_support_t fdSupport{};
    clap_host_timer_support_t timerSupport{};
    clap_host_gui_t gui{};
    bool offersFdSupport = true;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    int callbacksServed = 0;
    std::vector<clap_id> timers;
    clap_id nextTimerId = 40;
    std::thread::id mainThread = std::this_thread::get_id();
    int callbackRequests = 0;
    int rescans = 0;
    int flushRequests = 0;
    std::vector<int> fds;
};

// Collects what the plug-in pushes during process. Every event's type goes into types, and core
// parameter values and gestures are also unpacked into parameterEvents. Each push is accepted, so
// the plug-in never sees a full queue.
struct OutputEvents
{
    // A parameter event as the plug-in sent it: its type, parameter and (for values) plain value.
    struct ParameterEvent
    {
        uint16_t type;
        clap_id id;
        double value;
    };

    OutputEvents()
    {
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* event)
        {
            auto* me = static_cast<OutputEvents*> (l->ctx);
            me->types.push_back (event->type);
            // Events from other spaces are recorded only by type, since their layout is not known
            // here.
            if (event->space_id != CLAP_CORE_EVENT_SPACE_ID)
                return true;
            if (event->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* change = reinterpret_cast<const clap_event_param_value_t*> (event);
                me->parameterEvents.push_back ({event->type, change->param_id, change->value});
            }
            else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                const auto* gesture = reinterpret_cast<const clap_event_param_gesture_t*> (event);
                // Gestures carry no value, so 0.0 is stored.
                me->parameterEvents.push_back ({event->type, gesture->param_id, 0.0});
            }
            return true;
        };
    }

    clap_output_events_t list{};
    std::vector<uint16_t> types;
    std::vector<ParameterEvent> parameterEvents;
};

// Streams that move at most 1000 bytes per write and 777 per read, so the plug-in's loops for
// partial I/O are exercised. A 2500-byte save takes writes of 1000, 1000 and 500; reading 2000
// bytes back takes 777, 777 and 446, then 0 at the end.
struct MemoryStreams
{
    MemoryStreams()
    {
        out.ctx = this;
        out.write = [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
        {
            // A host may accept fewer bytes than offered; the plug-in must write the rest itself.
            auto& bytes = static_cast<MemoryStreams*> (s->ctx)->bytes;
            const auto n = std::min<uint64_t> (size, 1000);
            bytes.insert (bytes.end(), static_cast<const char*> (data), static_cast<const char*> (data) + n);
            return (int64_t)n;
        };
        in.ctx = this;
        in.read = [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
        {
            auto* me = static_cast<MemoryStreams*> (s->ctx);
            // n is bounded by the bytes left, so readPosition never passes the end, and a read at
            // the end returns 0.
            const auto n = std::min<uint64_t> ({size, 777, me->bytes.size() - me->readPosition});
            if (n > 0)
                std::memcpy (data, me->bytes.data() + me->readPosition, n);
            me->readPosition += n;
            return (int64_t)n;
        };
    }

    clap_ostream_t out{};
    clap_istream_t in{};
    std::vector<char> bytes;
    size_t readPosition = 0;
};

//==============================================================================
// One plug-in instance with the extensions a host looks up, and a stereo output buffer.
class Instance
{
public:
    // If create_plugin fails, every pointer stays null. The extensions are fetched whether or not
    // init succeeded, so tests should check initialised.
    Instance (const ClapModule& module, TestHost& testHost)
    {
        plugin = module.factory->create_plugin (module.factory, &testHost.host, "com.Velmora.NACRE");
        if (plugin == nullptr)
            return;
        initialised = plugin->init (plugin);
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    }

    ~Instance()
    {
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    // Buffers hold at least 4096 frames even for a smaller maxFrames. The minimum block size
    // passed to the plug-in is 1.
    bool activate (double rate, uint32_t maxFrames)
    {
        blockSize = maxFrames;
        for (auto& channel : channels)
            channel.assign (std::max<uint32_t> (maxFrames, 4096), 0.0f);
        return plugin->activate (plugin, rate, 1, maxFrames);
    }

    // Runs one block; returns the process status.
    clap_process_status process (uint32_t frames, const InputEvents* events = nullptr,
                                 const clap_event_transport_t* transport = nullptr, uint32_t outputChannels = 2)
    {
        // 12345 is far above outputFinite's limit of 100, so any sample the plug-in leaves
        // unwritten fails that check.
        for (auto& channel : channels)
            std::fill (channel.begin(), channel.end(), 12345.0f);
        // Both channel pointers are always passed, so outputChannels must be 1 or 2.
        float* pointers[]{channels[0].data(), channels[1].data()};
        clap_audio_buffer_t output{};
        output.data32 = pointers;
        output.channel_count = outputChannels;

        // An empty list for a call without events; it lives until process returns.
        InputEvents none;
        clap_process_t context{};
        context.steady_time = steadyTime;
        context.frames_count = frames;
        context.transport = transport;
        context.audio_outputs = &output;
        context.audio_outputs_count = 1;
        context.in_events = events != nullptr ? &events->list : &none.list;
        context.out_events = &out.list;
        // Advances by each block's length, so three 256-frame blocks get steady times 0, 256 and
        // 512.
        steadyTime += frames;
        return plugin->process (plugin, &context);
    }

    // Rejects NaN, infinities and any magnitude over 100, which includes the fill value.
    bool outputFinite (uint32_t frames, uint32_t outputChannels = 2) const
    {
        for (uint32_t c = 0; c < outputChannels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                if (!std::isfinite (channels[c][i]) || std::abs (channels[c][i]) > 100.0f)
                    return false;
        return true;
    }

    // Covers both channels whatever channel count the last block used.
    float peak (uint32_t frames) const
    {
        float result = 0.0f;
        for (auto& channel : channels)
            for (uint32_t i = 0; i < frames; ++i)
                result = std::max (result, std::abs (channel[i]));
        return result;
    }

    // A failed get_info is recorded as a test failure, but the loop continues and its entry stays
    // zero-filled.
    std::vector<clap_param_info_t> parameterInfos() const
    {
        std::vector<clap_param_info_t> infos (params->count (plugin));
        for (uint32_t i = 0; i < infos.size(); ++i)
            EXPECT_TRUE (params->get_info (plugin, i, &infos[i]));
        return infos;
    }

    double value (clap_id id) const
    {
        // Starts at NaN so that a get_value which returns true without writing the value still
        // shows up.
        double result = std::nan ("");
        EXPECT_TRUE (params->get_value (plugin, id, &result));
        return result;
    }

    std::vector<char> save() const
    {
        MemoryStreams streams;
        EXPECT_TRUE (state->save (plugin, &streams.out));
        return streams.bytes;
    }

    // Reading starts at position 0 of a copy of bytes.
    bool load (const std::vector<char>& bytes) const
    {
        MemoryStreams streams;
        streams.bytes = bytes;
        return state->load (plugin, &streams.in);
    }

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    bool initialised = false;
    uint32_t blockSize = 0;
    std::vector<float> channels[2];
    OutputEvents out;
    int64_t steadyTime = 0;
};

} // namespace nacre::test
