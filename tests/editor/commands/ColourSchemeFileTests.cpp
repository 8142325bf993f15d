/*
 * Checks the colour-scheme reader and writer on their own. fromText turns XML text into five
 * schemes of eleven colours, fills unlisted slots from the fallback scheme and clamps the current
 * index; on unreadable text it fails and gives five fallback schemes. normalise shapes a set
 * before toText writes it, and the written text must read back to the same set. holdsSchemes
 * judges an already parsed document for import.
 */
#include "editor/commands/ColourSchemeFile.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
using ColourSchemeFile::SchemeSet;

juce::uint32 argb (const SchemeSet& schemes, int scheme, int slot)
{
    return schemes[scheme][slot].getARGB();
}

// A file whose scheme 0 is listed by the given Color elements.
juce::String fileWithScheme0 (const juce::String& colours, const juce::String& rootAttributes = {})
{
    // rootAttributes is pasted raw into the start tag, so callers pass whole attribute text such
    // as current="7".
    return "<NACRE_sectionColors " + rootAttributes + "><Scheme slot=\"0\">" + colours +
           "</Scheme></NACRE_sectionColors>";
}
} // namespace

TEST (ColourSchemeFile, DefaultAndFallbackColours)
{
    const auto defaults = ColourSchemeFile::defaultSchemes();
    ASSERT_EQ (defaults.size(), 5);
    for (auto& scheme : defaults)
        EXPECT_EQ (scheme.size(), 11);
    EXPECT_EQ (argb (defaults, 0, 0), 0xff823d3du);
    EXPECT_EQ (argb (defaults, 0, 6), 0xff823d3du);
    EXPECT_EQ (argb (defaults, 1, 5), 0xff328f5eu);
    EXPECT_EQ (argb (defaults, 2, 10), 0xffde5259u);
    EXPECT_EQ (argb (defaults, 3, 8), 0xffcecbbbu);
    EXPECT_EQ (argb (defaults, 4, 0), 0xff2f4e6bu);
    EXPECT_EQ (argb (defaults, 4, 8), 0xff3665aeu);

    // The fallback is not default scheme 0: they differ in slots 5 to 8 only.
    const auto fallback = ColourSchemeFile::fallbackScheme();
    ASSERT_EQ (fallback.size(), 11);
    for (int slot = 0; slot < 11; ++slot)
        EXPECT_EQ (fallback[slot] != defaults[0][slot], slot >= 5 && slot <= 8) << slot;
}

TEST (ColourSchemeFile, ReaderTakesWhatFitsAndSkipsTheRest)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int scheme, slot;
        juce::uint32 expected;
    };
    // Expected values for slots no case sets, from the fallback scheme. Slot 0's value,
    // 0xff823d3d, is written inline below.
    const juce::uint32 fallback5 = 0xff823d3d, fallback11th = 0xffcecbbb;
    // Values are read as hex, with other characters skipped and only the last eight digits kept:
    // "0xff-82 3d:3e" and "0x1234ff823d3e" both give ff823d3e, and six digits leave alpha at zero.
    // Out-of-range slots and schemes are dropped, not clamped, so index 11 leaves slot 10 at its
    // fallback.
    const Case cases[] = {
        {"listed colour", fileWithScheme0 (R"(<Color i="5" value="0x12345678"/>)"), 0, 5, 0x12345678},
        {"unlisted slot keeps the fallback", fileWithScheme0 (R"(<Color i="4" value="0x12345678"/>)"), 0, 5, fallback5},
        {"no prefix", fileWithScheme0 (R"(<Color i="5" value="ff00ff00"/>)"), 0, 5, 0xff00ff00},
        {"upper-case prefix and digits", fileWithScheme0 (R"(<Color i="5" value="0XFF823D3E"/>)"), 0, 5, 0xff823d3e},
        {"six digits are transparent", fileWithScheme0 (R"(<Color i="5" value="0x823d3e"/>)"), 0, 5, 0x00823d3e},
        {"other characters skipped", fileWithScheme0 (R"(<Color i="5" value="0xff-82 3d:3e"/>)"), 0, 5, 0xff823d3e},
        {"last eight of more digits", fileWithScheme0 (R"(<Color i="5" value="0x1234ff823d3e"/>)"), 0, 5, 0xff823d3e},
        {"empty value skipped", fileWithScheme0 (R"(<Color i="5" value=""/>)"), 0, 5, fallback5},
        {"later element wins",
         fileWithScheme0 (R"(<Color i="5" value="0x11111111"/><Color i="5" value="0x22222222"/>)"), 0, 5, 0x22222222},
        {"index 11 skipped", fileWithScheme0 (R"(<Color i="11" value="0x12345678"/>)"), 0, 10, fallback11th},
        {"negative index skipped", fileWithScheme0 (R"(<Color i="-1" value="0x12345678"/>)"), 0, 0, 0xff823d3d},
        {"missing index skipped", fileWithScheme0 (R"(<Color value="0x12345678"/>)"), 0, 0, 0xff823d3d},
        {"lower-case tags", R"(<x><scheme slot="2"><color i="3" value="0xff010203"/></scheme></x>)", 2, 3, 0xff010203},
        {"scheme 5 skipped", R"(<x><Scheme slot="5"><Color i="0" value="0x12345678"/></Scheme></x>)", 4, 0, 0xff823d3d},
        {"negative scheme skipped", R"(<x><Scheme slot="-1"><Color i="0" value="0x12345678"/></Scheme></x>)", 0, 0,
         0xff823d3d},
        {"scheme without slot skipped", R"(<x><Scheme><Color i="0" value="0x12345678"/></Scheme></x>)", 0, 0,
         0xff823d3d},
        {"other tags skipped", R"(<x><Palette slot="0"><Color i="0" value="0x12345678"/></Palette></x>)", 0, 0,
         0xff823d3d},
    };

    for (const auto& c : cases)
    {
        SchemeSet schemes;
        // fromText reports success for every one of these, even where no colour was taken.
        EXPECT_TRUE (ColourSchemeFile::fromText (c.text, schemes, nullptr)) << c.what;
        ASSERT_EQ (schemes.size(), 5) << c.what;
        EXPECT_EQ (argb (schemes, c.scheme, c.slot), c.expected) << c.what;
    }
}

TEST (ColourSchemeFile, CurrentIndexIsClampedAndReadOnlyWhenAsked)
{
    // The index is clamped into 0 to 4: 7 and an overflowing 99999999999 give 4, while -2 and a
    // missing attribute give 0.
    const std::pair<const char*, int> cases[] = {
        {R"(current="7")", 4}, {R"(current="-2")", 0}, {"", 0}, {R"(current="3")", 3}, {R"(current="99999999999")", 4},
    };
    for (const auto& [attribute, expected] : cases)
    {
        SchemeSet schemes;
        // Starting at 2 shows that a missing attribute really writes 0 rather than leaving the
        // value alone.
        int current = 2;
        ColourSchemeFile::fromText (fileWithScheme0 ({}, attribute), schemes, &current);
        EXPECT_EQ (current, expected) << attribute;
    }

    SchemeSet schemes;
    int current = 2;
    // With a null pointer the caller's index stays at 2, even though the file names 4.
    ColourSchemeFile::fromText (fileWithScheme0 ({}, R"(current="4")"), schemes, nullptr);
    EXPECT_EQ (current, 2);
}

TEST (ColourSchemeFile, UnreadableTextsGiveFiveFallbackSchemes)
{
    const auto valid = ColourSchemeFile::toText (ColourSchemeFile::defaultSchemes(), 0, "NACRE");
    std::string deep, deepQuoted;
    // Two 200000-level nestings, the second with "/>" inside each single-quoted attribute value.
    // Both must come back unreadable rather than as a set.
    for (int i = 0; i < 200000; ++i)
    {
        deep += "<a>";
        deepQuoted += "<a x='/>'>";
    }
    const char invalidUtf8[] = "<NACRE_sectionColors current=\"\xff\xfe\"><Scheme slot=\"\xc0\x80";
    const juce::String texts[] = {
        {},
        valid.substring (0, valid.length() / 2),
        "{\"scheme\": [1, 2, 3]}",
        juce::String::createStringFromData ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
        juce::String (deep),
        juce::String (deepQuoted),
        juce::String::createStringFromData (invalidUtf8, (int)sizeof (invalidUtf8) - 1),
        // An entity that expands into itself.
        "<!DOCTYPE x [<!ENTITY e \"&e;\">]><x current=\"&e;\"/>",
    };

    for (const auto& text : texts)
    {
        SchemeSet schemes;
        // A stale entry is placed first, so the size check shows the set is replaced, not appended
        // to.
        schemes.add ({});
        int current = 3;
        EXPECT_FALSE (ColourSchemeFile::fromText (text, schemes, &current)) << text.substring (0, 40);
        ASSERT_EQ (schemes.size(), 5);
        for (auto& scheme : schemes)
            EXPECT_EQ (scheme, ColourSchemeFile::fallbackScheme());
        // On failure the current index is left as the caller had it.
        EXPECT_EQ (current, 3);
    }
}

TEST (ColourSchemeFile, WriterShapesTheSetAndReadsBack)
{
    auto schemes = ColourSchemeFile::defaultSchemes();
    // A fully transparent colour with small channels, which must be written with its leading zeros
    // as "0x00000a0b".
    schemes.getReference (1).set (2, juce::Colour (0x00000a0bu));
    schemes.getReference (2).add (juce::Colour (0xffffffffu)); // a twelfth colour is cut
    schemes.getReference (3).removeRange (9, 2);               // nine colours are padded
    int current = 9;
    // normalise cuts scheme 2 back to eleven colours, pads scheme 3 to eleven and clamps current 9
    // to 4.
    ColourSchemeFile::normalise (schemes, current);
    EXPECT_EQ (current, 4);

    // The name passed here contains a space; the root tag checked below comes out without it.
    const auto text = ColourSchemeFile::toText (schemes, current, "NA CRE");
    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "NACRE_sectionColors");
    EXPECT_EQ (root->getIntAttribute ("current"), 4);
    ASSERT_EQ (root->getNumChildElements(), 5);
    for (int slot = 0; slot < 5; ++slot)
    {
        const auto* scheme = root->getChildElement (slot);
        EXPECT_EQ (scheme->getTagName(), "Scheme");
        EXPECT_EQ (scheme->getIntAttribute ("slot"), slot);
        ASSERT_EQ (scheme->getNumChildElements(), 11);
        for (int i = 0; i < 11; ++i)
        {
            const auto value = scheme->getChildElement (i)->getStringAttribute ("value");
            EXPECT_EQ (scheme->getChildElement (i)->getIntAttribute ("i"), i);
            // Each value is "0x" followed by exactly eight lower-case hex digits, ten characters
            // in all.
            EXPECT_TRUE (value.startsWith ("0x") && value.length() == 10 &&
                         value.substring (2).containsOnly ("0123456789abcdef"))
                << value;
        }
    }
    EXPECT_TRUE (text.contains (R"(value="0x00000a0b")"));

    SchemeSet readBack;
    int readCurrent = 0;
    ASSERT_TRUE (ColourSchemeFile::fromText (text, readBack, &readCurrent));
    EXPECT_EQ (readBack, schemes);
    EXPECT_EQ (readCurrent, 4);
    // Padded slot 9 reads back as 0, transparent black, not as a fallback colour.
    EXPECT_EQ (argb (readBack, 3, 9), 0u);

    // Four schemes are no set: five fallback schemes are written instead.
    SchemeSet four = ColourSchemeFile::defaultSchemes();
    four.remove (4);
    // A short set is not padded with defaults: four schemes are replaced whole by five fallback
    // schemes.
    ColourSchemeFile::normalise (four, current);
    ASSERT_EQ (four.size(), 5);
    for (auto& scheme : four)
        EXPECT_EQ (scheme, ColourSchemeFile::fallbackScheme());
}

TEST (ColourSchemeFile, ImportCheckWantsAtLeastOneUsableColour)
{
    const struct
    {
        juce::String text;
        bool holds;
    } cases[] = {
        {ColourSchemeFile::toText (ColourSchemeFile::defaultSchemes(), 0, "NACRE"), true},
        {"<Other><scheme slot=\"4\"><color i=\"10\" value=\"ff0000\"/></scheme></Other>", true},
        // Exactly the fallback colours are still colours of a scheme file.
        {fileWithScheme0 ("<Color i=\"0\" value=\"0xff823d3d\"/>"), true},
        {"<NACRE_sectionColors current=\"2\"/>", false},
        {"<NACRE_GLOBAL_SETTINGS WindowSize=\"1\"/>", false},
        {fileWithScheme0 ("<Color i=\"11\" value=\"0xff000000\"/><Color i=\"-1\" value=\"1\"/><Color i=\"2\"/>"),
         false},
        {"<x><Scheme slot=\"5\"><Color i=\"0\" value=\"0xff000000\"/></Scheme></x>", false},
        {"not xml at all", false},
    };
    // A document holds schemes when at least one Color element has an index from 0 to 10 and a
    // value, inside a Scheme whose slot is 0 to 4. The root tag is not checked, and a file with no
    // such colour fails even when its root looks right.
    for (const auto& c : cases)
    {
        // parseXML gives null for text that is no XML, so null is also checked directly below.
        const auto document = juce::parseXML (c.text);
        EXPECT_EQ (ColourSchemeFile::holdsSchemes (document.get()), c.holds) << c.text;
    }
    EXPECT_FALSE (ColourSchemeFile::holdsSchemes (nullptr));
}
