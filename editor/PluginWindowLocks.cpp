// Locks and MIDI learn from the controls' right-click menus: the processor's locked-parameter list
// and its MIDI-learn map.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

void OpalPluginWindow::storeLockedParameters()
{
    juce::StringArray names;
    for (auto* knob : knobList)
        if (knob->getParameter() != nullptr && knob->lockEnabled && knob->locked)
            names.add (knob->getParameter()->getName (50));
    // The bypass switch is marked locked without offering the lock: it is always listed.
    for (auto* button : buttonList)
        if (button->getParameter() != nullptr && button->locked)
            names.add (button->getParameter()->getName (50));
    // A box that shows its lock keeps its value through preset loads too.
    for (auto* box : boxList)
        if (box->getParameter() != nullptr && box->locked)
            names.add (box->getParameter()->getName (50));
    processor->setLockedParameterNames (names);
}

void OpalPluginWindow::actionListenerCallback (const juce::String& message)
{
    namespace Messages = strata::ActionMessages;

    if (message == Messages::lockParameterUpdate)
        storeLockedParameters();
    else if (message == Messages::lockParameterAll || message == Messages::unlockParameterAll)
    {
        const bool lock = message == Messages::lockParameterAll;
        forEachControl ([lock] (strata::LockAndLearn& control, juce::AudioProcessorParameter*)
                        { control.setLocked (lock); });
        storeLockedParameters();
    }
    else if (message == Messages::midiLearning)
    {
        // The last learning control in list order is the one the next controller binds to.
        forEachControl (
            [this] (strata::LockAndLearn& control, juce::AudioProcessorParameter* parameter)
            {
                if (control.midiLearnState == strata::MidiLearnState::learning)
                    processor->midiLearn.setLearnTarget (parameter);
            });
    }
    else if (message == Messages::midiLearnCancel)
        processor->midiLearn.setLearnTarget (nullptr);
    else if (message == Messages::removeMidiLearned)
    {
        forEachControl (
            [this] (strata::LockAndLearn& control, juce::AudioProcessorParameter* parameter)
            {
                if (!control.removeLearnedRequested)
                    return;
                const int index = processor->getParameters().indexOf (parameter);
                if (parameter != nullptr && index >= 0)
                    processor->midiLearn.remove (index);
                control.removeLearnedRequested = false;
                control.learnedCC = -1;
            });
    }
}
