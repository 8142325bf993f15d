/*
 * Manages three popups around the knob: a BubbleComponent that points at it, a rounded value
 * bubble below it, and a value-entry bubble holding a text editor. Each is created by its
 * get…(true) accessor, owned through the knob's unique_ptr, and added as a child of bubbleHost
 * when one is set. The value bubble and the pointing popup also need bubblesOnHost. The pointing
 * popup is deleted by its own timer. The other two are kept, hidden by fading through their
 * ComponentAnimator and shown by fading in from zero alpha. Their timers, started by the knob's
 * mouse handlers and key events, set when they close.
 */
#include "strata/gui/StrataKnob.h"

namespace strata
{

namespace
{
// Character limit passed to the parameter's getText for the entry text.
constexpr int maximumEditTextLength = 12;

// Fades a bubble out through a proxy while it is on screen, then hides it.
void fadeOutBubble (juce::Component& bubble, juce::ComponentAnimator& animator, int milliseconds)
{
    // A fade-in still running would otherwise bring it back after it was closed.
    animator.cancelAnimation (&bubble, false);
    // A bubble already at zero alpha needs no fade.
    if (bubble.getAlpha() > 0.0f)
    {
        // On screen, a proxy image carries the fade while the bubble itself is hidden below.
        if (bubble.isShowing())
            animator.animateComponent (&bubble, bubble.getBounds(), 0.0f, milliseconds, true, 1.0, 1.0);
        else
            bubble.setAlpha (0.0f);
    }
    // The bubble ends hidden in either case.
    bubble.setVisible (false);
}

void fadeInBubble (juce::Component& bubble, juce::ComponentAnimator& animator, float opacity, int milliseconds)
{
    // Made visible first, then faded from its current alpha to the target opacity without a proxy;
    // callers call this only when alpha is exactly 0.
    bubble.setVisible (true);
    animator.animateComponent (&bubble, bubble.getBounds(), opacity, milliseconds, false, 1.0, 1.0);
}
// The rounded body of the value bubble and the value-entry bubble.
void paintKnobBubble (juce::Graphics& g, const juce::Component& bubble, const StrataKnob& owner)
{
    // Inset by one pixel so the one-pixel outline fits inside the bounds; corners have a radius of
    // 9.
    const auto area =
        juce::Rectangle<float> (1.0f, 1.0f, (float)bubble.getWidth() - 2.0f, (float)bubble.getHeight() - 2.0f);
    g.setColour (owner.findColour (juce::BubbleComponent::backgroundColourId, false));
    g.fillRoundedRectangle (area, 9.0f);
    g.setColour (owner.findColour (juce::BubbleComponent::outlineColourId, false));
    g.drawRoundedRectangle (area, 9.0f, 1.0f);
}
} // namespace

//==============================================================================
StrataKnob::PopupDisplayComponent::PopupDisplayComponent (StrataKnob& knob)
    : owner (knob), font (knob.getLookAndFeel().getSliderPopupFont (knob)), opacity (knob.bubbleAlpha)
{
    setAlwaysOnTop (true);
    // The look-and-feel placement is a default; getPopupDisplay overrides it with bubblePlacement.
    setAllowedPlacement (knob.getLookAndFeel().getSliderPopupPlacement (knob));
    setLookAndFeel (&knob.getLookAndFeel());
    setAlpha (opacity);
}

void StrataKnob::PopupDisplayComponent::getContentSize (int& width, int& height)
{
    // The text width plus 18 pixels of padding; the height is 1.6 font heights, so a 14-pixel font
    // gives 22.
    width = font.getStringWidth (text) + 18;
    height = (int)(font.getHeight() * 1.6f);
}

void StrataKnob::PopupDisplayComponent::paintContent (juce::Graphics& g, int width, int height)
{
    g.setFont (font);
    // The colour lookup searches parent components too.
    g.setColour (owner.findColour (juce::TooltipWindow::textColourId, true));
    g.drawFittedText (text, juce::Rectangle<int> (0, 0, width, height), juce::Justification::centred, 1);
}

void StrataKnob::PopupDisplayComponent::timerCallback()
{
    // This runs from the popup's own timer, started 500 ms after release, exit or wheel.
    owner.deletePopupDisplay();
}

StrataKnob::PopupDisplayComponent* StrataKnob::getPopupDisplay (bool create)
{
    if (popupDisplay == nullptr && create)
    {
        popupDisplay = std::make_unique<PopupDisplayComponent> (*this);
        // Without a host, the popup is not added to any parent here.
        popupDisplay->setAllowedPlacement (bubblePlacement);
        if (bubblesOnHost && bubbleHost != nullptr)
            bubbleHost->addChildComponent (*popupDisplay);
    }
    return popupDisplay.get();
}

void StrataKnob::deletePopupDisplay()
{
    // Deleted from its own timer: the timer allows it, and nothing runs on it afterwards.
    popupDisplay.reset();
}

void StrataKnob::showPopupDisplay (bool extraRepaint)
{
    auto* popup = getPopupDisplay (true);
    popup->setVisible (true);
    // The text is set before setPosition, which sizes the bubble from getContentSize.
    popup->text = getTextFromValue (getValue());
    popup->setPosition (this, popupDistance, popupArrowLength);
    popup->repaint();
    if (extraRepaint)
        popup->repaint();
}

//==============================================================================
StrataKnob::StrataBubbleKnob::StrataBubbleKnob (StrataKnob& knob)
    : owner (knob), font (knob.getLookAndFeel().getSliderPopupFont (knob)), opacity (knob.bubbleAlpha)
{
    // The bubble starts hidden and transparent, so showValueBubble's zero-alpha check fades it in
    // the first time.
    setAlwaysOnTop (true);
    setLookAndFeel (&knob.getLookAndFeel());
    setAlpha (0.0f);
    setVisible (false);
    // Clicks pass through the bubble to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

StrataKnob::StrataBubbleKnob::~StrataBubbleKnob()
{
    // Running fades are cancelled before the bubble goes away.
    animator.cancelAllAnimations (false);
    setLookAndFeel (nullptr);
}

void StrataKnob::StrataBubbleKnob::paint (juce::Graphics& g)
{
    // When hidden, nothing is drawn, not even the body.
    if (owner.hideValueBubbleText)
        return;

    paintKnobBubble (g, *this, owner);
    g.setFont (font);
    g.setColour (owner.findColour (juce::TooltipWindow::textColourId, true));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1);
}

void StrataKnob::StrataBubbleKnob::timerCallback()
{
    fadeOut (300);
}

void StrataKnob::StrataBubbleKnob::fadeOut (int milliseconds)
{
    // The timer is stopped so the fade runs once.
    stopTimer();
    fadeOutBubble (*this, animator, milliseconds);
}

StrataKnob::StrataBubbleKnob* StrataKnob::getValueBubble (bool create)
{
    if (valueBubble == nullptr && create)
    {
        valueBubble = std::make_unique<StrataBubbleKnob> (*this);
        if (bubblesOnHost && bubbleHost != nullptr)
            bubbleHost->addChildComponent (*valueBubble);
    }
    return valueBubble.get();
}

void StrataKnob::showValueBubble (bool quick)
{
    auto& bubble = *getValueBubble (true);
    const auto text = getTextFromValue (getValue());
    // A fade still running jumps to its end state before the bubble is re-placed.
    bubble.animator.cancelAnimation (&bubble, true);

    bubble.text = text;
    const int textWidth = bubble.font.getStringWidth (text);
    // Centred under the knob, 5 pixels below, plus the offset. A knob at x 100 with width 60 and
    // 40-pixel text gives x 100 and a width of 61.
    bubble.setBounds (bubbleOffsetX + getX() + (getWidth() - textWidth - 20) / 2,
                      bubbleOffsetY + getY() + getHeight() + 5, textWidth + 21,
                      (int)(bubble.font.getHeight() * 1.6f) + 3);
    bubble.repaint();

    // A partly faded bubble keeps its alpha and only loses its close timer; only one at exactly
    // zero fades in.
    if (bubbleAlpha > bubble.getAlpha())
    {
        bubble.stopTimer();
        // Hover shows it in 10 ms; other triggers take 300 ms.
        if (bubble.getAlpha() == 0.0f)
            fadeInBubble (bubble, bubble.animator, bubble.opacity, quick ? 10 : 300);
    }
}

//==============================================================================
StrataKnob::StrataBubbleEditValueKnob::StrataBubbleEditValueKnob (StrataKnob& knob)
    : owner (knob), opacity (knob.bubbleAlpha)
{
    setAlwaysOnTop (true);
    setLookAndFeel (&knob.getLookAndFeel());
    setAlpha (0.0f);
    setVisible (false);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (editor);
    editor.setJustification (juce::Justification::centred);
    // Placeholder text; showEditValueBubble replaces it before the bubble is shown.
    editor.setText ("0", false);
    editor.addListener (this);
    editor.setWantsKeyboardFocus (true);
    editor.setFont (juce::Font (14.0f, juce::Font::plain));
    // A fixed dark text colour, independent of the look-and-feel.
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xff202020));
}

StrataKnob::StrataBubbleEditValueKnob::~StrataBubbleEditValueKnob()
{
    animator.cancelAllAnimations (false);
    editor.removeListener (this);
    setLookAndFeel (nullptr);
}

void StrataKnob::StrataBubbleEditValueKnob::paint (juce::Graphics& g)
{
    // Only the body is drawn here; the editor child draws the text.
    paintKnobBubble (g, *this, owner);
}

void StrataKnob::StrataBubbleEditValueKnob::timerCallback()
{
    fadeOut (300);
}

void StrataKnob::StrataBubbleEditValueKnob::fadeOut (int milliseconds)
{
    stopTimer();
    fadeOutBubble (*this, animator, milliseconds);
}

void StrataKnob::StrataBubbleEditValueKnob::textEditorReturnKeyPressed (juce::TextEditor&)
{
    auto* parameter = owner.getParameter();
    if (parameter == nullptr)
        return;

    // Nothing typed leaves the value alone; anything else is what the parameter reads from it,
    // set as one gesture so that hosts record it as a touch.
    if (editor.getText().trim().isNotEmpty())
    {
        // Clamped to normalised 0..1 and written straight to the parameter, not through the
        // slider; the knob follows on the next poll.
        const float value = juce::jlimit (0.0f, 1.0f, parameter->getValueForText (editor.getText().trim()));
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    // The editor then shows the parameter's own text, so the user sees how the input was read;
    // selecting it lets the next entry overwrite it.
    editor.setText (parameter->getText (parameter->getValue(), maximumEditTextLength), false);
    if (editor.isShowing())
        editor.grabKeyboardFocus();
    editor.selectAll();
}

void StrataKnob::StrataBubbleEditValueKnob::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Escape closes the bubble 250 ms later with a 300 ms fade.
    startTimer (250);
}

void StrataKnob::StrataBubbleEditValueKnob::textEditorFocusLost (juce::TextEditor&)
{
    // Losing focus closes it 500 ms later.
    startTimer (500);
}

StrataKnob::StrataBubbleEditValueKnob* StrataKnob::getEditValueBubble (bool create)
{
    if (editValueBubble == nullptr && create)
    {
        editValueBubble = std::make_unique<StrataBubbleEditValueKnob> (*this);
        // The entry bubble joins any host, whatever bubblesOnHost says.
        if (bubbleHost != nullptr)
            bubbleHost->addChildComponent (*editValueBubble);
    }
    return editValueBubble.get();
}

void StrataKnob::showEditValueBubble()
{
    // Value entry needs a parameter to parse the text.
    if (parameter == nullptr)
        return;

    auto& bubble = *getEditValueBubble (true);
    const auto text = parameter->getText (parameter->getValue(), maximumEditTextLength);

    // The width is editBubbleWidth if positive, else the knob's width but at least 50. A 40-pixel
    // knob gets 50, shifted 5 pixels left to stay centred.
    const int width = editBubbleWidth > 0 ? editBubbleWidth : juce::jmax (getWidth(), 50);
    bubble.setBounds (bubbleOffsetX + getX() - (width - getWidth()) / 2, bubbleOffsetY + getY() + getHeight() + 5,
                      width, 28);
    // The editor fills the bubble, raised 2 pixels.
    bubble.editor.setBounds (0, -2, bubble.getWidth(), bubble.getHeight());
    bubble.editor.setText (text, false);
    bubble.repaint();

    // Unlike the value bubble, this test is ≥, so a hidden bubble at full alpha still gets its
    // close timer stopped.
    if (bubbleAlpha >= bubble.getAlpha())
    {
        bubble.stopTimer();
        if (bubble.getAlpha() == 0.0f)
            fadeInBubble (bubble, bubble.animator, bubble.opacity, 300);
    }

    bubble.editor.selectAll();
    // Focus is taken only once the bubble is on screen.
    if (bubble.isShowing())
        bubble.editor.grabKeyboardFocus();
}

void StrataKnob::dismissEditValueBubble()
{
    // The timer's callback then fades the bubble over 300 ms.
    if (editValueBubble != nullptr)
        editValueBubble->startTimer (100);
}

} // namespace strata
