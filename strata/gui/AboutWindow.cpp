/*
 * Draws a centred rounded panel with a logo, name, version, four credit pairs and a closing note,
 * and fades in and out. show recentres the content, fades the window in and resets the click
 * counters. mouseDown counts clicks outside the logo strip and the bubble toward closing, and
 * closes after clicksToClose of them. Clicks on the logo strip reveal a bubble on the fourth and
 * swap its text at set counts; clicks on the bubble fade it out.
 */
#include "strata/gui/AboutWindow.h"

#include "BinaryData.h"
#include "core/ProductInfo.h"

namespace
{
const juce::Colour panelColour (0xffd2d2d2);

struct Credit
{
    const char* heading;
    const char* line;
};
// Each heading and line pair is placed in index order down the panel.
const Credit credits[4] = {
    {"Sound and Code", "Velmora"},
    {"Typeface", "Open Sans by Steve Matteson,\nApache License 2.0"},
    {"Framework", "JUCE"},
    {"Thanks", "To everyone who played it first"},
};
constexpr const char* closingText = "Made in Velmora's workshop.\nThank you for making music with it.";
} // namespace

const char* const AboutWindow::laterTexts[5] = {
    "Still curious?",          "There is nothing more here.",
    "Really, nothing at all.", "You have been clicking for a while.",
    "All right, you win!",
};

AboutWindow::AboutWindow()
{
    setAlwaysOnTop (true);
    bubble.hasArrow = false;
    bubble.setAlpha (0.0f);
    bubble.setVisible (false);
    bubble.setAlwaysOnTop (true);
}

AboutWindow::~AboutWindow()
{
    bubble.removeMouseListener (this);
    windowAnimator.cancelAllAnimations (false);
}

void AboutWindow::resized()
{
    panelX = (getWidth() - width) / 2;
    panelY = (getHeight() - height) / 2;
    layoutContent();
}

void AboutWindow::layoutContent()
{
    const int px = panelX;
    const int py = panelY;

    // A fresh drawable is created on every layout. Black in the image is replaced with the label
    // text colour, so the logo follows the text colour.
    logo = juce::Drawable::createFromImageData (BinaryData::velmoralogo_svg, (size_t)BinaryData::velmoralogo_svgSize);
    if (logo != nullptr)
    {
        addAndMakeVisible (*logo);
        logo->setInterceptsMouseClicks (false, false);
        logo->setTransformToFit (juce::Rectangle<int> (px, py + 11, width, 48).toFloat(),
                                 juce::RectanglePlacement::centred);
        logo->replaceColour (juce::Colours::black, findColour (juce::Label::textColourId));
    }

    // Centres each label across the panel width and stops it taking clicks, so clicks reach the
    // window's mouseDown.
    const auto place = [this, px] (juce::Label& label, int y, int h, juce::Font font, const juce::String& text)
    {
        addAndMakeVisible (label);
        label.setJustificationType (juce::Justification::centred);
        label.setBounds (px, y, width, h);
        label.setFont (font);
        label.setText (text, juce::dontSendNotification);
        label.setInterceptsMouseClicks (false, false);
    };
    const juce::Font bold (14.0f, juce::Font::bold);
    const juce::Font plain (14.0f);

    place (nameLabel, py + 73, 20, juce::Font (16.0f, juce::Font::bold), nacre::pluginName);
    place (versionLabel, py + 93, 20, juce::Font (12.0f),
           juce::String ("Version ") + nacre::versionString + " (Linux, 64-bit)");

    const int headingY[4] = {py + 125, py + 170, py + 225, py + 270};
    const int lineY[4] = {py + 141, py + 186, py + 241, py + 286};
    // The second credit line is 32 high for its two-line text.
    const int lineHeight[4] = {22, 32, 22, 22};
    for (int i = 0; i < 4; ++i)
    {
        place (headingLabels[i], headingY[i], 22, bold, credits[i].heading);
        place (lineLabels[i], lineY[i], lineHeight[i], plain, credits[i].line);
    }
    place (closingLabel, py + 318, 42, plain, closingText);

    // Added hidden; it only appears when a fade-in runs.
    addChildComponent (bubble);
    bubble.setBounds (px + 15, py + 78, 210, 38);
    bubble.text = curiousText;
    bubble.repaint();
    // Repaints a second time only if the font actually changes.
    if (bubble.font != plain)
    {
        bubble.font = plain;
        bubble.repaint();
    }
    // Removing the listener first stops repeated layouts from registering the window twice.
    bubble.removeMouseListener (this);
    bubble.addMouseListener (this, true);
}

void AboutWindow::show (int clicksToCloseWindow)
{
    // Relays out before the fade, so the panel is centred at the current size.
    resized();
    windowAnimator.fadeIn (this, fadeMs);
    clicksToClose = clicksToCloseWindow;
    closeClicks = 0;
    logoClicks = 0;

    // Fades out a bubble still showing from an earlier opening.
    if (bubble.getAlpha() > 0.0f)
    {
        bubble.animator.fadeOut (&bubble, bubbleFadeMs);
        bubble.sendChangeMessage();
    }
}

void AboutWindow::fadeOut()
{
    if (getAlpha() > 0.0f)
        windowAnimator.fadeOut (this, fadeMs);
}

void AboutWindow::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the bubble arrive here too, in the bubble's coordinates.
    const auto position = e.getEventRelativeTo (this).getPosition();
    // A click counts as on the bubble if it hits the bubble or any child of it.
    const bool onBubble = e.eventComponent == &bubble || bubble.isParentOf (e.eventComponent);

    if (!onBubble && isOnLogoStrip (position))
    {
        ++logoClicks;
        if (logoClicks == 4)
        {
            bubble.animator.fadeIn (&bubble, bubbleFadeMs);
            bubble.sendChangeMessage();
        }
        for (int i = 0; i < 5; ++i)
        {
            // Each count in laterTextClicks swaps in the matching text.
            if (logoClicks == laterTextClicks[i])
            {
                bubble.text = laterTexts[i];
                bubble.repaint();
            }
        }
        return;
    }

    if (onBubble)
    {
        if (bubble.getAlpha() > 0.0f)
        {
            bubble.animator.fadeOut (&bubble, bubbleFadeMs);
            bubble.sendChangeMessage();
        }
        return;
    }

    ++closeClicks;
    // With clicksToClose at 0 or 1, the first click outside the logo strip and the bubble closes
    // the window.
    if (closeClicks >= clicksToClose)
        fadeOut();
}

bool AboutWindow::isOnLogoStrip (juce::Point<int> position) const
{
    // The same band as the logo's fit box: panel width, from 11 to 59 pixels below the panel top.
    return position.x >= panelX && position.x <= panelX + width && position.y >= panelY + 11 &&
           position.y <= panelY + 59;
}

void AboutWindow::paint (juce::Graphics& g)
{
    // The panel is inset by 1 pixel so the 1-pixel outline fits inside it.
    const juce::Rectangle<float> panel ((float)panelX + 1.0f, (float)panelY + 1.0f, 238.0f, 368.0f);
    g.setColour (panelColour.withAlpha (0.95f));
    g.fillRoundedRectangle (panel, 9.0f);
    g.setColour (panelColour.darker (0.4f).withAlpha (0.45f));
    g.drawRoundedRectangle (panel, 9.0f, 1.0f);
}
