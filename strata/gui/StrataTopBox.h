#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// The top bar's rounded background, painted as a RoundedBox is.
class StrataTopBox : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    int cornerSize = 3;
    juce::Colour fillColour{0xff1f2020};
    juce::Colour outlineColour{0xff000000};
    juce::Colour lowerEdgeColour{juce::Colour (0xff232526).darker (0.1f)};
};

} // namespace strata
