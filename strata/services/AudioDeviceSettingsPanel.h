#pragma once

#include "strata/services/AudioDeviceSetupDetails.h"
#include "strata/services/TickBoxListBox.h"

#include <functional>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace strata
{

// The audio settings of one device type: output and input device, test tone, input level, active
// channels, sample rate, buffer size, the device's own control panel and a reset. Every choice goes
// to the device manager at once, and the panel refreshes itself from the manager's change messages.
// It is laid out only inside a StrataAudioDeviceSelectorComponent, whose item height it uses.
class AudioDeviceSettingsPanel : public juce::Component, public juce::ChangeListener
{
public:
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, AudioDeviceSetupDetails& setupDetails,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Builds or refreshes every control from the manager, then sets the panel's height.
    void updateAllControls();

    // The only buffer sizes offered, whatever else a device supports.
    static constexpr int listedBufferSizes[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

    // A pair of active channels, or one channel, per row.
    class ChannelSelectorListBox : public TickBoxListBox
    {
    public:
        enum Kind
        {
            input = 0,
            output = 1
        };

        ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails, Kind kind,
                                const juce::String& emptyListText);
        ~ChannelSelectorListBox() override;

        int getNumRows() override { return items.size(); }
        int getPreferredHeight (int limit);
        void reloadChannelNames();
        void toggleChannel (int row);

        // "Input 11" and "Input 12" give "Input 11 + 12"; "Left" and "Right" give "Left + Right".
        static juce::String getPairName (const juce::String& a, const juce::String& b);
        // Switches a bit on or off, keeping between minimum and maximum bits on.
        static void switchBit (juce::BigInteger& bits, int index, int minimum, int maximum);

        const AudioDeviceSetupDetails setup;
        const Kind kind;
        juce::StringArray items;

    private:
        bool isRowOn (int row) override;
        juce::String getRowText (int row) override { return items[row]; }
        void toggleRow (int row) override { toggleChannel (row); }
        void paintRowBackground (juce::Graphics& g, bool) override;
    };

    // Shows a device error; an alert window unless replaced.
    std::function<void (const juce::String& title, const juce::String& message)> showError;

    juce::AudioIODeviceType& type;
    const AudioDeviceSetupDetails setup;

    std::unique_ptr<juce::ComboBox> outputDeviceBox, inputDeviceBox, sampleRateBox, bufferSizeBox;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel,
        inputChannelsLabel, outputChannelsLabel;
    std::unique_ptr<juce::TextButton> testButton;
    std::unique_ptr<juce::Component> inputLevelMeter;
    std::unique_ptr<juce::TextButton> controlPanelButton, advancedSettingsButton, resetButton;
    std::unique_ptr<ChannelSelectorListBox> inputChannelList, outputChannelList;

private:
    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateControlPanelButton();
    void updateResetButton();
    void updateSampleRateComboBox (juce::AudioIODevice* device);
    void updateBufferSizeComboBox (juce::AudioIODevice* device);
    // Creates the box and its label when missing, else empties the box and takes its handler away.
    void prepareChoiceBox (std::unique_ptr<juce::ComboBox>& box, std::unique_ptr<juce::Label>& label,
                           const juce::String& labelText);
    void updateChannelList (std::unique_ptr<ChannelSelectorListBox>& list, std::unique_ptr<juce::Label>& label,
                            juce::AudioIODevice& device, ChannelSelectorListBox::Kind kind);
    void applyDeviceChoice (bool output, bool input, bool sampleRate, bool bufferSize);
    void fillDeviceBox (juce::ComboBox& box, bool inputs);
    void showCurrentDevice (juce::ComboBox* box, bool input);
    void flipAdvancedSettings();
    void openDeviceControlPanel();
    void resetAudioDevice();
    int getLowestChildBottom() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};

// The item that stands for "no device" in a device or MIDI-output box.
juce::String getNoDeviceText();

} // namespace strata
