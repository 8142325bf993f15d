/*
 * Tests the float, choice and bool parameter types: what they tell the host, when they call their
 * listener, how their value ramps, and how they turn values into text and back. Each parameter
 * takes an identity (an ID plus a display name) and may take a listener. A Recorder stands in for
 * the listener so tests can count its calls and check the name and value of each. Floats built by
 * range kind get their texts from makeRangeKindTexts, whose two halves are also checked directly
 * for each kind. Floats built from an explicit NormalisableRange use a default text function, and
 * tests call resetRamp with a sample rate before checking ramp steps.
 */
#include "core/StrataParameters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
// One listener call as seen by Recorder: the name passed and the value passed.
struct Call
{
    juce::String name;
    float value;
};

// Records every listener call.
struct Recorder
{
    std::vector<Call> calls;
    // The lambda captures this, so the Recorder must outlive every parameter given this listener;
    // each test declares its Recorder before the parameters so it is destroyed after them.
    strata::ParameterListener listener()
    {
        return [this] (const juce::String& name, float value) { calls.push_back ({name, value}); };
    }
};

// Four item texts whose order the choice tests index into, e.g. index 2 is "MANUAL" and index 3 is
// "LFO".
const juce::StringArray fourItems{"ENV2", "ENV1", "MANUAL", "LFO"};

// Builds a version-1 float of the given range kind over start..end with no listener, so kind tests
// need not repeat the full constructor.
std::unique_ptr<strata::StrataParameterFloat> makeKindFloat (int kind, float start, float end, float proportion = 0.0f)
{
    return std::make_unique<strata::StrataParameterFloat> (juce::ParameterID ("Test Float", 1), nullptr, kind, false,
                                                           proportion, start, end);
}

// Inclusive on both ends, so exactly 0 and 1 count as inside.
bool isInsideUnit (float proportion)
{
    return proportion >= 0.0f && proportion <= 1.0f;
}
} // namespace

TEST (StrataParameters, IdentityAndHostAnswers)
{
    Recorder recorder;
    strata::StrataParameterFloat frequency (juce::ParameterID ("VCF Frequency", 2), recorder.listener(), 0, true, 0.66f,
                                            0.0f, 1.0f);
    // The ID is the name given to juce::ParameterID with its spaces dropped, while getName below
    // keeps the spaces.
    EXPECT_EQ (frequency.getParameterID(), "VCFFrequency");
    EXPECT_EQ (frequency.getName (100), "VCF Frequency");
    EXPECT_EQ (frequency.getVersionHint(), 2);
    // A continuous float reports the largest int as its step count, the same as
    // std::numeric_limits<int>::max().
    EXPECT_EQ (frequency.getNumSteps(), 2147483647);
    EXPECT_FALSE (frequency.isDiscrete());
    EXPECT_TRUE (frequency.isMetaParameter());
    EXPECT_TRUE (frequency.isAutomatable());
    EXPECT_TRUE (frequency.getLabel().isEmpty());

    strata::StrataParameterChoice choice (juce::ParameterID ("DCO Modulation", 1), 1.0f, nullptr, fourItems, false);
    // A choice reports one step per item, here four for fourItems.
    EXPECT_EQ (choice.getNumSteps(), 4);
    EXPECT_TRUE (choice.isDiscrete());
    EXPECT_FALSE (choice.isBoolean());
    EXPECT_FALSE (choice.isAutomatable());
    EXPECT_FALSE (choice.isMetaParameter());

    strata::StrataParameterBool shortForm (juce::ParameterID ("Echo Sync", 1), true, nullptr, {"off", "on"});
    // The long form takes a separate display name; the ID still comes from the ParameterID, as the
    // check on longForm's ID shows.
    strata::StrataParameterBool longForm (juce::ParameterID ("Echo Sync", 1), "Sync Of Echo", false, nullptr,
                                          {"off", "on"});
    EXPECT_EQ (shortForm.getName (100), "Echo Sync");
    EXPECT_EQ (longForm.getName (100), "Sync Of Echo");
    EXPECT_EQ (longForm.getParameterID(), "EchoSync");
    EXPECT_EQ (shortForm.getNumSteps(), 2);
    EXPECT_TRUE (shortForm.isBoolean());

    // An identity given whole keeps its ID whatever the name shown.
    const strata::ParameterIdentity renamed (juce::ParameterID ("VCFFrequency", 1), "Filter Cutoff");
    // The same identity goes to all three types so the loop below can check that each keeps the ID
    // and shows the given name.
    strata::StrataParameterFloat byKind (renamed, recorder.listener(), 0, false, 0.5f, 0.0f, 1.0f);
    strata::StrataParameterChoice items (renamed, 0.0f, nullptr, fourItems, true);
    strata::StrataParameterBool toggle (renamed, false, nullptr, {"off", "on"});
    for (const juce::RangedAudioParameter* parameter :
         std::initializer_list<const juce::RangedAudioParameter*>{&byKind, &items, &toggle})
    {
        EXPECT_EQ (parameter->getParameterID(), "VCFFrequency");
        EXPECT_EQ (parameter->getName (100), "Filter Cutoff");
    }
    // The listener is called with the display name, not with the ID.
    ASSERT_FALSE (recorder.calls.empty());
    EXPECT_EQ (recorder.calls.back().name, "Filter Cutoff");
}

TEST (StrataParameters, FloatCallsItsListenerTwiceWhileMadeAndOnEverySet)
{
    Recorder recorder;
    const juce::String longName ("A parameter whose display name runs well past fifty characters");
    // The name is longer than fifty characters so the check below shows that listener calls pass
    // it cut to its first fifty.
    strata::StrataParameterFloat parameter (juce::ParameterID (longName, 1), recorder.listener(), 0, false, 0.25f, 0.0f,
                                            1.0f);
    // Two calls during construction, both with the default value 0.25.
    ASSERT_EQ (recorder.calls.size(), 2u);
    for (auto& call : recorder.calls)
    {
        EXPECT_EQ (call.name, longName.substring (0, 50));
        EXPECT_EQ (call.value, 0.25f);
    }

    parameter.resetRamp (44100.0);
    parameter.setValue (0.75f);
    // At 44100 Hz the ramp is 441 samples long, so the first step from 0.25 towards 0.75 adds 0.5
    // / 441.
    EXPECT_EQ (parameter.ramp.getNextValue(), 0.25f + 0.5f / 441.0f);
    // Saved so the repeat setValue below can be shown not to restart the countdown.
    const int countdownAfterOne = parameter.ramp.countdown;
    parameter.setValue (0.75f); // the same value again: listener called, running ramp undisturbed
    EXPECT_EQ (recorder.calls.size(), 4u);
    EXPECT_EQ (recorder.calls.back().value, 0.75f);
    parameter.ramp.getNextValue();
    // The countdown only drops by the one sample taken, so setting the same target again left the
    // running ramp as it was.
    EXPECT_EQ (parameter.ramp.countdown, countdownAfterOne - 1);

    strata::StrataParameterChoice choice (juce::ParameterID ("Choice", 1), 0.0f, recorder.listener(), fourItems, true);
    strata::StrataParameterBool toggle (juce::ParameterID ("Switch", 1), true, recorder.listener(), {"off", "on"});
    // Still four calls: only the float's construction added calls, and setting values is what
    // reaches the listener for choice and bool.
    EXPECT_EQ (recorder.calls.size(), 4u); // neither calls its listener while made
    choice.setValue (1.0f);
    toggle.setValue (0.0f);
    ASSERT_EQ (recorder.calls.size(), 6u);
    EXPECT_EQ (recorder.calls[4].name, "Choice");
    EXPECT_EQ (recorder.calls[4].value, 1.0f);
    EXPECT_EQ (recorder.calls[5].name, "Switch");
    EXPECT_EQ (recorder.calls[5].value, 0.0f);
}

TEST (StrataParameters, ChoiceDefaultsIndicesAndTexts)
{
    struct Case
    {
        int numItems;
        float defaultProportion;
        int index;
    };
    // Each case is item count, default proportion and expected index. Four items at 0.5 gives
    // index 2, two items at 0.5 gives index 0, and proportions outside 0..1 (-3 and 9) land on the
    // first and last index.
    const Case cases[] = {{4, 1.0f, 3}, {4, 0.5f, 2}, {2, 0.5f, 0}, {4, 0.0f, 0}, {4, -3.0f, 0}, {4, 9.0f, 3}};
    for (auto& c : cases)
    {
        juce::StringArray items;
        for (int i = 0; i < c.numItems; ++i)
            items.add (fourItems[i]);
        strata::StrataParameterChoice parameter (juce::ParameterID ("Choice", 1), c.defaultProportion, nullptr, items,
                                                 true);
        // The stored value is the item index as a float, not a proportion.
        EXPECT_EQ (parameter.value.load(), (float)c.index) << c.numItems << " " << c.defaultProportion;
        EXPECT_EQ (parameter.getIndex(), c.index);
        // The default is reported back as index / (items - 1), e.g. index 2 of four items gives
        // 2/3.
        EXPECT_FLOAT_EQ (parameter.getDefaultValue(), (float)c.index / (float)(c.numItems - 1));
    }

    strata::StrataParameterChoice parameter (juce::ParameterID ("Choice", 1), 1.0f, nullptr, fourItems, true);
    EXPECT_EQ (parameter.getValue(), 1.0f);
    // The maximum length of 2 is passed but the whole item text "LFO" comes back.
    EXPECT_EQ (parameter.getText (1.0f, 2), "LFO"); // the maximum length is not applied
    // 0.4 of three steps is 1.2, which lands on index 1, "ENV1".
    EXPECT_EQ (parameter.getText (0.4f, 100), "ENV1");
    EXPECT_EQ (parameter.getAllValueStrings(), fourItems);
    // "MANUAL" is index 2 of four items, so its proportion is 2/3.
    EXPECT_FLOAT_EQ (parameter.getValueForText ("MANUAL"), 2.0f / 3.0f);
    // Matching is exact: a different case, trailing space, empty text or a number all give
    // proportion 0.
    for (auto* unknown : {"manual", "", "LFO ", "nan", "7", "-1"})
        EXPECT_EQ (parameter.getValueForText (unknown), 0.0f) << unknown;

    parameter.setValue (0.5f);
    EXPECT_EQ (parameter.getIndex(), 2);
    // NaN leaves the index where the last good value put it.
    parameter.setValue (NAN);
    EXPECT_EQ (parameter.getIndex(), 2);
}

TEST (StrataParameters, BoolReadsWordsLabelsAndNumbers)
{
    strata::StrataParameterBool mode (juce::ParameterID ("VCA Mode", 1), false, nullptr, {"ENVELOPE", "GATE"});
    struct Case
    {
        const char* text;
        float value;
    };
    // On-words, the "GATE" label in any case, and any nonzero number (even -1 or a huge one) read
    // as 1. Off-words, unknown words, empty text, "nan" and the "ENVELOPE" label read as 0.
    const Case cases[] = {{"Enabled", 1}, {"yes", 1},  {"YES", 1},  {"1", 1},          {"2", 1},
                          {"on", 1},      {"TRUE", 1}, {"gate", 1}, {"GATE", 1},       {"off", 0},
                          {"No", 0},      {"0", 0},    {"abc", 0},  {"", 0},           {"Envelope", 0},
                          {"disable", 0}, {"nan", 0},  {"-1", 1},   {"99999999999", 1}};
    for (auto& c : cases)
        EXPECT_EQ (mode.getValueForText (c.text), c.value) << c.text;

    EXPECT_EQ (mode.getText (0.0f, 100), "ENVELOPE");
    // 0.5 already counts as on, and as with choices the maximum length is not applied.
    EXPECT_EQ (mode.getText (0.5f, 1), "GATE");
    EXPECT_EQ (mode.getCurrentValueAsText(), "ENVELOPE");
}

TEST (StrataParameters, BoolKeepsThePassedValueAndRampsToIt)
{
    Recorder recorder;
    strata::StrataParameterBool parameter (juce::ParameterID ("Switch", 1), false, recorder.listener(), {"off", "on"});
    // A bool keeps the fraction it is given rather than rounding it to 0 or 1; getText and isOn
    // still treat 0.7 as on.
    parameter.setValue (0.7f);
    EXPECT_EQ (parameter.getValue(), 0.7f);
    EXPECT_EQ (parameter.getText (parameter.getValue(), 10), "on");
    EXPECT_TRUE (parameter.isOn());
    parameter.ramp.followValue();
    // After followValue the ramp's target is the raw 0.7, not 1.
    EXPECT_EQ (parameter.ramp.target, 0.7f);
    EXPECT_EQ (recorder.calls.back().value, 0.7f);

    parameter.setValue (NAN);
    // NaN is not checked by itself; the infinity after it is clamped to 1 and -5 below is clamped
    // to 0.
    parameter.setValue (INFINITY);
    EXPECT_EQ (parameter.getValue(), 1.0f);
    parameter.setValue (-5.0f);
    EXPECT_EQ (parameter.getValue(), 0.0f);

    for (bool on : {true, false})
    {
        strata::StrataParameterBool fresh (juce::ParameterID ("Switch", 1), on, nullptr, {"off", "on"});
        EXPECT_EQ (fresh.getDefaultValue(), on ? 1.0f : 0.0f);
        // After resetRamp a new bool ramp sits at its default, 0 or 1, and is not running.
        fresh.resetRamp (48000.0);
        EXPECT_EQ (fresh.ramp.getNextValue(), on ? 1.0f : 0.0f);
        EXPECT_FALSE (fresh.ramp.isRunning());
    }
}

TEST (StrataParameters, RampGlidesOverTenMillisecondsAtTheHostRate)
{
    // The ramp length is one hundredth of the rate; at 22050 Hz that is 220.5, and 220 is
    // expected.
    for (auto [rate, length] : {std::pair{44100.0, 441}, {48000.0, 480}, {22050.0, 220}, {88200.0, 882}})
    {
        auto parameter = makeKindFloat (0, 0.0f, 1.0f, 0.2f);
        parameter->resetRamp (rate);
        EXPECT_EQ (parameter->ramp.length, length);
        EXPECT_EQ (parameter->ramp.getNextValue(), 0.2f);

        parameter->setValue (1.0f);
        int samples = 0;
        float previous = 0.2f;
        // The sample limit ends the loop if the ramp never reaches 1, so a failing ramp fails the
        // test instead of hanging.
        while (parameter->ramp.getNextValue() != 1.0f && samples < 100000)
        {
            // Each sample must rise strictly, so the glide climbs on every sample with no flat
            // steps.
            EXPECT_GT (parameter->ramp.current, previous);
            previous = parameter->ramp.current;
            ++samples;
        }
        // The loop counts the samples before the one that returns 1, so one is added to compare
        // with the full length.
        EXPECT_EQ (samples + 1, length) << rate;
    }
}

TEST (StrataParameters, RangeKindTextPairs)
{
    struct Case
    {
        int kind;
        float value;
        const char* text;
    };
    // Each case is range kind, value and expected text for the to-text half of that kind's pair.
    const Case toText[] = {
        {0, 0.66f, "66%"},      {0, 0.0f, "0%"},       {0, 1.0f, "100%"},
        {1, 0.75f, "+50%"},     {1, 0.25f, "-50%"},    {1, 0.5f, "off"},
        {2, 0.0f, "-inf"},      {2, 1.0f, "0.0 dB"},   {2, 0.000001f, "-100.0 dB"},
        {3, 0.0f, "-100.0 dB"}, {3, 0.5f, "-6.0 dB"},  {4, 0.05f, "0.050Hz"},
        {4, 5.25f, "5.25Hz"},   {4, 440.0f, "440Hz"},  {5, 1500.0f, "1.5kHz"},
        {5, 20.0f, "20Hz"},     {6, 3.0f, "+3.0"},     {6, -3.0f, "-3.0"},
        {6, 0.0f, "0.0"},       {7, 2.25f, "2.2"},     {8, 0.0f, "Center"},
        {8, 30.0f, "30R"},      {8, -30.7f, "30L"},    {9, 0.0f, "mono"},
        {9, 0.5f, "off"},       {9, 1.0f, "wide"},     {9, 0.25f, "25%"},
        {10, 0.0005f, "off"},   {10, 12.9f, "+12"},    {10, -0.5f, "0"},
        {10, -50.0f, "-50"},    {11, -200.0f, "-200"},
    };
    for (auto& c : toText)
        EXPECT_EQ (strata::makeRangeKindTexts (c.kind).first (c.value, 0.0f, 0), c.text) << "kind " << c.kind;

    // For the to-text half the read values for kinds 10 and 11 sit just past the typed whole
    // number (12.0001, -7.0001, -3.0001). Kind 2 reads both "-inf" and "-100" as 0. Kind 9 reads
    // "wide" as 0 just like "mono".
    const Case toValue[] = {
        {0, 0.5f, "50%"},     {1, 0.25f, "-50%"},        {1, 0.5f, "0"},       {1, 0.5f, "off"},
        {2, 0.0f, "-inf"},    {2, 0.50118723f, "-6 dB"}, {3, 1.0f, "0 dB"},    {2, 0.0f, "-100"},
        {4, 1500.0f, "1.5k"}, {5, 1500.0f, "1.5KHZ"},    {4, 440.0f, "440Hz"}, {6, -2.5f, "-2.5"},
        {7, 4.0f, "4"},       {8, -30.0f, "30L"},        {8, -30.0f, "30l"},   {8, 30.0f, "30R"},
        {9, 0.0f, "mono"},    {9, 0.0f, "wide"},         {9, 0.25f, "25%"},    {10, 12.0001f, "+12"},
        {10, 0.0f, "off"},    {10, -7.0001f, "-7"},      {11, -3.0001f, "-3"},
    };
    for (auto& c : toValue)
        EXPECT_FLOAT_EQ (strata::makeRangeKindTexts (c.kind).second (c.text), c.value)
            << "kind " << c.kind << " " << c.text;
}

TEST (StrataParameters, FloatTextsThroughTheRange)
{
    auto unit = makeKindFloat (0, 0.0f, 1.0f, 0.66f);
    EXPECT_EQ (unit->getCurrentValueAsText(), "66%");
    EXPECT_FLOAT_EQ (unit->getValueForText ("50%"), 0.5f);
    // "250" is read as a value far past the top of 0..1, so the proportion comes back clamped to
    // 1.
    EXPECT_EQ (unit->getValueForText ("250"), 1.0f);

    auto rate = makeKindFloat (4, 0.01f, 20.0f, 0.5f);
    // Proportion 0.5 of 0.01..20 shows as 0.45Hz, not the midpoint, so this kind maps the range
    // unevenly.
    EXPECT_EQ (rate->getCurrentValueAsText(), "0.45Hz");
    EXPECT_NEAR (rate->getValueForText ("2.9906976"), 0.75f, 1e-6f);
    EXPECT_EQ (rate->getText (1.0f, 0), "20Hz");

    auto feedback = makeKindFloat (10, 0.0f, 1.0f, 0.5f);
    // For kind 10 over 0..1, proportion 0.5 gives value 0, which shows as "off"; proportion 1
    // shows "+100" and "+50" reads back as 0.75.
    EXPECT_EQ (feedback->value.load(), 0.0f);
    EXPECT_EQ (feedback->getCurrentValueAsText(), "off");
    EXPECT_EQ (feedback->getText (1.0f, 0), "+100");
    EXPECT_NEAR (feedback->getValueForText ("+50"), 0.75f, 1e-6f);
}

TEST (StrataParameters, DefaultTextFunctionFollowsTheInterval)
{
    struct Case
    {
        float interval;
        float value;
        int maximumLength;
        const char* text;
    };
    // Each case is interval, value, maximum length and expected text. Interval 0 gives seven
    // decimals (cut to "0.5" by a length of 3), 1 gives none, 0.01 and 0.25 give two, 0.5 gives
    // one.
    const Case cases[] = {{0.0f, 0.5f, 0, "0.5000000"}, {0.0f, 0.5f, 3, "0.5"},   {1.0f, 5.0f, 0, "5"},
                          {0.01f, 0.5f, 0, "0.50"},     {0.25f, 0.5f, 0, "0.50"}, {0.5f, 0.5f, 0, "0.5"}};
    for (auto& c : cases)
    {
        // Null text functions make the parameter use its default text function, which follows the
        // range's interval.
        strata::StrataParameterFloat parameter (juce::ParameterID ("Plain", 1), 0.0f,
                                                juce::NormalisableRange<float> (0.0f, 10.0f, c.interval), nullptr,
                                                nullptr, nullptr, false);
        EXPECT_EQ (parameter.valueToText (c.value, 0.0f, c.maximumLength), c.text) << c.interval;
        // Reading text back ignores the interval: "2.5" gives 2.5 at every interval listed.
        EXPECT_EQ (parameter.textToValue ("2.5"), 2.5f);
    }
}

TEST (StrataParameters, BadTextsAndProportionsStayInsideTheRange)
{
    const char* texts[] = {"", "garbage", "nan", "-nan", "NaN", "inf", "-inf", "1e39", "-1e39", "1e30k", "%", "L"};
    // Every range kind is given the same 0.01..20 range, whatever range that kind uses elsewhere.
    for (int kind = 0; kind < strata::numRangeKinds; ++kind)
    {
        auto parameter = makeKindFloat (kind, 0.01f, 20.0f, 0.3f);
        for (auto* text : texts)
        {
            const float proportion = parameter->getValueForText (text);
            EXPECT_TRUE (isInsideUnit (proportion)) << "kind " << kind << " '" << text << "' " << proportion;
            // Any text containing "nan" must read the same as "0" instead of giving NaN.
            if (juce::String (text).containsIgnoreCase ("nan"))
                EXPECT_EQ (proportion, parameter->getValueForText ("0")) << "kind " << kind;
        }

        for (float proportion : {NAN, INFINITY, -INFINITY, 7.0f, -7.0f})
        {
            parameter->setValue (proportion);
            EXPECT_TRUE (isInsideUnit (parameter->getValue())) << "kind " << kind;
            // Even bad proportions such as NaN and infinities must still produce some text.
            EXPECT_FALSE (parameter->getText (proportion, 0).isEmpty());
        }
    }
}

TEST (StrataParameters, FloatReportsBackTheProportionItWasGivenUnlessItSnapped)
{
    // A fixed seed makes the 200 random proportions the same on every run.
    juce::Random random (3);
    for (int kind : {strata::rangeKindFrequency, strata::rangeKindBipolarPercent, strata::rangeKindLogarithmic,
                     strata::rangeKindQuartic})
    {
        strata::StrataParameterFloat parameter (juce::ParameterID ("Phaser Rate", 2), nullptr, kind, false, 0.5f, 0.01f,
                                                20.0f);
        for (int i = 0; i < 200; ++i)
        {
            const float proportion = random.nextFloat();
            parameter.setValue (proportion);
            // Exact equality: for these kinds getValue returns the very float passed, with no loss
            // through the range mapping.
            ASSERT_EQ (parameter.getValue(), proportion) << "kind " << kind;
        }
    }

    // A stepped range reports where the value snapped to, not what was asked for.
    strata::StrataParameterFloat stepped (juce::ParameterID ("Octave", 1), 0.5f,
                                          juce::NormalisableRange<float> (0.0f, 4.0f, 1.0f), nullptr, nullptr, nullptr,
                                          false);
    stepped.setValue (0.3f);
    EXPECT_FLOAT_EQ (stepped.value.load(), 1.0f);
    // 0.3 of 0..4 is 1.2, which snaps to 1 with interval 1, so the reported proportion is 1/4 and
    // not 0.3.
    EXPECT_FLOAT_EQ (stepped.getValue(), 0.25f);
}
