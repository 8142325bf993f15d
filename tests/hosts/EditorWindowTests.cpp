// The product's own editor put on the screen by this process, without a plug-in host between.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "hosts/WindowTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace nacre::test;

namespace
{
void runMessageLoop()
{
    nacre::test::runMessageLoopFor (10);
}
} // namespace

TEST (EditorWindow, ClosingTheEditorClosesTheWindowsOpenMenus)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    OpalProcessor processor;
    auto editor = std::make_unique<OpalEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    const int childrenWithoutMenu = editor->getNumChildComponents();

    // The window's menus open inside the editor (plug-in windows get no desktop windows of their own).
    auto* window = editor->getWindow();
    window->optionsMenu.addItem ("One", [] {});
    window->optionsMenu.addItem ("Two", [] {});
    window->optionsMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (window));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getNumChildComponents() > childrenWithoutMenu; }, runMessageLoop));

    juce::Component::SafePointer<juce::Component> menu (
        editor->getChildComponent (editor->getNumChildComponents() - 1));
    ASSERT_TRUE (menu != nullptr && menu->isVisible());

    // Closed with the editor, not later when the menu finds its target gone.
    editor.reset();
    EXPECT_TRUE (menu == nullptr || !menu->isVisible()) << "a menu was left open";
}
