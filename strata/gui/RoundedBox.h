#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// A painted rounded background: a fill, its outline and a second outline one pixel taller that shows
// as a line under the bottom edge.
class RoundedBox : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    // The drawing shared with the top bar's boxes.
    static void paintBox (juce::Graphics& g, int width, int height, int cornerSize, juce::Colour fill,
                          juce::Colour outline, juce::Colour lowerEdge);

    int cornerSize = 3;
    juce::Colour fillColour{0xff1f2020};
    juce::Colour outlineColour{0xff000000};
    juce::Colour lowerEdgeColour{juce::Colour (0xff232526).darker (0.1f)};
    // Held for the owner.
    juce::ComponentAnimator animator;
};

} // namespace strata
