/*
 * Tests MidiLearnMap against a small processor with four parameters. Loading keeps only valid
 * bindings and rewrites the file when it drops or normalises an entry. A missing or unreadable
 * file leaves both bindings and file as they were. assign, remove and learn keep at most one
 * parameter per controller, and the real processor loads the file when it is built. Each test
 * builds a Fixture, which tells the map the parameter count before anything else runs.
 * expectInverseTables checks that controllerByParameter and parameterByController stay mirror
 * images after every step.
 */
#include "core/OpalProcessor.h"
#include "editor/commands/MidiLearnMap.h"
#include "strata/services/Paths.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{
// A parameter that is not a ranged one: the map names it by its name without spaces.
class PlainParameter : public juce::AudioProcessorParameter
{
public:
    float getValue() const override { return 0.0f; }
    void setValue (float) override {}
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int maximumLength) const override
    {
        // substring honours maximumLength, so a short limit gets a prefix of "Mod Wheel" rather
        // than the whole name; the load case "a plain parameter by name" binds this parameter,
        // index 3, through the attribute ModWheel.
        return juce::String ("Mod Wheel").substring (0, maximumLength);
    }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String&) const override { return 0.0f; }
};

// Four parameters: LFO Rate, VCF Frequency, VCF Resonance and the plain Mod Wheel.
class FixtureProcessor : public nacre::test::TestProcessor
{
public:
    FixtureProcessor() : TestProcessor ({})
    {
        // Each ID is the name with spaces removed, e.g. "VCF Frequency" becomes "VCFFrequency",
        // which is the attribute name the learn file uses; the order added gives LFORate index 0,
        // VCFFrequency 1 and VCFResonance 2.
        for (auto* name : {"LFO Rate", "VCF Frequency", "VCF Resonance"})
            addParameter (
                new juce::AudioParameterFloat (juce::String (name).removeCharacters (" "), name, 0.0f, 1.0f, 0.5f));
        addParameter (new PlainParameter());
    }
};

struct Fixture
{
    // The map is told the processor's parameter count (four) here, before any test loads, assigns
    // or learns.
    Fixture() { map.resetParameterCount (processor.getParameters().size()); }

    // The path comes from the map's own settings, so the test reads and writes exactly the file
    // the map does.
    juce::File file() const { return juce::File (strata::Paths::getMidiLearnFile (map.settings)); }

    // Parameter index to controller, for the bound parameters only.
    std::map<int, int> bindings() const
    {
        std::map<int, int> result;
        // A negative entry means the parameter is unbound; skipping those lets a test compare
        // against a map that lists only real bindings.
        for (size_t p = 0; p < map.controllerByParameter.size(); ++p)
            if (map.controllerByParameter[p] >= 0)
                result[(int)p] = map.controllerByParameter[p];
        return result;
    }

    // Every binding seen from the controller side agrees with the parameter side.
    void expectInverseTables() const
    {
        // Walks the controller table, and then the collected bindings, so a stale entry on either
        // side fails.
        for (int c = 0; c < MidiLearnMap::numControllers; ++c)
        {
            const int p = map.parameterByController[c];
            if (p >= 0)
                EXPECT_EQ (map.controllerByParameter[(size_t)p], c);
        }
        for (const auto& [p, c] : bindings())
            EXPECT_EQ (map.parameterByController[c], p);
    }

    FixtureProcessor processor;
    // Declared after processor, so the processor is fully built when its address is handed to the
    // map.
    MidiLearnMap map{&processor};
};

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    return juce::parseXML (file.loadFileAsString());
}
} // namespace

TEST (MidiLearnMap, LoadTakesWhatIsValidAndRewritesTheFile)
{
    struct Case
    {
        const char* what;
        const char* text;
        std::map<int, int> bindings;
        const char* rewritten; // attributes of the rewritten file, or null when it must stay untouched
    };
    // Each case traces one rule: with both names on 74 only VCFFrequency (index 1) keeps it; 200
    // is dropped; "abc" reads as 0; " 3" reads as 3 and is rewritten without the space. Note null
    // against empty: a file with only a negative entry stays as written, but two overflowing
    // numbers still force a rewrite with no attributes.
    const Case cases[] = {
        {"a later parameter takes the controller",
         R"(<NACRE_MidiLearn LFORate="74" VCFFrequency="74"/>)",
         {{1, 74}},
         R"(VCFFrequency="74")"},
        {"128 and above clear", R"(<NACRE_MidiLearn VCFResonance="200" LFORate="1"/>)", {{0, 1}}, R"(LFORate="1")"},
        {"negative only: nothing bound, nothing written", R"(<NACRE_MidiLearn VCFResonance="-3"/>)", {}, nullptr},
        {"not a number binds controller 0",
         R"(<NACRE_MidiLearn VCFResonance="abc"/>)",
         {{2, 0}},
         R"(VCFResonance="0")"},
        {"unknown names vanish", R"(<NACRE_MidiLearn Bogus="5" VCFFrequency=" 3"/>)", {{1, 3}}, R"(VCFFrequency="3")"},
        {"overflowing numbers", R"(<NACRE_MidiLearn LFORate="4294967370" VCFFrequency="-2147483648"/>)", {}, ""},
        {"any root tag; a plain parameter by name", R"(<Other ModWheel="7"/>)", {{3, 7}}, R"(ModWheel="7")"},
    };

    for (const auto& c : cases)
    {
        Fixture fixture;
        fixture.file().replaceWithText (c.text);
        const auto before = fixture.file().loadFileAsString();

        EXPECT_TRUE (fixture.map.load()) << c.what;
        EXPECT_EQ (fixture.bindings(), c.bindings) << c.what;
        fixture.expectInverseTables();
        // changed must be set exactly when a rewrite is expected, so a load that changes nothing
        // does not mark the map dirty.
        EXPECT_EQ (fixture.map.changed.load(), c.rewritten != nullptr) << c.what;

        if (c.rewritten == nullptr)
        {
            EXPECT_EQ (fixture.file().loadFileAsString(), before) << c.what;
            continue;
        }
        const auto text = fixture.file().loadFileAsString();
        EXPECT_TRUE (text.contains ("\r\n")) << c.what;
        const auto xml = readFile (fixture.file());
        ASSERT_NE (xml, nullptr) << c.what;
        EXPECT_EQ (xml->getTagName(), "NACRE_MidiLearn") << c.what;
        const auto expected = juce::parseXML (juce::String ("<NACRE_MidiLearn ") + c.rewritten + "/>");
        // Passing false makes attribute order count, so the rewritten file must list the bindings
        // in the expected order.
        EXPECT_TRUE (xml->isEquivalentTo (expected.get(), false)) << c.what << ": " << text;
    }
}

TEST (MidiLearnMap, MissingOrUnreadableFilesChangeNothing)
{
    Fixture fixture;
    // A known binding and a cleared flag make any effect of a failed load visible below.
    fixture.map.assign (1, 20);
    fixture.map.changed = false;

    fixture.file().deleteFile();
    // With no file, load fails and must not create one.
    EXPECT_FALSE (fixture.map.load());
    EXPECT_FALSE (fixture.file().exists());

    // 100000 nested elements, a value cut off by invalid UTF-8 bytes, and a self-referencing
    // entity must each make load fail. The earlier binding, the flag and the file's text must all
    // survive unchanged.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a x='>'>";
    const char invalidUtf8[] = "<NACRE_MidiLearn LFORate=\"\xff\xfe";
    for (const auto& text : {juce::String ("not xml"), juce::String (deep), juce::String (invalidUtf8),
                             juce::String ("<!DOCTYPE x [<!ENTITY e \"&e;&e;\">]><x LFORate=\"&e;\"/>")})
    {
        fixture.file().replaceWithText (text);
        EXPECT_FALSE (fixture.map.load());
        EXPECT_EQ (fixture.bindings(), (std::map<int, int>{{1, 20}}));
        EXPECT_FALSE (fixture.map.changed.load());
        EXPECT_EQ (fixture.file().loadFileAsString(), text);
    }
    fixture.file().deleteFile();
}

TEST (MidiLearnMap, AssignRemoveAndLearnKeepOneParameterPerController)
{
    Fixture fixture;
    auto& map = fixture.map;

    // Giving controller 20 to parameter 1 takes it away from parameter 0, and the map writes the
    // file straight away with that single attribute.
    map.assign (0, 20);
    map.assign (1, 20);
    EXPECT_EQ (fixture.bindings(), (std::map<int, int>{{1, 20}}));
    EXPECT_EQ (map.parameterOf (20), 1);
    fixture.expectInverseTables();
    auto xml = readFile (fixture.file());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getIntAttribute ("VCFFrequency", -1), 20);

    // A parameter's new controller frees its old one.
    map.assign (1, 21);
    EXPECT_EQ (map.parameterOf (20), -1);
    EXPECT_EQ (map.parameterOf (21), 1);

    // Removing an unbound parameter still marks and rewrites.
    fixture.file().deleteFile();
    map.changed = false;
    // Removing an unbound parameter still sets changed and recreates the deleted file.
    map.remove (2);
    EXPECT_TRUE (map.changed.load());
    EXPECT_TRUE (fixture.file().existsAsFile());

    map.remove (1);
    EXPECT_EQ (map.parameterOf (21), -1);
    EXPECT_TRUE (fixture.bindings().empty());
    xml = readFile (fixture.file());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0);

    // Learning binds the target once and writes nothing.
    fixture.file().deleteFile();
    // The pointer is resolved to its index in this processor, here 2.
    map.setLearnTarget (fixture.processor.getParameters()[2]);
    EXPECT_EQ (map.pendingLearnParameter.load(), 2);
    // The first controller consumes the pending target, so a second learn returns false and binds
    // nothing.
    EXPECT_TRUE (map.learn (30));
    EXPECT_FALSE (map.learn (31));
    EXPECT_EQ (fixture.bindings(), (std::map<int, int>{{2, 30}}));
    EXPECT_FALSE (fixture.file().exists());

    FixtureProcessor other;
    // A parameter from another processor is not found and leaves no target; passing nullptr clears
    // one that was set.
    map.setLearnTarget (other.getParameters()[0]);
    EXPECT_EQ (map.pendingLearnParameter.load(), -1);
    map.setLearnTarget (fixture.processor.getParameters()[0]);
    map.setLearnTarget (nullptr);
    EXPECT_EQ (map.pendingLearnParameter.load(), -1);
    // Controllers outside 0 to 127 report no parameter.
    EXPECT_EQ (map.parameterOf (128), -1);
    EXPECT_EQ (map.parameterOf (-1), -1);
}

TEST (MidiLearnMap, ProcessorLoadsTheFileAtConstruction)
{
    strata::SettingsStore store ("NACRE", "Velmora");
    const juce::File file (strata::Paths::getMidiLearnFile (store));
    // The real processor's learn file is seeded with a duplicate controller, an out-of-range value
    // and an unknown name.
    file.replaceWithText (R"(<NACRE_MidiLearn LFORate="74" VCFFrequency="74" VCFResonance="200" Nonsense="3"/>)");

    OpalProcessor processor;
    const auto& map = processor.midiLearn;
    const int lfoRate = processor.getParameters().indexOf (processor.lfoRate);
    const int frequency = processor.getParameters().indexOf (processor.vcfFrequency);
    // Pins the real processor's parameter order, on which the expected indices depend.
    EXPECT_EQ (lfoRate, 0);
    EXPECT_EQ (frequency, 17);
    EXPECT_EQ (map.parameterOf (74), frequency);
    EXPECT_EQ (map.controllerByParameter[(size_t)lfoRate], -1);
    // Construction's load dropped entries, so the map is marked changed and the file now holds
    // only VCFFrequency="74".
    EXPECT_TRUE (map.changed.load());

    const auto xml = readFile (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getIntAttribute ("VCFFrequency", -1), 74);
    // Removed so later runs do not start from this file.
    file.deleteFile();
}
