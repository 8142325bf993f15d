#pragma once

#include "WidgetTestSupport.h"

namespace nacre::test
{

// A left-button press at a position of a component, as JUCE delivers it to that component.
inline juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position)
{
    return mouseEvent (component, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), position);
}

// What a component shows, painted offscreen with its children.
inline juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
}

// The colour a component shows at a point given as shares of its width and height, painted at a scale.
inline juce::Colour colourAtShare (juce::Component& component, float scale, float fx, float fy)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), false, scale);
    return image.getPixelAt ((int)(fx * (float)image.getWidth()), (int)(fy * (float)image.getHeight()));
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

} // namespace nacre::test
