#pragma once

#include "strata/gui/LockAndLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// What the value box and the image box share: a choice among n items, kept in a hidden slider as
// 1 - index / (n - 1), so that the first item sits at the slider's top and the wheel moves up the
// list as it does over a combo box. A left click opens the item list with the chosen item ticked,
// a right click the "Parameter Lock" sub-menu (the box's ids 5 to 8). Every choice writes the bound
// parameter inside a gesture and then sends a change message. The window's poll
// (updateFromParameter) brings automation back, except while the user is choosing.
class ItemSelector : public juce::Component,
                     public juce::Timer,
                     public juce::ChangeBroadcaster,
                     public juce::ActionBroadcaster,
                     public LockAndLearn
{
public:
    // How long after a choice the poll leaves the selection alone.
    static constexpr int holdMilliseconds = 1000;

    ~ItemSelector() override;

    // Binds the parameter (or none), whose value rounded to a whole number is the item index, and
    // places the selector.
    void setup (juce::RangedAudioParameter* parameterToUse, int x, int y, int width, int height);
    virtual void clearItems();
    int getNumItems() const noexcept { return itemNames.size(); }
    juce::String getItemName (int index) const { return itemNames[index]; }

    // -1 while no item is chosen.
    int getSelectedIndex() const noexcept { return selectedIndex; }
    // Shows the item without telling anyone; an index outside the items leaves none chosen.
    void setSelectedIndex (int index);
    // Chooses as the user does: the parameter follows inside a gesture, then a change message goes out.
    void chooseIndex (int index);

    // Selects the parameter's item, unless the user is choosing (force overrides that). False while
    // the selector keeps a choice of its own.
    bool updateFromParameter (bool force);
    // The chosen item as the parameter's value 0..1; 0 without a parameter.
    float getParameterValueForSelection() const;
    bool isHoldingSelection() const;

    static double sliderValueForIndex (int index, int numItems);
    static int indexForSliderValue (double value, int numItems);

    void buildItemList();
    void buildPopupMenu();
    // Show the item list and the right-click menu; a subclass may show them elsewhere.
    virtual void showItemList();
    virtual void showPopupMenu();
    void handleItemListResult (int result);
    void handleMenuResult (int result);

    void setLocked (bool shouldBeLocked) override;
    void setLockEnabled (bool shouldEnable);
    void setRandomExclusionEnabled (bool shouldEnable) { randomExclusionEnabled = shouldEnable; }
    void setRandomExcluded (bool shouldExclude) { randomExcluded = shouldExclude; }

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    juce::Slider& getSlider() noexcept { return slider; }
    juce::PopupMenu& getItemList() noexcept { return itemList; }
    juce::PopupMenu& getPopupMenu() noexcept { return popupMenu; }

    bool leftHandedMouse = false;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void timerCallback() override;

protected:
    explicit ItemSelector (double sliderInterval);

    void addItemName (const juce::String& name);
    // The subclass shows the chosen item.
    virtual void selectionChanged() = 0;
    // The right-click results the selector acts on: the lock items.
    virtual bool takesMenuResult (int result) const;

private:
    void sliderMoved();

    // Not a child: the wheel reaches it only through the selector, and what it does not take goes
    // nowhere rather than back to the selector.
    juce::Slider slider;
    juce::StringArray itemNames;
    int selectedIndex = -1;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::PopupMenu itemList, popupMenu;
    bool itemListOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemSelector)
};

} // namespace strata
