/*
 * Keeps four draggable pedal components in step with the processor's effect order. Each pedal's
 * slot and previousSlot say where it stands. moduleOrder is rebuilt from those slots, maps each
 * slot back to an effect id, and is what gets compared with and stored into the processor's order.
 * While a pedal is held, a timer re-reads its slot from its x position and each drag move shifts
 * the pedals in between without committing; only the release commits. Reading the processor's
 * order sets slots and bounds but never stores anything.
 */
#include "editor/RoutingWindow.h"

#include "core/OpalProcessor.h"
#include "editor/ControlTable.h"

#include <algorithm>
#include <cmath>

RoutingWindow::RoutingWindow (OpalProcessor& processorToUse) : processor (&processorToUse)
{
    setLookAndFeel (processor->lookAndFeel.get());

    // The pedal table's index is the module id, and modules is filled in id order, so modules[id]
    // is the pedal for effect id; lookups such as modules[order[slot]] rely on that.
    const auto images = processor->sharedData->getImages();
    for (int id = 0; id < numModules; ++id)
    {
        const auto& pedal = panel::pedals[(size_t)id];
        moduleObjects[(size_t)id] = std::make_unique<Module> (*this, id, pedal.name, images.*(pedal.image),
                                                              panel::findParameter (*processor, pedal.enableParameter));
        modules.add (moduleObjects[(size_t)id].get());
        addAndMakeVisible (*modules.getLast());
    }

    addChildComponent (indicator);
    indicator.setInterceptsMouseClicks (false, false);
    indicator.setBufferedToImage (true);
    indicator.setAlwaysOnTop (true);
    indicator.setBounds (0, restY, slotWidth, moduleHeight);

    updateModuleStates();
    layoutFromProcessorOrder();
}

RoutingWindow::~RoutingWindow()
{
    setLookAndFeel (nullptr);
}

int RoutingWindow::slotAt (int x)
{
    // Halves round away from zero: a pedal moved halfway belongs to the next slot.
    const auto slot = (int)std::round ((double)(x + 1) / (double)slotWidth);
    return juce::jlimit (0, numModules - 1, slot);
}

juce::Rectangle<int> RoutingWindow::restBounds (int slot)
{
    // Slot 0 rests at x -6 and slot 3 at x 684.
    return {slot * slotWidth - 6, restY, slotWidth, moduleHeight};
}

bool RoutingWindow::isAnyModuleDragging() const
{
    for (auto* module : modules)
        if (module->dragging)
            return true;
    return false;
}

void RoutingWindow::rebuildOrder()
{
    // The slots must form a permutation of 0..3; if two pedals shared a slot, another entry would
    // keep a stale id.
    for (auto* module : modules)
        moduleOrder[module->slot] = module->id;
}

void RoutingWindow::readProcessorOrder (int (&order)[numModules]) const
{
    // The processor's order always holds each effect once.
    const auto stored = processor->moduleOrder.load();
    std::copy (stored.begin(), stored.end(), order);
}

void RoutingWindow::takeSlotsFromProcessor()
{
    int order[numModules];
    readProcessorOrder (order);
    for (int slot = 0; slot < numModules; ++slot)
        modules[order[slot]]->slot = modules[order[slot]]->previousSlot = slot;
}

void RoutingWindow::layoutFromProcessorOrder()
{
    takeSlotsFromProcessor();
    for (auto* module : modules)
    {
        // A held pedal keeps following the mouse, although its slot was still reset above.
        if (module->dragging)
            continue;
        // Passing true moves a gliding pedal to its target at once, so a running animation cannot
        // override the setBounds below.
        module->animator.cancelAllAnimations (true);
        module->setBounds (restBounds (module->slot));
    }
    rebuildOrder();
}

void RoutingWindow::syncFromProcessor (int durationMs)
{
    // While a pedal is held the order is left alone; a later call after the release catches up.
    if (isAnyModuleDragging())
        return;

    int order[numModules];
    readProcessorOrder (order);
    // When the order is unchanged, no animation is restarted.
    if (std::equal (order, order + numModules, moduleOrder))
        return;

    // The processor holds this order already; writing it back could undo a newer one stored meanwhile.
    takeSlotsFromProcessor();
    animateModulesToSlots (false, durationMs);
}

void RoutingWindow::animateModulesToSlots (bool commit, int durationMs)
{
    for (auto* module : modules)
    {
        if (module->dragging)
            continue;
        if (module->animator.isAnimating())
            module->animator.cancelAllAnimations (true);
        // A pedal nobody sees goes straight to its slot (the animation's stand-in needs a screen).
        if (module->isShowing())
            module->animator.animateComponent (module, restBounds (module->slot), 1.0f, durationMs, true, 1.0, 1.0);
        else
            module->setBounds (restBounds (module->slot));
    }

    rebuildOrder();
    // The audio thread takes the new order whole, from its next block.
    if (commit)
        processor->moduleOrder.store ({moduleOrder[0], moduleOrder[1], moduleOrder[2], moduleOrder[3]});
}

void RoutingWindow::shiftModules (Module* dragged, bool commit)
{
    for (auto* module : modules)
        module->animator.cancelAllAnimations (true);

    // The window's order still describes the arrangement before this shift.
    const int newSlot = dragged->slot;
    const int oldSlot = dragged->previousSlot;
    if (newSlot < oldSlot)
        for (int s = newSlot; s < oldSlot; ++s)
        {
            auto* module = modules[moduleOrder[s]];
            module->slot = module->previousSlot = s + 1;
        }
    else if (newSlot > oldSlot)
        for (int s = oldSlot + 1; s <= newSlot; ++s)
        {
            auto* module = modules[moduleOrder[s]];
            module->slot = module->previousSlot = s - 1;
        }
    // The next shift in the same drag measures from here, so pedals already moved aren't moved
    // twice.
    dragged->previousSlot = newSlot;

    animateModulesToSlots (commit, shiftAnimationMs);
}

void RoutingWindow::updateModuleStates()
{
    for (auto* module : modules)
    {
        if (module->enableParameter == nullptr)
            continue;
        // Any nonzero value counts as on here, while updateVeils uses 0.5 as its threshold.
        const bool on = module->enableParameter->getValue() != 0.0f;
        if (on != module->effectOn)
        {
            module->effectOn = on;
            module->repaint();
        }
    }
}

void RoutingWindow::updateVeils()
{
    for (auto* module : modules)
        if (module->enableParameter != nullptr)
            module->disabledLayer.setVisible (module->enableParameter->getValue() < 0.5f);
}

RoutingWindow::Module::Module (RoutingWindow& ownerToUse, int moduleId, const juce::String& moduleName,
                               const juce::Image& picture, juce::AudioProcessorParameter* parameter)
    : id (moduleId), name (moduleName), slot (moduleId), previousSlot (moduleId), enableParameter (parameter),
      owner (ownerToUse)
{
    setName (moduleName);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    pedalImage.setImage (picture);
    pedalImage.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (pedalImage);

    // Above the pedal's own controls, yet a switched-off pedal stays playable and draggable.
    disabledLayer.setInterceptsMouseClicks (false, false);
    disabledLayer.setAlwaysOnTop (true);
    // Stays hidden until updateVeils shows it.
    addChildComponent (disabledLayer);
}

RoutingWindow::Module::~Module()
{
    stopTimer();
}

void RoutingWindow::Module::resized()
{
    // These sizes are fixed and do not follow the module's bounds.
    pedalImage.setBounds (0, 0, 240, 145);
    disabledLayer.setBounds (14, 15, 214, 124);
}

void RoutingWindow::Module::DisabledLayer::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff555555).withAlpha (0.35f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
}

void RoutingWindow::Module::mouseDown (const juce::MouseEvent& e)
{
    // isCommandDown means ctrl on Windows and Linux and cmd on macOS.
    pressStartedDrag = !e.mods.isCommandDown();
    if (!pressStartedDrag)
        return;

    dragger.startDraggingComponent (this, e);
    owner.indicator.toFront (false);
    // The held pedal draws over its neighbours, while the always-on-top indicator stays above it.
    toFront (true);
    dragging = true;
    startTimer (dragTimerMs);
}

void RoutingWindow::Module::timerCallback()
{
    repaint();
    // The slot changes only here and on release, so a shift during the drag uses the slot from the
    // last tick, which is up to dragTimerMs old.
    slot = slotAt (getX());
}

void RoutingWindow::Module::mouseDrag (const juce::MouseEvent& e)
{
    if (!pressStartedDrag)
        return;

    dragger.dragComponent (this, e, nullptr);
    // Keeps x between -115 and the window width minus 115, so at most half a pedal leaves either
    // edge. y is pinned to restY, so a drag only moves sideways.
    const int x = juce::jlimit (-slotWidth / 2, owner.getWidth() - slotWidth / 2, getX());
    setBounds (x, restY, getWidth(), getHeight());
    dragging = true;
    owner.indicator.setBounds (getX(), getY(), slotWidth, moduleHeight);
    owner.indicator.setVisible (true);
    // false: the order is not sent to the processor until the release.
    owner.shiftModules (this, false);
}

void RoutingWindow::Module::mouseUp (const juce::MouseEvent&)
{
    if (!pressStartedDrag)
        return;
    pressStartedDrag = false;

    stopTimer();
    // dragging is cleared before the shift so that animateModulesToSlots also glides the released
    // pedal into its slot, then commits the order.
    dragging = false;
    slot = slotAt (getX());
    owner.shiftModules (this, true);
    owner.indicator.setVisible (false);
}
