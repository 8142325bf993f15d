#pragma once

#include "strata/gui/LockAndLearn.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

class StrataParameterChoice;

// The parameter box: a combo box whose item id k + 1 stands for choice index k of its parameter.
// It follows the parameter through the window's poll, except while the user is choosing (item list
// open, or up to 1000 ms after an arrow step); the window's combo-box listener writes the parameter.
// Optional chevron arrows step through the items, at most once per 100 ms.
class StrataBox : public juce::ComboBox, public juce::ActionBroadcaster, public juce::MultiTimer, public LockAndLearn
{
public:
    // Multi-timer ids.
    enum Timers
    {
        arrowsTimer = 0,
        listOpenTimer = 1,
        holdTimer = 2,
        stepTimer = 10,
        pendingStepTimer = 11
    };

    static constexpr int menuIdOffset = boxMenuIdOffset;

    StrataBox();
    ~StrataBox() override;

    void setup (StrataParameterChoice* parameterToUse, int x, int y, int width, int height);
    void clearItems (juce::NotificationType notification);
    void addItemWithImage (const juce::String& text, int itemId, const juce::Image& image, bool excludeLast);
    void addListeners (juce::ComboBox::Listener* boxListener, juce::ActionListener* actionListener);

    // Selects the parameter's item, unless the user is choosing (force overrides that). False while
    // the box keeps a choice of its own, true when it shows the parameter's item.
    bool updateFromParameter (bool force);
    // The selected item as the parameter's value 0..1.
    float getParameterValueForSelection() const;

    void setLocked (bool shouldBeLocked) override;
    void setMidiLearnCC (int cc);
    void setLockEnabled (bool shouldEnable);
    void setRandomExclusionEnabled (bool shouldEnable) { randomExclusionEnabled = shouldEnable; }
    void setRandomExcluded (bool shouldExclude) { randomExcluded = shouldExclude; }
    void setLockIndicatorPosition (int x, int y)
    {
        lockIndicator.setBounds (x, y, lockIndicatorSize, lockIndicatorSize);
    }

    void setArrows (bool enabled, bool threeZones, int size);
    void setArrowMargin (int margin);
    void setArrowsAlpha (float alpha);
    void selectNext();
    void selectPrevious();
    void selectItemIndexThrottled (int index);
    int findSelectableIndex (int start, int direction) const;

    void buildPopupMenu();
    // Shows the right-click menu; a subclass may show it elsewhere.
    virtual void showPopupMenu();
    void handleMenuResult (int result);

    StrataParameterChoice* getParameter() const noexcept { return parameter; }
    juce::PopupMenu& getPopupMenu() noexcept { return popupMenu; }
    bool isHoldingSelection() const;

    StrataParameterChoice* parameter = nullptr;
    int lastParameterId = -1;
    int pendingIndex = 1;
    bool leftHandedMouse = false;
    juce::Array<juce::Image> itemImages;
    juce::ImageComponent itemImage;
    bool hasItemImages = false;
    bool excludeLastItem = false;
    bool arrowsEnabled = false;
    bool threeZoneArrows = false;
    int arrowSize = 20;
    int arrowMargin = 0;
    std::unique_ptr<juce::Drawable> leftArrow, rightArrow;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    juce::MouseCursor getMouseCursor() override;
    void resized() override;

private:
    void timerCallback (int timerId) override;
    void step (int direction, bool flash);
    void showSelectedItemImage();
    void fadeArrows (float alpha, int milliseconds);

    juce::PopupMenu popupMenu;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataBox)
};

} // namespace strata
