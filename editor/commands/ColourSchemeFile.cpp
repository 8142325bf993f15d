/*
 * Holds the built-in colour tables and turns a scheme set to and from XML text. The reader starts
 * from five fallback schemes and lets each usable Color element inside a Scheme element overwrite
 * one colour. Wrong tags, out-of-range indices and empty values are skipped, so a partial file
 * still gives a full set. The writer emits one Scheme per set entry and one Color per colour, and
 * the reader reads that form back. holdsSchemes uses the reader's own walk, so a document passes
 * it exactly when the reader would take at least one colour from it.
 */
#include "editor/commands/ColourSchemeFile.h"

#include "strata/services/CheckedXml.h"

namespace ColourSchemeFile
{

namespace
{
// Rows are colour slots, columns schemes 0..4.
constexpr juce::uint32 defaultColours[coloursPerScheme][numSchemes] = {
    {0xff823d3d, 0xffc44a23, 0xffc82e25, 0xff32448f, 0xff2f4e6b},
    {0xffbe6a48, 0xffc44a23, 0xffff9500, 0xff922728, 0xff9c2121},
    {0xff823d3d, 0xffc44a23, 0xffffcc00, 0xff922728, 0xff731919},
    {0xffbe6a48, 0xffc44a23, 0xffafff00, 0xffca502a, 0xffb85220},
    {0xff3c6c71, 0xffc44a23, 0xff34c759, 0xff586920, 0xff9c2121},
    {0xffbe6a48, 0xff328f5e, 0xff32d2e6, 0xff8f3233, 0xffb85220},
    {0xff823d3d, 0xffc44a23, 0xff007aff, 0xff8f3233, 0xff9c2121},
    {0xffbe6a48, 0xff328f5e, 0xff5856d6, 0xff586920, 0xffb85220},
    {0xff3c6c71, 0xff426f9a, 0xffaf52de, 0xffcecbbb, 0xff3665ae},
    {0xffcecbbb, 0xff8caac6, 0xffde52bd, 0xff5d90b0, 0xffcecbbb},
    {0xffcecbbb, 0xff8caac6, 0xffde5259, 0xff5d90b0, 0xffcecbbb},
};

// Eleven entries, one per colour index; every scheme of a fallback set is a copy of this row.
constexpr juce::uint32 fallbackColours[coloursPerScheme] = {0xff823d3d, 0xffbe6a48, 0xff823d3d, 0xffbe6a48,
                                                            0xff3c6c71, 0xff823d3d, 0xffbe6a48, 0xff3c6c71,
                                                            0xffcecbbb, 0xffcecbbb, 0xffcecbbb};

// Every colour a document supplies, in document order; elements that do not fit are skipped.
template <typename Visit> void forEachColour (const juce::XmlElement& root, Visit&& visit)
{
    // Only direct children of the root are visited, and the tag test ignores case, so "scheme"
    // counts as well.
    for (auto* schemeElement : root.getChildIterator())
    {
        if (!schemeElement->getTagName().equalsIgnoreCase ("Scheme"))
            continue;
        // Here "slot" is the scheme index, not the colour index. The -1 passed as the fallback
        // value falls outside the range check below, so it is rejected.
        const int slot = strata::readIntAttribute (*schemeElement, "slot", -1);
        if (slot < 0 || slot >= numSchemes)
            continue;

        for (auto* colourElement : schemeElement->getChildIterator())
        {
            if (!colourElement->getTagName().equalsIgnoreCase ("Color"))
                continue;
            // "i" is the colour index within the scheme, 0..10.
            const int i = strata::readIntAttribute (*colourElement, "i", -1);
            if (i < 0 || i >= coloursPerScheme)
                continue;

            auto value = colourElement->getStringAttribute ("value");
            if (value.isEmpty())
                continue;
            // Both "0xff823d3d" and "ff823d3d" are read as the same value, whatever the case of
            // the prefix.
            if (value.startsWithIgnoreCase ("0x"))
                value = value.substring (2);
            visit (slot, i, juce::Colour ((juce::uint32)value.getHexValue32()));
        }
    }
}

// Five separate copies of fallbackScheme, so setting a colour in one scheme leaves the others
// unchanged.
SchemeSet fallbackSet()
{
    SchemeSet schemes;
    for (int scheme = 0; scheme < numSchemes; ++scheme)
        schemes.add (fallbackScheme());
    return schemes;
}
} // namespace

SchemeSet defaultSchemes()
{
    SchemeSet schemes;
    for (int scheme = 0; scheme < numSchemes; ++scheme)
    {
        Scheme colours;
        // Each row is one colour index, so scheme k takes column k of all eleven rows.
        for (const auto& slot : defaultColours)
            colours.add (juce::Colour (slot[scheme]));
        schemes.add (colours);
    }
    return schemes;
}

Scheme fallbackScheme()
{
    Scheme colours;
    for (auto argb : fallbackColours)
        colours.add (juce::Colour (argb));
    return colours;
}

void normalise (SchemeSet& schemes, int& current)
{
    // Only the scheme count decides between repairing and replacing. Six schemes, or four correct
    // ones, are all thrown away for five fallback schemes.
    if (schemes.size() == numSchemes)
    {
        for (auto& scheme : schemes)
        {
            // Drops colours from index 11 up; removes nothing when the scheme already has eleven
            // or fewer.
            scheme.removeRange (coloursPerScheme, scheme.size());
            while (scheme.size() < coloursPerScheme)
                scheme.add (juce::Colour (0x00000000));
        }
    }
    else
        schemes = fallbackSet();

    // An out-of-range index is pulled to the nearest end: -3 becomes 0 and 9 becomes 4.
    current = juce::jlimit (0, numSchemes - 1, current);
}

juce::String toText (const SchemeSet& schemes, int current, const juce::String& productName)
{
    // The root tag is the product name without spaces, e.g. "My Synth" gives
    // "MySynth_sectionColors". The reader never checks this tag, so a file written under another
    // name still reads.
    juce::XmlElement root (productName.removeCharacters (" ") + "_sectionColors");
    root.setAttribute ("current", current);

    for (int slot = 0; slot < schemes.size(); ++slot)
    {
        auto* scheme = root.createNewChildElement ("Scheme");
        scheme->setAttribute ("slot", slot);
        const auto& colours = schemes.getReference (slot);
        for (int i = 0; i < colours.size(); ++i)
        {
            auto* colour = scheme->createNewChildElement ("Color");
            colour->setAttribute ("i", i);
            // The value is always eight zero-padded lower-case hex digits after "0x", e.g.
            // 0xff823d3d.
            colour->setAttribute ("value", juce::String::formatted ("0x%08x", (unsigned int)colours[i].getARGB()));
        }
    }
    return root.toString();
}

bool fromText (const juce::String& text, SchemeSet& schemes, int* current)
{
    return fromXml (strata::parseCheckedXml (text).get(), schemes, current);
}

bool fromXml (const juce::XmlElement* root, SchemeSet& schemes, int* current)
{
    // The reset comes before the null test, so even a failed read leaves five fallback schemes. On
    // a null root the index is left as it was.
    schemes = fallbackSet();
    if (root == nullptr)
        return false;

    // With no "current" attribute the index is 0; any value is clamped into 0..4.
    if (current != nullptr)
        *current = juce::jlimit (0, numSchemes - 1, strata::readIntAttribute (*root, "current", 0));

    // A later element for the same scheme and slot overwrites an earlier one.
    forEachColour (*root, [&] (int slot, int i, juce::Colour colour) { schemes.getReference (slot).set (i, colour); });
    return true;
}

bool holdsSchemes (const juce::XmlElement* root)
{
    bool any = false;
    if (root != nullptr)
        forEachColour (*root, [&] (int, int, juce::Colour) { any = true; });
    return any;
}

} // namespace ColourSchemeFile
