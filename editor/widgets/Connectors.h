#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Painted pieces that tie related controls together: brackets of straight lines and filled panels.
namespace Connectors
{
constexpr juce::uint32 lineColour = 0xffc7c7c7;
constexpr juce::uint32 panelColour = 0xff292b29;
constexpr float strokeWidth = 1.25f;
} // namespace Connectors

// A bracket: one path of straight segments, stroked 1.25 pixels wide.
class Bracket : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

protected:
    virtual juce::Path makePath (float w, float h) const = 0;
    virtual juce::Colour getLineColour() const;
};

// From a control down the left side of the envelope section, over to the right.
class ENVT : public Bracket
{
    juce::Path makePath (float w, float h) const override;
};

// A short bracket opening downwards.
class SUBOSCT : public Bracket
{
    juce::Path makePath (float w, float h) const override;
};

// The sub-oscillator bracket with a stem down to the pulse-width control.
class PWMT : public Bracket
{
    juce::Path makePath (float w, float h) const override;
};

// Across the top, then a short drop on the right.
class LEFTDOWNT : public Bracket
{
    juce::Path makePath (float w, float h) const override;
};

// A bracket down both sides, in the labels' grey.
class Link : public Bracket
{
    juce::Path makePath (float w, float h) const override;
    juce::Colour getLineColour() const override;
};

// A line from the right with a gap for a label, then down the left side.
class MODT : public Bracket
{
    juce::Path makePath (float w, float h) const override;
};

// The mirror of MODT: a gap for a label, then down the right side.
class PITCHT : public Bracket
{
    juce::Path makePath (float w, float h) const override;
};

// Two stepped legs and a centre tick for the octave switch.
class OCTAVET : public Bracket
{
    juce::Path makePath (float w, float h) const override;
};

// A dark filled panel with a light outline.
class FilledPanel : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

protected:
    virtual juce::Path makePath (float w, float h) const = 0;
};

// The arpeggiator's rounded panel.
class RoundedRectangleArp : public FilledPanel
{
    juce::Path makePath (float w, float h) const override;
};

// A rounded panel whose upper-left quarter (left of the middle, above y 119) is cut away.
class ModLink : public FilledPanel
{
    juce::Path makePath (float w, float h) const override;
};
