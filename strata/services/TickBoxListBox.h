#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// Draws a row's text in a tick-box list: the list's text colour, dimmed when the row is off.
void drawRowText (juce::Graphics& g, juce::Component& owner, const juce::String& text, juce::Rectangle<int> textBounds,
                  bool on);

// A list whose rows carry a tick box: a click on the box, a double click or the return key switches
// the row. The audio channel lists and the MIDI-input list share this behaviour.
class TickBoxListBox : public juce::ListBox, public juce::ListBoxModel
{
public:
    explicit TickBoxListBox (const juce::String& emptyListText);
    ~TickBoxListBox() override;

    // The empty-list text goes over the list's viewport, which covers the list when its background is opaque.
    void paintOverChildren (juce::Graphics& g) override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void returnKeyPressed (int row) override;

    const juce::String emptyListText;

protected:
    // Called only for rows inside the list.
    virtual bool isRowOn (int row) = 0;
    virtual juce::String getRowText (int row) = 0;
    virtual void toggleRow (int row) = 0;
    virtual void paintRowBackground (juce::Graphics& g, bool rowIsSelected) = 0;

    bool isRowInRange (int row) { return juce::isPositiveAndBelow (row, getNumRows()); }

private:
    // The tick box ends one row height from the left; a click left of that hits it.
    int getTickX() const { return getRowHeight(); }
};

} // namespace strata
