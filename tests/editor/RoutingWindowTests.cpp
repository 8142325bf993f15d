// The effect pedals: the slot under a pedal, dragging pedals into a new order that the processor
// takes on release, following the processor's order, and the veils.
#include "core/OpalProcessor.h"
#include "editor/RoutingWindow.h"
#include "strata/gui/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class Routing : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;

    Routing() { routing.setBounds (186, 451, 919, 175); }

    RoutingWindow::Module& pedal (int id) { return routing.getModule (id); }

    // The mouse is pressed at this point of the pedal and moves it with it.
    static constexpr juce::Point<float> grip{100.0f, 70.0f};

    static juce::MouseEvent at (RoutingWindow::Module& module, float dx, juce::ModifierKeys mods)
    {
        return nacre::test::mouseEvent (module, grip.translated (dx, 0.0f), mods, grip);
    }

    static juce::ModifierKeys left (bool ctrl = false)
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier |
                                   (ctrl ? juce::ModifierKeys::ctrlModifier : 0));
    }

    void press (RoutingWindow::Module& module, bool ctrl = false) { module.mouseDown (at (module, 0.0f, left (ctrl))); }

    // Moves the pedal's left edge to x.
    void moveTo (RoutingWindow::Module& module, int x, bool ctrl = false)
    {
        module.mouseDrag (at (module, (float)(x - module.getX()), left (ctrl)));
    }

    // Waits for the pedal's drag timer to see the slot under it.
    void waitForTick (RoutingWindow::Module& module)
    {
        EXPECT_TRUE (nacre::test::pumpUntil ([&] { return module.slot == RoutingWindow::slotAt (module.getX()); }));
    }

    void release (RoutingWindow::Module& module, bool ctrl = false)
    {
        module.mouseUp (
            at (module, 0.0f, ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys()));
    }

    std::vector<int> processorOrder() const
    {
        const auto order = processor.moduleOrder.load();
        return {order.begin(), order.end()};
    }
    std::vector<int> screenOrder() const { return {routing.getOrder(), routing.getOrder() + 4}; }

    // Where each pedal stands, by slot, as the screen shows it.
    std::vector<int> standing()
    {
        std::vector<int> ids (4, -1);
        for (auto* module : routing.modules)
            for (int slot = 0; slot < 4; ++slot)
                if (module->getBounds() == RoutingWindow::restBounds (slot))
                    ids[(size_t)slot] = module->id;
        return ids;
    }

    OpalProcessor processor;
    RoutingWindow routing{processor};
};

using Order = std::vector<int>;
} // namespace

TEST (RoutingSlots, SlotUnderAPedalAndRestBounds)
{
    const std::pair<int, int> slots[]{{-115, 0}, {-6, 0},  {113, 0}, {114, 1}, {224, 1},
                                      {343, 1},  {344, 2}, {684, 3}, {804, 3}, {5000, 3}};
    for (const auto& [x, slot] : slots)
        EXPECT_EQ (RoutingWindow::slotAt (x), slot) << x;
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (RoutingWindow::restBounds (slot), juce::Rectangle<int> (slot * 230 - 6, 5, 230, 152));
}

// ECHO dragged right: at 113 still over its own slot, at 114 over DRIVE's, which then makes room.
TEST_F (Routing, DraggingRightMakesTheNextPedalRoomAndReleaseCommits)
{
    auto& echo = pedal (0);
    press (echo);
    moveTo (echo, 113);
    nacre::test::pumpFor (80);
    moveTo (echo, 113);
    EXPECT_EQ (echo.slot, 0);
    EXPECT_EQ (standing(), (Order{-1, 1, 2, 3}));

    moveTo (echo, 114);
    waitForTick (echo);
    EXPECT_EQ (echo.slot, 1);
    moveTo (echo, 120);
    EXPECT_EQ (standing(), (Order{1, -1, 2, 3})) << "DRIVE moved to slot 0";
    EXPECT_EQ (processorOrder(), (Order{0, 1, 2, 3})) << "nothing is written before the release";

    release (echo);
    EXPECT_EQ (processorOrder(), (Order{1, 0, 2, 3}));
    EXPECT_EQ (standing(), (Order{1, 0, 2, 3}));
    EXPECT_FALSE (echo.dragging);
}

// The drag cases by where the pedal is let go: each gives the order the processor then runs.
TEST_F (Routing, ReleasedPedalsTakeTheirSlots)
{
    const struct
    {
        int id, x;
        Order order;
    } cases[]{
        {1, 108, {1, 0, 2, 3}},  // DRIVE left into ECHO's slot
        {0, 690, {1, 2, 3, 0}},  // ECHO in one move from the first slot to the last
        {0, 5000, {1, 2, 3, 0}}, // to the far right: the last slot, no fifth one
        {3, -500, {3, 0, 1, 2}}, // SPRING to the far left
        {2, 454, {0, 1, 2, 3}},  // a press and release where it stands
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        processor.moduleOrder.store (ModuleOrder::defaultOrder);
        routing.layoutFromProcessorOrder();

        auto& module = pedal (c.id);
        press (module);
        moveTo (module, c.x);
        EXPECT_GE (module.getX(), -115);
        EXPECT_LE (module.getX(), 804);
        EXPECT_EQ (module.getY(), RoutingWindow::restY);
        release (module);
        EXPECT_EQ (processorOrder(), c.order);
        EXPECT_EQ (screenOrder(), c.order);
        EXPECT_EQ (standing(), c.order);
    }
}

// A click without movement writes the arrangement on screen, even over an order the window did not
// follow yet.
TEST_F (Routing, ClickWritesTheArrangementOnScreen)
{
    processor.moduleOrder.store ({3, 2, 1, 0});
    press (pedal (1));
    release (pedal (1));
    EXPECT_EQ (processorOrder(), (Order{0, 1, 2, 3}));
}

// With ctrl held from the press nothing moves; a drag begun without ctrl ends normally with it.
TEST_F (Routing, CtrlOnlyMattersAtThePress)
{
    auto& echo = pedal (0);
    press (echo, true);
    moveTo (echo, 500, true);
    release (echo, true);
    EXPECT_FALSE (echo.dragging);
    EXPECT_EQ (standing(), (Order{0, 1, 2, 3}));

    press (echo);
    moveTo (echo, 500, true);
    EXPECT_GT (echo.getX(), 400) << "the drag follows the mouse with ctrl pressed meanwhile";
    release (echo, true);
    EXPECT_FALSE (echo.dragging);
    EXPECT_EQ (processorOrder(), (Order{1, 2, 0, 3}));
    EXPECT_EQ (standing(), (Order{1, 2, 0, 3}));
}

// A preset's order is followed, but not while a pedal is held; the release then writes the screen's.
TEST_F (Routing, FollowsTheProcessorUnlessAPedalIsHeld)
{
    processor.moduleOrder.store ({3, 2, 1, 0});
    routing.syncFromProcessor (100);
    EXPECT_EQ (standing(), (Order{3, 2, 1, 0}));
    EXPECT_EQ (processorOrder(), (Order{3, 2, 1, 0}));

    press (pedal (2));
    processor.moduleOrder.store (ModuleOrder::defaultOrder);
    routing.syncFromProcessor (100);
    EXPECT_EQ (screenOrder(), (Order{3, 2, 1, 0}));
    release (pedal (2));
    EXPECT_EQ (processorOrder(), (Order{3, 2, 1, 0}));

    // An order that is not each effect once never reaches the processor, so it cannot put two pedals
    // in one slot.
    EXPECT_FALSE (processor.moduleOrder.store ({0, 0, 7, 2}));
    routing.layoutFromProcessorOrder();
    EXPECT_EQ (standing(), (Order{3, 2, 1, 0}));
}

// A switched-off effect veils its pedal, which stays draggable.
TEST_F (Routing, VeilsFollowTheEffectsAndLetTheMouseThrough)
{
    processor.phaserEnable->setValueNotifyingHost (0.0f);
    processor.echoEnable->setValueNotifyingHost (1.0f);
    routing.updateVeils();
    EXPECT_TRUE (pedal (2).disabledLayer.isVisible());
    EXPECT_FALSE (pedal (0).disabledLayer.isVisible());

    bool itself = true, children = true;
    pedal (2).disabledLayer.getInterceptsMouseClicks (itself, children);
    EXPECT_FALSE (itself || children);
    press (pedal (2));
    moveTo (pedal (2), 0);
    release (pedal (2));
    EXPECT_EQ (processorOrder(), (Order{2, 0, 1, 3}));
}
