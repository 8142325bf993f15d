// The randomizer button: random settings for every control that is not locked, under the sound's
// own rules for volume, age, chorus noise, echo and spring amounts and the effect switches.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

#include <cmath>

namespace
{
// Given their values by rules of their own, or never: the knob pass passes them over.
bool isOutsideTheKnobPass (const juce::String& name)
{
    return name == "Arpeggiator Range" || name == "Arpeggiator Mode" || name == "Arpeggiator Bar Reset" ||
           name == "Tune";
}

strata::StrataKnob* findKnob (const juce::Array<strata::StrataKnob*>& knobs, const juce::String& name)
{
    for (auto* knob : knobs)
        if (knob->getParameter() != nullptr && knob->getName() == name)
            return knob;
    return nullptr;
}

strata::StrataButton* findButton (const juce::Array<strata::StrataButton*>& buttons, const juce::String& name)
{
    for (auto* button : buttons)
        if (button->getParameter() != nullptr && button->getName() == name)
            return button;
    return nullptr;
}

bool isLocked (const strata::StrataKnob& knob)
{
    return knob.lockEnabled && knob.locked;
}

bool isExcluded (const strata::StrataKnob& knob)
{
    return knob.randomExclusionEnabled && knob.randomExcluded;
}

// The knob shows the value (kept inside its range and on its step) and the parameter takes that
// value inside a gesture of its own, so the host records it; the knob sends nothing, so no slider
// listener writes it a second time.
void setKnob (strata::StrataKnob& knob, double value)
{
    knob.setValueAndRefreshText (juce::dontSendNotification, value);
    OpalPluginWindow::setParameterInGesture (*knob.getParameter(), (float)knob.getValue());
}

// A switch that really changes writes 1 or 0 in a gesture of its own; a momentary switch (the LFO
// trigger while it is set to act only while held) keeps what it has.
void setButton (strata::StrataButton& button, bool on)
{
    auto* parameter = button.getParameter();
    if (button.momentary || parameter == nullptr || button.getToggleState() == on)
        return;
    button.setToggleState (on, juce::dontSendNotification);
    OpalPluginWindow::setParameterInGesture (*parameter, on ? 1.0f : 0.0f);
}
} // namespace

void OpalPluginWindow::randomizerClicked()
{
    randomizeParameters();
}

void OpalPluginWindow::randomizeParameters()
{
    const auto uniform = [this] { return random.nextFloat(); };
    const auto hundredths = [&] { return std::floor (uniform() * 100.0f) / 100.0f; };

    // 1. Every unlocked knob to a uniform position in hundredths (stepped knobs land on a step).
    for (auto* knob : knobList)
    {
        if (knob->getParameter() == nullptr || isLocked (*knob) || isOutsideTheKnobPass (knob->getName()))
            continue;
        setKnob (*knob, hundredths());
    }

    const auto setUnlessExcluded = [this] (const char* name, auto&& draw)
    {
        if (auto* knob = findKnob (knobList, name); knob != nullptr && !isExcluded (*knob))
            setKnob (*knob, draw());
    };

    // 2. Volume between a third and two thirds.
    setUnlessExcluded ("Volume", [&] { return 0.33f * uniform() + 0.33f; });

    // 3. The arpeggiator's choices, each equally likely. They go to the parameter directly, inside a
    // gesture, so that the engine and the host hear of them.
    for (const char* name : {"Arpeggiator Mode", "Arpeggiator Range", "Arpeggiator Bar Reset"})
    {
        auto* knob = findKnob (knobList, name);
        auto* choice = knob != nullptr ? dynamic_cast<strata::StrataParameterChoice*> (knob->getParameter()) : nullptr;
        if (choice == nullptr || isLocked (*knob))
            continue;
        const int index = random.nextInt (choice->choices.size());
        setParameterInGesture (*choice, choice->convertTo0to1 ((float)index));
    }

    // 4, 5. Age and chorus noise mostly small.
    setUnlessExcluded ("Age", [&] { return (double)(uniform() * uniform()) * 0.75; });
    setUnlessExcluded ("Chorus Noise", [&] { return (double)(uniform() * uniform()) * 0.25; });

    // 6. A coin for every unlocked button but "Hold"; the bypass switch is always locked.
    for (auto* button : buttonList)
    {
        if (button->locked || button->getName() == "Hold")
            continue;
        setButton (*button, random.nextBool());
    }

    // 7. Echo and spring amounts at most half.
    for (const char* name : {"Echo Mix", "Echo Feedback", "Spring Mix"})
        setUnlessExcluded (name, [&] { return (double)uniform() * 0.5; });

    // 8. The effect switches change once more, one time in four.
    for (const char* name : {"Echo Enable", "Drive Enable", "Phaser Enable", "Spring Enable"})
    {
        auto* button = findButton (buttonList, name);
        if (button == nullptr || button->locked)
            continue;
        if (random.nextBool() && random.nextBool())
            setButton (*button, random.nextBool());
    }
}
