/*
 * Checks parseCheckedJson against two lists: text that must parse to the same juce::var JUCE's
 * reader would build, and text that must be refused. The accepted() helper parses into a throwaway
 * var, so only the returned flag counts. The limit cases build a JsonLimits field by field and
 * probe each bound at its edge, with one case just inside and one just over.
 */
#include "strata/services/CheckedJson.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
bool accepted (const std::string& text, const strata::JsonLimits& limits = {})
{
    juce::var result;
    return strata::parseCheckedJson (text.data(), text.size(), result, limits);
}

TEST (CheckedJson, ParsesWhatJuceReadsAlike)
{
    // Leading mark bytes, spaces around the colon, a trailing CR LF and every simple escape are
    // accepted. The string escapes include a surrogate pair and raw multibyte UTF-8, which must
    // come through unchanged.
    const std::string text =
        "\xef\xbb\xbf { \"a\" : [1, -0.5, 2e3, 123456789012345678, true, false, null],"
        " \"s\": \"q\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\xe2\x98\x83\", \"o\": {}, \"e\": [] }\r\n";
    juce::var result;
    ASSERT_TRUE (strata::parseCheckedJson (text.data(), text.size(), result));
    const auto* a = result["a"].getArray();
    ASSERT_NE (a, nullptr);
    ASSERT_EQ (a->size(), 7);
    EXPECT_EQ ((int)(*a)[0], 1);
    EXPECT_EQ ((double)(*a)[1], -0.5);
    EXPECT_EQ ((double)(*a)[2], 2000.0);
    // Eighteen digits still fit and must come back exact as a 64-bit integer; nineteen digits are
    // in the refused list.
    EXPECT_EQ ((juce::int64) (*a)[3], 123456789012345678LL);
    EXPECT_TRUE ((bool)(*a)[4]);
    EXPECT_TRUE (result["s"].toString().startsWith ("q\"\\/\b\f\n\r\t\xc3\xa9"));
    EXPECT_TRUE (result["s"].toString().endsWith ("\xe2\x98\x83"));
    EXPECT_TRUE (result["o"].isObject());
}

TEST (CheckedJson, RefusesWhatJuceWouldMisreadAndWhatExceedsTheLimits)
{
    // Each case pairs a label, printed on failure, with text that must be refused. A bare number
    // or string at the top is refused, just as empty text is.
    const std::pair<const char*, std::string> refused[]{
        {"empty", ""},
        {"a bare value", "1"},
        {"a bare string", "\"x\""},
        {"text after the value", "{} x"},
        {"two values", "{}{}"},
        {"19 digits", "[1234567890123456789]"},
        {"19 digits before a point", "[1234567890123456789.5]"},
        {"4 exponent digits", "[1e1000]"},
        {"leading zero", "[01]"},
        {"bare minus", "[-]"},
        {"point without digits", "[1.]"},
        {"minus and space", "[- 1]"},
        {"single quotes", "['x']"},
        {"NUL escape", "[\"\\u0000\"]"},
        {"short escape", "[\"\\u12\"]"},
        {"unknown escape", "[\"\\x\"]"},
        {"raw control character", "[\"a\tb\"]"},
        {"unclosed string", "[\"abc]"},
        {"empty member name", "{\"\": 1}"},
        {"unquoted member name", "{a: 1}"},
        {"missing colon", "{\"a\" 1}"},
        {"trailing comma", "[1,]"},
        {"unclosed", "{\"a\": [1, 2}"},
        {"misspelt literal", "[nul]"},
        {"invalid UTF-8", "[\"\xc0\xaf\"]"},
        {"zero byte", std::string ("[1,\0 2]", 7)},
    };
    for (const auto& [what, text] : refused)
        EXPECT_FALSE (accepted (text)) << what;

    strata::JsonLimits small;
    small.maximumBytes = 64;
    small.maximumDepth = 3;
    small.maximumStringBytes = 4;
    small.maximumMembers = 2;
    small.maximumValues = 6;
    // Depth 3 admits three nested arrays but not four. With maximumValues 6, [1, 2, 3, 4, 5]
    // passes and one more element fails, so the array counts itself: 1 + 5 = 6. The name "abcde"
    // fails like the string "abcde", so maximumStringBytes bounds member names too. The last text
    // is 1 + 70 + 1 = 72 bytes, over maximumBytes 64.
    const std::pair<std::string, bool> bounded[]{
        {"[[[]]]", true},
        {"[[[[]]]]", false},
        {"[\"abcd\"]", true},
        {"[\"abcde\"]", false},
        {"{\"ab\": 1, \"c\": 2}", true},
        {"{\"a\": 1, \"b\": 2, \"c\": 3}", false},
        {"{\"abcde\": 1}", false},
        {"[1, 2, 3, 4, 5]", true},
        {"[1, 2, 3, 4, 5, 6]", false},
        {"[" + std::string (70, ' ') + "]", false},
    };
    for (const auto& [text, expected] : bounded)
        EXPECT_EQ (accepted (text, small), expected) << text;

    // Nesting far beyond what the parser's recursion survives is refused without recursing.
    EXPECT_FALSE (accepted (std::string (1 << 20, '[')));
}

} // namespace
