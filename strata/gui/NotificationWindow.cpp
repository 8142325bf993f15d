/*
 * Shows a translucent veil over the whole component with a rounded panel hanging from a top-right
 * anchor, holding the notification list in a viewport. setTopRight stores the anchor and reruns
 * layout, show sizes the panel from the entry count and fades it in, and paint draws the panel
 * from the same fields getPanelArea reads. A set number of clicks on the component fades it out.
 */
#include "strata/gui/NotificationWindow.h"

namespace strata
{

namespace
{
const juce::Colour panelColour (0xffd2d2d2);
} // namespace

NotificationWindow::NotificationWindow (int panelWidth) : width (panelWidth)
{
    setAlwaysOnTop (true);
}

NotificationWindow::~NotificationWindow()
{
    animator.cancelAllAnimations (false);
}

void NotificationWindow::setTopRight (int x, int y)
{
    anchorX = x;
    anchorY = y;
    resized();
}

void NotificationWindow::show (int clicksToCloseWindow)
{
    const int n = list.size();
    // With three or more entries the panel stays 130 tall and shows a scroll bar. Otherwise it is
    // 10 pixels narrower: 66 tall for one entry or none, 130 for two.
    if (n > 2)
    {
        height = 130;
        widthAdjustment = 0;
    }
    else
    {
        widthAdjustment = -10;
        height = n == 2 ? 130 : 66;
    }
    viewport.setScrollBarsShown (n > 2, false);

    resized();
    repaint();
    animator.fadeIn (this, fadeMs);
    // Counting restarts at every show, so the clicks of an earlier showing never count towards
    // closing.
    clicksToClose = clicksToCloseWindow;
    clickCount = 0;
}

void NotificationWindow::fadeOut()
{
    // An already hidden window is not faded again, so clicks after closing start no new animation.
    if (getAlpha() > 0.0f)
        animator.fadeOut (this, fadeMs);
}

void NotificationWindow::resized()
{
    panelX = anchorX - width;
    // The panel's right edge sits on the anchor, 24 pixels below it.
    panelY = anchorY + 24;
    layoutList();
}

void NotificationWindow::layoutList()
{
    addAndMakeVisible (viewport);
    viewport.setBounds (panelX + 4, panelY + 4, width - 6, height - 8);
    viewport.setScrollBarThickness (12);
    // The list is as tall as its entries, so the viewport scrolls once they outgrow the panel.
    list.setBounds (panelX + 6, panelY + 6, width - 18, NotificationList::entryHeight * list.size());
    viewport.setViewedComponent (&list, false);
}

void NotificationWindow::mouseDown (const juce::MouseEvent&)
{
    ++clickCount;
    if (clickCount >= clicksToClose)
        fadeOut();
}

juce::Rectangle<float> NotificationWindow::getPanelArea() const
{
    // The half-pixel offset puts the one-pixel outline on pixel centres.
    return {(float)panelX + 0.5f, (float)panelY + 0.5f, (float)(width + widthAdjustment - 1), (float)(height - 1)};
}

void NotificationWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.45f));
    const auto panel = getPanelArea();
    g.setColour (panelColour.withAlpha (0.95f));
    g.fillRoundedRectangle (panel, 9.0f);
    g.setColour (panelColour.darker (0.4f).withAlpha (0.45f));
    g.drawRoundedRectangle (panel, 9.0f, 1.0f);
}

} // namespace strata
