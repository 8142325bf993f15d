#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

class OpalProcessor;
class OpalPluginWindow;
namespace strata
{
class QueuedXEventPump;
}

// The plug-in's editor: shows the one OpalPluginWindow, laid out at 1200 x 625, scaled to the
// editor's width, keeps the aspect ratio and the size limits, and saves the product settings a
// little after it opens or changes size.
class OpalEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int kLogicalWidth = 1200;
    static constexpr int kLogicalHeight = 625;
    static constexpr int kMinimumWidth = 600;
    static constexpr int kMinimumHeight = 312;
    static constexpr int kMaximumWidth = 2400;
    static constexpr int kMaximumHeight = 1250;
    static constexpr double kAspectRatio = 1.92;
    static constexpr double kMinimumScale = 0.5;
    static constexpr double kMaximumScale = 2.0;
    // The timer's two uses, told apart by its interval.
    static constexpr int kSettingsSaveDelayMs = 1500;
    static constexpr int kSizeResetDelayMs = 100;
    static constexpr juce::uint32 kBackgroundColour = 0xff2c2c2d;

    explicit OpalEditor (OpalProcessor& processor);
    ~OpalEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    OpalPluginWindow* getWindow() const noexcept { return window.get(); }
    juce::Component* getResizeCorner() const noexcept { return resizableCorner.get(); }

private:
    OpalProcessor* opalProcessor = nullptr;
    std::unique_ptr<OpalPluginWindow> window;
    // In a VST3 host only: the CLAP module's own timer already serves every event of the display.
    std::unique_ptr<strata::QueuedXEventPump> queuedXEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpalEditor)
};

// The one way the editor saves the nine product settings: reread the product document (so keys it
// does not own survive), set the nine keys from the processor, save once.
void writeGlobalSettings (OpalProcessor& processor);
