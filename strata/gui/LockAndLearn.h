#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// Where a control stands in learning a MIDI controller for its parameter.
enum class MidiLearnState : int
{
    none = 0,
    learning = 1,
    learned = 2
};

// The texts a control's right-click menu sends to the window that owns it.
namespace ActionMessages
{
inline constexpr const char* lockParameterUpdate = "LockParameterUpdate";
inline constexpr const char* lockParameterAll = "LockParameterAll";
inline constexpr const char* unlockParameterAll = "unLockParameterAll";
inline constexpr const char* midiLearning = "midiLearning";
inline constexpr const char* midiLearnCancel = "midiLearnCancel";
inline constexpr const char* removeMidiLearned = "removeMidiLearned";
inline constexpr const char* lockRandomUpdate = "LockRandomUpdate";
inline constexpr const char* lockRandomAll = "LockRandomAll";
inline constexpr const char* unlockRandomAll = "unLockRandomAll";
} // namespace ActionMessages

// The parameter-lock and MIDI-learn state that every parameter control keeps as plain public fields
// (the window reads them directly), with the menu items and choices the controls share. A control
// changes only itself and announces the change with an action message; it never reaches the processor.
class LockAndLearn
{
public:
    // The protocol's menu item ids as the knob and the button number them; the box adds 4.
    enum Item
    {
        lockItem = 1,
        unlockItem,
        lockAllItem,
        unlockAllItem,
        learnItem,
        stopLearningItem,
        removeLearnedItem
    };

    static constexpr int lockIndicatorSize = 13;
    // The selector boxes number the protocol's items from 5; 1 to 4 are their random-exclusion ids.
    static constexpr int boxMenuIdOffset = 4;

    virtual ~LockAndLearn() = default;

    // Locks or unlocks the control's parameter; sends nothing.
    virtual void setLocked (bool shouldBeLocked) = 0;

    bool lockEnabled = false;
    bool locked = false;
    // Shows the padlock while the control is visible, lockEnabled and locked.
    juce::ImageComponent lockIndicator;
    bool randomExclusionEnabled = false;
    bool randomExcluded = false;
    bool midiLearnEnabled = false;
    MidiLearnState midiLearnState = MidiLearnState::none;
    int learnedCC = -1;
    bool removeLearnedRequested = false;

    // The learn items by state, and the lock items; as a sub-menu of `menu` or straight into it.
    void addMidiLearnMenu (juce::PopupMenu& menu, bool asSubMenu, int idOffset = 0) const;
    void addParameterLockMenu (juce::PopupMenu& menu, bool asSubMenu, juce::Colour iconColour, int idOffset = 0) const;

protected:
    LockAndLearn();

    // The state part of setMidiLearnCC: an unchanged controller changes nothing.
    void storeLearnedCC (int cc);

    // Applies a protocol choice (ids 1 to 7) to the control and gives the message to send, or
    // nullptr for an id without meaning.
    const char* applyProtocolChoice (int item);
    // The same for a selector box's numbering: the random-exclusion ids 1 to 4, the protocol's items from 5.
    const char* applyBoxChoice (int result);

    void updateLockIndicator (const juce::Component& control);
    // Into the control's parent at (x + 2, y + 2), or at (2, 2) inside a control without parent.
    void placeLockIndicator (juce::Component& control);
    // Hidden at (2, 2) inside the control, where the selector boxes keep it.
    void addLockIndicatorInside (juce::Component& control);

    // The knob's and the box's way to lock: the padlock shows only while lock is enabled, and
    // the random exclusion follows the lock while it takes part.
    void setLockedWithExclusion (const juce::Component& control, bool shouldBeLocked);

    // The left-handed mouse: a right press acts as a left one, any other press as a right one.
    static juce::ModifierKeys withButtonsSwapped (juce::ModifierKeys mods);

    // Shows a control's menu at the mouse; the control's handleMenuResult gets the choice, which
    // is dropped when the control is gone by then.
    template <typename Control> static void showMenu (juce::PopupMenu& menu, juce::Component* target, Control& control)
    {
        showMenuWith<&Control::handleMenuResult> (
            menu, juce::PopupMenu::Options().withTargetComponent (target).withMousePosition(), control);
    }

    // Shows a menu of the control with the standard item height; `handler` gets the choice unless
    // the control is gone by then.
    template <auto handler, typename Control>
    static void showMenuWith (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, Control& control)
    {
        auto* callback = juce::ModalCallbackFunction::forComponent (
            +[] (int result, Control* c)
            {
                if (c != nullptr)
                    (c->*handler) (result);
            },
            &control);
        menu.showMenuAsync (options.withStandardItemHeight (24), callback);
    }
};

} // namespace strata
