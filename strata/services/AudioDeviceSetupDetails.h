#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace strata
{

// What the device selector hands its settings panel and channel lists: the manager every choice goes
// to, and the limits on how many channels may be active.
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 0, maxNumInputChannels = 0;
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;
    bool useStereoPairs = false;
};

} // namespace strata
