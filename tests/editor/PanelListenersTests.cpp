// What the panel's controls do to the parameters as the host sees them: every knob drag, button
// click and box choice is one begin/end gesture; the wheels play the engine; the preset box loads.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/gui/WidgetTestSupport.h"
#include "strata/services/Paths.h"

#include <gtest/gtest.h>

using nacre::test::GestureLog;

namespace
{
class PanelListeners : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;

    static const juce::ModifierKeys& left()
    {
        static const juce::ModifierKeys mods (juce::ModifierKeys::leftButtonModifier);
        return mods;
    }

    // Presses in the middle, drags by (dx, dy) in four moves, releases.
    static void drag (juce::Component& control, float dx, float dy)
    {
        const auto from = control.getLocalBounds().getCentre().toFloat();
        control.mouseDown (nacre::test::mouseEvent (control, from, left(), from));
        for (float step = 1.0f; step <= 4.0f; ++step)
            control.mouseDrag (
                nacre::test::mouseEvent (control, from.translated (dx * step / 4.0f, dy * step / 4.0f), left(), from));
        control.mouseUp (nacre::test::mouseEvent (control, from.translated (dx, dy), {}, from));
    }

    static void press (juce::Component& control)
    {
        const auto at = control.getLocalBounds().getCentre().toFloat();
        control.mouseDown (nacre::test::mouseEvent (control, at, left(), at));
    }

    static void release (juce::Component& control)
    {
        const auto at = control.getLocalBounds().getCentre().toFloat();
        control.mouseUp (nacre::test::mouseEvent (control, at, {}, at));
    }

    OpalProcessor processor;
};
} // namespace

// Every listed knob, button and box: the host sees one gesture around the change, and nothing else.
TEST_F (PanelListeners, EveryControlChangesItsParameterInsideOneGesture)
{
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    for (auto* knob : window.knobList)
    {
        GestureLog log (*knob->getParameter());
        // Towards the end the knob is further from; a selector moves a whole step.
        const float distance = knob->getValue() > 0.5 ? -60.0f : 60.0f;
        if (knob->getSliderStyle() == juce::Slider::LinearHorizontal)
            drag (*knob, distance, 0.0f);
        else
            drag (*knob, 0.0f, -distance);
        EXPECT_TRUE (log.wellNested()) << knob->getName() << ": " << log.text();
        EXPECT_GE (log.events.size(), 3u) << knob->getName() << ": " << log.text();
    }

    // Buttons take clicks only while shown: the EXTRA page shows every listed one.
    window.showExtraPage();
    for (auto* button : window.buttonList)
    {
        GestureLog log (*button->getParameter());
        const bool wasOn = button->getToggleState();
        press (*button);
        release (*button);
        EXPECT_EQ (log.text(), wasOn ? "b s0.000 e" : "b s1.000 e") << button->getName();
    }

    for (auto* box : window.boxList)
    {
        GestureLog log (*box->getParameter());
        const int other = box->getSelectedId() == 1 ? 2 : 1;
        box->setSelectedId (other, juce::sendNotificationSync);
        ASSERT_EQ (log.events.size(), 3u) << box->getName() << ": " << log.text();
        EXPECT_EQ (log.events.front() + log.events.back(), "be");
        EXPECT_EQ (box->getParameter()->getIndex(), other - 1);

        // Text that names no item writes nothing.
        log.clear();
        box->setText ("nonsense", juce::sendNotificationSync);
        EXPECT_TRUE (log.events.empty()) << log.text();
    }
}

// In momentary mode the LFO trigger writes its own press and release; the window adds nothing.
TEST_F (PanelListeners, MomentaryLfoTriggerIsLeftToTheButton)
{
    processor.lfoTriggerMomentary = true;
    OpalEditor editor (processor);
    auto& trigger = editor.getWindow()->buttons[panel::lfoTriggerButton];
    GestureLog log (*trigger.getParameter());

    press (trigger);
    EXPECT_EQ (log.text(), "b s1.000 e");
    release (trigger);
    EXPECT_TRUE (nacre::test::pumpUntil ([&] { return log.events.size() >= 6; }));
    nacre::test::pumpFor (150);
    EXPECT_EQ (log.text(), "b s1.000 e b s0.000 e");
}

// The wheels: pitch bend follows the wheel and springs back to the centre; the mod wheel stays.
TEST_F (PanelListeners, WheelsPlayTheEnginesPitchBendAndModWheel)
{
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    auto& pitch = window.knobs[panel::pitchWheel];
    auto& mod = window.knobs[panel::modWheel];

    const auto from = pitch.getLocalBounds().getCentre().toFloat();
    pitch.mouseDown (nacre::test::mouseEvent (pitch, from, left(), from));
    pitch.mouseDrag (nacre::test::mouseEvent (pitch, from.translated (0.0f, -1000.0f), left(), from));
    EXPECT_FLOAT_EQ (processor.engine.pitchBend, 1.0f);
    pitch.mouseUp (nacre::test::mouseEvent (pitch, from.translated (0.0f, -1000.0f), {}, from));
    EXPECT_FLOAT_EQ (processor.engine.pitchBend, 0.0f);

    // The next poll draws the pitch wheel centred again (on the pages that show it).
    window.timerCallback (OpalPluginWindow::kPollTimerId);
    EXPECT_DOUBLE_EQ (pitch.getValue(), 0.5);

    drag (mod, 0.0f, -20.0f);
    const float left = processor.engine.modWheel;
    EXPECT_GT (left, 0.0f);
    EXPECT_FLOAT_EQ (left, (float)mod.getValue());
}

// A preset chosen in the preset box is loaded: knobs and buttons at once, the pedals within the
// animation, the boxes at the next poll; locked parameters keep their values.
TEST_F (PanelListeners, PresetBoxChoiceLoadsThePreset)
{
    const auto file = strata::Paths::getPresetsFolder (processor.settings).getChildFile ("Panel test.vlp");
    file.replaceWithText ("<NACRE_SETTINGS VCFFrequency=\"0.25\" VCFResonance=\"0.75\" DCOSaw=\"0\" "
                          "LFOWave=\"S&amp;H\" Module0=\"3\" Module1=\"2\" Module2=\"1\" Module3=\"0\"/>");
    processor.setLockedParameterNames ({"VCF Resonance"});
    processor.vcfResonance->setValueNotifyingHost (0.1f);
    processor.dcoSaw->setValueNotifyingHost (1.0f);

    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    window.presetBox.setCurrentPreset (file.getFullPathName(), false, true);
    window.presetBox.sendSynchronousChangeMessage();

    EXPECT_FLOAT_EQ ((float)window.knobs[6].getValue(), 0.25f);
    EXPECT_FLOAT_EQ ((float)window.knobs[7].getValue(), 0.1f) << "a locked parameter keeps its value";
    EXPECT_FALSE (window.buttons[1].getToggleState());
    EXPECT_EQ (processor.moduleOrder[0], 3);

    auto& echo = window.routingWindow.getModule (0);
    EXPECT_TRUE (nacre::test::pumpUntil ([&] { return echo.getBounds() == RoutingWindow::restBounds (3); }))
        << echo.getBounds().toString();

    EXPECT_NE (window.boxes[1].box.getText(), "s&h");
    window.timerCallback (OpalPluginWindow::kPollTimerId);
    EXPECT_EQ (window.boxes[1].box.getText(), "s&h");
}
