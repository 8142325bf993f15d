// The panel's labels under a real pointer: captions and tab labels let clicks through to the control
// below, legends take theirs, and the click areas hand theirs to their buttons or the envelope page.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "hosts/WindowTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <memory>

using namespace nacre::test;

namespace
{
void pump()
{
    runMessageLoopFor (10);
}

// The pointer presses and releases the left button at a point of the window.
void clickAt (juce::Component& window, juce::Point<int> point)
{
    const auto onScreen = window.localPointToGlobal (point);
    const auto command = "xdotool mousemove " + juce::String (onScreen.x) + " " + juce::String (onScreen.y) +
                         " click 1 mousemove 1199 1";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
}
} // namespace

TEST (LabelWindow, ClicksReachTheControlsTheLabelsBelongTo)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    storeWindowScale (1.0);
    OpalProcessor processor;
    processor.page = 0;
    processor.envelopePage = 0;
    auto editor = std::make_unique<OpalEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& window = *editor->getWindow();
    // Rebuilt twice: a click area still hands each click to its button once.
    window.rebuildUI();
    window.rebuildUI();
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && editor->getPeer() != nullptr; }, pump));
    // The clicks go to whatever the screen shows under the pointer: the window must be there first.
    juce::String onScreen;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            onScreen = checkEditorPicture (x11.grab ((XWindowId)editor->getPeer()->getNativeHandle()), 1.0);
            return onScreen.isEmpty();
        },
        pump))
        << onScreen;

    auto* arpeggiatorMode = panel::findParameter (processor, "Arpeggiator Mode");
    arpeggiatorMode->setValueNotifyingHost (1.0f);

    const bool pulse = window.buttons[0].getToggleState(), sub = window.buttons[2].getToggleState(),
               hold = window.buttons[12].getToggleState();
    const struct
    {
        const char* what;
        juce::Point<int> point;
        std::function<bool()> happened;
    } clicks[] = {
        // Click area 0 takes in the pulse icon above button 0; area 2 the "SUB" legend.
        {"pulse icon", {286, 104}, [&] { return window.buttons[0].getToggleState() != pulse; }},
        {"SUB legend", {370, 115}, [&] { return window.buttons[2].getToggleState() != sub; }},
        // The caption "HOLD" overlaps the hold button's top.
        {"HOLD caption", {103, 460}, [&] { return window.buttons[12].getToggleState() != hold; }},
        // The tab label lies on its tab: the tab switches the page.
        {"EXTRA tab label", {59, 531}, [&] { return processor.page == 1; }},
        // A legend selects its position: "RANDOM" is the arpeggiator's lowest choice.
        {"RANDOM legend", {770, 391}, [&] { return arpeggiatorMode->getValue() == 0.0f; }},
        // 3 pixels left of the envelope triangle: the click area flips the envelope page.
        {"envelope area", {516, 262}, [&] { return processor.envelopePage == 1; }},
    };
    for (const auto& click : clicks)
    {
        SCOPED_TRACE (click.what);
        ASSERT_FALSE (click.happened());
        clickAt (window, click.point);
        EXPECT_TRUE (pumpUntil (click.happened, pump));
    }
    runMessageLoopFor (200);
    EXPECT_EQ (processor.envelopePage, 1) << "flipped once";

    // A caption lets the click through to the section below it: "MODE" changes nothing.
    clickAt (window, {740, 300});
    runMessageLoopFor (300);
    EXPECT_EQ (arpeggiatorMode->getValue(), 0.0f);

    // The EXTRA and FX pages with their labels, for people to compare.
    for (int page : {1, 2})
    {
        window.showPage (page);
        runMessageLoopFor (500);
        saveScreenshot (x11.grab ((XWindowId)editor->getPeer()->getNativeHandle()),
                        page == 1 ? "labels-extra-page" : "labels-fx-page");
    }

    editor.reset();
    pump();
}
