#pragma once

#include "strata/services/StrataAudioDeviceSelectorComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <utility>

namespace strata
{

// What a stand-alone application keeps for its processor: the processor itself and the device manager
// that feeds it. The plug-in modules never build one; they only reach it, through findInstance, when
// the processor runs inside a stand-alone application, to show its audio settings dialog.
class StrataStandalonePluginHolder
{
public:
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    explicit StrataStandalonePluginHolder (std::unique_ptr<juce::AudioProcessor> processor,
                                           const juce::Array<PluginInOuts>& channelConfiguration = {});
    virtual ~StrataStandalonePluginHolder();

    // The holder of the stand-alone application's main window; null inside a plug-in host.
    static StrataStandalonePluginHolder* findInstance();

    // Opens the "Audio/MIDI Settings" dialog over the device manager and returns at once.
    void showAudioSettingsDialog();
    // The dialog's content is this wide; its height follows the device controls.
    static constexpr int dialogWidth = 500;

    // The most input and output channels the dialog offers: the processor's default bus widths, else
    // the first preferred channel configuration, else none.
    std::pair<int, int> getMaximumChannels() const;

    // The options menu's entry point: opens the dialog when this runs inside a stand-alone application
    // that has a holder, and says whether it did.
    static bool showAudioSettingsIfStandalone();

    // Whether a stand-alone application is running (the options menu offers the item only then).
    static bool isInsideStandaloneApplication();

    // The dialog's content: the device selector, with a row above it to mute the audio input when the
    // processor could feed its output back into its input.
    class SettingsComponent : public juce::Component
    {
    public:
        SettingsComponent (StrataStandalonePluginHolder& owner, juce::AudioDeviceManager& deviceManager,
                           int maxInputChannels, int maxOutputChannels);
        ~SettingsComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void childBoundsChanged (juce::Component* child) override;

        // Follows the selector's height, plus the mute row when there is one.
        void fitToSelector();

        StrataStandalonePluginHolder& owner;
        StrataAudioDeviceSelectorComponent deviceSelector;
        juce::Label muteLabel;
        juce::ToggleButton muteToggle;
        bool resizing = false;
    };

    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::Array<PluginInOuts> channelConfiguration;
    // Shows the mute row; avoiding a feedback loop is the safe default.
    bool processorHasPotentialFeedbackLoop = true;
    juce::Value shouldMuteInput;

private:
    // Open dialogs, closed with the holder: their content refers to the holder and its device manager.
    juce::Array<juce::Component::SafePointer<juce::Component>> settingsDialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataStandalonePluginHolder)
};

// The stand-alone application's main window; it owns the holder.
class StrataStandaloneFilterWindow : public juce::DocumentWindow, public juce::Button::Listener
{
public:
    StrataStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                  std::unique_ptr<StrataStandalonePluginHolder> holder);
    ~StrataStandaloneFilterWindow() override;

    StrataStandalonePluginHolder* getPluginHolder() const noexcept { return pluginHolder.get(); }

    void buttonClicked (juce::Button*) override {}

private:
    std::unique_ptr<StrataStandalonePluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataStandaloneFilterWindow)
};

} // namespace strata
