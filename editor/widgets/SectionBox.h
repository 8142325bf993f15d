#pragma once

#include "editor/widgets/TextureOverlay.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// One panel section: a coloured title strip with the section's name, a bottom strip and a thin
// line down the left side (and the right one with the right-border flag), the strips textured.
class SectionBox : public juce::Component
{
public:
    SectionBox();
    ~SectionBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // A double-click on the title strip or the bottom strip opens the colour editor.
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    static constexpr int titleStripHeight = 26, bottomStripHeight = 14;

    // Set by the window; the section colour editor calls it with the colour it applied.
    std::function<void (juce::Colour)> onColourChanged;
    juce::Colour colour{0xff8f3233};
    bool rightBorder = false;
    juce::String name{"NA"};

    static constexpr juce::uint32 darkTextColour = 0xff2b2a27;
    static constexpr juce::uint32 lightTextColour = 0xfff0f0f0;
    static constexpr juce::uint32 lineColour = 0xffc7c7c7;

    // The open colour editor's call-out box, if any.
    juce::Component::SafePointer<juce::CallOutBox> picker;

private:
    TextureOverlay titleTexture, bottomTexture;
};
