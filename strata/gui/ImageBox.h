#pragma once

#include "strata/gui/ItemSelector.h"

namespace strata
{

// A selector that shows one picture per item over its whole area. Its right-click handler also
// takes the random-exclusion ids 1 to 4.
class ImageBox : public ItemSelector
{
public:
    static constexpr double sliderInterval = 0.01;

    ImageBox();

    // The picture stands for the item in the box, the text in the item list. An invalid picture
    // keeps its place, so the pictures stay in step with the items, and shows nothing.
    void addItem (const juce::String& text, const juce::Image& picture);
    void clearItems() override;

    juce::Image getPicture (int index) const { return pictures[index]; }

    void paint (juce::Graphics& g) override;

protected:
    void selectionChanged() override { repaint(); }
    bool takesMenuResult (int result) const override;

private:
    juce::Array<juce::Image> pictures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageBox)
};

} // namespace strata
