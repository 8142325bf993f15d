#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// A label that may be clicked; without a function it behaves as a plain label.
class StrataLabel : public juce::Label
{
public:
    StrataLabel (const juce::String& componentName, const juce::String& labelText);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    std::function<void()> onClick;
};
