/*
 * Pairs each item name with a picture kept in a parallel array, and paints the chosen item's
 * picture stretched over the whole box, which repaints whenever the selection changes.
 */
#include "strata/gui/ImageBox.h"

namespace strata
{

ImageBox::ImageBox() : ItemSelector (sliderInterval) {}

void ImageBox::addItem (const juce::String& text, const juce::Image& picture)
{
    addItemName (text);
    pictures.add (picture);
}

void ImageBox::clearItems()
{
    pictures.clear();
    ItemSelector::clearItems();
}

bool ImageBox::takesMenuResult (int result) const
{
    // Ids 1 to boxMenuIdOffset (4) are the random-exclusion choices; the base class takes the lock
    // ids above them.
    return (result >= 1 && result <= boxMenuIdOffset) || ItemSelector::takesMenuResult (result);
}

void ImageBox::paint (juce::Graphics& g)
{
    const int index = getSelectedIndex();
    if (!juce::isPositiveAndBelow (index, pictures.size()) || !pictures[index].isValid())
        return;

    g.drawImage (pictures[index], getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

} // namespace strata
