#include "strata/gui/HoverTooltips.h"

namespace strata
{

HoverTooltips::HoverTooltips (juce::Component& windowToWatch, int delayMs) : window (windowToWatch), delay (delayMs)
{
    window.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    window.removeMouseListener (this);
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, delay);
}

void HoverTooltips::mouseExit (const juce::MouseEvent&)
{
    // Moving from one component of the window to another also leaves the first; by then the pointer
    // is already over the second.
    if (!window.isMouseOverOrDragging (true))
        tooltipWindow.reset();
}

} // namespace strata
