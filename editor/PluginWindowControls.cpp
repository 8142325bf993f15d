// Each kind of control built from its row of the control table, and the finishing pass over the
// control lists.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

namespace
{
// A look with no image gives a null juce::Image. Otherwise the look's pointer-to-member picks one
// image from the shared set, so a table row can name any image without a switch here.
juce::Image imageOf (const SharedData::Images& images, const panel::Look& look)
{
    return look.image != nullptr ? images.*(look.image) : juce::Image();
}

// Only the keys-and-extra and extra pages have component lists. Any other page gives null, and
// callers then add the control to no page list.
juce::Array<juce::Component*>* pageListFor (panel::Page page, juce::Array<juce::Component*>& keysAndExtra,
                                            juce::Array<juce::Component*>& extra)
{
    if (page == panel::Page::keysAndExtra)
        return &keysAndExtra;
    if (page == panel::Page::extra)
        return &extra;
    return nullptr;
}
} // namespace

juce::Component& OpalPluginWindow::parentFor (const panel::Control& row)
{
    // A pedal's controls are children of that pedal's module in the routing window, so they move
    // with it. A negative pedal index means the window itself.
    if (row.pedal >= 0)
        return routingWindow.getModule (row.pedal);
    return *this;
}

juce::Component* OpalPluginWindow::findComponent (const panel::Control& row)
{
    // Maps a row's kind and number to the member built for it. Null comes back only when the kind
    // matches no case.
    switch (row.kind)
    {
    case panel::Kind::section:
        return &sections[row.number];
    case panel::Kind::knob:
    case panel::Kind::wheel:
        return &knobs[row.number];
    case panel::Kind::button:
    case panel::Kind::pageButton:
        return &buttons[row.number];
    case panel::Kind::box:
        return &boxes[row.number].box;
    case panel::Kind::waveformIcon:
        return &waveformIcons[row.number];
    case panel::Kind::selector:
        return &envelopeSelector;
    case panel::Kind::picture:
        // Picture numbers 0 and 1 are the pictures array; any higher number is the FX page
        // picture.
        return row.number < 2 ? static_cast<juce::Component*> (&pictures[row.number]) : &fxPagePicture;
    case panel::Kind::connector:
        // Connector 0 is the pitch bracket; any other number is the mod bracket.
        return row.number == 0 ? static_cast<juce::Component*> (&pitchBracket) : &modBracket;
    case panel::Kind::routing:
        return &routingWindow;
    }
    return nullptr;
}

void OpalPluginWindow::buildKnob (const panel::Control& row)
{
    auto& knob = knobs[row.number];
    // Joining knobList is what lets finishControls, forEachControl and the poll reach this knob.
    knobList.add (&knob);
    if (auto* list = pageListFor (row.page, keysAndExtraPageComponents, extraPageComponents))
        list->add (&knob);
    parentFor (row).addAndMakeVisible (knob);

    auto* parameter = panel::findParameter (*processor, row.parameter);
    knob.setup (parameter, imageOf (processor->sharedData->getImages(), row.look), row.look.frames, row.bounds.x,
                row.bounds.y, row.style);
    if (row.stepped)
        knob.setSteppedFrameParameter (true, dynamic_cast<strata::StrataParameterChoice*> (parameter));

    // The echo rate knob is checked against the echo sync switch as soon as it is set up, using
    // lastEchoSync as the last state seen.
    if (row.number == panel::echoRateKnob)
        updateEchoRateStep();
}

void OpalPluginWindow::updateEchoRateStep()
{
    // Synced, the echo time stops at its 21 note values.
    updateSyncedRateStep (knobs[panel::echoRateKnob], processor->echoSync, lastEchoSync, 0.05);
}

void OpalPluginWindow::buildWheel (const panel::Control& row)
{
    // The wheels drive the engine's performance values, not parameters: outside the knob list.
    auto& wheel = knobs[row.number];
    // The pointer is used without a null check, so a wheel row must name the keys-and-extra or
    // extra page.
    pageListFor (row.page, keysAndExtraPageComponents, extraPageComponents)->add (&wheel);
    // The wheel is added hidden, unlike the knobs built by buildKnob.
    addChildComponent (wheel);
    wheel.setup (nullptr, imageOf (processor->sharedData->getImages(), row.look), row.look.frames, row.bounds.x,
                 row.bounds.y, row.style);
    // Image scale, listeners and value style are set here because finishControls walks only
    // knobList, which holds no wheel.
    wheel.setImageScale (2);
    wheel.addListeners (this, this);
    wheel.setValueDisplayStyle ((int)strata::StrataKnob::ValueDisplayStyle::noDisplay, this);
    // The mod wheel starts at the engine's current value, without notification so no listener
    // reacts. The pitch wheel keeps whatever value it already had.
    if (row.number == panel::modWheel)
        wheel.setValue (processor->engine.modWheel, juce::dontSendNotification);
}

void OpalPluginWindow::buildButton (const panel::Control& row)
{
    auto& button = buttons[row.number];
    buttonList.add (&button);
    if (auto* list = pageListFor (row.page, keysAndExtraPageComponents, extraPageComponents))
        list->add (&button);
    parentFor (row).addAndMakeVisible (button);

    const auto images = processor->sharedData->getImages();
    button.setup (panel::findParameter (*processor, row.parameter), imageOf (images, row.look),
                  imageOf (images, row.onLook), row.bounds.x, row.bounds.y);
    // Whether the LFO trigger button is momentary follows the processor's setting.
    if (row.number == panel::lfoTriggerButton)
        button.setMomentary (processor->lfoTriggerMomentary);
}

void OpalPluginWindow::buildPageButton (const panel::Control& row)
{
    auto& button = buttons[row.number];
    const auto images = processor->sharedData->getImages();
    // Only button 23 is the master switch. Tabs 20 to 22 use the keys "on" image and pass this
    // window to setImages; the switch uses the FX image and null. Page buttons never join
    // buttonList, so finishButton skips them.
    const bool isTab = row.number != kFxMasterSwitch;
    const auto on = isTab ? images.keysOn : images.fxOn;

    if (isTab)
        addAndMakeVisible (button);
    else
        addChildComponent (button);
    button.setImages (imageOf (images, row.look), on, row.bounds.x, row.bounds.y, isTab ? this : nullptr);
    placeSmallButton (button);
    button.setClickingTogglesState (true);

    // The master switch starts on when any pedal's enable parameter is at 0.5 or more, and off
    // only when every pedal is off.
    if (row.number == kFxMasterSwitch)
    {
        button.onClick = [this] { toggleAllEffects(); };
        bool anyOn = false;
        for (const auto& pedal : panel::pedals)
            anyOn = anyOn || panel::findParameter (*processor, pedal.enableParameter)->getValue() >= 0.5f;
        button.setToggleState (anyOn, juce::dontSendNotification);
        return;
    }

    // Tab 20 gives page 0, tab 22 page 1 and tab 21 page 2, the same numbers as showKeysPage,
    // showExtraPage and showFxPage.
    const int page = row.number == kKeysTab ? 0 : row.number == kExtraTab ? 1 : 2;
    button.onClick = [this, page] { showPage (page); };
    // The state is set without notification, so building the tab does not run showPage.
    button.setToggleState (processor->page == page, juce::dontSendNotification);
}

void OpalPluginWindow::buildBox (const panel::Control& row)
{
    // The frame is added before the box, so it sits behind the box in z-order.
    auto& [box, frame, animator] = boxes[row.number];
    auto* list = pageListFor (row.page, keysAndExtraPageComponents, extraPageComponents);

    if (list != nullptr)
        list->add (&frame);
    addAndMakeVisible (frame);
    frame.setBounds (row.frame.x, row.frame.y, row.frame.w, row.frame.h);
    frame.fillColour = juce::Colour (0xff18191a);
    frame.outlineColour = juce::Colour (0xff000000);
    frame.lowerEdgeColour = juce::Colour (0xff333535);
    frame.cornerSize = 2;
    frame.repaint();

    boxList.add (&box);
    if (list != nullptr)
        list->add (&box);
    addAndMakeVisible (box);
    // Clearing matters because rebuildUI runs this again on the same box.
    box.clearItems (juce::dontSendNotification);
    // Item ids count the choices from 1; an empty entry is a separator.
    int id = 1;
    // For example, "A|B||C" gives A id 1, B id 2, then a separator, then C id 3.
    for (const auto& item : juce::StringArray::fromTokens (row.items, "|", ""))
    {
        if (item.isEmpty())
            box.addSeparator();
        else
            box.addItemWithImage (item, id++, juce::Image(), false);
    }
    box.setup (dynamic_cast<strata::StrataParameterChoice*> (panel::findParameter (*processor, row.parameter)),
               row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
    box.addListeners (this, this);
}

void OpalPluginWindow::buildWaveformIcon (const panel::Control& row)
{
    auto& icon = waveformIcons[row.number];
    addAndMakeVisible (icon);
    // The shape is the icon's own index. Icons 3 to 6 are later reselected in pairs by
    // updateDynamicUI from their mode switches.
    icon.shape = row.number;
    icon.repaint();
    icon.setBounds (row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
    auto* parameter = panel::findParameter (*processor, row.parameter);
    icon.selected = parameter != nullptr && parameter->getValue() >= 0.5f;
    icon.repaint();
}

void OpalPluginWindow::buildPicture (const panel::Control& row)
{
    // Every picture member is an ImageComponent, so the cast holds for any picture row.
    auto& picture = *static_cast<juce::ImageComponent*> (findComponent (row));
    if (auto* list = pageListFor (row.page, keysAndExtraPageComponents, extraPageComponents))
        list->add (&picture);
    addChildComponent (picture);
    picture.setImage (imageOf (processor->sharedData->getImages(), row.look));
    // Clicks pass through the picture to the components under it.
    picture.setInterceptsMouseClicks (false, false);
    picture.setBounds (row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
}

bool OpalPluginWindow::isLockedParameter (const juce::AudioProcessorParameter* parameter) const
{
    // The lock list is searched by the parameter's name, cut to 50 characters. A control with no
    // parameter, such as a wheel, is never locked.
    return parameter != nullptr && processor->isParameterLocked (parameter->getName (50));
}

void OpalPluginWindow::finishControls()
{
    // Only controls in the lists built this pass are finished; wheels and page buttons are set up
    // where they are built.
    for (auto* knob : knobList)
        finishKnob (*knob);
    for (auto* button : buttonList)
        finishButton (*button);
    for (auto* box : boxList)
        box->midiLearnEnabled = true;
}

void OpalPluginWindow::finishKnob (strata::StrataKnob& knob)
{
    auto bubble = panel::Bubble::standard;
    // The knob's number is found by comparing addresses across the knobs array, then its table row
    // gives the bubble kind. A knob with no row keeps the standard bubble.
    for (int n = 0; n < panel::numKnobs; ++n)
        if (&knobs[n] == &knob)
            if (const auto* row = panel::findControl (panel::Kind::knob, n))
                bubble = row->bubble;

    if (bubble == panel::Bubble::selector)
        knob.setValueDisplayStyle ((int)strata::StrataKnob::ValueDisplayStyle::noDisplay, this);
    else if (bubble == panel::Bubble::pedal)
    {
        // The bubble opens inside the pedal and moves with it; menus open on the routing window.
        knob.setValueDisplayStyle ((int)strata::StrataKnob::ValueDisplayStyle::valueBubble, knob.getParentComponent());
        knob.setMenuOnGrandparent (true);
    }
    else
        knob.setValueDisplayStyle ((int)strata::StrataKnob::ValueDisplayStyle::valueBubble, this);

    knob.addListeners (this, this);
    knob.setBubblePlacement (2);
    knob.setBubbleAlpha (0.95f);
    knob.setImageScale (2);
    // The bubble sits above the knob by its height plus the gap for its bubble kind. For example,
    // a 40-pixel knob with a gap of 6 gets a vertical offset of -46.
    knob.setBubbleOffset (0, -panel::bubbleGap (bubble) - knob.getHeight());
    knob.setLeftHandedMouse (processor->leftHandedMouse);
    knob.midiLearnEnabled = true;
    if (isLockedParameter (knob.getParameter()))
        knob.setLocked (true);
}

void OpalPluginWindow::finishButton (strata::StrataButton& button)
{
    button.addListeners (this, this);
    button.setImageScale (2);
    button.setLeftHandedMouse (processor->leftHandedMouse);
    if (isLockedParameter (button.getParameter()))
        button.setLocked (true);

    // A pedal's switch opens its menu on the routing window, not inside the moving pedal.
    for (const auto& pedal : panel::pedals)
        if (button.getParameter() != nullptr && button.getParameter()->getName (50) == pedal.enableParameter)
            button.setMenuOnGrandparent (true);
}
