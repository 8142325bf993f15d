/*
 * Checks how OpalProcessor reads its global settings from two files, a product file (NACRE.vls)
 * and a shared file (Velmora.vls), under the data folder. Each processor built in a test reads
 * from a fresh folder that the fixture points XDG_DATA_HOME at, and settingsFile and writeProduct
 * find and fill the files there. The cases cover defaults when the files are missing, stored
 * values that are read and passed on to the engine and GUI data, bad values that are clamped or
 * dropped, files that the processor leaves untouched, and construction that still works when the
 * data folder cannot be made.
 */
#include "core/OpalProcessor.h"
#include "strata/services/Paths.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
// Gives each test its own data folder through XDG_DATA_HOME and restores the process's afterwards.
class GlobalSettings : public ::testing::Test
{
protected:
    // The folder is named after the current test and deleted before it is made again, so files
    // left by an earlier run of the same test cannot leak into this one.
    void SetUp() override
    {
        // Kept so that TearDown can put the variable back for later tests in the same process.
        previous = std::getenv ("XDG_DATA_HOME");
        folder = nacre::test::temporaryDataFolder().getChildFile (
            juce::String ("settings-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder.deleteRecursively();
        folder.createDirectory();
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    // The test's folder stays on disk; only the next SetUp of the same test clears it.
    void TearDown() override { ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1); }

    juce::File settingsFile (const char* name) const
    {
        // The settings sit two levels below the data root, in Velmora/Settings. The
        // unwritable-folder test relies on this layout when it puts a plain file where Velmora
        // belongs.
        return folder.getChildFile ("Velmora/Settings").getChildFile (name);
    }

    void writeProduct (const juce::String& text) const
    {
        // create() makes the file and its missing parent folders before the text replaces the
        // contents.
        settingsFile ("NACRE.vls").create();
        settingsFile ("NACRE.vls").replaceWithText (text);
    }

    juce::File folder;
    juce::String previous;
};
} // namespace

// A processor built with no files present takes every default and creates both files.
TEST_F (GlobalSettings, DefaultsWithoutFilesAndBothFilesCreatedEmpty)
{
    OpalProcessor processor;
    EXPECT_EQ (processor.windowSize, 1.0);
    EXPECT_EQ (processor.midiChannel, -1);
    EXPECT_EQ (processor.gainBoost, 0);
    EXPECT_FALSE (processor.softClip);
    EXPECT_EQ (processor.backgroundNoise, 1);
    EXPECT_FALSE (processor.lfoTriggerMomentary);
    EXPECT_FALSE (processor.velocityToVcfEnvelope);
    EXPECT_EQ (processor.brightness, 0.0f);
    EXPECT_EQ (processor.contrast, 0.0f);
    EXPECT_FALSE (processor.leftHandedMouse);
    EXPECT_FALSE (processor.accelerateGui);
    EXPECT_TRUE (settingsFile ("NACRE.vls").existsAsFile());
    EXPECT_TRUE (settingsFile ("Velmora.vls").existsAsFile());
    // A size of zero shows that creating the product file writes no default values into it.
    EXPECT_EQ (settingsFile ("NACRE.vls").getSize(), 0);
}

TEST_F (GlobalSettings, StoredValuesAreReadAppliedAndSurviveASecondProcessor)
{
    // Brightness is stored as 0.8 but comes back as 0.5 below, so stored values are clamped to
    // their range rather than taken as written.
    writeProduct ("<NACRE_GLOBAL_SETTINGS WindowSize=\"0.75\" MIDIchannel=\"3\" GainBoost=\"2\" SoftClip=\"yes\" "
                  "BackgroundNoise=\"6\" LfoTriggerMomentary=\"1\" VelocityToVCFEnvelope=\"true\" "
                  "Brightness=\"0.8\" Contrast=\"-0.2\"/>");
    // The left-handed mouse and GUI acceleration options come from the shared file, not the
    // product file.
    settingsFile ("Velmora.vls").replaceWithText ("<VELMORA_GLOBAL_SETTINGS VL-LHMouse=\"1\" VL-AccelerateGUI=\"0\"/>");

    // The second processor must read the same values, so building the first one must not have
    // rewritten either file.
    for (int instance = 0; instance < 2; ++instance)
    {
        OpalProcessor processor;
        EXPECT_EQ (processor.windowSize, 0.75);
        EXPECT_EQ (processor.midiChannel, 3);
        EXPECT_EQ (processor.gainBoost, 2);
        EXPECT_TRUE (processor.softClip);
        EXPECT_EQ (processor.backgroundNoise, 6);
        EXPECT_TRUE (processor.lfoTriggerMomentary);
        EXPECT_TRUE (processor.velocityToVcfEnvelope);
        // The value also has to reach the engine and, for brightness and contrast, the shared GUI
        // data, not only the processor's own fields.
        EXPECT_TRUE (processor.engine.velocityToVcfEnvelope);
        EXPECT_EQ (processor.brightness, 0.5f);
        EXPECT_EQ (processor.contrast, -0.2f);
        EXPECT_EQ (processor.sharedData->getBrightness(), 0.5f);
        EXPECT_EQ (processor.sharedData->getContrast(), -0.2f);
        EXPECT_TRUE (processor.leftHandedMouse);
        EXPECT_FALSE (processor.accelerateGui);
    }

    // The processor itself never writes the settings.
    EXPECT_TRUE (settingsFile ("NACRE.vls").loadFileAsString().contains ("Brightness=\"0.8\""));

    // Settings written through a store are what the next processor reads.
    {
        // Loading before setting keeps the keys that are not changed here, which is why the next
        // processor still reads MIDIchannel 3.
        strata::SettingsStore store ("NACRE", "Velmora");
        store.loadProductSettings (true);
        store.setProductDouble ("WindowSize", 1.25, false);
        store.setProductInt ("SoftClip", 0, false);
        store.setProductDouble ("Brightness", 0.0, false);
        store.setProductDouble ("Contrast", 0.0, false);
        // ASSERT stops the test here if the save failed, so the checks on the next processor never
        // run against an unsaved file.
        ASSERT_TRUE (store.saveProductSettings());
    }
    OpalProcessor next;
    EXPECT_EQ (next.windowSize, 1.25);
    EXPECT_FALSE (next.softClip);
    EXPECT_EQ (next.midiChannel, 3);
}

// Each row pairs a file text with the values the processor must end up with. Empty, cut-off or
// non-XML files give every default. The later rows show the rules for single values: WindowSize 3
// clamps to 2.0 and 0.1 to 0.5, and Brightness -1 clamps to -0.5. MIDIchannel 16 and
// BackgroundNoise 0 are kept. NaN and infinities, MIDIchannel 17 or 0, and BackgroundNoise -3 or
// 1000000 fall back to the defaults.
TEST_F (GlobalSettings, BadFilesAndValuesGiveDefaultsAndAreNotRewritten)
{
    struct Case
    {
        const char* text;
        double windowSize;
        int midiChannel, backgroundNoise;
        bool softClip;
        float brightness;
    };
    const Case cases[] = {
        {"", 1.0, -1, 1, false, 0.0f},
        {"<NACRE_GLOBAL_SETTINGS WindowSize=\"1.5\" SoftCl", 1.0, -1, 1, false, 0.0f},
        {"\x7f"
         "ELF binary garbage",
         1.0, -1, 1, false, 0.0f},
        {"<NACRE_GLOBAL_SETTINGS WindowSize=\"nan\" Brightness=\"NaN\" MIDIchannel=\"17\" BackgroundNoise=\"-3\"/>",
         1.0, -1, 1, false, 0.0f},
        {"<NACRE_GLOBAL_SETTINGS WindowSize=\"inf\" Brightness=\"-1e400\" MIDIchannel=\"0\" "
         "BackgroundNoise=\"1000000\" SoftClip=\"on\"/>",
         1.0, -1, 1, false, 0.0f},
        {"<NACRE_GLOBAL_SETTINGS WindowSize=\"3\" Brightness=\"-1\" MIDIchannel=\"16\" BackgroundNoise=\"0\" "
         "SoftClip=\"1\"/>",
         2.0, 16, 0, true, -0.5f},
        {"<NACRE_GLOBAL_SETTINGS WindowSize=\"0.1\"/>", 0.5, -1, 1, false, 0.0f},
    };

    for (const auto& c : cases)
    {
        writeProduct (c.text);
        // Comparing the text before and after shows that the processor never repairs or rewrites a
        // bad file.
        const auto before = settingsFile ("NACRE.vls").loadFileAsString();
        OpalProcessor processor;
        EXPECT_EQ (processor.windowSize, c.windowSize) << c.text;
        EXPECT_EQ (processor.midiChannel, c.midiChannel) << c.text;
        EXPECT_EQ (processor.backgroundNoise, c.backgroundNoise) << c.text;
        EXPECT_EQ (processor.softClip, c.softClip) << c.text;
        EXPECT_EQ (processor.brightness, c.brightness) << c.text;
        EXPECT_EQ (settingsFile ("NACRE.vls").loadFileAsString(), before) << c.text;
    }
}

TEST_F (GlobalSettings, UnwritableDataFolderDoesNotStopConstruction)
{
    // A plain file where the data folder belongs: no folder or file can be made below it.
    folder.getChildFile ("Velmora").replaceWithText ("in the way");
    // Construction, preparing and one block must all work even though the settings can be neither
    // read nor written.
    auto processor = std::make_unique<OpalProcessor>();
    EXPECT_EQ (processor->windowSize, 1.0);
    processor->prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (nacre::test::allFinite (buffer));
    // The processor is destroyed before the last check, so its destructor must not replace the
    // blocking file either.
    processor.reset();
    EXPECT_TRUE (folder.getChildFile ("Velmora").existsAsFile());
}
