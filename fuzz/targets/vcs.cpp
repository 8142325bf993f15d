// The colour-scheme file (.vcs): read from the settings folder as the processor does when it is made,
// and imported from a file the user picks.
#include "editor/commands/ColourSchemeFile.h"
#include "fuzz/FuzzSupport.h"
#include "strata/services/Paths.h"

namespace
{
void checkSchemes (const ColourSchemeFile::SchemeSet& schemes, int current)
{
    if (schemes.size() != ColourSchemeFile::numSchemes || current < 0 || current >= ColourSchemeFile::numSchemes)
        nacre::fuzz::fail ("colour schemes of the wrong shape after a read");
    for (const auto& scheme : schemes)
        if (scheme.size() != ColourSchemeFile::coloursPerScheme)
            nacre::fuzz::fail ("a colour scheme of the wrong length after a read");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = nacre::fuzz::sharedProcessor();
    const std::string bytes (reinterpret_cast<const char*> (data), size);

    nacre::fuzz::writeFile (juce::File (strata::Paths::getColourSchemesFile (processor.settings)), bytes);
    processor.loadColourSchemes (true);
    checkSchemes (processor.colourSchemes, processor.currentColourScheme);

    auto imported = ColourSchemeFile::defaultSchemes();
    int current = 0;
    ColourSchemeFile::fromText (juce::String::fromUTF8 (bytes.data(), (int)bytes.size()), imported, &current);
    ColourSchemeFile::normalise (imported, current);
    checkSchemes (imported, current);
    return 0;
}
