#pragma once

#include "strata/gui/ItemSelector.h"

namespace strata
{

// A selector that shows the chosen item's text, centred; the text never takes the mouse, so every
// click and wheel move reaches the box.
class ValueBox : public ItemSelector
{
public:
    static constexpr double sliderInterval = 0.001;
    static constexpr float fontHeight = 16.0f;

    ValueBox();

    void addItem (const juce::String& text) { addItemName (text); }

    juce::Label label;

    void resized() override;

protected:
    void selectionChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBox)
};

} // namespace strata
