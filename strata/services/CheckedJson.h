#pragma once

#include <juce_core/juce_core.h>

namespace strata
{

// JSON from outside (foreign preset files) reaches JUCE's parser only through these checks. That parser
// recurses once per nested value, accumulates an integer's digits in a 64-bit integer without an
// overflow check, reads exponents into an int and adds object members one linear search at a time.
struct JsonLimits
{
    size_t maximumBytes = 1 << 20;
    int maximumDepth = 64;
    size_t maximumStringBytes = 1 << 16;
    // Members of one object, and values in the whole document.
    int maximumMembers = 1024;
    int maximumValues = 1 << 20;
};

// True when the bytes (after an optional UTF-8 byte-order mark) are one JSON object or array as RFC 8259
// writes it, in strict UTF-8, within the limits: no text after the top value, no leading zeros, at most
// 18 digits before a number's point and 3 in its exponent, no "\u0000" and no empty member names.
bool isCheckedJsonText (const void* data, size_t size, const JsonLimits& limits) noexcept;

// The parsed document into result; false, leaving result void, when the text fails the checks or does not
// parse.
bool parseCheckedJson (const void* data, size_t size, juce::var& result, const JsonLimits& limits = {});

// Reads a file of at most limits.maximumBytes and parses it as above; false for a missing, unreadable or
// larger file.
bool readCheckedJsonFile (const juce::File& file, juce::var& result, const JsonLimits& limits = {});

// The file's bytes when it exists and holds between 1 and maximumBytes bytes; false otherwise.
bool readBoundedFile (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& content);

} // namespace strata
