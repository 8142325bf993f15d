// The top bar's menus on a real screen: the options and logo buttons open their menus over the
// editor at the smallest, the usual and the largest scale.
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

// A menu opens as a child of its button's parent, above everything there.
juce::Component* openMenu (juce::Component& parent, int childrenWithoutMenu)
{
    const int count = parent.getNumChildComponents();
    auto* last = count > childrenWithoutMenu ? parent.getChildComponent (count - 1) : nullptr;
    return last != nullptr && last->isVisible() ? last : nullptr;
}
// The share of light pixels in an area of a picture, sampled every fourth pixel.
float lightShare (const juce::Image& picture, juce::Rectangle<int> area)
{
    int light = 0, all = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 4)
        for (int x = area.getX(); x < area.getRight(); x += 4)
        {
            ++all;
            light += picture.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        }
    return all > 0 ? (float)light / (float)all : 0.0f;
}
} // namespace

TEST (TopBarWindow, MenusOpenBelowTheirButtonsAtEveryScale)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());

    for (double scale : {0.5, 1.0, 2.0})
    {
        SCOPED_TRACE (scale);
        storeWindowScale (scale);
        OpalProcessor processor;
        auto editor = std::make_unique<OpalEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto& window = *editor->getWindow();
        // No link may leave the test.
        window.desktop.openLink = [] (const juce::URL&) {};
        ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing(); }, runMessageLoop));
        // As the user's click would: JUCE closes a menu at once while none of its windows has focus.
        editor->setWantsKeyboardFocus (true);
        editor->grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([&] { return editor->hasKeyboardFocus (true); }, runMessageLoop));

        const int children = window.getNumChildComponents();
        for (auto* button : {&window.optionsButton, &window.logoButton})
        {
            SCOPED_TRACE (button->getTitle());
            button->triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return openMenu (window, children) != nullptr; }, runMessageLoop));
            auto* menu = openMenu (window, children);
            EXPECT_GE (menu->getY(), button->getBottom() - 2) << "the menu hangs under its button";
            EXPECT_GT (menu->getHeight(), 100);
            EXPECT_LE (menu->getRight(), window.getWidth()) << "and stays inside the window";

            // The screen shows the menu once it has been painted: its light background covers its
            // whole area, where the panel is mostly dark.
            const auto area = editor->getLocalArea (&window, menu->getBounds()).reduced (4);
            juce::Image picture;
            EXPECT_TRUE (pumpUntil (
                [&]
                {
                    picture = x11.grab ((XWindowId)editor->getWindowHandle());
                    return picture.isValid() && lightShare (picture, area) > 0.6f;
                },
                runMessageLoop));
            saveScreenshot (picture, "top-bar-" + juce::String (button == &window.optionsButton ? "options" : "logo") +
                                         "-menu-scale-" + juce::String (scale));

            juce::PopupMenu::dismissAllActiveMenus();
            ASSERT_TRUE (pumpUntil ([&] { return window.getNumChildComponents() == children; }, runMessageLoop));
        }
        editor.reset();
    }
    storeWindowScale (1.0);
}
