/*
 * Builds the picker and wires up its callbacks. Each selector change is stored and previewed.
 * Apply marks the editor applied and sends the stored colour, Cancel calls the cancel callback,
 * and either button then dismisses the enclosing call-out box. The destructor calls the cancel
 * callback whenever Apply was not pressed. The background follows the look and feel's bubble
 * colour.
 */
#include "editor/widgets/SectionColourEditor.h"

std::unique_ptr<SectionColourEditor> SectionColourEditor::create (juce::Colour initial, ColourCallback liveChange,
                                                                  ColourCallback apply, std::function<void()> cancel)
{
    // The constructor is private, so std::make_unique could not reach it; the factory calls new
    // itself.
    std::unique_ptr<SectionColourEditor> editor (new SectionColourEditor());
    auto& e = *editor;
    e.setOpaque (true);
    e.selector.setOpaque (true);
    e.addAndMakeVisible (e.selector);
    e.selector.setName ("selector");
    e.selector.setColour (juce::ColourSelector::backgroundColourId, e.getBackgroundColour());
    e.selector.setCurrentColour (initial, juce::sendNotification);
    e.selector.addChangeListener (&e);
    for (auto* button : {&e.applyButton, &e.cancelButton})
    {
        e.addAndMakeVisible (button);
        button->addListener (&e);
    }
    e.onLiveChange = std::move (liveChange);
    e.onApply = std::move (apply);
    e.onCancel = std::move (cancel);
    // Seeded here so that Apply with no change still sends the initial colour.
    e.currentColour = initial;
    e.setSize (width, height);
    return editor;
}

SectionColourEditor::~SectionColourEditor()
{
    // Closed without "Apply" (escape, a click outside): the earlier colour comes back.
    if (!applied && onCancel)
        onCancel();
    selector.removeChangeListener (this);
}

juce::Colour SectionColourEditor::getBackgroundColour() const
{
    const auto colour = findColour (juce::BubbleComponent::backgroundColourId, true);
    // The editor is opaque and must cover every pixel, so any alpha is dropped; a fully
    // transparent bubble colour counts as unset.
    return colour.isTransparent() ? juce::Colour (0xffd2d2d2) : colour.withAlpha (1.0f);
}

void SectionColourEditor::lookAndFeelChanged()
{
    selector.setColour (juce::ColourSelector::backgroundColourId, getBackgroundColour());
    repaint();
}

void SectionColourEditor::paint (juce::Graphics& g)
{
    const auto background = getBackgroundColour();
    g.fillAll (background);
    g.setColour (background.contrasting (0.12f).withAlpha (0.55f));
    g.drawRoundedRectangle (0.5f, 0.5f, (float)juce::jmax (0, getWidth() - 1), (float)juce::jmax (0, getHeight() - 1),
                            8.0f, 1.0f);
}

void SectionColourEditor::resized()
{
    // At 360 by 240, the area is 340 by 220 from (10, 10), the selector spans y 18 to 198, and the
    // button row gets the remaining 22 pixels.
    auto area = getLocalBounds().reduced (10);
    area.removeFromTop (8);
    selector.setBounds (area.removeFromTop (180));
    auto row = area.removeFromTop (juce::jmin (40, area.getHeight()));
    // 212 is two 100-wide buttons plus a 12-pixel gap; at 340 wide, x = 10 + (340 - 212) / 2 = 74.
    const int x = 10 + (row.getWidth() - 212) / 2;
    applyButton.setBounds (x, row.getY(), 100, row.getHeight());
    cancelButton.setBounds (x + 112, row.getY(), 100, row.getHeight());
}

void SectionColourEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    currentColour = selector.getCurrentColour();
    if (onLiveChange)
        onLiveChange (currentColour);
}

void SectionColourEditor::buttonClicked (juce::Button* button)
{
    if (button == &applyButton)
    {
        // Set before the callback so the destructor does not put the earlier colour back.
        applied = true;
        if (onApply)
            onApply (currentColour);
    }
    else if (button == &cancelButton)
    {
        if (onCancel)
            onCancel();
    }
    else
        return;

    // Only the two buttons reach here; when the editor is not inside a call-out box, nothing
    // closes.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}
