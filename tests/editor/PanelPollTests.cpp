// The window's poll: automation shows in the controls within one tick, the rate knobs follow their
// sync switches, the texture and the pedals follow their parameters, learned controllers are
// marked, the after-build tick applies locks, order and page, and an idle tick paints nothing.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/gui/WidgetTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace
{
class PanelPoll : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;

    void set (const char* name, float value)
    {
        auto* parameter = panel::findParameter (processor, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }

    static void tick (OpalPluginWindow& window) { window.timerCallback (OpalPluginWindow::kPollTimerId); }

    OpalProcessor processor;
};

// Counts the repaints of the component it is installed on (and of its children, which pass them up).
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++repaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return true;
    }
    void releaseResources() override {}

    int repaints = 0;
};
} // namespace

// Automation from another thread moves every knob, button and box at the next tick.
TEST_F (PanelPoll, HostAutomationShowsInEveryControlWithinOneTick)
{
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    tick (window);

    std::thread host (
        [this]
        {
            juce::Random random (7);
            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());
        });
    host.join();
    tick (window);

    for (auto* knob : window.knobList)
    {
        const juce::NormalisableRange<double> range (0.0, 1.0, knob->getInterval());
        EXPECT_DOUBLE_EQ (knob->getValue(), range.snapToLegalValue (knob->getParameter()->getValue()))
            << knob->getName();
    }
    for (auto* button : window.buttonList)
        EXPECT_EQ (button->getToggleState(), button->getParameter()->getValue() > 0.5f) << button->getName();
    for (auto* box : window.boxList)
        EXPECT_EQ (box->getSelectedId(), box->getParameter()->getIndex() + 1) << box->getName();
}

// LFO and arpeggiator rates snap to 23 positions while synced, at the next tick on any page; the
// echo time to 21 positions, picked up only while the FX page is shown.
TEST_F (PanelPoll, RateKnobsFollowTheirSyncSwitches)
{
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    tick (window);
    const double freeInterval = 1.0 / juce::AudioProcessor::getDefaultNumParameterSteps();

    const struct
    {
        const char* sync;
        int knob;
        double synced;
    } rates[]{{"LFO Sync", panel::lfoRateKnob, 1.0 / 22.0},
              {"Arpeggiator Sync", panel::arpeggiatorRateKnob, 1.0 / 22.0},
              {"Echo Sync", panel::echoRateKnob, 0.05}};
    for (const auto& rate : rates)
    {
        SCOPED_TRACE (rate.sync);
        auto& knob = window.knobs[rate.knob];
        const bool echo = rate.knob == panel::echoRateKnob;

        processor.page = 2;
        set (rate.sync, 0.0f);
        tick (window);
        EXPECT_DOUBLE_EQ (knob.getInterval(), freeInterval);

        processor.page = 0;
        set (rate.sync, 1.0f);
        tick (window);
        EXPECT_DOUBLE_EQ (knob.getInterval(), echo ? freeInterval : rate.synced);
        processor.page = 2;
        tick (window);
        EXPECT_DOUBLE_EQ (knob.getInterval(), rate.synced);

        // The knob stands on a step at once, whatever the rate was.
        set (rate.sync, 0.0f);
        tick (window);
        set (rate.sync, 1.0f);
        knob.getParameter()->setValueNotifyingHost (0.43f);
        tick (window);
        EXPECT_DOUBLE_EQ (knob.getValue(),
                          juce::NormalisableRange<double> (0.0, 1.0, rate.synced).snapToLegalValue (0.43f));
    }
}

// A knob under the mouse keeps its value through automation; let go, it shows the automated value
// at the next tick, though nothing changed since the tick that passed it over.
TEST_F (PanelPoll, AKnobHeldThroughAutomationFollowsItOnceLetGo)
{
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    auto* cutoff = panel::findParameter (processor, "VCF Frequency");
    strata::StrataKnob* knob = nullptr;
    for (auto* k : window.knobList)
        if (k->getParameter() == cutoff)
            knob = k;
    ASSERT_NE (knob, nullptr);
    set ("VCF Frequency", 0.2f);
    tick (window);
    ASSERT_NEAR (knob->getValue(), 0.2, 1e-6);

    const auto centre = knob->getLocalBounds().getCentre().toFloat();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    knob->mouseDown (nacre::test::mouseEvent (*knob, centre, left, centre));
    set ("VCF Frequency", 0.8f);
    tick (window);
    EXPECT_NEAR (knob->getValue(), 0.2, 1e-6) << "held";

    knob->mouseUp (nacre::test::mouseEvent (*knob, centre, {}, centre));
    ASSERT_FLOAT_EQ (cutoff->getValue(), 0.8f) << "a press without a drag writes nothing";
    tick (window);
    EXPECT_NEAR (knob->getValue(), 0.8, 1e-6);
}

// "Age" thickens the texture from 0.005 to 0.11; each pedal is veiled while its effect is off; the
// FX master switch shows whether any effect is on, the notifications button whether its panel shows.
TEST_F (PanelPoll, TextureVeilsAndSwitchesFollowWhatTheyShow)
{
    processor.page = 2;
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    for (const auto& [age, alpha] : std::map<float, float>{{0.0f, 0.005f}, {1.0f, 0.11f}, {0.5f, 0.0575f}})
    {
        set ("Age", age);
        tick (window);
        EXPECT_NEAR (window.textureOverlay.alpha, alpha, 1.0e-6f) << age;
    }

    for (const auto& pedal : panel::pedals)
        set (pedal.enableParameter, 1.0f);
    set ("Phaser Enable", 0.0f);
    tick (window);
    for (int id = 0; id < RoutingWindow::numModules; ++id)
        EXPECT_EQ (window.routingWindow.getModule (id).disabledLayer.isVisible(), id == 2) << id;
    EXPECT_TRUE (window.buttons[OpalPluginWindow::kFxMasterSwitch].getToggleState());

    for (const auto& pedal : panel::pedals)
        set (pedal.enableParameter, 0.0f);
    tick (window);
    EXPECT_FALSE (window.buttons[OpalPluginWindow::kFxMasterSwitch].getToggleState());
    for (auto* module : window.routingWindow.modules)
        EXPECT_TRUE (module->disabledLayer.isVisible());

    // The top bar's notifications button shows whether the notifications panel is open.
    for (const bool open : {true, false})
    {
        window.notificationsPanel.setVisible (open);
        tick (window);
        EXPECT_EQ (window.notificationsButton.getToggleState(), open);
    }
}

// A controller learned on the audio thread marks its control at the next tick; a window opened
// after the map's mark was taken shows the learned controllers too.
TEST_F (PanelPoll, LearnedControllersAreMarkedInEveryWindow)
{
    auto first = std::make_unique<OpalEditor> (processor);
    auto& window = *first->getWindow();
    const int frequency = processor.vcfFrequency->getParameterIndex();
    const int hold = processor.hold->getParameterIndex();
    const int voices = processor.voices->getParameterIndex();

    processor.midiLearn.controllerByParameter[(size_t)frequency] = 20;
    processor.midiLearn.controllerByParameter[(size_t)hold] = 21;
    processor.midiLearn.controllerByParameter[(size_t)voices] = 22;
    processor.midiLearn.changed = true;
    tick (window);
    EXPECT_FALSE (processor.midiLearn.changed.load()) << "the tick takes the mark";
    EXPECT_EQ (window.knobs[6].learnedCC, 20);
    EXPECT_EQ (window.knobs[6].midiLearnState, strata::MidiLearnState::learned);
    EXPECT_EQ (window.knobs[7].midiLearnState, strata::MidiLearnState::none);
    EXPECT_EQ (window.buttons[12].learnedCC, 21);
    EXPECT_EQ (window.boxes[2].box.learnedCC, 22);

    // The mark is gone, yet a reopened editor shows every learned controller.
    first.reset();
    OpalEditor second (processor);
    EXPECT_EQ (second.getWindow()->knobs[6].learnedCC, 20);
    EXPECT_EQ (second.getWindow()->buttons[12].learnedCC, 21);
    EXPECT_EQ (second.getWindow()->boxes[2].box.learnedCC, 22);
}

// One second after a build: the stored locks (never an unlock), the stored effects order and page.
TEST_F (PanelPoll, AfterBuildTickAppliesLocksOrderAndPage)
{
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    EXPECT_EQ (window.getTimerInterval (OpalPluginWindow::kAfterBuildTimerId), 1000);

    processor.setLockedParameterNames ({"VCF Frequency", "Hold", "Voices"});
    window.knobs[0].setLocked (true);
    const int order[4] = {2, 0, 3, 1};
    processor.moduleOrder.store ({2, 0, 3, 1});
    processor.page = 1;
    window.timerCallback (OpalPluginWindow::kAfterBuildTimerId);

    EXPECT_TRUE (window.knobs[6].locked && window.buttons[12].locked && window.boxes[2].box.locked);
    EXPECT_TRUE (window.knobs[0].locked) << "the tick only locks";
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (window.routingWindow.getModule (order[slot]).getBounds(), RoutingWindow::restBounds (slot));
    EXPECT_TRUE (window.buttons[OpalPluginWindow::kExtraTab].getToggleState());
    EXPECT_EQ (window.getTimerInterval (OpalPluginWindow::kAfterBuildTimerId), 0) << "it fires once";
}

// An idle tick repaints nothing; a change repaints its own control and nothing else.
TEST_F (PanelPoll, TickRepaintsOnlyWhatChanged)
{
    for (int page : {0, 1, 2})
    {
        SCOPED_TRACE ("page " + std::to_string (page));
        processor.page = page;
        OpalEditor editor (processor);
        auto& window = *editor.getWindow();
        tick (window);
        tick (window);

        std::map<juce::Component*, RepaintCounter*> counters;
        auto watch = [&] (juce::Component* component)
        {
            auto* counter = new RepaintCounter();
            component->setCachedComponentImage (counter);
            counters[component] = counter;
        };
        for (const auto& row : panel::getControlTable())
            if (row.kind != panel::Kind::routing)
                watch (window.findComponent (row));
        watch (&window.textureOverlay);
        for (auto* module : window.routingWindow.modules)
            watch (&module->disabledLayer);
        // Installing a counter repaints its component once.
        for (auto& [component, counter] : counters)
            counter->repaints = 0;

        const auto changed = [&]
        {
            std::set<juce::String> names;
            for (auto& [component, counter] : counters)
                if (std::exchange (counter->repaints, 0) > 0)
                    names.insert (component == &window.textureOverlay ? "texture" : component->getName());
            return names;
        };

        tick (window);
        EXPECT_EQ (changed(), std::set<juce::String>{}) << "idle";

        set ("VCF Frequency", processor.vcfFrequency->getValue() > 0.5f ? 0.1f : 0.9f);
        set ("DCO Modulation", processor.dcoModulation->getValue() > 0.5f ? 0.0f : 1.0f);
        tick (window);
        EXPECT_EQ (changed(), (std::set<juce::String>{"VCF Frequency", "DCO Modulation"}));
        tick (window);
        EXPECT_EQ (changed(), std::set<juce::String>{}) << "idle again";

        set ("Age", 0.3f + 0.2f * (float)page);
        tick (window);
        const std::set<juce::String> aged =
            page == 1 ? std::set<juce::String>{"Age", "texture"} : std::set<juce::String>{"texture"};
        EXPECT_EQ (changed(), aged);
    }
}

// No timer of the processor carries the audio thread's notes to the on-screen keyboard: the poll
// of an open window does, so a processor without a window runs nothing for it.
TEST_F (PanelPoll, NotesTheAudioThreadPlaysLightTheirKeysWithinOneTick)
{
    processor.prepareToPlay (48000.0, 128);
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    const auto play = [&] (const juce::MidiMessage& message)
    {
        juce::AudioBuffer<float> buffer (2, 128);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        processor.processBlock (buffer, midi);
    };

    play (juce::MidiMessage::noteOn (1, 60, 1.0f));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 60));
    tick (window);
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 60));
    play (juce::MidiMessage::noteOff (1, 60));
    tick (window);
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 60));
}
