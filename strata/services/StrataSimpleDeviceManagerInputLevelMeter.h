#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// The device manager's input level beside the input device box, polled 20 times a second.
class StrataSimpleDeviceManagerInputLevelMeter : public juce::Component, public juce::Timer
{
public:
    explicit StrataSimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& manager);
    ~StrataSimpleDeviceManagerInputLevelMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // Repaints only for a change larger than this.
    static constexpr float repaintThreshold = 0.005f;

    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceManager::LevelMeter::Ptr levelGetter;
    float level = 0.0f;
};

} // namespace strata
