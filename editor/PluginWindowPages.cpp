// The bottom pages (KEYS, EXTRA, FX) with their tabs, the envelope page of the ENVELOPE section and
// the FX page's master switch.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

void OpalPluginWindow::updateBottomPage()
{
    // Compared unsigned: a stored page outside 0..2 shows none of the pages and lights no tab.
    const auto page = (unsigned int)processor->page;

    for (auto* component : keysAndExtraPageComponents)
        component->setVisible (page <= 1);
    keyboard->setVisible (page == 0);
    for (auto* component : extraPageComponents)
        component->setVisible (page == 1);
    routingWindow.setVisible (page == 2);
    fxPagePicture.setVisible (page == 2);
    buttons[kFxMasterSwitch].setVisible (page == 2);
    for (auto* label : getLabelGroup (panel::LabelGroup::fxPage))
        label->setVisible (page == 2);

    buttons[kKeysTab].setToggleState (page == 0, juce::dontSendNotification);
    buttons[kExtraTab].setToggleState (page == 1, juce::dontSendNotification);
    buttons[kFxTab].setToggleState (page == 2, juce::dontSendNotification);
}

void OpalPluginWindow::showPage (int page)
{
    // The click has already flipped the tab; the page's own tab stays on when clicked again.
    processor->page = page;
    updateBottomPage();
}

void OpalPluginWindow::placeSmallButton (strata::StrataButton& button)
{
    button.setImageScale (2);
    button.setBounds (button.getX(), button.getY(), button.imageWidth / 2, button.imageHeight / 2);
    auto& indicator = button.lockIndicator;
    if (auto* parent = button.getParentComponent())
    {
        parent->addChildComponent (indicator);
        indicator.setBounds (button.getX() + 2, button.getY() + 2, strata::LockAndLearn::lockIndicatorSize,
                             strata::LockAndLearn::lockIndicatorSize);
    }
    else
    {
        button.addChildComponent (indicator);
        indicator.setBounds (2, 2, strata::LockAndLearn::lockIndicatorSize, strata::LockAndLearn::lockIndicatorSize);
    }
    indicator.setInterceptsMouseClicks (false, false);
}

void OpalPluginWindow::applyEnvelopePage()
{
    // Anything but 0 is the second envelope, as the title and the triangle say: a stored page
    // outside 0..1 still shows one of the two knob sets.
    const bool second = processor->envelopePage != 0;
    for (int set = 0; set < 2; ++set)
        for (int knob : panel::envelopeKnobs[set])
            knobs[knob].setVisible (second == (set == 1));

    auto& section = sections[6];
    section.name = second ? "ENVELOPE 2" : "ENVELOPE 1";
    section.repaint();
    envelopeSelector.up = second;
    envelopeSelector.repaint();
    updateDynamicUI (true);
}

void OpalPluginWindow::toggleEnvelopePage()
{
    processor->envelopePage = processor->envelopePage == 0 ? 1 : 0;
    applyEnvelopePage();
}

void OpalPluginWindow::toggleAllEffects()
{
    // The processor remembers the effects in this order.
    strata::StrataParameterBool* effects[4] = {processor->driveEnable, processor->phaserEnable, processor->echoEnable,
                                               processor->springEnable};
    auto& remembered = processor->savedModuleEnables;

    if (!buttons[kFxMasterSwitch].getToggleState())
    {
        for (int i = 0; i < 4; ++i)
        {
            remembered[i] = effects[i]->getValue() >= 0.5f;
            setParameterInGesture (*effects[i], 0.0f);
        }
        return;
    }

    const bool anyRemembered = remembered[0] || remembered[1] || remembered[2] || remembered[3];
    for (int i = 0; i < 4; ++i)
    {
        if (!anyRemembered)
            remembered[i] = true;
        setParameterInGesture (*effects[i], remembered[i] ? 1.0f : 0.0f);
    }
}

void OpalPluginWindow::setParameterInGesture (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}
