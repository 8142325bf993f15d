/*
 * Checks that every host parameter of OpalProcessor reaches its destination, whether that is an
 * engine parameter slot, a module setting or the target of an effect ramp. Each check follows the
 * same order: prepareToPlay, one block, set the normalized value, one more block, then read the
 * result through a Reader. Other tests cover the threading rules: some parameters wait for the
 * audio thread without raising parametersDirty, while all others raise the flag and are pushed at
 * the next block. Further tests run concurrent automation during playback and check that values
 * set again unchanged do not restart the LFO.
 */
#include "core/OpalProcessor.h"
#include "support/TestSupport.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>

namespace
{
// Linear search by the name truncated to 50 characters; returns the first match, or nullptr if no
// name matches or the parameter is not a RangedAudioParameter.
juce::RangedAudioParameter* findParameter (OpalProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (50) == name)
            return dynamic_cast<juce::RangedAudioParameter*> (parameter);
    return nullptr;
}

void runBlock (OpalProcessor& processor, int numSamples = 64)
{
    // A new silent stereo buffer and an empty MIDI buffer on each call, so the block only carries
    // parameter changes.
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

using Reader = std::function<double (OpalProcessor&)>;

Reader engineValue (int index)
{
    // Reads the engine's stored value for the given parameter slot, converted to double.
    return [index] (OpalProcessor& p) { return (double)p.engine.getParameter (index); };
}

// Chain-read parameters: the ramp the output chain advances is aimed at the value.
template <typename Parameter> Reader chainRamp (Parameter* OpalProcessor::*member)
{
    // Reads the target that the chain parameter's ramp is heading for, not its current value, so
    // one block is enough even though the ramp has not finished moving.
    return [member] (OpalProcessor& p) { return (double)(p.*member)->ramp.target; };
}

struct PushCase
{
    const char* name;
    // Normalized value from 0 to 1, handed to setValueNotifyingHost.
    float proportion;
    Reader read;
    // A negative value means the expected time is computed with syncedEcho at one beat, because it
    // depends on the echo's stored tempo.
    double expected;
};

// Echo time in seconds for a synced table entry at the echo's stored tempo.
double syncedEcho (OpalProcessor& p, double beats)
{
    // Seconds per beat times beats: at 120 BPM, 1 beat gives 60 / 120 * 1 = 0.5 s.
    return 60.0 / p.echo.getTempo() * beats;
}
} // namespace

TEST (ParameterPush, EveryParameterReachesItsDestination)
{
    // Expected values are in each destination's own units. Many engine slots read ten times the
    // proportion (0.3 gives 3.0), and others are written as expressions, such as Chorus Noise 0.25
    // * 0.125 = 0.03125 and Echo Sync 1 - 0.999 * 0.5 = 0.5005.
    const PushCase cases[] = {
        {"LFO Rate", 0.3f, engineValue (6), 3.0},
        {"LFO Wave", 1.0f, engineValue (39), 5.0},
        {"LFO Sync", 1.0f, engineValue (37), 1.0},
        {"LFO Delay", 0.25f, engineValue (7), 2.5},
        {"LFO Trigger Mode", 1.0f, engineValue (8), 1.0},
        {"LFO Trigger", 1.0f, engineValue (40), 1.0},
        {"DCO LFO", 0.4f, engineValue (9), 4.0},
        {"DCO LFO Extended", 0.0f, [] (OpalProcessor& p) { return (double)p.engine.dcoLfoDepthScale; }, 0.2},
        {"DCO PWM", 0.6f, engineValue (10), 6.0},
        {"DCO Modulation", 0.0f, engineValue (11), 3.0},
        {"DCO Pulse", 0.0f, engineValue (12), 0.0},
        {"DCO Saw", 0.0f, engineValue (13), 0.0},
        {"DCO Suboscillator", 1.0f, engineValue (14), 1.0},
        {"DCO Suboscillator Octave", 1.0f, engineValue (41), 2.0},
        {"DCO Suboscillator Volume", 0.7f, engineValue (15), 7.0},
        {"DCO Noise", 0.2f, engineValue (16), 2.0},
        {"Highpass", 0.5f, engineValue (17), 1.5},
        {"VCF Frequency", 0.1f, engineValue (18), 1.0},
        {"VCF Resonance", 0.9f, engineValue (19), 9.0},
        {"VCF Envelope Mode", 1.0f, engineValue (20), 0.0},
        {"VCF Envelope Source", 1.0f, engineValue (47), 1.0},
        {"VCF Envelope", 0.8f, engineValue (21), 8.0},
        {"VCF LFO", 0.3f, engineValue (22), 3.0},
        {"VCF Keyboard Tracking", 0.5f, engineValue (23), 5.0},
        {"VCF Velocity", 0.4f, engineValue (46), 4.0},
        {"VCA Mode", 1.0f, engineValue (24), 0.0},
        {"VCA Level", 0.9f, engineValue (25), 9.0},
        {"Velocity", 0.6f, engineValue (45), 6.0},
        {"ENV1 Attack", 0.1f, engineValue (26), 1.0},
        {"ENV1 Decay", 0.2f, engineValue (27), 2.0},
        {"ENV1 Sustain", 0.3f, engineValue (28), 3.0},
        {"ENV1 Release", 0.4f, engineValue (29), 4.0},
        {"ENV2 Attack", 0.5f, engineValue (49), 5.0},
        {"ENV2 Decay", 0.6f, engineValue (50), 6.0},
        {"ENV2 Sustain", 0.7f, engineValue (51), 7.0},
        {"ENV2 Release", 0.8f, engineValue (52), 8.0},
        {"Glide Legato", 1.0f, engineValue (53), 1.0},
        {"Glide", 0.9f, engineValue (54), 9.0},
        {"Chorus I", 1.0f, [] (OpalProcessor& p) { return (double)p.chorus.getMode(); }, 0.0},
        {"Chorus II", 1.0f, [] (OpalProcessor& p) { return (double)p.chorusGainRamp.target; }, 0.5},
        {"Chorus Rate", 0.75f, [] (OpalProcessor& p) { return (double)p.chorus.getRate(); }, 0.75},
        {"Chorus Noise", 0.5f, [] (OpalProcessor& p) { return (double)p.chorus.getNoiseLevel(); }, 0.25 * 0.125},
        {"Chorus Model", 1.0f, [] (OpalProcessor& p) { return p.chorus.getModel() ? 1.0 : 0.0; }, 1.0},
        {"Drive Amount", 0.6f, [] (OpalProcessor& p) { return (double)p.drive.driveRamp.target; }, 0.36},
        {"Drive Mix", 0.3f, chainRamp (&OpalProcessor::driveMix), 0.3},
        {"Drive Tone", 0.5f, [] (OpalProcessor& p) { return (double)p.drive.tone.cutoffRamp.target; }, 1581.14},
        {"Drive Enable", 1.0f, chainRamp (&OpalProcessor::driveEnable), 1.0},
        {"Echo Rate", 0.37f, [] (OpalProcessor& p) { return (double)p.echo.getDelayTime(); }, -1.0},
        {"Echo Feedback", 0.5f, [] (OpalProcessor& p) { return (double)p.echo.feedbackRamp.target; }, 0.2875},
        {"Echo Mix", 0.2f, chainRamp (&OpalProcessor::echoMix), 0.2},
        {"Echo Sync", 0.0f, [] (OpalProcessor& p) { return (double)p.echo.getDelayTime(); }, 1.0 - 0.999 * 0.5},
        {"Echo Enable", 1.0f, [] (OpalProcessor& p) { return (double)p.echo.inputGateRamp.target; }, 1.0},
        {"Spring PreDelay", 0.4f,
         [] (OpalProcessor& p) { return (double)p.spring.preDelayRamp.target / (0.5 * p.spring.sampleRate); }, 0.4},
        {"Spring Tone", 0.25f, [] (OpalProcessor& p) { return (double)p.spring.toneLowPass.cutoffRamp.target; },
         10500.0},
        {"Spring Mix", 0.7f, chainRamp (&OpalProcessor::springMix), 0.7},
        {"Spring Enable", 1.0f, chainRamp (&OpalProcessor::springEnable), 1.0},
        {"Phaser Rate", 1.0f, [] (OpalProcessor& p) { return (double)p.phaser.lfo.getRate(); }, 20.0},
        {"Phaser Feedback", 1.0f, [] (OpalProcessor& p) { return (double)p.phaser.feedbackRamp.target; }, 0.99},
        {"Phaser Mix", 0.1f, chainRamp (&OpalProcessor::phaserMix), 0.1},
        {"Phaser Enable", 1.0f, chainRamp (&OpalProcessor::phaserEnable), 1.0},
        {"Arpeggiator Mode", 0.0f, engineValue (3), 3.0},
        {"Arpeggiator Range", 1.0f / 3.0f, engineValue (4), 1.0},
        {"Arpeggiator Bar Reset", 0.0f, engineValue (55), 3.0},
        {"Arpeggiator Rate", 0.5f, engineValue (59), 11.5},
        {"Arpeggiator Sync", 0.0f, engineValue (5), 5.0},
        {"Arpeggiator Enable", 1.0f, engineValue (2), 1.0},
        {"Arpeggiator Note Order", 1.0f, engineValue (57), 0.0},
        {"Arpeggiator Velocity", 1.0f, engineValue (56), 0.0},
        {"Bend DCO", 0.2f, engineValue (33), 2.0},
        {"Bend VCF", 0.3f, engineValue (34), 3.0},
        {"Mod DCO", 0.1f, engineValue (63), 1.0},
        {"Mod VCF", 0.9f, engineValue (64), 9.0},
        {"Hold", 1.0f, engineValue (1), 1.0},
        {"Volume", 0.8f, engineValue (35), 8.0},
        {"Tune", 0.25f, engineValue (65), 2.5},
        {"Octave", 1.0f, engineValue (36), 2.0},
        {"Voices", 1.0f, engineValue (62), 32.0},
        {"Age", 0.5f, engineValue (48), 5.0},
        {"Monophonic", 0.0f, engineValue (42), 0.0},
        {"Legato", 1.0f, engineValue (61), 0.0},
        {"Unison Fat", 0.4f, engineValue (44), 4.0},
        {"Unison Amount", 1.0f, engineValue (43), 5.0},
        {"Bypass", 0.0f, [] (OpalProcessor& p) { return p.bypassed ? 1.0 : 0.0; }, 1.0},
    };

    // This processor is used only for the coverage check, never for rendering.
    OpalProcessor reference;
    std::set<juce::String> covered;
    for (const auto& c : cases)
        covered.insert (c.name);
    for (auto* parameter : reference.getParameters())
        EXPECT_EQ (covered.count (parameter->getName (50)), 1u) << parameter->getName (50);
    // The sizes must match as well, so no case names a parameter the processor lacks.
    EXPECT_EQ (covered.size(), (size_t)reference.getParameters().size());

    for (const auto& c : cases)
    {
        // Each case gets a new processor, so settings from earlier cases cannot leak into it.
        OpalProcessor processor;
        processor.prepareToPlay (48000.0, 64);
        // One block runs before the change, so the value read afterwards comes from the change and
        // not from the first push of defaults.
        runBlock (processor);
        auto* parameter = findParameter (processor, c.name);
        ASSERT_NE (parameter, nullptr) << c.name;

        parameter->setValueNotifyingHost (c.proportion);
        runBlock (processor);

        const double expected = c.expected >= 0.0 ? c.expected : syncedEcho (processor, 1.0);
        // The tolerance is 0.1 % of the expected value, with a floor of 0.001: 1581.14 allows
        // ±1.58 and 0.36 allows ±0.001.
        EXPECT_NEAR (c.read (processor), expected, 1e-3 * juce::jmax (1.0, std::abs (expected))) << c.name;
    }
}

TEST (ParameterPush, ImmediateListWaitsForTheAudioThreadAndSkipsTheFullPush)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    runBlock (processor);

    // Changed on another thread while no block runs: the engine is not touched from there.
    std::thread editor ([&] { processor.voices->setValueNotifyingHost (2.0f / 26.0f); });
    editor.join();
    // Right after the other thread returns, the engine still has the old voice count and the dirty
    // flag is still clear.
    EXPECT_NE (processor.engine.getParameter (62), 8.0f);
    EXPECT_FALSE (processor.parametersDirty.load());
    runBlock (processor);
    // The next block on the audio thread applies the waiting voice change.
    EXPECT_EQ (processor.engine.getParameter (62), 8.0f);

    // Every other parameter only raises the dirty flag until the next block.
    processor.vcfFrequency->setValueNotifyingHost (0.25f);
    // The dirty flag is raised at once, while the engine still holds the old frequency until a
    // block runs.
    EXPECT_TRUE (processor.parametersDirty.load());
    EXPECT_NE (processor.engine.getParameter (18), 2.5f);
    runBlock (processor);
    EXPECT_EQ (processor.engine.getParameter (18), 2.5f);
    // The block pushes 0.25 as 2.5 and clears the flag.
    EXPECT_FALSE (processor.parametersDirty.load());
}

TEST (ParameterPush, ModuleSettingsFollowTheirRules)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    // Age moves the drift constants too.
    processor.age->setValueNotifyingHost (0.5f);
    runBlock (processor);
    EXPECT_FLOAT_EQ (processor.engine.pulseWidthUpperLimit, 0.49000001f);
    EXPECT_FLOAT_EQ (processor.engine.pulseWidthLowerLimit, 0.035f);

    // Both chorus switches: mode 2 and amount 0.5; both off keeps the mode and fades the amount.
    processor.chorusI->setValueNotifyingHost (1.0f);
    processor.chorusII->setValueNotifyingHost (1.0f);
    runBlock (processor);
    // With both switches on, mode 2 is chosen and the chorus gain target is 0.5.
    EXPECT_EQ (processor.chorus.getMode(), 2);
    EXPECT_EQ (processor.chorusGainRamp.target, 0.5f);
    processor.chorusI->setValueNotifyingHost (0.0f);
    processor.chorusII->setValueNotifyingHost (0.0f);
    runBlock (processor);
    EXPECT_EQ (processor.chorus.getMode(), 2);
    EXPECT_EQ (processor.chorusGainRamp.target, 0.0f);

    // LFO Rate goes to the synced index while LFO Sync is on.
    processor.lfoSync->setValueNotifyingHost (1.0f);
    processor.lfoRate->setValueNotifyingHost (1.0f);
    runBlock (processor);
    // Slot 38 takes the synced rate index while sync is on.
    EXPECT_EQ (processor.engine.getParameter (38), 23.0f);

    // Echo Rate 1.0 synced selects the last table entry.
    processor.echoRate->setValueNotifyingHost (1.0f);
    runBlock (processor);
    // A proportion of 1.0 selects the table entry of 0.0416 beats, converted to seconds at the
    // echo's tempo.
    EXPECT_NEAR (processor.echo.getDelayTime(), 60.0 / processor.echo.getTempo() * 0.0416, 1e-6);
}

TEST (ParameterPush, ChangesFromAnotherThreadWhileRenderingKeepTheOutputFinite)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    const auto& parameters = processor.getParameters();

    // A host or editor thread moves every parameter while the audio thread plays notes.
    std::atomic<bool> done{false};
    std::atomic<int> moves{0};
    std::thread host (
        [&]
        {
            // Fixed seeds fix the order of parameter moves, though the timing of the two threads
            // still varies from run to run.
            std::mt19937 random (3);
            while (!done)
            {
                // A random parameter gets a value from 0 to 1 in steps of 0.001.
                parameters[(int)(random() % (unsigned)parameters.size())]->setValueNotifyingHost (
                    (float)(random() % 1001) / 1000.0f);
                ++moves;
            }
        });

    std::mt19937 random (7);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Space is reserved once up front before the loop starts adding events.
    midi.ensureSize (1024);
    // Blocks go on until the host has moved parameters a while too, however the two threads are
    // scheduled.
    for (int block = 0; block < 300 || moves.load() < 3000; ++block)
    {
        midi.clear();
        // Note-on and note-off pitches are drawn separately, so notes pile up and many voices are
        // held while parameters change.
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (int)(random() % 48), 0.8f), (int)(random() % 64));
        midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (int)(random() % 48)), (int)(random() % 64));
        processor.processBlock (buffer, midi);
        // A non-finite sample or a peak of 4 or more counts as a failure, and the loop stops so
        // only the first bad block is reported.
        if (!nacre::test::allFinite (buffer) || nacre::test::peakLevel (buffer) >= 4.0f)
        {
            ADD_FAILURE() << "block " << block;
            break;
        }
    }
    done = true;
    // The host thread is joined before the processor it writes to goes out of scope.
    host.join();
}

TEST (ParameterPush, EveryLfoWaveLabelPlaysItsShape)
{
    const std::pair<const char*, EngineLfo::Shape> cases[] = {
        {"SINE", EngineLfo::sine},    {"TRIANGLE", EngineLfo::triangle}, {"SQUARE", EngineLfo::square},
        {"SAW UP", EngineLfo::sawUp}, {"SAW DOWN", EngineLfo::sawDown},  {"S&H", EngineLfo::sampleAndHold},
    };

    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    for (const auto& [label, shape] : cases)
    {
        processor.lfoWave->setValueNotifyingHost (processor.lfoWave->getValueForText (label));
        // The label must round-trip through the parameter's text before the engine's shape is
        // checked against it.
        ASSERT_EQ (processor.lfoWave->getCurrentValueAsText(), label);
        runBlock (processor);
        EXPECT_EQ ((int)processor.engine.parameterInts[EngineParameter::LFOSHAPE], (int)shape) << label;
    }
}

TEST (ParameterPush, ValuesSetAgainUnchangedDoNotRestartTheLfo)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.lfoTriggerMode->setValueNotifyingHost (processor.lfoTriggerMode->getValueForText ("MANUAL"));
    processor.lfoDelay->setValueNotifyingHost (0.5f); // 0.625 s to fade in
    // The trigger is held on through the whole run that follows.
    processor.lfoTrigger->setValueNotifyingHost (1.0f);

    // While the trigger is held, automation of another parameter runs a full push every block.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The MIDI buffer is never cleared, so the same note-on arrives in every block.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    for (int block = 0; block < 300; ++block)
    {
        // The value cycles through 50 steps, so every block sees a change and runs a full push.
        processor.vcfFrequency->setValueNotifyingHost (0.3f + 0.001f * (float)(block % 50));
        processor.processBlock (buffer, midi);
    }
    EXPECT_TRUE (processor.engine.lfo.isRunning());
    // 300 blocks of 256 samples is 1.6 s, well past the 0.625 s fade-in, so the fade level has
    // reached 1.
    EXPECT_EQ (processor.engine.lfo.fadeLevel(), 1.0f);

    // A state load or a host sets the listener's parameters again with the values they have.
    processor.lfoTriggerMode->setValueNotifyingHost (processor.lfoTriggerMode->getValue());
    processor.lfoTrigger->setValueNotifyingHost (1.0f);
    runBlock (processor);
    EXPECT_TRUE (processor.engine.lfo.isRunning());
    // The LFO is still running with its fade level at 1, so setting the same values again did not
    // start the fade-in over.
    EXPECT_EQ (processor.engine.lfo.fadeLevel(), 1.0f);

    // A change still reaches the engine.
    processor.lfoTrigger->setValueNotifyingHost (0.0f);
    runBlock (processor);
    // Releasing the trigger stops the LFO.
    EXPECT_FALSE (processor.engine.lfo.isRunning());
}
