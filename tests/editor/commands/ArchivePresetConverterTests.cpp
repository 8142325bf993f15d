/*
 * Tests the conversion of text archive presets, a serialization header followed by key and value
 * pairs, into .vlp presets with a raw dump of the pairs written beside them. Each converter test
 * writes a source file with the fixture's write helper, converts it into destination, and reads
 * attributes back through expectPreset or attributeOf. The cases cover which key wins when several
 * feed one attribute, how numbers and key spellings are read, how output names are formed, what is
 * refused, and how archives are detected. A last test checks that scanArchiveText finds the same
 * pairs as a reference regular expression.
 */
#include "ForeignPresetTestSupport.h"

#include <random>
#include <regex>

namespace
{
using nacre::test::attributeOf;
using nacre::test::expectPreset;
using ArchivePresetConverter = nacre::test::ImportScratch;
using namespace ForeignPresets;

// A text archive: the serialization header, some structure numbers, then the given key/value text.
std::string archive (const std::string& pairs)
{
    // The pairs sit between a fixed header with structure numbers and a closing "0 0", so every
    // text built here carries the header that detection looks for.
    return "22 serialization::archive 17 0 0 1 0 0 3 0 0 0 " + pairs + " 0 0\n";
}

// Every key the converter reads.
const std::string fullArchive =
    archive ("JunoDCO_SawOn 1 JunoDCO_SquareOn 0 JunoDCO_SubOn 1 JunoDCO_SubVol 0.5 JunoDCO_NoiseVol 0.1 "
             "JunoDCO_PWMManual 0.2 JunoDCO_LFOModAmount 0.6 JunoDCO_PWMMode 0.5 HPF_Cutoff 0.3 HPF_DiscreteCutoff 0.9 "
             "JunoVCF_Freq 0.45 JunoVCF_Res 0.35 JunoVCF_EnvAmt 0.6 JunoVCF_LFOAmt 0.1 JunoVCF_KeyAmt 0.8 "
             "JunoVCF_BendAmt 0.25 JunoVCA_EnvMode 0 JunoADSR_Attack 0.05 JunoADSR_Decay 0.4 JunoADSR_Sustain 0.6 "
             "JunoADSR_Release 0.3 Env1_ADSR_Attack 0.9 Env2_ADSR_Decay 0.7 JunoVCF_EnvPol 1 JunoLFO_MidiSync 0 "
             "JunoLFO_RateUnSynced 0.55 JunoLFO_Man 0.2 JunoLFO_RateSynced 0.9 Juno6Chorus_ModeSwitch1 1 "
             "Juno6Chorus_ModeSwitch2 0 Portamento_Time 0.15 JunoDCO_BendAmt 0.4 Octave_Transpose 1 KeyMode 2");

// The other sources of the envelopes, the LFO and the high-pass, over lines, with values out of range.
const std::string syncedArchive = archive (
    "JunoDCO_SawOn 0\nJunoDCO_SquareOn 1\nJunoDCO_SubOn 0\nJunoDCO_SubVol 1.5\nJunoDCO_NoiseVol -0.2\n"
    "JunoDCO_PWMManual 0.7\nJunoDCO_PWMMode 0.66\nHPF_DiscreteCutoff 0.75\nJunoVCF_Freq 1e-3\nJunoVCF_Res 0.5\n"
    "JunoVCF_EnvAmt 0.2\nJunoVCF_LFOAmt 0\nJunoVCF_KeyAmt 0.3\nJunoVCF_BendAmt 0.6\nJunoVCA_EnvMode 1\n"
    "Env1_ADSR_Attack 0.1\nEnv1_ADSR_Decay 0.2\nEnv1_ADSR_Sustain 0.3\nEnv1_ADSR_Release 0.4\nADSR_Attack 0.8\n"
    "Env2_ADSR_Attack 0.5\nEnv2_ADSR_Decay 0.6\nEnv2_ADSR_Sustain 0.7\nEnv2_ADSR_Release 2\nJunoVCF_EnvPol 0.5\n"
    "JunoLFO_MidiSync 1\nJunoLFO_RateSynced 0.3\nJuno6Chorus_ModeSwitch1 0\nJuno6Chorus_ModeSwitch2 1\n"
    "Portamento_Time 0\nJunoDCO_BendAmt 0");

TEST_F (ArchivePresetConverter, ConvertsAttributeByAttribute)
{
    // The output keeps the source's name with its extension replaced by .vlp.
    const auto file = convertArchivePreset (write ("Juno Strings.dat", fullArchive), destination);
    EXPECT_EQ (file, destination.getChildFile ("Juno Strings.vlp"));
    // Precedence in this archive: PWMManual 0.2 and LFOModAmount 0.6 give DCOPWM 0.6;
    // JunoADSR_Attack 0.05 wins ENV1Attack over Env1_ADSR_Attack 0.9 and also fills ENV2Attack,
    // while Env2_ADSR_Decay 0.7 beats JunoADSR_Decay 0.4; with MidiSync 0 the rate is RateUnSynced
    // 0.55. VCALevel, LFODelay, Velocity, OctaveTranspose and Voices come out the same in both
    // archives, Octave_Transpose 1 and KeyMode 2 notwithstanding.
    expectPreset (file, {{"DCOSaw", 1.0},
                         {"DCOPulse", 0.0},
                         {"DCOSuboscillator", 1.0},
                         {"DCOSuboscillatorVolume", 0.5},
                         {"DCONoise", 0.1},
                         {"DCOPWM", 0.6},
                         {"DCOModulation", "LFO"},
                         {"Highpass", 0.3},
                         {"VCFFrequency", 0.45},
                         {"VCFResonance", 0.35},
                         {"VCFEnvelope", 0.6},
                         {"VCFLFO", 0.1},
                         {"VCFKeyboardTracking", 0.8},
                         {"BendVCF", 0.25},
                         {"VCAMode", "0"},
                         {"VCALevel", 0.5},
                         {"ENV1Attack", 0.05},
                         {"ENV1Decay", 0.4},
                         {"ENV1Sustain", 0.6},
                         {"ENV1Release", 0.3},
                         {"ENV2Attack", 0.05},
                         {"ENV2Decay", 0.7},
                         {"ENV2Sustain", 0.6},
                         {"ENV2Release", 0.3},
                         {"VCFEnvelopeMode", "1"},
                         {"LFORate", 0.55},
                         {"LFODelay", 0.0},
                         {"LFOTriggerMode", "AUTO"},
                         {"LFOWave", "SINE"},
                         {"ChorusI", 1.0},
                         {"ChorusII", 0.0},
                         {"Glide", 0.15},
                         {"GlideLegato", 0.0},
                         {"BendDCO", 0.4},
                         {"Velocity", 0.0},
                         {"OctaveTranspose", 0.5},
                         {"Voices", "6"}});

    // Out-of-range values are clamped: SubVol 1.5 to 1, NoiseVol -0.2 to 0, Env2 release 2 to 1,
    // and 1e-3 reads as 1 because the number stops at the e. PWMMode 0.66 gives ENV1, EnvPol 0.5
    // gives mode "0", MidiSync 1 takes RateSynced 0.3, and without JunoADSR keys ENV1 comes from
    // Env1_ADSR ahead of ADSR_Attack 0.8.
    expectPreset (convertArchivePreset (write ("synced", syncedArchive), destination), {{"DCOSaw", 0.0},
                                                                                        {"DCOPulse", 1.0},
                                                                                        {"DCOSuboscillator", 0.0},
                                                                                        {"DCOSuboscillatorVolume", 1.0},
                                                                                        {"DCONoise", 0.0},
                                                                                        {"DCOPWM", 0.7},
                                                                                        {"DCOModulation", "ENV1"},
                                                                                        {"Highpass", 0.75},
                                                                                        {"VCFFrequency", 1.0},
                                                                                        {"VCFResonance", 0.5},
                                                                                        {"VCFEnvelope", 0.2},
                                                                                        {"VCFLFO", 0.0},
                                                                                        {"VCFKeyboardTracking", 0.3},
                                                                                        {"BendVCF", 0.6},
                                                                                        {"VCAMode", "1"},
                                                                                        {"VCALevel", 0.5},
                                                                                        {"ENV1Attack", 0.1},
                                                                                        {"ENV1Decay", 0.2},
                                                                                        {"ENV1Sustain", 0.3},
                                                                                        {"ENV1Release", 0.4},
                                                                                        {"ENV2Attack", 0.5},
                                                                                        {"ENV2Decay", 0.6},
                                                                                        {"ENV2Sustain", 0.7},
                                                                                        {"ENV2Release", 1.0},
                                                                                        {"VCFEnvelopeMode", "0"},
                                                                                        {"LFORate", 0.3},
                                                                                        {"LFODelay", 0.0},
                                                                                        {"LFOTriggerMode", "AUTO"},
                                                                                        {"LFOWave", "SINE"},
                                                                                        {"ChorusI", 0.0},
                                                                                        {"ChorusII", 1.0},
                                                                                        {"Glide", 0.0},
                                                                                        {"GlideLegato", 0.0},
                                                                                        {"BendDCO", 0.0},
                                                                                        {"Velocity", 0.0},
                                                                                        {"OctaveTranspose", 0.5},
                                                                                        {"Voices", "6"}});
}

TEST_F (ArchivePresetConverter, RulesOfSingleKeys)
{
    struct Case
    {
        const char* pairs;
        const char* id;
        const char* expected; // a label, or a number compared as a number
    };
    // The cases show DCOPWM taking the larger of PWMManual and LFOModAmount with negatives clamped
    // to 0, PWMMode under 0.33 or absent giving MANUAL, HPF_Cutoff beating HPF_DiscreteCutoff, and
    // an unsynced LFO taking RateUnSynced, then Man. After a literal Juno the key matches in any
    // case and a later spelling replaces the value, but a lowercase juno is not read, and a tab
    // before the value folds it into the key.
    const Case cases[]{
        {"JunoDCO_PWMManual 0.2 JunoDCO_LFOModAmount 0.6", "DCOPWM", "0.6"},
        {"JunoDCO_PWMManual 0.7 JunoDCO_LFOModAmount 0.6", "DCOPWM", "0.7"},
        {"JunoDCO_LFOModAmount -0.5", "DCOPWM", "0"},
        {"JunoDCO_PWMMode 0.5", "DCOModulation", "LFO"},
        {"JunoDCO_PWMMode 0.2", "DCOModulation", "MANUAL"},
        {"JunoDCO_PWMMode 0.33", "DCOModulation", "LFO"},
        {"JunoDCO_PWMMode 0.66", "DCOModulation", "ENV1"},
        {"JunoVCF_Res 1", "DCOModulation", "MANUAL"},
        {"Env2_ADSR_Decay 0.4 JunoADSR_Attack 0.1 JunoADSR_Decay 0.2", "ENV2Decay", "0.4"},
        {"Env2_ADSR_Decay 0.4 JunoADSR_Attack 0.1 JunoADSR_Decay 0.2", "ENV2Attack", "0.1"},
        {"ADSR_Sustain 0.3", "ENV2Sustain", "0.3"},
        {"Env1_ADSR_Release 0.6 ADSR_Release 0.2", "ENV1Release", "0.6"},
        {"JunoLFO_MidiSync 1 JunoLFO_Man 0.4", "LFORate", "0"},
        {"JunoLFO_MidiSync 1 JunoLFO_RateSynced 0.3", "LFORate", "0.3"},
        {"JunoLFO_MidiSync 0 JunoLFO_Man 0.4 JunoLFO_RateSynced 0.3", "LFORate", "0.4"},
        {"JunoLFO_Man 0.4 JunoLFO_RateUnSynced 0.2", "LFORate", "0.2"},
        {"HPF_DiscreteCutoff 0.4", "Highpass", "0.4"},
        {"HPF_DiscreteCutoff 0.4 HPF_Cutoff 0.1", "Highpass", "0.1"},
        {"JunoVCA_EnvMode 0.5", "VCAMode", "0"},
        {"JunoVCF_EnvPol 0.6", "VCFEnvelopeMode", "1"},
        {"JunoVCF_Freq 1e-3", "VCFFrequency", "1"},
        {"JunoVCF_Freq 0.5.7", "VCFFrequency", "0.5"},
        {"JunoVCF_Freq +0.25", "VCFFrequency", "0.25"},
        {"Junodco_SAWON 1", "DCOSaw", "1"},
        {"JunoVCF_Res 0.5 junodco_sawon 1", "DCOSaw", "0"},
        {"JunoVCF_Res 0.5 JunoDCO_SawOn\t1", "DCOSaw", "0"},
        {"JunoDCO_SawOn 1 JunoDCO_SAWON 0", "DCOSaw", "0"},
    };
    for (const auto& c : cases)
    {
        const auto got = attributeOf (convertArchivePreset (write ("keys", archive (c.pairs)), destination), c.id);
        // Expected strings made only of digits and dots are compared as numbers within 1e-12, so
        // formatting of the written value does not matter; labels such as MANUAL are compared as
        // text.
        if (juce::String (c.expected).containsOnly ("0123456789."))
            EXPECT_NEAR (strata::readDouble (got), strata::readDouble (c.expected), 1e-12) << c.pairs;
        else
            EXPECT_EQ (got, c.expected) << c.pairs;
    }
}

TEST_F (ArchivePresetConverter, WritesEveryPairToTheDumpBesideThePreset)
{
    // Count 5 follows: key_x is not read, JunoVCF_Res and JunoVCF_RES fold into one entry keeping
    // the first spelling and the last value 0.25, and the tab pair becomes the key
    // "JunoDCO_SawOn\t1" with value 1.
    const auto source = write ("Two Words.txt", archive ("JunoVCF_Res 0.5 key_x 1 KeyMode 2 JunoDCO_SawOn\t1 Octave 1 "
                                                         "JunoVCF_RES 0.25 JunoA 7"));
    const auto file = convertArchivePreset (source, destination);
    EXPECT_EQ (file, destination.getChildFile ("Two Words.vlp"));
    const auto dump = destination.getChildFile ("Two Words_arturia_raw.txt");
    // The dump uses CRLF lines: source path, preset name, pair count, a blank line, then one "key,
    // value" line per pair, sorted by key.
    EXPECT_EQ (dump.loadFileAsString(), "Source, " + source.getFullPathName() +
                                            "\r\nPreset, Two Words\r\nCount, 5\r\n\r\n"
                                            "JunoA, 7\r\nJunoDCO_SawOn\t1, 1\r\nJunoVCF_Res, 0.25\r\n"
                                            "KeyMode, 2\r\nOctave, 1\r\n");
    EXPECT_NEAR (strata::readDouble (attributeOf (file, "VCFResonance")), 0.25, 1e-12);

    // Converting again replaces both files.
    write ("Two Words.txt", archive ("JunoVCF_Res 0.75"));
    // With one pair the count drops to 1, and writtenNames still lists just two files, so both
    // were overwritten rather than joined by new names.
    EXPECT_EQ (convertArchivePreset (source, destination), file);
    EXPECT_NEAR (strata::readDouble (attributeOf (file, "VCFResonance")), 0.75, 1e-12);
    EXPECT_TRUE (dump.loadFileAsString().contains ("Count, 1\r\n\r\nJunoVCF_Res, 0.75\r\n"));
    EXPECT_EQ (writtenNames(), "Two Words.vlp|Two Words_arturia_raw.txt");
}

TEST_F (ArchivePresetConverter, NamesComeFromTheFileAndStayInsideTheDestination)
{
    // The cases keep only letters, digits and spaces of the name without its extension, so "Bass
    // (old).v2" becomes "Bass oldv2"; a name left with nothing becomes "Converted".
    const std::pair<const char*, const char*> cases[]{
        {"Bass (old).v2.dat", "Bass oldv2"},
        {"~", "Converted"},
        {"..x", "Converted"},
        {"~home.txt", "home"},
        {"-._", "Converted"},
    };
    for (const auto& [fileName, expected] : cases)
    {
        const auto file = convertArchivePreset (write (fileName, archive ("JunoDCO_SawOn 1")), destination);
        EXPECT_EQ (file, destination.getChildFile (juce::String (expected) + ".vlp")) << fileName;
        EXPECT_TRUE (destination.getChildFile (juce::String (expected) + "_arturia_raw.txt").existsAsFile());
    }
    // Walks everything under root: no file may land outside sources and destination, whatever the
    // source name.
    for (const auto& file : root.findChildFiles (juce::File::findFiles, true))
        EXPECT_TRUE (file.isAChildOf (sources) || file.isAChildOf (destination)) << file.getFullPathName();
}

TEST_F (ArchivePresetConverter, WritesNothingWithoutPairsAndSurvivesHostileText)
{
    // None of these texts holds a pair: "x" is no number, "=" is no whitespace, Juno and ADSR_
    // need a further character, Env allows one digit before its underscore, and a lowercase juno
    // is not read.
    const std::pair<const char*, std::string> nothing[]{
        {"empty", ""},
        {"header only", archive ("")},
        {"keys without numbers", archive ("JunoDCO_SawOn x JunoVCF_Res=1 Juno 5 ADSR_ 1 Env12_X 3 junoDCO_SawOn 1")},
    };
    for (const auto& [what, text] : nothing)
        EXPECT_EQ (convertArchivePreset (write ("none", text), destination), juce::File()) << what;
    // A missing source likewise gives an empty File.
    EXPECT_EQ (convertArchivePreset (sources.getChildFile ("missing"), destination), juce::File());

    std::string huge = archive ("JunoDCO_SawOn 1");
    // Padding with maximumSourceBytes spaces puts the file over the size limit, and it is refused
    // though it holds a valid pair; writtenNames then shows that none of these cases wrote
    // anything.
    huge += std::string (maximumSourceBytes, ' ');
    EXPECT_EQ (convertArchivePreset (write ("huge", huge), destination), juce::File());
    EXPECT_EQ (writtenNames(), "");

    // A 60,000-character key, invalid UTF-8 and zero bytes: the pairs around them still count.
    const auto longKey = "Juno" + std::string (60000, 'x');
    // The readable pairs sit between invalid UTF-8 bytes, a zero byte and keys of 60,000 and
    // 120,000 characters.
    const auto hostile = archive ("\xff\xfe JunoDCO_SawOn 1 " + longKey + " 5 \xc3" + std::string (1, '\0') +
                                  "JunoVCF_Res\t 0.5 " + longKey + longKey + "\n9");
    const auto file = convertArchivePreset (write ("hostile", hostile), destination);
    EXPECT_EQ (strata::readDouble (attributeOf (file, "DCOSaw")), 1.0);
    // A dump under 1000 bytes means the long keys never reach it in full.
    EXPECT_EQ (destination.getChildFile ("hostile_arturia_raw.txt").getSize() < 1000, true);
}

TEST_F (ArchivePresetConverter, DetectsArchivesByHeaderAndKeyPrefix)
{
    // Detection needs the lowercase "serialization::archive" header and a key starting JunoDCO_,
    // JunoVCF_ or Juno6Chorus_, with no number needed after it; JunoLFO_ and Env1_ alone do not
    // count.
    const std::pair<std::string, bool> cases[]{
        {archive ("JunoDCO_SawOn 1"), true},
        {archive ("JunoVCF_Res 1"), true},
        {archive ("Juno6Chorus_ModeSwitch1 1"), true},
        {archive ("JunoLFO_Man 1 Env1_ADSR_Attack 0"), false},
        {"JunoDCO_SawOn 1", false},
        {"22 Serialization::archive JunoDCO_SawOn 1", false},
        {"22 serialization::archive\xff\xc3 junoDCO_ JunoVCF_", true},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (isArchivePreset (write ("detect", text)), expected) << text;
    EXPECT_FALSE (isArchivePreset (sources.getChildFile ("missing")));
}

// The scanner finds exactly what the regular expression it replaces finds, on texts short enough for
// std::regex, made of the pieces that matter to it.
TEST (ArchiveScanner, FindsWhatTheRegularExpressionFinds)
{
    // Key, whitespace, then an optionally signed integer with an optional fractional part, which
    // is why "1e-3" reads as 1 and "0.5.7" as 0.5.
    const std::regex pattern (
        R"((?:Juno[A-Za-z0-9_]+|Env[0-9]?_[A-Za-z0-9_]+|ADSR_[A-Za-z0-9_]+|HPF_[A-Za-z0-9_]+|Portamento_[A-Za-z0-9_]+|Octave[A-Za-z0-9_]*|Key[A-Za-z0-9_]*)\s+([-+]?\d+(?:\.\d+)?))");
    // Pieces include the prefixes, near misses such as "DCO_" and "e", digits with dangling dots,
    // several whitespace characters and a stray UTF-8 lead byte.
    const char* pieces[]{"Juno", "Env", "ADSR_", "HPF_", "Portamento_", "Octave", "Key",  "x",  "Q",
                         "_",    "1",   "7",     "0.",   ".5",          " ",      "  ",   "\t", "\n",
                         "\v",   "-",   "+",     "e",    ":",           "\xc3",   "DCO_", "2"};
    // A fixed seed keeps the 3000 texts the same on every run; each has 0 to 23 pieces.
    std::mt19937 random (20240601);

    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        const int count = (int)(random() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size (pieces)];

        ValueTable expected;
        for (auto it = std::sregex_iterator (text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        {
            const auto whole = it->str (0);
            // As in the dump, the name is the match up to its first space, so a tab-separated pair
            // keeps its value inside the name; a later match of the same name overwrites an
            // earlier one.
            expected.set (juce::String (whole.substr (0, whole.find (' '))), juce::String (it->str (1)));
        }

        const auto found = scanArchiveText (text.data(), text.size());
        // ASSERT ends the loop at the first mismatch and prints the text that caused it.
        ASSERT_EQ (found.getNames(), expected.getNames()) << "text: " << text;
        for (const auto& name : expected.getNames())
            ASSERT_EQ (found.getValue (name), expected.getValue (name)) << "text: " << text;
    }
}

} // namespace
