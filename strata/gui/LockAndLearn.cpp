/*
 * Implements the lock and MIDI-learn behaviour that parameter controls share: building the
 * right-click menu items, turning a chosen id into a state change plus the action message to send,
 * and showing the padlock. The box numbering wraps the protocol numbering: applyBoxChoice handles
 * its own ids 1 to 4 and hands anything above boxMenuIdOffset to applyProtocolChoice after
 * subtracting the offset. Menu icons are SVG resources recoloured from black to the given colour.
 */
#include "strata/gui/LockAndLearn.h"

#include "BinaryData.h"

namespace strata
{

namespace
{
std::unique_ptr<juce::Drawable> makeIcon (const char* data, int size, juce::Colour colour)
{
    // Data that does not parse gives null, and the menu item then goes without an icon.
    auto icon = juce::Drawable::createFromImageData (data, (size_t)size);
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::black, colour);
    return icon;
}
} // namespace

LockAndLearn::LockAndLearn()
{
    lockIndicator.setImage (juce::ImageCache::getFromMemory (BinaryData::lock_png, BinaryData::lock_pngSize));
    // The padlock lets clicks through to the control, stays above its siblings and starts hidden.
    lockIndicator.setInterceptsMouseClicks (false, false);
    lockIndicator.setAlwaysOnTop (true);
    lockIndicator.setSize (lockIndicatorSize, lockIndicatorSize);
    lockIndicator.setVisible (false);
}

void LockAndLearn::storeLearnedCC (int cc)
{
    // -1 means no controller; storing the current value leaves midiLearnState as it is, including
    // a learning state.
    if (cc == learnedCC)
        return;

    learnedCC = cc;
    midiLearnState = cc == -1 ? MidiLearnState::none : MidiLearnState::learned;
}

void LockAndLearn::addMidiLearnMenu (juce::PopupMenu& menu, bool asSubMenu, int idOffset) const
{
    juce::PopupMenu sub;
    auto& items = asSubMenu ? sub : menu;

    switch (midiLearnState)
    {
    case MidiLearnState::none:
        items.addItem (learnItem + idOffset, "Learn...");
        break;
    // While learning, the learn item stays visible but disabled, beside a way to stop.
    case MidiLearnState::learning:
        items.addItem (learnItem + idOffset, "Learning...", false);
        items.addItem (stopLearningItem + idOffset, "Stop Learning");
        break;
    case MidiLearnState::learned:
        items.addItem (removeLearnedItem + idOffset, "Remove CC(" + juce::String (learnedCC) + ")");
        break;
    }

    if (asSubMenu)
        menu.addSubMenu ("MIDI Learn", sub);
}

void LockAndLearn::addParameterLockMenu (juce::PopupMenu& menu, bool asSubMenu, juce::Colour iconColour,
                                         int idOffset) const
{
    juce::PopupMenu sub;
    auto& items = asSubMenu ? sub : menu;

    // Only the opposite of the current state is offered; its icon shows the current state.
    if (locked)
        items.addItem (unlockItem + idOffset, "Unlock", true, false,
                       makeIcon (BinaryData::locksolid_svg, BinaryData::locksolid_svgSize, iconColour));
    else
        items.addItem (lockItem + idOffset, "Lock", true, false,
                       makeIcon (BinaryData::unlocksolid_svg, BinaryData::unlocksolid_svgSize, iconColour));
    items.addSeparator();
    items.addItem (lockAllItem + idOffset, "Lock All");
    items.addItem (unlockAllItem + idOffset, "Unlock All");

    if (asSubMenu)
        menu.addSubMenu ("Parameter Lock", sub);
}

const char* LockAndLearn::applyProtocolChoice (int item)
{
    switch (item)
    {
    case lockItem:
        setLocked (true);
        return ActionMessages::lockParameterUpdate;
    case unlockItem:
        setLocked (false);
        return ActionMessages::lockParameterUpdate;
    // The All choices change nothing here; only the window that gets the message acts on them.
    case lockAllItem:
        return ActionMessages::lockParameterAll;
    case unlockAllItem:
        return ActionMessages::unlockParameterAll;
    case learnItem:
        midiLearnState = MidiLearnState::learning;
        return ActionMessages::midiLearning;
    case stopLearningItem:
        midiLearnState = MidiLearnState::none;
        return ActionMessages::midiLearnCancel;
    case removeLearnedItem:
        midiLearnState = MidiLearnState::none;
        // learnedCC is left as it is; the window reads this flag to drop the controller.
        removeLearnedRequested = true;
        return ActionMessages::removeMidiLearned;
    default:
        return nullptr;
    }
}

const char* LockAndLearn::applyBoxChoice (int result)
{
    switch (result)
    {
    // 1 excludes and 2 includes; the message goes out even when exclusion is disabled and nothing
    // changed.
    case 1:
    case 2:
        if (randomExclusionEnabled)
            randomExcluded = result == 1;
        return ActionMessages::lockRandomUpdate;
    case 3:
        return ActionMessages::lockRandomAll;
    case 4:
        return ActionMessages::unlockRandomAll;
    default:
        // Example: result 6 becomes protocol item 2, Unlock; results 0 and below give nullptr.
        return result > boxMenuIdOffset ? applyProtocolChoice (result - boxMenuIdOffset) : nullptr;
    }
}

void LockAndLearn::updateLockIndicator (const juce::Component& control)
{
    lockIndicator.setVisible (control.isVisible() && lockEnabled && locked);
}

void LockAndLearn::setLockedWithExclusion (const juce::Component& control, bool shouldBeLocked)
{
    locked = shouldBeLocked;
    // With lock disabled the state is still stored, but the padlock stays hidden.
    if (lockEnabled)
        updateLockIndicator (control);
    else
        lockIndicator.setVisible (false);

    if (randomExclusionEnabled)
        randomExcluded = shouldBeLocked;
}

juce::ModifierKeys LockAndLearn::withButtonsSwapped (juce::ModifierKeys mods)
{
    const int buttons = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier;
    const int kept = mods.getRawFlags() & ~buttons;
    // Example: a right press with Shift keeps Shift and sets only the left button; a press without
    // the right button, or none at all, comes back as a right press.
    return juce::ModifierKeys (kept | (mods.isRightButtonDown() ? juce::ModifierKeys::leftButtonModifier
                                                                : juce::ModifierKeys::rightButtonModifier));
}

void LockAndLearn::placeLockIndicator (juce::Component& control)
{
    if (auto* parent = control.getParentComponent())
    {
        // In the parent's coordinates, so the control's position is added to the (2, 2) offset.
        parent->addChildComponent (lockIndicator);
        lockIndicator.setBounds (control.getX() + 2, control.getY() + 2, lockIndicatorSize, lockIndicatorSize);
    }
    else
    {
        control.addChildComponent (lockIndicator);
        lockIndicator.setBounds (2, 2, lockIndicatorSize, lockIndicatorSize);
    }
}

void LockAndLearn::addLockIndicatorInside (juce::Component& control)
{
    lockIndicator.setBounds (2, 2, lockIndicatorSize, lockIndicatorSize);
    control.addChildComponent (lockIndicator);
}

} // namespace strata
