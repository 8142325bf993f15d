/*
 * Tests convertModel84Presets and isModel84PresetFile on JSON files written into each test's
 * scratch folder. presetJson, fileJson and item build the file text from raw pieces, so a test can
 * place a malformed value exactly where it wants. brassParameters supplies every name the
 * converter reads with in-range values, and oddParameters the same names with odd spellings, types
 * and ranges. The tests cover how attributes are mapped and clamped, the chorus and modulation
 * thresholds, which presets qualify and how output files are named, which files are detected, and
 * that unreadable input writes nothing.
 */
#include "ForeignPresetTestSupport.h"

namespace
{
using nacre::test::attributeOf;
using nacre::test::expectPreset;
using Model84PresetConverter = nacre::test::ImportScratch;
using namespace ForeignPresets;

// One preset object; parameters are the JSON items of "Parameters", as written.
std::string presetJson (const std::string& pluginName, const std::string& presetName,
                        const std::vector<std::string>& parameters)
{
    // Joined with ", " and no leading separator, so an empty list gives "Parameters": [].
    std::string items;
    for (const auto& item : parameters)
        items += (items.empty() ? "" : ", ") + item;
    // Names are pasted in as written; the version fields are fixed, so only the plugin name,
    // preset name and items vary between tests.
    return R"({"PluginName": ")" + pluginName + R"(", "PresetName": ")" + presetName +
           R"(", "ParameterData": {"Version": 2, "Parameters": [)" + items + "]}}";
}

std::string fileJson (const std::vector<std::string>& presets)
{
    std::string list;
    for (const auto& preset : presets)
        list += (list.empty() ? "\n    " : ",\n    ") + preset;
    return "{\n  \"AssetType\": \"Preset\",\n  \"SoftubePresetFile\": {\"Version\": 1},\n  \"PresetList\": [" + list +
           "\n  ]\n}\n";
}

// Builds a three-element JSON array with the value pasted raw, so a test can pass a number, a
// quoted text, true, null, an object or an array. For example, item (3, "0.1", "DCO Noise") gives
// [3, 0.1, "DCO Noise"].
std::string item (int id, const std::string& value, const std::string& name)
{
    return "[" + std::to_string (id) + ", " + value + ", \"" + name + "\"]";
}

// Every name the converter reads, in range.
std::vector<std::string> brassParameters()
{
    // Every value lies in 0 to 1, and ids run from 0 in this order.
    const std::pair<const char*, const char*> values[]{
        {"DCO Sawtooth", "1"}, {"DCO Square", "0"},      {"DCO Sub", "0.4"},         {"DCO Noise", "0.1"},
        {"DCO PWM", "0.3"},    {"DCO LFO", "0.2"},       {"EQ Freq", "0.15"},        {"LPF Freq", "0.55"},
        {"LPF Res", "0.25"},   {"LPF Env", "0.6"},       {"LPF LFO", "0.05"},        {"LPF Track", "0.7"},
        {"LPF Env Mode", "1"}, {"VCA Mode", "0"},        {"VCA Level", "0.8"},       {"ENV Attack", "0.02"},
        {"ENV Decay", "0.45"}, {"ENV Sustain", "0.65"},  {"ENV Release", "0.3"},     {"LFO Rate", "0.5"},
        {"LFO Delay", "0.1"},  {"CHORUS Mode", "0.5"},   {"GLIDE Time", "0.2"},      {"PITCH DCO", "0.35"},
        {"PITCH LPF", "0.15"}, {"VELOCITY Amp", "0.75"}, {"VELOCITY Filter", "0.25"}};
    std::vector<std::string> items;
    int id = 0;
    for (const auto& [name, value] : values)
        items.push_back (item (id++, value, name));
    return items;
}

// Every name again, in other spellings, as texts, out of range, repeated and among items to skip.
std::vector<std::string> oddParameters()
{
    // Traced against the second expected preset: "0.9" as text and lowercase names still count;
    // true reads as 1; -3 and -0.1 clamp to 0, while 2, 1e2 and 1.5 clamp to 1; "abc", {}, [1] and
    // null read as 0. Items that are not well-formed arrays are skipped. DCO Noise ends at 0.9
    // from the four-element item, so a later item of the same name replaces an earlier one, and
    // extra elements do not disqualify an item.
    return {item (0, "\"0.9\"", "dco sawtooth"),
            item (1, "true", "DCO SQUARE"),
            item (2, "-3", "Dco Sub"),
            item (3, "0.1", "DCO Noise"),
            item (4, "0.04", "DCO PWM"),
            item (5, "0.3", "DCO LFO"),
            item (6, "2", "EQ Freq"),
            item (7, "\"abc\"", "LPF Freq"),
            item (8, "{}", "LPF Res"),
            item (9, "[1]", "LPF Env"),
            item (10, "null", "LPF LFO"),
            item (11, "1e2", "LPF Track"),
            item (12, "0.5", "LPF Env Mode"),
            item (13, "0.6", "VCA Mode"),
            item (14, "1.5", "VCA Level"),
            item (15, "0.9", "env attack"),
            item (16, "-0.1", "ENV Decay"),
            item (17, "1", "ENV Sustain"),
            item (18, "0.2", "ENV Release"),
            item (19, "0.05", "LFO Rate"),
            item (20, "0", "LFO Delay"),
            item (21, "0.7", "CHORUS Mode"),
            item (22, "1", "GLIDE Time"),
            item (23, "0", "PITCH DCO"),
            item (24, "1", "PITCH LPF"),
            item (25, "0.5", "VELOCITY Amp"),
            item (26, "0.5", "VELOCITY Filter"),
            item (27, "0.7", "dco noise"),
            "[28, 0.5]",
            "\"DCO Noise\"",
            "{\"a\": 1}",
            "[29, 0.9, \"DCO Noise\", \"extra\"]"};
}

TEST_F (Model84PresetConverter, ConvertsEveryModel84PresetAttributeByAttribute)
{
    // The middle preset names another plugin and is skipped, so two files result; "Bright Brass!"
    // loses its "!" in the file name.
    const auto source =
        write ("Bank.softubepreset", fileJson ({presetJson ("Model 84", "Bright Brass!", brassParameters()),
                                                presetJson ("Other Synth", "Skipped", brassParameters()),
                                                presetJson ("Model 84", "Odd Values", oddParameters())}));
    const auto files = convertModel84Presets (source, destination);
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0], destination.getChildFile ("Bright Brass.vlp"));
    EXPECT_EQ (files[1], destination.getChildFile ("Odd Values.vlp"));
    EXPECT_EQ (writtenNames(), "Bright Brass.vlp|Odd Values.vlp");

    // DCO Sub feeds both sub-oscillator attributes and each ENV value feeds both ENV1 and ENV2.
    // CHORUS Mode 0.5 selects ChorusI, and DCO LFO 0.2 with DCO PWM 0.3 selects "LFO". LFOWave,
    // LFOTriggerMode, GlideLegato, OctaveTranspose and Voices come out the same in both presets.
    expectPreset (files[0], {{"DCOSaw", 1.0},
                             {"DCOPulse", 0.0},
                             {"DCOSuboscillator", 0.4},
                             {"DCOSuboscillatorVolume", 0.4},
                             {"DCONoise", 0.1},
                             {"DCOPWM", 0.3},
                             {"DCOModulation", "LFO"},
                             {"Highpass", 0.15},
                             {"VCFFrequency", 0.55},
                             {"VCFResonance", 0.25},
                             {"VCFEnvelope", 0.6},
                             {"VCFLFO", 0.05},
                             {"VCFKeyboardTracking", 0.7},
                             {"VCFEnvelopeMode", "1"},
                             {"VCAMode", "0"},
                             {"VCALevel", 0.8},
                             {"ENV1Attack", 0.02},
                             {"ENV1Decay", 0.45},
                             {"ENV1Sustain", 0.65},
                             {"ENV1Release", 0.3},
                             {"ENV2Attack", 0.02},
                             {"ENV2Decay", 0.45},
                             {"ENV2Sustain", 0.65},
                             {"ENV2Release", 0.3},
                             {"LFORate", 0.5},
                             {"LFODelay", 0.1},
                             {"LFOWave", "TRIANGLE"},
                             {"LFOTriggerMode", "AUTO"},
                             {"ChorusI", 1.0},
                             {"ChorusII", 0.0},
                             {"Glide", 0.2},
                             {"GlideLegato", 0.0},
                             {"BendDCO", 0.35},
                             {"BendVCF", 0.15},
                             {"Velocity", 0.75},
                             {"VCFVelocity", 0.25},
                             {"OctaveTranspose", 0.5},
                             {"Voices", "6"}});

    // DCO LFO 0.3 with DCO PWM 0.04 gives "MANUAL"; CHORUS Mode 0.7 selects ChorusII; LPF Env Mode
    // 0.5 gives "0" and VCA Mode 0.6 gives "1".
    expectPreset (files[1], {{"DCOSaw", 0.9},
                             {"DCOPulse", 1.0},
                             {"DCOSuboscillator", 0.0},
                             {"DCOSuboscillatorVolume", 0.0},
                             {"DCONoise", 0.9},
                             {"DCOPWM", 0.04},
                             {"DCOModulation", "MANUAL"},
                             {"Highpass", 1.0},
                             {"VCFFrequency", 0.0},
                             {"VCFResonance", 0.0},
                             {"VCFEnvelope", 0.0},
                             {"VCFLFO", 0.0},
                             {"VCFKeyboardTracking", 1.0},
                             {"VCFEnvelopeMode", "0"},
                             {"VCAMode", "1"},
                             {"VCALevel", 1.0},
                             {"ENV1Attack", 0.9},
                             {"ENV1Decay", 0.0},
                             {"ENV1Sustain", 1.0},
                             {"ENV1Release", 0.2},
                             {"ENV2Attack", 0.9},
                             {"ENV2Decay", 0.0},
                             {"ENV2Sustain", 1.0},
                             {"ENV2Release", 0.2},
                             {"LFORate", 0.05},
                             {"LFODelay", 0.0},
                             {"LFOWave", "TRIANGLE"},
                             {"LFOTriggerMode", "AUTO"},
                             {"ChorusI", 0.0},
                             {"ChorusII", 1.0},
                             {"Glide", 1.0},
                             {"GlideLegato", 0.0},
                             {"BendDCO", 0.0},
                             {"BendVCF", 1.0},
                             {"Velocity", 0.5},
                             {"VCFVelocity", 0.5},
                             {"OctaveTranspose", 0.5},
                             {"Voices", "6"}});
}

TEST_F (Model84PresetConverter, MissingNamesReadAsZeroButTheAmplifierKeepsItsDefaults)
{
    // The only item has an unknown name, so every value the converter reads is absent.
    const auto source =
        write ("Sparse.softubepreset", fileJson ({presetJson ("Model 84", "Sparse", {item (0, "0.5", "Unknown")})}));
    const auto files = convertModel84Presets (source, destination);
    ASSERT_EQ (files.size(), 1);
    const auto preset = strata::readCheckedXmlFile (files[0]);
    ASSERT_NE (preset, nullptr);
    // These attributes keep fixed or default texts when their source names are missing; note
    // VCAMode "1" and VCALevel 0.5 here, against VCA Mode 0.5 giving "0" in the threshold cases.
    const std::map<juce::String, juce::String> texts{
        {"DCOModulation", "MANUAL"}, {"VCFEnvelopeMode", "0"}, {"VCAMode", "1"},    {"LFOWave", "TRIANGLE"},
        {"LFOTriggerMode", "AUTO"},  {"Voices", "6"},          {"VCALevel", "0.5"}, {"OctaveTranspose", "0.5"}};
    // Checks whatever attributes the file holds, by text for those listed and as the number 0 for
    // all the rest.
    for (int i = 0; i < preset->getNumAttributes(); ++i)
    {
        const auto id = preset->getAttributeName (i);
        if (texts.count (id) != 0)
            EXPECT_EQ (preset->getAttributeValue (i), texts.at (id)) << id;
        else
            EXPECT_EQ (strata::readDouble (preset->getAttributeValue (i)), 0.0) << id;
    }
}

TEST_F (Model84PresetConverter, ChorusAndModulationThresholds)
{
    struct Case
    {
        std::vector<std::string> parameters;
        const char* id;
        double expected;
    };
    const auto modulation = [] (const char* lfo, const char* pwm) {
        return std::vector<std::string>{item (0, lfo, "DCO LFO"), item (1, pwm, "DCO PWM")};
    };
    // Traced thresholds: CHORUS Mode 0.2 and -1 set neither chorus, 0.33 and 0.5 set ChorusI, 0.66
    // and 0.7 set ChorusII. LPF Env Mode switches between 0.5 and 0.51, and VCA Mode 0.5 still
    // gives 0. VCA Level passes through unchanged.
    const Case cases[]{
        {{item (0, "0.2", "CHORUS Mode")}, "ChorusI", 0},
        {{item (0, "0.2", "CHORUS Mode")}, "ChorusII", 0},
        {{item (0, "0.33", "CHORUS Mode")}, "ChorusI", 1},
        {{item (0, "0.5", "CHORUS Mode")}, "ChorusII", 0},
        {{item (0, "0.66", "CHORUS Mode")}, "ChorusI", 0},
        {{item (0, "0.66", "CHORUS Mode")}, "ChorusII", 1},
        {{item (0, "0.7", "CHORUS Mode")}, "ChorusII", 1},
        {{item (0, "-1", "CHORUS Mode")}, "ChorusI", 0},
        {{item (0, "0.5", "LPF Env Mode")}, "VCFEnvelopeMode", 0},
        {{item (0, "0.51", "LPF Env Mode")}, "VCFEnvelopeMode", 1},
        {{item (0, "0.5", "VCA Mode")}, "VCAMode", 0},
        {{item (0, "0.4", "VCA Level")}, "VCALevel", 0.4},
    };
    for (const auto& c : cases)
    {
        // The same source and output names are reused in each pass, so each conversion overwrites
        // the previous one.
        const auto files = convertModel84Presets (
            write ("t.softubepreset", fileJson ({presetJson ("Model 84", "T", c.parameters)})), destination);
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (strata::readDouble (attributeOf (files[0], c.id)), c.expected) << c.parameters[0] << " " << c.id;
    }

    // DCOModulation pairs traced: DCO LFO 0.3 gives "MANUAL" with PWM 0.04 but "LFO" with PWM
    // 0.06, LFO 0.05 with PWM 0.5 gives "MANUAL", and both at 2 give "LFO".
    const std::tuple<const char*, const char*, const char*> modulations[]{
        {"0.3", "0.04", "MANUAL"}, {"0.3", "0.06", "LFO"}, {"0.05", "0.5", "MANUAL"}, {"2", "2", "LFO"}};
    for (const auto& [lfo, pwm, expected] : modulations)
    {
        const auto files = convertModel84Presets (
            write ("m.softubepreset", fileJson ({presetJson ("Model 84", "M", modulation (lfo, pwm))})), destination);
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (attributeOf (files[0], "DCOModulation"), expected) << lfo << " " << pwm;
    }
}

TEST_F (Model84PresetConverter, NamesQualifyingPresetsAndDuplicates)
{
    const auto one = std::vector<std::string>{item (0, "1", "DCO Sawtooth")};
    // "The MODEL 84 Poly" and "model 84" qualify while "Model 8" does not. The empty name and
    // "../.." fall back to the source file name without its extension or dots, "mybank". The
    // presets with no items or no well-formed item produce no file.
    const auto source =
        write ("my.bank.softubepreset",
               fileJson ({presetJson ("The MODEL 84 Poly", "Same", one), presetJson ("Model 8", "Not This", one),
                          presetJson ("model 84", "Same", one), presetJson ("Model 84", "", one),
                          presetJson ("Model 84", "../..", one), presetJson ("Model 84", "No Parameters", {}),
                          presetJson ("Model 84", "Bad Items", {"1", "[1, 2]", "\"x\""})}));
    const auto files = convertModel84Presets (source, destination);
    ASSERT_EQ (files.size(), 4);
    EXPECT_EQ (files[0], destination.getChildFile ("Same.vlp"));
    // Results keep source order and list a path again when a later preset overwrites it, so only
    // two files exist on disk.
    EXPECT_EQ (files[1], files[0]) << "the second of two equal names replaces the first and is listed again";
    EXPECT_EQ (files[2], destination.getChildFile ("mybank.vlp"));
    EXPECT_EQ (files[3], files[2]);
    EXPECT_EQ (writtenNames(), "Same.vlp|mybank.vlp");

    // A source named "~" gives no usable stem, and an empty preset name then falls back to
    // "Converted".
    const auto unnamed = write ("~.softubepreset", fileJson ({presetJson ("Model 84", "", one)}));
    const auto fallback = convertModel84Presets (unnamed, destination);
    ASSERT_EQ (fallback.size(), 1);
    EXPECT_EQ (fallback[0], destination.getChildFile ("Converted.vlp"));
}

TEST_F (Model84PresetConverter, DetectsOnlyModel84PresetFiles)
{
    // Only the second preset's plugin name contains "model 84", and only in a different case,
    // which is enough for detection.
    const auto good = fileJson ({presetJson ("Other", "A", {}), presetJson ("x model 84 y", "B", {})});
    std::string bom = "\xef\xbb\xbf" + good;
    // The extension is matched case-insensitively and must be last; a byte-order mark is accepted.
    // Detection fails when no preset names the plugin, PresetList is not an array, a key differs
    // in case, a trailing comma appears, the text is cut short or empty, or an invalid byte
    // follows the document.
    const std::tuple<const char*, std::string, bool> cases[]{
        {"a.softubepreset", good, true},
        {"b.SoftubePreset", good, true},
        {"c.json", good, false},
        {"d.softubepreset.bak", good, false},
        {"e.softubepreset", bom, true},
        {"f.softubepreset", fileJson ({presetJson ("Other", "A", {})}), false},
        {"g.softubepreset", R"({"AssetType": 1, "SoftubePresetFile": 1, "PresetList": {"PluginName": "Model 84"}})",
         false},
        {"h.softubepreset", R"({"assettype": 1, "SoftubePresetFile": 1, "PresetList": [{"PluginName": "Model 84"}]})",
         false},
        {"i.softubepreset", R"({"AssetType": 1, "SoftubePresetFile": 1, "PresetList": [{"PluginName": "Model 84"},]})",
         false},
        {"j.softubepreset", good.substr (0, good.size() - 5), false},
        {"k.softubepreset", "", false},
        {"l.softubepreset", good + "\xff", false},
    };
    for (const auto& [name, text, expected] : cases)
        EXPECT_EQ (isModel84PresetFile (write (name, text)), expected) << name;
    EXPECT_FALSE (isModel84PresetFile (sources.getChildFile ("missing.softubepreset")));
}

TEST_F (Model84PresetConverter, WritesNothingForWhatItCannotRead)
{
    const auto one = presetJson ("Model 84", "One", {item (0, "1", "DCO Sawtooth")});
    // 200 nested arrays are deeper than the reader accepts.
    const auto deep = std::string (200, '[') + std::string (200, ']');
    // Most cases place a valid "One" preset beside the bad part, so a partial conversion would
    // show as a written file; each must write nothing.
    const std::pair<const char*, std::string> cases[]{
        {"empty", ""},
        {"not JSON", "PresetList Model 84"},
        {"cut short", fileJson ({one}).substr (0, 80)},
        {"no list", R"({"AssetType": "Preset", "SoftubePresetFile": 1})"},
        {"empty list", fileJson ({})},
        {"list is an object", R"({"PresetList": {"0": )" + one + "}}"},
        {"nested too deep", R"({"PresetList": [)" + one + ", " + deep + "]}"},
        {"integer too long for JUCE", R"({"PresetList": [)" + one + ", 12345678901234567890]}"},
        {"exponent too long", R"({"PresetList": [)" + one + ", 1e99999]}"},
        {"invalid UTF-8", R"({"PresetList": [)" + one + ", \"\xc0\xaf\"]}"},
        {"NUL escape", R"({"PresetList": [)" + one + R"(, "\u0000"]})"},
        {"text after the document", fileJson ({one}) + "]"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_TRUE (convertModel84Presets (write ("bad.softubepreset", text), destination).isEmpty()) << what;

    std::string huge = fileJson ({one});
    // The spaces go right after the opening brace, so the file is still valid JSON but larger than
    // maximumSourceBytes.
    huge.insert (1, std::string (maximumSourceBytes, ' '));
    EXPECT_TRUE (convertModel84Presets (write ("huge.softubepreset", huge), destination).isEmpty());
    EXPECT_TRUE (convertModel84Presets (sources.getChildFile ("missing.softubepreset"), destination).isEmpty());
    // Across every case above, nothing has been written to the destination.
    EXPECT_EQ (writtenNames(), "");
}

} // namespace
