/*
 * Builds the controls for one audio device type and keeps them in step with the device manager:
 * device choosers, channel tick lists, sample rate and buffer size boxes, and test, control panel
 * and reset buttons. Each change message from the manager runs updateAllControls. It creates the
 * controls the setup calls for, removes those it does not, refills them from the current device,
 * lays them out and fits the panel's height. User choices go through applyDeviceChoice or
 * toggleChannel. Each copies the manager's whole current setup, changes one part and hands it
 * back. Layout needs a StrataAudioDeviceSelectorComponent above the panel for its row height.
 */
#include "strata/services/AudioDeviceSettingsPanel.h"

#include "strata/services/StrataAudioDeviceSelectorComponent.h"
#include "strata/services/StrataSimpleDeviceManagerInputLevelMeter.h"

#include <algorithm>

namespace strata
{

// Text of the extra item with id -1 that stands for no device; applyDeviceChoice turns any
// negative id into an empty device name.
juce::String getNoDeviceText()
{
    return "<< " + TRANS ("none") + " >>";
}

namespace
{
void showErrorAlert (const juce::String& title, const juce::String& message)
{
    // Asynchronous, so applyDeviceChoice returns while the message is still on screen.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

std::unique_ptr<juce::Label> makeLabelFor (juce::Component& control, const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    // Attached on the left, so the label follows the control as it moves; the caller owns the
    // label and must keep it alive as long as the control.
    label->attachToComponent (&control, true);
    return label;
}

// A button that fits its text on a row of the given height and sits at one end of the row.
void placeButton (juce::TextButton& button, juce::Rectangle<int>& row, int height, bool atLeft)
{
    button.changeWidthToFitText (height);
    // The width is capped at the row's width: a button wanting 80 pixels on a 50-pixel row takes
    // all 50 and leaves the row empty.
    const auto width = juce::jmin (button.getWidth(), row.getWidth());
    button.setBounds (atLeft ? row.removeFromLeft (width) : row.removeFromRight (width));
}
} // namespace

AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, AudioDeviceSetupDetails& setupDetails,
                                                    bool hideAdvancedOptionsWithButton)
    : showError (showErrorAlert), type (t), setup (setupDetails)
{
    // Without this button, resized treats the advanced settings as always visible.
    if (hideAdvancedOptionsWithButton)
    {
        advancedSettingsButton = std::make_unique<juce::TextButton> (TRANS ("Show advanced settings..."));
        addAndMakeVisible (*advancedSettingsButton);
        advancedSettingsButton->setClickingTogglesState (true);
        advancedSettingsButton->onClick = [this] { flipAdvancedSettings(); };
    }

    // The device names read later by fillDeviceBox and getIndexOfDevice come from this scan.
    type.scanForDevices();
    // Paired with the removal in the destructor, so the manager must outlive the panel.
    setup.manager->addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener (this);
}

void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();
    // updateControlPanelButton also calls resized, before the sizes below are final; the resized
    // call further down lays out the final set.
    updateControlPanelButton();
    updateResetButton();

    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        updateChannelList (outputChannelList, outputChannelsLabel, *device, ChannelSelectorListBox::output);
        updateChannelList (inputChannelList, inputChannelsLabel, *device, ChannelSelectorListBox::input);
        updateSampleRateComboBox (device);
        updateBufferSizeComboBox (device);
    }
    else
    {
        // Without an open device every control that describes one is destroyed, each label before
        // its control.
        inputChannelsLabel.reset();
        outputChannelsLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();
        inputChannelList.reset();
        outputChannelList.reset();
        sampleRateBox.reset();
        bufferSizeBox.reset();

        for (auto* box : {outputDeviceBox.get(), inputDeviceBox.get()})
            if (box != nullptr)
                box->setSelectedId (-1, juce::dontSendNotification);
    }

    // Lets the new children pick up the look and feel before they are laid out.
    sendLookAndFeelChange();
    resized();
    // Overrides the height resized just set: the lowest child's bottom plus 4, so a lowest bottom
    // of 212 gives 216. This still fits when resized returned early.
    setSize (getWidth(), getLowestChildBottom() + 4);
}

void AudioDeviceSettingsPanel::updateChannelList (std::unique_ptr<ChannelSelectorListBox>& list,
                                                  std::unique_ptr<juce::Label>& label, juce::AudioIODevice& device,
                                                  ChannelSelectorListBox::Kind kind)
{
    const auto isInput = kind == ChannelSelectorListBox::input;
    const auto maximum = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    const auto minimum = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const auto available = isInput ? device.getInputChannelNames().size() : device.getOutputChannelNames().size();

    // A list appears only when there is a choice to make: with a minimum of 2 and 2 channels
    // available it is hidden, with a minimum of 0 it is shown.
    if (maximum > 0 && minimum < available)
    {
        if (list == nullptr)
        {
            list = std::make_unique<ChannelSelectorListBox> (setup, kind,
                                                             isInput ? TRANS ("(no audio input channels found)")
                                                                     : TRANS ("(no audio output channels found)"));
            addAndMakeVisible (*list);
            label =
                makeLabelFor (*list, isInput ? TRANS ("Active input channels:") : TRANS ("Active output channels:"));
            label->setJustificationType (juce::Justification::centredRight);
        }

        // Runs on each update, so a new device's channel names replace the old ones.
        list->reloadChannelNames();
    }
    else
    {
        label.reset();
        list.reset();
    }
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // When the type does not split inputs and outputs, this one box labelled "Device:" chooses
    // both.
    if (setup.maxNumOutputChannels > 0 || !type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceBox == nullptr)
        {
            outputDeviceBox = std::make_unique<juce::ComboBox>();
            outputDeviceBox->onChange = [this] { applyDeviceChoice (true, false, false, false); };
            addAndMakeVisible (*outputDeviceBox);
            outputDeviceLabel = makeLabelFor (*outputDeviceBox, type.hasSeparateInputsAndOutputs() ? TRANS ("Output:")
                                                                                                   : TRANS ("Device:"));

            // The test button is made only once, with the box, and only when outputs are allowed.
            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton> (TRANS ("Test"), TRANS ("Plays a test tone"));
                addAndMakeVisible (*testButton);
                testButton->onClick = [this] { setup.manager->playTestSound(); };
            }
        }

        fillDeviceBox (*outputDeviceBox, false);
    }

    // Runs even when the box was not made; showCurrentDevice returns at once for a null box.
    showCurrentDevice (outputDeviceBox.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceBox == nullptr)
        {
            inputDeviceBox = std::make_unique<juce::ComboBox>();
            inputDeviceBox->onChange = [this] { applyDeviceChoice (false, true, false, false); };
            addAndMakeVisible (*inputDeviceBox);
            inputDeviceLabel = makeLabelFor (*inputDeviceBox, TRANS ("Input:"));
            // The meter is made together with the input box, which resized relies on when it
            // places the meter beside that box.
            inputLevelMeter = std::make_unique<StrataSimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (*inputLevelMeter);
        }

        fillDeviceBox (*inputDeviceBox, true);
    }

    showCurrentDevice (inputDeviceBox.get(), true);
}

void AudioDeviceSettingsPanel::fillDeviceBox (juce::ComboBox& box, bool inputs)
{
    const auto names = type.getDeviceNames (inputs);
    box.clear (juce::dontSendNotification);

    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);

    box.addItem (getNoDeviceText(), -1);
    // Only a starting point; showCurrentDevice then selects the device that is actually open.
    box.setSelectedId (-1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::showCurrentDevice (juce::ComboBox* box, bool input)
{
    if (box == nullptr)
        return;

    const auto index = type.getIndexOfDevice (setup.manager->getCurrentAudioDevice(), input);
    // Device index 0 maps to id 1, and -1 (no device open) stays -1, the none item.
    box->setSelectedId (index < 0 ? index : index + 1, juce::dontSendNotification);

    if (testButton != nullptr && !input)
        testButton->setEnabled (index >= 0);
}

void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    // Rebuilt on each call, unlike resetButton, which is kept once made.
    controlPanelButton.reset();

    if (device != nullptr && device->hasControlPanel())
    {
        controlPanelButton = std::make_unique<juce::TextButton> (TRANS ("Control Panel"),
                                                                 TRANS ("Opens the device's own control panel"));
        addAndMakeVisible (*controlPanelButton);
        controlPanelButton->onClick = [this] { openDeviceControlPanel(); };
    }

    resized();
}

void AudioDeviceSettingsPanel::updateResetButton()
{
    auto* device = setup.manager->getCurrentAudioDevice();

    // The reset button exists only for a device that has its own control panel.
    if (device == nullptr || !device->hasControlPanel())
    {
        resetButton.reset();
        return;
    }

    if (resetButton == nullptr)
    {
        resetButton = std::make_unique<juce::TextButton> (
            TRANS ("Reset Device"), TRANS ("Resets the audio interface - sometimes needed after changing a device's "
                                           "properties in its custom control panel"));
        addAndMakeVisible (*resetButton);
        resetButton->onClick = [this] { resetAudioDevice(); };
        resized();
    }
}

void AudioDeviceSettingsPanel::prepareChoiceBox (std::unique_ptr<juce::ComboBox>& box,
                                                 std::unique_ptr<juce::Label>& label, const juce::String& labelText)
{
    if (box == nullptr)
    {
        // A new box gets no handler here; the caller fills it first and sets onChange afterwards,
        // so filling applies nothing.
        box = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (*box);
        label = makeLabelFor (*box, labelText);
        return;
    }

    // Clearing tells the box's handler later (asynchronously); by then the handler is set again and
    // applies the choice the box shows, which the manager already has.
    box->clear();
    box->onChange = nullptr;
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice* device)
{
    prepareChoiceBox (sampleRateBox, sampleRateLabel, TRANS ("Sample rate:"));

    const auto rateText = [] (int rate) { return juce::String (rate) + " Hz"; };

    for (auto rate : device->getAvailableSampleRates())
    {
        // The rounded rate is both the text and the id, and applyDeviceChoice reads the id back as
        // the rate: 44100.0 gives id 44100 and "44100 Hz".
        const auto rounded = juce::roundToInt (rate);
        sampleRateBox->addItem (rateText (rounded), rounded);
    }

    // Setting the text selects the item with that text.
    sampleRateBox->setText (rateText (juce::roundToInt (device->getCurrentSampleRate())), juce::dontSendNotification);
    sampleRateBox->onChange = [this] { applyDeviceChoice (false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* device)
{
    prepareChoiceBox (bufferSizeBox, bufferSizeLabel, TRANS ("Audio buffer size:"));

    auto rate = device->getCurrentSampleRate();

    if (rate == 0.0)
        rate = 48000.0;

    for (auto size : device->getAvailableBufferSizes())
        if (std::find (std::begin (listedBufferSizes), std::end (listedBufferSizes), size) !=
            std::end (listedBufferSizes))
            bufferSizeBox->addItem (
                juce::String (size) + " samples (" + juce::String (size * 1000.0 / rate, 1) + " ms)", size);

    bufferSizeBox->setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeBox->onChange = [this] { applyDeviceChoice (false, false, false, true); };
}

void AudioDeviceSettingsPanel::applyDeviceChoice (bool output, bool input, bool sampleRate, bool bufferSize)
{
    // Starting from the manager's whole current setup keeps every part not being changed.
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (output || input)
    {
        if (outputDeviceBox != nullptr)
            config.outputDeviceName =
                outputDeviceBox->getSelectedId() < 0 ? juce::String() : outputDeviceBox->getText();

        if (inputDeviceBox != nullptr)
            config.inputDeviceName = inputDeviceBox->getSelectedId() < 0 ? juce::String() : inputDeviceBox->getText();

        // A type that does not split them uses one device for both, so the input follows the
        // output box.
        if (!type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // Only the side whose box changed falls back to its default channels.
        if (input)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        // The second argument marks this as the chosen device; the result is an error text, empty
        // on success.
        error = setup.manager->setAudioDeviceSetup (config, true);

        // Shows at once the devices the manager actually opened, which may differ from the choice
        // if opening failed.
        showCurrentDevice (inputDeviceBox.get(), true);
        showCurrentDevice (outputDeviceBox.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (sampleRate)
    {
        // An id of 0 (a cleared box or no selection) applies nothing; a positive id is the rate in
        // Hz.
        if (sampleRateBox != nullptr && sampleRateBox->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateBox->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (bufferSize)
    {
        if (bufferSizeBox != nullptr && bufferSizeBox->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeBox->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    // showError can be replaced, and an empty one keeps errors silent.
    if (error.isNotEmpty() && showError)
        showError (TRANS ("Error when trying to open audio device!"), error);
}

void AudioDeviceSettingsPanel::flipAdvancedSettings()
{
    // Clicking has already flipped the toggle state, so the text names the action the next click
    // will take.
    advancedSettingsButton->setButtonText ((advancedSettingsButton->getToggleState() ? "Hide " : "Show ") +
                                           juce::String ("advanced settings..."));
    resized();
}

void AudioDeviceSettingsPanel::openDeviceControlPanel()
{
    auto* device = setup.manager->getCurrentAudioDevice();

    if (device == nullptr)
        return;

    bool changed = false;
    {
        // Keeps the rest of the application modal while the device's own panel is up.
        juce::Component modalStandIn;
        modalStandIn.setOpaque (true);
        modalStandIn.addToDesktop (0);
        modalStandIn.enterModalState();
        changed = device->showControlPanel();
    }

    if (changed)
    {
        // Closing and reopening the last device applies what was changed in its own panel.
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        getTopLevelComponent()->toFront (true);
    }
}

void AudioDeviceSettingsPanel::resetAudioDevice()
{
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

int AudioDeviceSettingsPanel::getLowestChildBottom() const
{
    // Stays 0 for a panel with no children.
    int y = 0;

    for (auto* child : getChildren())
        y = juce::jmax (y, child->getBottom());

    return y;
}

void AudioDeviceSettingsPanel::resized()
{
    auto* selector = findParentComponentOfClass<StrataAudioDeviceSelectorComponent>();

    // Without the selector there is no row height, so nothing is placed.
    if (selector == nullptr)
        return;

    const int h = selector->getItemHeight();
    const int space = h / 4;
    const int listLimit = 100;
    // Controls fill a strip from 35% across that is 60% wide, leaving the left column for the
    // attached labels: at 400 pixels wide the strip starts at 140 and is 240 wide. Rows come off
    // its top, and with h of 24 the gap is 6.
    juce::Rectangle<int> r (proportionOfWidth (0.35f), 0, proportionOfWidth (0.6f), 3000);

    if (outputDeviceBox != nullptr)
    {
        auto row = r.removeFromTop (h);

        if (testButton != nullptr)
        {
            placeButton (*testButton, row, h, false);
            row.removeFromRight (space);
        }

        outputDeviceBox->setBounds (row);
        r.removeFromTop (space);
    }

    if (inputDeviceBox != nullptr)
    {
        auto row = r.removeFromTop (h);
        // The meter takes the test button's width so it lines up under it, or a sixth of the row
        // when there is no test button.
        inputLevelMeter->setBounds (
            row.removeFromRight (testButton != nullptr ? testButton->getWidth() : row.getWidth() / 6));
        row.removeFromRight (space);
        inputDeviceBox->setBounds (row);
        r.removeFromTop (space);
    }

    for (auto* list : {outputChannelList.get(), inputChannelList.get()})
    {
        if (list == nullptr)
            continue;

        list->setRowHeight (juce::jmin (22, h));
        // A tick list is capped near 100 pixels tall and scrolls beyond that.
        list->setBounds (r.removeFromTop (list->getPreferredHeight (listLimit)));
        auto* label = list == outputChannelList.get() ? outputChannelsLabel.get() : inputChannelsLabel.get();
        // Channel labels are placed by hand in the left column, centred on their list.
        label->setBounds (0, list->getBounds().getCentreY() - h / 2, r.getX(), h);
        r.removeFromTop (space);
    }

    r.removeFromTop (space * 2);

    // The advanced button is placed only when both boxes exist; otherwise it keeps whatever bounds
    // it had.
    if (advancedSettingsButton != nullptr && sampleRateBox != nullptr && bufferSizeBox != nullptr)
    {
        advancedSettingsButton->setBounds (r.removeFromTop (h));
        r.removeFromTop (space);
        advancedSettingsButton->changeWidthToFitText();
    }

    // With no advanced button, the sample rate and buffer size boxes are always shown.
    const auto advancedVisible = advancedSettingsButton == nullptr || advancedSettingsButton->getToggleState();

    for (auto* box : {sampleRateBox.get(), bufferSizeBox.get()})
    {
        if (box == nullptr)
            continue;

        box->setVisible (advancedVisible);

        if (advancedVisible)
        {
            box->setBounds (r.removeFromTop (h));
            r.removeFromTop (space);
        }
    }

    r.removeFromTop (space);

    if (controlPanelButton != nullptr || resetButton != nullptr)
    {
        // The buttons' row is taken even when they are hidden with the advanced settings.
        auto buttons = r.removeFromTop (h);

        if (controlPanelButton != nullptr)
        {
            controlPanelButton->setVisible (advancedVisible);
            placeButton (*controlPanelButton, buttons, h, true);
            buttons.removeFromLeft (space);
        }

        if (resetButton != nullptr)
        {
            resetButton->setVisible (advancedVisible);
            placeButton (*resetButton, buttons, h, true);
        }

        r.removeFromTop (space);
    }

    // The panel ends where the strip's used part ends.
    setSize (getWidth(), r.getY());
}

// ---------------------------------------------------------------------------------------------------------------

AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails,
                                                                          Kind k, const juce::String& emptyText)
    : TickBoxListBox (emptyText), setup (setupDetails), kind (k)
{
    // Names are loaded before the model is set, so the list has its rows at once.
    reloadChannelNames();
    setModel (this);
    setOutlineThickness (1);
}

AudioDeviceSettingsPanel::ChannelSelectorListBox::~ChannelSelectorListBox() = default;

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getPreferredHeight (int limit)
{
    const auto rowHeight = getRowHeight();
    // Shows between 2 rows and as many as fit in the limit, but no more than there are: with
    // 22-pixel rows and a limit of 100, ten channels give 4 rows (90 pixels with the outline) and
    // one channel gives 2 rows (46).
    return rowHeight * juce::jlimit (2, juce::jmax (2, limit / rowHeight), getNumRows()) + getOutlineThickness() * 2;
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::reloadChannelNames()
{
    // With no open device the list ends up empty.
    items.clear();

    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        items = kind == input ? device->getInputChannelNames() : device->getOutputChannelNames();

        if (setup.useStereoPairs)
        {
            juce::StringArray pairs;

            // Row r covers channels 2r and 2r + 1; an odd last channel stands alone, so L, R, C
            // becomes "L + R" and "C".
            for (int i = 0; i < items.size(); i += 2)
                pairs.add (i + 1 >= items.size() ? items[i].trim() : getPairName (items[i], items[i + 1]));

            items = pairs;
        }
    }

    updateContent();
    repaint();
}

juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::getPairName (const juce::String& a,
                                                                            const juce::String& b)
{
    juce::String common;

    // Keeps the longest prefix, compared case-insensitively, that is shorter than the whole of a:
    // "Input 1" and "Input 2" give "Input ", and the result is "Input 1 + 2".
    for (int j = 0; j < a.length(); ++j)
        if (a.substring (0, j).equalsIgnoreCase (b.substring (0, j)))
            common = a.substring (0, j);

    // Split only at white space, or "Input 11" and "Input 12" would give "Input 11 + 2".
    while (common.isNotEmpty() && !juce::CharacterFunctions::isWhitespace (common.getLastCharacter()))
        common = common.dropLastCharacters (1);

    return a.trim() + " + " + b.substring (common.length()).trim();
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::switchBit (juce::BigInteger& bits, int index, int minimum,
                                                                  int maximum)
{
    // A channel is turned off only while more than the minimum stay on. Turning one on at the
    // maximum first frees another: with a maximum of 2 and channels 1 and 3 on, picking 5 clears
    // 1, and picking 0 clears 3.
    const auto active = bits.countNumberOfSetBits();

    if (bits[index])
    {
        if (active > minimum)
            bits.setBit (index, false);
        return;
    }

    if (active >= maximum)
    {
        const auto lowest = bits.findNextSetBit (0);
        bits.clearBit (index > lowest ? lowest : bits.getHighestBit());
    }

    bits.setBit (index, true);
}

bool AudioDeviceSettingsPanel::ChannelSelectorListBox::isRowOn (int row)
{
    // Reads the manager's setup on each call, so ticks show what is actually active; a pair is
    // ticked when either of its channels is.
    const auto config = setup.manager->getAudioDeviceSetup();
    const auto& bits = kind == input ? config.inputChannels : config.outputChannels;
    return setup.useStereoPairs ? (bits[row * 2] || bits[row * 2 + 1]) : bits[row];
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintRowBackground (juce::Graphics& g, bool)
{
    g.fillAll (findColour (juce::ListBox::backgroundColourId));
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::toggleChannel (int row)
{
    if (!isRowInRange (row))
        return;

    auto config = setup.manager->getAudioDeviceSetup();
    const auto isInput = kind == input;
    auto& channels = isInput ? config.inputChannels : config.outputChannels;
    const auto minimum = isInput ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const auto maximum = isInput ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    (isInput ? config.useDefaultInputChannels : config.useDefaultOutputChannels) = false;

    if (setup.useStereoPairs)
    {
        juce::BigInteger pairs;

        // Folds the 256 channels into pairs and halves the limits by integer division, so a
        // minimum of 1 becomes 0 pairs and a maximum of 3 becomes 1; expanding back then turns
        // both channels of a pair on or off together.
        for (int i = 0; i < 256; i += 2)
            pairs.setBit (i / 2, channels[i] || channels[i + 1]);

        switchBit (pairs, row, minimum / 2, maximum / 2);

        for (int i = 0; i < 256; ++i)
            channels.setBit (i, pairs[i / 2]);
    }
    else
    {
        switchBit (channels, row, minimum, maximum);
    }

    setup.manager->setAudioDeviceSetup (config, true);
}

} // namespace strata
