// The colour-scheme commands against the scheme file: select, randomize, reset, and import and
// export through file dialogs the test answers.
#include "WindowCommandsFixture.h"

namespace
{
using ColourSchemeFile::SchemeSet;
using nacre::test::WindowCommands;

// Resolves the path through a fresh settings store on each call, so checks read what is on disk at
// that moment, not a copy held by the window or processor.
juce::File schemeFile()
{
    strata::SettingsStore store ("NACRE", "Velmora");
    return juce::File (strata::Paths::getColourSchemesFile (store));
}

// With a pointer it also reads the file's current index. The result of fromText is dropped, so an
// unreadable file shows up as five fallback schemes rather than as a failure.
SchemeSet storedSchemes (int* current = nullptr)
{
    SchemeSet schemes;
    ColourSchemeFile::fromText (schemeFile().loadFileAsString(), schemes, current);
    return schemes;
}

// A set whose every colour is different from the defaults and the fallback.
SchemeSet distinctSchemes (juce::uint8 tint)
{
    SchemeSet schemes;
    for (int s = 0; s < 5; ++s)
    {
        ColourSchemeFile::Scheme scheme;
        for (int i = 0; i < 11; ++i)
            scheme.add (juce::Colour (tint, (juce::uint8) (s * 40), (juce::uint8) (i * 20)));
        schemes.add (scheme);
    }
    return schemes;
}
} // namespace

TEST_F (WindowCommands, SelectingASchemeStoresItAsCurrentAndRepaints)
{
    auto& w = window();
    auto& p = theProcessor();
    // The index must reach both the file's current attribute and the processor field. The rebuild
    // is awaited by pumping the message loop, and exactly one rebuild is wanted.
    w.selectColourScheme (2);
    int current = -1;
    storedSchemes (&current);
    EXPECT_EQ (current, 2);
    EXPECT_EQ (p.currentColourScheme, 2);
    EXPECT_TRUE (pumpUntil ([&] { return w.getRebuildCount() == 1; }));
}

TEST_F (WindowCommands, RandomizeChangesOnlyTheCurrentSchemeAfterTheQuestion)
{
    auto& w = window();
    auto& p = theProcessor();
    // Saved first so the file holds the default schemes with current 1, which gives the check made
    // before the answer a known baseline.
    p.currentColourScheme = 1;
    p.saveColourSchemes();

    // The command only records a question; nothing is written until its onConfirm runs.
    w.randomizeColours();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Randomize Colors");
    EXPECT_EQ (questions[0].message, "Are you sure you want to randomize the colors?");
    EXPECT_EQ (storedSchemes(), ColourSchemeFile::defaultSchemes()) << "nothing before the answer";

    bool sawGrouped = false, sawEach = false;
    // A fixed seed gives the same thirty window seeds on every run, so the two layout checks
    // cannot flake.
    juce::Random seeds (7);
    for (int round = 0; round < 30; ++round)
    {
        const auto before = storedSchemes();
        w.random.setSeed (seeds.nextInt64());
        questions[0].onConfirm();
        const auto after = storedSchemes();
        for (int s = 0; s < 5; ++s)
            if (s != 1)
                EXPECT_EQ (after[s], before[s]) << "scheme " << s;

        const auto& scheme = after[1];
        for (const auto& colour : scheme)
            EXPECT_EQ (colour.getAlpha(), 0xff);
        // The grouped layout ties slots 0 to 4 and 6 to one colour, 5 to 7 and 9 to 10, and leaves
        // slot 8 free. Any other outcome counts as the each-section layout only when slots 0 and 1
        // differ.
        const bool grouped = scheme[0] == scheme[1] && scheme[1] == scheme[2] && scheme[2] == scheme[3] &&
                             scheme[3] == scheme[4] && scheme[4] == scheme[6] && scheme[5] == scheme[7] &&
                             scheme[9] == scheme[10];
        sawGrouped = sawGrouped || grouped;
        sawEach = sawEach || (!grouped && scheme[0] != scheme[1]);
    }
    EXPECT_TRUE (sawGrouped) << "four groups, most of the time";
    EXPECT_TRUE (sawEach) << "a colour for each section, a quarter of the time";
}

TEST_F (WindowCommands, ResetTrashesTheSchemesAndKeepsTheCurrentSlot)
{
    auto& w = window();
    auto& p = theProcessor();
    // Non-default schemes and slot 4 make the reset visible: afterwards the file must hold the
    // defaults yet still name slot 4 as current.
    p.colourSchemes = distinctSchemes (9);
    p.currentColourScheme = 4;
    p.saveColourSchemes();
    const auto before = schemeFile().loadFileAsString();

    w.resetColourSchemes();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Reset Color Schemes");
    EXPECT_EQ (questions[0].message, "Are you sure you want to reset the color schemes?");
    questions[0].onConfirm();

    int current = -1;
    EXPECT_EQ (storedSchemes (&current), ColourSchemeFile::defaultSchemes());
    EXPECT_EQ (current, 4);
    EXPECT_EQ (p.colourSchemes, ColourSchemeFile::defaultSchemes());
    EXPECT_EQ (p.currentColourScheme, 4);
    // The earlier file text must survive as a copy in the trash folder.
    EXPECT_EQ (trashFolder().getChildFile ("NACRE.vcs").loadFileAsString(), before);
}

TEST_F (WindowCommands, ImportTakesOnlyReadableSchemeFilesAndKeepsTheCurrentSlot)
{
    auto& w = window();
    auto& p = theProcessor();
    p.currentColourScheme = 0;
    p.saveColourSchemes();
    const auto original = schemeFile().loadFileAsString();

    w.importColourSchemes();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].request.title, "Import Color Schemes");
    EXPECT_EQ (dialogs[0].request.pattern, "*.vcs");
    EXPECT_EQ (dialogs[0].request.flags, 5);

    // Cancelled, a file that is not a scheme file, one that is no text, and one cut short: nothing
    // changes on disk or on screen, and the three bad ones are reported.
    const auto folder = root.getChildFile ("chosen");
    folder.createDirectory();
    const auto settingsFile = folder.getChildFile ("settings.vcs");
    settingsFile.replaceWithText ("<NACRE_GLOBAL_SETTINGS WindowSize=\"1\"/>");
    const auto binary = folder.getChildFile ("picture.vcs");
    binary.replaceWithData ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
    const auto cut = folder.getChildFile ("cut.vcs");
    // The whole text names current 3, yet the import below must keep the processor on slot 0. The
    // cut copy keeps only the first half of that text.
    const auto good = ColourSchemeFile::toText (distinctSchemes (7), 3, "NACRE");
    cut.replaceWithText (good.substring (0, good.length() / 2));
    // An empty juce::File is a cancelled chooser. It must be the one choice that reports nothing,
    // since three messages are expected for four choices.
    for (const auto& chosen : {juce::File(), settingsFile, binary, cut})
    {
        SCOPED_TRACE (chosen.getFileName());
        dialogs[0].onChosen (chosen);
        pumpFor (300);
        EXPECT_EQ (schemeFile().loadFileAsString(), original);
        EXPECT_EQ (p.colourSchemes, ColourSchemeFile::defaultSchemes());
    }
    EXPECT_EQ (messages.size(), 3u);
    EXPECT_EQ (w.getRebuildCount(), 0);
    EXPECT_EQ (trashFolder().getNumberOfChildFiles (juce::File::findFiles), 0);

    // The scheme file chosen for itself is kept as it is.
    dialogs[0].onChosen (schemeFile());
    EXPECT_EQ (schemeFile().loadFileAsString(), original);

    // A good file replaces the schemes; the old file goes to the trash; the current slot stays.
    const auto imported = folder.getChildFile ("mine.vcs");
    imported.replaceWithText (good);
    dialogs[0].onChosen (imported);
    // The scheme file becomes an exact copy of the chosen text, current 3 included, while the
    // processor keeps its own slot 0.
    EXPECT_EQ (schemeFile().loadFileAsString(), good);
    EXPECT_EQ (trashFolder().getChildFile ("NACRE.vcs").loadFileAsString(), original);
    ASSERT_TRUE (pumpUntil ([&] { return w.getRebuildCount() == 1; }));
    EXPECT_EQ (p.colourSchemes, distinctSchemes (7));
    EXPECT_EQ (p.currentColourScheme, 0);
    EXPECT_TRUE (imported.existsAsFile());
}

TEST_F (WindowCommands, ExportNamesItsFileAndRoundTripsThroughImport)
{
    auto& w = window();
    auto& p = theProcessor();
    p.colourSchemes = distinctSchemes (5);
    p.saveColourSchemes();
    const auto exported = schemeFile().loadFileAsString();

    w.exportColourSchemes();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].request.title, "Export Color Schemes");
    EXPECT_EQ (dialogs[0].request.flags, 134);
    EXPECT_TRUE (dialogs[0].request.initialFile.getFileName().endsWith ("_Colors.vcs"));

    const auto folder = root.getChildFile ("out");
    folder.createDirectory();
    folder.getChildFile ("existing.vcs").replaceWithText ("old");
    // Each pair is a typed name and the file that must appear. A missing extension is added, any
    // other extension in any case becomes a lower-case ".vcs", and an existing file is
    // overwritten.
    const std::pair<const char*, const char*> names[] = {
        {"plain", "plain.vcs"}, {"notes.txt", "notes.vcs"}, {"LOUD.VCS", "LOUD.vcs"}, {"existing.vcs", "existing.vcs"}};
    for (const auto& [typed, written] : names)
    {
        SCOPED_TRACE (typed);
        dialogs[0].onChosen (folder.getChildFile (typed));
        EXPECT_EQ (folder.getChildFile (written).loadFileAsString(), exported);
    }
    EXPECT_FALSE (folder.getChildFile ("notes.txt").exists());
    EXPECT_TRUE (messages.empty());

    // Cancelled: nothing. Onto the scheme file itself: kept. Into a folder that is a file: reported.
    dialogs[0].onChosen (juce::File());
    dialogs[0].onChosen (schemeFile());
    EXPECT_EQ (schemeFile().loadFileAsString(), exported);
    EXPECT_TRUE (messages.empty());
    // plain.vcs was written above as a file, so a path inside it cannot be created and the export
    // must fail with exactly this one message.
    dialogs[0].onChosen (folder.getChildFile ("plain.vcs/inside.vcs"));
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Export Failed");
    EXPECT_EQ (messages[0].message, "Could not export the color scheme file.");

    // Reset, then import what was exported: the schemes come back.
    w.resetColourSchemesConfirmed();
    ASSERT_EQ (p.colourSchemes, ColourSchemeFile::defaultSchemes());
    w.importColourSchemesChosen (folder.getChildFile ("plain.vcs"));
    ASSERT_TRUE (pumpUntil ([&] { return p.colourSchemes == distinctSchemes (5); }));
}
