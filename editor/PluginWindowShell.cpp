// The window's shell: construction and teardown in their fixed order, GPU drawing, and the rebuild
// after a graphics change.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"

OpalPluginWindow::OpalPluginWindow (OpalProcessor& processorToUse, OpalEditor& editorToUse)
    : routingWindow (processorToUse), settings (processorToUse.settings.productName, processorToUse.settings.makerName)
{
    // The build takes the locks and the order as they stand; only later loads are followed.
    lastStateLoads = processorToUse.stateLoads.load (std::memory_order_acquire);
    loadingOverlay.setAlwaysOnTop (true);
    textureOverlay.alpha = 0.03f;
    textureOverlay.setInterceptsMouseClicks (false, false);
    logoLines.setInterceptsMouseClicks (true, false);
    envelopeSelector.setInterceptsMouseClicks (true, false);

    // Connectors, separators, links and icons never change between repaints: drawn once per size.
    juce::Array<juce::Component*> buffered{&textureOverlay,    &logoLines,    &pwmBracket, &subOscillatorBracket,
                                           &envelopeBracket,   &pitchBracket, &modBracket, &octaveBracket,
                                           &horizontalBracket, &link,         &modLink,    &arpeggiatorPanel};
    for (auto& bracket : leftDownBrackets)
        buffered.add (&bracket);
    for (auto& separator : extraSeparators)
        buffered.add (&separator);
    for (auto& separator : horizontalSeparators)
        buffered.add (&separator);
    for (auto& icon : waveformIcons)
    {
        buffered.add (&icon);
        icon.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    for (auto* component : buffered)
        component->setBufferedToImage (true);

    // The connectors and separators are decoration: clicks go through them.
    juce::Array<juce::Component*> decoration{&pwmBracket, &subOscillatorBracket, &envelopeBracket,  &pitchBracket,
                                             &modBracket, &octaveBracket,        &horizontalBracket};
    for (auto& bracket : leftDownBrackets)
        decoration.add (&bracket);
    for (auto& separator : extraSeparators)
        decoration.add (&separator);
    for (auto* component : decoration)
        component->setInterceptsMouseClicks (false, false);
    for (auto& area : clickAreas)
        area.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    processor = &processorToUse;
    editor = &editorToUse;
    keyboard = std::make_unique<strata::StrataMidiKeyboardComponent> (processor->keyboardState,
                                                                      juce::KeyboardComponentBase::horizontalKeyboard);

    setLookAndFeel (processor->lookAndFeel.get());

    gpuContext.setRenderer (this);
    gpuContext.setMultisamplingEnabled (true);
    // The window has no parent yet, so its top-level component is itself.
    if (settings.getGlobalBool ("VL-AccelerateGUI", false))
        setGpuDrawing (true);

    setSize (OpalEditor::kLogicalWidth, OpalEditor::kLogicalHeight);
    setOpaque (true);

    loadTopBarImages();
    initTopBar();
    initUI();

    addAndMakeVisible (textureOverlay);
    textureOverlay.setBounds (0, kTextureTop, getWidth(), getHeight() - kTextureTop);

    initMorePopupMenu();
    optionsMenu.setLookAndFeel (processor->lookAndFeel.get());
    logoMenu.setLookAndFeel (processor->lookAndFeel.get());

    startTimer (kPollTimerId, processor->editorPollInterval);

    // Added last, so they lie over everything when shown.
    for (auto* panel : std::initializer_list<juce::Component*>{&aboutPanel, &notificationsPanel, &loadingOverlay})
    {
        addChildComponent (panel);
        panel->setBounds (getLocalBounds());
    }
}

OpalPluginWindow::~OpalPluginWindow()
{
    // A graphics pass still running must not come back to this window.
    processor->sharedData->withdrawCompletion (*this);
    stopTimer (kPollTimerId);
    stopTimer (kAfterBuildTimerId);
    // The render thread stops before anything it might draw goes away.
    gpuContext.detach();

    setLookAndFeel (nullptr);
    optionsMenu.setLookAndFeel (nullptr);
    logoMenu.setLookAndFeel (nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
}

void OpalPluginWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (OpalEditor::kBackgroundColour));
}

void OpalPluginWindow::newOpenGLContextCreated() {}

void OpalPluginWindow::openGLContextClosing() {}

void OpalPluginWindow::renderOpenGL() {}

void OpalPluginWindow::setGpuDrawing (bool shouldDrawOnGpu)
{
    auto* target = getTopLevelComponent();
    if (!shouldDrawOnGpu)
        gpuContext.detach();
    else if (gpuContext.getTargetComponent() != target)
    {
        gpuContext.detach();
        gpuContext.attachTo (*target);
    }
}

bool OpalPluginWindow::isGpuDrawing() const
{
    // Attached to a component; the native context itself exists only while that is on screen.
    return gpuContext.getTargetComponent() != nullptr;
}

void OpalPluginWindow::updateGraphics()
{
    // The overlay covers the window, and takes its clicks, until the rebuild.
    loadingOverlay.setVisible (true);
    loadingOverlay.startTimer (kLoadingDotsIntervalMs);

    // The image cache calls back on the message thread, and only while this window exists.
    processor->sharedData->update (processor->brightness, processor->contrast, *this,
                                   [window = juce::Component::SafePointer<OpalPluginWindow> (this)]
                                   {
                                       if (window != nullptr)
                                           window->rebuildUI();
                                   });
}

void OpalPluginWindow::rebuildUI()
{
    // The poll gives the rate knobs the steps of their sync switches again once they are rebuilt.
    lastLfoSync = lastEchoSync = lastArpeggiatorSync = -1;
    initTopBar();
    initUI();
    // The build appended new labels: the texture and the panels that cover the window go back on top.
    for (auto* layer : std::initializer_list<juce::Component*>{&textureOverlay, &aboutPanel, &notificationsPanel})
        layer->toFront (false);
    loadingOverlay.stopTimer();
    loadingOverlay.setVisible (false);
    ++rebuildCount;
}
