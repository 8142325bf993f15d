#pragma once

#include "strata/gui/StrataButton.h"

namespace strata
{

// A toggle switch drawn as vectors: a rounded body with a round lever that sits left and takes the
// off colour while the switch is off, and sits right in the on colour while it is on. It keeps the
// button's parameter binding, lock and learn menu and wheel; the drawing size stands in for the
// picture size, so the image scale divides it as it divides a picture.
class StrataSwitch : public StrataButton
{
public:
    static constexpr int defaultWidth = 76, defaultHeight = 42;
    static constexpr int minimumSide = 12;

    StrataSwitch();

    void setup (juce::AudioProcessorParameter* parameterToUse, int x, int y, int width, int height);
    void setup (int x, int y, juce::Button::Listener* listener, int width, int height);
    void resize (int width, int height, bool resizeToScale);

    void setColours (juce::Colour leverOff, juce::Colour leverOn, juce::Colour body);
    void setLeverOffColour (juce::Colour colour) { recolour (leverOffColour, colour); }
    void setLeverOnColour (juce::Colour colour) { recolour (leverOnColour, colour); }
    void setBodyColour (juce::Colour colour) { recolour (bodyColour, colour); }
    void setOutlineColour (juce::Colour colour) { recolour (outlineColour, colour); }

    juce::Colour leverOffColour{0xffc7bcab};
    juce::Colour leverOnColour{0xff8f9f6e};
    juce::Colour bodyColour{0xff181914};
    juce::Colour outlineColour{0xff050505};

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void recolour (juce::Colour& member, juce::Colour colour)
    {
        member = colour;
        repaint();
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataSwitch)
};

} // namespace strata
