#include "clap/ClapPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nacre::clap
{

namespace
{
// The host's block is rendered in chunks of at most this many frames, so a host that announces a
// huge maximum block does not make the module allocate a huge buffer.
constexpr uint32_t largestChunk = 8192;
// MIDI bytes one chunk may carry (each event costs its bytes plus 6 bytes of header).
constexpr int midiCapacityBytes = 64 * 1024;
// Room beyond that for the events the processor adds itself (all notes off on 16 channels, the
// on-screen keyboard), so a full chunk does not make the buffer grow on the audio thread.
constexpr int processorMidiHeadroomBytes = 4096;
// A state blob beyond this is taken for a broken stream.
constexpr juce::int64 largestStateBytes = 256 * 1024 * 1024;
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 1536000.0;

// Parameter changes closer than this to the start of a chunk take effect at its start rather than
// splitting it into very short blocks.
constexpr uint32_t minimumSplitFrames = 16;

constexpr clap_id stereoConfigId = 0;
constexpr clap_id monoConfigId = 1;

template <size_t size> void copyText (char (&destination)[size], const juce::String& text)
{
    text.copyToUTF8 (destination, size);
}

bool isParameterValueEvent (const clap_event_header_t& event)
{
    return event.space_id == CLAP_CORE_EVENT_SPACE_ID && event.type == CLAP_EVENT_PARAM_VALUE;
}

bool sameId (const char* a, const char* b)
{
    return a != nullptr && std::strcmp (a, b) == 0;
}

// FNV-1a over the parameter's ID: a CLAP id that stays the same across versions as long as the
// parameter's ID does.
clap_id hashParameterId (const juce::String& text)
{
    uint32_t hash = 2166136261u;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (uint8_t)*p;
        hash *= 16777619u;
    }
    return hash;
}

//==============================================================================
// Trampolines from the C tables onto the instance.

ClapPluginInstance* instanceOf (const clap_plugin_t* plugin)
{
    return ClapPluginInstance::from (plugin);
}

uint32_t audioPortsCount (const clap_plugin_t* plugin, bool isInput)
{
    return instanceOf (plugin) != nullptr && !isInput ? 1u : 0u;
}

bool audioPortsGet (const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    auto* self = instanceOf (plugin);
    if (self == nullptr || isInput || index != 0 || info == nullptr)
        return false;

    const auto channels = self->outputChannelCount();
    info->id = 0;
    copyText (info->name, self->outputPortName());
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = channels;
    info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports_t audioPortsExtension{audioPortsCount, audioPortsGet};

uint32_t audioPortsConfigCount (const clap_plugin_t* plugin)
{
    return instanceOf (plugin) != nullptr ? 2u : 0u;
}

bool audioPortsConfigGet (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config)
{
    if (instanceOf (plugin) == nullptr || index > 1 || config == nullptr)
        return false;

    const bool mono = index == 1;
    config->id = mono ? monoConfigId : stereoConfigId;
    copyText (config->name, mono ? "Mono" : "Stereo");
    config->input_port_count = 0;
    config->output_port_count = 1;
    config->has_main_input = false;
    config->main_input_channel_count = 0;
    config->main_input_port_type = nullptr;
    config->has_main_output = true;
    config->main_output_channel_count = mono ? 1 : 2;
    config->main_output_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    return true;
}

bool audioPortsConfigSelect (const clap_plugin_t* plugin, clap_id configId)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->selectAudioPortsConfig (configId);
}

const clap_plugin_audio_ports_config_t audioPortsConfigExtension{audioPortsConfigCount, audioPortsConfigGet,
                                                                 audioPortsConfigSelect};

uint32_t notePortsCount (const clap_plugin_t* plugin, bool isInput)
{
    return instanceOf (plugin) != nullptr && isInput ? 1u : 0u;
}

bool notePortsGet (const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_note_port_info_t* info)
{
    if (instanceOf (plugin) == nullptr || !isInput || index != 0 || info == nullptr)
        return false;

    info->id = 0;
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    copyText (info->name, "Notes");
    return true;
}

const clap_plugin_note_ports_t notePortsExtension{notePortsCount, notePortsGet};

uint32_t paramsCount (const clap_plugin_t* plugin)
{
    auto* self = instanceOf (plugin);
    return self != nullptr ? self->parameterCount() : 0u;
}

bool paramsGetInfo (const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->parameterInfo (index, info);
}

bool paramsGetValue (const clap_plugin_t* plugin, clap_id id, double* value)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->parameterValue (id, value);
}

bool paramsValueToText (const clap_plugin_t* plugin, clap_id id, double value, char* buffer, uint32_t capacity)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->valueToText (id, value, buffer, capacity);
}

bool paramsTextToValue (const clap_plugin_t* plugin, clap_id id, const char* text, double* value)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->textToValue (id, text, value);
}

void paramsFlush (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (auto* self = instanceOf (plugin))
        self->flushParameters (in, out);
}

const clap_plugin_params_t paramsExtension{paramsCount,       paramsGetInfo,     paramsGetValue,
                                           paramsValueToText, paramsTextToValue, paramsFlush};

bool stateSave (const clap_plugin_t* plugin, const clap_ostream_t* stream)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->saveState (stream);
}

bool stateLoad (const clap_plugin_t* plugin, const clap_istream_t* stream)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->loadState (stream);
}

const clap_plugin_state_t stateExtension{stateSave, stateLoad};

uint32_t latencyGet (const clap_plugin_t* plugin)
{
    auto* self = instanceOf (plugin);
    return self != nullptr ? self->latencySamples() : 0u;
}

const clap_plugin_latency_t latencyExtension{latencyGet};

uint32_t tailGet (const clap_plugin_t* plugin)
{
    auto* self = instanceOf (plugin);
    return self != nullptr ? self->tailSamples() : 0u;
}

const clap_plugin_tail_t tailExtension{tailGet};

void fdSupportOnFd (const clap_plugin_t* plugin, int fd, uint32_t flags)
{
    if (auto* self = instanceOf (plugin))
        self->onFd (fd, flags);
}

const clap_plugin_posix_fd_support_t fdSupportExtension{fdSupportOnFd};

void timerSupportOnTimer (const clap_plugin_t* plugin, clap_id timerId)
{
    if (auto* self = instanceOf (plugin))
        self->onTimer (timerId);
}

const clap_plugin_timer_support_t timerSupportExtension{timerSupportOnTimer};

// How often JUCE's messages are dispatched when the host can only offer a timer.
constexpr uint32_t messageTimerPeriodMs = 15;

bool pluginInit (const clap_plugin_t* plugin)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->init();
}

void pluginDestroy (const clap_plugin_t* plugin)
{
    delete instanceOf (plugin);
}

bool pluginActivate (const clap_plugin_t* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->activate (sampleRate, minFrames, maxFrames);
}

void pluginDeactivate (const clap_plugin_t* plugin)
{
    if (auto* self = instanceOf (plugin))
        self->deactivate();
}

bool pluginStartProcessing (const clap_plugin_t* plugin)
{
    auto* self = instanceOf (plugin);
    return self != nullptr && self->startProcessing();
}

void pluginStopProcessing (const clap_plugin_t* plugin)
{
    if (auto* self = instanceOf (plugin))
        self->stopProcessing();
}

void pluginReset (const clap_plugin_t* plugin)
{
    if (auto* self = instanceOf (plugin))
        self->reset();
}

clap_process_status pluginProcess (const clap_plugin_t* plugin, const clap_process_t* process)
{
    auto* self = instanceOf (plugin);
    return self != nullptr ? self->process (process) : CLAP_PROCESS_ERROR;
}

const void* pluginGetExtension (const clap_plugin_t* plugin, const char* id)
{
    auto* self = instanceOf (plugin);
    return self != nullptr ? self->getExtension (id) : nullptr;
}

void pluginOnMainThread (const clap_plugin_t* plugin)
{
    if (auto* self = instanceOf (plugin))
        self->onMainThread();
}

template <typename Extension> const Extension* hostExtension (const clap_host_t* host, const char* id)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Extension*> (host->get_extension (host, id));
}
} // namespace

//==============================================================================
void ClapPlayHead::update (const clap_event_transport_t* transport, double sampleRate) noexcept
{
    rate = sampleRate;
    hasPosition = transport != nullptr;
    if (!hasPosition)
        return;

    const auto flags = transport->flags;
    const auto beats = [] (clap_beattime t) { return (double)t / (double)CLAP_BEATTIME_FACTOR; };
    const auto seconds = [] (clap_sectime t) { return (double)t / (double)CLAP_SECTIME_FACTOR; };

    position = {};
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
        position.setTimeInSamples ((int64_t)std::llround (time * rate));
    }

    position.setIsPlaying ((flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    position.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    position.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    blockStart = position;
}

void ClapPlayHead::moveTo (uint32_t samplesIntoBlock) noexcept
{
    if (!hasPosition)
        return;

    position = blockStart;
    if (samplesIntoBlock == 0 || !blockStart.getIsPlaying())
        return;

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

//==============================================================================
ClapPluginInstance::ClapPluginInstance (const clap_host_t* hostToUse, ProcessorFactory makeProcessor)
    : host (hostToUse), processorFactory (makeProcessor)
{
    plugin.desc = &pluginDescriptor();
    plugin.plugin_data = this;
    plugin.init = pluginInit;
    plugin.destroy = pluginDestroy;
    plugin.activate = pluginActivate;
    plugin.deactivate = pluginDeactivate;
    plugin.start_processing = pluginStartProcessing;
    plugin.stop_processing = pluginStopProcessing;
    plugin.reset = pluginReset;
    plugin.process = pluginProcess;
    plugin.get_extension = pluginGetExtension;
    plugin.on_main_thread = pluginOnMainThread;
}

ClapPluginInstance::~ClapPluginInstance()
{
    if (active)
        deactivate();

    if (initialised)
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        unregisterHostFds();
        if (messageTimer != CLAP_INVALID_ID)
            hostTimerSupport->unregister_timer (host, messageTimer);
        processor->removeListener (this);
        processor->setPlayHead (nullptr);
    }

    processor.reset();
    juceInitialiser.reset();
}

ClapPluginInstance* ClapPluginInstance::from (const clap_plugin_t* plugin) noexcept
{
    return plugin != nullptr ? static_cast<ClapPluginInstance*> (plugin->plugin_data) : nullptr;
}

bool ClapPluginInstance::isMainThread() const
{
    if (hostThreadCheck == nullptr || hostThreadCheck->is_main_thread == nullptr)
        return true;
    return hostThreadCheck->is_main_thread (host);
}

bool ClapPluginInstance::isInsideProcessOrFlush() const noexcept
{
    return processOrFlushThread.load() == juce::Thread::getCurrentThreadId();
}

bool ClapPluginInstance::init()
{
    if (initialised)
        return false;

    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
    hostFdSupport = hostExtension<clap_host_posix_fd_support_t> (host, CLAP_EXT_POSIX_FD_SUPPORT);
    hostTimerSupport = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);

    if (!isMainThread())
        return false;

    try
    {
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // The host's main thread is the message thread of every JUCE object in the module.
        if (hostThreadCheck != nullptr)
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        if (processorFactory != nullptr)
            processor.reset (processorFactory());
    }
    catch (...)
    {
        processor.reset();
        juceInitialiser.reset();
        return false;
    }

    if (processor == nullptr)
    {
        juceInitialiser.reset();
        return false;
    }

    auto layout = processor->getBusesLayout();
    if (layout.outputBuses.size() >= 1 && layout.getMainOutputChannels() != 2)
    {
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        processor->setBusesLayout (layout);
    }

    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (sampleRate, 512);
    buildParameterTable();
    processor->addListener (this);

    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    initialised = true;
    syncHostFds();

    const bool hostWatchesFds =
        hostFdSupport != nullptr && hostFdSupport->register_fd != nullptr && hostFdSupport->unregister_fd != nullptr;
    if (!hostWatchesFds && hostTimerSupport != nullptr && hostTimerSupport->register_timer != nullptr &&
        hostTimerSupport->unregister_timer != nullptr)
    {
        clap_id timer = CLAP_INVALID_ID;
        if (hostTimerSupport->register_timer (host, messageTimerPeriodMs, &timer))
            messageTimer = timer;
    }
    return true;
}

void ClapPluginInstance::buildParameterTable()
{
    const auto& list = processor->getParameters();
    parameterCountValue = list.size();
    parameters = std::make_unique<HostParameter[]> ((size_t)parameterCountValue);
    parameterIndexById.clear();
    parameterIndexById.reserve ((size_t)parameterCountValue);

    auto* bypass = processor->getBypassParameter();
    std::vector<clap_id> taken;

    for (int i = 0; i < parameterCountValue; ++i)
    {
        auto& entry = parameters[(size_t)i];
        auto* parameter = list.getUnchecked (i);
        entry.parameter = parameter;
        entry.ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        auto id = withId != nullptr ? hashParameterId (withId->getParameterID()) : (clap_id)i;
        // Collisions are resolved in parameter order, so the result stays the same from run to run.
        while (id == CLAP_INVALID_ID || std::find (taken.begin(), taken.end(), id) != taken.end())
            ++id;
        taken.push_back (id);
        entry.id = id;
        parameterIndexById.emplace_back (id, i);

        if (entry.ranged != nullptr)
        {
            const auto& range = entry.ranged->getNormalisableRange();
            entry.minimum = (double)range.start;
            entry.maximum = (double)range.end;
        }

        uint32_t flags = 0;
        if (parameter->isAutomatable())
            flags |= CLAP_PARAM_IS_AUTOMATABLE;
        if (parameter->isBoolean() || dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr ||
            dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)
            flags |= CLAP_PARAM_IS_STEPPED;
        if (entry.ranged != nullptr && entry.ranged->getNormalisableRange().interval >= 1.0f &&
            (flags & CLAP_PARAM_IS_STEPPED) == 0 && parameter->isDiscrete())
            flags |= CLAP_PARAM_IS_STEPPED;
        if ((flags & CLAP_PARAM_IS_STEPPED) != 0 && !parameter->isBoolean() &&
            !parameter->getAllValueStrings().isEmpty())
            flags |= CLAP_PARAM_IS_ENUM;
        if (parameter == bypass)
            flags |= CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;
        // Stepped values need a range of whole numbers; anything else is offered normalised.
        if ((flags & CLAP_PARAM_IS_STEPPED) != 0 &&
            (entry.ranged == nullptr || entry.minimum != std::round (entry.minimum) ||
             entry.maximum != std::round (entry.maximum)))
        {
            if (entry.ranged == nullptr && parameter->isBoolean())
                entry.minimum = 0.0, entry.maximum = 1.0;
            else
                flags &= ~(uint32_t)(CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM);
        }
        entry.flags = flags;
    }

    std::sort (parameterIndexById.begin(), parameterIndexById.end());
}

const ClapPluginInstance::HostParameter* ClapPluginInstance::findParameter (clap_id id) const noexcept
{
    auto found = std::lower_bound (parameterIndexById.begin(), parameterIndexById.end(), std::make_pair (id, 0));
    if (found == parameterIndexById.end() || found->first != id)
        return nullptr;
    return &parameters[(size_t)found->second];
}

ClapPluginInstance::HostParameter* ClapPluginInstance::findParameter (clap_id id) noexcept
{
    return const_cast<HostParameter*> (static_cast<const ClapPluginInstance*> (this)->findParameter (id));
}

double ClapPluginInstance::toPlain (const HostParameter& entry, float normalised) const
{
    if (entry.ranged != nullptr)
        return (double)entry.ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    return (double)normalised;
}

float ClapPluginInstance::toNormalised (const HostParameter& entry, double plain) const
{
    plain = juce::jlimit (entry.minimum, entry.maximum, plain);
    if ((entry.flags & CLAP_PARAM_IS_STEPPED) != 0)
        plain = std::round (plain);
    if (entry.ranged != nullptr)
        return entry.ranged->convertTo0to1 ((float)plain);
    return (float)plain;
}

//==============================================================================
bool ClapPluginInstance::activate (double rate, uint32_t, uint32_t maxFrames)
{
    if (!initialised || active || !isMainThread())
        return false;
    if (!std::isfinite (rate) || rate < lowestSampleRate || rate > highestSampleRate || maxFrames == 0)
        return false;

    sampleRate = rate;
    maxChunkFrames = std::min (maxFrames, largestChunk);
    processor->setRateAndBufferSizeDetails (rate, (int)maxChunkFrames);
    processor->prepareToPlay (rate, (int)maxChunkFrames);

    renderBuffer.setSize (2, (int)maxChunkFrames);
    renderBuffer.clear();
    midi.ensureSize ((size_t)(midiCapacityBytes + processorMidiHeadroomBytes));
    midi.clear();
    active = true;
    return true;
}

void ClapPluginInstance::deactivate()
{
    if (!active || !isMainThread())
        return;
    processing = false;
    active = false;
    processor->releaseResources();
}

bool ClapPluginInstance::startProcessing()
{
    if (!active)
        return false;
    processing = true;
    return true;
}

void ClapPluginInstance::stopProcessing()
{
    processing = false;
}

void ClapPluginInstance::reset()
{
    if (!initialised)
        return;
    const juce::ScopedTryLock lock (processor->getCallbackLock());
    if (lock.isLocked())
        processor->reset();
}

juce::String ClapPluginInstance::outputPortName() const
{
    if (processor != nullptr)
        if (auto* bus = processor->getBus (false, 0))
            return bus->getName();
    return "Output";
}

uint32_t ClapPluginInstance::outputChannelCount() const
{
    if (processor == nullptr)
        return 2;
    return processor->getMainBusNumOutputChannels() == 1 ? 1u : 2u;
}

bool ClapPluginInstance::selectAudioPortsConfig (clap_id configId)
{
    if (!initialised || active || !isMainThread())
        return false;
    if (configId != stereoConfigId && configId != monoConfigId)
        return false;

    auto layout = processor->getBusesLayout();
    if (layout.outputBuses.isEmpty())
        return false;
    layout.outputBuses.getReference (0) =
        configId == monoConfigId ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    return processor->setBusesLayout (layout);
}

//==============================================================================
clap_process_status ClapPluginInstance::process (const clap_process_t* context)
{
    if (context == nullptr || !active || !processing.load())
        return CLAP_PROCESS_ERROR;

    juce::ScopedNoDenormals noDenormals;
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
    do
    {
        uint32_t chunkEnd = done + std::min (frames - done, maxChunkFrames);
        const bool lastChunk = chunkEnd >= frames;

        midi.clear();
        midiBytesUsed = 0;

        while (eventIndex < eventCount)
        {
            const auto* event = events->get (events, eventIndex);
            if (event == nullptr)
            {
                ++eventIndex;
                continue;
            }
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

            handleInputEvent (*event, (int)(std::min (time, chunkEnd - 1) - done), chunkEnd > done);
            ++eventIndex;
        }

        const uint32_t chunk = chunkEnd - done;
        if (chunk > 0)
        {
            playHead.moveTo (done);
            renderChunk (chunk);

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
                output->constant_mask = 0;
            }
        }

        done = chunkEnd;
    } while (done < frames);

    reportPluginChanges (context->out_events);
    processOrFlushThread = nullptr;
    return CLAP_PROCESS_CONTINUE;
}

// For a host that hands over only double buffers although the port does not offer them.
void ClapPluginInstance::copyToDoubleOutput (clap_audio_buffer_t& output, uint32_t start, uint32_t frames)
{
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
    const int channels = (int)outputChannelCount();
    renderBuffer.setSize (channels, (int)frames, false, false, true);

    const juce::ScopedTryLock lock (processor->getCallbackLock());
    if (!lock.isLocked() || processor->isSuspended())
    {
        renderBuffer.clear();
        return;
    }

    auto* bypass = processor->getBypassParameter();
    if (bypass != nullptr && bypass->getValue() >= 0.5f)
        processor->processBlockBypassed (renderBuffer, midi);
    else
        processor->processBlock (renderBuffer, midi);
}

void ClapPluginInstance::handleInputEvent (const clap_event_header_t& event, int sampleOffset, bool allowNotes)
{
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    switch (event.type)
    {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE:
        if (allowNotes && event.size >= sizeof (clap_event_note_t))
            addNoteEvent (reinterpret_cast<const clap_event_note_t&> (event), event.type, sampleOffset);
        break;

    case CLAP_EVENT_PARAM_VALUE:
        if (event.size >= sizeof (clap_event_param_value_t))
        {
            const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
            applyHostValue (change.param_id, change.value);
        }
        break;

    case CLAP_EVENT_MIDI:
        if (allowNotes && event.size >= sizeof (clap_event_midi_t))
        {
            const auto& message = reinterpret_cast<const clap_event_midi_t&> (event);
            if (message.port_index != 0)
                break;
            const auto status = message.data[0];
            // Running status, system-exclusive fragments and malformed data bytes are not MIDI we can place.
            if (status < 0x80 || status == 0xf0 || status == 0xf7)
                break;
            const int length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
            for (int i = 1; i < length; ++i)
                if (message.data[i] >= 0x80)
                    return;
            addMidi (message.data, length, sampleOffset);
        }
        break;

    default:
        break;
    }
}

void ClapPluginInstance::addNoteEvent (const clap_event_note_t& note, uint16_t type, int sampleOffset)
{
    if (note.port_index != 0 && note.port_index != -1)
        return;
    if (note.channel < -1 || note.channel > 15 || note.key < -1 || note.key > 127)
        return;

    const auto velocityByte = [] (double velocity, int lowest)
    {
        if (!std::isfinite (velocity))
            velocity = 1.0;
        return (juce::uint8)juce::jlimit (lowest, 127, (int)std::lround (velocity * 127.0));
    };

    if (type == CLAP_EVENT_NOTE_ON)
    {
        if (note.key < 0)
            return;
        const auto channel = (juce::uint8)std::max<int> (note.channel, 0);
        // A note-on of velocity 0 would read as a note-off in MIDI.
        const juce::uint8 bytes[]{(juce::uint8) (0x90 | channel), (juce::uint8)note.key,
                                  velocityByte (note.velocity, 1)};
        addMidi (bytes, 3, sampleOffset);
        return;
    }

    const int firstChannel = note.channel < 0 ? 0 : note.channel;
    const int lastChannel = note.channel < 0 ? 15 : note.channel;
    for (int channel = firstChannel; channel <= lastChannel; ++channel)
    {
        if (note.key >= 0)
        {
            const juce::uint8 bytes[]{(juce::uint8) (0x80 | channel), (juce::uint8)note.key,
                                      velocityByte (note.velocity, 0)};
            addMidi (bytes, 3, sampleOffset);
        }
        else
        {
            // A note-off or choke for every key of the channel: all notes off, or all sound off for a choke.
            const juce::uint8 bytes[]{(juce::uint8) (0xb0 | channel),
                                      (juce::uint8) (type == CLAP_EVENT_NOTE_CHOKE ? 120 : 123), 0};
            addMidi (bytes, 3, sampleOffset);
        }
    }
}

void ClapPluginInstance::addMidi (const juce::uint8* data, int size, int sampleOffset)
{
    // Beyond the preallocated capacity an event is dropped rather than allocated on the audio thread.
    const int cost = size + 6;
    if (midiBytesUsed + cost > midiCapacityBytes)
        return;
    midiBytesUsed += cost;
    midi.addEvent (data, size, sampleOffset);
}

void ClapPluginInstance::applyHostValue (clap_id id, double value)
{
    auto* entry = findParameter (id);
    if (entry == nullptr || !std::isfinite (value))
        return;

    const auto normalised = toNormalised (*entry, value);
    if (entry->parameter->getValue() == normalised)
        return;

    entry->hostWriter = juce::Thread::getCurrentThreadId();
    entry->parameter->setValueNotifyingHost (normalised);
    entry->hostWriter = nullptr;
}

void ClapPluginInstance::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (!initialised)
        return;

    const auto previous = processOrFlushThread.exchange (juce::Thread::getCurrentThreadId());
    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto count = in->size (in);
        for (uint32_t i = 0; i < count; ++i)
            if (const auto* event = in->get (in, i))
                handleInputEvent (*event, 0, false);
    }
    reportPluginChanges (out);
    processOrFlushThread = previous;
}

void ClapPluginInstance::reportPluginChanges (const clap_output_events_t* out)
{
    if (out == nullptr || out->try_push == nullptr)
        return;
    if (!pluginChangesPending.exchange (false))
        return;

    const auto push = [out] (const clap_event_header_t& event) { out->try_push (out, &event); };

    for (int i = 0; i < parameterCountValue; ++i)
    {
        auto& entry = parameters[(size_t)i];

        if (entry.gestureBegan.exchange (false))
        {
            const clap_event_param_gesture_t gesture{
                {sizeof (clap_event_param_gesture_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0},
                entry.id};
            push (gesture.header);
        }

        if (entry.valueChanged.exchange (false))
        {
            clap_event_param_value_t change{};
            change.header = {sizeof (clap_event_param_value_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            change.param_id = entry.id;
            change.cookie = nullptr;
            change.note_id = -1;
            change.port_index = -1;
            change.channel = -1;
            change.key = -1;
            change.value = toPlain (entry, entry.changedValue.load());
            push (change.header);
        }

        if (entry.gestureEnded.exchange (false))
        {
            const clap_event_param_gesture_t gesture{
                {sizeof (clap_event_param_gesture_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_END, 0},
                entry.id};
            push (gesture.header);
        }
    }
}

void ClapPluginInstance::requestFlushFromHost()
{
    pluginChangesPending = true;
    // Inside process or flush the changes leave with the same call.
    if (isInsideProcessOrFlush())
        return;
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void ClapPluginInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (ignorePluginChanges.load() || !juce::isPositiveAndBelow (index, parameterCountValue))
        return;
    auto& entry = parameters[(size_t)index];
    if (entry.hostWriter.load() == juce::Thread::getCurrentThreadId())
        return;

    entry.changedValue = newValue;
    entry.valueChanged = true;
    requestFlushFromHost();
}

void ClapPluginInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (ignorePluginChanges.load() || !juce::isPositiveAndBelow (index, parameterCountValue))
        return;
    parameters[(size_t)index].gestureBegan = true;
    requestFlushFromHost();
}

void ClapPluginInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (ignorePluginChanges.load() || !juce::isPositiveAndBelow (index, parameterCountValue))
        return;
    parameters[(size_t)index].gestureEnded = true;
    requestFlushFromHost();
}

void ClapPluginInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (ignorePluginChanges.load())
        return;
    if (details.parameterInfoChanged)
        parameterInfoChanged = true;
    if (details.nonParameterStateChanged)
        stateChanged = true;
    if ((details.parameterInfoChanged || details.nonParameterStateChanged) && host != nullptr &&
        host->request_callback != nullptr && !isInsideProcessOrFlush())
        host->request_callback (host);
}

void ClapPluginInstance::onMainThread()
{
    if (!initialised)
        return;
    if (parameterInfoChanged.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_VALUES);
    if (stateChanged.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);
    if (fdsChanged.exchange (false))
        syncHostFds();
}

//==============================================================================
bool ClapPluginInstance::parameterInfo (uint32_t index, clap_param_info_t* info) const
{
    if (info == nullptr || index >= (uint32_t)parameterCountValue)
        return false;

    const auto& entry = parameters[index];
    std::memset (info, 0, sizeof (*info));
    info->id = entry.id;
    info->flags = entry.flags;
    info->cookie = nullptr;
    copyText (info->name, entry.parameter->getName ((int)CLAP_NAME_SIZE - 1));
    info->min_value = entry.minimum;
    info->max_value = entry.maximum;
    info->default_value = toPlain (entry, entry.parameter->getDefaultValue());
    return true;
}

bool ClapPluginInstance::parameterValue (clap_id id, double* value) const
{
    const auto* entry = findParameter (id);
    if (entry == nullptr || value == nullptr)
        return false;
    *value = toPlain (*entry, entry->parameter->getValue());
    return true;
}

bool ClapPluginInstance::valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const
{
    const auto* entry = findParameter (id);
    if (entry == nullptr || buffer == nullptr || capacity == 0 || !std::isfinite (value))
        return false;

    const auto text = entry->parameter->getText (toNormalised (*entry, value), (int)std::min (capacity - 1, 1024u));
    text.copyToUTF8 (buffer, capacity);
    return true;
}

bool ClapPluginInstance::textToValue (clap_id id, const char* text, double* value) const
{
    const auto* entry = findParameter (id);
    if (entry == nullptr || text == nullptr || value == nullptr)
        return false;

    const auto normalised = entry->parameter->getValueForText (juce::String::fromUTF8 (text));
    if (!std::isfinite (normalised))
        return false;
    *value = toPlain (*entry, normalised);
    return true;
}

//==============================================================================
bool ClapPluginInstance::saveState (const clap_ostream_t* stream)
{
    if (!initialised || stream == nullptr || stream->write == nullptr || !isMainThread())
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    auto* data = static_cast<const char*> (block.getData());
    uint64_t remaining = block.getSize();
    while (remaining > 0)
    {
        const auto written = stream->write (stream, data, remaining);
        if (written <= 0 || (uint64_t)written > remaining)
            return false;
        data += written;
        remaining -= (uint64_t)written;
    }
    return true;
}

bool ClapPluginInstance::loadState (const clap_istream_t* stream)
{
    if (!initialised || stream == nullptr || stream->read == nullptr || !isMainThread())
        return false;

    juce::MemoryBlock block;
    char chunk[16384];
    for (;;)
    {
        const auto read = stream->read (stream, chunk, sizeof (chunk));
        if (read == 0)
            break;
        if (read < 0 || (uint64_t)read > sizeof (chunk) || (juce::int64)block.getSize() + read > largestStateBytes)
            return false;
        block.append (chunk, (size_t)read);
    }

    // The processor's own parameter notifications during a load are not automation: the host
    // re-reads every value afterwards instead.
    ignorePluginChanges = true;
    processor->setStateInformation (block.getData(), (int)block.getSize());
    ignorePluginChanges = false;

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    return true;
}

uint32_t ClapPluginInstance::latencySamples() const
{
    return processor != nullptr ? (uint32_t)std::max (0, processor->getLatencySamples()) : 0u;
}

uint32_t ClapPluginInstance::tailSamples() const
{
    if (processor == nullptr)
        return 0;
    const auto seconds = processor->getTailLengthSeconds();
    if (!(seconds > 0.0))
        return 0;
    const auto samples = seconds * sampleRate;
    return samples >= (double)INT32_MAX ? (uint32_t)INT32_MAX : (uint32_t)std::ceil (samples);
}

//==============================================================================
const void* ClapPluginInstance::getExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;
    if (sameId (id, CLAP_EXT_AUDIO_PORTS))
        return &audioPortsExtension;
    if (sameId (id, CLAP_EXT_AUDIO_PORTS_CONFIG))
        return &audioPortsConfigExtension;
    if (sameId (id, CLAP_EXT_NOTE_PORTS))
        return &notePortsExtension;
    if (sameId (id, CLAP_EXT_PARAMS))
        return &paramsExtension;
    if (sameId (id, CLAP_EXT_STATE))
        return &stateExtension;
    if (sameId (id, CLAP_EXT_LATENCY))
        return &latencyExtension;
    if (sameId (id, CLAP_EXT_TAIL))
        return &tailExtension;
    if (sameId (id, CLAP_EXT_POSIX_FD_SUPPORT))
        return &fdSupportExtension;
    if (sameId (id, CLAP_EXT_TIMER_SUPPORT))
        return &timerSupportExtension;
    return nullptr;
}

//==============================================================================
// JUCE's message queue (timers, asynchronous calls) runs on the host's main loop through the file
// descriptors JUCE registers, when the host can watch them.

void ClapPluginInstance::syncHostFds()
{
    if (hostFdSupport == nullptr || hostFdSupport->register_fd == nullptr || hostFdSupport->unregister_fd == nullptr)
        return;

    const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    for (auto fd : hostFds)
        if (std::find (wanted.begin(), wanted.end(), fd) == wanted.end())
            hostFdSupport->unregister_fd (host, fd);

    std::vector<int> registered;
    for (auto fd : wanted)
    {
        const bool known = std::find (hostFds.begin(), hostFds.end(), fd) != hostFds.end();
        if (known || hostFdSupport->register_fd (host, fd, CLAP_POSIX_FD_READ))
            registered.push_back (fd);
    }
    hostFds = std::move (registered);
}

void ClapPluginInstance::unregisterHostFds()
{
    if (hostFdSupport != nullptr && hostFdSupport->unregister_fd != nullptr)
        for (auto fd : hostFds)
            hostFdSupport->unregister_fd (host, fd);
    hostFds.clear();
}

void ClapPluginInstance::fdCallbacksChanged()
{
    if (!initialised)
        return;
    if (isMainThread())
    {
        syncHostFds();
        return;
    }
    fdsChanged = true;
    if (host != nullptr && host->request_callback != nullptr)
        host->request_callback (host);
}

void ClapPluginInstance::onFd (int fd, uint32_t)
{
    if (initialised && std::find (hostFds.begin(), hostFds.end(), fd) != hostFds.end())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapPluginInstance::onTimer (clap_id timerId)
{
    // Without a host watching its file descriptors, JUCE's queue is polled; its callbacks never block.
    if (!initialised || timerId != messageTimer || messageTimer == CLAP_INVALID_ID || !isMainThread())
        return;
    for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

} // namespace nacre::clap
