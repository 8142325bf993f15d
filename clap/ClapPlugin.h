#pragma once

#include "clap/ClapAbi.h"
#include "clap/ClapNotes.h"

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <memory>
#include <vector>

namespace nacre::clap
{

class ClapGui;

// The one plug-in this module offers.
const clap_plugin_descriptor_t& pluginDescriptor();

// The host's transport of the current block, handed to the processor as its play head.
class ClapPlayHead final : public juce::AudioPlayHead
{
public:
    void update (const clap_event_transport_t* transport, double sampleRate) noexcept;
    // Positions the play head the given number of samples into the host's block, for a block that is
    // rendered in several parts.
    void moveTo (uint32_t samplesIntoBlock) noexcept;
    juce::Optional<PositionInfo> getPosition() const override;

private:
    PositionInfo blockStart, position;
    double rate = 44100.0;
    bool hasPosition = false;
};

// What the wrapper needs of the product beyond juce::AudioProcessor.
struct ProcessorHooks
{
    // Makes the instance's processor: createPluginFilter in the module.
    juce::AudioProcessor* (*make)() = nullptr;
    // Restores a state blob; false when nothing was restored and every value stayed as it was.
    // Without it the blob goes to setStateInformation and any non-empty blob counts as restored.
    bool (*restoreState) (juce::AudioProcessor&, const void* data, int size) = nullptr;
    // Audio thread, between blocks: one bit per MIDI key that a voice still sounds. Without it the
    // host hears of no note ends.
    void (*soundingKeys) (juce::AudioProcessor&, uint64_t (&keys)[2]) = nullptr;
};

// One CLAP plug-in instance around one processor made by createPluginFilter. Every CLAP call of the
// instance lands on a member of this class through static trampolines, which live with the members
// of their concern: ClapPlugin.cpp (life cycle), ClapPorts.cpp, ClapParameters.cpp, ClapProcess.cpp
// (events and process), ClapState.cpp and ClapHostLoop.cpp; ClapExtensions.cpp lists the extensions.
class ClapPluginInstance final : private juce::AudioProcessorListener, private juce::LinuxEventLoopInternal::Listener
{
public:
    // The module hands in the product's hooks; tests may hand in others.
    ClapPluginInstance (const clap_host_t* host, ProcessorHooks hooks);
    ~ClapPluginInstance() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }
    static ClapPluginInstance* from (const clap_plugin_t* plugin) noexcept;

    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t* process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    // For the extensions: the processor (null before init), the host and the host's thread check.
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
    const clap_host_t* getHost() const noexcept { return host; }
    bool isMainThread() const;
    // The editor's side of the instance (ClapGui.cpp); null before init.
    ClapGui* gui() const noexcept { return guiPart.get(); }

    uint32_t outputChannelCount() const;
    juce::String outputPortName() const;
    bool selectAudioPortsConfig (clap_id configId);

    uint32_t parameterCount() const noexcept { return (uint32_t)parameterCountValue; }
    bool parameterInfo (uint32_t index, clap_param_info_t* info) const;
    bool parameterValue (clap_id id, double* value) const;
    bool valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const;
    bool textToValue (clap_id id, const char* text, double* value) const;
    void flushParameters (const clap_input_events_t* in, const clap_output_events_t* out);

    bool saveState (const clap_ostream_t* stream);
    bool loadState (const clap_istream_t* stream);

    uint32_t latencySamples() const;
    uint32_t tailSamples() const;

    void onFd (int fd, uint32_t flags);
    void onTimer (clap_id timerId);

private:
    // The host's block is rendered in chunks of at most this many frames, so a host that announces a
    // huge maximum block does not make the module allocate a huge buffer.
    static constexpr uint32_t largestChunk = 8192;
    // MIDI bytes one chunk may carry, and the notes held over from a process call without frames.
    static constexpr int midiCapacityBytes = 64 * 1024;
    // Room beyond that for the events the processor adds itself (all notes off on 16 channels, the
    // on-screen keyboard), so a full chunk does not make the buffer grow on the audio thread.
    static constexpr int processorMidiHeadroomBytes = 4096;

    struct HostParameter
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::RangedAudioParameter* ranged = nullptr;
        clap_id id = CLAP_INVALID_ID;
        uint32_t flags = 0;
        double minimum = 0.0;
        double maximum = 1.0;
        // Changes the plug-in made itself, waiting to be reported to the host.
        std::atomic<float> changedValue{0.0f};
        std::atomic<bool> valueChanged{false};
        std::atomic<bool> gestureBegan{false};
        std::atomic<bool> gestureEnded{false};
        // The thread that is applying a host value, so that the change is not echoed back.
        std::atomic<juce::Thread::ThreadID> hostWriter{nullptr};
    };

    void buildParameterTable();
    const HostParameter* findParameter (clap_id id) const noexcept;
    HostParameter* findParameter (clap_id id) noexcept;
    double toPlain (const HostParameter&, float normalised) const;
    float toNormalised (const HostParameter&, double plain) const;

    // Notes and MIDI go to the given buffer; without one (a parameter flush) they are ignored.
    void handleInputEvent (const clap_event_header_t& event, int sampleOffset, BoundedMidiBuffer* notes);
    void applyHostValue (clap_id id, double value);
    void addNoteEvent (const clap_event_note_t& note, int sampleOffset, BoundedMidiBuffer& notes);
    void renderChunk (uint32_t frames);
    void endSilentNotes (uint32_t time);
    void copyToDoubleOutput (clap_audio_buffer_t& output, uint32_t start, uint32_t frames);
    void reportPluginChanges (const clap_output_events_t* out);
    void requestFlushFromHost();
    bool isInsideProcessOrFlush() const noexcept;

    void connectHostLoop();
    void disconnectHostLoop();
    void syncHostFds();
    void unregisterHostFds();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void fdCallbacksChanged() override;

    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    ProcessorHooks hooks;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_posix_fd_support_t* hostFdSupport = nullptr;
    const clap_host_timer_support_t* hostTimerSupport = nullptr;
    clap_id messageTimer = CLAP_INVALID_ID;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapGui> guiPart;
    ClapPlayHead playHead;

    std::unique_ptr<HostParameter[]> parameters;
    int parameterCountValue = 0;
    std::vector<std::pair<clap_id, int>> parameterIndexById; // sorted by id

    bool initialised = false;
    bool active = false;
    std::atomic<bool> processing{false};
    double sampleRate = 44100.0;
    uint32_t maxChunkFrames = 0;
    juce::AudioBuffer<float> renderBuffer;
    BoundedMidiBuffer midi;
    uint32_t chunkStart = 0;
    // Notes of a process call without frames, played at the start of the next block.
    BoundedMidiBuffer heldOverMidi;
    NoteEndTracker noteEnds;

    std::atomic<bool> pluginChangesPending{false};
    std::atomic<bool> ignorePluginChanges{false};
    std::atomic<juce::Thread::ThreadID> processOrFlushThread{nullptr};
    std::atomic<bool> parameterInfoChanged{false};
    std::atomic<bool> stateChanged{false};
    std::atomic<bool> fdsChanged{false};
    std::vector<int> hostFds;

    JUCE_DECLARE_NON_COPYABLE (ClapPluginInstance)
};

} // namespace nacre::clap
