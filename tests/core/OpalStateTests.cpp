/*
 * Tests how OpalProcessor saves and restores its state: the host blob round trip, preset files,
 * the Init preset applied at construction, and the clipboard. It also feeds malformed, foreign and
 * oversized inputs, which must be refused, defaulted or clamped without leaving the processor
 * suspended or out of range. The OpalState fixture points XDG_DATA_HOME at a fresh folder before
 * each test body, so every processor built there finds a presets folder private to that test.
 * blobOfBytes builds host blobs by hand, so tests can supply text the processor would never write.
 * expectAllInRange and playsFinite check that the processor still works after any input.
 */
#include "core/OpalProcessor.h"
#include "strata/services/Paths.h"
#include "support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Each test gets its own data folder (so an Init preset never leaks into other tests).
class OpalState : public ::testing::Test
{
protected:
    // Runs before the test body, so every processor the test builds resolves its presets folder
    // under this folder.
    void SetUp() override
    {
        // Kept so TearDown can put the variable back for the tests that follow.
        previous = std::getenv ("XDG_DATA_HOME");
        folder = nacre::test::temporaryDataFolder().getChildFile (
            juce::String ("state-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Deleted and then recreated, so files from an earlier run of the same test are gone.
        folder.deleteRecursively();
        folder.createDirectory();
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1); }

    // Uses the processor's own names, so it lands in the same presets folder the processor reads.
    static juce::File presetsFolder()
    {
        strata::SettingsStore store ("NACRE", "Velmora");
        return strata::Paths::getPresetsFolder (store);
    }

    juce::File folder;
    juce::String previous;
};

juce::MemoryBlock stateOf (OpalProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The same container the host keeps: magic number, length, the text's bytes and a terminator.
juce::MemoryBlock blobOfBytes (const std::string& bytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // writeInt stores little-endian, which matches the fuzz test's byte swap on big-endian
    // machines.
    out.writeInt ((int)0x21324356);
    // The length counts the terminator, so the text "<a/>" is stored with length 5.
    out.writeInt ((int)bytes.size() + 1);
    // Writes size() + 1 bytes, so the string's closing null byte is included.
    out.write (bytes.c_str(), bytes.size() + 1);
    return block;
}

juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    return blobOfBytes (xmlText.toStdString());
}

void randomise (OpalProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
    {
        float proportion = random.nextFloat();
        if (parameter->isDiscrete())
        {
            // A discrete parameter lands exactly on one of its steps, at k/(steps-1): with 5 steps
            // and k = 2 that is 0.5. jmax keeps steps at 2 or more, so the division is never by
            // zero.
            const int steps = juce::jmax (2, parameter->getNumSteps());
            proportion = (float)random.nextInt (steps) / (float)(steps - 1);
        }
        // Sets each value the way a host or editor change would, through the notifying setter.
        parameter->setValueNotifyingHost (proportion);
    }
}

// Every parameter inside its range, as the audio path reads them.
void expectAllInRange (OpalProcessor& processor, const juce::String& context)
{
    for (auto* parameter : processor.getParameters())
    {
        const float v = parameter->getValue();
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << parameter->getName (50) << " = " << v << " after " << context;
        // Choice and float parameters also hold a value of their own, which is checked against its
        // choice list or range as well.
        if (auto* choice = dynamic_cast<strata::StrataParameterChoice*> (parameter))
            EXPECT_TRUE (choice->getIndex() >= 0 && choice->getIndex() < choice->choices.size()) << context;
        if (auto* f = dynamic_cast<strata::StrataParameterFloat*> (parameter))
            EXPECT_TRUE (f->value.load() >= f->range.start && f->value.load() <= f->range.end) << context;
    }
}

bool playsFinite (OpalProcessor& processor)
{
    // Prepares at 48 kHz with 256-sample blocks, the size of the buffer below.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // One note-on at the first sample of the first block, then midi is cleared, so the later
    // blocks carry no events while the note keeps sounding.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    for (int b = 0; b < 4; ++b)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        // Stops at the first block that holds a NaN or infinity.
        if (!nacre::test::allFinite (buffer))
            return false;
    }
    return true;
}
} // namespace

TEST_F (OpalState, HostStateRoundTripIsExact)
{
    juce::Random random (7);
    OpalProcessor source;
    randomise (source, random);
    // A plain copy of the order, to compare with the target's order afterwards.
    const int order[4] = {3, 1, 0, 2};
    source.moduleOrder.store ({3, 1, 0, 2});
    // A path inside the presets folder, so the restore keeps it.
    const auto presetPath = presetsFolder().getChildFile ("Bass/Deep.vlp").getFullPathName();
    source.setCurrentPresetPath (presetPath);
    // Two names around an empty one, which read back below as three entries with an empty middle
    // one.
    source.setParameterLockText ("VCF Frequency||Volume");
    source.envelopePage = 1;
    source.page = 2;

    auto blob = stateOf (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int)blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "NACRE_SETTINGS");
    EXPECT_EQ (xml->getStringAttribute ("Version"), "1.2.1");
    // The LFO wave is written as the text of its choice, not as its index.
    EXPECT_EQ (xml->getStringAttribute ("LFOWave"), source.lfoWave->choices[source.lfoWave->getIndex()]);
    EXPECT_EQ (xml->getNumAttributes(), 83 + 1 + 4 + 4);

    OpalProcessor target;
    // setStateInformation returns nothing, so success is judged by the values compared below.
    target.setStateInformation (blob.getData(), (int)blob.getSize());
    for (int i = 0; i < source.getParameters().size(); ++i)
        EXPECT_EQ (target.getParameters()[i]->getValue(), source.getParameters()[i]->getValue())
            << source.getParameters()[i]->getName (50);
    for (auto* p : {source.vcfFrequency, source.volume, source.lfoRate, source.tune})
        EXPECT_EQ (target.getParameters()[source.getParameters().indexOf (p)]->getValue(), p->getValue());
    EXPECT_EQ (target.lfoWave->getIndex(), source.lfoWave->getIndex());
    EXPECT_EQ (target.dcoSaw->getValue(), source.dcoSaw->getValue());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (target.moduleOrder[i], order[i]);
    EXPECT_EQ (target.getCurrentPresetPath(), presetPath);
    EXPECT_EQ (target.getParameterLockText(), "VCF Frequency||Volume");
    EXPECT_EQ (target.getLockedParameterNames(), juce::StringArray ({"VCF Frequency", "", "Volume"}));
    EXPECT_EQ (target.envelopePage, 1);
    EXPECT_EQ (target.page, 2);
    EXPECT_FALSE (target.isSuspended());

    // From the first trip on, the state written again is the state read.
    const auto second = stateOf (target);
    OpalProcessor third;
    third.setStateInformation (second.getData(), (int)second.getSize());
    // Whole blobs are compared byte for byte, not parameter by parameter.
    EXPECT_EQ (stateOf (third), second);
}

TEST_F (OpalState, PresetFilesSaveAndLoadWithLocksAndBypassKept)
{
    juce::Random random (3);
    OpalProcessor source;
    randomise (source, random);
    source.moduleOrder.store ({2, 1, 0, 3});

    // Two folder levels that do not exist yet in the fresh folder, so the save must create them.
    const auto file = presetsFolder().getChildFile ("Leads/Sub folder/Bright.vlp");
    ASSERT_TRUE (source.savePresetFile (file).wasOk());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // Presets use CRLF line ends only and carry no lock list, so loading one leaves the target's
    // own locks in force.
    EXPECT_FALSE (text.contains ("ParameterLock"));

    OpalProcessor target;
    // The target gets bypass off and an unusual VCF value, to see which of them survive the load.
    target.bypass->setValueNotifyingHost (0.0f);
    target.vcfFrequency->setValueNotifyingHost (0.123f);
    // One display name and one attribute ID; only the display name locks anything.
    target.setLockedParameterNames ({"VCF Frequency", "VCFResonance"});
    target.loadPresetFile (file.getFullPathName());
    EXPECT_EQ (target.getCurrentPresetPath(), file.getFullPathName());
    EXPECT_FLOAT_EQ (target.vcfFrequency->getValue(), 0.123f) << "locked by its name";
    EXPECT_EQ (target.vcfResonance->getValue(), source.vcfResonance->getValue()) << "an ID locks nothing";
    EXPECT_EQ (target.bypass->getValue(), 0.0f) << "a preset never moves the bypass switch";
    EXPECT_EQ (target.volume->getValue(), source.volume->getValue());
    EXPECT_EQ (target.lfoWave->getIndex(), source.lfoWave->getIndex());
    EXPECT_EQ (target.moduleOrder[0], 2);
    EXPECT_EQ (target.moduleOrder[2], 0);

    // A path that is missing changes only the remembered path.
    const float before = target.volume->getValue();
    target.loadPresetFile (presetsFolder().getChildFile ("missing.vlp").getFullPathName());
    EXPECT_TRUE (target.getCurrentPresetPath().endsWith ("missing.vlp"));
    EXPECT_EQ (target.volume->getValue(), before);

    // A file that cannot be written reports failure, whoever runs it: a folder that is a file, and an
    // existing preset whose temporary file's name would pass the system's limit (the write then leaves
    // the old preset in place, which must not pass for the new one).
    const auto blocked = folder.getChildFile ("blocked");
    // A plain file stands where a folder is needed, so creating x.vlp under it must fail.
    blocked.replaceWithText ("a file");
    EXPECT_TRUE (source.savePresetFile (blocked.getChildFile ("x.vlp")).failed());
    // A failed save must leave nothing behind at the target path.
    EXPECT_FALSE (blocked.getChildFile ("x.vlp").exists());

    // 246 n's plus ".vlp" make a 250-character name. The copy to it succeeds, so only the longer
    // temporary name can make the save fail.
    const auto longName = presetsFolder().getChildFile (juce::String::repeatedString ("n", 246) + ".vlp");
    ASSERT_TRUE (file.copyFileTo (longName));
    // Moves Volume to the other side of 0.5, so the new preset would differ from the old file and
    // a leftover old file cannot pass for it.
    source.volume->setValueNotifyingHost (source.volume->getValue() < 0.5f ? 0.9f : 0.1f);
    EXPECT_TRUE (source.savePresetFile (longName).failed());
    EXPECT_EQ (longName.loadFileAsString(), text) << "the preset it tried to replace is intact";
}

TEST_F (OpalState, InitPresetGivesTheDefaults)
{
    // Written before the processor exists, because the Init preset is read during construction.
    presetsFolder()
        .getChildFile ("Init.vlp")
        .replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<NACRE_SETTINGS VCFFrequency=\"0.3\" LFOWave=\"SQUARE\" "
            "DCOPulse=\"0\" Bypass=\"0\" Module1=\"3\" Module3=\"1\"/>\r\n");

    OpalProcessor processor;
    EXPECT_FLOAT_EQ (processor.vcfFrequency->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (processor.vcfFrequency->getDefaultValue(), 0.3f);
    // The word SQUARE in the file is read as choice index 2.
    EXPECT_EQ (processor.lfoWave->getIndex(), 2);
    EXPECT_EQ (processor.lfoWave->getDefaultValue(), processor.lfoWave->getValue());
    EXPECT_EQ (processor.dcoPulse->getDefaultValue(), 0.0f);
    EXPECT_EQ (processor.bypass->getValue(), 1.0f) << "the Init preset leaves the bypass on";
    // Module1=3 and Module3=1 swap two slots of the default order; the result is still each effect
    // once, so it is kept.
    EXPECT_EQ (processor.moduleOrder[1], 3);
    EXPECT_EQ (processor.getCurrentPresetPath(), presetsFolder().getChildFile ("Init.vlp").getFullPathName());

    // A later preset without the attribute falls back to the Init value.
    const auto file = presetsFolder().getChildFile ("Sparse.vlp");
    file.replaceWithText ("<NACRE_SETTINGS Volume=\"0.9\"/>");
    processor.vcfFrequency->setValueNotifyingHost (0.8f);
    processor.loadPresetFile (file.getFullPathName());
    // The attribute missing from Sparse.vlp takes the Init value 0.3, not the built-in default and
    // not the 0.8 just set.
    EXPECT_FLOAT_EQ (processor.vcfFrequency->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (processor.volume->getValue(), 0.9f);
}

TEST_F (OpalState, AnInitPresetThatCannotBeAppliedGivesTheBuiltInDefaults)
{
    // Built before any Init.vlp exists in this test's folder, so it holds the built-in values and
    // defaults.
    OpalProcessor reference;
    // A wrong root tag, an empty file, and two texts that contain _SETTINGS but are no usable
    // element. None may change any value or default.
    for (const char* text :
         {"<OTHER_SETTINGS VCFFrequency=\"0.3\"/>", "", "junk _SETTINGS junk", "<?xml version=\"1.0\"?> _SETTINGS"})
    {
        presetsFolder().getChildFile ("Init.vlp").replaceWithText (text);
        OpalProcessor processor;
        for (int i = 0; i < reference.getParameters().size(); ++i)
        {
            EXPECT_EQ (processor.getParameters()[i]->getValue(), reference.getParameters()[i]->getValue()) << text;
            EXPECT_EQ (processor.getParameters()[i]->getDefaultValue(),
                       reference.getParameters()[i]->getDefaultValue());
        }
        EXPECT_FALSE (processor.isSuspended());
    }
}

TEST_F (OpalState, ForeignAndOlderElementsAndOddValues)
{
    OpalProcessor processor;
    // Read before any case runs; cases expect this value wherever a number cannot be used.
    const float defaultVolume = processor.volume->getDefaultValue();
    struct Case
    {
        juce::String xml;
        std::function<void (OpalProcessor&)> check;
    };
    const Case cases[] = {
        {"<OPAL_SETTINGS LFOWave=\"SAW UP\" VCFEnvelopeMode=\"INVERT\" Volume=\"abc\"/>",
         [] (OpalProcessor& p)
         {
             // The older tag is still read: SAW UP gives choice 3, INVERT gives 0, and the
             // non-number "abc" gives 0 rather than the default.
             EXPECT_EQ (p.lfoWave->getIndex(), 3);
             EXPECT_EQ (p.vcfEnvelopeMode->getValue(), 0.0f);
             EXPECT_EQ (p.volume->getValue(), 0.0f);
         }},
        {"<nacre_settings LFOWave=\"saw up\" Volume=\"inf\" Module1=\"7\" Version=\"0.9\"/>",
         [defaultVolume] (OpalProcessor& p)
         {
             // With a lowercase tag the values are still applied, but the lowercase choice text
             // gives index 0 and "inf" gives the default volume.
             EXPECT_EQ (p.lfoWave->getIndex(), 0);
             EXPECT_EQ (p.volume->getValue(), defaultVolume);
             EXPECT_EQ (p.moduleOrder[1], 1) << "an unknown effect id gives the default order";
             EXPECT_EQ (p.moduleOrder[2], 2);
         }},
        {"<NACRE_SETTINGS Volume=\"1e300\" DCOSaw=\"1e30\" DriveEnable=\"-5\" VCFFrequency=\"nan\"/>",
         [defaultVolume] (OpalProcessor& p)
         {
             // 1e300 and nan give the default, while 1e30 and -5 are finite and are clamped to the
             // ends of 0..1.
             EXPECT_EQ (p.volume->getValue(), defaultVolume);
             EXPECT_EQ (p.dcoSaw->getValue(), 1.0f);
             EXPECT_EQ (p.driveEnable->getValue(), 0.0f);
             EXPECT_EQ (p.vcfFrequency->getValue(), p.vcfFrequency->getDefaultValue());
         }},
    };
    for (const auto& c : cases)
    {
        // Volume and order are moved away from their defaults before each case, so a case that
        // left them untouched would fail.
        processor.volume->setValueNotifyingHost (0.77f);
        processor.moduleOrder.store (ModuleOrder::defaultOrder);
        auto blob = blobOf (c.xml);
        processor.setStateInformation (blob.getData(), (int)blob.getSize());
        c.check (processor);
        EXPECT_FALSE (processor.isSuspended());
    }
}

TEST_F (OpalState, VersionIsReadBackAndOlderStatesGoThroughTheMigration)
{
    using V = OpalProcessor::StateVersion;
    // Up to three dotted numbers are read, with surrounding spaces and a dash suffix allowed. An
    // empty text, a word, an empty part, a fourth part or a part too large for an int all read as
    // 0.0.0.
    const std::pair<const char*, V> versions[] = {
        {"1.2.1", {1, 2, 1}}, {"1.10", {1, 10, 0}},   {" 2.0.0-rc1 ", {2, 0, 0}},
        {"0.9", {0, 9, 0}},   {"", {0, 0, 0}},        {"abc", {0, 0, 0}},
        {"1..2", {0, 0, 0}},  {"1.2.3.4", {0, 0, 0}}, {"99999999999", {0, 0, 0}},
    };
    for (const auto& [text, expected] : versions)
    {
        juce::XmlElement state ("NACRE_SETTINGS");
        state.setAttribute ("Version", text);
        EXPECT_EQ (OpalProcessor::readStateVersion (state), expected) << text;
    }
    // Parts compare as numbers, not text, so 1.9.9 is older than 1.10.0.
    EXPECT_LT ((V{1, 9, 9}), (V{1, 10, 0}));

    OpalProcessor processor;
    const auto written = processor.createStateXml();
    EXPECT_EQ (OpalProcessor::readStateVersion (written), (V{1, 2, 1}));

    // An older state, or one without a version, comes out in this version's terms; this version's own
    // and a newer one are read as they stand. No step changes any other attribute yet.
    const auto withoutVersion = [] (juce::XmlElement state)
    {
        state.removeAttribute ("Version");
        return state;
    };
    // The written state without its version, the reference every migrated state is compared with.
    const auto unversioned = withoutVersion (written);
    for (const juce::String version : {"0.9", "", "1.2.1", "7.0"})
    {
        auto state = unversioned;
        if (version.isNotEmpty())
            state.setAttribute ("Version", version);
        const auto migrated = OpalProcessor::migrateState (state);
        // 0.9 and a missing version count as older than 1.2.1 and take the current version; 1.2.1
        // and 7.0 keep theirs.
        const bool older = OpalProcessor::readStateVersion (state) < V{1, 2, 1};
        EXPECT_EQ (migrated.getStringAttribute ("Version"), older ? "1.2.1" : version) << version;
        // Comparing without Version shows the migration touched no other attribute.
        EXPECT_TRUE (withoutVersion (migrated).isEquivalentTo (&unversioned, false)) << version;
    }
}

// What a host hands back is refused whole when it is not a state of this product that can be read
// safely: nothing at all changes, and the restore says so.
TEST_F (OpalState, RefusedHostStatesRestoreNothing)
{
    OpalProcessor source;
    source.volume->setValueNotifyingHost (0.9f);
    // A valid state from another processor, used at the end to show that a good blob is still
    // accepted.
    const auto valid = stateOf (source);

    juce::MemoryBlock noise (1000);
    // A fixed seed gives the same random bytes on every run.
    juce::Random (11).fillBitsRandomly (noise.getData(), noise.getSize());

    // A state text whose last byte opens a UTF-8 sequence: JUCE's string stepping went past its end.
    const auto cutInsideUtf8 = blobOfBytes ("<NACRE_SETTINGS Volume=\"0.3\" Preset=\"Init\"/\xe7");

    const std::vector<std::pair<const char*, juce::MemoryBlock>> refused = {
        {"empty", {}},
        {"half a state", juce::MemoryBlock (valid.getData(), valid.getSize() / 2)},
        {"random bytes", noise},
        {"foreign tag", blobOf ("<NACRE_SETTINGSX Volume=\"0.3\" Page=\"3\" Preset=\"Init\"/>")},
        {"not XML", blobOf ("Volume=0.3")},
        {"ends inside a UTF-8 sequence", cutInsideUtf8},
        // Made JUCE's XML parser loop for ever.
        {"stray UTF-8 bytes in a value",
         blobOfBytes ("<NACRE_SETTINGS Volume=\"0.3\" LFORate=\"1\xbb\xa6\" Page=\"3\"/>")},
        // Also made JUCE's XML parser loop for ever.
        {"processing instruction before text", blobOf ("<NACRE_SETTINGS Volume=\"0.3\"><?x?>text</NACRE_SETTINGS>")},
        {"nested deeper than a state", blobOf (juce::String::repeatedString ("<NACRE_SETTINGS>", 100))},
        {"document type", blobOf ("<!DOCTYPE x [<!ENTITY v \"0.3\">]><NACRE_SETTINGS Volume=\"&v;\"/>")},
    };

    OpalProcessor processor;
    // Each field a restore could touch is set away from its default, so any partial restore would
    // change the blob compared below.
    processor.volume->setValueNotifyingHost (0.42f);
    processor.moduleOrder.store ({3, 1, 2, 0});
    processor.setParameterLockText ("Volume");
    processor.page = 1;
    processor.setCurrentPresetPath ("Init");
    const auto before = stateOf (processor);

    for (const auto& [name, blob] : refused)
    {
        // The whole blob is compared after each refusal, so a change to any field is caught.
        EXPECT_FALSE (processor.restoreState (blob.getData(), (int)blob.getSize())) << name;
        EXPECT_EQ (stateOf (processor), before) << name;
        EXPECT_EQ (processor.getLockedParameterNames(), juce::StringArray ({"Volume"})) << name;
        EXPECT_FALSE (processor.isSuspended()) << name;
    }
    // A null pointer with a size, and a negative size, are refused as well.
    EXPECT_FALSE (processor.restoreState (nullptr, 100));
    EXPECT_FALSE (processor.restoreState (valid.getData(), -1));

    // After all the refusals, the same processor still accepts a valid state.
    EXPECT_TRUE (processor.restoreState (valid.getData(), (int)valid.getSize()));
    EXPECT_FLOAT_EQ (processor.volume->getValue(), 0.9f);
}

// A number with an exponent of many digits overflowed a signed integer in JUCE's reader; it is a
// number beyond any float and so gives the default, like "1e300".
TEST_F (OpalState, NumbersWithHugeExponentsGiveTheDefault)
{
    OpalProcessor processor;
    processor.lfoRate->setValueNotifyingHost (0.9f);
    processor.volume->setValueNotifyingHost (0.9f);
    // Exponents with many digits, a page number too large for an int, and the lowest int as an
    // effect id.
    auto blob = blobOf ("<NACRE_SETTINGS LFORate=\"5e9999999999\" Volume=\"5e-9999999999\" "
                        "Page=\"99999999999\" Module2=\"-2147483648\"/>");
    EXPECT_TRUE (processor.restoreState (blob.getData(), (int)blob.getSize()));
    // 5e9999999999 lies beyond any float and gives the default, while 5e-9999999999 is so small it
    // reads as 0 for Volume.
    EXPECT_EQ (processor.lfoRate->getValue(), processor.lfoRate->getDefaultValue());
    EXPECT_EQ (processor.volume->getValue(), 0.0f);
    // A page number too large for an int is clamped to the largest int, not wrapped round.
    EXPECT_EQ (processor.page, std::numeric_limits<int>::max());
    // The lowest int is no effect id, so the default order holds and slot 2 keeps effect 2.
    EXPECT_EQ (processor.moduleOrder[2], 2);
}

// The effect order of a host state or a preset holds each effect once; any other stored order gives
// the default one, so no effect goes missing from the chain.
TEST_F (OpalState, ModuleOrderThatIsNotEachEffectOnceGivesTheDefault)
{
    // Slots missing from the text are filled from the default order. So Module0=1 with Module1=0
    // gives 1, 0, 2, 3, while Module2=3 alone gives 3 twice and falls back to the default. So do a
    // duplicate, an id of 4 and -1.
    const struct
    {
        const char* attributes;
        int order[4];
    } cases[]{
        {"Module0=\"3\" Module1=\"2\" Module2=\"1\" Module3=\"0\"", {3, 2, 1, 0}},
        {"Module0=\"1\" Module1=\"0\"", {1, 0, 2, 3}},
        {"", {0, 1, 2, 3}},
        {"Module0=\"0\" Module1=\"0\" Module2=\"1\" Module3=\"2\"", {0, 1, 2, 3}},
        {"Module0=\"3\" Module1=\"2\" Module2=\"1\" Module3=\"4\"", {0, 1, 2, 3}},
        {"Module0=\"-1\" Module1=\"0\" Module2=\"1\" Module3=\"2\"", {0, 1, 2, 3}},
        {"Module2=\"3\"", {0, 1, 2, 3}},
    };
    const auto preset = presetsFolder().getChildFile ("Order.vlp");
    for (const auto& c : cases)
        for (const bool fromPreset : {false, true})
        {
            // Labels every failure below with the case and with the source it came through.
            SCOPED_TRACE (juce::String (c.attributes) + (fromPreset ? " from a preset" : " from the host"));
            OpalProcessor processor;
            // A non-default starting order shows that missing slots come from the default order,
            // not from the order held before.
            processor.moduleOrder.store ({2, 3, 0, 1});
            const juce::String xml = "<NACRE_SETTINGS " + juce::String (c.attributes) + "/>";
            if (fromPreset)
            {
                preset.replaceWithText (xml);
                processor.loadPresetFile (preset.getFullPathName());
            }
            else
            {
                auto blob = blobOf (xml);
                ASSERT_TRUE (processor.restoreState (blob.getData(), (int)blob.getSize()));
            }
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ (processor.moduleOrder[i], c.order[i]) << "slot " << i;
        }
}

// A preset's first 4096 bytes may end inside a UTF-8 sequence; the marker search must not step past it.
TEST_F (OpalState, PresetMarkerSearchStopsAtTheEndOfItsBytes)
{
    const auto file = presetsFolder().getChildFile ("Long.vlp");
    juce::MemoryBlock content;
    // 33 bytes of opening, then a's up to 4095 bytes, so the first 4096 bytes end on the lead byte
    // of the two-byte sequence and its second byte lies beyond them.
    content.append ("<NACRE_SETTINGS Volume=\"0.25\" X=\"", 33);
    while (content.getSize() < 4095)
        content.append ("a", 1);
    content.append ("\xc3\xa9\"/>", 5);
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

    OpalProcessor processor;
    processor.loadPresetFile (file.getFullPathName());
    // Reading the value shows the file was still parsed whole.
    EXPECT_FLOAT_EQ (processor.volume->getValue(), 0.25f);
}

TEST_F (OpalState, StoredPresetPathMustLieInsideThePresetsFolder)
{
    OpalProcessor processor;
    const auto inside = presetsFolder().getChildFile ("Pads/Warm.vlp").getFullPathName();
    // A valid path stored first; each refused path must leave it in place.
    processor.setCurrentPresetPath (inside);

    // An absolute path elsewhere, a path that climbs out with "..", a relative path, and the
    // test's data folder itself.
    for (const juce::String& outside :
         {juce::String ("/etc/passwd"), presetsFolder().getFullPathName() + "/../../x.vlp",
          juce::String ("relative/path.vlp"), folder.getFullPathName()})
    {
        auto blob = blobOf ("<NACRE_SETTINGS Preset=\"" + outside + "\"/>");
        processor.setStateInformation (blob.getData(), (int)blob.getSize());
        EXPECT_EQ (processor.getCurrentPresetPath(), inside) << outside;
    }
}

TEST_F (OpalState, HostReadsThePresetPathWhileTheEditorWritesIt)
{
    // The host saves the state on a thread of its own while the editor saves or loads presets.
    OpalProcessor processor;
    const juce::String paths[]{presetsFolder().getChildFile ("A.vlp").getFullPathName(),
                               presetsFolder().getChildFile ("Pads/A much longer preset name.vlp").getFullPathName()};
    std::atomic<bool> stop{false};
    // stop ends the writer, and writes counts its stores, so the reader can wait until the writer
    // has made enough of them.
    std::atomic<int> writes{0};
    std::thread writer (
        [&]
        {
            for (int i = 0; !stop; ++i)
            {
                // Alternates a short path and a long one, so a torn read would show up as a mix of
                // the two.
                processor.setCurrentPresetPath (paths[i & 1]);
                ++writes;
            }
        });
    // The host goes on saving until the editor has written a while too, however the two threads
    // are scheduled.
    for (int i = 0; i < 2000 || writes.load() < 2000; ++i)
    {
        const auto saved =
            juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (stateOf (processor).getData()) + 8));
        const auto preset = saved != nullptr ? saved->getStringAttribute ("Preset") : juce::String ("unreadable");
        // Every saved state must hold one of the two paths whole, or Init.
        EXPECT_TRUE (preset == paths[0] || preset == paths[1] || preset == "Init") << preset;
    }
    stop = true;
    // join waits for the writer, whose lambda still refers to the processor and the paths.
    writer.join();
}

TEST_F (OpalState, ClipboardCopyAndPasteThroughASeam)
{
    juce::String clipboard;
    juce::Random random (5);
    OpalProcessor source, target;
    for (auto* p : {&source, &target})
        p->clipboard = {[&] (const juce::String& text) { clipboard = text; }, [&] { return clipboard; }};

    randomise (source, random);
    // Bypass on in the source; unlike a preset load, the paste carries every parameter across,
    // bypass included.
    source.bypass->setValueNotifyingHost (1.0f);
    source.copyPresetToClipboard();
    EXPECT_TRUE (clipboard.startsWith ("<?xml"));
    EXPECT_TRUE (clipboard.contains ("NACRE_SETTINGS"));

    // A lock set before pasting, which the paste then ignores.
    target.setLockedParameterNames ({"Volume"});
    target.pastePresetFromClipboard();
    for (int i = 0; i < source.getParameters().size(); ++i)
        EXPECT_EQ (target.getParameters()[i]->getValue(), source.getParameters()[i]->getValue()) << "locks do not hold";

    clipboard = "this is not XML";
    target.volume->setValueNotifyingHost (0.2f);
    // Text that is not XML leaves Volume at 0.2 and the processor not suspended.
    target.pastePresetFromClipboard();
    EXPECT_FLOAT_EQ (target.volume->getValue(), 0.2f);
    EXPECT_FALSE (target.isSuspended());
}

TEST_F (OpalState, FuzzedStateBlobsLeaveAWorkingProcessor)
{
    OpalProcessor source;
    auto valid = stateOf (source);
    juce::Random random (99);
    OpalProcessor processor;

    std::vector<juce::MemoryBlock> blobs;
    // Cuts of a valid blob: empty, 4 bytes inside the 8-byte header, 9 bytes just past it, and two
    // cuts into the text.
    for (size_t length : {(size_t)0, (size_t)4, (size_t)9, (size_t)40, valid.getSize() / 2, valid.getSize() - 3})
        blobs.emplace_back (valid.getData(), length);
    for (int n = 0; n < 20; ++n)
    {
        juce::MemoryBlock noise ((size_t)random.nextInt (2000) + 1);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        // Every other noise blob longer than 8 bytes gets the real magic number and a length below
        // 2^20 (1048576), so it gets past the header check and reaches the text.
        if (n % 2 == 0 && noise.getSize() > 8)
        {
            *static_cast<juce::uint32*> (noise.getData()) = juce::ByteOrder::swapIfBigEndian ((juce::uint32)0x21324356);
            *(static_cast<juce::uint32*> (noise.getData()) + 1) = (juce::uint32)random.nextInt (1 << 20);
        }
        blobs.push_back (noise);
    }

    juce::String huge;
    // Numbers and names a hundred thousand characters long, repeated attributes, and values beyond
    // every range, all in one element.
    huge << "<NACRE_SETTINGS Volume=\"" << juce::String::repeatedString ("9", 100000) << "\" VCFFrequency=\"-inf\" "
         << "LFOWave=\"" << juce::String::repeatedString ("x", 100000) << "\" Volume=\"0.1\" Volume=\"nan\" "
         << "Bypass=\"1e38\" Module0=\"-2147483648\" Module3=\"99999999999\"/>";
    blobs.push_back (blobOf (huge));
    blobs.push_back (blobOf ("<NACRE_SETTINGS/>"));
    blobs.push_back (blobOf ("<NACRE_SETTINGS Volume=\"0.5\"><child/><child><x/></child></NACRE_SETTINGS>"));
    // 200000 levels of nesting under a foreign tag.
    blobs.push_back (
        blobOf (juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000)));
    // The right tag opened 1000 times and never closed.
    blobs.push_back (blobOf (juce::String::repeatedString ("<NACRE_SETTINGS ", 1000)));

    for (size_t i = 0; i < blobs.size(); ++i)
    {
        processor.setStateInformation (blobs[i].getData(), (int)blobs[i].getSize());
        expectAllInRange (processor, "blob " + juce::String ((int)i));
        EXPECT_FALSE (processor.isSuspended());
    }
    // Two bad calls right before the play check, which must still give finite output after
    // everything above.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (valid.getData(), -1);
    EXPECT_TRUE (playsFinite (processor));
}
