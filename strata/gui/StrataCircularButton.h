#pragma once

#include "strata/gui/StrataButton.h"

namespace strata
{

// A round button drawn as vectors: a shaded body, dark while off and orange while on, with one of
// five glyphs. It keeps the button's parameter binding, lock and learn menu and wheel. A diameter
// given to a setup or resize is made odd and at least 19, so the glyph's centre falls on a pixel's
// centre; a button that was only constructed keeps the default of 40.
class StrataCircularButton : public StrataButton
{
public:
    enum IconKind
    {
        powerIcon = 0, // an open arc with a vertical bar
        recordIcon,    // a dot
        previousIcon,  // a chevron pointing left
        nextIcon,      // a chevron pointing right
        playIcon       // a triangle, a rounded square (stop) while on
    };

    static constexpr int defaultDiameter = 40;
    static constexpr int minimumDiameter = 18;

    static constexpr juce::uint32 onTopColour = 0xffe39b4e;

    StrataCircularButton();

    void setup (juce::AudioProcessorParameter* parameterToUse, int x, int y, int iconKind,
                int diameter = defaultDiameter);
    void setup (int x, int y, int iconKind, juce::Button::Listener* listener, int diameter = defaultDiameter);
    void resize (int diameter, bool resizeToScale);
    void setIconKind (int kind);

    int getIconKind() const noexcept { return iconKind; }
    int getDiameter() const noexcept { return diameter; }
    // Below the minimum becomes the minimum; an even diameter is raised by 1.
    static int legalDiameter (int requested);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void drawGlyph (juce::Graphics& g, juce::Rectangle<float> body, bool on) const;

    int diameter = defaultDiameter;
    int iconKind = powerIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataCircularButton)
};

} // namespace strata
