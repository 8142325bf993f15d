#pragma once

#include "strata/gui/NotificationList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// The notifications as a small panel hanging below the top bar's notifications button, over a
// translucent veil across the whole editor; a counted click on the veil fades it out.
class NotificationWindow : public juce::Component
{
public:
    explicit NotificationWindow (int panelWidth);
    ~NotificationWindow() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The panel's top-right anchor (the notifications button's position).
    void setTopRight (int x, int y);
    void show (int clicksToCloseWindow);
    void fadeOut();
    void layoutList();

    juce::Rectangle<float> getPanelArea() const;

    static constexpr int fadeMs = 35;

    juce::ComponentAnimator animator;
    juce::Viewport viewport;
    NotificationList list;
    int width;
    int height = 72;
    int widthAdjustment = 0;
    int panelX = 1, panelY = 1;
    int clickCount = 0;
    int clicksToClose = 1;
    int anchorX = 0, anchorY = 0;
};

} // namespace strata
