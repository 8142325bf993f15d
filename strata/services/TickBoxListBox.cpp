/*
 * Draws and drives a list box that serves as its own row model: each row paints a look-and-feel
 * tick box and then its text, and clicks, double clicks and the return key go to the subclass's
 * toggleRow. The subclass decides whether a row is on, what its text and background are, and what
 * a toggle does. paintListBoxItem checks a row is in range before it asks about it. An empty list
 * shows its text across the top half.
 */
#include "strata/services/TickBoxListBox.h"

namespace strata
{

void drawRowText (juce::Graphics& g, juce::Component& owner, const juce::String& text, juce::Rectangle<int> textBounds,
                  bool on)
{
    // The true argument lets the colour be found on a parent component. An off row keeps 60% of
    // the alpha, so it looks dimmed but stays readable.
    const auto colour = owner.findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (on ? 1.0f : 0.6f);

    juce::AttributedString attributed (text);
    attributed.setColour (colour);
    // The font is 60% of the text area's height, so a 20-pixel row gives a 12-point font.
    attributed.setFont ((float)textBounds.getHeight() * 0.6f);
    attributed.setJustification (juce::Justification::centredLeft);
    // Long text stays on one line instead of wrapping down into the row below.
    attributed.setWordWrap (juce::AttributedString::WordWrap::none);

    juce::TextLayout layout;
    layout.createLayout (attributed, (float)textBounds.getWidth(), (float)textBounds.getHeight());
    layout.draw (g, textBounds.toFloat());
}

TickBoxListBox::TickBoxListBox (const juce::String& emptyText) : juce::ListBox ({}, nullptr), emptyListText (emptyText)
{
}

TickBoxListBox::~TickBoxListBox() = default;

void TickBoxListBox::paintOverChildren (juce::Graphics& g)
{
    // The base paints first, so the empty-list text lands on top of the viewport.
    juce::ListBox::paintOverChildren (g);

    if (getNumRows() == 0)
    {
        g.setColour (juce::Colours::grey);
        // Half a row height tall, centred in the list's top half, with an ellipsis if it is too
        // long.
        g.setFont (0.5f * (float)getRowHeight());
        g.drawText (emptyListText, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

void TickBoxListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // ListBox also paints rows past the model's count to fill its visible area. This check stops
    // the subclass hooks from ever seeing those rows.
    if (!isRowInRange (row))
        return;

    paintRowBackground (g, rowIsSelected);

    const auto on = isRowOn (row);
    const auto x = getTickX();
    // The box is 75% of the row height, with its right edge on getTickX and centred vertically.
    // For example, a 20-pixel row gets a 15-pixel box spanning x 5..20 and y 2.5..17.5.
    const auto tickSize = (float)height * 0.75f;
    getLookAndFeel().drawTickBox (g, *this, (float)x - tickSize, ((float)height - tickSize) * 0.5f, tickSize, tickSize,
                                  on, true, true, false);

    // The text starts 5 pixels right of the tick box and fills the rest of the row width.
    drawRowText (g, *this, getRowText (row), {x + 5, 0, width - x - 5, height}, on);
}

void TickBoxListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);

    // Only a click left of the tick box's right edge toggles the row. A click on the text just
    // selects it.
    if (e.x < getTickX())
        toggleRow (row);
}

void TickBoxListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    toggleRow (row);
}

void TickBoxListBox::returnKeyPressed (int row)
{
    toggleRow (row);
}

} // namespace strata
