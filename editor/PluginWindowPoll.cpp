// The window keeps in step with the processor by polling: every control follows its parameter, and
// whatever has not changed is left alone, so an idle editor paints nothing.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

namespace
{
bool isOn (const juce::AudioProcessorParameter* parameter)
{
    return parameter != nullptr && parameter->getValue() >= 0.5f;
}

// Moves a wheel to a value the engine holds, unless it shows that value already.
void showWheelValue (strata::StrataKnob& wheel, double value)
{
    const juce::NormalisableRange<double> range (wheel.getMinimum(), wheel.getMaximum(), wheel.getInterval());
    if (range.snapToLegalValue (value) != wheel.getValue())
        wheel.setValueAndRefreshText (juce::dontSendNotification, value);
}

// The controller learned for a parameter, or -1.
int learnedController (const MidiLearnMap& map, const juce::AudioProcessorParameter* parameter)
{
    if (parameter == nullptr)
        return -1;
    const int index = parameter->getParameterIndex();
    if (!juce::isPositiveAndBelow (index, (int)map.controllerByParameter.size()))
        return -1;
    return map.controllerByParameter[(size_t)index].load();
}
} // namespace

void OpalPluginWindow::timerCallback (int timerId)
{
    if (timerId == kPollTimerId)
        pollProcessor();
    else if (timerId == kAfterBuildTimerId)
        applyStateAfterBuild();
}

void OpalPluginWindow::pollProcessor()
{
    // The notes the audio thread played light their keys (the keyboard redraws only those).
    processor->keyboardBridge.updateDisplay();

    // Most ticks find nothing changed: one count tells, before any control is looked at. The count
    // is read first, so a change made during the walk is walked again at the next tick.
    const auto changes = processor->parameterChanges.load (std::memory_order_acquire);
    const int page = processor->page, envelopePage = processor->envelopePage;
    if (controlsNeedWalk || changes != lastParameterChanges || page != lastPolledPage ||
        envelopePage != lastPolledEnvelopePage)
    {
        lastParameterChanges = changes;
        lastPolledPage = page;
        lastPolledEnvelopePage = envelopePage;
        controlsNeedWalk = !followParameters();
    }

    // A state loaded while the window is open (the host's undo or preset browser, a project loaded
    // again) brings its own locks and effects order; the next lock change or pedal drag must start
    // from those, not from what the window showed before.
    const auto loads = processor->stateLoads.load (std::memory_order_acquire);
    if (loads != lastStateLoads)
    {
        lastStateLoads = loads;
        followLoadedState();
    }
    if (pedalsNeedOrder && !routingWindow.isAnyModuleDragging())
    {
        pedalsNeedOrder = false;
        routingWindow.syncFromProcessor (kPresetPedalAnimationMs);
    }

    // The wheels show the engine's own values, which are no parameters.
    if (page == 0 || page == 1)
    {
        if (page == 1)
            showWheelValue (knobs[panel::modWheel], processor->engine.modWheel);
        showWheelValue (knobs[panel::pitchWheel], 0.5 * (1.0 + processor->engine.pitchBend));
    }

    // Taken in one step, so a controller learned during the walk marks the map again.
    if (processor->midiLearn.changed.exchange (false))
        showLearnedControllers();

    notificationsButton.setToggleState (notificationsPanel.isVisible(), juce::dontSendNotification);
}

bool OpalPluginWindow::followParameters()
{
    // Rate knobs take the steps of their sync switches first, so a rate set together with its switch
    // shows on a step at once. The echo time's step matters only while its pedal shows.
    updateSyncedRateStep (knobs[panel::lfoRateKnob], processor->lfoSync, lastLfoSync, 1.0 / 22.0);
    updateSyncedRateStep (knobs[panel::arpeggiatorRateKnob], processor->arpeggiatorSync, lastArpeggiatorSync,
                          1.0 / 22.0);
    if (processor->page == 2)
        updateEchoRateStep();

    bool following = true;
    for (auto* knob : knobList)
        following = knob->updateFromParameter() && following;
    for (auto* button : buttonList)
        button->updateFromParameter();
    for (auto* box : boxList)
        following = box->updateFromParameter (false) && following;

    // The master switch before the label colours, which light its label by it.
    if (processor->page == 2)
    {
        bool anyOn = false;
        for (auto* module : routingWindow.modules)
            anyOn = anyOn || isOn (module->enableParameter);
        buttons[kFxMasterSwitch].setToggleState (anyOn, juce::dontSendNotification);
    }
    updateDynamicUI (false);

    routingWindow.updateModuleStates();
    routingWindow.updateVeils();

    // The panel looks older with "Age": its texture thickens.
    const float age = processor->age->getValue();
    if (age != lastAge)
    {
        lastAge = age;
        textureOverlay.alpha = juce::jlimit (0.0f, 1.0f, age * 0.105f + 0.005f);
        textureOverlay.repaint();
    }
    return following;
}

void OpalPluginWindow::updateSyncedRateStep (strata::StrataKnob& knob, const juce::AudioProcessorParameter* sync,
                                             int& lastSync, double syncedInterval)
{
    // Touched only when the switch changes: a new range re-lays the knob out.
    const int synced = isOn (sync) ? 1 : 0;
    if (synced == lastSync)
        return;
    lastSync = synced;
    // Free, the knob moves at the parameter's own steps (a float parameter's are too fine to see).
    const auto* rate = knob.getParameter();
    const double freeInterval = rate != nullptr ? 1.0 / (double)rate->getNumSteps() : 0.001;
    knob.setRangeAndInterval (0.0, 1.0, synced != 0 ? syncedInterval : freeInterval);
}

void OpalPluginWindow::showLearnedControllers()
{
    const auto& map = processor->midiLearn;
    for (auto* knob : knobList)
        if (knob->getParameter() != nullptr)
            knob->setMidiLearnCC (learnedController (map, knob->getParameter()));
    for (auto* button : buttonList)
        if (button->getParameter() != nullptr)
        {
            button->setMidiLearnCC (learnedController (map, button->getParameter()));
            button->buildPopupMenu();
        }
    for (auto* box : boxList)
        if (box->getParameter() != nullptr)
            box->setMidiLearnCC (learnedController (map, box->getParameter()));
}

void OpalPluginWindow::followLoadedState()
{
    // One read of the list; only a control whose lock differs is touched, so a random exclusion set
    // on its own stays.
    const auto lockedNames = processor->getLockedParameterNames();
    forEachControl (
        [&lockedNames] (strata::LockAndLearn& control, juce::AudioProcessorParameter* parameter)
        {
            if (parameter == nullptr)
                return;
            const bool listed = lockedNames.contains (parameter->getName (50));
            if (control.locked != listed)
                control.setLocked (listed);
        });
    pedalsNeedOrder = true;
}

void OpalPluginWindow::applyStateAfterBuild()
{
    // Locks only: a control missing from the list keeps its own lock.
    for (auto* knob : knobList)
        if (isLockedParameter (knob->getParameter()))
            knob->setLocked (true);
    for (auto* button : buttonList)
        if (isLockedParameter (button->getParameter()))
            button->setLocked (true);
    for (auto* box : boxList)
        if (isLockedParameter (box->getParameter()))
            box->setLocked (true);

    routingWindow.layoutFromProcessorOrder();
    updateBottomPage();
    stopTimer (kAfterBuildTimerId);
}
