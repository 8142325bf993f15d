/*
 * Tests for the stand-alone host's audio settings dialog, run over test audio devices with a real
 * message loop. StandaloneApplication builds the main window around a holder, then opens the
 * dialog through the holder's static entry point. It pumps the loop until a dialog window shows on
 * the desktop. findOnDesktop returns the first window of a type, so it finds the right window only
 * while one of that type is on screen. The tests push blocks through the current test device and
 * poll the meter, the manager and window sizes with pumpUntil, because these change only as queued
 * messages run.
 */
#include "hosts/WindowTestSupport.h"
#include "strata/services/AudioDeviceSettingsPanel.h"
#include "strata/services/StrataSimpleDeviceManagerInputLevelMeter.h"
#include "strata/services/StrataStandalonePluginHolder.h"
#include "support/MessageLoop.h"
#include "support/TestAudioDevices.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using Holder = strata::StrataStandalonePluginHolder;

namespace
{
void pump()
{
    // One short turn of the message loop, repeated by every pumpUntil here between its checks.
    runMessageLoopFor (10);
}

template <typename WindowType> WindowType* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    // Walks the desktop's top-level components and returns the first one of the asked type, or
    // nullptr if none is there.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<WindowType*> (desktop.getComponent (i)))
            return window;
    return nullptr;
}

// A stand-alone application's main window on the screen, owning a holder whose processor takes two
// inputs and gives two outputs, over the test devices with the two-in, two-out one open.
struct StandaloneApplication
{
    explicit StandaloneApplication (std::vector<TestDeviceSpec> devices = standardTestDevices())
    {
        // The new processor is built with two inputs and two outputs.
        auto newHolder = std::make_unique<Holder> (std::make_unique<StandInProcessor> (2, 2, false));
        // The raw pointer is taken before ownership moves into the window, and it stays valid only
        // as long as the window lives.
        holder = newHolder.get();
        // The test devices go in before initialise, so the manager opens one of them; initialise
        // returns an empty string when it succeeds.
        useTestAudioDevices (holder->deviceManager, std::move (devices));
        EXPECT_EQ (holder->deviceManager.initialise (2, 2, nullptr, true), "");
        window = std::make_unique<strata::StrataStandaloneFilterWindow> ("NACRE", juce::Colours::black,
                                                                         std::move (newHolder));
        window->setBounds (40, 40, 400, 300);
        window->setVisible (true);
        window->addToDesktop();
    }

    // Opens the dialog as the options menu does, and waits until it shows.
    juce::DialogWindow* openDialog()
    {
        // The static entry point acts on whichever holder findInstance returns, so that holder
        // must be this one.
        EXPECT_EQ (Holder::findInstance(), holder);
        if (!Holder::showAudioSettingsIfStandalone())
            return nullptr;
        juce::DialogWindow* dialog = nullptr;
        // The lambda keeps the last dialog found, and that is what is returned when the wait ends.
        pumpUntil (
            [&]
            {
                dialog = findOnDesktop<juce::DialogWindow>();
                return dialog != nullptr && dialog->isShowing();
            },
            pump);
        return dialog;
    }

    // Declared first, so the wrapper type is in place before the holder is built and is restored
    // only after the window is destroyed.
    ScopedWrapperType standalone{juce::AudioProcessor::wrapperType_Standalone};
    Holder* holder = nullptr;
    std::unique_ptr<strata::StrataStandaloneFilterWindow> window;
};
} // namespace

TEST (AudioSettingsWindow, DialogShowsTheDevicesLevelAndErrorsAndClosesOnEscape)
{
    StandaloneApplication application;
    auto& manager = application.holder->deviceManager;
    auto* dialog = application.openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio/MIDI Settings");
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_TRUE (dialog->isCurrentlyModal());

    auto* content = dynamic_cast<Holder::SettingsComponent*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    auto& selector = content->deviceSelector;
    EXPECT_EQ (content->getWidth(), 500);
    // The content is 36 pixels taller than the device selector, and the dialog is exactly as tall
    // as its content.
    EXPECT_EQ (content->getHeight(), selector.getHeight() + 36);
    EXPECT_EQ (dialog->getHeight(), content->getHeight());
    EXPECT_TRUE (content->muteToggle.isShowing());
    EXPECT_EQ (selector.midiOutputBox, nullptr);

    auto& panel = *dynamic_cast<strata::AudioDeviceSettingsPanel*> (selector.getSettingsPanel());
    auto& meter = *dynamic_cast<strata::StrataSimpleDeviceManagerInputLevelMeter*> (panel.inputLevelMeter.get());
    ASSERT_TRUE (meter.isShowing());

    // Two inputs: the meter follows what comes in, lit from the left.
    currentTestDevice (manager)->runBlock (0.5f, 1);
    EXPECT_TRUE (pumpUntil ([&] { return meter.level == 0.5f; }, pump)) << meter.level;
    const auto picture = content->createComponentSnapshot (content->getLocalBounds());
    const auto meterArea = content->getLocalArea (&meter, meter.getLocalBounds());
    // Points 4 pixels in from each end of the meter must differ in colour, because a level of 0.5
    // lights the left end but not the right.
    const auto firstBlock = picture.getPixelAt (meterArea.getX() + 4, meterArea.getCentreY());
    const auto lastBlock = picture.getPixelAt (meterArea.getRight() - 4, meterArea.getCentreY());
    EXPECT_NE (firstBlock, lastBlock) << firstBlock.toString() << " " << lastBlock.toString();
    saveScreenshot (picture, "audio-settings-dialog");

    // A change of 0.005 or less is not shown; a larger one is.
    currentTestDevice (manager)->runBlock (0.504f, 1);
    // The timer is called directly instead of waited for: 0.504 differs from 0.5 by 0.004, so the
    // shown level stays at 0.5, while 0.51 differs by 0.01 and is taken.
    meter.timerCallback();
    EXPECT_EQ (meter.level, 0.5f);
    currentTestDevice (manager)->runBlock (0.51f, 1);
    meter.timerCallback();
    EXPECT_EQ (meter.level, 0.51f);

    // An input device without channels: nothing comes in.
    panel.inputDeviceBox->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Silent Device");
    currentTestDevice (manager)->runBlock (0.5f);
    EXPECT_TRUE (pumpUntil ([&] { return meter.level == 0.0f; }, pump)) << meter.level;

    // A device that fails to open: its error in the alert, and the dialog shrinks to what is left.
    const auto tall = dialog->getHeight();
    panel.outputDeviceBox->setSelectedId (3, juce::sendNotificationSync);
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (alert = findOnDesktop<juce::AlertWindow>()) != nullptr; }, pump));
    EXPECT_EQ (alert->getName(), "Error when trying to open audio device!");
    EXPECT_TRUE (alert->getDescription().contains ("The device is busy")) << alert->getDescription();
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return dialog->getHeight() < tall; }, pump));
    EXPECT_EQ (content->getHeight(), selector.getHeight() + 36);
    EXPECT_EQ (content->getWidth(), 500);
    EXPECT_EQ (dialog->getHeight(), content->getHeight());
    // Dismissing the alert by hand; the wait below confirms it has left the desktop.
    alert->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([&] { return findOnDesktop<juce::AlertWindow>() == nullptr; }, pump));

    // Escape closes the dialog and deletes its content, which lets go of the manager.
    const juce::Component::SafePointer<juce::Component> contentWatch (content);
    ASSERT_NE (dialog->getPeer(), nullptr);
    // Escape goes through the window's peer, as a real key press would.
    dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (
        pumpUntil ([&] { return contentWatch == nullptr && findOnDesktop<juce::DialogWindow>() == nullptr; }, pump));
    // The manager can still open a device after the dialog has gone.
    EXPECT_EQ (openDevice (manager, "Stereo Device"), "");
    // Lets queued messages run before the application is torn down.
    runMessageLoopFor (50);
}

TEST (AudioSettingsWindow, ControlPanelRunsOverAModalStandInAndReopensTheDevice)
{
    juce::Component* modalWhileOpen = nullptr;
    int panelsShown = 0;
    auto devices = standardTestDevices();
    devices[0].showControlPanel = [&]
    {
        modalWhileOpen = juce::Component::getCurrentlyModalComponent();
        ++panelsShown;
        return true;
    };
    StandaloneApplication application (devices);
    auto& manager = application.holder->deviceManager;
    auto& type = *dynamic_cast<TestAudioDeviceType*> (manager.getCurrentDeviceTypeObject());
    auto* dialog = application.openDialog();
    ASSERT_NE (dialog, nullptr);
    auto& content = *dynamic_cast<Holder::SettingsComponent*> (dialog->getContentComponent());
    auto& panel = *dynamic_cast<strata::AudioDeviceSettingsPanel*> (content.deviceSelector.getSettingsPanel());
    // Baseline count, so each reopen can be seen as one more device made.
    const auto made = type.devicesMade;

    // The device's own panel runs while the rest of the application is blocked; a change there reopens
    // the device.
    ASSERT_NE (panel.controlPanelButton, nullptr);
    panel.controlPanelButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return panelsShown == 1; }, pump));
    EXPECT_NE (modalWhileOpen, nullptr);
    EXPECT_NE (modalWhileOpen, dialog);
    EXPECT_EQ (type.devicesMade, made + 1);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Stereo Device");
    // Once the panel is done, modality returns to the dialog.
    EXPECT_TRUE (pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == dialog; }, pump));

    // Reset Device does the same without the panel.
    ASSERT_TRUE (pumpUntil ([&] { return panel.resetButton != nullptr && panel.controlPanelButton != nullptr; }, pump));
    panel.resetButton->triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return type.devicesMade == made + 2; }, pump));
    // Reset reopens the device without showing the control panel again.
    EXPECT_EQ (panelsShown, 1);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isOpen());
}

TEST (AudioSettingsWindow, ClosingTheApplicationClosesAnOpenDialog)
{
    auto application = std::make_unique<StandaloneApplication>();
    ASSERT_NE (application->openDialog(), nullptr);
    // A second request while the dialog is open still yields a dialog.
    ASSERT_TRUE (application->openDialog() != nullptr);
    application.reset();
    // Checked without pumping the loop: destroying the application removes the dialog at once.
    EXPECT_EQ (findOnDesktop<juce::DialogWindow>(), nullptr);
    runMessageLoopFor (50);
}
