/*
 * Checks how OpalProcessor keeps its colour schemes in a file in the settings folder. With no
 * file, construction writes the default set. A save followed by a new processor reads back every
 * scheme and the current index. Unreadable or oversized files leave the processor on the fallback
 * set, and the file itself is left as it was. Each test reaches the same file through colourFile,
 * so each first deletes or replaces it, and the order of construction, save and load decides what
 * is read back.
 */
#include "core/OpalProcessor.h"
#include "strata/services/Paths.h"

#include <gtest/gtest.h>

namespace
{
// Builds a store with the same product and maker names the processor reports, so the path resolves
// to the very file the processor reads and writes.
juce::File colourFile()
{
    strata::SettingsStore store ("NACRE", "Velmora");
    return juce::File (strata::Paths::getColourSchemesFile (store));
}

void expectFallbackSet (const OpalProcessor& processor)
{
    // ASSERT_EQ stops the helper before the loop when the count differs, so the loop never
    // compares against a set of the wrong size.
    ASSERT_EQ (processor.colourSchemes.size(), 5);
    for (auto& scheme : processor.colourSchemes)
        EXPECT_EQ (scheme, ColourSchemeFile::fallbackScheme());
}
} // namespace

TEST (OpalColourSchemes, MissingFileIsWrittenWithTheDefaults)
{
    // Deleting first makes the constructor find no file, which is the case that must produce the
    // defaults and write them out.
    colourFile().deleteFile();
    OpalProcessor processor;

    EXPECT_EQ (processor.colourSchemes, ColourSchemeFile::defaultSchemes());
    EXPECT_EQ (processor.currentColourScheme, 0);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (colourFile().loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<NACRE_sectionColors"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // Removing every CRLF pair and then finding any lone CR or LF shows that no line ends with a
    // bare one.
    EXPECT_FALSE (text.replace ("\r\n", {}).containsAnyOf ("\r\n"));
}

TEST (OpalColourSchemes, SchemesAndCurrentIndexRoundTripThroughTheFile)
{
    colourFile().deleteFile();
    ColourSchemeFile::SchemeSet saved;
    {
        OpalProcessor processor;
        // A fixed seed gives the same random colours on every run, so a failure repeats.
        juce::Random random (29);
        for (auto& scheme : processor.colourSchemes)
            for (int slot = 0; slot < scheme.size(); ++slot)
                scheme.set (slot, juce::Colour ((juce::uint32)random.nextInt()));
        // 3 differs from the default 0, so reading it back shows the index was saved rather than
        // reset.
        processor.currentColourScheme = 3;
        EXPECT_TRUE (processor.saveColourSchemes());
        // Copied before this processor is destroyed, to compare with what a second processor loads
        // from the file.
        saved = processor.colourSchemes;
    }

    OpalProcessor processor;
    EXPECT_EQ (processor.colourSchemes, saved);
    EXPECT_EQ (processor.currentColourScheme, 3);

    // Without readCurrent the index stays whatever it is.
    processor.currentColourScheme = 1;
    processor.loadColourSchemes (false);
    EXPECT_EQ (processor.currentColourScheme, 1);
    EXPECT_EQ (processor.colourSchemes, saved);

    // The defaults come back from a load with readCurrent true while the index stays 1, so after
    // the reset the file holds the defaults and an index that does not move it.
    processor.resetColourSchemes (true);
    processor.loadColourSchemes (true);
    EXPECT_EQ (processor.colourSchemes, ColourSchemeFile::defaultSchemes());
    EXPECT_EQ (processor.currentColourScheme, 1);
}

TEST (OpalColourSchemes, UnreadableFilesGiveTheFallbackAndStayUntouched)
{
    const auto file = colourFile();

    // At construction the envelope box then shows the fallback's 0xffbe6a48, not default scheme 0's colour.
    file.replaceWithText ("<NACRE_sectionColors current=\"2\"><Scheme slot=\"0\"><Co");
    {
        // Construction meets the truncated file: the set falls back and the index stays 0,
        // although the unparsed text asks for 2.
        OpalProcessor processor;
        expectFallbackSet (processor);
        EXPECT_EQ (processor.colourSchemes[0][6].getARGB(), 0xffbe6a48u);
        EXPECT_EQ (processor.currentColourScheme, 0);
    }

    OpalProcessor processor;
    // First bytes that are not valid UTF-8, then a binary header that is not text at all; neither
    // may be taken as a scheme file.
    const char invalidUtf8[] = "<NACRE_sectionColors>\xff\xfe\xc0\x80<Scheme slot='\xed\xa0\x80'>";
    const juce::MemoryBlock contents[] = {
        juce::MemoryBlock (invalidUtf8, sizeof (invalidUtf8) - 1),
        juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8),
    };
    for (const auto& content : contents)
    {
        ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
        // Set to 2 before each load, so a load that wrongly read an index would show.
        processor.currentColourScheme = 2;
        EXPECT_FALSE (processor.loadColourSchemes (true));
        expectFallbackSet (processor);
        EXPECT_EQ (processor.currentColourScheme, 2);

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        // The file must still hold exactly the bytes written, so a failed load never overwrites
        // the user's file with the fallback.
        EXPECT_TRUE (after == content);
    }

    // 100 MB (sparse, so quick to make) is not even read.
    const juce::int64 hugeSize = 100 * 1024 * 1024;
    file.deleteFile();
    {
        // The stream writes a short opening, seeks to the last byte and writes one more, so the
        // file reaches full size without the bytes between being written.
        juce::FileOutputStream stream (file);
        stream.writeText ("<NACRE_sectionColors current=\"3\">", false, false, nullptr);
        stream.setPosition (hugeSize - 1);
        stream.writeByte ('>');
    }
    ASSERT_EQ (file.getSize(), hugeSize);
    EXPECT_FALSE (processor.loadColourSchemes (true));
    expectFallbackSet (processor);
    // The index is still 2 from the loop above, although the opening asks for 3.
    EXPECT_EQ (processor.currentColourScheme, 2);
    EXPECT_EQ (file.getSize(), hugeSize);
    // Deleted so the large file does not stay on disk after the test.
    file.deleteFile();
}
