#pragma once

#include "strata/gui/StrataBubble.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The about panel centred over the editor: the maker's logo, the product, its version and credits.
// A counted click outside the logo fades it out; clicks on the logo wake a curious bubble.
class AboutWindow : public juce::Component
{
public:
    AboutWindow();
    ~AboutWindow() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void show (int clicksToCloseWindow);
    void fadeOut();
    void layoutContent();

    // Whether a point in window coordinates lies on the logo strip (edges included), where clicks count
    // towards the bubble instead of closing the window.
    bool isOnLogoStrip (juce::Point<int> position) const;

    static constexpr int fadeMs = 35;
    static constexpr int bubbleFadeMs = 300;
    static constexpr const char* curiousText = "You are uncommonly curious!";
    // The bubble's later texts and the logo clicks that show them.
    static constexpr int laterTextClicks[] = {6, 8, 10, 38, 42};
    static const char* const laterTexts[5];

    std::unique_ptr<juce::Drawable> logo;
    juce::Label nameLabel, versionLabel;
    juce::Label headingLabels[4], lineLabels[4];
    juce::Label closingLabel;
    // Faded by its own animator, so that its own clicks and the window's never animate it twice.
    strata::StrataBubble bubble;
    juce::ComponentAnimator windowAnimator;
    int width = 240, height = 370;
    int panelX = 1, panelY = 1;
    int closeClicks = 0;
    int clicksToClose = 1;
    int logoClicks = 0;
};
