#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// The top bar's badge with the number of unread notifications; nothing while there are none.
class StrataTopNotificationAmount : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    int cornerSize = 1;
    int count = 0;
    juce::Colour badgeColour{0xffe74f47};
    juce::Colour outlineColour{0xff000000};
    juce::Colour textColour{juce::Colour (0xffffffff).darker (0.05f)};
};

} // namespace strata
