// The options menu's preset import inside the window, answered with a file and a folder: the converted
// presets in the preset menu and the alert. The converters and the dispatch are tested on their own.
#include "WindowCommandsFixture.h"

namespace
{
using nacre::test::WindowCommands;

TEST_F (WindowCommands, ImportPresetsConvertsTheChosenFileListsItAndSaysWhere)
{
    const auto bank = root.getChildFile ("sources/bank.pjunoxl");
    ASSERT_TRUE (bank.getParentDirectory().createDirectory());
    ASSERT_TRUE (bank.replaceWithText (
        R"(<tal curprogram="0"><programs><program programname="Tal One" filtercutoff="0.25"/></programs></tal>)"));
    const auto imported = presetsFolder().getChildFile ("Imported Presets");

    auto& w = window();
    const auto converted = imported.getChildFile ("Tal One.vlp");
    w.presetBox.rebuildMenu (false);
    ASSERT_FALSE (w.presetBox.presetPaths.contains (converted.getFullPathName()));

    w.importForeignPresets();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].request.flags, 13) << "open, files and folders";
    EXPECT_TRUE (dialogs[0].request.pattern.contains ("*.pjunoxl"));
    dialogs[0].onChosen (bank);
    EXPECT_TRUE (converted.existsAsFile());
    EXPECT_TRUE (w.presetBox.presetPaths.contains (converted.getFullPathName())) << "the menu was rescanned";
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].icon, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (messages[0].title, "Import Presets");
    EXPECT_EQ (messages[0].message, "You can find the preset in the Imported Presets folder");

    w.importForeignPresets();
    dialogs[1].onChosen (root.getChildFile ("sources"));
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[1].message, "You can find the presets in the Imported Presets folder");
    EXPECT_TRUE (imported.getChildFile ("sources/Tal One.vlp").existsAsFile());

    // A choice made after the window has gone converts nothing.
    w.importForeignPresets();
    const auto late = dialogs[2].onChosen;
    editor.reset();
    imported.deleteRecursively();
    late (bank);
    EXPECT_FALSE (imported.exists());
    EXPECT_EQ (messages.size(), 2u);
}
} // namespace
