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

// JUCE's tooltip window asks the X server where the pointer is on two timers for as long as it
// exists: the window has one only while the pointer is over it, and its tips still show there.
TEST (EditorWindow, TooltipsRunOnlyWhileThePointerIsOverTheWindow)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    OpalProcessor processor;
    processor.page = 0;
    auto editor = std::make_unique<OpalEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& window = *editor->getWindow();
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && editor->getPeer() != nullptr; }, runMessageLoop));
    const auto movePointer = [] (juce::Point<int> onScreen)
    {
        const auto command = "xdotool mousemove " + juce::String (onScreen.x) + " " + juce::String (onScreen.y);
        ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
    };
    const juce::Point<int> outside (editor->getScreenBounds().getRight() + 200,
                                    editor->getScreenBounds().getBottom() + 200);

    movePointer (outside);
    runMessageLoopFor (300);
    EXPECT_EQ (window.tooltips.getTooltipWindow(), nullptr);

    // Tips show only in the application that has the focus; no window manager gives it here.
    editor->getPeer()->grabFocus();
    ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, runMessageLoop));
    auto& knob = *window.knobList.getFirst();
    knob.setTooltip ("a tip");
    movePointer (knob.getScreenBounds().getCentre());
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const auto* tips = window.tooltips.getTooltipWindow();
            return tips != nullptr && tips->isVisible();
        },
        runMessageLoop))
        << "the knob's tip shows";

    movePointer (outside);
    EXPECT_TRUE (pumpUntil ([&] { return window.tooltips.getTooltipWindow() == nullptr; }, runMessageLoop));
}
