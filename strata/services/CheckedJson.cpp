/*
 * Checks foreign JSON bytes against JsonLimits before JUCE's parser sees them. isCheckedJsonText
 * strips an optional byte-order mark, then runs the strict UTF-8 check and a single forward pass
 * of Checker. Checker walks the text without recursion, keeping each open level's container kind
 * and member count in fixed arrays. parseCheckedJson parses only text that passed, and
 * readCheckedJsonFile first loads the file through readBoundedFile. Both leave their var void
 * whenever they return false.
 */
#include "strata/services/CheckedJson.h"

#include "strata/services/CheckedXml.h"

#include <array>

namespace strata
{

namespace
{
using Byte = unsigned char;

// The nesting the checker can follow; a larger limit is taken as this one.
constexpr int deepestNesting = 256;
constexpr int maximumIntegerDigits = 18; // below 2^63 whatever they are
// Three digits keep an exponent below 1000, well inside the int JUCE reads it into.
constexpr int maximumExponentDigits = 3;

bool isJsonSpace (Byte c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit (Byte c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isHexDigit (Byte c) noexcept
{
    return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isSimpleEscape (Byte c) noexcept
{
    switch (c)
    {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return true;
    default:
        return false;
    }
}

class Checker
{
public:
    Checker (const Byte* start, const Byte* finish, const JsonLimits& l) noexcept : p (start), end (finish), limits (l)
    {
    }

    // One loop handles everything: the outer loop starts a value and the inner one closes finished
    // containers. For example, [1,{"a":2}] goes like this. '[' pushes an array, 1 is a scalar and
    // ',' continues. '{' pushes an object and reads "a":, then 2 is a scalar. Finally '}' and ']'
    // pop back to depth 0, where only the end of the text is accepted.
    bool check() noexcept
    {
        // The arrays hold deepestNesting levels, so a larger maximumDepth would index past them.
        const int deepest = juce::jmin (limits.maximumDepth, deepestNesting);
        skipSpace();
        // The top value must be an object or array; a bare scalar or blank text is refused.
        if (p == end || (*p != '{' && *p != '['))
            return false;

        for (;;)
        {
            // Here a value starts.
            skipSpace();
            // Every value counts toward maximumValues, containers included. Text that ends where a
            // value is due, such as after a comma, fails here.
            if (p == end || ++values > limits.maximumValues)
                return false;

            if (*p == '{' || *p == '[')
            {
                // This is tested before pushing, so depth never passes deepest and kinds and
                // members stay in range.
                if (depth == deepest)
                    return false;
                const bool object = *p == '{';
                kinds[(size_t)depth] = object;
                members[(size_t)depth] = 0;
                ++depth;
                ++p;
                skipSpace();
                // An empty container closes at once and falls through to the closing loop as a
                // finished value.
                if (p != end && *p == (object ? '}' : ']'))
                {
                    ++p;
                    --depth;
                }
                else if (object && !memberName())
                    return false;
                else
                    continue;
            }
            else if (!scalar())
                return false;

            // Here a value has ended: close containers until one continues.
            for (;;)
            {
                skipSpace();
                if (depth == 0)
                    return p == end;
                if (p == end)
                    return false;

                const bool object = kinds[(size_t)(depth - 1)];
                if (*p == (object ? '}' : ']'))
                {
                    ++p;
                    --depth;
                    continue;
                }
                // Anything after a value other than the closer or a comma fails here, such as a
                // second top value or "truex".
                if (*p != ',')
                    return false;
                ++p;
                // In an array, the comma leads back to a value start. There a trailing comma meets
                // ']' and fails in number().
                if (object && !memberName())
                    return false;
                break;
            }
        }
    }

private:
    void skipSpace() noexcept
    {
        while (p != end && isJsonSpace (*p))
            ++p;
    }

    // A member's quoted, non-empty name and its colon, counted against its object's limit.
    bool memberName() noexcept
    {
        skipSpace();
        // The count rises before the name is read, so the limit covers every name attempted.
        if (p == end || *p != '"' || ++members[(size_t)(depth - 1)] > limits.maximumMembers)
            return false;
        const auto* start = p;
        // A length of two bytes means only the quotes, that is, an empty name.
        if (!string() || p - start == 2)
            return false;
        skipSpace();
        if (p == end || *p != ':')
            return false;
        ++p;
        return true;
    }

    bool scalar() noexcept
    {
        switch (*p)
        {
        case '"':
            return string();
        case 't':
            return literal ("true");
        case 'f':
            return literal ("false");
        case 'n':
            return literal ("null");
        default:
            return number();
        }
    }

    bool literal (const char* word) noexcept
    {
        // The word is matched byte by byte, so one cut short by the end of the text fails.
        for (; *word != 0; ++word, ++p)
            if (p == end || *p != (Byte)*word)
                return false;
        return true;
    }

    bool string() noexcept
    {
        // start is the byte after the opening quote. The length limit counts raw bytes, with
        // escapes counted as written.
        const auto* start = ++p;
        for (;;)
        {
            // Bytes below 0x20 are raw control characters, which JSON allows only escaped.
            if (p == end || (size_t)(p - start) > limits.maximumStringBytes || *p < 0x20)
                return false;
            const Byte c = *p++;
            if (c == '"')
                return true;
            if (c != '\\')
                continue;
            if (p == end)
                return false;
            const Byte escaped = *p++;
            if (escaped == 'u')
            {
                bool allZero = true;
                for (int i = 0; i < 4; ++i, ++p)
                {
                    if (p == end || !isHexDigit (*p))
                        return false;
                    allZero = allZero && *p == '0';
                }
                // JUCE takes the character 0 for the end of the text.
                if (allZero)
                    return false;
            }
            else if (!isSimpleEscape (escaped))
                return false;
        }
    }

    int digits() noexcept
    {
        int count = 0;
        for (; p != end && isDigit (*p); ++p)
            ++count;
        return count;
    }

    bool number() noexcept
    {
        if (*p == '-')
            ++p;
        if (p == end || !isDigit (*p))
            return false;
        // A lone zero may not be followed by more digits: 0 and 0.5 pass, 01 fails.
        if (*p == '0')
        {
            ++p;
            if (p != end && isDigit (*p))
                return false;
        }
        else if (digits() > maximumIntegerDigits)
            return false;

        if (p != end && *p == '.')
        {
            ++p;
            const int fraction = digits();
            // A point needs at least one digit after it, and the fraction's length is bounded by
            // the string limit.
            if (fraction == 0 || (size_t)fraction > limits.maximumStringBytes)
                return false;
        }
        if (p != end && (*p == 'e' || *p == 'E'))
        {
            ++p;
            if (p != end && (*p == '+' || *p == '-'))
                ++p;
            const int exponent = digits();
            // An exponent needs 1 to 3 digits: 1e+308 passes, while 1e and 1e1000 fail.
            if (exponent == 0 || exponent > maximumExponentDigits)
                return false;
        }
        return true;
    }

    const Byte* p;
    const Byte* const end;
    const JsonLimits& limits;
    int depth = 0;
    int values = 0;
    std::array<bool, deepestNesting> kinds{}; // true for an object
    std::array<int, deepestNesting> members{};
};

const Byte* skipByteOrderMark (const Byte* data, size_t& size) noexcept
{
    // This is the UTF-8 byte-order mark. size shrinks through the reference so the caller's count
    // keeps matching the returned pointer.
    if (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
    {
        size -= 3;
        return data + 3;
    }
    return data;
}
} // namespace

bool isCheckedJsonText (const void* data, size_t size, const JsonLimits& limits) noexcept
{
    // Size is checked before the mark is removed, so the mark counts toward maximumBytes.
    if (data == nullptr || size > limits.maximumBytes)
        return false;
    const auto* bytes = skipByteOrderMark (static_cast<const Byte*> (data), size);
    return isStrictUtf8 (bytes, size) && Checker (bytes, bytes + size, limits).check();
}

bool parseCheckedJson (const void* data, size_t size, juce::var& result, const JsonLimits& limits)
{
    result = juce::var();
    if (!isCheckedJsonText (data, size, limits))
        return false;

    // isCheckedJsonText took size by value, so the mark is skipped again here, starting from the
    // unchanged count.
    const auto* bytes = skipByteOrderMark (static_cast<const Byte*> (data), size);
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int)size);
    // JUCE may still reject text the checker passed. result is voided again so this failure reads
    // the same as a failed check.
    if (juce::JSON::parse (text, result).wasOk())
        return true;
    result = juce::var();
    return false;
}

bool readBoundedFile (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& content)
{
    content.reset();
    // Empty files are refused along with missing and oversized ones.
    if (!file.existsAsFile() || file.getSize() <= 0 || (juce::uint64)file.getSize() > maximumBytes)
        return false;

    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return false;

    // The file may grow between the size check and the read: one byte more than allowed is refused.
    stream.readIntoMemoryBlock (content, (ssize_t)maximumBytes + 1);
    // This compares the bytes actually read, not the earlier size, so a file that changed after
    // the check is caught.
    return content.getSize() > 0 && content.getSize() <= maximumBytes;
}

bool readCheckedJsonFile (const juce::File& file, juce::var& result, const JsonLimits& limits)
{
    // result is voided first so that a failed read also leaves it void.
    result = juce::var();
    juce::MemoryBlock content;
    return readBoundedFile (file, limits.maximumBytes, content) &&
           parseCheckedJson (content.getData(), content.getSize(), result, limits);
}

} // namespace strata
