#pragma once

#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <string>
#include <vector>

namespace nacre::test
{

// Records what a control does to its parameter: "b" begin, "s0.600" a value set, "e" end.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        events.push_back ("s" + juce::String (value, 3).toStdString());
    }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "b" : "e"); }

    std::string text() const
    {
        std::string joined;
        for (const auto& e : events)
            joined += (joined.empty() ? "" : " ") + e;
        return joined;
    }

    // True when every set lies inside exactly one begin/end pair.
    bool wellNested() const
    {
        int depth = 0;
        for (const auto& e : events)
        {
            depth += e == "b" ? 1 : e == "e" ? -1 : 0;
            if (depth < 0 || depth > 1 || (e[0] == 's' && depth != 1))
                return false;
        }
        return depth == 0;
    }

    void clear() { events.clear(); }

    juce::AudioProcessorParameter& parameter;
    std::vector<std::string> events;
};

// What the editor window does with its controls: slider drags become change gestures, and the
// action messages are collected.
struct WindowStandIn : juce::Slider::Listener, juce::ActionListener
{
    explicit WindowStandIn (juce::AudioProcessorParameter* p = nullptr) : parameter (p) {}

    void sliderDragStarted (juce::Slider*) override
    {
        if (parameter != nullptr)
            parameter->beginChangeGesture();
    }
    void sliderValueChanged (juce::Slider* slider) override
    {
        if (parameter != nullptr)
            parameter->setValueNotifyingHost ((float)slider->getValue());
    }
    void sliderDragEnded (juce::Slider*) override
    {
        if (parameter != nullptr)
            parameter->endChangeGesture();
    }
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    juce::AudioProcessorParameter* parameter;
    juce::StringArray messages;
};

// A mouse event on a component, as JUCE would deliver it.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Point<float> downPosition, int clicks = 1)
{
    static juce::int64 clock = 1000000;
    const juce::Time time (clock += 1000);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             time, downPosition, time, clicks, position != downPosition);
}

inline juce::MouseWheelDetails wheel (float dx, float dy, bool reversed = false)
{
    juce::MouseWheelDetails details{};
    details.deltaX = dx;
    details.deltaY = dy;
    details.isReversed = reversed;
    return details;
}

// Runs the message loop until the condition holds; the bound only keeps a broken build from hanging.
template <typename Condition> bool pumpUntil (Condition condition)
{
    return runMessageLoopUntil (condition);
}

inline void pumpFor (int milliseconds)
{
    nacre::test::runMessageLoopFor (milliseconds);
}

// A menu as text: "id:text" per item ("!" disabled, "*" with icon), "-" separators and
// "Name>[...]" sub-menus, joined by "|".
inline std::string describeMenu (const juce::PopupMenu& menu)
{
    std::string text;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (!text.empty())
            text += "|";
        if (item.isSeparator)
            text += "-";
        else if (item.subMenu != nullptr)
            text += item.text.toStdString() + ">[" + describeMenu (*item.subMenu) + "]";
        else
            text += std::to_string (item.itemID) + ":" + item.text.toStdString() + (item.isEnabled ? "" : "!") +
                    (item.image != nullptr ? "*" : "");
    }
    return text;
}

// A filmstrip of frames stacked top to bottom, each filled with red = its index (0..255).
inline juce::Image frameCodedStrip (int width, int frameHeight, int frames)
{
    juce::Image image (juce::Image::ARGB, width, frameHeight * frames, true);
    juce::Graphics g (image);
    for (int f = 0; f < frames; ++f)
    {
        g.setColour (juce::Colour ((juce::uint8)f, (juce::uint8)0, (juce::uint8)0));
        g.fillRect (0, f * frameHeight, width, frameHeight);
    }
    return image;
}

// The frame a component shows at its centre, read from a snapshot of it.
inline int frameShown (juce::Component& component)
{
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
    return snapshot.getPixelAt (snapshot.getWidth() / 2, snapshot.getHeight() / 2).getRed();
}

} // namespace nacre::test
