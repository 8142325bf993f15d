// What the controls tell the window: gestures into parameter changes, and the lock and MIDI-learn
// action messages of their menus.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

namespace
{
juce::AudioProcessorParameter* parameterOf (juce::Slider* slider)
{
    auto* knob = dynamic_cast<strata::StrataKnob*> (slider);
    return knob != nullptr ? knob->getParameter() : nullptr;
}
} // namespace

void OpalPluginWindow::mouseDown (const juce::MouseEvent&)
{
    // A click on the bare panel closes any value-entry bubble.
    for (auto* knob : knobList)
        knob->dismissEditValueBubble();
}

void OpalPluginWindow::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = parameterOf (slider))
        parameter->beginChangeGesture();
}

void OpalPluginWindow::sliderValueChanged (juce::Slider* slider)
{
    // The wheels play the engine's performance values, as MIDI pitch bend and mod wheel do.
    if (slider == &knobs[panel::pitchWheel])
        processor->engine.pitchBend = (float)slider->getValue() * 2.0f - 1.0f;
    else if (slider == &knobs[panel::modWheel])
        processor->engine.modWheel = (float)slider->getValue();
    else if (auto* parameter = parameterOf (slider))
        parameter->setValueNotifyingHost ((float)slider->getValue());
}

void OpalPluginWindow::sliderDragEnded (juce::Slider* slider)
{
    // The pitch wheel springs back; the mod wheel stays where it was left.
    if (slider == &knobs[panel::pitchWheel])
        processor->engine.pitchBend = 0.0f;
    else if (auto* parameter = parameterOf (slider))
        parameter->endChangeGesture();
}

void OpalPluginWindow::buttonClicked (juce::Button* clicked)
{
    auto* button = dynamic_cast<strata::StrataButton*> (clicked);
    if (button == nullptr || button->getParameter() == nullptr)
        return;
    // A momentary switch writes its own press and release.
    if (button->momentary || (processor->lfoTriggerMomentary && button == &buttons[panel::lfoTriggerButton]))
        return;
    setParameterInGesture (*button->getParameter(), button->getToggleState() ? 1.0f : 0.0f);
}

void OpalPluginWindow::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (auto* box = dynamic_cast<strata::StrataBox*> (comboBox); box != nullptr && box->getParameter() != nullptr)
    {
        // Text that names no item selects nothing: nothing to write.
        if (box->getSelectedId() == 0)
            return;
        setParameterInGesture (*box->getParameter(), box->getParameterValueForSelection());
    }
    for (auto* box : boxList)
        box->updateFromParameter (false);
}

void OpalPluginWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &presetBox)
        return;

    processor->loadPresetFile (presetBox.getCurrentPresetPath());
    for (auto* knob : knobList)
        knob->updateFromParameter();
    routingWindow.syncFromProcessor (kPresetPedalAnimationMs);
    for (auto* button : buttonList)
        button->updateFromParameter();
    // The boxes follow at the next poll.
}

