#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

// The colour-scheme set (five schemes of eleven section colours and a current index) and its
// file's text. The file operations that use these are the processor's.
namespace ColourSchemeFile
{
using Scheme = juce::Array<juce::Colour>;
using SchemeSet = juce::Array<Scheme>;

inline constexpr int numSchemes = 5;
inline constexpr int coloursPerScheme = 11;

// The five schemes a new installation starts with.
SchemeSet defaultSchemes();
// What the reader starts every scheme from, and what the writer writes when the set is malformed.
Scheme fallbackScheme();

// Five schemes of exactly eleven colours (cut, or padded with transparent black) and an index in
// 0..4; a set that does not hold five schemes becomes five fallback schemes.
void normalise (SchemeSet& schemes, int& current);

// The file's text for a set that normalise has already shaped.
juce::String toText (const SchemeSet& schemes, int current, const juce::String& productName);

// Reads a file's text over five fallback schemes. The index is read only when current is given.
// Returns false, leaving five fallback schemes and the index, when the text holds no document.
bool fromText (const juce::String& text, SchemeSet& schemes, int* current);
// The same from a checked document; null reads as no document.
bool fromXml (const juce::XmlElement* root, SchemeSet& schemes, int* current);
// Whether a document supplies at least one colour of a scheme, as a colour-scheme file does; the
// reader takes any document, so an import checks with this first.
bool holdsSchemes (const juce::XmlElement* root);
} // namespace ColourSchemeFile
