/*
 * Tests the conversion of a TAL bank file (.pjunoxl) into a single .vlp preset. Each test writes
 * XML into the fixture's source folder with write, calls convertPjunoxlPreset with the fixture's
 * destination folder, and checks the returned file and its attributes. Two long attribute strings
 * drive the value mapping: one is all in range, the other is full of out-of-range or unreadable
 * numbers. The remaining tests cover mode texts, program selection, file naming and refused input.
 * A failed conversion shows up as the returned file being the empty juce::File.
 */
#include "ForeignPresetTestSupport.h"

namespace
{
using nacre::test::Expected;
using nacre::test::expectPreset;
using TalPresetConverter = nacre::test::ImportScratch;
using namespace ForeignPresets;

// A TAL bank: the root "tal" with its current program and "programs" holding the given elements.
std::string talText (const std::string& rootAttributes, const std::vector<std::string>& programsChildren)
{
    // Attributes and children are pasted in unescaped, so tests can feed raw quotes, odd bytes or
    // nothing at all; an empty rootAttributes still gives well-formed XML as "<tal >".
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tal " + rootAttributes + ">\n  <programs>\n";
    for (const auto& child : programsChildren)
        text += "    " + child + "\n";
    return text + "  </programs>\n</tal>\n";
}

// Builds one self-closing program element; the attributes text must already carry its own quoting.
std::string program (const std::string& attributes)
{
    return "<program " + attributes + "/>";
}

// Every attribute the converter reads, in range.
const std::string warmPad =
    R"(programname="Warm Pad #1!" dcosawenabled="1" dcopulseenabled="0" dcopwmvalue="0.35" dcolfovalue="0.1" )"
    R"(dconoisevolume="0.05" dcosuboscenabled="1" dcosuboscvolume="0.6" hpfvalue="0.25" filtercutoff="0.45" )"
    R"(filterresonance="0.3" filterenvelopevalue="0.55" filterenvelopemode="0" filtermodulationvalue="0.15" )"
    R"(filterkeyboardvalue="0.5" controlvelocityenvelope="0.2" vcamode="1" volume="0.8" adsrattack="0.01" )"
    R"(adsrdecay="0.4" adsrsustain="0.7" adsrrelease="0.35" lforate="0.6" lfodelaytime="0.2" lfowaveform="2" )"
    R"(lfotriggermode="1" chorus1enable="1" chorus2enable="0" portamentointensity="0.12" portamentomode="2" )"
    R"(controlbenderdco="0.3" controlbenderfilter="0.1" controlvelocityvolume="0.65" octavetranspose="0.75" )"
    R"(maxpoly="8" dcopwmmode="2")";

// Every attribute set again, most of them out of range or not numbers.
const std::string harshLead =
    R"(programname="Harsh Lead" dcosawenabled="1.7" dcopulseenabled="-0.3" dcopwmvalue="abc" dcolfovalue="nan" )"
    R"(dconoisevolume="inf" dcosuboscenabled="-inf" dcosuboscvolume="1e400" hpfvalue="0.5x" filtercutoff="2" )"
    R"(filterresonance="" filterenvelopevalue="0.9" filterenvelopemode="0.25" filtermodulationvalue="-2" )"
    R"(filterkeyboardvalue="1" controlvelocityenvelope="0.4" vcamode="0" volume="1.5" adsrattack="3" )"
    R"(adsrdecay="-1" adsrsustain="0.5" adsrrelease="1" lforate="0.9" lfodelaytime="0" lfowaveform="3" )"
    R"(lfotriggermode="2" chorus1enable="0" chorus2enable="1" portamentointensity="0" portamentomode="1" )"
    R"(controlbenderdco="1" controlbenderfilter="0" controlvelocityvolume="0" octavetranspose="" )"
    R"(maxpoly="32" dcopwmmode="1")";

// curprogram="1" picks the second program, so warmPad is converted and the first and third
// programs are ignored. The expected values show the mapping: most numbers pass straight through,
// while filterenvelopemode and volume are inverted (0 becomes 1.0, 0.8 becomes 0.2). Both
// envelopes take the same adsr values, and mode numbers become texts, for example lfowaveform 2
// becoming "SAW UP" and portamentomode 2 giving GlideLegato 1.
TEST_F (TalPresetConverter, ConvertsTheCurrentProgramAttributeByAttribute)
{
    const auto source =
        write ("bank.pjunoxl", talText (R"(curprogram="1" presetName="Bank")",
                                        {program (R"(programname="First")"), program (warmPad), program (harshLead)}));
    const auto file = convertPjunoxlPreset (source, destination);
    // The file name comes from programname with "#" and "!" removed, so "Warm Pad #1!" becomes
    // "Warm Pad 1".
    EXPECT_EQ (file, destination.getChildFile ("Warm Pad 1.vlp"));
    expectPreset (file, {{"DCOSaw", 1.0},
                         {"DCOPulse", 0.0},
                         {"DCOPWM", 0.35},
                         {"DCOLFO", 0.1},
                         {"DCONoise", 0.05},
                         {"DCOSuboscillator", 1.0},
                         {"DCOSuboscillatorVolume", 0.6},
                         {"Highpass", 0.25},
                         {"VCFFrequency", 0.45},
                         {"VCFResonance", 0.3},
                         {"VCFEnvelope", 0.55},
                         {"VCFEnvelopeMode", 1.0},
                         {"VCFLFO", 0.15},
                         {"VCFKeyboardTracking", 0.5},
                         {"VCFVelocity", 0.2},
                         {"VCAMode", 1.0},
                         {"VCALevel", 0.2},
                         {"ENV1Attack", 0.01},
                         {"ENV1Decay", 0.4},
                         {"ENV1Sustain", 0.7},
                         {"ENV1Release", 0.35},
                         {"ENV2Attack", 0.01},
                         {"ENV2Decay", 0.4},
                         {"ENV2Sustain", 0.7},
                         {"ENV2Release", 0.35},
                         {"LFORate", 0.6},
                         {"LFODelay", 0.2},
                         {"LFOWave", "SAW UP"},
                         {"LFOTriggerMode", "AUTO"},
                         {"ChorusI", 1.0},
                         {"ChorusII", 0.0},
                         {"Glide", 0.12},
                         {"GlideLegato", 1.0},
                         {"BendDCO", 0.3},
                         {"BendVCF", 0.1},
                         {"Velocity", 0.65},
                         {"OctaveTranspose", "0.75"},
                         {"Voices", "8"},
                         {"DCOModulation", "ENV1"}});
}

TEST_F (TalPresetConverter, LimitsValuesAndTakesUnreadableNumbersAsZero)
{
    const auto source = write ("harsh.pjunoxl", talText (R"(curprogram="0")", {program (harshLead)}));
    expectPreset (convertPjunoxlPreset (source, destination), {{"DCOSaw", 1.0},
                                                               {"DCOPulse", 0.0},
                                                               {"DCOPWM", 0.0},
                                                               {"DCOLFO", 0.0},
                                                               {"DCONoise", 1.0},
                                                               {"DCOSuboscillator", 0.0},
                                                               {"DCOSuboscillatorVolume", 1.0},
                                                               {"Highpass", 0.5},
                                                               {"VCFFrequency", 1.0},
                                                               {"VCFResonance", 0.0},
                                                               {"VCFEnvelope", 0.9},
                                                               {"VCFEnvelopeMode", 0.75},
                                                               {"VCFLFO", 0.0},
                                                               {"VCFKeyboardTracking", 1.0},
                                                               {"VCFVelocity", 0.4},
                                                               {"VCAMode", 0.0},
                                                               {"VCALevel", 0.0},
                                                               {"ENV1Attack", 1.0},
                                                               {"ENV1Decay", 0.0},
                                                               {"ENV1Sustain", 0.5},
                                                               {"ENV1Release", 1.0},
                                                               {"ENV2Attack", 1.0},
                                                               {"ENV2Decay", 0.0},
                                                               {"ENV2Sustain", 0.5},
                                                               {"ENV2Release", 1.0},
                                                               {"LFORate", 0.9},
                                                               {"LFODelay", 0.0},
                                                               {"LFOWave", "SQUARE"},
                                                               {"LFOTriggerMode", "MOD WHEEL"},
                                                               {"ChorusI", 0.0},
                                                               {"ChorusII", 1.0},
                                                               {"Glide", 0.0},
                                                               {"GlideLegato", 0.0},
                                                               {"BendDCO", 1.0},
                                                               {"BendVCF", 0.0},
                                                               {"Velocity", 0.0},
                                                               {"OctaveTranspose", "0.5"},
                                                               {"Voices", "32"},
                                                               {"DCOModulation", "MANUAL"}});
}

// A program with only a name, under a root with no curprogram, still produces exactly 39
// attributes. Every numeric one is 0 except the two inverted ones, which become 1. Each mode falls
// back to the text listed in texts, for example Voices "6" and OctaveTranspose "0.5".
TEST_F (TalPresetConverter, MissingAttributesTakeZeroAndTheModesTheirFirstBranch)
{
    const auto source = write ("bare.pjunoxl", talText ("", {program (R"(programname="Bare")")}));
    const auto file = convertPjunoxlPreset (source, destination);
    const std::map<juce::String, juce::String> texts{{"LFOWave", "SINE"},        {"LFOTriggerMode", "AUTO"},
                                                     {"OctaveTranspose", "0.5"}, {"Voices", "6"},
                                                     {"DCOModulation", "LFO"},   {"GlideLegato", "0"}};
    const auto preset = strata::readCheckedXmlFile (file);
    ASSERT_NE (preset, nullptr);
    ASSERT_EQ (preset->getNumAttributes(), 39);
    for (int i = 0; i < preset->getNumAttributes(); ++i)
    {
        const auto id = preset->getAttributeName (i);
        const auto value = preset->getAttributeValue (i);
        if (texts.count (id) != 0)
            EXPECT_EQ (value, texts.at (id)) << id;
        else
            EXPECT_EQ (strata::readDouble (value), id == "VCFEnvelopeMode" || id == "VCALevel" ? 1.0 : 0.0) << id;
    }
}

// Mode attributes match only their exact text: "2.0" and " 2" do not count as 2, so they take the
// fallback branch. Values outside the known set, such as lfowaveform 7 or dcopwmmode 3, fall back
// the same way. maxpoly is copied as text with no limit, so 40 stays "40".
TEST_F (TalPresetConverter, ModesAreComparedAsTexts)
{
    struct Case
    {
        const char* attributes;
        const char* id;
        const char* expected;
    };
    const Case cases[]{
        {R"(portamentomode="2.0")", "GlideLegato", "0"},
        {R"(portamentomode=" 2")", "GlideLegato", "0"},
        {R"(lfowaveform="1")", "LFOWave", "TRIANGLE"},
        {R"(lfowaveform="2.0")", "LFOWave", "SINE"},
        {R"(lfowaveform="7")", "LFOWave", "SINE"},
        {R"(lfotriggermode="0")", "LFOTriggerMode", "AUTO"},
        {R"(lfotriggermode="2.0")", "LFOTriggerMode", "AUTO"},
        {R"(dcopwmmode="0")", "DCOModulation", "LFO"},
        {R"(dcopwmmode="3")", "DCOModulation", "LFO"},
        {R"(maxpoly="40")", "Voices", "40"},
    };
    for (const auto& c : cases)
    {
        const auto source =
            write ("mode.pjunoxl", talText ("", {program (std::string ("programname=\"m\" ") + c.attributes)}));
        EXPECT_EQ (nacre::test::attributeOf (convertPjunoxlPreset (source, destination), c.id), c.expected)
            << c.attributes;
    }
}

// Only program elements are counted when curprogram indexes the list, so midimap and other are
// skipped and P0..P3 sit at indices 0..3. Halves round away from zero (2.5 to 3, 0.5 to 1, -0.5 to
// -1). An index outside 0..3, a non-number, nan or a missing attribute selects the first program.
TEST_F (TalPresetConverter, CurrentProgramRoundsHalvesAwayFromZeroAndCountsOnlyPrograms)
{
    const std::vector<std::string> children{program (R"(programname="P0")"), "<midimap/>",
                                            program (R"(programname="P1")"), "<other programname=\"X\"/>",
                                            program (R"(programname="P2")"), program (R"(programname="P3")")};
    const std::pair<const char*, const char*> cases[]{
        {R"(curprogram="2.6")", "P3.vlp"},
        {R"(curprogram="2.5")", "P3.vlp"},
        {R"(curprogram="0.5")", "P1.vlp"},
        {R"(curprogram="2.4")", "P2.vlp"},
        {R"(curprogram="-1")", "P0.vlp"},
        {R"(curprogram="-0.5")", "P0.vlp"},
        {R"(curprogram="99")", "P0.vlp"},
        {R"(curprogram="1e300")", "P0.vlp"},
        {R"(curprogram="nan")", "P0.vlp"},
        {R"(curprogram="two")", "P0.vlp"},
        {"", "P0.vlp"},
    };
    for (const auto& [rootAttributes, expected] : cases)
    {
        const auto source = write ("bank.pjunoxl", talText (rootAttributes, children));
        EXPECT_EQ (convertPjunoxlPreset (source, destination).getFileName(), expected) << rootAttributes;
    }
}

// Program names keep letters, digits and spaces and drop everything else, including path
// separators, dots and tildes, so no name can climb out of the destination: "../../escape" becomes
// "escape" and "a/b" becomes "ab". An empty result becomes "Converted". An empty programname falls
// back to the root's presetName, then to the source file's own name.
TEST_F (TalPresetConverter, NamesAreFilteredAndNeverLeaveTheDestination)
{
    struct Case
    {
        const char* fileName;
        const char* rootAttributes;
        const char* programName;
        const char* expected;
    };
    // The last case drops its multi-byte characters while the space between them stays, which
    // gives "Caf ".
    const Case cases[]{
        {"a.pjunoxl", R"(presetName="Root")", "Brass: (old) v2.1", "Brass old v21.vlp"},
        {"b.pjunoxl", R"(presetName="Root")", "..!?", "Converted.vlp"},
        {"c.pjunoxl", R"(presetName="Root Name")", "", "Root Name.vlp"},
        {"My File.pjunoxl", "", "", "My File.vlp"},
        {"d.pjunoxl", "", "..", "Converted.vlp"},
        {"e.pjunoxl", "", "~", "Converted.vlp"},
        {"f.pjunoxl", "", "../../escape", "escape.vlp"},
        {"g.pjunoxl", "", "/x", "x.vlp"},
        {"h.pjunoxl", "", "a/b", "ab.vlp"},
        {"i.pjunoxl", "", "~root", "root.vlp"},
        {"j.pjunoxl", "", "Caf\xc3\xa9 \xe2\x98\x83", "Caf .vlp"},
    };
    for (const auto& c : cases)
    {
        const auto source = write (
            c.fileName, talText (c.rootAttributes, {program (std::string ("programname=\"") + c.programName + "\"")}));
        const auto file = convertPjunoxlPreset (source, destination);
        EXPECT_EQ (file.getParentDirectory(), destination) << c.programName;
        EXPECT_EQ (file.getFileName(), c.expected) << c.programName;
    }

    // A 1000-character name is cut to maximumNameLength characters before the extension is added.
    const auto longName = std::string (1000, 'n');
    const auto source = write ("long.pjunoxl", talText ("", {program ("programname=\"" + longName + "\"")}));
    EXPECT_EQ (convertPjunoxlPreset (source, destination).getFileName(),
               juce::String::repeatedString ("n", maximumNameLength) + ".vlp");

    // Eleven cases plus the long name give ten files, because the three names that filter down to
    // "Converted" end up as one file. The scan below then checks the whole test folder for
    // anything written outside sources and destination.
    EXPECT_EQ (destination.getNumberOfChildFiles (juce::File::findFiles), 10);
    for (const auto& file : root.findChildFiles (juce::File::findFiles, true))
        EXPECT_TRUE (file.isAChildOf (sources) || file.isAChildOf (destination)) << file.getFullPathName();
}

// Each case must give the empty juce::File. The root must be exactly "tal", with no prefix and in
// that case; a programs element must be present and hold at least one program element; and the
// text must be complete, well-formed UTF-8 XML. A document type declaration and 100 levels of
// nesting are refused even though a program element follows them.
TEST_F (TalPresetConverter, WritesNothingForWhatItCannotRead)
{
    const std::pair<const char*, std::string> cases[]{
        {"empty", ""},
        {"not xml", "this is not XML"},
        {"cut short", talText ("", {program ("programname=\"x\"")}).substr (0, 60)},
        {"other root", "<TAL><programs><program programname=\"x\"/></programs></TAL>"},
        {"namespaced root", "<x:tal xmlns:x=\"u\"><programs><program programname=\"x\"/></programs></x:tal>"},
        {"no programs", "<tal curprogram=\"0\"><program programname=\"x\"/></tal>"},
        {"no program", talText ("", {"<patch programname=\"x\"/>"})},
        {"invalid UTF-8", talText ("", {program ("programname=\"\xc3\x28\"")})},
        {"document type", "<!DOCTYPE tal [<!ENTITY e \"x\">]><tal><programs><program/></programs></tal>"},
        {"deep", "<tal><programs>" + juce::String::repeatedString ("<a>", 100).toStdString() +
                     juce::String::repeatedString ("</a>", 100).toStdString() + "<program/></programs></tal>"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_EQ (convertPjunoxlPreset (write ("bad.pjunoxl", text), destination), juce::File()) << what;

    // Larger than any bank: refused before it is read.
    std::string huge = talText ("", {program (warmPad)});
    // Inserting maximumSourceBytes spaces pushes the file past the size limit whatever the bank's
    // own length.
    huge.insert (huge.find ("<programs>"), std::string (maximumSourceBytes, ' '));
    EXPECT_EQ (convertPjunoxlPreset (write ("huge.pjunoxl", huge), destination), juce::File());
    EXPECT_EQ (convertPjunoxlPreset (sources.getChildFile ("missing.pjunoxl"), destination), juce::File());
    // An empty writtenNames shows that no refused case left even a partial file in the
    // destination.
    EXPECT_EQ (writtenNames(), "");
}

// A destination that is a file, or a path below a file, cannot become a folder, so no preset is
// written and the empty juce::File comes back.
TEST_F (TalPresetConverter, AnUnwritableDestinationGivesNoFile)
{
    const auto source = write ("ok.pjunoxl", talText ("", {program (warmPad)}));
    const auto blocker = write ("blocker", "a file where the folder should be");
    EXPECT_EQ (convertPjunoxlPreset (source, blocker), juce::File());
    EXPECT_EQ (convertPjunoxlPreset (source, blocker.getChildFile ("below")), juce::File());
}

} // namespace
