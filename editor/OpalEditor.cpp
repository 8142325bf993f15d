#include "editor/OpalEditor.h"

#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/gui/QueuedXEventPump.h"

namespace
{
double clampScale (double scale)
{
    return juce::jlimit (OpalEditor::kMinimumScale, OpalEditor::kMaximumScale, scale);
}
} // namespace

// The processor's one link to its editor, kept here so the processor builds without the editor.
juce::AudioProcessorEditor* OpalProcessor::createEditor()
{
    return new OpalEditor (*this);
}

OpalEditor::OpalEditor (OpalProcessor& processor) : juce::AudioProcessorEditor (processor), opalProcessor (&processor)
{
    setLookAndFeel (processor.lookAndFeel.get());
    setResizable (true, true);
    setResizeLimits (kMinimumWidth, kMinimumHeight, kMaximumWidth, kMaximumHeight);
    getConstrainer()->setFixedAspectRatio (kAspectRatio);

    // Sides truncated: a saved 1.25 opens at 1500 x 781, 0.75 at 900 x 468.
    const auto scale = clampScale (processor.windowSize);
    setSize ((int)(kLogicalWidth * scale), (int)(kLogicalHeight * scale));
    setOpaque (true);

    window = std::make_unique<OpalPluginWindow> (processor, *this);
    addAndMakeVisible (*window);

    // The timer is idle here, so this also schedules the save that every opening makes.
    resized();

    if (resizableCorner != nullptr)
        resizableCorner->addMouseListener (this, true);
    window->addMouseListener (this, true);

    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST3)
        queuedXEvents = std::make_unique<strata::QueuedXEventPump>();
}

OpalEditor::~OpalEditor()
{
    setLookAndFeel (nullptr);
    // A save or reset still pending is dropped: closing saves nothing.
    stopTimer();
    queuedXEvents.reset();
    window.reset();
}

void OpalEditor::resized()
{
    if (window == nullptr)
        return;

    // Only the width counts; the constrainer keeps the height at width / 1.92.
    const auto scale = clampScale (getWidth() / (double)kLogicalWidth);
    opalProcessor->windowSize = scale;
    window->setTransform (juce::AffineTransform::scale ((float)scale));
    window->setTopLeftPosition (0, 0);

    // A running timer is left alone, so a long drag saves every 1.5 s and once after it ends.
    if (!isTimerRunning())
        startTimer (kSettingsSaveDelayMs);
}

void OpalEditor::mouseDown (const juce::MouseEvent& event)
{
    if (resizableCorner != nullptr && event.eventComponent == resizableCorner.get() && event.getNumberOfClicks() > 1)
        startTimer (kSizeResetDelayMs);
}

void OpalEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (kBackgroundColour));
}

void OpalEditor::timerCallback()
{
    if (getTimerInterval() == kSizeResetDelayMs)
    {
        opalProcessor->windowSize = 1.0;
        setSize (kLogicalWidth, kLogicalHeight);
        repaint();
        if (window != nullptr)
            window->repaint();
    }

    writeGlobalSettings (*opalProcessor);
    stopTimer();
}

void writeGlobalSettings (OpalProcessor& processor)
{
    auto& settings = processor.settings;
    settings.loadProductSettings (true);
    settings.setProductDouble ("WindowSize", clampScale (processor.windowSize), false);
    settings.setProductInt ("MIDIchannel", processor.midiChannel, false);
    settings.setProductInt ("GainBoost", processor.gainBoost, false);
    settings.setProductInt ("SoftClip", processor.softClip ? 1 : 0, false);
    settings.setProductInt ("BackgroundNoise", processor.backgroundNoise, false);
    settings.setProductInt ("LfoTriggerMomentary", processor.lfoTriggerMomentary ? 1 : 0, false);
    settings.setProductInt ("VelocityToVCFEnvelope", processor.velocityToVcfEnvelope ? 1 : 0, false);
    settings.setProductDouble ("Brightness", (double)processor.brightness, false);
    settings.setProductDouble ("Contrast", (double)processor.contrast, false);
    settings.saveProductSettings();
}
