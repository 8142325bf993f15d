/*
 * Builds the device selector's controls from the device manager and keeps them in step with it.
 * The constructor creates only the controls its flags ask for, registers for the manager's change
 * messages and calls updateAllControls. Every change message calls updateAllControls again: it
 * re-selects the device type, rebuilds the settings panel only when the type differs, refills the
 * MIDI lists and lays everything out. User actions in the type box, the MIDI output box, the tick
 * boxes and the Bluetooth button write straight to the manager rather than to state kept here.
 * resized stacks the present controls in one column and sets the component's own height to where
 * that column ends.
 */
#include "strata/services/StrataAudioDeviceSelectorComponent.h"

#include "strata/services/AudioDeviceSettingsPanel.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace strata
{

// The channel bounds and the two flags are only kept here; each settings panel that
// updateAllControls builds receives them.
StrataAudioDeviceSelectorComponent::StrataAudioDeviceSelectorComponent (
    juce::AudioDeviceManager& manager, int minInputChannelsToUse, int maxInputChannelsToUse, int minOutputChannelsToUse,
    int maxOutputChannelsToUse, bool showMidiInputs, bool showMidiOutput, bool showChannelsAsStereoPairsToUse,
    bool hideAdvancedOptionsWithButtonToUse)
    : deviceManager (manager), minOutputChannels (minOutputChannelsToUse), maxOutputChannels (maxOutputChannelsToUse),
      minInputChannels (minInputChannelsToUse), maxInputChannels (maxInputChannelsToUse),
      showChannelsAsStereoPairs (showChannelsAsStereoPairsToUse),
      hideAdvancedOptionsWithButton (hideAdvancedOptionsWithButtonToUse)
{
    const auto& types = deviceManager.getAvailableDeviceTypes();

    // The type box appears only with more than one device type; otherwise updateAllControls uses
    // type index 0. Item ids are index + 1 because a ComboBox reserves id 0 for no selection, so a
    // selected id of 3 means the type at index 2.
    if (types.size() > 1)
    {
        deviceTypeBox = std::make_unique<juce::ComboBox>();

        for (int i = 0; i < types.size(); ++i)
            deviceTypeBox->addItem (types.getUnchecked (i)->getTypeName(), i + 1);

        addAndMakeVisible (*deviceTypeBox);
        deviceTypeBox->onChange = [this] { switchDeviceType(); };

        deviceTypeLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio device type:"));
        deviceTypeLabel->setJustificationType (juce::Justification::centredRight);
        deviceTypeLabel->attachToComponent (deviceTypeBox.get(), true);
    }

    if (showMidiInputs)
    {
        midiInputList = std::make_unique<MidiInputSelectorComponentListBox> (
            deviceManager, "(" + TRANS ("No MIDI inputs available") + ")");
        addAndMakeVisible (*midiInputList);

        midiInputsLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Active MIDI inputs:"));
        midiInputsLabel->setJustificationType (juce::Justification::topRight);
        midiInputsLabel->attachToComponent (midiInputList.get(), true);

        // The Bluetooth button is offered only beside the MIDI input list, and only where pairing
        // is available on this platform.
        if (juce::BluetoothMidiDevicePairingDialogue::isAvailable())
        {
            bluetoothButton = std::make_unique<juce::TextButton> (TRANS ("Bluetooth MIDI"),
                                                                  TRANS ("Scan for bluetooth MIDI devices"));
            addAndMakeVisible (*bluetoothButton);
            bluetoothButton->onClick = [this] { handleBluetoothButton(); };
        }
    }

    if (showMidiOutput)
    {
        midiOutputBox = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (*midiOutputBox);
        midiOutputBox->onChange = [this] { applyMidiOutputChoice(); };

        midiOutputLabel = std::make_unique<juce::Label> ("lm", TRANS ("MIDI Output:"));
        midiOutputLabel->attachToComponent (midiOutputBox.get(), true);
    }

    // Listening starts only after every child exists, since a change message refreshes them; the
    // destructor must stop it because the manager belongs to the caller and can outlive this
    // component.
    deviceManager.addChangeListener (this);
    updateAllControls();
}

StrataAudioDeviceSelectorComponent::~StrataAudioDeviceSelectorComponent()
{
    deviceManager.removeChangeListener (this);
}

void StrataAudioDeviceSelectorComponent::setItemHeight (int newItemHeight)
{
    itemHeight = newItemHeight;
    resized();
}

juce::ListBox* StrataAudioDeviceSelectorComponent::getMidiInputList() const noexcept
{
    return midiInputList.get();
}

void StrataAudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void StrataAudioDeviceSelectorComponent::updateAllControls()
{
    const auto currentType = deviceManager.getCurrentAudioDeviceType();

    // Setting the text selects the matching item without notification, so switchDeviceType does
    // not run again; the selected id is read back below to find the type index.
    if (deviceTypeBox != nullptr)
        deviceTypeBox->setText (currentType, juce::dontSendNotification);

    // The panel is rebuilt only when it is missing or when the manager's type differs from the one
    // it was built for, so ordinary change messages keep the existing panel. The type name is
    // stored even when no panel gets built, and the null panel makes the next update try again.
    if (settingsPanel == nullptr || settingsPanelType != currentType)
    {
        settingsPanelType = currentType;
        settingsPanel.reset();

        const auto& types = deviceManager.getAvailableDeviceTypes();
        const auto index = deviceTypeBox == nullptr ? 0 : deviceTypeBox->getSelectedId() - 1;

        // With no type box, index 0 is used. A box whose text matched no item gives id 0 and index
        // -1, and an empty type list has no valid index, so in both cases no panel is built.
        if (juce::isPositiveAndBelow (index, types.size()))
        {
            AudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            auto panel = std::make_unique<AudioDeviceSettingsPanel> (*types.getUnchecked (index), details,
                                                                     hideAdvancedOptionsWithButton);
            addAndMakeVisible (*panel);
            panel->updateAllControls();
            settingsPanel = std::move (panel);
        }
    }

    if (midiInputList != nullptr)
    {
        // The device list is read afresh on every update, so inputs added or removed show up after
        // the next change message.
        midiInputList->items = juce::MidiInput::getAvailableDevices();
        midiInputList->updateContent();
        midiInputList->repaint();
    }

    if (midiOutputBox != nullptr)
    {
        // The output list is cleared and refilled, and midiOutputsShown keeps the same order, so
        // applyMidiOutputChoice can map id i + 1 back to entry i. The no-device item has id -1 and
        // the devices have ids from 1 upward.
        midiOutputBox->clear();
        midiOutputsShown = juce::MidiOutput::getAvailableDevices();
        midiOutputBox->addItem (getNoDeviceText(), -1);
        midiOutputBox->addSeparator();

        const auto defaultOutput = deviceManager.getDefaultMidiOutputIdentifier();

        for (int i = 0; i < midiOutputsShown.size(); ++i)
        {
            midiOutputBox->addItem (midiOutputsShown.getReference (i).name, i + 1);

            // An empty default identifier selects no device entry.
            if (defaultOutput.isNotEmpty() && midiOutputsShown.getReference (i).identifier == defaultOutput)
                midiOutputBox->setSelectedId (i + 1);
        }
    }

    resized();
}

void StrataAudioDeviceSelectorComponent::switchDeviceType()
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    // Ids are index + 1; a negative or too large result, such as id 0 with nothing selected,
    // leaves the current type alone.
    const auto index = deviceTypeBox->getSelectedId() - 1;

    if (!juce::isPositiveAndBelow (index, types.size()))
        return;

    // Dropping the old panel first means updateAllControls finds none, whatever type the manager
    // then reports.
    settingsPanel.reset();
    deviceManager.setCurrentAudioDeviceType (types.getUnchecked (index)->getTypeName(), true);
    // Builds a new panel even when the type did not change.
    updateAllControls();
}

void StrataAudioDeviceSelectorComponent::applyMidiOutputChoice()
{
    // Id -1 is the no-device item and 0 means nothing is selected; both, and any id outside the
    // list, clear the default output. Id 3 picks midiOutputsShown[2].
    const auto selectedId = midiOutputBox->getSelectedId();

    if (selectedId != -1 && juce::isPositiveAndBelow (selectedId - 1, midiOutputsShown.size()))
        deviceManager.setDefaultMidiOutputDevice (midiOutputsShown.getReference (selectedId - 1).identifier);
    else
        deviceManager.setDefaultMidiOutputDevice ({});
}

void StrataAudioDeviceSelectorComponent::handleBluetoothButton()
{
    // With permission already granted the dialogue opens at once; otherwise the request runs
    // asynchronously and its callback checks the permission again instead of using the flag it is
    // passed.
    if (juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
    {
        juce::BluetoothMidiDevicePairingDialogue::open();
        return;
    }

    juce::RuntimePermissions::request (
        juce::RuntimePermissions::bluetoothMidi,
        [] (bool)
        {
            if (juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
                juce::BluetoothMidiDevicePairingDialogue::open();
        });
}

void StrataAudioDeviceSelectorComponent::resized()
{
    // The column starts 15 pixels down at 35% of the width and is 60% wide; the height of 3000
    // only gives room to take rows from. With width 500 and item height 24, controls sit at x 175,
    // 300 wide, with 6-pixel gaps and 18 pixels after the type box.
    juce::Rectangle<int> r (proportionOfWidth (0.35f), 15, proportionOfWidth (0.6f), 3000);
    const auto space = itemHeight / 4;

    if (deviceTypeBox != nullptr)
    {
        deviceTypeBox->setBounds (r.removeFromTop (itemHeight));
        r.removeFromTop (space * 3);
    }

    if (settingsPanel != nullptr)
    {
        // The panel lays itself out first so that its height is current; it then spans the whole
        // width from x 0 and takes its own height.
        settingsPanel->resized();
        settingsPanel->setBounds (
            r.removeFromTop (settingsPanel->getHeight()).withX (0).withWidth (juce::jmax (0, getWidth())));
        r.removeFromTop (space);
    }

    if (midiInputList != nullptr)
    {
        midiInputList->setRowHeight (juce::jmin (22, itemHeight));
        // The list gets at most eight item heights and no more than the space left above one gap
        // and one item row. Example: five inputs at row height 22 with a 1-pixel outline ask for
        // 112 pixels.
        const auto limit = juce::jmin (itemHeight * 8, getHeight() - r.getY() - space - itemHeight);
        midiInputList->setBounds (r.removeFromTop (midiInputList->getPreferredHeight (limit)));
        r.removeFromTop (space);
    }

    if (bluetoothButton != nullptr)
    {
        bluetoothButton->setBounds (r.removeFromTop (24));
        r.removeFromTop (space);
    }

    if (midiOutputBox != nullptr)
        midiOutputBox->setBounds (r.removeFromTop (itemHeight));

    // One item height is kept as a bottom margin, and the component's height becomes the end of
    // the column, so it grows and shrinks with its content. setSize calls resized again whenever
    // the height changes.
    r.removeFromTop (itemHeight);
    setSize (getWidth(), r.getY());
}

// ---------------------------------------------------------------------------------------------------------------

StrataAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox (
    juce::AudioDeviceManager& manager, const juce::String& emptyText)
    : TickBoxListBox (emptyText), deviceManager (manager)
{
    // Filled here so the list has rows before the first update; updateAllControls replaces items
    // on every change.
    items = juce::MidiInput::getAvailableDevices();
    setModel (this);
    setOutlineThickness (1);
}

StrataAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::~MidiInputSelectorComponentListBox() = default;

int StrataAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::getPreferredHeight (int limit)
{
    const auto outline = getOutlineThickness() * 2;
    // The list is never shorter than two rows, even when empty or when the limit is smaller;
    // otherwise it shows all rows up to the limit. With rows of 22 and an outline of 1, the
    // minimum is 46, three rows give 68, and ten rows with a limit of 80 give 80.
    return juce::jmax (getRowHeight() * 2 + outline, juce::jmin (getRowHeight() * getNumRows() + outline, limit));
}

void StrataAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::toggleMidiInput (int row)
{
    // Out-of-range rows are ignored. The tick shown comes back from the manager through isRowOn,
    // so the list keeps no on/off state of its own.
    if (!isRowInRange (row))
        return;

    const auto identifier = items.getReference (row).identifier;
    deviceManager.setMidiInputDeviceEnabled (identifier, !deviceManager.isMidiInputDeviceEnabled (identifier));
}

bool StrataAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::isRowOn (int row)
{
    return deviceManager.isMidiInputDeviceEnabled (items.getReference (row).identifier);
}

void StrataAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::paintRowBackground (juce::Graphics& g,
                                                                                                bool rowIsSelected)
{
    // Unselected rows keep the default background; selected ones get the highlight colour at 30%
    // opacity.
    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));
}

} // namespace strata
