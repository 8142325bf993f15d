#pragma once

#include "core/OutputChainParts.h"
#include "core/StrataProcessor.h"
#include "editor/commands/MidiLearnMap.h"
#include "engine/BbdChorus.h"
#include "engine/EffectModules.h"
#include "engine/VoiceEngine.h"
#include "strata/dsp/LinearRamp.h"
#include "strata/gui/SharedData.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/services/PluginNotifications.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The product's processor: one per plug-in instance, made by createPluginFilter.
class OpalProcessor : public StrataProcessor
{
public:
    OpalProcessor();
    ~OpalProcessor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool hasEditor() const override { return true; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool loadColourSchemes (bool readCurrent);
    void loadGlobalSettings();
    void loadInitPreset();

    static constexpr int numColourSchemes = 5;
    static constexpr int coloursPerScheme = 11;

    juce::Array<juce::Array<juce::Colour>> colourSchemes;
    int currentColourScheme = 0;
    int page = 0;
    int gainBoost = 0;
    int backgroundNoise = 1;
    bool lfoTriggerMomentary = false;
    bool velocityToVcfEnvelope = false;
    bool savedModuleEnables[4] { false, false, false, false };
    int envelopePage = 0;

    VoiceEngine engine;
    BbdChorus chorus;
    strata::LinearRamp chorusGainRamp;
    PinkNoiseGenerator backgroundNoiseGenerator;
    PinkNoiseGenerator chorusNoiseGenerator;
    DriveEffect drive;
    EchoEffect echo;
    SpringReverbEffect spring;
    PhaserEffect phaser;
    int moduleOrderAudio[4] { 0, 1, 2, 3 };
    int moduleOrder[4] { 0, 1, 2, 3 };
    MidiLearnMap midiLearn;
    strata::PluginNotifications notifications;
    std::unique_ptr<strata::StrataLookAndFeel> lookAndFeel;
    std::shared_ptr<SharedData> sharedData;
    juce::MidiKeyboardState keyboardState;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpalProcessor)
};

// The creation hook every format wrapper calls.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
