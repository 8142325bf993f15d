#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Thin lines that separate areas of the panel, drawn one pixel wide in their own coordinates.

// Four dark outlines under the maker logo.
class LogoLines : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

// A dark line over a light one, across the component's width.
class HorizontalSeparator : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
    void resized() override;
};

// A light line beside a dark one, down the component's height.
class ExtraSeparator : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

// One light line across the top.
class HORIZONTALT : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};
