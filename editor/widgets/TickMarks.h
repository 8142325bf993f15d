#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The travel marks around a knob: ticks spread evenly over the angles from start to end, measured
// from the positive x axis with y down (-1.25 pi lower left, -0.5 pi up, 0.25 pi lower right). The
// knob lies on top, so only the ticks' outer ends show.
class KnobIncrements : public juce::Component
{
public:
    KnobIncrements (int tickCount, float startAngle, float endAngle);

    void paint (juce::Graphics& g) override;

    int tickCount;
    float startAngle, endAngle;
};

// The travel marks beside a row of sliders: eleven lines, the ends and the middle ones thicker.
class SliderIncrements : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};
