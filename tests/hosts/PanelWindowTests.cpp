// The panel on a real screen: every section, control and picture of the control table shows at its
// bounds on its page. Its screenshots of the whole panel at scale 1 and 2 are the README's picture.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "hosts/WindowTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>

using namespace nacre::test;

namespace
{
void runMessageLoop()
{
    runMessageLoopFor (10);
}

// The product's editor on the screen, as a host shows it.
struct ShownEditor
{
    explicit ShownEditor (OpalProcessor& processor) : editor (std::make_unique<OpalEditor> (processor))
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    ~ShownEditor()
    {
        editor.reset();
        runMessageLoop();
    }

    OpalPluginWindow& window() { return *editor->getWindow(); }

    // Runs the message loop until the screen shows what the window paints; then that picture.
    juce::Image waitForScreen (X11Session& x11)
    {
        juce::Image onScreen;
        const auto painted = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        pumpUntil (
            [&]
            {
                auto* peer = editor->getPeer();
                onScreen = peer != nullptr ? x11.grab ((XWindowId)peer->getNativeHandle()) : juce::Image();
                return onScreen.isValid() && onScreen.getBounds() == painted.getBounds() &&
                       differingPixels (onScreen, painted, painted.getBounds()) < painted.getWidth();
            },
            runMessageLoop);
        return onScreen;
    }

    static int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differing += sameColour (a.getPixelAt (x, y), b.getPixelAt (x, y), 24) ? 0 : 1;
        return differing;
    }

    std::unique_ptr<OpalEditor> editor;
};

juce::Rectangle<int> boundsInWindow (OpalPluginWindow& window, const panel::Control& row)
{
    const juce::Rectangle<int> bounds (row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
    auto& parent = window.parentFor (row);
    return &parent == &window ? bounds : window.getLocalArea (&parent, bounds);
}
} // namespace

// Each page (and the second envelope) once with the panel built and once bare, every component of
// the table hidden: each component that shows changes the pixels inside its bounds.
TEST (PanelWindow, EveryControlShowsAtItsBoundsOnItsPage)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    storeWindowScale (1.0);
    OpalProcessor processor;

    const struct
    {
        int page, envelopePage;
    } views[]{{0, 0}, {1, 1}, {2, 0}};
    std::set<const panel::Control*> seen;
    for (const auto& view : views)
    {
        SCOPED_TRACE ("page " + std::to_string (view.page));
        processor.page = view.page;
        processor.envelopePage = view.envelopePage;
        ShownEditor shown (processor);
        auto& window = shown.window();
        const auto built = shown.waitForScreen (x11);
        ASSERT_TRUE (built.isValid());
        if (view.page == 0)
            saveScreenshot (built, "panel-scale-1");

        std::vector<const panel::Control*> showing;
        for (const auto& row : panel::getControlTable())
            if (window.findComponent (row)->isShowing())
                showing.push_back (&row);
        for (const auto* row : showing)
            window.findComponent (*row)->setVisible (false);
        const auto bare = shown.waitForScreen (x11);

        for (const auto* row : showing)
        {
            const auto area = boundsInWindow (window, *row);
            const int differing = ShownEditor::differingPixels (built, bare, area);
            EXPECT_GE (differing, std::max (10, area.getWidth() * area.getHeight() / 100))
                << (int)row->kind << " " << row->number << " " << juce::String (row->parameter) << " at "
                << area.toString();
            seen.insert (row);
        }
    }
    EXPECT_EQ (seen.size(), panel::getControlTable().size()) << "every component shows on one of the pages";

    // The same panel at twice the size, for people to compare.
    storeWindowScale (2.0);
    OpalProcessor large;
    large.page = 0;
    ShownEditor shown (large);
    storeWindowScale (1.0);
    const auto picture = shown.waitForScreen (x11);
    EXPECT_EQ (picture.getWidth(), 2400);
    saveScreenshot (picture, "panel-scale-2");
}
