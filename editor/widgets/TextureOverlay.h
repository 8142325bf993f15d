#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A fine noise of faint white dots over the panel: the same pattern at every repaint and for equal
// sizes. Its density is alpha, the share of the area's pixels that get a dot.
class TextureOverlay : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    float alpha = 0.03f;
};
