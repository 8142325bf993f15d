// Scale numbers, legends, captions, tabs and icons lit by the current parameter values, refreshed
// only when a value changed unless forced.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"

#include <gtest/gtest.h>

using panel::LabelSet;

namespace
{
class DynamicLabels : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;

    OpalProcessor processor;
    OpalEditor editor{processor};
    OpalPluginWindow& window = *editor.getWindow();

    void set (const char* name, float value)
    {
        auto* parameter = panel::findParameter (processor, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }

    // How lit each label of a set is: 0 grey, 1 orange (within a rounding step).
    std::vector<float> glowOf (LabelSet set)
    {
        const juce::Colour grey (0xffc1c1c1), orange (0xffffac5c);
        std::vector<float> glow;
        for (auto* label : window.getLabelSet (set))
        {
            const auto colour = label->findColour (juce::Label::textColourId);
            // Green moves furthest between the two ends.
            glow.push_back ((float)(colour.getGreen() - grey.getGreen()) /
                            (float)(orange.getGreen() - grey.getGreen()));
        }
        return glow;
    }
};

void expectGlow (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (actual[k], expected[k], 0.03f) << "label " << k;
}
} // namespace

TEST_F (DynamicLabels, ColoursFollowTheRules)
{
    const struct
    {
        const char* parameter;
        float value;
        LabelSet set;
        std::vector<float> glow; // per label, in the set's order
    } cases[] = {
        // A scale of three glows by distance: bottom "0", middle "5", top "10".
        {"DCO LFO", 0.25f, LabelSet::dcoLfoScale, {0.5f, 0.5f, 0.0f}},
        {"DCO LFO", 0.75f, LabelSet::dcoLfoScale, {0.0f, 0.5f, 0.5f}},
        {"DCO LFO", 0.5f, LabelSet::dcoLfoScale, {0.0f, 1.0f, 0.0f}},
        {"Highpass", 1.0f, LabelSet::highpassRightScale, {0.0f, 0.0f, 1.0f}},
        // A knob's two end numbers.
        {"Tune", 0.5f, LabelSet::tuneEnds, {0.0f, 0.0f}},
        {"Tune", 1.0f, LabelSet::tuneEnds, {0.0f, 1.0f}},
        {"Glide", 0.25f, LabelSet::glideEnds, {0.5f, 0.0f}},
        // Selector legends, top first: the top one is the last choice.
        {"Arpeggiator Range", 1.0f, LabelSet::arpeggiatorRangeLegends, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"Arpeggiator Range", 0.0f, LabelSet::arpeggiatorRangeLegends, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"DCO Modulation", 1.0f / 3.0f, LabelSet::dcoModulationLegends, {0.0f, 0.0f, 1.0f, 0.0f}},
        {"LFO Trigger Mode", 0.5f, LabelSet::lfoTriggerModeLegends, {0.0f, 1.0f, 0.0f}},
        // The octave legends read left to right.
        {"Octave", 0.0f, LabelSet::octaveLegends, {1.0f, 0.0f, 0.0f}},
        {"Octave", 0.5f, LabelSet::octaveLegends, {0.0f, 1.0f, 0.0f}},
        // Two-position switches: off above on.
        {"VCF Envelope Source", 1.0f, LabelSet::envelopeSourceLegends, {0.0f, 1.0f}},
        {"Chorus Model", 0.0f, LabelSet::chorusModelLegends, {1.0f, 0.0f}},
        {"VCA Mode", 1.0f, LabelSet::vcaModeLegends, {0.0f, 1.0f}},
        // Single labels lit while their switch is on.
        {"LFO Trigger", 1.0f, LabelSet::lfoTriggerCaption, {1.0f}},
        {"LFO Trigger", 0.0f, LabelSet::lfoTriggerCaption, {0.0f}},
        {"Chorus II", 1.0f, LabelSet::chorusTwoCaption, {1.0f}},
        {"DCO Suboscillator", 0.0f, LabelSet::subLegend, {0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " = " + juce::String (c.value));
        set (c.parameter, c.value);
        window.updateDynamicUI (false);
        expectGlow (glowOf (c.set), c.glow);
    }
}

TEST_F (DynamicLabels, IconsFollowTheirSwitches)
{
    set ("VCF Envelope Mode", 1.0f);
    set ("VCA Mode", 0.0f);
    set ("DCO Saw", 1.0f);
    set ("DCO Pulse", 0.0f);
    window.updateDynamicUI (false);
    EXPECT_FALSE (window.waveformIcons[3].selected);
    EXPECT_TRUE (window.waveformIcons[4].selected);
    EXPECT_TRUE (window.waveformIcons[5].selected);
    EXPECT_FALSE (window.waveformIcons[6].selected);
    EXPECT_FALSE (window.waveformIcons[0].selected);
    EXPECT_TRUE (window.waveformIcons[1].selected);
}

// Unchanged values leave the labels alone; a forced call recolours all of them.
TEST_F (DynamicLabels, OnlyChangesRecolourUnlessForced)
{
    window.updateDynamicUI (true);
    auto* five = window.getLabelSet (LabelSet::dcoLfoScale)[1];
    auto* random = window.getLabelSet (LabelSet::arpeggiatorModeLegends)[3];
    for (auto* label : {five, random})
        label->setColour (juce::Label::textColourId, juce::Colours::blue);

    window.updateDynamicUI (false);
    EXPECT_EQ (five->findColour (juce::Label::textColourId), juce::Colours::blue);
    EXPECT_EQ (random->findColour (juce::Label::textColourId), juce::Colours::blue);

    window.updateDynamicUI (true);
    EXPECT_NE (five->findColour (juce::Label::textColourId), juce::Colours::blue);
    EXPECT_NE (random->findColour (juce::Label::textColourId), juce::Colours::blue);
}

// One attack scale serves both envelopes: switching the page shows the other envelope's value at once.
TEST_F (DynamicLabels, EnvelopeScalesFollowTheShownEnvelope)
{
    processor.envelopePage = 0;
    window.applyEnvelopePage();
    set ("ENV1 Attack", 0.0f);
    set ("ENV2 Attack", 1.0f);
    window.updateDynamicUI (false);
    expectGlow (glowOf (LabelSet::attackScale), {1.0f, 0.0f, 0.0f});

    window.toggleEnvelopePage();
    expectGlow (glowOf (LabelSet::attackScale), {0.0f, 0.0f, 1.0f});
}

// The tab of the shown page is lit; the FX page's "ON" follows the master switch on that page only.
TEST_F (DynamicLabels, TabsAndTheFxSwitchLabel)
{
    window.showPage (1);
    window.updateDynamicUI (false);
    expectGlow (glowOf (LabelSet::tabLabels), {0.0f, 1.0f, 0.0f});

    window.buttons[OpalPluginWindow::kFxMasterSwitch].setToggleState (true, juce::dontSendNotification);
    window.updateDynamicUI (true);
    EXPECT_EQ (window.getLabelSet (LabelSet::fxOnLabel)[0]->findColour (juce::Label::textColourId),
               juce::Colour (0xffa9afb2))
        << "not evaluated off the FX page: the FX page's own grey";

    window.showPage (2);
    window.updateDynamicUI (false);
    expectGlow (glowOf (LabelSet::tabLabels), {0.0f, 0.0f, 1.0f});
    expectGlow (glowOf (LabelSet::fxOnLabel), {1.0f});
}

// Without the labels (emptied, as at the start of a build) a refresh does nothing and reads nothing freed.
TEST_F (DynamicLabels, NothingHappensBeforeTheLabelsExist)
{
    window.emptyLabels();
    for (int s = 0; s < panel::numLabelSets; ++s)
        EXPECT_TRUE (window.getLabelSet ((LabelSet)s).isEmpty());
    set ("DCO LFO", 0.3f);
    window.updateDynamicUI (true);
    window.rebuildUI();
    EXPECT_EQ (window.getLabelSet (LabelSet::dcoLfoScale).size(), 3);
}
