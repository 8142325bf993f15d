#include "editor/widgets/SectionBox.h"

#include "editor/widgets/SectionColourEditor.h"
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

SectionBox::~SectionBox()
{
    // A picker left open closes with its section: it would otherwise stay modal, without a window.
    if (picker != nullptr)
        picker->exitModalState (0);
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

void SectionBox::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int y = e.getPosition().y;
    if (y >= titleStripHeight && y < getHeight() - bottomStripHeight)
        return;

    // The call-out box may outlive this section (the editor closes with the picker open): the
    // callbacks reach it only while it exists.
    const auto earlier = colour;
    juce::Component::SafePointer<SectionBox> box (this);
    auto show = [box] (juce::Colour c)
    {
        if (box != nullptr)
        {
            box->colour = c;
            box->repaint();
        }
    };
    auto editor = SectionColourEditor::create (
        earlier, show,
        [box, show] (juce::Colour c)
        {
            show (c);
            if (box != nullptr && box->onColourChanged)
                box->onColourChanged (c);
        },
        [show, earlier] { show (earlier); });

    auto* top = getTopLevelComponent();
    picker =
        &juce::CallOutBox::launchAsynchronously (std::move (editor), top->getLocalArea (this, getLocalBounds()), top);
}
