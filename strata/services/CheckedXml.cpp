/*
 * Screens UTF-8 and XML text before JUCE's XML parser sees it, and reads numbers from attribute
 * strings with saturating bounds. isStrictUtf8 decodes each sequence and refuses overlong forms,
 * surrogates, values beyond Unicode and NUL. isCheckedXmlText adds one linear scan that accepts
 * only references, comments, CDATA, a leading declaration and the simple tag shape skipTag knows,
 * counting elements and depth as it goes. parseCheckedXml strips a byte-order mark and parses only
 * checked text; readCheckedXmlFile reads a bounded file into it. readDouble and readInt never
 * fail: text with no number gives 0, and overflow saturates.
 */
#include "strata/services/CheckedXml.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace strata
{

namespace
{
using Byte = unsigned char;

// Excludes NUL, values above the Unicode range and the surrogate block, both for UTF-8 decoding
// and for numeric references.
bool isValidCodePoint (juce::uint64 c) noexcept
{
    return c != 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
}

bool startsWith (const Byte* p, const Byte* end, const char* prefix) noexcept
{
    const auto length = std::strlen (prefix);
    return (size_t)(end - p) >= length && std::memcmp (p, prefix, length) == 0;
}

bool startsWithIgnoringCase (const Byte* p, const Byte* end, const char* prefix) noexcept
{
    for (; *prefix != 0; ++p, ++prefix)
        if (p == end || std::tolower (*p) != std::tolower ((Byte)*prefix))
            return false;
    return true;
}

// Where the text after p first holds the terminator, or null.
const Byte* findAfter (const Byte* p, const Byte* end, const char* terminator) noexcept
{
    const auto length = std::strlen (terminator);
    // Each start position is tried in turn. On a match, the result is the position just past the
    // terminator.
    for (; (size_t)(end - p) >= length; ++p)
        if (std::memcmp (p, terminator, length) == 0)
            return p + length;
    return nullptr;
}

// Given p at an '&', the end of a reference that JUCE resolves to one valid character, or null.
const Byte* skipReference (const Byte* p, const Byte* end) noexcept
{
    // Named references are matched without regard to case; anything else must be a numeric
    // reference ending in ';'.
    ++p;
    for (const char* name : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        if (startsWithIgnoringCase (p, end, name))
            return p + std::strlen (name);

    if (p == end || *p != '#')
        return nullptr;
    ++p;
    const bool hex = p != end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    juce::uint64 code = 0;
    int digits = 0;
    for (; p != end && *p != ';'; ++p, ++digits)
    {
        const int value =
            hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        // At most ten digits keep code well within 64 bits in either base.
        if (value < 0 || digits >= 10)
            return nullptr;
        code = code * (hex ? 16 : 10) + (juce::uint64)value;
    }
    // For example, &#x41; ends just after its ';'. &#; has no digits and &#0; is NUL, so both are
    // refused.
    if (p == end || digits == 0 || !isValidCodePoint (code))
        return nullptr;
    return p + 1;
}

bool isNameByte (Byte c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
}

bool isSpaceByte (Byte c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Given p at a tag's '<', the end of the tag when it is one that JUCE reads without error: a name, then
// name="value" pairs separated by white space, then '>' or "/>". JUCE recovers from other tags in ways
// that read the rest of the text differently from this scan (and has looped for ever doing so).
const Byte* skipTag (const Byte* p, const Byte* end) noexcept
{
    // Reports whether any space was skipped, since an attribute needs space before it.
    const auto skipSpace = [&p, end]
    {
        const auto* start = p;
        while (p != end && isSpaceByte (*p))
            ++p;
        return p != start;
    };
    const auto skipName = [&p, end]
    {
        const auto* start = p;
        while (p != end && isNameByte (*p))
            ++p;
        return p != start;
    };

    ++p;
    if (!skipName())
        return nullptr;
    for (;;)
    {
        const bool spaced = skipSpace();
        if (p == end)
            return nullptr;
        // A tag may end right after its name or after an attribute value.
        if (*p == '>')
            return p + 1;
        // A '/' must be followed directly by '>'.
        if (*p == '/')
            return end - p >= 2 && p[1] == '>' ? p + 2 : nullptr;
        // Attributes must be separated from the name or the previous value by white space, so <a
        // b="1"c="2"> fails.
        if (!spaced || !skipName())
            return nullptr;
        skipSpace();
        if (p == end || *p++ != '=')
            return nullptr;
        skipSpace();
        if (p == end || (*p != '"' && *p != '\''))
            return nullptr;
        const Byte quote = *p++;
        // References inside a value must resolve; every other byte up to the closing quote, '<'
        // included, is passed over.
        while (p != end && *p != quote)
            if (*p == '&')
            {
                if ((p = skipReference (p, end)) == nullptr)
                    return nullptr;
            }
            else
                ++p;
        if (p == end)
            return nullptr;
        ++p;
    }
}
} // namespace

// Decodes each sequence from its lead byte. Example: C3 A9 has one continuation byte, giving (0x03
// << 6) | 0x29 = 0xE9, which is at least 0x80 and so accepted. C0 80 decodes to 0, below 0x80, and
// is refused as overlong.
bool isStrictUtf8 (const void* data, size_t size) noexcept
{
    auto* p = static_cast<const Byte*> (data);
    const auto* end = p + size;

    while (p != end)
    {
        const Byte lead = *p++;
        if (lead < 0x80)
        {
            // NUL is refused, as JUCE takes the character 0 for the end of the text.
            if (lead == 0)
                return false;
            continue;
        }

        int continuation;
        juce::uint32 code, smallest;
        if ((lead & 0xe0) == 0xc0)
            continuation = 1, code = lead & 0x1fu, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            continuation = 2, code = lead & 0x0fu, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            continuation = 3, code = lead & 0x07u, smallest = 0x10000;
        else
            return false;

        // A sequence cut off at the end of the data fails before any continuation byte is read.
        if (end - p < continuation)
            return false;
        for (int i = 0; i < continuation; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3fu);
        }
        if (code < smallest || !isValidCodePoint (code))
            return false;
    }
    return true;
}

bool isCheckedXmlText (const void* data, size_t size, const XmlLimits& limits) noexcept
{
    // Empty text is refused, and the UTF-8 check runs first, so the scan below sees only whole,
    // valid sequences.
    if (data == nullptr || size == 0 || size > limits.maximumBytes || !isStrictUtf8 (data, size))
        return false;

    const auto* p = static_cast<const Byte*> (data);
    const auto* end = p + size;
    int depth = 0, elements = 0;

    while (p != end)
    {
        // Each reference in text content must resolve to one valid character.
        if (*p == '&')
        {
            if ((p = skipReference (p, end)) == nullptr)
                return false;
            continue;
        }
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Comments and CDATA are skipped whole with their contents unchecked. If one is
        // unterminated, findAfter returns null, which is refused further down.
        if (startsWith (p, end, "<!--"))
            p = findAfter (p + 4, end, "-->");
        else if (startsWith (p, end, "<![CDATA["))
            p = findAfter (p + 9, end, "]]>");
        else if (startsWith (p, end, "<!"))
            return false; // a document type may define entities, which JUCE expands without limit
        else if (startsWith (p, end, "<?"))
        {
            // Only the declaration before the top element: JUCE loops for ever on a processing
            // instruction followed by text inside an element.
            if (elements > 0)
                return false;
            p = findAfter (p + 2, end, "?>");
        }
        else if (startsWith (p, end, "</"))
        {
            // Only the count is kept; a closing tag's name is not compared with the element it
            // closes.
            if (--depth < 0)
                return false;
            p = findAfter (p + 2, end, ">");
        }
        else
        {
            // Every start tag counts toward both limits, self-closing ones included.
            if (++elements > limits.maximumElements || ++depth > limits.maximumDepth)
                return false;
            if ((p = skipTag (p, end)) == nullptr)
                return false;
            // Only a "/>" ending puts '/' two bytes back, because a '>' ending follows a name
            // byte, a space or a quote.
            if (p[-2] == '/')
                --depth;
            continue;
        }

        // Null here comes from findAfter: an unterminated comment, CDATA section, declaration or
        // closing tag.
        if (p == nullptr)
            return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseCheckedXml (const void* data, size_t size, const XmlLimits& limits)
{
    auto* bytes = static_cast<const char*> (data);
    // The UTF-8 byte-order mark is stripped before the size limit applies, so it does not count
    // toward it.
    if (bytes != nullptr && size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
        bytes += 3, size -= 3;

    if (!isCheckedXmlText (bytes, size, limits))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (bytes, (int)size));
}

std::unique_ptr<juce::XmlElement> parseCheckedXml (const juce::String& text, const XmlLimits& limits)
{
    // Goes through the byte version, so text already in memory gets the same checks.
    return parseCheckedXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

std::unique_ptr<juce::XmlElement> readCheckedXmlFile (const juce::File& file, const XmlLimits& limits)
{
    if (!file.existsAsFile() || file.getSize() <= 0 || (juce::uint64)file.getSize() > limits.maximumBytes)
        return nullptr;

    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return nullptr;

    // The file may grow between the size check and the read: one byte more than allowed is refused.
    juce::MemoryBlock content;
    // No size test follows the read: isCheckedXmlText's maximumBytes test rejects the extra byte.
    stream.readIntoMemoryBlock (content, (ssize_t)limits.maximumBytes + 1);
    return parseCheckedXml (content.getData(), content.getSize(), limits);
}

// Parses the number at the start of the text and ignores whatever follows. nan and inf, in any
// case, are recognised after an optional sign.
double readDouble (juce::StringRef text) noexcept
{
    const char* p = text.text.getAddress();
    if (p == nullptr)
        return 0.0;

    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    const auto sign = negative ? -1.0 : 1.0;
    // && stops at the first mismatch, so a terminator ends the test before any later byte is read.
    const auto startsWithWord = [p] (const char* word)
    {
        return std::tolower ((unsigned char)p[0]) == word[0] && std::tolower ((unsigned char)p[1]) == word[1] &&
               std::tolower ((unsigned char)p[2]) == word[2];
    };
    if (startsWithWord ("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (startsWithWord ("inf"))
        return sign * std::numeric_limits<double>::infinity();

    // The mantissa's extent and the decimal place of its first significant digit.
    const char* mantissa = p;
    int integerDigits = 0, zerosAfterPoint = 0;
    bool significant = false, point = false;
    // Example: in 0012.50, integerDigits counts only from the first nonzero digit, giving 2. For
    // 0.001, zerosAfterPoint is 2.
    for (;; ++p)
    {
        if (*p >= '0' && *p <= '9')
        {
            significant = significant || *p != '0';
            if (!point && significant)
                ++integerDigits;
            else if (point && !significant)
                ++zerosAfterPoint;
        }
        else if (*p == '.' && !point)
            point = true;
        else
            break;
    }
    // No digits, or a lone point, is no number.
    if (p == mantissa || (p == mantissa + 1 && point))
        return 0.0;

    // The exponent, saturated far beyond any double's range.
    long exponent = 0;
    const char* numberEnd = p;
    // An 'e' without digits after it is left out of the number, so 3e reads as 3.
    if (*p == 'e' || *p == 'E')
    {
        const char* q = p + 1;
        const bool negativeExponent = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        if (*q >= '0' && *q <= '9')
        {
            for (; *q >= '0' && *q <= '9'; ++q)
                exponent = std::min (exponent * 10 + (*q - '0'), 100000L);
            if (negativeExponent)
                exponent = -exponent;
            numberEnd = q;
        }
    }

    // An all-zero mantissa keeps its sign, so -0.000 gives negative zero.
    if (!significant)
        return sign * 0.0;

    double value = 0.0;
    // from_chars sees no sign, since that was consumed above, and reads only up to numberEnd.
    const auto result = std::from_chars (mantissa, numberEnd, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // magnitude approximates the decimal exponent. 1e400 gives 1 + 400 = 401, hence infinity;
        // 0.001e-400 gives -2 - 400, hence zero.
        const long magnitude = (integerDigits > 0 ? integerDigits : -zerosAfterPoint) + exponent;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    else if (result.ec != std::errc())
        value = 0.0;
    return sign * value;
}

// Unlike readDouble, only '-' is taken as a sign; a leading '+' gives 0.
int readInt (juce::StringRef text) noexcept
{
    const char* p = text.text.getAddress();
    if (p == nullptr)
        return 0;

    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (negative)
        ++p;

    constexpr juce::int64 limit = (juce::int64)std::numeric_limits<int>::max() + 1;
    juce::int64 value = 0;
    // Saturating at INT_MAX + 1 keeps value within 64 bits and still reaches INT_MIN. Example:
    // -2147483648 gives exactly INT_MIN, while 99999999999 saturates and clamps to INT_MAX.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (value * 10 + (*p - '0'), limit);

    return (int)juce::jlimit ((juce::int64)std::numeric_limits<int>::min(),
                              (juce::int64)std::numeric_limits<int>::max(), negative ? -value : value);
}

double readDoubleAttribute (const juce::XmlElement& element, juce::StringRef name, double defaultValue)
{
    // An attribute that is present but unreadable gives 0, not defaultValue.
    return element.hasAttribute (name) ? readDouble (element.getStringAttribute (name)) : defaultValue;
}

int readIntAttribute (const juce::XmlElement& element, juce::StringRef name, int defaultValue)
{
    return element.hasAttribute (name) ? readInt (element.getStringAttribute (name)) : defaultValue;
}

} // namespace strata
