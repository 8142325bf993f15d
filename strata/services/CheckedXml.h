#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace strata
{

// Every XML text the product reads comes from outside (host state, presets, the clipboard, settings,
// colour schemes, the MIDI-learn map). JUCE's parser trusts its input: it can read past the end of a
// text that ends inside a UTF-8 sequence or an unfinished "&#x", loop forever on stray UTF-8 bytes,
// expand entities from a document type and recurse once per nested element. So a text reaches it only
// after these checks.
struct XmlLimits
{
    size_t maximumBytes = 1 << 20;
    int maximumElements = 4096;
    int maximumDepth = 32;
};

// True when the bytes are strict UTF-8 without a zero byte: no overlong forms, no surrogates, nothing
// above U+10FFFF and no sequence cut short.
bool isStrictUtf8 (const void* data, size_t size) noexcept;

// True when the text may be handed to JUCE's parser: within the limits, strict UTF-8, no document
// type, no processing instruction after the top element has begun, every '&' one of the five named
// entities or a character reference to a valid character, and every comment, CDATA section,
// processing instruction, tag and quoted value closed.
bool isCheckedXmlText (const void* data, size_t size, const XmlLimits& limits) noexcept;

// The document's top element, or null when the text fails the checks or does not parse. A UTF-8
// byte-order mark in front is skipped.
std::unique_ptr<juce::XmlElement> parseCheckedXml (const void* data, size_t size, const XmlLimits& limits = {});
std::unique_ptr<juce::XmlElement> parseCheckedXml (const juce::String& text, const XmlLimits& limits = {});

// Reads a file of at most limits.maximumBytes and parses it as above; null for a missing, unreadable
// or larger file.
std::unique_ptr<juce::XmlElement> readCheckedXmlFile (const juce::File& file, const XmlLimits& limits = {});

// Numbers as JUCE reads them (white space first, an optional sign, "nan" and "inf" in any case, and a
// text that does not begin with a number reads as 0), but without overflow on any input: exponents
// of any length saturate to infinity or zero.
double readDouble (juce::StringRef text) noexcept;
// White space, an optional '-' and digits; values beyond int's range are limited to it.
int readInt (juce::StringRef text) noexcept;

// An attribute's number, or the default when the element has no such attribute.
double readDoubleAttribute (const juce::XmlElement& element, juce::StringRef name, double defaultValue);
int readIntAttribute (const juce::XmlElement& element, juce::StringRef name, int defaultValue);

} // namespace strata
