#pragma once

#include "core/KeyboardStateBridge.h"
#include "core/ModuleOrder.h"
#include "core/OutputChainParts.h"
#include "core/StrataParameters.h"
#include "core/StrataProcessor.h"
#include "editor/commands/ColourSchemeFile.h"
#include "editor/commands/MidiLearnMap.h"
#include "engine/BbdChorus.h"
#include "engine/EffectModules.h"
#include "engine/VoiceEngine.h"
#include "strata/dsp/LinearRamp.h"
#include "strata/gui/SharedData.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/services/PluginNotifications.h"

#include <array>
#include <functional>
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
    // The host state restore: true when the blob held a state and its values were applied; a refused
    // blob changes nothing.
    bool restoreState (const void* data, int sizeInBytes) override;

    // Renders one block of at most maximumBlockSize samples into a two-channel buffer.
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples);
    // Pushes every value that the parameter listener does not push at once.
    void updateEngineParameters();

    // The state element: every parameter, the version and the module order.
    juce::XmlElement createStateXml() const;
    // A state's "Version" as (major, minor, patch); a missing or unreadable one reads as 0.0.0, older than
    // any version that wrote states.
    using StateVersion = std::array<int, 3>;
    static StateVersion readStateVersion (const juce::XmlElement& state);
    // A state written by an older version, brought to this version's attributes; any other is returned as
    // it is. Every state is read through it.
    static juce::XmlElement migrateState (const juce::XmlElement& state);
    // Applies a state, preset or clipboard element; null or a foreign tag changes nothing and gives false.
    bool applyStateXml (const juce::XmlElement* state, bool respectLocks);
    void copyPresetToClipboard();
    void pastePresetFromClipboard();
    juce::Result savePresetFile (const juce::File& file);
    void loadPresetFile (const juce::String& fullPath);

    // Reads a state element from UTF-8 bytes, text or a preset file, refusing what is not strict UTF-8,
    // what is longer or nested deeper than a state can be, and what JUCE's parser cannot take safely.
    static std::unique_ptr<juce::XmlElement> parseStateText (const void* data, size_t size);
    static std::unique_ptr<juce::XmlElement> parseStateText (const juce::String& text);
    static std::unique_ptr<juce::XmlElement> readStateFile (const juce::File& file);
    bool isStateTag (const juce::String& tag) const;

    // Where copy and paste exchange their text; the system clipboard unless replaced.
    struct PresetClipboard
    {
        std::function<void (const juce::String&)> write;
        std::function<juce::String()> read;
    };
    PresetClipboard clipboard{[] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); },
                              [] { return juce::SystemClipboard::getTextFromClipboard(); }};

    static constexpr const char* initialPresetName = "Init";

    // The colour-scheme set and its file (the current index is read from the file only when asked).
    bool loadColourSchemes (bool readCurrent);
    bool saveColourSchemes();
    void resetColourSchemes (bool save);
    void loadGlobalSettings();
    void loadInitPreset();

    // Receives every parameter change by name (at most 50 characters), on the thread that made it.
    void parameterChanged (const juce::String& name, float value);
    // Counts parameter changes (any thread, the audio thread included; raised after the new value is
    // stored). An editor compares it with the count it last showed before it looks at any control.
    std::atomic<juce::uint32> parameterChanges{0};
    // Counts applied states, presets and pasted patches (any thread; raised after their locked list
    // and effects order are stored). An open editor takes the locks and the order again when it moves.
    std::atomic<juce::uint32> stateLoads{0};

    // The host parameters, owned by the processor's parameter list; made in createParameters().
    strata::StrataParameterFloat* lfoRate = nullptr;
    strata::StrataParameterFloat* lfoDelay = nullptr;
    strata::StrataParameterChoice* lfoTriggerMode = nullptr;
    strata::StrataParameterChoice* lfoWave = nullptr;
    strata::StrataParameterBool* lfoSync = nullptr;
    strata::StrataParameterBool* lfoTrigger = nullptr;
    strata::StrataParameterFloat* dcoLfo = nullptr;
    strata::StrataParameterBool* dcoLfoExtended = nullptr;
    strata::StrataParameterFloat* dcoPwm = nullptr;
    strata::StrataParameterChoice* dcoModulation = nullptr;
    strata::StrataParameterBool* dcoPulse = nullptr;
    strata::StrataParameterBool* dcoSaw = nullptr;
    strata::StrataParameterBool* dcoSuboscillator = nullptr;
    strata::StrataParameterChoice* dcoSuboscillatorOctave = nullptr;
    strata::StrataParameterFloat* dcoSuboscillatorVolume = nullptr;
    strata::StrataParameterFloat* dcoNoise = nullptr;
    strata::StrataParameterFloat* highpass = nullptr;
    strata::StrataParameterFloat* vcfFrequency = nullptr;
    strata::StrataParameterFloat* vcfResonance = nullptr;
    strata::StrataParameterBool* vcfEnvelopeMode = nullptr;
    strata::StrataParameterBool* vcfEnvelopeSource = nullptr;
    strata::StrataParameterFloat* vcfEnvelope = nullptr;
    strata::StrataParameterFloat* vcfLfo = nullptr;
    strata::StrataParameterFloat* vcfKeyboardTracking = nullptr;
    strata::StrataParameterFloat* vcfVelocity = nullptr;
    strata::StrataParameterBool* vcaMode = nullptr;
    strata::StrataParameterFloat* vcaLevel = nullptr;
    strata::StrataParameterFloat* env1Attack = nullptr;
    strata::StrataParameterFloat* env1Decay = nullptr;
    strata::StrataParameterFloat* env1Sustain = nullptr;
    strata::StrataParameterFloat* env1Release = nullptr;
    strata::StrataParameterFloat* env2Attack = nullptr;
    strata::StrataParameterFloat* env2Decay = nullptr;
    strata::StrataParameterFloat* env2Sustain = nullptr;
    strata::StrataParameterFloat* env2Release = nullptr;
    strata::StrataParameterBool* chorusI = nullptr;
    strata::StrataParameterBool* chorusII = nullptr;
    strata::StrataParameterFloat* chorusRate = nullptr;
    strata::StrataParameterFloat* chorusNoise = nullptr;
    strata::StrataParameterBool* chorusModel = nullptr;
    strata::StrataParameterFloat* glide = nullptr;
    strata::StrataParameterBool* glideLegato = nullptr;
    strata::StrataParameterFloat* age = nullptr;
    strata::StrataParameterFloat* velocity = nullptr;
    strata::StrataParameterBool* legato = nullptr;
    strata::StrataParameterBool* monophonic = nullptr;
    strata::StrataParameterChoice* unisonAmount = nullptr;
    strata::StrataParameterFloat* unisonFat = nullptr;
    strata::StrataParameterChoice* voices = nullptr;
    strata::StrataParameterFloat* bendDco = nullptr;
    strata::StrataParameterFloat* bendVcf = nullptr;
    strata::StrataParameterFloat* modDco = nullptr;
    strata::StrataParameterFloat* modVcf = nullptr;
    strata::StrataParameterChoice* octave = nullptr;
    strata::StrataParameterBool* hold = nullptr;
    strata::StrataParameterFloat* volume = nullptr;
    strata::StrataParameterFloat* tune = nullptr;
    strata::StrataParameterFloat* driveAmount = nullptr;
    strata::StrataParameterFloat* driveMix = nullptr;
    strata::StrataParameterFloat* driveTone = nullptr;
    strata::StrataParameterBool* driveEnable = nullptr;
    strata::StrataParameterFloat* echoRate = nullptr;
    strata::StrataParameterFloat* echoFeedback = nullptr;
    strata::StrataParameterFloat* echoMix = nullptr;
    strata::StrataParameterBool* echoSync = nullptr;
    strata::StrataParameterBool* echoEnable = nullptr;
    strata::StrataParameterFloat* springPreDelay = nullptr;
    strata::StrataParameterFloat* springTone = nullptr;
    strata::StrataParameterFloat* springMix = nullptr;
    strata::StrataParameterBool* springEnable = nullptr;
    strata::StrataParameterFloat* phaserRate = nullptr;
    strata::StrataParameterFloat* phaserFeedback = nullptr;
    strata::StrataParameterFloat* phaserMix = nullptr;
    strata::StrataParameterBool* phaserEnable = nullptr;
    strata::StrataParameterBool* arpeggiatorEnable = nullptr;
    strata::StrataParameterChoice* arpeggiatorMode = nullptr;
    strata::StrataParameterChoice* arpeggiatorRange = nullptr;
    strata::StrataParameterChoice* arpeggiatorBarReset = nullptr;
    strata::StrataParameterFloat* arpeggiatorRate = nullptr;
    strata::StrataParameterBool* arpeggiatorSync = nullptr;
    strata::StrataParameterChoice* arpeggiatorNoteOrder = nullptr;
    strata::StrataParameterBool* arpeggiatorVelocity = nullptr;
    strata::StrataParameterBool* bypass = nullptr;

    static constexpr int maximumBackgroundNoise = 16;
    static constexpr int numColourSchemes = ColourSchemeFile::numSchemes;
    static constexpr int coloursPerScheme = ColourSchemeFile::coloursPerScheme;

    ColourSchemeFile::SchemeSet colourSchemes;
    int currentColourScheme = 0;
    // The bottom page (and below, the envelope page): the window writes them, state loads replace
    // them and the host may save them on a thread of its own.
    std::atomic<int> page{0};
    int gainBoost = 0;
    std::atomic<int> backgroundNoise{1};
    bool lfoTriggerMomentary = false;
    bool velocityToVcfEnvelope = false;
    bool savedModuleEnables[4]{false, false, false, false};
    std::atomic<int> envelopePage{0};

    VoiceEngine engine;
    BbdChorus chorus;
    strata::LinearRamp chorusGainRamp;
    PinkNoiseGenerator backgroundNoiseGenerator;
    PinkNoiseGenerator chorusNoiseGenerator;
    DriveEffect drive;
    EchoEffect echo;
    SpringReverbEffect spring;
    PhaserEffect phaser;
    int moduleOrderAudio[4]{0, 1, 2, 3};
    // Written by the editor's routing window and by state loads; the audio thread copies it once a block.
    ModuleOrder moduleOrder;
    MidiLearnMap midiLearn;
    strata::PluginNotifications notifications;
    std::unique_ptr<strata::StrataLookAndFeel> lookAndFeel;
    std::shared_ptr<SharedData> sharedData;
    juce::MidiKeyboardState keyboardState;
    // The only way the audio thread meets keyboardState.
    KeyboardStateBridge keyboardBridge{keyboardState};

private:
    void createParameters();

    // Writes the MIDI-learn map file on the message thread when the audio thread has asked for it.
    // It looks only while a learn target is pending or a learn is unwritten: idle, it costs nothing.
    class MidiLearnFileWriter : private juce::Timer
    {
    public:
        explicit MidiLearnFileWriter (MidiLearnMap& mapToWrite);
        ~MidiLearnFileWriter() override;

        // Audio thread, around each learn: the writer keeps looking while one is under way.
        void beginLearn() noexcept { learning.store (true); }
        void endLearn() noexcept { learning.store (false); }
        void requestWrite() noexcept { pending.store (true); }
        bool isWritePending() const noexcept { return pending.load(); }
        bool isWatching() const noexcept { return isTimerRunning(); }
        void flush();

    private:
        void timerCallback() override;

        MidiLearnMap& map;
        std::atomic<bool> pending{false}, learning{false};
    };

    void renderToOutput (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int length, int outs,
                         bool readHostPosition);
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples, bool readHostPosition);
    // Inside a stand-alone application only the chosen MIDI channel passes.
    bool passesMidiChannel (const uint8_t* data, int size) const noexcept;
    void learnControllers (juce::MidiBuffer& midi);
    void applyHostPosition();
    void renderVoices (float* left, float* right, juce::MidiBuffer& midi, int numSamples);
    void runOutputChain (float* left, float* right, int numSamples);
    // Sets an engine value unless the engine already holds it; true when it was set.
    bool pushEngineValue (EngineParameter::Index index, float value, bool evenIfUnchanged = false) noexcept;
    void deferEngineValue (EngineParameter::Index index, float value) noexcept;
    void applyPendingAgeLimits() noexcept;

    // Raised by the listener when "Age" changes; the audio thread then writes the engine's pulse-width limits.
    std::atomic<bool> ageLimitsPending{false};

    // Every block's events are copied into blockMidi: room for the most a host chunk carries (the CLAP
    // wrapper's 64 KiB) and the processor's own events, so that copying never allocates.
    static constexpr int midiReserveBytes = 64 * 1024 + 4096;
    juce::MidiBuffer blockMidi;
    juce::MidiBuffer chunkMidi;

public:
    MidiLearnFileWriter midiLearnFileWriter{midiLearn};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpalProcessor)
};

// The creation hook every format wrapper calls.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
