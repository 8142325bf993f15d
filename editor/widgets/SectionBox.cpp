#include "editor/widgets/SectionBox.h"

#include "strata/gui/StrataLookAndFeel.h"

SectionBox::SectionBox()
{
    for (auto* texture : {&titleTexture, &bottomTexture})
    {
        texture->alpha = 0.03f;
        texture->setInterceptsMouseClicks (false, false);
        texture->setBufferedToImage (true);
        addAndMakeVisible (*texture);
    }
    setBufferedToImage (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SectionBox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int strip = rightBorder ? w - 6 : w - 4;

    g.setColour (colour);
    g.fillRoundedRectangle (3.0f, 1.0f, (float)strip, 23.0f, 2.0f);
    g.fillRoundedRectangle (3.0f, (float)(h - 11), (float)strip, 7.0f, 2.0f);

    g.setColour (juce::Colour (colour.getPerceivedBrightness() > 0.6f ? darkTextColour : lightTextColour));
    // The product's own bold face, whichever look and feel JUCE uses by default.
    g.setFont (strata::StrataLookAndFeel::makeFont (strata::StrataLookAndFeel::getBoldTypeface(), 15.5f));
    g.drawText (name, juce::Rectangle<int> (2, 1, w - 2, 23), juce::Justification::centred, true);

    g.setColour (juce::Colour (lineColour));
    g.drawLine (1.0f, 25.0f, 1.0f, (float)(h - 12));
    if (rightBorder)
        g.drawLine ((float)(w - 1), 25.0f, (float)(w - 1), (float)(h - 11));
}

void SectionBox::resized()
{
    titleTexture.setBounds (2, 1, getWidth() - 3, 23);
    bottomTexture.setBounds (2, getHeight() - 11, getWidth() - 3, 8);
}
