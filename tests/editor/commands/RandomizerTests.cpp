// The randomizer over the real panel: its rules, its ranges, and what it must never touch.
#include "WindowCommandsFixture.h"

#include <map>

namespace
{
using nacre::test::WindowCommands;

// Takes a snapshot of every parameter's normalised value, keyed by its name cut to 50 characters.
// The tests read it with at(), which throws on a missing key, so each name in neverTouched and
// hundredthsKnobs must match a parameter name exactly. Two parameters with the same name would
// share one entry, and the later one would win.
std::map<juce::String, float> valuesOf (OpalProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        values[parameter->getName (50)] = parameter->getValue();
    return values;
}

// Searches the window's knob list by component name and returns the first match, or nullptr. The
// hundredths loop below uses the result without a check, so every name listed there must belong to
// a knob of the window.
strata::StrataKnob* knobNamed (OpalPluginWindow& window, const juce::String& name)
{
    for (auto* knob : window.knobList)
        if (knob->getName() == name)
            return knob;
    return nullptr;
}

// Searches the window's button list by component name, the same way as knobNamed, and returns
// nullptr when no button has that name.
strata::StrataButton* buttonNamed (OpalPluginWindow& window, const juce::String& name)
{
    for (auto* button : window.buttonList)
        if (button->getName() == name)
            return button;
    return nullptr;
}

// No control of the window carries these; the switch of "Hold" and "Bypass" and the "Tune" knob it skips.
const char* const neverTouched[] = {
    "Tune",   "Hold",          "Bypass",           "LFO Wave", "DCO Suboscillator Octave",
    "Voices", "Unison Amount", "DCO LFO Extended", "VCA Level"};

// Given a uniform position in hundredths, their steps for stepped knobs.
const char* const hundredthsKnobs[] = {"DCO LFO",
                                       "DCO PWM",
                                       "DCO Modulation",
                                       "DCO Suboscillator Volume",
                                       "DCO Noise",
                                       "Highpass",
                                       "VCF Frequency",
                                       "VCF Resonance",
                                       "VCF Envelope",
                                       "VCF LFO",
                                       "VCF Keyboard Tracking",
                                       "VCF Velocity",
                                       "LFO Rate",
                                       "LFO Delay",
                                       "LFO Trigger Mode",
                                       "Velocity",
                                       "ENV1 Attack",
                                       "ENV1 Decay",
                                       "ENV1 Sustain",
                                       "ENV1 Release",
                                       "ENV2 Attack",
                                       "ENV2 Decay",
                                       "ENV2 Sustain",
                                       "ENV2 Release",
                                       "Glide",
                                       "Arpeggiator Rate",
                                       "Arpeggiator Note Order",
                                       "Bend DCO",
                                       "Bend VCF",
                                       "Mod DCO",
                                       "Mod VCF",
                                       "Octave",
                                       "Unison Fat",
                                       "Chorus Rate",
                                       "Drive Amount",
                                       "Drive Tone",
                                       "Drive Mix",
                                       "Echo Rate",
                                       "Spring PreDelay",
                                       "Spring Tone",
                                       "Phaser Rate",
                                       "Phaser Feedback",
                                       "Phaser Mix"};

// True when value times divisions lies within 0.001 of a whole number; the tolerance absorbs float
// rounding. With 100 divisions, 0.37 gives 37.0 and passes, while 0.375 gives 37.5 and fails. With
// 4 divisions, 0.75 gives 3.0 and passes.
bool onGrid (float value, int divisions)
{
    const float scaled = value * (float)divisions;
    return std::abs (scaled - std::round (scaled)) < 1.0e-3f;
}
} // namespace

// Three knobs and two buttons are locked; then 40 rounds are randomized, each from its own seed.
TEST_F (WindowCommands, RandomizerFollowsItsRulesAndLeavesLockedAndUntouchedParametersAlone)
{
    auto& w = window();
    auto& p = theProcessor();
    const juce::StringArray lockedKnobs{"VCF Resonance", "Arpeggiator Mode", "Echo Mix"};
    const juce::StringArray lockedButtons{"Chorus I", "Echo Enable"};
    for (const auto& name : lockedKnobs)
    {
        ASSERT_NE (knobNamed (w, name), nullptr) << name;
        knobNamed (w, name)->setLocked (true);
    }
    for (const auto& name : lockedButtons)
    {
        ASSERT_NE (buttonNamed (w, name), nullptr) << name;
        buttonNamed (w, name)->setLocked (true);
    }

    // Records what reaches the host for the volume and the arpeggiator range during all rounds;
    // the records are checked for nesting only after the loop.
    nacre::test::GestureLog volumeLog (*p.volume), rangeLog (*p.arpeggiatorRange);
    // Taken once, before any round, so the untouched and locked values must equal the starting
    // values in every round, not just stay equal to the previous round's values.
    const auto before = valuesOf (p);
    std::set<float> rangesSeen;
    int changedOverall = 0;
    // A fixed seed gives the same 40 round seeds on every run, so a failing round can be repeated.
    juce::Random seeds (3);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        w.random.setSeed (seeds.nextInt64());
        w.randomizeParameters();
        const auto after = valuesOf (p);

        for (const auto* name : neverTouched)
            EXPECT_EQ (after.at (name), before.at (name)) << name;
        for (const auto& name : lockedKnobs)
            EXPECT_EQ (after.at (name), before.at (name)) << name;
        for (const auto& name : lockedButtons)
            EXPECT_EQ (after.at (name), before.at (name)) << name;

        for (const auto& [name, value] : after)
        {
            EXPECT_GE (value, 0.0f) << name;
            EXPECT_LE (value, 1.0f) << name;
            // Counts each parameter that differs from the starting snapshot in a round; over 40
            // rounds this must pass 40 × 30 = 1200, which is more than 30 changed parameters per
            // round on average.
            changedOverall += value != before.at (name) ? 1 : 0;
        }
        for (const auto* name : hundredthsKnobs)
        {
            auto* parameter = knobNamed (w, name)->getParameter();
            // A parameter with n steps has n − 1 intervals, so 5 steps puts it on 0, 0.25, 0.5,
            // 0.75 or 1. A step count of 1 or less, or 1000 and above, counts as continuous and
            // must land on hundredths instead.
            const int parameterSteps = parameter->getNumSteps();
            const bool stepped = parameterSteps > 1 && parameterSteps < 1000;
            EXPECT_TRUE (onGrid (after.at (name), stepped ? parameterSteps - 1 : 100))
                << name << " " << after.at (name);
        }

        // Volume must fall in [0.33, 0.66); the four checks that follow only cap the value from
        // above.
        EXPECT_GE (after.at ("Volume"), 0.33f);
        EXPECT_LT (after.at ("Volume"), 0.66f);
        EXPECT_LT (after.at ("Age"), 0.75f);
        EXPECT_LT (after.at ("Chorus Noise"), 0.25f);
        EXPECT_LT (after.at ("Echo Feedback"), 0.5f);
        EXPECT_LT (after.at ("Spring Mix"), 0.5f);
        // The index is collected every round; the checks after the loop require all four
        // arpeggiator ranges within the 40 rounds.
        rangesSeen.insert (p.arpeggiatorRange->getIndex());
    }
    EXPECT_GT (changedOverall, 40 * 30) << "most of the sound changes with every click";
    EXPECT_EQ (rangesSeen.size(), 4u) << "every arpeggiator range comes up";

    // Each knob and arpeggiator change reaches the host inside a gesture of its own.
    EXPECT_TRUE (volumeLog.wellNested()) << volumeLog.text();
    EXPECT_TRUE (rangeLog.wellNested()) << rangeLog.text();
    // At least one arpeggiator-range change must have been logged, or the nesting check above
    // would pass on an empty log.
    EXPECT_FALSE (rangeLog.events.empty());
}

// With every knob and button locked, five clicks through randomizerClicked must change no
// parameter.
TEST_F (WindowCommands, RandomizerChangesNothingWhenEveryControlIsLocked)
{
    auto& w = window();
    auto& p = theProcessor();
    for (auto* knob : w.knobList)
        knob->setLocked (true);
    for (auto* button : w.buttonList)
        button->setLocked (true);

    const auto before = valuesOf (p);
    juce::Random seeds (5);
    for (int round = 0; round < 5; ++round)
    {
        w.random.setSeed (seeds.nextInt64());
        w.randomizerClicked();
    }
    // Map equality compares every name and every value exactly, so even a tiny drift in one
    // parameter fails.
    EXPECT_EQ (valuesOf (p), before);
}
