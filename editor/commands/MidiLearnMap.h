#pragma once

#include "strata/services/SettingsStore.h"

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

// The processor's MIDI-learn map: a controller per parameter and a parameter per controller.
// The audio thread reads parameterOfController, so every write of it is fenced.
class MidiLearnMap
{
public:
    explicit MidiLearnMap (juce::AudioProcessor* owner);

    void resetParameterCount (int count);
    void setParameterOfController (int controller, int parameterIndex) noexcept;
    void load();
    // Rewrites the map file from the tables; a write failure leaves the tables as they are.
    void save();

    juce::AudioProcessor* processor = nullptr;
    strata::SettingsStore store;
    bool changed = false;
    std::vector<int> controllerOfParameter;
    int parameterOfController[128];
    int parameterInLearn = -1;
};
