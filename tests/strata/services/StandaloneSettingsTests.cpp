/*
 * Tests the stand-alone holder's audio settings: how it picks the largest input and output channel
 * counts to offer, and how its settings content lays out the device selector and an optional
 * feedback-loop mute row. Each holder is built with a StandInProcessor and given the test audio
 * device type before its device manager initialises, so no system device is opened. The content is
 * then built the way the settings dialog builds it, and measured after the message loop has run.
 */
#include "strata/gui/GuiEvents.h"
#include "strata/services/AudioDeviceSettingsPanel.h"
#include "strata/services/StrataStandalonePluginHolder.h"
#include "support/TestAudioDevices.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using Holder = strata::StrataStandalonePluginHolder;

namespace
{
// The test device type is added before initialise, so the manager opens the first test device,
// with two inputs and two outputs, instead of looking for a sound card.
std::unique_ptr<Holder> makeHolder (std::unique_ptr<juce::AudioProcessor> processor,
                                    const juce::Array<Holder::PluginInOuts>& channels = {})
{
    auto holder = std::make_unique<Holder> (std::move (processor), channels);
    useTestAudioDevices (holder->deviceManager);
    holder->deviceManager.initialise (2, 2, nullptr, true);
    return holder;
}

// The dialog's content as showAudioSettingsDialog builds it.
std::unique_ptr<Holder::SettingsComponent> makeContent (Holder& holder)
{
    const auto [inputs, outputs] = holder.getMaximumChannels();
    auto content = std::make_unique<Holder::SettingsComponent> (holder, holder.deviceManager, inputs, outputs);
    content->setSize (500, 550);
    // fitToSelector sets the height from the selector's height, plus the mute row when it is
    // shown, as the tests below check.
    content->fitToSelector();
    return content;
}
} // namespace

TEST (StandaloneSettings, ChannelMaximaComeFromTheBusesElseTheConfiguration)
{
    struct Case
    {
        int busInputs, busOutputs;
        bool withProcessor;
        std::vector<Holder::PluginInOuts> channels;
        int expectedInputs, expectedOutputs;
    };
    // Each case gives the bus channel counts, whether a processor is passed, the holder's channel
    // configurations and the expected maxima. For example, buses of 1 in and 2 out with a {4,6}
    // configuration give 1 and 2; with no buses, the first configuration {4,6} wins over {1,1}.
    const Case cases[] = {
        {0, 2, true, {}, 0, 2},               // the product: no input bus, a stereo output
        {1, 2, true, {{4, 6}}, 1, 2},         // buses win over the configuration
        {0, 0, true, {{4, 6}, {1, 1}}, 4, 6}, // no buses: the first configuration
        {0, 0, true, {{-3, 2}}, 0, 2},        // negative counts are none
        {0, 0, false, {{2, 8}}, 2, 8},        // a holder without its processor
        {0, 0, false, {}, 0, 0},
    };
    for (const auto& c : cases)
    {
        // When withProcessor is false, no processor is passed, so only the configurations can
        // decide.
        auto processor =
            c.withProcessor ? std::make_unique<StandInProcessor> (c.busInputs, c.busOutputs, false) : nullptr;
        Holder holder (std::move (processor),
                       juce::Array<Holder::PluginInOuts> (c.channels.data(), (int)c.channels.size()));
        const auto [inputs, outputs] = holder.getMaximumChannels();
        EXPECT_EQ (inputs, c.expectedInputs);
        EXPECT_EQ (outputs, c.expectedOutputs);
    }
}

TEST (StandaloneSettings, ContentFollowsTheSelectorWithOrWithoutTheMuteRow)
{
    for (const bool feedbackLoop : {false, true})
    {
        auto holder = makeHolder (std::make_unique<StandInProcessor> (2, 2, false));
        holder->processorHasPotentialFeedbackLoop = feedbackLoop;
        auto content = makeContent (*holder);
        auto& selector = content->deviceSelector;
        // The mute row takes 36 pixels above the selector, which is pushed down by the same
        // amount.
        const auto extra = feedbackLoop ? 36 : 0;

        EXPECT_EQ (content->getWidth(), 500);
        EXPECT_GT (selector.getHeight(), 200);
        EXPECT_EQ (content->getHeight(), selector.getHeight() + extra);
        EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (0, extra, 500, selector.getHeight()));
        EXPECT_EQ (content->muteToggle.isVisible(), feedbackLoop);
        EXPECT_EQ (content->muteLabel.isVisible(), feedbackLoop);
        // Without a feedback loop the toggle is not even added as a child.
        EXPECT_EQ (content->muteToggle.getParentComponent() != nullptr, feedbackLoop);
        EXPECT_TRUE (content->isOpaque());
        // The product's processor makes no MIDI: no MIDI-output box.
        EXPECT_EQ (selector.midiOutputBox, nullptr);
        EXPECT_NE (selector.getMidiInputList(), nullptr);

        if (feedbackLoop)
        {
            EXPECT_EQ (content->muteToggle.getBounds(), juce::Rectangle<int> (175, 12, 300, 24));
            EXPECT_EQ (content->muteToggle.getButtonText(), "Mute audio input");
            EXPECT_EQ (content->muteLabel.getText(), "Feedback Loop:");
            EXPECT_EQ (content->muteLabel.getName(), "Feedback Loop:");
            EXPECT_EQ (content->muteLabel.getAttachedComponent(), &content->muteToggle);

            // The toggle writes through to the holder at once.
            const bool before = holder->shouldMuteInput.getValue();
            content->muteToggle.triggerClick();
            // The change reaches the holder through the message loop, so the loop runs until the
            // value flips.
            pumpUntil ([&] { return (bool)holder->shouldMuteInput.getValue() != before; });
            EXPECT_NE ((bool)holder->shouldMuteInput.getValue(), before);
        }

        // A device change that grows the selector grows the content with it; the width stays.
        auto* panel = selector.getSettingsPanel();
        ASSERT_NE (panel, nullptr);
        const auto tall = content->getHeight();
        auto setup = holder->deviceManager.getAudioDeviceSetup();
        // Empty device names close the device, so the selector shows fewer rows and shrinks; after
        // the loop has run, the content must shrink with it.
        setup.outputDeviceName = setup.inputDeviceName = {};
        holder->deviceManager.setAudioDeviceSetup (setup, true);
        pumpFor (30);
        EXPECT_LT (content->getHeight(), tall);
        EXPECT_EQ (content->getHeight(), selector.getHeight() + extra);
        EXPECT_EQ (content->getWidth(), 500);
    }
}

TEST (StandaloneSettings, ProcessorThatMakesMidiGetsTheMidiOutputBox)
{
    // No input channels, and MIDI output on.
    auto holder = makeHolder (std::make_unique<StandInProcessor> (0, 2, true));
    auto content = makeContent (*holder);
    EXPECT_NE (content->deviceSelector.midiOutputBox, nullptr);
    // No input bus: no input box and no meter.
    auto* panel = dynamic_cast<strata::AudioDeviceSettingsPanel*> (content->deviceSelector.getSettingsPanel());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->inputDeviceBox, nullptr);
    EXPECT_EQ (panel->inputLevelMeter, nullptr);
    EXPECT_NE (panel->outputChannelList, nullptr);
}

TEST (StandaloneSettings, NoHolderOutsideAStandaloneApplication)
{
    // The test program is not a stand-alone application, so there is no instance and showing the
    // dialog reports false.
    EXPECT_FALSE (Holder::isInsideStandaloneApplication());
    EXPECT_EQ (Holder::findInstance(), nullptr);
    EXPECT_FALSE (Holder::showAudioSettingsIfStandalone());

    // A stand-alone wrapper without its main window has no holder either.
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (Holder::findInstance(), nullptr);
    EXPECT_FALSE (Holder::showAudioSettingsIfStandalone());
}
