#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// The framework's one look and feel (stand-in: JUCE's V4 look).
class StrataLookAndFeel : public juce::LookAndFeel_V4
{
public:
    StrataLookAndFeel() = default;
};

} // namespace strata
