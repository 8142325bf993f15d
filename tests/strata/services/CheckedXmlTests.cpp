/*
 * Tests the guarded XML entry points. isStrictUtf8 judges raw bytes, and isCheckedXmlText gates
 * which texts may reach JUCE's parser. parseCheckedXml and readCheckedXmlFile return null on any
 * refusal, and the number readers must never overflow. The checked() helper runs the gate with
 * default or given XmlLimits. Each table case prints its text on failure so the failing input can
 * be found.
 */
#include "strata/services/CheckedXml.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{
bool checked (const std::string& text, const strata::XmlLimits& limits = {})
{
    return strata::isCheckedXmlText (text.data(), text.size(), limits);
}
} // namespace

TEST (CheckedXml, StrictUtf8)
{
    // Each input is judged as a whole. An incomplete sequence at the end, a lone continuation
    // byte, an overlong form, a surrogate, a code point past the maximum, a five-byte lead and a
    // zero byte each make it invalid.
    const struct
    {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain ascii", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", true},
        {"ends inside a sequence \xe7", false},
        {"ends inside a sequence \xe7\x80", false},
        {"stray continuation bytes \xbb\xa6", false},
        {"overlong slash \xc0\xaf", false},
        {"overlong three bytes \xe0\x80\xaf", false},
        {"surrogate \xed\xa0\x80", false},
        {"beyond U+10FFFF \xf4\x90\x80\x80", false},
        {"five-byte lead \xf8\x88\x80\x80\x80", false},
        {std::string ("zero \0 byte", 11), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (strata::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
}

TEST (CheckedXml, WellFormedTextsPassAndWhatJuceCannotTakeSafelyIsRefused)
{
    const struct
    {
        std::string text;
        bool accepted;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<A b=\"1\" c='2'/>\r\n", true},
        {"<!-- a <comment> & more --><A><B x=\"a>b &amp; &LT; &#233; &#xE9;\"/><![CDATA[<&>]]>text</A>", true},
        {"<A b=\"caf\xc3\xa9\"/>", true},
        {"", false},
        {"<A b=\"1\xbb\xa6\"/>", false},
        {"<A b=\"\xe7", false},
        {"<!DOCTYPE A [<!ENTITY e \"<B/>\">]><A>&e;</A>", false},
        {"<A b=\"&e;\"/>", false},
        {"<A b=\"&#x", false},
        {"<A b=\"&#x;\"/>", false},
        {"<A b=\"&#0;\"/>", false},
        {"<A b=\"&#xD800;\"/>", false},
        {"<A b=\"&#1114112;\"/>", false},
        {"<A b=\"&#99999999999;\"/>", false},
        {"<A>a & b</A>", false},
        {"<A/><!-- unclosed", false},
        {"<A/><![CDATA[ unclosed", false},
        {"<?xml version=\"1.0\"?><?other?><A/>", true},
        {"<A><?pi?>text</A>", false},
        {"<? unclosed", false},
        {"<A b=\"unclosed/>", false},
        // Tags that JUCE reads only by recovering from an error, which has sent it into endless loops.
        {"<A b=\"1\"c=\"2\"/>", false},
        {"<A b=1/>", false},
        {"<A b/>", false},
        {"<OPAL=\"x\"/>", false},
        {"<A b=\"1\" ?>", false},
        {"<A <!-- c --> b=\"1\"/>", false},
        {"< A/>", false},
        {"<A\r\n    b = '1'\tc=\"2\" />", true},
        {"<A b=\"1\"", false},
        {"<A></A></A>", false},
    };
    // Processing instructions pass in the prolog but are refused inside an element. CR LF and tabs
    // between attributes are fine, but these are refused: attributes with no space between them,
    // unquoted or valueless attributes, and a space after the opening bracket.
    for (const auto& c : cases)
        EXPECT_EQ (checked (c.text), c.accepted) << c.text;

    // Sixty-four bytes plus two bounds, under which three elements at two levels pass while a
    // third level or a fourth element is refused.
    const strata::XmlLimits small{64, 3, 2};
    EXPECT_TRUE (checked ("<A><B/><C></C></A>", small));
    EXPECT_FALSE (checked ("<A><B><C/></B></A>", small)) << "three levels deep";
    EXPECT_FALSE (checked ("<A><B/><C/><D/></A>", small)) << "four elements";
    // Six bytes of opening, 60 of value and three of closing make 69 bytes, over the 64 allowed.
    EXPECT_FALSE (checked ("<A b=\"" + std::string (60, 'x') + "\"/>", small)) << "longer than 64 bytes";
    // 31 newlines, the four-byte element and 29 spaces make exactly 64 bytes. So the size bound is
    // inclusive, and surrounding whitespace counts toward it.
    EXPECT_TRUE (checked (std::string (31, '\n') + "<A/>" + std::string (29, ' '), small));
}

TEST (CheckedXml, ParsesTextsAndFiles)
{
    const std::string withMark = "\xef\xbb\xbf<A b=\"x\"/>";
    // Text that starts with these mark bytes still parses, and the attribute reads back.
    auto xml = strata::parseCheckedXml (withMark.data(), withMark.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("b"), "x");
    EXPECT_EQ (strata::parseCheckedXml (juce::String ("not xml")), nullptr);
    EXPECT_EQ (strata::parseCheckedXml (juce::String ("<A b=\"1\"><B></A>")), nullptr) << "JUCE's own parse error";

    const auto folder = nacre::test::temporaryDataFolder().getChildFile ("checked-xml");
    folder.createDirectory();
    const auto file = folder.getChildFile ("doc.xml");
    // The file holds 6 + 100 + 3 = 109 bytes: within the default limits, but over the 64 bytes of
    // the second read.
    file.replaceWithText ("<A b=\"" + juce::String::repeatedString ("y", 100) + "\"/>");
    EXPECT_NE (strata::readCheckedXmlFile (file), nullptr);
    EXPECT_EQ (strata::readCheckedXmlFile (file, {64, 8, 8}), nullptr) << "larger than allowed";
    // A missing file and a directory both come back as null rather than failing the call.
    EXPECT_EQ (strata::readCheckedXmlFile (folder.getChildFile ("missing.xml")), nullptr);
    EXPECT_EQ (strata::readCheckedXmlFile (folder), nullptr);
}

TEST (CheckedXml, NumbersReadWithoutOverflow)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* text;
        double value;
    } doubles[] = {
        {"0.25", 0.25},
        {"  -1.5e2x", -150.0},
        {"+2", 2.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e", 1.0},
        {"1e+2", 100.0},
        {"0x10", 0.0},
        {"abc", 0.0},
        {"", 0.0},
        {".", 0.0},
        {"-", 0.0},
        {"-INF", -inf},
        {"Infinity", inf},
        {"5e9999999999", inf},
        {"-5e9999999999999999999999", -inf},
        {"5e-9999999999", 0.0},
        {"0e99999", 0.0},
        {"1e400", inf},
        {"0.0001e-400", 0.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.10000000149011612", 0.10000000149011612},
    };
    for (const auto& c : doubles)
        EXPECT_EQ (strata::readDouble (c.text), c.value) << c.text;
    EXPECT_TRUE (std::isnan (strata::readDouble ("NaN")));
    // A hundred thousand nines must give infinity, not an overflowed value.
    EXPECT_EQ (strata::readDouble (juce::String::repeatedString ("9", 100000)), inf) << "a hundred thousand digits";

    const struct
    {
        const char* text;
        int value;
    } ints[] = {
        {"42", 42},
        {" -7x", -7},
        {"+5", 0},
        {"12.9", 12},
        {"abc", 0},
        {"2147483647", std::numeric_limits<int>::max()},
        {"99999999999", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"-99999999999999999999", std::numeric_limits<int>::min()},
    };
    for (const auto& c : ints)
        EXPECT_EQ (strata::readInt (c.text), c.value) << c.text;

    juce::XmlElement element ("A");
    element.setAttribute ("x", "3.5");
    EXPECT_EQ (strata::readDoubleAttribute (element, "x", 1.0), 3.5);
    EXPECT_EQ (strata::readDoubleAttribute (element, "y", 1.0), 1.0);
    // The attribute helpers follow the same rules, so "3.5" gives 3 as an int, and a missing
    // attribute yields the given default.
    EXPECT_EQ (strata::readIntAttribute (element, "x", 9), 3);
    EXPECT_EQ (strata::readIntAttribute (element, "y", 9), 9);
}
