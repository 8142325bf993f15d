#pragma once

#include "strata/services/TickBoxListBox.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace strata
{

// The audio and MIDI device selector: device type, the settings panel of the current type, the
// active MIDI inputs and the default MIDI output, stacked in one column. Every choice goes at once to
// the caller's device manager; the selector keeps no settings and rebuilds itself from the manager's
// change messages. Its height follows from its width and content.
class StrataAudioDeviceSelectorComponent : public juce::Component, public juce::ChangeListener
{
public:
    StrataAudioDeviceSelectorComponent (juce::AudioDeviceManager& deviceManager, int minInputChannels,
                                        int maxInputChannels, int minOutputChannels, int maxOutputChannels,
                                        bool showMidiInputs, bool showMidiOutput, bool showChannelsAsStereoPairs,
                                        bool hideAdvancedOptionsWithButton);
    ~StrataAudioDeviceSelectorComponent() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    int getItemHeight() const noexcept { return itemHeight; }
    void setItemHeight (int newItemHeight);

    juce::ListBox* getMidiInputList() const noexcept;
    // The settings panel of the current device type (an AudioDeviceSettingsPanel), or null.
    juce::Component* getSettingsPanel() const noexcept { return settingsPanel.get(); }

    // The MIDI input devices with a tick box each; the selector replaces its devices on every change.
    class MidiInputSelectorComponentListBox : public TickBoxListBox
    {
    public:
        MidiInputSelectorComponentListBox (juce::AudioDeviceManager& manager, const juce::String& emptyListText);
        ~MidiInputSelectorComponentListBox() override;

        int getNumRows() override { return items.size(); }
        int getPreferredHeight (int limit);
        void toggleMidiInput (int row);

        juce::AudioDeviceManager& deviceManager;
        juce::Array<juce::MidiDeviceInfo> items;

    private:
        bool isRowOn (int row) override;
        juce::String getRowText (int row) override { return items[row].name; }
        void toggleRow (int row) override { toggleMidiInput (row); }
        void paintRowBackground (juce::Graphics& g, bool rowIsSelected) override;
    };

    juce::AudioDeviceManager& deviceManager;
    std::unique_ptr<juce::ComboBox> deviceTypeBox;
    std::unique_ptr<juce::Label> deviceTypeLabel;
    std::unique_ptr<juce::Component> settingsPanel;
    juce::String settingsPanelType;
    juce::Array<juce::MidiDeviceInfo> midiOutputsShown;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputList;
    std::unique_ptr<juce::ComboBox> midiOutputBox;
    std::unique_ptr<juce::Label> midiInputsLabel, midiOutputLabel;
    std::unique_ptr<juce::TextButton> bluetoothButton;

private:
    void updateAllControls();
    void switchDeviceType();
    void applyMidiOutputChoice();
    void handleBluetoothButton();

    int itemHeight = 24;
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs;
    const bool hideAdvancedOptionsWithButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataAudioDeviceSelectorComponent)
};

} // namespace strata
