/*
 * Checks where the data folder and its settings, cache and preset files are placed, and how the
 * settings store reads, writes and orders its XML documents. Each test points XDG_DATA_HOME (or
 * HOME) at a fresh folder through ScopedEnvironment, which restores the variable when it leaves
 * scope. It then builds a SettingsStore from a product and maker name and asks Paths for the
 * locations derived from them. The store tests write the product file directly or through the
 * store, then read it back with juce::parseXML to see what reached the disk.
 */
#include "strata/services/Paths.h"
#include "strata/services/SettingsStore.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace
{
using nacre::test::ScopedEnvironment;

// Deleting first means a folder left by an earlier run starts empty; each test passes its own
// name, so no two tests share files.
juce::File freshFolder (const juce::String& name)
{
    auto folder = nacre::test::temporaryDataFolder().getChildFile ("paths-" + name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// The product settings file as a juce::File, for checking its existence, size and raw text.
juce::File productFile (strata::SettingsStore& store)
{
    return juce::File (strata::Paths::getProductSettingsFile (store));
}
} // namespace

TEST (Paths, DataFolderFromTheEnvironment)
{
    // The store strips the spaces from both names, and the maker name without spaces names the
    // folder under the data home.
    strata::SettingsStore store ("NA CRE", "Vel mora");
    EXPECT_EQ (store.productName, "NACRE");
    EXPECT_EQ (store.makerName, "Velmora");

    const auto xdg = freshFolder ("xdg");
    const auto home = freshFolder ("home");
    {
        ScopedEnvironment a ("XDG_DATA_HOME", xdg.getFullPathName().toRawUTF8());
        EXPECT_EQ (strata::Paths::getDataFolder (store), xdg.getChildFile ("Velmora"));
        // Asking for the data folder also creates it.
        EXPECT_TRUE (xdg.getChildFile ("Velmora").isDirectory());
    }
    {
        // A value of only spaces counts as unset, so the HOME fallback below is taken.
        ScopedEnvironment a ("XDG_DATA_HOME", "   ");
        ScopedEnvironment b ("HOME", home.getFullPathName().toRawUTF8());
        EXPECT_EQ (strata::Paths::getDataFolder (store), home.getChildFile (".local/share/Velmora"));
    }
    {
        // The account's home from the password database: only the path is checked, so that the test
        // makes nothing in a real home folder.
        ScopedEnvironment a ("XDG_DATA_HOME", nullptr);
        ScopedEnvironment b ("HOME", nullptr);
        const auto* account = ::getpwuid (::getuid());
        ASSERT_NE (account, nullptr);
        EXPECT_EQ (juce::File (strata::Paths::getDataFolderPath (store)),
                   juce::File (account->pw_dir).getChildFile (".local/share/Velmora"));
    }
}

TEST (Paths, FoldersAndFilesUnderTheDataFolder)
{
    const auto root = freshFolder ("tree");
    const auto target = freshFolder ("linked");
    // The maker folder is a symbolic link to another fresh folder, so every path below must
    // resolve through the link into its target.
    ASSERT_TRUE (target.createSymbolicLink (root.getChildFile ("OtherMaker"), true));
    ScopedEnvironment a ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8());
    strata::SettingsStore store ("NACRE", "Other Maker");

    // Everything lands inside the link's target.
    const auto cache = strata::Paths::getNotificationsCacheFile (store);
    // The news cache sits under Temp/News and is named after the product; its folder is made, but
    // the file itself is not.
    EXPECT_EQ (cache, target.getFullPathName() + "/Temp/News/NACRE.vln");
    EXPECT_TRUE (target.getChildFile ("Temp/News").isDirectory());
    EXPECT_FALSE (juce::File (cache).exists());

    // The global file is named Velmora.vls although the maker here is Other Maker, so that name
    // does not follow the maker name.
    EXPECT_TRUE (strata::Paths::getGlobalSettingsFile (store).endsWith ("/Settings/Velmora.vls"));
    EXPECT_EQ (strata::Paths::getMidiLearnFile (store), target.getFullPathName() + "/Settings/NACRE.vml");
    EXPECT_EQ (strata::Paths::getColourSchemesFile (store), target.getFullPathName() + "/Settings/NACRE.vcs");
    const auto presets = strata::Paths::getPresetsFolder (store);
    EXPECT_TRUE (presets.isDirectory());
    EXPECT_TRUE (presets.isAChildOf (target));
    EXPECT_EQ (presets.getFileName(), "NACRE");
    // The samples folder must not be the presets folder.
    EXPECT_NE (strata::Paths::getDefaultSamplesFolder (store), presets.getFullPathName());
}

TEST (Paths, AFileInPlaceOfTheDataFolderIsReturnedAsItIs)
{
    const auto root = freshFolder ("blocked");
    // A plain file takes the place of the maker folder, so nothing can be created beneath it.
    root.getChildFile ("Velmora").replaceWithText ("not a folder");
    ScopedEnvironment a ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8());
    strata::SettingsStore store ("NACRE", "Velmora");
    EXPECT_TRUE (strata::Paths::getDataFolder (store).existsAsFile());
    EXPECT_FALSE (strata::Paths::getSettingsFolder (store).isDirectory());

    // Reading gives defaults, saving fails quietly.
    EXPECT_EQ (store.getProductInt ("MIDIchannel", -1), -1);
    // With false the value stays in memory only; the explicit save below then reports the failure
    // through its return value.
    store.setProductInt ("MIDIchannel", 3, false);
    EXPECT_FALSE (store.saveProductSettings());
}

TEST (SettingsStore, WriteOrderThenSortedOrderAndLineEnds)
{
    const auto root = freshFolder ("order");
    ScopedEnvironment a ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8());
    strata::SettingsStore store ("NACRE", "Velmora");

    // With no file yet, loading creates it empty and starts a document with the product's root
    // tag.
    store.loadProductSettings (true);
    EXPECT_TRUE (productFile (store).existsAsFile()) << "loading creates the file empty";
    EXPECT_EQ (productFile (store).getSize(), 0);
    EXPECT_EQ (store.productDocument->getTagName(), "NACRE_GLOBAL_SETTINGS");

    const char* keys[] = {"WindowSize",          "MIDIchannel",           "GainBoost",  "SoftClip", "BackgroundNoise",
                          "LfoTriggerMomentary", "VelocityToVCFEnvelope", "Brightness", "Contrast"};
    for (auto* key : keys)
        store.setProductInt (key, 1, false);
    EXPECT_TRUE (store.saveProductSettings());

    auto order = [&]
    {
        juce::StringArray names;
        auto xml = juce::parseXML (productFile (store));
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.add (xml->getAttributeName (i));
        return names.joinIntoString (",");
    };
    // A first save keeps the attributes in the order they were set.
    EXPECT_EQ (order(), "WindowSize,MIDIchannel,GainBoost,SoftClip,BackgroundNoise,LfoTriggerMomentary,"
                        "VelocityToVCFEnvelope,Brightness,Contrast");

    // After the reload and the immediate save that true asks for, the file lists the attributes
    // sorted by name.
    store.loadProductSettings (true);
    store.setProductDouble ("WindowSize", 2.0, true);
    EXPECT_EQ (order(), "BackgroundNoise,Brightness,Contrast,GainBoost,LfoTriggerMomentary,MIDIchannel,SoftClip,"
                        "VelocityToVCFEnvelope,WindowSize");

    const auto text = productFile (store).loadFileAsString();
    // The declaration, a blank line and the root are separated by CRLF, and the next check finds
    // no bare LF anywhere in the file.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<NACRE_GLOBAL_SETTINGS"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // A whole double is written with a decimal point: 2.0, not 2.
    EXPECT_TRUE (text.contains ("WindowSize=\"2.0\""));
}

TEST (SettingsStore, TypedReadingAndForeignRoots)
{
    const auto root = freshFolder ("typed");
    ScopedEnvironment a ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8());
    strata::SettingsStore store ("NACRE", "Velmora");
    // The file is written straight to disk with a root tag of its own; the store reads it on first
    // use, with no call to loadProductSettings.
    productFile (store).replaceWithText ("<OTHER_ROOT SoftClip=\" yes\" Off=\"f\" Num=\"12abc\" D=\"0.25\" "
                                         "CustomSamplesPath=\"/a/b||/c/d\"/>");

    // Reading is lenient: " yes" with a leading space reads true, "f" reads false, and "12abc"
    // below reads as 12.
    EXPECT_TRUE (store.getProductBool ("SoftClip", false));
    EXPECT_FALSE (store.getProductBool ("Off", true));
    EXPECT_TRUE (store.getProductBool ("Missing", true));
    EXPECT_EQ (store.getProductInt ("Num", 0), 12);
    EXPECT_EQ (store.getProductDouble ("D", 0.0), 0.25);
    EXPECT_EQ (store.getProductString ("Missing", "x"), "x");
    EXPECT_EQ (store.productDocument->getTagName(), "OTHER_ROOT");

    // Of several paths joined by ||, only the first is kept, and reading it rewrites the file with
    // that path alone while keeping the foreign root.
    EXPECT_EQ (store.getCustomSamplesPath(), "/a/b");
    EXPECT_EQ (juce::parseXML (productFile (store))->getStringAttribute ("CustomSamplesPath"), "/a/b");
    EXPECT_EQ (juce::parseXML (productFile (store))->getTagName(), "OTHER_ROOT");

    // A change not saved is gone after a reload.
    store.setProductInt ("Num", 99, false);
    // Reloading replaces the in-memory document with the file's, so the unsaved 99 is dropped.
    store.loadProductSettings (true);
    EXPECT_EQ (store.getProductInt ("Num", 0), 12);

    // The maker-wide document has its own fixed root and file, whatever the maker name.
    strata::SettingsStore other ("NACRE", "Someone Else");
    // With true the value is saved at once, so the file parsed below exists.
    other.setGlobalInt ("VL-LHMouse", 1, true);
    auto global = juce::parseXML (juce::File (strata::Paths::getGlobalSettingsFile (other)));
    ASSERT_NE (global, nullptr);
    EXPECT_EQ (global->getTagName(), "VELMORA_GLOBAL_SETTINGS");
    EXPECT_TRUE (other.getGlobalBool ("VL-LHMouse", false));
}

TEST (SettingsStore, MalformedFilesReadAsEmptyDocuments)
{
    const auto root = freshFolder ("malformed");
    ScopedEnvironment a ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8());
    strata::SettingsStore store ("NACRE", "Velmora");
    // An empty file, an unterminated tag, text with control bytes and a run of brackets must each
    // fail to parse.
    for (const char* content : {"", "<NACRE_GLOBAL_SETTINGS WindowSize=\"1.5", "garbage \x01\x02 text", "<<<>>>"})
    {
        productFile (store).replaceWithText (content);
        store.loadProductSettings (true);
        ASSERT_NE (store.productDocument, nullptr);
        EXPECT_EQ (store.productDocument->getNumAttributes(), 0);
        EXPECT_EQ (store.getProductDouble ("WindowSize", 1.0), 1.0);
        // The bad file is left byte for byte as it was.
        EXPECT_EQ (productFile (store).loadFileAsString(), juce::String (content)) << "loading never writes";
    }
}
