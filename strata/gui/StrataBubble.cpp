/*
 * Draws a text bubble, either a plain rounded box filling the component or a body with an arrow
 * placed by layoutArrow, and fades it out on a click while broadcasting a change to its listeners.
 * It starts hidden and fully transparent, so the code that uses it has to make it visible and
 * raise its alpha before it can be seen or clicked.
 */
#include "strata/gui/StrataBubble.h"

namespace strata
{

StrataBubble::StrataBubble()
{
    setAlwaysOnTop (true);
    setAlpha (0.0f);
    setVisible (false);
    layoutArrow();
}

void StrataBubble::layoutArrow()
{
    // Side 1 pushes the body down by arrowLength and puts the tip on the top edge; any other side
    // keeps the body at the top and puts the tip arrowLength above the bottom edge, which depends
    // on the height at the time of the call.
    if (arrowSide == 1)
    {
        bodyArea = {0.5f, arrowLength + 0.5f, bodyWidth, bodyHeight};
        arrowTip = {arrowX, 0.0f};
    }
    else
    {
        bodyArea = {0.5f, 0.5f, bodyWidth, bodyHeight};
        arrowTip = {arrowX, (float)getHeight() - arrowLength};
    }
}

void StrataBubble::mouseDown (const juce::MouseEvent&)
{
    // A click on a bubble that is already fully transparent is ignored, so no second change
    // message goes out.
    if (getAlpha() <= 0.0f)
        return;
    animator.fadeOut (this, fadeMs);
    sendChangeMessage();
}

void StrataBubble::paint (juce::Graphics& g)
{
    const auto fill = findColour (juce::BubbleComponent::backgroundColourId, false);
    const auto outline = findColour (juce::BubbleComponent::outlineColourId, false);
    const auto textColour = findColour (juce::TooltipWindow::textColourId, true);

    if (!hasArrow)
    {
        const auto area = getLocalBounds().toFloat().reduced (0.5f);
        g.setColour (fill);
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (outline);
        g.drawRoundedRectangle (area, 4.0f, 1.0f);
        g.setColour (textColour);
        g.setFont (font);
        g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    juce::Path bubble;
    // The body and the tip together form one outline.
    bubble.addBubble (bodyArea, getLocalBounds().toFloat(), arrowTip, 4.0f, 5.0f);
    g.setColour (fill);
    g.fillPath (bubble);
    g.setColour (outline);
    g.strokePath (bubble, juce::PathStrokeType (1.2f));
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (text, bodyArea.toNearestInt(), juce::Justification::centred, true);
}

} // namespace strata
