#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace strata
{

// The tooltips of a window, shown only while the pointer is over it. A juce::TooltipWindow asks the
// X server where the pointer is on two timers (its own, and the desktop's for global mouse
// listeners) for as long as it exists, so this one exists only from the pointer's entering the
// window, or any component inside it, until its leaving.
class HoverTooltips : private juce::MouseListener
{
public:
    HoverTooltips (juce::Component& windowToWatch, int delayMs);
    ~HoverTooltips() override;

    // The tooltip window while the pointer is over the window, else null.
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::Component& window;
    const int delay;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};

} // namespace strata
