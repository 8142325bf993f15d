// Locks and MIDI learn chosen from the controls' right-click menus: the processor's locked-parameter
// list and its "ParameterLock" text, and controllers learned end to end through the audio thread.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/services/Paths.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <thread>

using Item = strata::LockAndLearn::Item;

namespace
{
class LocksAndLearn : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;

    void TearDown() override { juce::File (strata::Paths::getMidiLearnFile (processor.settings)).deleteFile(); }

    OpalProcessor processor;
    OpalEditor editor{processor};
    OpalPluginWindow& window = *editor.getWindow();

    strata::StrataKnob& knob (const char* name)
    {
        for (auto* k : window.knobList)
            if (k->getParameter() != nullptr && k->getParameter()->getName (50) == name)
                return *k;
        throw std::runtime_error (name);
    }
    strata::StrataButton& button (const char* name)
    {
        for (auto* b : window.buttonList)
            if (b->getParameter() != nullptr && b->getParameter()->getName (50) == name)
                return *b;
        throw std::runtime_error (name);
    }
    strata::StrataBox& box (const char* name)
    {
        for (auto* b : window.boxList)
            if (b->getParameter() != nullptr && b->getParameter()->getName (50) == name)
                return *b;
        throw std::runtime_error (name);
    }

    // The menus' messages arrive on the message loop.
    static void deliver() { nacre::test::runMessageLoopFor (30); }

    // The names every button lists whatever the user locked (the bypass switch's own mark).
    juce::StringArray alwaysListedButtons()
    {
        juce::StringArray names;
        for (auto* b : window.buttonList)
            if (b->getParameter() != nullptr && b->locked && !b->lockEnabled)
                names.add (b->getParameter()->getName (50));
        return names;
    }

    int indexOf (const char* name)
    {
        return processor.getParameters().indexOf (panel::findParameter (processor, name));
    }

    void sendController (int controller, int value)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0);
        processor.processBlock (buffer, midi);
    }
};
} // namespace

// Knobs first, then buttons in list order, then boxes; the host state carries the list and brings
// it back, and a preset load keeps the locked values.
TEST_F (LocksAndLearn, MenuLocksAreListedKnobsButtonsBoxesAndSurviveStateAndPresets)
{
    knob ("VCF Frequency").handleMenuResult (Item::lockItem);
    button ("Hold").handleMenuResult (Item::lockItem);
    box ("Voices").handleMenuResult (Item::lockItem + 4);
    deliver();

    juce::StringArray expected{"VCF Frequency"};
    expected.addArray (alwaysListedButtons());
    expected.addArray (juce::StringArray{"Hold", "Voices"});
    EXPECT_EQ (processor.getLockedParameterNames(), expected);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("ParameterLock"), expected.joinIntoString ("|"));

    OpalProcessor restored;
    restored.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (restored.getLockedParameterNames(), expected);

    // A preset with other values: the locked ones keep theirs, an unlocked one takes the preset's.
    auto* frequency = panel::findParameter (processor, "VCF Frequency");
    auto* voices = panel::findParameter (processor, "Voices");
    auto* resonance = panel::findParameter (processor, "VCF Resonance");
    frequency->setValueNotifyingHost (0.25f);
    voices->setValueNotifyingHost (0.5f);
    resonance->setValueNotifyingHost (0.25f);
    const float keptVoices = voices->getValue();
    for (auto* parameter : {frequency, voices, resonance})
        parameter->setValueNotifyingHost (parameter == voices ? 1.0f : 0.75f);
    processor.getStateInformation (state); // a "preset" holding the new values
    frequency->setValueNotifyingHost (0.25f);
    voices->setValueNotifyingHost (0.5f);
    resonance->setValueNotifyingHost (0.25f);
    auto preset = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize());
    ASSERT_TRUE (processor.applyStateXml (preset.get(), true));
    EXPECT_FLOAT_EQ (frequency->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (voices->getValue(), keptVoices);
    EXPECT_FLOAT_EQ (resonance->getValue(), 0.75f);
}

TEST_F (LocksAndLearn, LockAllListsEveryBoundControlAndUnlockAllLeavesTheBypassMark)
{
    knob ("DCO LFO").handleMenuResult (Item::lockAllItem);
    deliver();
    int bound = 0;
    window.forEachControl (
        [&bound] (strata::LockAndLearn& control, juce::AudioProcessorParameter* parameter)
        {
            EXPECT_TRUE (control.locked);
            bound += parameter != nullptr ? 1 : 0;
        });
    EXPECT_EQ (processor.getLockedParameterNames().size(), bound);

    button ("Hold").handleMenuResult (Item::unlockAllItem);
    deliver();
    EXPECT_EQ (processor.getLockedParameterNames(), alwaysListedButtons());
    EXPECT_FALSE (knob ("DCO LFO").locked);
    EXPECT_FALSE (box ("Voices").locked);
}

// A state the host loads while the window is open brings its locks and effects order to the padlocks
// and pedals at the next tick, so a later lock adds to the loaded set; without a load a tick leaves
// every padlock and pedal as it is, and a held pedal takes the loaded order only once let go.
TEST_F (LocksAndLearn, AStateLoadedWhileTheWindowIsOpenBringsItsLocksAndOrder)
{
    const auto tick = [this] { window.timerCallback (OpalPluginWindow::kPollTimerId); };
    const auto screenOrder = [this]
    {
        const int* order = window.routingWindow.getOrder();
        return ModuleOrder::Order{order[0], order[1], order[2], order[3]};
    };
    knob ("VCF Frequency").handleMenuResult (Item::lockItem);
    deliver();
    tick();

    // The host's state: two other locks and another order, loaded on the host's own thread.
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto state = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int)blob.getSize());
    ASSERT_NE (state, nullptr);
    state->setAttribute ("ParameterLock", "Hold|Voices");
    const ModuleOrder::Order loadedOrder{3, 1, 0, 2};
    for (int position = 0; position < 4; ++position)
        state->setAttribute ("Module" + juce::String (position), loadedOrder[(size_t)position]);
    juce::AudioProcessor::copyXmlToBinary (*state, blob);
    std::thread host ([&] { processor.setStateInformation (blob.getData(), (int)blob.getSize()); });
    host.join();
    tick();

    EXPECT_FALSE (knob ("VCF Frequency").locked);
    EXPECT_TRUE (button ("Hold").locked);
    EXPECT_TRUE (box ("Voices").locked);
    EXPECT_EQ (screenOrder(), loadedOrder);
    for (auto name : alwaysListedButtons())
        EXPECT_TRUE (button (name.toRawUTF8()).locked) << "the bypass mark stays";

    knob ("VCF Resonance").handleMenuResult (Item::lockItem);
    deliver();
    juce::StringArray expected{"VCF Resonance"};
    expected.addArray (alwaysListedButtons());
    expected.addArray (juce::StringArray{"Hold", "Voices"});
    EXPECT_EQ (processor.getLockedParameterNames(), expected);
    EXPECT_EQ (processor.moduleOrder.load(), loadedOrder) << "following the load writes no order";

    // No load, nothing followed: a padlock set on the control alone and the pedals stay.
    knob ("DCO LFO").setLocked (true);
    tick();
    EXPECT_TRUE (knob ("DCO LFO").locked);
    EXPECT_EQ (screenOrder(), loadedOrder);

    // A pedal held through a load keeps the screen's order until it is let go.
    auto& held = window.routingWindow.getModule (loadedOrder[0]);
    held.dragging = true;
    state->setAttribute ("Module0", 0);
    state->setAttribute ("Module1", 1);
    state->setAttribute ("Module2", 2);
    state->setAttribute ("Module3", 3);
    ASSERT_TRUE (processor.applyStateXml (state.get(), false));
    tick();
    EXPECT_EQ (screenOrder(), loadedOrder);
    held.dragging = false;
    tick();
    EXPECT_EQ (screenOrder(), ModuleOrder::defaultOrder);
}

// Learn from the menu, a controller on the audio thread moves the parameter, the map file is written
// off the audio thread, and a new processor reads it back. Cancel binds nothing; remove unbinds.
TEST_F (LocksAndLearn, MidiLearnEndToEnd)
{
    processor.prepareToPlay (48000.0, 64);
    const int resonance = indexOf ("VCF Resonance");
    const juce::File file (strata::Paths::getMidiLearnFile (processor.settings));

    knob ("VCF Resonance").handleMenuResult (Item::learnItem);
    deliver();
    EXPECT_EQ (processor.midiLearn.pendingLearnParameter.load(), resonance);
    sendController (21, 127);
    EXPECT_EQ (processor.midiLearn.parameterOf (21), resonance);
    EXPECT_FLOAT_EQ (panel::findParameter (processor, "VCF Resonance")->getValue(), 1.0f);
    // Written by the processor's timer on the message thread; bounded wait.
    for (int i = 0; i < 600 && !file.loadFileAsString().contains ("\"21\""); ++i)
        nacre::test::runMessageLoopFor (50);
    EXPECT_TRUE (file.loadFileAsString().contains ("\"21\""));
    {
        OpalProcessor reader;
        EXPECT_EQ (reader.midiLearn.parameterOf (21), resonance);
    }

    // Learning cancelled: the next controller binds nothing.
    knob ("VCF Frequency").handleMenuResult (Item::learnItem);
    deliver();
    knob ("VCF Frequency").handleMenuResult (Item::stopLearningItem);
    deliver();
    sendController (22, 64);
    EXPECT_EQ (processor.midiLearn.parameterOf (22), -1);

    // Removed from the menu: unbound, and the control shows no controller.
    auto& learned = knob ("VCF Resonance");
    learned.setMidiLearnCC (21);
    learned.handleMenuResult (Item::removeLearnedItem);
    deliver();
    EXPECT_EQ (processor.midiLearn.parameterOf (21), -1);
    EXPECT_EQ (learned.learnedCC, -1);
    EXPECT_FALSE (learned.removeLearnedRequested);
    processor.releaseResources();
}

// Two learning controls: the later one in the lists is the target.
TEST_F (LocksAndLearn, TheLastLearningControlIsTheTarget)
{
    knob ("DCO LFO").midiLearnState = strata::MidiLearnState::learning;
    button ("Hold").midiLearnState = strata::MidiLearnState::learning;
    window.actionListenerCallback (strata::ActionMessages::midiLearning);
    EXPECT_EQ (processor.midiLearn.pendingLearnParameter.load(), indexOf ("Hold"));
    window.actionListenerCallback ("LockRandomAll"); // not this product's: ignored
    EXPECT_EQ (processor.midiLearn.pendingLearnParameter.load(), indexOf ("Hold"));
}

// The message thread rebinding while the audio thread learns: the two tables always agree.
TEST (MidiLearnMapThreads, LearningWhileTheWindowRebindsKeepsTheTablesInStep)
{
    OpalProcessor processor;
    auto& map = processor.midiLearn;
    std::atomic<bool> done{false};
    std::atomic<int> learns{0};
    std::thread audio (
        [&]
        {
            for (int i = 0; !done.load(); ++i)
            {
                map.pendingLearnParameter.store (i % 8);
                map.learn (i % 16);
                ++learns;
            }
        });
    // The window goes on rebinding until the audio thread has learned a while too, however the two
    // threads are scheduled.
    for (int i = 0; i < 300 || learns.load() < 300; ++i)
        map.assign (i % 8, (i * 7) % 16);
    done.store (true);
    audio.join();

    for (int p = 0; p < (int)map.controllerByParameter.size(); ++p)
    {
        const int c = map.controllerByParameter[(size_t)p].load();
        if (c >= 0)
            EXPECT_EQ (map.parameterByController[c].load(), p) << "parameter " << p;
    }
    for (int c = 0; c < MidiLearnMap::numControllers; ++c)
    {
        const int p = map.parameterByController[c].load();
        if (p >= 0)
            EXPECT_EQ (map.controllerByParameter[(size_t)p].load(), c) << "controller " << c;
    }
    juce::File (strata::Paths::getMidiLearnFile (map.settings)).deleteFile();
}
