/*
 * Hosts a VST3 plug-in inside the test process. Vst3Module opens the bundle's shared library and
 * holds its factory. Vst3Instance builds a component and a controller from that factory, connects
 * them, and pushes blocks of audio and MIDI through the processor. Vst3RunLoop and Vst3ViewFrame
 * give an editor view the Linux run loop and the resize calls it expects. One static HostContext
 * acts as host application and component handler for every instance and records controller edits
 * for takeHostEdits. A Vst3Instance must be destroyed before its Vst3Module, because the module's
 * destructor calls ModuleExit and unloads the library's code.
 */
#include "hosts/Vst3TestHost.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wextra"
#include "public.sdk/source/common/memorystream.h"
#pragma GCC diagnostic pop

#include <algorithm>
#include <dlfcn.h>
#include <mutex>
#include <poll.h>
#include <utility>

namespace nacre::test
{
using namespace Steinberg;

namespace
{
// The host's side of the connection: its name, and the handler that hears of the controller's edits.
// One object for the whole process; the plug-in holds it without owning it.
class HostContext final : public vst::IHostApplication, public vst::IComponentHandler
{
public:
    // Hands out the same object under two interfaces. FUnknown is answered with the
    // IHostApplication base so that the pointer matches hostContextUnknown; unknown ids clear the
    // out pointer.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, vst::IHostApplication::iid) ||
            FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *object = static_cast<vst::IHostApplication*> (this);
        else if (FUnknownPrivate::iidEqual (iid, vst::IComponentHandler::iid))
            *object = static_cast<vst::IComponentHandler*> (this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    // There is no reference counting: the object is a static that lives until the process ends, so
    // every count is 1 and nothing is deleted.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getName (vst::String128 name) override
    {
        // copyToUTF16 takes the buffer size in bytes, and sizeof (String128) is that size (128
        // UTF-16 units, 256 bytes), so the copy cannot run past the array.
        juce::String ("Nacre test host")
            .copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name), sizeof (vst::String128));
        return kResultOk;
    }
    // Component and controller are connected directly, so no messages pass through the host.
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kResultFalse;
    }

    // Each edit call only appends to the list and reports success; begin and end carry 0.0 because
    // they have no value.
    tresult PLUGIN_API beginEdit (vst::ParamID id) override { return record (Vst3HostEdit::Kind::begin, id, 0.0); }
    tresult PLUGIN_API performEdit (vst::ParamID id, vst::ParamValue value) override
    {
        return record (Vst3HostEdit::Kind::perform, id, value);
    }
    tresult PLUGIN_API endEdit (vst::ParamID id) override { return record (Vst3HostEdit::Kind::end, id, 0.0); }
    // Restart requests are acknowledged and otherwise ignored.
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    // std::exchange moves the list out and leaves an empty one, so each edit is returned by
    // exactly one call; the lock keeps a concurrent record from landing in the moved-out vector.
    std::vector<Vst3HostEdit> takeEdits()
    {
        const std::scoped_lock lock (editsLock);
        return std::exchange (edits, {});
    }

private:
    // A controller may report from a thread of its own, so the list is guarded.
    tresult record (Vst3HostEdit::Kind kind, vst::ParamID id, double value)
    {
        const std::scoped_lock lock (editsLock);
        edits.push_back ({kind, id, value});
        return kResultOk;
    }

    std::mutex editsLock;
    std::vector<Vst3HostEdit> edits;
};

// Each instance initialises its component and controller with hostContextUnknown and installs
// &hostContext as component handler, so edits from all instances share one list.
HostContext hostContext;
FUnknown* const hostContextUnknown = static_cast<vst::IHostApplication*> (&hostContext);

// Host objects handed to the plug-in for the length of one call, owned by the host.
#define NACRE_HOST_OWNED_FUNKNOWN(Interface)                                                                           \
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override                                         \
    {                                                                                                                  \
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))         \
        {                                                                                                              \
            *object = static_cast<Interface*> (this);                                                                  \
            return kResultOk;                                                                                          \
        }                                                                                                              \
        *object = nullptr;                                                                                             \
        return kNoInterface;                                                                                           \
    }                                                                                                                  \
    uint32 PLUGIN_API addRef() override                                                                                \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }                                                                                                                  \
    uint32 PLUGIN_API release() override                                                                               \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }

// One parameter's points for one block, in the order they were added; addPoint appends without
// sorting or merging.
struct ParameterQueue final : public vst::IParamValueQueue
{
    NACRE_HOST_OWNED_FUNKNOWN (vst::IParamValueQueue)

    vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32)points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, vst::ParamValue& value) override
    {
        // Out-of-range indexes, negative ones included, return kResultFalse and leave the out
        // values untouched.
        if (index < 0 || index >= (int32)points.size())
            return kResultFalse;
        sampleOffset = points[(size_t)index].first;
        value = points[(size_t)index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32 sampleOffset, vst::ParamValue value, int32& index) override
    {
        // The new point's index is the size before appending, e.g. 0 for the first point.
        index = (int32)points.size();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

    vst::ParamID id = 0;
    std::vector<std::pair<int32, vst::ParamValue>> points;
};
} // namespace

// The parameter changes for one block: one queue per parameter id. Queues are kept behind
// unique_ptr so the pointers handed to the plug-in stay valid while the vector grows.
struct Vst3Instance::ParameterChanges final : public vst::IParameterChanges
{
    NACRE_HOST_OWNED_FUNKNOWN (vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return (int32)queues.size(); }
    vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32)queues.size() ? queues[(size_t)index].get() : nullptr;
    }
    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID& id, int32& index) override
    {
        // Linear search by id, so a second change to the same parameter joins its existing queue;
        // repeated setParameter calls for one id give one queue with several points.
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (int32)i;
                return queues[i].get();
            }
        index = (int32)queues.size();
        queues.push_back (std::make_unique<ParameterQueue>());
        queues.back()->id = id;
        return queues.back().get();
    }

    void add (vst::ParamID id, int32 sampleOffset, vst::ParamValue value)
    {
        int32 index = 0;
        // index is only an out parameter here: it receives the queue's position, is then
        // overwritten with the point's position, and neither value is used.
        addParameterData (id, index)->addPoint (sampleOffset, value, index);
    }

    std::vector<std::unique_ptr<ParameterQueue>> queues;
};

// The note events for one block, copied in by value; process clears the list before refilling it.
struct Vst3Instance::EventList final : public vst::IEventList
{
    NACRE_HOST_OWNED_FUNKNOWN (vst::IEventList)

    int32 PLUGIN_API getEventCount() override { return (int32)events.size(); }
    tresult PLUGIN_API getEvent (int32 index, vst::Event& event) override
    {
        if (index < 0 || index >= (int32)events.size())
            return kResultFalse;
        event = events[(size_t)index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (vst::Event& event) override
    {
        events.push_back (event);
        return kResultOk;
    }

    std::vector<vst::Event> events;
};

#undef NACRE_HOST_OWNED_FUNKNOWN

// The list covers edits from every instance in the process, since all share the static host
// context.
std::vector<Vst3HostEdit> takeHostEdits()
{
    return hostContext.takeEdits();
}

juce::String fromString128 (const vst::TChar* text)
{
    // Reads UTF-16 units up to the first null, so the text must be terminated within its 128
    // units.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

//==============================================================================
Vst3Module::Vst3Module (const juce::File& bundle)
{
    // A bundle named NACRE.vst3 resolves to NACRE.vst3/Contents/x86_64-linux/NACRE.so; only the
    // x86_64 Linux binary is looked for.
    const auto binary =
        bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // RTLD_NOW resolves every symbol at load, so a library with a missing symbol fails here. On
    // failure handle stays null and isLoaded is false.
    handle = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return;

    using ModuleEntry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*)();
    auto entry = reinterpret_cast<ModuleEntry> (::dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (::dlsym (handle, "GetPluginFactory"));
    // ModuleEntry receives the library handle and must succeed before the factory is fetched; if
    // either symbol is missing or entry fails, factory stays null.
    if (entry == nullptr || getFactory == nullptr || !entry (handle))
        return;
    entered = true;
    factory = getFactory();
}

Vst3Module::~Vst3Module()
{
    // Teardown mirrors setup: the factory is released while its code is still loaded, ModuleExit
    // follows only if ModuleEntry succeeded, and dlclose comes last because both earlier calls run
    // library code.
    if (factory != nullptr)
        factory->release();
    if (entered)
        if (auto exit = reinterpret_cast<bool (*)()> (::dlsym (handle, "ModuleExit")))
            exit();
    if (handle != nullptr)
        ::dlclose (handle);
}

std::vector<Vst3Module::ClassInfo> Vst3Module::getClasses() const
{
    std::vector<ClassInfo> classes;
    IPluginFactory2* factory2 = nullptr;
    // Only factories offering IPluginFactory2 are listed, since its class info carries
    // subcategories, vendor and version. The successful query adds a reference, which is released
    // after the loop.
    if (factory == nullptr || factory->queryInterface (IPluginFactory2::iid, (void**)&factory2) != kResultOk)
        return classes;

    for (int32 i = 0; i < factory2->countClasses(); ++i)
    {
        PClassInfo2 info;
        // A class whose info cannot be read is skipped, so positions in the result need not match
        // factory indexes.
        if (factory2->getClassInfo2 (i, &info) != kResultOk)
            continue;
        ClassInfo result;
        // TUID is a fixed char array, so it is copied element by element.
        std::copy (std::begin (info.cid), std::end (info.cid), std::begin (result.cid));
        result.category = info.category;
        result.name = info.name;
        result.subCategories = info.subCategories;
        result.vendor = info.vendor;
        result.version = info.version;
        classes.push_back (result);
    }
    factory2->release();
    return classes;
}

juce::String Vst3Module::getFactoryVendor() const
{
    PFactoryInfo info;
    // An unloaded module and a failed query both give an empty string.
    return factory != nullptr && factory->getFactoryInfo (&info) == kResultOk ? juce::String (info.vendor)
                                                                              : juce::String();
}

//==============================================================================
Vst3Instance::Vst3Instance (const Vst3Module& module, double sampleRate, int maximumBlockSize)
    : pendingChanges (std::make_unique<ParameterChanges>()), events (std::make_unique<EventList>())
{
    // Each early return leaves processor or controller null, so isValid reports the failure.
    if (!module.isLoaded())
        return;

    auto& factory = module.getFactory();
    for (const auto& info : module.getClasses())
    {
        // Only the first audio-effect class is tried; if creating it fails, the loop still stops
        // and component stays null.
        if (info.category != kVstAudioEffectClass)
            continue;
        vst::IComponent* made = nullptr;
        if (factory.createInstance (info.cid, vst::IComponent::iid, (void**)&made) == kResultOk)
            component = owned (made);
        break;
    }
    if (component == nullptr || component->initialize (hostContextUnknown) != kResultOk)
        return;

    vst::IAudioProcessor* audioProcessor = nullptr;
    // audioProcessor holds a raw reference from here until it is wrapped into processor; each
    // failure path in between releases it by hand.
    if (component->queryInterface (vst::IAudioProcessor::iid, (void**)&audioProcessor) != kResultOk)
        return;

    TUID controllerId;
    vst::IEditController* editController = nullptr;
    if (component->getControllerClassId (controllerId) != kResultOk ||
        factory.createInstance (controllerId, vst::IEditController::iid, (void**)&editController) != kResultOk)
    {
        audioProcessor->release();
        return;
    }
    controller = owned (editController);
    if (controller->initialize (hostContextUnknown) != kResultOk)
    {
        audioProcessor->release();
        // Clearing the controller makes isValid false and keeps the destructor from calling
        // terminate on a controller whose initialize failed.
        controller = nullptr;
        return;
    }
    // From here the controller's beginEdit, performEdit and endEdit calls reach the shared host
    // context.
    controller->setComponentHandler (&hostContext);

    vst::IConnectionPoint* connection = nullptr;
    // The same variable serves both queries; each result is adopted by owned before the next query
    // overwrites it.
    if (component->queryInterface (vst::IConnectionPoint::iid, (void**)&connection) == kResultOk)
        componentConnection = owned (connection);
    if (controller->queryInterface (vst::IConnectionPoint::iid, (void**)&connection) == kResultOk)
        controllerConnection = owned (connection);
    // Each side is told of the other only when both offer IConnectionPoint, so messages can pass
    // both ways.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    // The controller starts from the component's state, as after loading a project.
    setState (getState());

    // Only audio outputs and event inputs are activated, matching process, which passes one output
    // bus, note events and no audio input.
    for (auto [type, direction] : {std::pair{vst::kAudio, vst::kOutput}, std::pair{vst::kEvent, vst::kInput}})
        for (int32 bus = 0; bus < component->getBusCount (type, direction); ++bus)
            component->activateBus (type, direction, bus, true);

    // processor is set only now, after the buses are active, because prepare and deactivate call
    // through it; if prepare fails it is cleared again.
    processor = owned (audioProcessor);
    if (!prepare (sampleRate, maximumBlockSize))
        processor = nullptr;
}

Vst3Instance::~Vst3Instance()
{
    // Processing stops first. The pair is then disconnected and the handler cleared before
    // terminate, so the controller no longer reaches the host while shutting down. The IPtr
    // members release their references after this body.
    deactivate();
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
    }
    if (component != nullptr)
        component->terminate();
}

bool Vst3Instance::deactivate()
{
    // Returns true without any call when not processing, so prepare and the destructor can call it
    // freely.
    if (!processing)
        return true;
    processing = false;
    // Undoes prepare in reverse order; only setActive's result is reported.
    processor->setProcessing (false);
    return component->setActive (false) == kResultOk;
}

bool Vst3Instance::prepare (double sampleRate, int maximumBlockSize)
{
    // Any running processing is stopped first, since the processor is set up only while the
    // component is inactive.
    if (component == nullptr || !deactivate())
        return false;

    // Fields in order: realtime mode, 32-bit float samples, the largest block, the sample rate.
    vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, maximumBlockSize, sampleRate};
    if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
        return false;
    // processing is set before setProcessing (true), so deactivate undoes the activation even if
    // that call fails.
    processing = true;
    processor->setProcessing (true);
    return true;
}

bool Vst3Instance::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
{
    // Changes queued by setParameter since the last block are swapped out for this block, leaving
    // an empty set for the next, so each queued change reaches the processor once.
    auto changes = std::make_unique<ParameterChanges>();
    std::swap (changes, pendingChanges);
    events->events.clear();

    // Queried once per block; without a MIDI mapping only notes reach the plug-in.
    const auto mapping = queryController<vst::IMidiMapping>();
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        // JUCE numbers channels 1 to 16 and VST3 numbers them 0 to 15, e.g. channel 1 becomes 0.
        const auto channel = (int16)(message.getChannel() - 1);
        vst::Event event{};
        event.busIndex = 0;
        event.sampleOffset = metadata.samplePosition;
        // With JUCE's defaults a note-on with velocity 0 counts as isNoteOff, so it is sent as a
        // note-off.
        if (message.isNoteOn() || message.isNoteOff())
        {
            if (message.isNoteOn())
            {
                event.type = vst::Event::kNoteOnEvent;
                event.noteOn = {channel, (int16)message.getNoteNumber(), 0.0f, message.getFloatVelocity(), 0, -1};
            }
            else
            {
                event.type = vst::Event::kNoteOffEvent;
                event.noteOff = {channel, (int16)message.getNoteNumber(), message.getFloatVelocity(), -1, 0.0f};
            }
            events->events.push_back (event);
            continue;
        }

        // -1 marks a message with no controller meaning, such as a program change; such messages
        // are dropped.
        vst::CtrlNumber controllerNumber = -1;
        double value = 0.0;
        if (message.isController())
        {
            controllerNumber = (vst::CtrlNumber)message.getControllerNumber();
            // Values are normalised to 0..1: controller value 64 gives 64 / 127 ≈ 0.504, and a
            // centred pitch wheel of 8192 gives 8192 / 16383 ≈ 0.50003.
            value = message.getControllerValue() / 127.0;
        }
        else if (message.isPitchWheel())
        {
            controllerNumber = vst::kPitchBend;
            value = message.getPitchWheelValue() / 16383.0;
        }
        else if (message.isChannelPressure())
        {
            controllerNumber = vst::kAfterTouch;
            value = message.getChannelPressureValue() / 127.0;
        }
        vst::ParamID id = 0;
        // The plug-in maps bus 0, the channel and the controller number to one of its parameters;
        // the change goes into that parameter's queue at the message's sample position, and
        // unmapped controllers are dropped.
        if (controllerNumber >= 0 && mapping != nullptr &&
            mapping->getMidiControllerAssignment (0, channel, controllerNumber, id) == kResultOk)
            changes->add (id, metadata.samplePosition, value);
    }

    // There are always two channel pointers: for a one-channel buffer both point to channel 0.
    float* channels[]{buffer.getWritePointer (0), buffer.getWritePointer (std::min (1, buffer.getNumChannels() - 1))};
    vst::AudioBusBuffers output;
    output.numChannels = 2;
    output.silenceFlags = 0;
    output.channelBuffers32 = channels;

    vst::ProcessData data;
    data.processMode = vst::kRealtime;
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = buffer.getNumSamples();
    data.numOutputs = 1;
    data.outputs = &output;
    // Both objects stay owned by the host; changes is destroyed when this function returns, so the
    // plug-in reads it only during process.
    data.inputParameterChanges = changes.get();
    data.inputEvents = events.get();
    return processor->process (data) == kResultOk;
}

void Vst3Instance::setParameter (vst::ParamID id, double normalised)
{
    // Queued at sample 0 of the next block and also sent to the controller at once, so the
    // controller shows the new value before the processor hears it.
    pendingChanges->add (id, 0, normalised);
    controller->setParamNormalized (id, normalised);
}

std::vector<vst::ParameterInfo> Vst3Instance::getOwnParameters() const
{
    std::vector<vst::ParameterInfo> own;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        vst::ParameterInfo info{};
        if (controller->getParameterInfo (i, info) != kResultOk)
            continue;
        // Skips the bypass and program-change parameters by flag and the MIDI-controller
        // parameters by title prefix, keeping the rest in controller order.
        if ((info.flags & (vst::ParameterInfo::kIsBypass | vst::ParameterInfo::kIsProgramChange)) != 0 ||
            fromString128 (info.title).startsWith ("MIDI CC "))
            continue;
        own.push_back (info);
    }
    return own;
}

juce::String Vst3Instance::getParameterText (vst::ParamID id, double normalised) const
{
    vst::String128 text{};
    // A failed conversion gives an empty string.
    if (controller->getParamStringByValue (id, normalised, text) != kResultOk)
        return {};
    return fromString128 (text);
}

juce::MemoryBlock Vst3Instance::getState() const
{
    MemoryStream stream;
    // A failed getState gives an empty block.
    if (component->getState (&stream) != kResultOk)
        return {};
    return juce::MemoryBlock (stream.getData(), (size_t)stream.getSize());
}

bool Vst3Instance::setState (const juce::MemoryBlock& state)
{
    MemoryStream stream;
    stream.write (const_cast<void*> (state.getData()), (int32)state.getSize(), nullptr);
    // Rewound because the write left the position at the end of the data.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    // The controller is updated only if the component accepted the state.
    if (component->setState (&stream) != kResultOk)
        return false;
    // The controller reads the new values; its own answer (the SDK base's "not implemented") says nothing.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (&stream);
    return true;
}

//==============================================================================
Vst3RunLoop& Vst3RunLoop::get()
{
    // A function-local static: created on first use and shared by every view frame.
    static Vst3RunLoop loop;
    return loop;
}

tresult PLUGIN_API Vst3RunLoop::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // Duplicates are not checked: one handler may be registered for several descriptors, and
    // unregistering removes every entry for it.
    handlers.emplace_back (handler, fd);
    return kResultOk;
}

tresult PLUGIN_API Vst3RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                    [handler] (const auto& entry) { return entry.first == handler; }),
                    handlers.end());
    return kResultOk;
}

tresult PLUGIN_API Vst3RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused; such a timer would be due on every pass of the loop.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    timers.push_back (
        {handler, (juce::int64)milliseconds, juce::Time::currentTimeMillis() + (juce::int64)milliseconds});
    return kResultOk;
}

tresult PLUGIN_API Vst3RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    // Removes every timer of that handler; an unknown handler is not an error.
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [handler] (const Timer& timer) { return timer.handler == handler; }),
                  timers.end());
    return kResultOk;
}

std::vector<int> Vst3RunLoop::watchedFds() const
{
    std::vector<int> fds;
    for (const auto& entry : handlers)
        fds.push_back (entry.second);
    return fds;
}

void Vst3RunLoop::runFor (int milliseconds, int unservedFd)
{
    // Being a do-while, even a zero duration runs one pass.
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    do
    {
        // A handler may unregister itself or others while it runs: work on copies.
        std::vector<pollfd> watched;
        // unservedFd is never polled, so its handler is not called during this run, as if its data
        // had not arrived yet.
        for (const auto& entry : handlers)
            if (entry.second != unservedFd)
                watched.push_back ({entry.second, POLLIN, 0});
        ::poll (watched.data(), (nfds_t)watched.size(), 5);
        const auto called = handlers;
        for (const auto& entry : called)
            for (const auto& fd : watched)
                if (fd.fd == entry.second && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    entry.first->onFDIsSet (entry.second);

        const auto now = juce::Time::currentTimeMillis();
        // The next due time counts from now, not from the old due time: a timer 30 ms late with a
        // 10 ms interval fires once and is next due 10 ms later, with no catch-up calls.
        for (size_t i = 0; i < timers.size(); ++i)
            if (now >= timers[i].due)
            {
                timers[i].due = now + timers[i].interval;
                timers[i].handler->onTimer();
            }
    } while (juce::Time::currentTimeMillis() < end);
}

//==============================================================================
Vst3ViewFrame::Vst3ViewFrame (std::function<void (int, int)> resize) : resizeWindow (std::move (resize)) {}

tresult PLUGIN_API Vst3ViewFrame::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
    // A view looks up its run loop through the frame, which hands out the process-wide loop rather
    // than itself.
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
    {
        *object = static_cast<Linux::IRunLoop*> (&Vst3RunLoop::get());
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3ViewFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    // The host window is resized before the view is told its new size, and the view's answer is
    // returned; with no callback only the view is told.
    if (resizeWindow)
        resizeWindow (newSize->getWidth(), newSize->getHeight());
    return view->onSize (newSize);
}

} // namespace nacre::test
