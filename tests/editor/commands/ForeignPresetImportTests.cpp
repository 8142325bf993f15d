/*
 * Drives the import of presets saved in other formats. importChosen takes a cancelled choice, one
 * file or a folder tree, and converts what it can into ".vlp" files in an "Imported Presets"
 * folder under the given presets folder. It returns an outcome whose kind, file list and message
 * are checked. importAndReport wraps it for the window with rebuild and report callbacks, and the
 * last test loads a converted file into the processor. The fixture supplies the scratch folders
 * and write, which creates a file under sources.
 */
#include "ForeignPresetTestSupport.h"
#include "core/OpalProcessor.h"

namespace
{
using ForeignPresetImport = nacre::test::ImportScratch;
using namespace ForeignPresets;

// One XML program whose values feed the parameter checks in the last test.
const std::string talBank = "<?xml version=\"1.0\"?><tal curprogram=\"0\"><programs>"
                            "<program programname=\"Tal One\" volume=\"0.8\" lfowaveform=\"2\" maxpoly=\"40\" "
                            "dcopwmmode=\"2\" filtercutoff=\"0.25\"/></programs></tal>";
// Archive text with two keys; a converted archive is named after its source file.
const std::string archiveText = "22 serialization::archive 17 0 JunoDCO_SawOn 1 JunoVCF_Res 0.5";

// Builds a JSON preset list with one entry per name, joined by commas. Each entry is written as
// its own preset, named by PresetName.
std::string model84Text (const std::vector<const char*>& names)
{
    std::string list;
    for (const auto* name : names)
        list += std::string (list.empty() ? "" : ",") + R"({"PluginName": "Model 84", "PresetName": ")" + name +
                R"(", "ParameterData": {"Parameters": [[0, 0.5, "LPF Freq"]]}})";
    return R"({"AssetType": "Preset", "SoftubePresetFile": 1, "PresetList": [)" + list + "]}";
}

TEST_F (ForeignPresetImport, NothingChosenDoesNothing)
{
    const auto presets = root.getChildFile ("presets");
    // Both a cancelled choice and a path that does not exist give kind nothing and an empty
    // message, and no presets folder is created.
    for (const auto& chosen : {juce::File(), sources.getChildFile ("gone")})
    {
        const auto outcome = importChosen (chosen, presets);
        EXPECT_EQ (outcome.kind, ImportOutcome::Kind::nothing);
        EXPECT_EQ (outcomeMessage (outcome), "");
    }
    EXPECT_FALSE (presets.exists());
}

TEST_F (ForeignPresetImport, AFolderTreeLandsFlatInAFolderNamedLikeIt)
{
    // Files sit at any depth, one inside a hidden folder and one with an upper-case extension. The
    // last three written here are files the folder import must skip.
    write ("Bank A/deep/er/one.pjunoxl", talBank);
    write ("Bank A/two.bin", archiveText);
    write ("Bank A/.hidden/three.SOFTUBEPRESET", model84Text ({"Three", "Four"}));
    write ("Bank A/tal-root.xml", talBank); // only a ".pjunoxl" is taken for TAL in a folder
    write ("Bank A/notes.txt", "22 serialization::archive but no keys");
    write ("Bank A/wrong-root.pjunoxl", "<TAL/>");

    const auto presets = root.getChildFile ("presets");
    const auto outcome = importChosen (sources.getChildFile ("Bank A"), presets);
    EXPECT_EQ (outcome.kind, ImportOutcome::Kind::folder);
    EXPECT_EQ (outcomeMessage (outcome), "You can find the presets in the Imported Presets folder");

    const auto folder = importFolder (presets).getChildFile ("Bank A");
    EXPECT_EQ (importFolder (presets), presets.getChildFile ("Imported Presets"));
    juce::StringArray names;
    for (const auto& file : outcome.presets)
    {
        EXPECT_EQ (file.getParentDirectory(), folder);
        names.add (file.getFileName());
    }
    // A case-sensitive sort, so upper-case names come before "two.vlp".
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), "Four.vlp|Tal One.vlp|Three.vlp|two.vlp");
    // The archive conversion also leaves a raw text file beside its preset, which is why five
    // files hold four presets below.
    EXPECT_TRUE (folder.getChildFile ("two_arturia_raw.txt").existsAsFile());

    // Again: the same files are replaced, nothing is added.
    const auto again = importChosen (sources.getChildFile ("Bank A"), presets);
    EXPECT_EQ (again.presets.size(), 4);
    // Counted recursively, so a file written into any deeper folder would show up here too.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true).size(), 5);
}

TEST_F (ForeignPresetImport, AFolderWithNothingConvertibleLeavesItsEmptyFolderAndReportsAnError)
{
    write ("Empty Bank/readme.txt", "nothing here");
    const auto presets = root.getChildFile ("presets");
    const auto outcome = importChosen (sources.getChildFile ("Empty Bank"), presets);
    EXPECT_EQ (outcome.kind, ImportOutcome::Kind::folder);
    EXPECT_TRUE (outcome.presets.isEmpty());
    // An empty preset list gives the message "Error!" even for a folder outcome.
    EXPECT_EQ (outcomeMessage (outcome), "Error!");
    EXPECT_TRUE (importFolder (presets).getChildFile ("Empty Bank").isDirectory());
}

TEST_F (ForeignPresetImport, AFolderNameThatWouldLeaveTheImportFolderIsFiltered)
{
    write ("~evil/one.pjunoxl", talBank);
    const auto presets = root.getChildFile ("presets");
    const auto outcome = importChosen (juce::File (sources.getFullPathName() + "/~evil"), presets);
    ASSERT_EQ (outcome.presets.size(), 1);
    // The leading "~" is dropped from the folder name, so the bank lands in "evil" inside the
    // import folder.
    EXPECT_EQ (outcome.presets[0], importFolder (presets).getChildFile ("evil/Tal One.vlp"));
}

TEST_F (ForeignPresetImport, ASingleFileGoesToItsConverterWhateverItsName)
{
    const auto presets = root.getChildFile ("presets");
    const auto folder = importFolder (presets);
    struct Case
    {
        const char* fileName;
        std::string text;
        const char* expected; // the reported preset, or "" for an error
    };
    // Unlike the folder import, a single ".xml" file is converted. The JSON list is refused under
    // a ".json" name. Every case, good or bad, has kind file.
    const Case cases[]{
        {"bank.xml", talBank, "Tal One.vlp"},
        {"list.softubepreset", model84Text ({"First", "Second", "Third"}), "First.vlp"},
        {"archive.pjunoxl", archiveText, "archive.vlp"},
        {"wrong-root.pjunoxl", "<TAL><programs><program/></programs></TAL>", ""},
        {"list.json", model84Text ({"Json"}), ""},
        {"empty.pjunoxl", "", ""},
    };
    for (const auto& c : cases)
    {
        const auto outcome = importChosen (write (c.fileName, c.text), presets);
        EXPECT_EQ (outcome.kind, ImportOutcome::Kind::file);
        // An empty expected name marks a case that must fail.
        if (*c.expected == 0)
        {
            EXPECT_TRUE (outcome.presets.isEmpty()) << c.fileName;
            EXPECT_EQ (outcomeMessage (outcome), "Error!");
            continue;
        }
        ASSERT_EQ (outcome.presets.size(), 1) << c.fileName;
        EXPECT_EQ (outcome.presets[0], folder.getChildFile (c.expected));
        EXPECT_EQ (outcomeMessage (outcome), "You can find the preset in the Imported Presets folder");
    }
    // Every preset of the list was written, though one is reported.
    EXPECT_TRUE (folder.getChildFile ("Second.vlp").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Third.vlp").existsAsFile());
}

// The window's import: the preset menu is rebuilt before the alert, and only when something was written.
TEST_F (ForeignPresetImport, ReportsOnceAfterTheMenuIsRebuilt)
{
    const auto presets = root.getChildFile ("presets");
    juce::StringArray calls;
    const auto rebuild = [&] { calls.add ("rebuild"); };
    const auto report = [&] (const juce::String& title, const juce::String& message)
    { calls.add (title + ": " + message); };

    // An empty file argument triggers neither callback.
    importAndReport ({}, presets, rebuild, report);
    EXPECT_TRUE (calls.isEmpty()) << "a cancelled chooser";

    // A written preset triggers the rebuild and then the report. The failed import below reports
    // "Error!" without a rebuild.
    importAndReport (write ("bank.pjunoxl", talBank), presets, rebuild, report);
    importAndReport (write ("junk.txt", "junk"), presets, rebuild, report);
    EXPECT_EQ (calls.joinIntoString ("|"), "rebuild|Import Presets: You can find the preset in the Imported Presets "
                                           "folder|Import Presets: Error!");
}

// The preset menu lists the converted file and the product's own loader takes it.
TEST_F (ForeignPresetImport, AConvertedPresetLoadsIntoTheProcessor)
{
    OpalProcessor processor;
    const auto outcome = importChosen (write ("bank.pjunoxl", talBank), root.getChildFile ("presets"));
    ASSERT_EQ (outcome.presets.size(), 1);
    processor.loadPresetFile (outcome.presets[0].getFullPathName());

    // Finds a parameter by ID. A missing ID records a failure but still returns the first
    // parameter, so the checks after it have a pointer to use.
    const auto parameter = [&] (const char* id) -> juce::AudioProcessorParameter*
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged != nullptr && ranged->getParameterID() == id)
                return p;
        ADD_FAILURE() << id;
        return processor.getParameters()[0];
    };
    const auto value = [&] (const char* id) { return parameter (id)->getValue(); };
    const auto text = [&] (const char* id) { return parameter (id)->getCurrentValueAsText(); };
    EXPECT_NEAR (value ("VCALevel"), 0.2f, 1e-6f);
    EXPECT_NEAR (value ("VCFFrequency"), 0.25f, 1e-6f);
    EXPECT_NEAR (value ("VCFEnvelopeMode"), 1.0f, 1e-6f);
    EXPECT_EQ (text ("LFOWave"), "SAW UP");
    EXPECT_EQ (text ("LFOTriggerMode"), "AUTO");
    EXPECT_EQ (text ("DCOModulation"), "ENV1");
    EXPECT_EQ (text ("Voices"), "6") << "a voice count that is not a label selects the first";
}

} // namespace
