// The panel build: sections, controls and their painted marks.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

#include <cmath>

void OpalPluginWindow::initUI()
{
    // Locks, the effects order and the bottom page are applied a second after every build.
    startTimer (kAfterBuildTimerId, kAfterBuildDelayMs);
}

KnobIncrements* OpalPluginWindow::addKnobIncrements (juce::Component& knob)
{
    auto* ticks = knobIncrements.add (
        new KnobIncrements (11, -1.25f * juce::MathConstants<float>::pi, 0.25f * juce::MathConstants<float>::pi));
    ticks->setBufferedToImage (true);
    ticks->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (ticks);
    ticks->setBounds (knob.getBounds());
    knob.toFront (false);
    return ticks;
}

void OpalPluginWindow::addSliderIncrements (juce::Component& slider, int count)
{
    auto* ticks = sliderIncrements.add (new SliderIncrements());
    ticks->setInterceptsMouseClicks (false, false);
    ticks->setBufferedToImage (true);
    addAndMakeVisible (ticks);
    const auto bounds = slider.getBounds();
    ticks->setBounds (bounds.getX() - 5, bounds.getY() - 1, count * (bounds.getWidth() + 2) + 9, bounds.getHeight());
    slider.toFront (false);
}
