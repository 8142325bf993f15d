/*
 * Constructs an OpalProcessor and checks its 83 host parameters row by row against the rows table
 * below: index, name, ID, version hint, default value and text, range and labels.
 * nacre::getParameterTable ties each row to a pointer member of the processor and to a frozen
 * string ID and CLAP id, and further tests check that identity and the members' declaration order.
 * The text tests use setSwitch to turn a companion switch on or off before reading a parameter,
 * since the wording of several rate and depth parameters depends on that switch. The last tests
 * check that bad texts stay inside 0..1 and which changes raise the processor's dirty flag.
 */
#include "core/OpalParameterTable.h"
#include "core/OpalProcessor.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace
{
// Describes one expected host parameter. Rows are listed in host index order, while memberOrder
// ranks the processor's pointer member that holds the parameter and need not follow the index.
struct Row
{
    int index;
    const char* name;
    const char* id;
    // The drive and phaser rows use 2; all other rows use 1.
    int versionHint;
    const char* kind; // "kind0", "kind4", "kind10", "own" (range object 0..1), "choice" or "bool"
    // This is the real value as stored in the parameter: the index for a choice and 0 or 1 for a
    // switch, so DCO Modulation's 3 is its "LFO" item.
    float defaultValue;
    // Both the current text and the text of the default proportion must read this right after
    // construction.
    const char* defaultText;
    const char* texts; // items or labels joined by '|'
    // Rank among the processor's parameter pointer members; Velocity, at index 27, is the 44th.
    // PointerMembers requires each rank from 1 to 83 to be used once.
    int memberOrder;
};

// The published parameters as a host sees them right after construction.
const Row rows[] = {
    {0, "LFO Rate", "LFORate", 1, "own", 0.5f, "1.62Hz", "", 1},
    {1, "LFO Wave", "LFOWave", 1, "choice", 0, "SINE", "SINE|TRIANGLE|SQUARE|SAW UP|SAW DOWN|S&H", 4},
    {2, "LFO Sync", "LFOSync", 1, "bool", 0, "off", "off|on", 5},
    {3, "LFO Delay", "LFODelay", 1, "kind0", 0, "0%", "", 2},
    {4, "LFO Trigger Mode", "LFOTriggerMode", 1, "choice", 0, "MOD WHEEL", "MOD WHEEL|MANUAL|AUTO", 3},
    {5, "LFO Trigger", "LFOTrigger", 1, "bool", 0, "off", "off|on", 6},
    {6, "DCO LFO", "DCOLFO", 1, "own", 0, "0.0st", "", 7},
    {7, "DCO LFO Extended", "DCOLFOExtended", 1, "bool", 0, "off", "off|on", 8},
    {8, "DCO PWM", "DCOPWM", 1, "kind0", 0, "0%", "", 9},
    {9, "DCO Modulation", "DCOModulation", 1, "choice", 3, "LFO", "ENV2|ENV1|MANUAL|LFO", 10},
    {10, "DCO Pulse", "DCOPulse", 1, "bool", 1, "on", "off|on", 11},
    {11, "DCO Saw", "DCOSaw", 1, "bool", 1, "on", "off|on", 12},
    {12, "DCO Suboscillator", "DCOSuboscillator", 1, "bool", 0, "off", "off|on", 13},
    {13, "DCO Suboscillator Octave", "DCOSuboscillatorOctave", 1, "choice", 0, "-12", "-12|-24|-36", 14},
    {14, "DCO Suboscillator Volume", "DCOSuboscillatorVolume", 1, "kind0", 0, "0%", "", 15},
    {15, "DCO Noise", "DCONoise", 1, "kind0", 0, "0%", "", 16},
    {16, "Highpass", "Highpass", 1, "kind0", 0, "0%", "", 17},
    {17, "VCF Frequency", "VCFFrequency", 1, "kind0", 0.66f, "66%", "", 18},
    {18, "VCF Resonance", "VCFResonance", 1, "kind0", 0.1f, "10%", "", 19},
    {19, "VCF Envelope Mode", "VCFEnvelopeMode", 1, "bool", 0, "POSITIVE", "POSITIVE|NEGATIVE", 20},
    {20, "VCF Envelope Source", "VCFEnvelopeSource", 1, "bool", 0, "ENV1", "ENV1|ENV2", 21},
    {21, "VCF Envelope", "VCFEnvelope", 1, "kind0", 0, "0%", "", 22},
    {22, "VCF LFO", "VCFLFO", 1, "kind0", 0, "0%", "", 23},
    {23, "VCF Keyboard Tracking", "VCFKeyboardTracking", 1, "kind0", 0, "0%", "", 24},
    {24, "VCF Velocity", "VCFVelocity", 1, "kind0", 0, "0%", "", 25},
    {25, "VCA Mode", "VCAMode", 1, "bool", 0, "ENVELOPE", "ENVELOPE|GATE", 26},
    {26, "VCA Level", "VCALevel", 1, "kind0", 0.5f, "50%", "", 27},
    {27, "Velocity", "Velocity", 1, "kind0", 0, "0%", "", 44},
    {28, "ENV1 Attack", "ENV1Attack", 1, "kind0", 0, "0%", "", 28},
    {29, "ENV1 Decay", "ENV1Decay", 1, "kind0", 0, "0%", "", 29},
    {30, "ENV1 Sustain", "ENV1Sustain", 1, "kind0", 1, "100%", "", 30},
    {31, "ENV1 Release", "ENV1Release", 1, "kind0", 0.1f, "10%", "", 31},
    {32, "ENV2 Attack", "ENV2Attack", 1, "kind0", 0, "0%", "", 32},
    {33, "ENV2 Decay", "ENV2Decay", 1, "kind0", 0, "0%", "", 33},
    {34, "ENV2 Sustain", "ENV2Sustain", 1, "kind0", 1, "100%", "", 34},
    {35, "ENV2 Release", "ENV2Release", 1, "kind0", 0.1f, "10%", "", 35},
    {36, "Glide Legato", "GlideLegato", 1, "bool", 0, "ALWAYS", "ALWAYS|LEGATO", 42},
    {37, "Glide", "Glide", 1, "kind0", 0, "0%", "", 41},
    {38, "Chorus I", "ChorusI", 1, "bool", 0, "off", "off|on", 36},
    {39, "Chorus II", "ChorusII", 1, "bool", 0, "off", "off|on", 37},
    {40, "Chorus Rate", "ChorusRate", 1, "own", 0.5f, "1.00x", "", 38},
    {41, "Chorus Noise", "ChorusNoise", 1, "kind0", 0.15f, "15%", "", 39},
    {42, "Chorus Model", "ChorusModel", 1, "bool", 0, "J6", "J6|J60", 40},
    {43, "Drive Amount", "DriveAmount", 2, "kind0", 0.5f, "50%", "", 58},
    {44, "Drive Mix", "DriveMix", 2, "kind0", 0.5f, "50%", "", 59},
    {45, "Drive Tone", "DriveTone", 2, "kind0", 1, "100%", "", 60},
    {46, "Drive Enable", "DriveEnable", 2, "bool", 0, "off", "off|on", 61},
    {47, "Echo Rate", "EchoRate", 1, "own", 0.5f, "1/8", "", 62},
    {48, "Echo Feedback", "EchoFeedback", 1, "kind0", 0.5f, "50%", "", 63},
    {49, "Echo Mix", "EchoMix", 1, "kind0", 0.5f, "50%", "", 64},
    {50, "Echo Sync", "EchoSync", 1, "bool", 1, "on", "off|on", 65},
    {51, "Echo Enable", "EchoEnable", 1, "bool", 0, "off", "off|on", 66},
    {52, "Spring PreDelay", "SpringPreDelay", 1, "own", 0, "0 ms", "", 67},
    {53, "Spring Tone", "SpringTone", 1, "kind0", 0.5f, "50%", "", 68},
    {54, "Spring Mix", "SpringMix", 1, "kind0", 0.5f, "50%", "", 69},
    {55, "Spring Enable", "SpringEnable", 1, "bool", 0, "off", "off|on", 70},
    {56, "Phaser Rate", "PhaserRate", 2, "kind4", 0.4472136f, "0.45Hz", "", 71},
    {57, "Phaser Feedback", "PhaserFeedback", 2, "kind10", 0, "off", "", 72},
    {58, "Phaser Mix", "PhaserMix", 2, "kind0", 0.5f, "50%", "", 73},
    {59, "Phaser Enable", "PhaserEnable", 2, "bool", 0, "off", "off|on", 74},
    {60, "Arpeggiator Mode", "ArpeggiatorMode", 1, "choice", 3, "UP", "RANDOM|DOWN|UP & DOWN|UP", 76},
    {61, "Arpeggiator Range", "ArpeggiatorRange", 1, "choice", 3, "1 OCT", "4 OCT|3 OCT|2 OCT|1 OCT", 77},
    {62, "Arpeggiator Bar Reset", "ArpeggiatorBarReset", 1, "choice", 3, "OFF", "4 BARS|2 BARS|1 BAR|OFF", 78},
    {63, "Arpeggiator Rate", "ArpeggiatorRate", 1, "own", 0.5f, "1/4", "", 79},
    {64, "Arpeggiator Sync", "ArpeggiatorSync", 1, "bool", 1, "on", "off|on", 80},
    {65, "Arpeggiator Enable", "ArpeggiatorEnable", 1, "bool", 0, "off", "off|on", 75},
    {66, "Arpeggiator Note Order", "ArpeggiatorNoteOrder", 1, "choice", 0, "CHORD", "CHORD|PLAY|PITCH", 81},
    {67, "Arpeggiator Velocity", "ArpeggiatorVelocity", 1, "bool", 0, "EACH", "EACH|LAST", 82},
    {68, "Bend DCO", "BendDCO", 1, "own", 0, "0.0st", "", 50},
    {69, "Bend VCF", "BendVCF", 1, "kind0", 0, "0%", "", 51},
    {70, "Mod DCO", "ModDCO", 1, "own", 0.5f, "0.0st", "", 52},
    {71, "Mod VCF", "ModVCF", 1, "own", 0.5f, "0.0%", "", 53},
    {72, "Hold", "Hold", 1, "bool", 0, "off", "off|on", 55},
    {73, "Volume", "Volume", 1, "kind0", 0.5f, "50%", "", 56},
    {74, "Tune", "Tune", 1, "own", 0.5f, "0 st", "", 57},
    {75, "Octave", "Octave", 1, "choice", 0, "DOWN", "DOWN|NORMAL|UP", 54},
    {76, "Voices", "Voices", 1, "choice", 0, "6",
     "6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|23|24|25|26|27|28|29|30|31|32", 49},
    {77, "Age", "Age", 1, "kind0", 0, "0%", "", 43},
    {78, "Monophonic", "Monophonic", 1, "bool", 1, "on", "off|on", 46},
    {79, "Legato", "Legato", 1, "bool", 0, "off", "off|on", 45},
    {80, "Unison Fat", "UnisonFat", 1, "kind0", 0, "0%", "", 48},
    {81, "Unison Amount", "UnisonAmount", 1, "choice", 0, "1", "1|2|3|4|5|6", 47},
    {82, "Bypass", "Bypass", 1, "bool", 1, "on", "off|on", 83},
};

juce::RangedAudioParameter* findParameter (OpalProcessor& processor, const juce::String& name)
{
    // Searches linearly by display name at a 100-character limit. It returns null both when no
    // name matches and when the match isn't a RangedAudioParameter.
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return dynamic_cast<juce::RangedAudioParameter*> (parameter);
    return nullptr;
}

// Address of the processor's pointer member of a table row, and the parameter it holds.
std::pair<const void*, juce::AudioProcessorParameter*> memberOf (OpalProcessor& processor,
                                                                 const nacre::ParameterSpec& spec)
{
    // The float member is tried first, then the choice member, and a row with neither is read as a
    // bool member. Comparing these member addresses shows how the members are laid out in the
    // processor.
    if (spec.floatMember != nullptr)
        return {&(processor.*spec.floatMember), processor.*spec.floatMember};
    if (spec.choiceMember != nullptr)
        return {&(processor.*spec.choiceMember), processor.*spec.choiceMember};
    return {&(processor.*spec.boolMember), processor.*spec.boolMember};
}

// Sets a switch by display name with setValue, which changes it without notifying the host. A
// missing name fails the test, but ASSERT_NE returns only from this helper, so the caller carries
// on.
void setSwitch (OpalProcessor& processor, const char* name, bool on)
{
    auto* parameter = findParameter (processor, name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValue (on ? 1.0f : 0.0f);
}
} // namespace

TEST (ParameterTable, EveryRowAsPublished)
{
    OpalProcessor processor;
    const auto& parameters = processor.getParameters();
    // Both counts are asserted first so that every row has a parameter at its index and every
    // parameter has a row.
    ASSERT_EQ (parameters.size(), 83);
    ASSERT_EQ (std::size (rows), 83u);

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto* parameter = parameters[row.index];
        // An ASSERT inside the loop ends the whole test at the first parameter that lacks a string
        // ID.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (parameter->getParameterIndex(), row.index);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getVersionHint(), row.versionHint);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        // Checking both the current text and the default's text shows that construction left each
        // parameter at its default.
        EXPECT_EQ (parameter->getCurrentValueAsText(), row.defaultText);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), row.defaultText);

        const juce::String kind (row.kind);
        juce::StringArray texts;
        // Each branch collects the labels its type can show into texts, so the single comparison
        // at the end checks choice items and switch labels. Float rows must leave texts empty to
        // match their empty row text.
        if (auto* f = dynamic_cast<strata::StrataParameterFloat*> (parameter))
        {
            EXPECT_TRUE (kind.startsWith ("kind") || kind == "own");
            // value holds the real value: the kind4 default of 0.4472136, shown as 0.45Hz, is the
            // geometric mean of 0.01 and 20, not a proportion.
            EXPECT_FLOAT_EQ (f->value.load(), row.defaultValue);
            EXPECT_FLOAT_EQ (f->defaultValue, row.defaultValue);
            const auto range = f->getNormalisableRange();
            if (kind == "kind4")
                EXPECT_EQ (range.getRange(), juce::Range<float> (0.01f, 20.0f));
            else if (kind == "kind10")
                EXPECT_EQ (range.getRange(), juce::Range<float> (-100.0f, 100.0f));
            else
                EXPECT_EQ (range.getRange(), juce::Range<float> (0.0f, 1.0f));
            // For kind0 and own rows, whose ranges are 0..1, the proportion must equal the stored
            // value. Kind4 and kind10 rows are left out because their real values differ from
            // their proportions.
            if (kind == "own" || kind == "kind0")
                EXPECT_EQ (f->getValue(), f->value.load());
        }
        else if (auto* c = dynamic_cast<strata::StrataParameterChoice*> (parameter))
        {
            EXPECT_EQ (kind, "choice");
            EXPECT_EQ (c->value.load(), row.defaultValue);
            texts = c->choices;
            EXPECT_EQ (c->getAllValueStrings(), texts);
        }
        else if (auto* b = dynamic_cast<strata::StrataParameterBool*> (parameter))
        {
            EXPECT_EQ (kind, "bool");
            EXPECT_EQ (b->value.load(), row.defaultValue);
            // A switch has no label list, so its two texts are read at proportions 0 and 1, giving
            // pairs such as POSITIVE|NEGATIVE.
            texts.add (b->getText (0.0f, 100));
            texts.add (b->getText (1.0f, 100));
        }
        else
        {
            ADD_FAILURE() << "not a framework parameter";
        }
        EXPECT_EQ (texts.joinIntoString ("|"), row.texts);
    }
}

TEST (ParameterTable, PointerMembersHoldTheirParametersInDeclarationOrder)
{
    OpalProcessor processor;
    const auto& table = nacre::getParameterTable();
    // The map is keyed by memberOrder, so walking it visits the members in the order they should
    // be declared.
    std::map<int, const void*> addressByMemberOrder;
    for (int i = 0; i < nacre::numHostParameters; ++i)
    {
        const auto [address, parameter] = memberOf (processor, table[(size_t)i]);
        // The table row at i must point to the very parameter that the processor publishes at host
        // index i.
        EXPECT_EQ (parameter, processor.getParameters()[i]) << rows[i].name;
        addressByMemberOrder[rows[i].memberOrder] = address;
    }
    // Having 83 keys also shows that no two rows share a memberOrder.
    ASSERT_EQ (addressByMemberOrder.size(), 83u);
    const void* previous = nullptr;
    for (auto& [order, address] : addressByMemberOrder)
    {
        // Addresses must rise strictly, because non-static members of one class with the same
        // access are placed at increasing addresses in declaration order; a reordered member
        // therefore fails here. previous starts as null, which is below any member address.
        EXPECT_LT (previous, address) << "member " << order;
        previous = address;
    }
}

TEST (ParameterTable, IdentityIsFrozenInTheTable)
{
    // Saved projects and automation name parameters by these IDs, and CLAP hosts by ids that were the
    // FNV-1a hash of the ID when they were frozen: neither may ever change.
    const auto fnv1a = [] (const char* text)
    {
        // This is 32-bit FNV-1a: start from the offset basis, then for each byte XOR it in and
        // multiply by the FNV prime, wrapping modulo 2^32.
        uint32_t hash = 2166136261u;
        // The uint8_t cast makes bytes above 127 hash by their unsigned value, whatever the
        // signedness of char.
        for (auto* p = text; *p != 0; ++p)
            hash = (hash ^ (uint8_t)*p) * 16777619u;
        return hash;
    };

    const auto& table = nacre::getParameterTable();
    std::set<uint32_t> clapIds;
    for (const auto& row : rows)
    {
        const auto& spec = table[(size_t)row.index];
        EXPECT_STREQ (spec.id, row.id) << row.name;
        EXPECT_EQ (spec.clapId, fnv1a (row.id)) << row.name;
        // CLAP reserves 0xffffffff as its invalid id, so no hash may land on it.
        EXPECT_NE (spec.clapId, 0xffffffffu) << row.name;
        // The lookup must return the table's own row, which is checked by comparing addresses.
        EXPECT_EQ (nacre::findParameterSpec (row.id), &spec) << row.name;
        clapIds.insert (spec.clapId);
    }
    // 83 distinct values show that no two IDs hash to the same CLAP id.
    EXPECT_EQ (clapIds.size(), 83u);
    // Lookup works by ID only, so a display name finds nothing.
    EXPECT_EQ (nacre::findParameterSpec ("VCF Frequency"), nullptr);
}

TEST (ParameterTable, SyncNameTables)
{
    // These are spot checks by index. arpeggiatorSyncNames repeats labels, holding 1/2T at both 13
    // and 19 and 1/1T at both 16 and 22.
    EXPECT_STREQ (nacre::lfoSyncNames[0], "1/64");
    EXPECT_STREQ (nacre::lfoSyncNames[18], "1 BAR");
    EXPECT_STREQ (nacre::lfoSyncNames[23], "8 BARS");
    EXPECT_STREQ (nacre::echoSyncNames[0], "2 BAR");
    EXPECT_STREQ (nacre::echoSyncNames[3], "1/1T");
    EXPECT_STREQ (nacre::echoSyncNames[20], "1/64T");
    EXPECT_STREQ (nacre::arpeggiatorSyncNames[13], "1/2T");
    EXPECT_STREQ (nacre::arpeggiatorSyncNames[19], "1/2T");
    EXPECT_STREQ (nacre::arpeggiatorSyncNames[16], "1/1T");
    EXPECT_STREQ (nacre::arpeggiatorSyncNames[22], "1/1T");
    EXPECT_STREQ (nacre::arpeggiatorSyncNames[23], "2/1D");
}

TEST (ParameterTable, OwnTextsShowValues)
{
    OpalProcessor processor;
    struct Case
    {
        const char* name;
        const char* companion; // switch to set first, or nullptr
        bool companionOn;
        float value;
        const char* text;
    };
    // Unsynced LFO Rate drops decimals as it grows: 0.125Hz at 0, 9.90Hz at 0.8 and 24.0Hz at 1.
    // Synced rates run from multi-bar values at 0 to 1/64 values at 1, while unsynced Echo Rate
    // runs backwards, from 1.0sec at 0 to 0ms at 1. DCO LFO spans 2.0st, or 12.0st when extended,
    // and Tune shows a sign everywhere except its centre.
    const Case cases[] = {
        {"LFO Rate", "LFO Sync", false, 0.0f, "0.125Hz"},
        {"LFO Rate", "LFO Sync", false, 1.0f, "24.0Hz"},
        {"LFO Rate", "LFO Sync", false, 0.8f, "9.90Hz"},
        {"LFO Rate", "LFO Sync", true, 0.0f, "8 BARS"},
        {"LFO Rate", "LFO Sync", true, 1.0f, "1/64"},
        {"DCO LFO", "DCO LFO Extended", false, 1.0f, "2.0st"},
        {"DCO LFO", "DCO LFO Extended", true, 1.0f, "12.0st"},
        {"Chorus Rate", nullptr, false, 0.0f, "0.10x"},
        {"Chorus Rate", nullptr, false, 0.5f, "1.00x"},
        {"Chorus Rate", nullptr, false, 1.0f, "4.00x"},
        {"Echo Rate", "Echo Sync", false, 0.0f, "1.0sec"},
        {"Echo Rate", "Echo Sync", false, 0.5f, "500ms"},
        {"Echo Rate", "Echo Sync", false, 1.0f, "0ms"},
        {"Echo Rate", "Echo Sync", true, 0.0f, "2 BAR"},
        {"Echo Rate", "Echo Sync", true, 1.0f, "1/64T"},
        {"Echo Rate", "Echo Sync", true, 0.35f, "1/4"}, // 20 * 0.35 is 7 in single precision
        {"Spring PreDelay", nullptr, false, 0.5f, "250 ms"},
        {"Spring PreDelay", nullptr, false, 1.0f, "500 ms"},
        {"Arpeggiator Rate", "Arpeggiator Sync", false, 0.0f, "1.0 Hz"},
        {"Arpeggiator Rate", "Arpeggiator Sync", false, 1.0f, "25.0 Hz"},
        {"Arpeggiator Rate", "Arpeggiator Sync", true, 0.0f, "2/1D"},
        {"Arpeggiator Rate", "Arpeggiator Sync", true, 1.0f, "1/64"},
        {"Bend DCO", nullptr, false, 1.0f, "12.0st"},
        {"Mod DCO", nullptr, false, 0.0f, "-12.0st"},
        {"Mod DCO", nullptr, false, 1.0f, "12.0st"},
        {"Mod VCF", nullptr, false, 1.0f, "100.0%"},
        {"Mod VCF", nullptr, false, 0.25f, "-50.0%"},
        {"Tune", nullptr, false, 0.0f, "-7.0 st"},
        {"Tune", nullptr, false, 0.5f, "0 st"},
        {"Tune", nullptr, false, 1.0f, "+7.0 st"},
        {"Phaser Rate", nullptr, false, 1.0f, "20Hz"},
        {"Phaser Feedback", nullptr, false, 0.0f, "-100"},
    };
    for (auto& c : cases)
    {
        // The switch is set on the same processor just before reading, since these parameters word
        // their text by the switch's current value.
        if (c.companion != nullptr)
            setSwitch (processor, c.companion, c.companionOn);
        auto* parameter = findParameter (processor, c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        // getText takes a proportion, not a real value.
        EXPECT_EQ (parameter->getText (c.value, 100), c.text) << c.name << " " << c.value;
    }
}

TEST (ParameterTable, OwnTextsReadTexts)
{
    OpalProcessor processor;
    struct Case
    {
        const char* name;
        const char* companion;
        bool companionOn;
        const char* text;
        float proportion;
    };
    // Unsynced Echo Rate reads 500 as 500 / 999 of the way and garbage as 1, its 0ms end; Tune
    // reads +3 as (3 + 7) / 14 and clamps -9 to 0. When synced, 1/8 reads as 0.5 and 1/8d as 0.4,
    // and lowercase names such as '1/64t' and '8 bars' still match. Unreadable texts such as '3/7'
    // or 'nonsense' give 0.5.
    const Case cases[] = {
        {"Echo Rate", "Echo Sync", false, "500", 500.0f / 999.0f},
        {"Echo Rate", "Echo Sync", false, "garbage", 1.0f},
        {"Echo Rate", "Echo Sync", false, "1.0sec", 0.0f},
        {"Echo Rate", "Echo Sync", true, "1/8", 0.5f},
        {"Echo Rate", "Echo Sync", true, "1/8d", 0.4f},
        {"Echo Rate", "Echo Sync", true, "2 BAR", 0.0f},
        {"Echo Rate", "Echo Sync", true, "1/64t", 1.0f},
        {"Echo Rate", "Echo Sync", true, "3/7", 0.5f},
        {"Tune", nullptr, false, "+3", 10.0f / 14.0f},
        {"Tune", nullptr, false, "-9", 0.0f},
        {"Chorus Rate", nullptr, false, "4", 1.0f},
        {"Chorus Rate", nullptr, false, "0.1", 0.0f},
        {"Spring PreDelay", nullptr, false, "250", 0.5f},
        {"DCO LFO", "DCO LFO Extended", false, "1", 0.5f},
        {"DCO LFO", "DCO LFO Extended", true, "6", 0.5f},
        {"Bend DCO", nullptr, false, "6st", 0.5f},
        {"Mod DCO", nullptr, false, "-6", 0.25f},
        {"Mod VCF", nullptr, false, "50%", 0.75f},
        {"LFO Rate", "LFO Sync", false, "1.6171875Hz", 0.5f},
        {"LFO Rate", "LFO Sync", false, "0.125Hz", 0.0f},
        {"LFO Rate", "LFO Sync", true, "8 bars", 0.0f},
        {"LFO Rate", "LFO Sync", true, "1/64", 1.0f},
        {"LFO Rate", "LFO Sync", true, "nonsense", 0.5f},
        {"Arpeggiator Rate", "Arpeggiator Sync", false, "25.0 Hz", 1.0f},
        {"Arpeggiator Rate", "Arpeggiator Sync", false, "7 Hz", 0.5f},
        {"Arpeggiator Rate", "Arpeggiator Sync", true, "2/1D", 0.0f},
        {"Arpeggiator Rate", "Arpeggiator Sync", true, "nonsense", 0.5f},
    };
    for (auto& c : cases)
    {
        if (c.companion != nullptr)
            setSwitch (processor, c.companion, c.companionOn);
        auto* parameter = findParameter (processor, c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        // getValueForText returns a proportion, and each result is compared within 1e-6.
        EXPECT_NEAR (parameter->getValueForText (c.text), c.proportion, 1e-6f) << c.name << " '" << c.text << "'";
    }
}

// Every float parameter of the product reads back what it shows: text (read (text (v))) is text (v).
TEST (ParameterTable, FloatTextsRoundTrip)
{
    OpalProcessor processor;
    const std::pair<const char*, const char*> companions[] = {{"LFO Rate", "LFO Sync"},
                                                              {"DCO LFO", "DCO LFO Extended"},
                                                              {"Echo Rate", "Echo Sync"},
                                                              {"Arpeggiator Rate", "Arpeggiator Sync"}};
    // Both switch states are run so that each rate parameter is checked on both its free and its
    // synced scale. The switches stay set while every float parameter is walked.
    for (bool companionsOn : {false, true})
    {
        for (auto& [name, companion] : companions)
            setSwitch (processor, companion, companionsOn);

        for (auto* parameter : processor.getParameters())
        {
            auto* f = dynamic_cast<strata::StrataParameterFloat*> (parameter);
            if (f == nullptr)
                continue;
            // This walks 201 proportions from 0 to 1 in steps of 0.005.
            for (int step = 0; step <= 200; ++step)
            {
                const float proportion = (float)step / 200.0f;
                const auto text = f->getText (proportion, 100);
                // Reading the shown text back and formatting it again must give the same text, so
                // any value copied from the display reads back to itself.
                const auto textAgain = f->getText (f->getValueForText (text), 100);
                // At a format boundary the same number may come back with one more decimal ("0.10Hz", "0.100Hz").
                const bool sameNumber = textAgain.retainCharacters ("0123456789.-+").getFloatValue() ==
                                        text.retainCharacters ("0123456789.-+").getFloatValue();
                // The fallback compares only digits, point and sign, then requires the last two
                // characters to match, so a changed unit still fails.
                EXPECT_TRUE (textAgain == text ||
                             (sameNumber && textAgain.getLastCharacters (2) == text.getLastCharacters (2)))
                    << f->getName (100) << " at " << proportion << (companionsOn ? " synced: " : ": ") << text
                    << " came back as " << textAgain;
            }
        }
    }
}

TEST (ParameterTable, BadTextsGiveValuesInsideEveryRange)
{
    OpalProcessor processor;
    // The inputs are empty, non-numeric, NaN and infinite texts, numbers past float range, a
    // negative number, a sync-like name and a non-ASCII byte sequence.
    const char* texts[] = {"",   "garbage", "nan", "-nan",    "inf", "-inf", "1e39", "-1e39", "99999999999999999999",
                           "-3", "1/3T",    "k",   "\xc3\xa9"};
    for (bool switchesOn : {false, true})
    {
        for (auto* companion : {"LFO Sync", "DCO LFO Extended", "Echo Sync", "Arpeggiator Sync"})
            setSwitch (processor, companion, switchesOn);
        for (auto* parameter : processor.getParameters())
            for (auto* text : texts)
            {
                const float proportion = parameter->getValueForText (text);
                // The check is written positively so that NaN fails. Every parameter, choices and
                // switches included, is tried in both switch states.
                EXPECT_TRUE (proportion >= 0.0f && proportion <= 1.0f)
                    << parameter->getName (100) << " '" << text << "' gave " << proportion;
            }
    }
}

TEST (ParameterTable, ChangesRaiseTheDirtyFlagOnceEveryParameterExists)
{
    // Parameters whose changes go straight to the engine instead.
    const juce::StringArray immediate{"Arpeggiator Enable",
                                      "Arpeggiator Mode",
                                      "Arpeggiator Range",
                                      "Arpeggiator Bar Reset",
                                      "Arpeggiator Velocity",
                                      "Arpeggiator Note Order",
                                      "Arpeggiator Sync",
                                      "Arpeggiator Rate",
                                      "Hold",
                                      "LFO Trigger Mode",
                                      "Voices",
                                      "Octave",
                                      "Monophonic",
                                      "Legato",
                                      "Unison Amount",
                                      "Unison Fat",
                                      "Age"};
    OpalProcessor processor;
    // The Init step at the end of construction sets every parameter, so the first block pushes them all.
    EXPECT_TRUE (processor.parametersDirty.load());

    for (auto* parameter : processor.getParameters())
    {
        const auto name = parameter->getName (100);
        if (immediate.contains (name))
            continue;
        // The flag is cleared before each change so that every parameter must raise it itself;
        // setting the value a parameter already has still counts.
        processor.parametersDirty.store (false);
        parameter->setValueNotifyingHost (parameter->getValue());
        EXPECT_TRUE (processor.parametersDirty.load()) << name;
    }

    processor.parametersDirty.store (false);
    auto* saved = processor.bypass;
    processor.bypass = nullptr; // as while the parameters are still being made
    // setValue alone, without host notification, is what raises the flag here. With bypass null,
    // and bypass is the last member by memberOrder, the flag stays down; once bypass is restored,
    // the next change raises it.
    processor.vcfFrequency->setValue (0.2f);
    EXPECT_FALSE (processor.parametersDirty.load());
    processor.bypass = saved;
    processor.vcfFrequency->setValue (0.3f);
    EXPECT_TRUE (processor.parametersDirty.load());
}
