#include "strata/gui/ComboboxSubmenu.h"
#include "strata/gui/WidgetTestSupport.h"
#include "strata/services/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace nacre::test;
using strata::ComboboxSubmenu;

namespace
{
struct TestMenu : ComboboxSubmenu
{
    void showMenu() override { ++menusShown; }
    void revealFolder (const juce::File& folder) override { revealed.add (folder.getFullPathName()); }
    int menusShown = 0;
    juce::StringArray revealed;
};

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// A presets tree in the test's own data folder: nested folders, names that sort naturally, a stray
// text file, an empty folder, links back up the tree and a name with a colon.
struct PresetMenu : ::testing::Test
{
    void SetUp() override
    {
        strata::SettingsStore store ("NACRE", "Velmora");
        root = strata::Paths::getPresetsFolder (store);
        root.deleteRecursively();
        root.createDirectory();

        for (const auto* name : {"A/B/x.vlp", "A/y.vlp", "z.vlp", "Pad 10.vlp", "Pad 2.vlp", "pad 1.vlp", "Init.vlp",
                                 "BASS: Sub.vlp", "notes.txt", "Other/Init.vlp"})
            write (name);
        root.getChildFile ("Empty").createDirectory();
        ASSERT_EQ (
            ::symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("Loop").getFullPathName().toRawUTF8()),
            0);
        ASSERT_EQ (::symlink ("..", root.getChildFile ("A/Up").getFullPathName().toRawUTF8()), 0);

        menu.addChangeListener (&counter);
        menu.setSize (202, 25);
    }
    void TearDown() override { menu.removeChangeListener (&counter); }

    void write (const juce::String& name)
    {
        auto file = root.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<NACRE_SETTINGS/>");
    }

    juce::String path (const juce::String& name) const { return root.getChildFile (name).getFullPathName(); }

    // Chooses an item by stepping and says where the menu stands afterwards.
    template <typename Step>
    void expectStep (Step step, int itemId, const juce::String& label, const juce::String& file)
    {
        const int before = counter.changes;
        step();
        EXPECT_EQ (menu.currentItemId, itemId);
        EXPECT_EQ (menu.getLabelText(), label);
        EXPECT_EQ (menu.getCurrentPresetPath(), file);
        EXPECT_TRUE (pumpUntil ([&] { return counter.changes == before + 1; })) << "announced";
    }

    juce::File root;
    TestMenu menu;
    ChangeCounter counter;
};
} // namespace

TEST_F (PresetMenu, ListsFoldersFirstInNaturalOrderWithDepthFirstIds)
{
    menu.rebuildMenu (false);
    EXPECT_EQ (
        describeMenu (menu.getMenu()),
        "A>[B>[1:x]|2:y]|Empty>[]|Other>[3:Init]|4:BASS: Sub|5:Init|6:pad 1|7:Pad 2|8:Pad 10|9:z|-|99999:Open presets "
        "folder");
    EXPECT_EQ (menu.nextItemId, 10);
    EXPECT_EQ (menu.presetPaths[0], path ("A/B/x.vlp"));
    EXPECT_EQ (menu.presetPaths[3], path ("BASS: Sub.vlp"));

    // An empty folder lists only the folder item.
    menu.setPresetsFolder (root.getChildFile ("Empty").getFullPathName());
    EXPECT_EQ (describeMenu (menu.getMenu()), "99999:Open presets folder");

    // A click shows the menu as it was last built; a click action replaces it.
    menu.mouseDown (mouseEvent (menu, {5, 5}, juce::ModifierKeys::leftButtonModifier, {5, 5}));
    EXPECT_EQ (menu.menusShown, 1);
    int actions = 0;
    menu.clickAction = [&] { ++actions; };
    menu.mouseDown (mouseEvent (menu, {5, 5}, juce::ModifierKeys::leftButtonModifier, {5, 5}));
    EXPECT_EQ (menu.menusShown, 1);
    EXPECT_EQ (actions, 1);
}

TEST_F (PresetMenu, CurrentItemIsAlwaysTheFileTheLabelShows)
{
    const struct
    {
        juce::String preset;
        int itemId;
        const char* label;
    } cases[] = {
        {path ("A/y.vlp"), 2, "y"},
        {path ("BASS: Sub.vlp"), 4, "BASS: Sub"}, // the colon inside a name stays
        {"C:" + path ("Pad 2.vlp"), 7, "Pad 2"},  // a drive prefix goes
        {"Z:" + path ("A/B/x.vlp").replace ("/", "\\"), 1, "x"},
        {"Init", 5, "Init"},              // Init.vlp's own entry, not item 1
        {path ("notes.txt"), 0, "notes"}, // exists, not listed
        {path ("Gone.vlp"), 0, "Gone"},   // no such file
        {"", 0, ""},
    };
    for (const auto& c : cases)
    {
        menu.setCurrentPreset (path ("z.vlp"), false); // some other current item first
        menu.setCurrentPreset (c.preset, false);
        EXPECT_EQ (menu.currentItemId, c.itemId) << c.preset;
        EXPECT_EQ (menu.getLabelText(), c.label) << c.preset;
        EXPECT_EQ (menu.getCurrentPresetPath(), c.itemId > 0 ? menu.presetPaths[c.itemId - 1] : juce::String())
            << c.preset;
    }
    EXPECT_EQ (menu.getCurrentPresetPath(), "");

    // The first call lists the folder before it looks the preset up.
    TestMenu fresh;
    fresh.setCurrentPreset (path ("Pad 10.vlp"), false);
    EXPECT_EQ (fresh.currentItemId, 8);

    menu.setCurrentPreset ("Clipboard", true, false);
    EXPECT_EQ (menu.getLabelText(), "Clipboard");
    EXPECT_EQ (menu.currentItemId, 0);
    EXPECT_EQ (counter.changes, 0) << "setting is no choice";
}

TEST_F (PresetMenu, StepsAcrossFoldersAndWrapsAround)
{
    menu.setCurrentPreset (path ("A/y.vlp"), false);
    expectStep ([&] { menu.selectNextPreset(); }, 3, "Init", path ("Other/Init.vlp"));
    expectStep ([&] { menu.selectNextPreset(); }, 4, "BASS: Sub", path ("BASS: Sub.vlp"));
    expectStep ([&] { menu.selectPreviousPreset(); }, 3, "Init", path ("Other/Init.vlp"));

    menu.setCurrentPreset (path ("z.vlp"), false);
    expectStep ([&] { menu.selectNextPreset(); }, 1, "x", path ("A/B/x.vlp"));
    expectStep ([&] { menu.selectPreviousPreset(); }, 9, "z", path ("z.vlp"));

    menu.setCurrentPreset (path ("Gone.vlp"), false);
    expectStep ([&] { menu.selectPreviousPreset(); }, 9, "z", path ("z.vlp"));

    // A step goes to the item after the current one as last listed, then rescans: a file added
    // meanwhile is listed from then on.
    write ("A/w.vlp");
    menu.setCurrentPreset (path ("A/B/x.vlp"), false);
    expectStep ([&] { menu.selectNextPreset(); }, 3, "y", path ("A/y.vlp"));
    EXPECT_EQ (menu.presetPaths[1], path ("A/w.vlp"));

    // After a delete nothing is current until the rescan 1000 ms later; next then names no file.
    root.getChildFile ("A/w.vlp").deleteFile();
    menu.rebuildMenu (true);
    EXPECT_EQ (menu.currentItemId, -1);
    EXPECT_EQ (menu.getCurrentPresetPath(), "");
    EXPECT_EQ (menu.nextItemId, 11);
    EXPECT_TRUE (pumpUntil ([&] { return menu.nextItemId == 10; }));
    expectStep ([&] { menu.selectNextPreset(); }, 0, "", "");
    expectStep ([&] { menu.selectNextPreset(); }, 1, "x", path ("A/B/x.vlp"));
}

TEST_F (PresetMenu, MenuChoicesAndTheFolderItem)
{
    menu.setCurrentPreset (path ("Init.vlp"), false);

    const int before = counter.changes;
    menu.handleMenuResult (ComboboxSubmenu::openFolderItemId);
    EXPECT_EQ (menu.revealed.joinIntoString (","), root.getFullPathName());
    EXPECT_EQ (menu.currentItemId, 5);
    EXPECT_EQ (menu.getLabelText(), "Init");
    pumpFor (30);
    EXPECT_EQ (counter.changes, before) << "opening the folder is no choice";

    expectStep ([&] { menu.handleMenuResult (7); }, 7, "Pad 2", path ("Pad 2.vlp"));

    // The tick follows the item that was current when the menu was built.
    menu.rebuildMenu (false);
    for (juce::PopupMenu::MenuItemIterator it (menu.getMenu()); it.next();)
        EXPECT_EQ (it.getItem().isTicked, it.getItem().itemID == 7) << it.getItem().text;
}

TEST_F (PresetMenu, ExcludedAndHiddenFolders)
{
    menu.setHideEmptyFolders (true);
    menu.setExcludedFolders ({"Other"});
    EXPECT_EQ (describeMenu (menu.getMenu()),
               "A>[B>[1:x]|2:y]|3:BASS: Sub|4:Init|5:pad 1|6:Pad 2|7:Pad 10|8:z|-|99999:Open presets folder");

    menu.setFolderList ({root.getChildFile ("A/B").getFullPathName(), root.getChildFile ("Other").getFullPathName()});
    EXPECT_EQ (describeMenu (menu.getMenu()), "1:x|2:Init|-|99999:Open presets folder");
}

TEST (PresetMenuFolder, OpeningThePresetsFolderLeavesNoChildBehind)
{
    // The opener here writes the path it was given, so the test sees it run without a desktop.
    const auto marker = nacre::test::temporaryDataFolder().getNonexistentChildFile ("opened", ".txt");
    ComboboxSubmenu menu;
    menu.folderOpener = {"sh", "-c", "printf %s \"$0\" > '" + marker.getFullPathName() + "'"};
    const auto before = nacre::test::childProcesses();

    menu.handleMenuResult (ComboboxSubmenu::openFolderItemId);

    for (const int child : nacre::test::childProcesses())
        EXPECT_TRUE (before.contains (child)) << "process " << child << " is left to this process to reap";
    EXPECT_TRUE (pumpUntil ([&] { return marker.loadFileAsString().isNotEmpty(); }));
    EXPECT_EQ (marker.loadFileAsString(), menu.getPresetsFolder().getFullPathName());
    marker.deleteFile();
}
