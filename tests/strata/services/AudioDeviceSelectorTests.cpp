#include "strata/gui/GuiEvents.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/services/AudioDeviceSettingsPanel.h"
#include "strata/services/StrataAudioDeviceSelectorComponent.h"
#include "strata/services/StrataSimpleDeviceManagerInputLevelMeter.h"
#include "support/TestAudioDevices.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using strata::AudioDeviceSettingsPanel;
using strata::StrataAudioDeviceSelectorComponent;
using ChannelList = AudioDeviceSettingsPanel::ChannelSelectorListBox;

namespace
{
// A box's items as "id:text", joined by "|".
juce::String itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));
    return items.joinIntoString ("|");
}

juce::String rowsOf (const ChannelList& list)
{
    return list.items.joinIntoString ("|");
}

// A manager with the test devices and a selector over it, 500 wide, as the settings dialog builds it
// unless told otherwise.
struct SelectorFixture
{
    explicit SelectorFixture (const juce::String& device = "Stereo Device", int minOutputs = 0,
                              bool stereoPairs = false, bool hideAdvanced = false,
                              std::vector<TestDeviceSpec> devices = standardTestDevices())
    {
        useTestAudioDevices (manager, std::move (devices));
        if (device.isNotEmpty())
        {
            EXPECT_EQ (openDevice (manager, device), "");
        }
        selector = std::make_unique<StrataAudioDeviceSelectorComponent> (manager, 0, 2, minOutputs, 2, true, false,
                                                                         stereoPairs, hideAdvanced);
        selector->setBounds (0, 0, 500, 550);
        catchErrors();
        settle();
    }

    AudioDeviceSettingsPanel& panel()
    {
        return *dynamic_cast<AudioDeviceSettingsPanel*> (selector->getSettingsPanel());
    }

    // Device errors are collected rather than shown in an alert window.
    void catchErrors()
    {
        panel().showError = [this] (const juce::String& title, const juce::String& message)
        { errors.add (title + ": " + message); };
    }

    // Lets the manager's change messages reach the selector and its panel.
    void settle() { pumpFor (30); }

    void choose (juce::ComboBox& box, int id)
    {
        box.setSelectedId (id, juce::sendNotificationSync);
        settle();
    }

    juce::AudioDeviceManager manager;
    std::unique_ptr<StrataAudioDeviceSelectorComponent> selector;
    juce::StringArray errors;
};

// A tick box's centre in a list row, read from a snapshot under the product's look and feel.
juce::Colour tickCentre (juce::ListBox& list, int row)
{
    const auto image = snapshotOf (list);
    const auto rowHeight = list.getRowHeight();
    const auto tick = (float)rowHeight * 0.75f;
    // The product's tick box is a ring of 0.7 of the tick size, with the dot in it when ticked.
    const auto centreX = (float)rowHeight - tick - 2.0f + tick * 0.35f;
    const auto centreY = (float)(1 + row * rowHeight) + ((float)rowHeight - tick) * 0.5f + 0.5f + tick * 0.5f;
    return image.getPixelAt (juce::roundToInt (centreX), juce::roundToInt (centreY));
}
} // namespace

TEST (AudioDeviceSelector, StereoDeviceFillsEveryControlInOneColumn)
{
    SelectorFixture f;
    auto& selector = *f.selector;
    auto& panel = f.panel();

    // One device type: no type box, the panel starts the column.
    EXPECT_EQ (selector.deviceTypeBox, nullptr);
    EXPECT_EQ (selector.deviceTypeLabel, nullptr);
    EXPECT_EQ (panel.getBounds().getPosition(), juce::Point<int> (0, 15));
    EXPECT_EQ (panel.getWidth(), 500);

    const auto devices = juce::String ("1:Stereo Device|2:Silent Device|3:Broken Device|-1:<< none >>");
    ASSERT_NE (panel.outputDeviceBox, nullptr);
    ASSERT_NE (panel.inputDeviceBox, nullptr);
    EXPECT_EQ (itemsOf (*panel.outputDeviceBox), devices);
    EXPECT_EQ (itemsOf (*panel.inputDeviceBox), devices);
    EXPECT_EQ (panel.outputDeviceBox->getSelectedId(), 1);
    EXPECT_EQ (panel.inputDeviceBox->getSelectedId(), 1);
    EXPECT_EQ (panel.outputDeviceLabel->getText(), "Output:");
    EXPECT_EQ (panel.inputDeviceLabel->getText(), "Input:");
    EXPECT_NE (panel.inputLevelMeter, nullptr);
    ASSERT_NE (panel.testButton, nullptr);
    EXPECT_TRUE (panel.testButton->isEnabled());

    ASSERT_NE (panel.outputChannelList, nullptr);
    ASSERT_NE (panel.inputChannelList, nullptr);
    EXPECT_EQ (rowsOf (*panel.outputChannelList), "Output 1|Output 2");
    EXPECT_EQ (rowsOf (*panel.inputChannelList), "Input 1|Input 2");
    EXPECT_EQ (panel.outputChannelsLabel->getText(), "Active output channels:");
    EXPECT_EQ (panel.inputChannelsLabel->getText(), "Active input channels:");

    ASSERT_NE (panel.sampleRateBox, nullptr);
    EXPECT_EQ (itemsOf (*panel.sampleRateBox), "44100:44100 Hz|48000:48000 Hz|96000:96000 Hz");
    EXPECT_EQ (panel.sampleRateBox->getText(), "44100 Hz");
    EXPECT_EQ (panel.sampleRateLabel->getText(), "Sample rate:");
    // The device offers 48, 64, 100, 128, 256 and 4096: only the powers of two from 16 are listed.
    ASSERT_NE (panel.bufferSizeBox, nullptr);
    EXPECT_EQ (itemsOf (*panel.bufferSizeBox), "64:64 samples (1.5 ms)|128:128 samples (2.9 ms)|"
                                               "256:256 samples (5.8 ms)|4096:4096 samples (92.9 ms)");
    EXPECT_EQ (panel.bufferSizeBox->getSelectedId(), 256);
    EXPECT_EQ (panel.bufferSizeLabel->getText(), "Audio buffer size:");

    ASSERT_NE (panel.controlPanelButton, nullptr);
    ASSERT_NE (panel.resetButton, nullptr);
    EXPECT_EQ (panel.controlPanelButton->getButtonText(), "Control Panel");
    EXPECT_EQ (panel.resetButton->getButtonText(), "Reset Device");
    EXPECT_EQ (panel.advancedSettingsButton, nullptr);
    EXPECT_TRUE (panel.sampleRateBox->isVisible());

    // The column: 35 % in, 60 % wide, rows of 24 with a quarter of that between them.
    const auto& output = panel.outputDeviceBox->getBounds();
    EXPECT_EQ (output.getX(), 175);
    EXPECT_EQ (output.getY(), 0);
    EXPECT_EQ (output.getHeight(), 24);
    EXPECT_EQ (output.getRight() + 6 + panel.testButton->getWidth(), 475);
    EXPECT_EQ (panel.inputDeviceBox->getY(), 30);
    EXPECT_EQ (panel.inputLevelMeter->getWidth(), panel.testButton->getWidth());
    EXPECT_EQ (panel.outputChannelList->getBounds(), juce::Rectangle<int> (175, 60, 300, 2 * 22 + 2));
    EXPECT_EQ (panel.outputChannelsLabel->getBounds(), juce::Rectangle<int> (0, 60 + 23 - 12, 175, 24));
    EXPECT_EQ (panel.inputChannelList->getY(), 112);
    EXPECT_EQ (panel.sampleRateBox->getY(), 112 + 46 + 6 + 12);
    EXPECT_EQ (panel.bufferSizeBox->getY(), 176 + 30);
    EXPECT_EQ (panel.controlPanelButton->getBounds().getPosition(), juce::Point<int> (175, 206 + 30 + 6));
    EXPECT_EQ (panel.resetButton->getX(), panel.controlPanelButton->getRight() + 6);
    EXPECT_EQ (panel.getHeight(), 242 + 24 + 6);

    // The MIDI inputs below the panel; the selector ends one item height after them.
    auto* midi = selector.getMidiInputList();
    ASSERT_NE (midi, nullptr);
    EXPECT_EQ (midi->getY(), panel.getBottom() + 6);
    EXPECT_EQ (selector.midiInputsLabel->getText(), "Active MIDI inputs:");
    EXPECT_EQ (selector.getHeight(), midi->getBottom() + 6 + 24);
    EXPECT_EQ (selector.midiOutputBox, nullptr);

    // A new width keeps the column's proportions.
    selector.setSize (800, selector.getHeight());
    EXPECT_EQ (panel.outputDeviceBox->getX(), 280);
    EXPECT_EQ (panel.outputChannelList->getWidth(), 480);
}

TEST (AudioDeviceSelector, ChoosingEachDeviceShowsWhatTheManagerOpened)
{
    SelectorFixture f;
    auto& panel = f.panel();
    auto& output = *panel.outputDeviceBox;

    // No channels at all: the device opens, but there are none to list; the input keeps its own.
    f.choose (output, 2);
    EXPECT_TRUE (f.errors.isEmpty());
    EXPECT_EQ (output.getSelectedId(), 2);
    EXPECT_EQ (panel.outputChannelList, nullptr);
    EXPECT_EQ (panel.outputChannelsLabel, nullptr);
    ASSERT_NE (panel.inputChannelList, nullptr);
    f.choose (*panel.inputDeviceBox, 2);
    EXPECT_TRUE (f.errors.isEmpty());
    EXPECT_EQ (f.manager.getCurrentAudioDevice()->getName(), "Silent Device");
    EXPECT_EQ (panel.inputDeviceBox->getSelectedId(), 2);
    EXPECT_EQ (panel.inputChannelList, nullptr);
    EXPECT_NE (panel.sampleRateBox, nullptr);
    EXPECT_TRUE (panel.testButton->isEnabled());

    // A device that fails: its error text in the alert, and no device left open.
    f.choose (output, 3);
    EXPECT_EQ (f.errors.joinIntoString ("|"), "Error when trying to open audio device!: The device is busy");
    EXPECT_EQ (f.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (output.getSelectedId(), -1);
    EXPECT_EQ (panel.inputDeviceBox->getSelectedId(), -1);
    EXPECT_EQ (panel.sampleRateBox, nullptr);
    EXPECT_EQ (panel.bufferSizeBox, nullptr);
    EXPECT_EQ (panel.sampleRateLabel, nullptr);
    EXPECT_EQ (panel.controlPanelButton, nullptr);
    EXPECT_EQ (panel.resetButton, nullptr);
    EXPECT_FALSE (panel.testButton->isEnabled());

    // Back to two in and two out: the output's channels come back; the input follows once chosen.
    f.errors.clear();
    f.choose (output, 1);
    f.choose (*panel.inputDeviceBox, 1);
    EXPECT_TRUE (f.errors.isEmpty());
    ASSERT_NE (panel.outputChannelList, nullptr);
    ASSERT_NE (panel.inputChannelList, nullptr);
    EXPECT_EQ (rowsOf (*panel.inputChannelList), "Input 1|Input 2");
    EXPECT_EQ (f.manager.getAudioDeviceSetup().outputChannels.toInteger(), 3);
    EXPECT_NE (panel.controlPanelButton, nullptr);

    // A sample rate and a buffer size reach the device.
    f.choose (*panel.sampleRateBox, 96000);
    EXPECT_EQ (f.manager.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (panel.sampleRateBox->getText(), "96000 Hz");
    f.choose (*panel.bufferSizeBox, 64);
    EXPECT_EQ (f.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
    EXPECT_EQ (panel.bufferSizeBox->getText(), "64 samples (0.7 ms)");
    EXPECT_TRUE (f.errors.isEmpty());

    // The none item closes the device.
    f.choose (output, -1);
    f.choose (*panel.inputDeviceBox, -1);
    EXPECT_EQ (f.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (panel.outputChannelList, nullptr);
    EXPECT_TRUE (f.errors.isEmpty());
}

TEST (AudioDeviceSelector, TestButtonPlaysAToneThroughTheDevice)
{
    SelectorFixture f;
    auto* device = currentTestDevice (f.manager);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->runBlock (0.0f, 4800), 0.0f);

    f.panel().testButton->triggerClick();
    f.settle();
    float peak = 0.0f;
    for (int block = 0; block < 10; ++block)
        peak = juce::jmax (peak, device->runBlock (0.0f, 4410));
    EXPECT_GT (peak, 0.3f);
}

TEST (AudioDeviceSelector, ChannelTickBoxesSwitchChannelsWithinTheLimits)
{
    strata::StrataLookAndFeel lookAndFeel;
    SelectorFixture f ("Stereo Device", 1);
    f.selector->setLookAndFeel (&lookAndFeel);
    auto& list = *f.panel().outputChannelList;
    const auto outputs = [&] { return f.manager.getAudioDeviceSetup().outputChannels.toInteger(); };
    const auto dot = lookAndFeel.findColour (juce::ToggleButton::tickColourId);
    EXPECT_EQ (outputs(), 3);
    EXPECT_TRUE (near (tickCentre (list, 0), dot, 40)) << tickCentre (list, 0).toString();

    // A click on the tick box switches the channel; a click on the name only selects the row.
    list.listBoxItemClicked (0, mouseEvent (list, {30.0f, 5.0f}, {}, {30.0f, 5.0f}));
    EXPECT_EQ (outputs(), 3);
    EXPECT_EQ (list.getSelectedRow(), 0);
    list.listBoxItemClicked (0, mouseEvent (list, {10.0f, 5.0f}, {}, {10.0f, 5.0f}));
    f.settle();
    EXPECT_EQ (outputs(), 2);
    EXPECT_FALSE (near (tickCentre (list, 0), dot, 40));
    EXPECT_TRUE (near (tickCentre (list, 1), dot, 40));

    // The minimum of one keeps the last channel on; a double click or return switches a channel too.
    list.returnKeyPressed (1);
    EXPECT_EQ (outputs(), 2);
    list.listBoxItemDoubleClicked (0, mouseEvent (list, {30.0f, 5.0f}, {}, {30.0f, 5.0f}));
    EXPECT_EQ (outputs(), 3);
    list.returnKeyPressed (2);
    list.returnKeyPressed (-1);
    EXPECT_EQ (outputs(), 3);
    f.selector->setLookAndFeel (nullptr);
}

TEST (AudioDeviceSelector, SwitchingABitKeepsBetweenMinimumAndMaximum)
{
    struct Case
    {
        int bits, index, minimum, maximum, expected;
    };
    const Case cases[] = {
        {0b011, 2, 0, 2, 0b110},  // at the maximum: the lowest active channel goes first
        {0b110, 0, 0, 2, 0b011},  // ... unless the new one is lower still: then the highest goes
        {0b010, 1, 1, 2, 0b010},  // the only active channel stays at a minimum of one
        {0b011, 1, 1, 2, 0b001},  // above the minimum it goes off
        {0b000, 3, 0, 2, 0b1000}, // below the maximum it simply comes on
    };
    for (const auto& c : cases)
    {
        juce::BigInteger bits;
        bits = c.bits;
        ChannelList::switchBit (bits, c.index, c.minimum, c.maximum);
        EXPECT_EQ (bits.toInteger(), c.expected) << c.bits << " index " << c.index;
    }
}

TEST (AudioDeviceSelector, StereoPairsListAndSwitchTwoChannelsPerRow)
{
    EXPECT_EQ (ChannelList::getPairName ("Input 11", "Input 12"), "Input 11 + 12");
    EXPECT_EQ (ChannelList::getPairName ("Left", "Right"), "Left + Right");
    EXPECT_EQ (ChannelList::getPairName ("out 1 ", "OUT 2"), "out 1 + 2");

    auto devices = standardTestDevices();
    devices[0].outputs = {"Out 1", "Out 2", "Out 3", "Out 4", "Out 5"};
    SelectorFixture f ("Stereo Device", 0, true, false, devices);
    auto& list = *f.panel().outputChannelList;
    EXPECT_EQ (rowsOf (list), "Out 1 + 2|Out 3 + 4|Out 5");
    EXPECT_EQ (f.manager.getAudioDeviceSetup().outputChannels.toInteger(), 0b11);

    // A maximum of two channels is one pair: ticking the second pair lets go of the first.
    list.returnKeyPressed (1);
    EXPECT_EQ (f.manager.getAudioDeviceSetup().outputChannels.toInteger(), 0b1100);
    list.returnKeyPressed (1);
    EXPECT_EQ (f.manager.getAudioDeviceSetup().outputChannels.toInteger(), 0);
}

TEST (AudioDeviceSelector, AdvancedSettingsCanHideBehindAButton)
{
    SelectorFixture f ("Stereo Device", 0, false, true);
    auto& panel = f.panel();
    ASSERT_NE (panel.advancedSettingsButton, nullptr);
    EXPECT_EQ (panel.advancedSettingsButton->getButtonText(), "Show advanced settings...");
    EXPECT_FALSE (panel.sampleRateBox->isVisible());
    EXPECT_FALSE (panel.bufferSizeBox->isVisible());
    EXPECT_FALSE (panel.controlPanelButton->isVisible());
    EXPECT_FALSE (panel.resetButton->isVisible());
    const auto closedHeight = panel.getHeight();

    panel.advancedSettingsButton->triggerClick();
    pumpUntil ([&] { return panel.sampleRateBox->isVisible(); });
    EXPECT_EQ (panel.advancedSettingsButton->getButtonText(), "Hide advanced settings...");
    EXPECT_TRUE (panel.bufferSizeBox->isVisible());
    EXPECT_TRUE (panel.controlPanelButton->isVisible());
    EXPECT_EQ (panel.sampleRateBox->getY(), panel.advancedSettingsButton->getBottom() + 6);
    EXPECT_GT (panel.getHeight(), closedHeight);

    panel.advancedSettingsButton->triggerClick();
    pumpUntil ([&] { return !panel.sampleRateBox->isVisible(); });
    EXPECT_EQ (panel.advancedSettingsButton->getButtonText(), "Show advanced settings...");
}

TEST (AudioDeviceSelector, BufferSizesOfADeviceWithoutARateAreTimedAt48kHz)
{
    auto devices = standardTestDevices();
    devices[0].reportsNoSampleRate = true;
    SelectorFixture f ("Stereo Device", 0, false, false, devices);
    EXPECT_EQ (itemsOf (*f.panel().bufferSizeBox), "64:64 samples (1.3 ms)|128:128 samples (2.7 ms)|"
                                                   "256:256 samples (5.3 ms)|4096:4096 samples (85.3 ms)");
    EXPECT_EQ (f.panel().sampleRateBox->getText(), "0 Hz");
}

TEST (AudioDeviceSelector, DeviceTypeBoxChoosesTheTypeAndRebuildsThePanel)
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<TestAudioDeviceType> ("Separate"));
    manager.addAudioDeviceType (std::make_unique<TestAudioDeviceType> ("Combined", standardTestDevices(), false));
    StrataAudioDeviceSelectorComponent selector (manager, 0, 2, 0, 2, true, false, false, false);
    selector.setBounds (0, 0, 500, 550);

    ASSERT_NE (selector.deviceTypeBox, nullptr);
    EXPECT_EQ (itemsOf (*selector.deviceTypeBox), "1:Separate|2:Combined");
    EXPECT_EQ (selector.deviceTypeLabel->getText(), "Audio device type:");
    EXPECT_EQ (selector.deviceTypeBox->getBounds(), juce::Rectangle<int> (175, 15, 300, 24));
    // No type is current yet, so the box selects none and there is no panel; the rest still works.
    EXPECT_EQ (selector.getSettingsPanel(), nullptr);
    EXPECT_EQ (selector.getMidiInputList()->getY(), 15 + 24 + 18);

    // A type without separate inputs: one "Device:" box, no input box and no meter; its choice is both.
    selector.deviceTypeBox->setSelectedId (2, juce::sendNotificationSync);
    pumpFor (30);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Combined");
    auto* panel = dynamic_cast<AudioDeviceSettingsPanel*> (selector.getSettingsPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (&panel->type, manager.getAvailableDeviceTypes()[1]);
    EXPECT_EQ (panel->outputDeviceLabel->getText(), "Device:");
    EXPECT_EQ (panel->inputDeviceBox, nullptr);
    EXPECT_EQ (panel->inputLevelMeter, nullptr);
    panel->showError = [] (auto&, auto&) {};
    panel->outputDeviceBox->setSelectedId (2, juce::sendNotificationSync);
    pumpFor (30);
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "Silent Device");
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Silent Device");

    // Choosing the type already current still builds a new panel.
    const juce::Component::SafePointer<juce::Component> old (selector.getSettingsPanel());
    selector.deviceTypeBox->setSelectedId (2, juce::dontSendNotification);
    selector.deviceTypeBox->onChange();
    EXPECT_EQ (old, nullptr);
    EXPECT_NE (selector.getSettingsPanel(), nullptr);
}

TEST (AudioDeviceSelector, BareSelectorIsOneItemBelowItsTopMargin)
{
    // No device types at all: no panel; the rest still works.
    struct ManagerWithoutTypes : juce::AudioDeviceManager
    {
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override {}
    } manager;
    StrataAudioDeviceSelectorComponent selector (manager, 0, 2, 0, 2, false, false, false, false);
    selector.setBounds (0, 0, 400, 300);
    EXPECT_EQ (selector.getSettingsPanel(), nullptr);
    EXPECT_EQ (selector.getMidiInputList(), nullptr);
    EXPECT_EQ (selector.getHeight(), 39);
    selector.setItemHeight (30);
    EXPECT_EQ (selector.getHeight(), 45);
}

TEST (AudioDeviceSelector, MidiListsWithTheDevicesThereAre)
{
    SelectorFixture f ("");
    juce::AudioDeviceManager& manager = f.manager;
    StrataAudioDeviceSelectorComponent selector (manager, 0, 2, 0, 2, true, true, false, false);
    selector.setBounds (0, 0, 500, 550);
    auto& list = *selector.midiInputList;
    auto& box = *selector.midiOutputBox;

    EXPECT_EQ (list.emptyListText, "(No MIDI inputs available)");
    EXPECT_EQ (list.items.size(), juce::MidiInput::getAvailableDevices().size());
    EXPECT_EQ (selector.midiOutputLabel->getName(), "lm");
    EXPECT_EQ (selector.midiOutputLabel->getText(), "MIDI Output:");
    EXPECT_EQ (box.getItemText (0), "<< none >>");
    EXPECT_EQ (box.getItemId (0), -1);
    EXPECT_EQ (box.getNumItems(), juce::MidiOutput::getAvailableDevices().size() + 1);

    // A default output that is not among the devices selects nothing, and none is not preselected.
    manager.setDefaultMidiOutputDevice ("no such device");
    pumpFor (30);
    EXPECT_EQ (box.getSelectedId(), 0);
    box.setSelectedId (-1, juce::sendNotificationSync);
    EXPECT_EQ (manager.getDefaultMidiOutputIdentifier(), "");

    // Never taller than eight items nor shorter than two rows, whatever room there is.
    list.setRowHeight (22);
    list.items.clear();
    EXPECT_EQ (list.getPreferredHeight (1000), 46);
    for (int i = 0; i < 12; ++i)
        list.items.add ({"Keys " + juce::String (i), "id" + juce::String (i)});
    EXPECT_EQ (list.getPreferredHeight (192), 192);
    EXPECT_EQ (list.getPreferredHeight (-50), 46);
    EXPECT_EQ (list.getPreferredHeight (1000), 12 * 22 + 2);
    list.toggleMidiInput (12);
    list.toggleMidiInput (-1);
}

TEST (AudioDeviceSelector, EmptyListShowsItsTextInGreyInTheTopHalf)
{
    SelectorFixture f ("");
    StrataAudioDeviceSelectorComponent selector (f.manager, 0, 2, 0, 2, true, false, false, false);
    auto& list = *selector.midiInputList;
    list.items.clear();
    list.updateContent();
    list.setBounds (0, 0, 300, 46);

    // The brightest pixel of the top half is the text's grey; the bottom half is the plain list.
    const auto image = snapshotOf (list);
    const auto background = image.getPixelAt (150, 35);
    juce::Colour brightest = background;
    int changedBelow = 0;
    for (int y = 2; y < 44; ++y)
        for (int x = 2; x < 298; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (y < 23 && pixel.getBrightness() > brightest.getBrightness())
                brightest = pixel;
            changedBelow += y >= 23 && pixel != background ? 1 : 0;
        }
    EXPECT_TRUE (near (brightest, juce::Colours::grey, 24)) << brightest.toString();
    EXPECT_EQ (changedBelow, 0);
}

TEST (InputLevelMeter, ShowsTheCubeRootOfTheLevelOnlyWhileShowing)
{
    juce::AudioDeviceManager manager;
    useTestAudioDevices (manager);
    strata::StrataSimpleDeviceManagerInputLevelMeter meter (manager);
    meter.setSize (60, 20);
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 50);

    // Seven blocks; a lit one is the thumb colour at full alpha, the last lit one red.
    const auto litBlocks = [&]
    {
        const auto image = snapshotOf (meter);
        int lit = 0;
        for (int block = 0; block < 7; ++block)
        {
            const auto pixel = image.getPixelAt (2 + (int)((block + 0.5f) * 56.0f / 7.0f), 10);
            lit += pixel.getAlpha() == 255 && (pixel.getRed() > 200 || pixel.getBlue() > 150) ? 1 : 0;
        }
        return lit;
    };
    EXPECT_EQ (litBlocks(), 0);
    meter.level = 0.125f; // cube root 0.5: round (3.5) blocks
    EXPECT_EQ (litBlocks(), 4);
    meter.level = 1.0f;
    EXPECT_EQ (litBlocks(), 7);
    EXPECT_EQ (snapshotOf (meter).getPixelAt (2 + (int)(6.5f * 8.0f), 10), juce::Colours::red);

    // Not on the screen: the level falls back to nothing.
    meter.timerCallback();
    EXPECT_EQ (meter.level, 0.0f);
}
