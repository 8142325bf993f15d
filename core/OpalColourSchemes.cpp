/*
 * Keeps the colour-scheme set in step with its file. Saving normalises the set and writes it as
 * text with CRLF line ends. Resetting loads the default schemes. Loading always resets first,
 * writes the defaults only when the file is missing, and then reads the file back.
 */
#include "core/OpalProcessor.h"
#include "strata/services/CheckedXml.h"
#include "strata/services/Paths.h"

bool OpalProcessor::saveColourSchemes()
{
    ColourSchemeFile::normalise (colourSchemes, currentColourScheme);
    const juce::File file (strata::Paths::getColourSchemesFile (settings));
    return file.replaceWithText (ColourSchemeFile::toText (colourSchemes, currentColourScheme, settings.productName),
                                 false, false, "\r\n");
}

void OpalProcessor::resetColourSchemes (bool save)
{
    colourSchemes = ColourSchemeFile::defaultSchemes();
    if (save)
        saveColourSchemes();
}

bool OpalProcessor::loadColourSchemes (bool readCurrent)
{
    const juce::File file (strata::Paths::getColourSchemesFile (settings));

    // A missing file is created with the defaults, which then reach the set only by reading it back.
    resetColourSchemes (!file.existsAsFile());

    // With readCurrent false, the current scheme is left untouched.
    return ColourSchemeFile::fromXml (strata::readCheckedXmlFile (file).get(), colourSchemes,
                                      readCurrent ? &currentColourScheme : nullptr);
}
