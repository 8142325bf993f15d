#pragma once

// The project's own VST3 host: loads the built NACRE.vst3 from the build tree with dlopen and drives it
// through the VST3 interfaces the way a DAW does, with the interface declarations of Steinberg's SDK
// that JUCE bundles and without JUCE's hosting code, so the product's JUCE build needs no hosting.

#include <functional>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wextra"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"
#pragma GCC diagnostic pop

namespace nacre::test
{
namespace vst = Steinberg::Vst;

// A VST3 text of 128 UTF-16 units as a JUCE string.
juce::String fromString128 (const vst::TChar* text);

// An edit that a plug-in's controller reported to the host's component handler.
struct Vst3HostEdit
{
    enum class Kind
    {
        begin,   // beginEdit
        perform, // performEdit, with the normalised value
        end      // endEdit
    };
    Kind kind;
    vst::ParamID id;
    double value;
};

// Every edit reported since the last call, in order, and forgets them.
std::vector<Vst3HostEdit> takeHostEdits();

// The module's binary inside its bundle, loaded for the life of the object.
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& bundle);
    ~Vst3Module();

    bool isLoaded() const noexcept { return factory != nullptr; }
    Steinberg::IPluginFactory& getFactory() const noexcept { return *factory; }

    struct ClassInfo
    {
        Steinberg::TUID cid{};
        juce::String category, name, subCategories, vendor, version;
    };
    std::vector<ClassInfo> getClasses() const;
    juce::String getFactoryVendor() const;

private:
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Vst3Module)
};

// One plug-in as a host runs it: component and controller made, initialised and connected, the
// buses active, prepared for a rate and block size and processing.
class Vst3Instance
{
public:
    Vst3Instance (const Vst3Module& module, double sampleRate, int maximumBlockSize);
    ~Vst3Instance();

    bool isValid() const noexcept { return processor != nullptr && controller != nullptr; }

    vst::IComponent& getComponent() const noexcept { return *component; }
    vst::IAudioProcessor& getProcessor() const noexcept { return *processor; }
    vst::IEditController& getController() const noexcept { return *controller; }

    // An interface of the controller, or null.
    template <typename Interface> Steinberg::IPtr<Interface> queryController() const
    {
        Interface* result = nullptr;
        if (controller->queryInterface (Interface::iid, (void**)&result) != Steinberg::kResultOk)
            return nullptr;
        return Steinberg::owned (result);
    }

    // Stops processing, sets up the rate and block size and starts again.
    bool prepare (double sampleRate, int maximumBlockSize);
    // Stops processing, so that the bus arrangement may change; prepare starts again.
    bool deactivate();

    // Renders one block into the buffer's first two channels. Notes go as note events; controllers,
    // pitch bend and aftertouch as changes of the parameters the plug-in maps them to, as hosts do.
    bool process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi);

    // A host's automation: the change reaches the processor with the next block, and the controller now.
    void setParameter (vst::ParamID id, double normalised);

    // The plug-in's own parameters, in order: without the MIDI-controller parameters and the bypass
    // and program switches that the VST3 client adds.
    std::vector<vst::ParameterInfo> getOwnParameters() const;
    juce::String getParameterText (vst::ParamID id, double normalised) const;

    // The component's state; set back into both component and controller, as hosts restore a project.
    juce::MemoryBlock getState() const;
    bool setState (const juce::MemoryBlock& state);

private:
    struct ParameterChanges;
    struct EventList;

    Steinberg::IPtr<vst::IComponent> component;
    Steinberg::IPtr<vst::IAudioProcessor> processor;
    Steinberg::IPtr<vst::IEditController> controller;
    Steinberg::IPtr<vst::IConnectionPoint> componentConnection, controllerConnection;
    std::unique_ptr<ParameterChanges> pendingChanges;
    std::unique_ptr<EventList> events;
    bool processing = false;

    JUCE_DECLARE_NON_COPYABLE (Vst3Instance)
};

// The host's main loop as Linux VST3 hosts offer it to plug-in views: the file descriptors and timers
// that a plug-in registers are served while the loop runs. One per process, as a DAW has one.
class Vst3RunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    static Vst3RunLoop& get();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // Runs the loop for about the given time. A descriptor to leave unserved is left as by a loop
    // whose poll has not seen it readable yet.
    void runFor (int milliseconds, int unservedFd = -1);
    // The file descriptors the plug-ins asked the loop to watch.
    std::vector<int> watchedFds() const;

private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        juce::int64 interval, due;
    };
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
};

// The host window's side of an embedded editor view: the view asks it for a new size and finds the
// host's run loop through it.
class Vst3ViewFrame final : public Steinberg::IPlugFrame
{
public:
    explicit Vst3ViewFrame (std::function<void (int width, int height)> resizeWindow);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

private:
    std::function<void (int, int)> resizeWindow;
};

} // namespace nacre::test
