/*
 * Implements the stand-alone holder, its audio settings dialog and the main window that owns the
 * holder. findInstance walks the desktop's top-level windows to reach the holder from anywhere in
 * a stand-alone run. showAudioSettingsDialog builds a SettingsComponent sized from
 * getMaximumChannels and launches it as an asynchronous dialog. It keeps a weak pointer to each
 * dialog, so the holder's destructor can delete any that are still open. SettingsComponent follows
 * the height the device selector sets for itself, and a flag keeps its own layout from reacting to
 * that.
 */
#include "strata/services/StrataStandalonePluginHolder.h"

namespace strata
{

// Input muting starts on; the mute toggle of every dialog refers to this one value.
StrataStandalonePluginHolder::StrataStandalonePluginHolder (std::unique_ptr<juce::AudioProcessor> p,
                                                            const juce::Array<PluginInOuts>& channels)
    : processor (std::move (p)), channelConfiguration (channels), shouldMuteInput (juce::var (true))
{
}

StrataStandalonePluginHolder::~StrataStandalonePluginHolder()
{
    // A dialog that is already closed leaves a null SafePointer, and deleting null does nothing.
    for (auto& dialog : settingsDialogs)
        delete dialog.getComponent();
}

StrataStandalonePluginHolder* StrataStandalonePluginHolder::findInstance()
{
    // Returns the holder of the first top-level window of the stand-alone window type; it returns
    // null when loaded any other way or when no such window is on the desktop.
    if (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Standalone)
        return nullptr;

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<StrataStandaloneFilterWindow*> (desktop.getComponent (i)))
            return window->getPluginHolder();

    return nullptr;
}

bool StrataStandalonePluginHolder::isInsideStandaloneApplication()
{
    return juce::JUCEApplicationBase::getInstance() != nullptr;
}

bool StrataStandalonePluginHolder::showAudioSettingsIfStandalone()
{
    if (auto* holder = findInstance())
    {
        holder->showAudioSettingsDialog();
        return true;
    }

    return false;
}

std::pair<int, int> StrataStandalonePluginHolder::getMaximumChannels() const
{
    int maxInputs = 0, maxOutputs = 0;

    if (!channelConfiguration.isEmpty())
    {
        const auto& first = channelConfiguration.getReference (0);
        maxInputs = juce::jmax (0, (int)first.numIns);
        maxOutputs = juce::jmax (0, (int)first.numOuts);
    }

    // A holder may be left without a processor; its channel configuration alone then bounds the choice.
    if (processor != nullptr)
    {
        // The processor's first bus in each direction overrides the configuration: with a
        // configuration of 1 in and 2 out and a stereo default input bus, the result is 2 in and 2
        // out.
        if (auto* bus = processor->getBus (true, 0))
            maxInputs = juce::jmax (0, bus->getDefaultLayout().size());

        if (auto* bus = processor->getBus (false, 0))
            maxOutputs = juce::jmax (0, bus->getDefaultLayout().size());
    }

    return {maxInputs, maxOutputs};
}

void StrataStandalonePluginHolder::showAudioSettingsDialog()
{
    const auto [maxInputs, maxOutputs] = getMaximumChannels();
    auto content = std::make_unique<SettingsComponent> (*this, deviceManager, maxInputs, maxOutputs);
    // A raw pointer is kept because the dialog takes ownership of the content below.
    auto* contentInDialog = content.get();
    content->setSize (dialogWidth, 550);
    content->fitToSelector();

    juce::DialogWindow::LaunchOptions options;
    options.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (content.release());
    options.dialogTitle = TRANS ("Audio/MIDI Settings");
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Closed dialogs leave null SafePointers; they are dropped so the array holds only open ones.
    settingsDialogs.removeIf ([] (auto& dialog) { return dialog == nullptr; });
    settingsDialogs.add (options.launchAsync());

    // JUCE sizes the dialog for its own title bar and border before it switches to the native title
    // bar, which then leaves the content 2 pixels wider and 28 taller than it asked for.
    contentInDialog->setSize (dialogWidth, contentInDialog->getHeight());
    contentInDialog->fitToSelector();
}

// ---------------------------------------------------------------------------------------------------------------

StrataStandalonePluginHolder::SettingsComponent::SettingsComponent (StrataStandalonePluginHolder& holder,
                                                                    juce::AudioDeviceManager& manager,
                                                                    int maxInputChannels, int maxOutputChannels)
    : owner (holder), deviceSelector (manager, 0, maxInputChannels, 0, maxOutputChannels, true,
                                      holder.processor != nullptr && holder.processor->producesMidi(), false, false),
      muteLabel ("Feedback Loop:", "Feedback Loop:"), muteToggle ("Mute audio input")
{
    setOpaque (true);
    muteToggle.setClickingTogglesState (true);
    // The toggle shares the holder's Value, so clicking it changes shouldMuteInput directly.
    muteToggle.getToggleStateValue().referTo (owner.shouldMuteInput);
    addAndMakeVisible (deviceSelector);

    if (owner.processorHasPotentialFeedbackLoop)
    {
        addAndMakeVisible (muteToggle);
        addAndMakeVisible (muteLabel);
        muteLabel.attachToComponent (&muteToggle, true);
    }
}

StrataStandalonePluginHolder::SettingsComponent::~SettingsComponent() = default;

void StrataStandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void StrataStandalonePluginHolder::SettingsComponent::resized()
{
    // While the flag is set, childBoundsChanged ignores the selector, whose setBounds here can
    // change its height through its own resized.
    const juce::ScopedValueSetter<bool> placing (resizing, true);
    auto r = getLocalBounds();

    if (owner.processorHasPotentialFeedbackLoop)
    {
        const auto itemHeight = deviceSelector.getItemHeight();
        // The gap is half an item: with item height 24 the toggle sits 12 pixels down in the
        // selector's 35%/60% column, and 36 pixels are taken, the same extra that fitToSelector
        // adds.
        const auto gap = itemHeight >> 1;
        const auto width = (float)getWidth();
        muteToggle.setBounds ((int)(width * 0.35f), gap, (int)(width * 0.6f), itemHeight);
        r.removeFromTop (itemHeight);
        r.removeFromTop (gap);
    }

    deviceSelector.setBounds (r);
}

void StrataStandalonePluginHolder::SettingsComponent::childBoundsChanged (juce::Component* child)
{
    // When the selector resizes itself outside resized, for example after a device change, the
    // content follows its height.
    if (!resizing && child == &deviceSelector)
        fitToSelector();
}

void StrataStandalonePluginHolder::SettingsComponent::fitToSelector()
{
    const auto itemHeight = deviceSelector.getItemHeight();
    const auto extra = owner.processorHasPotentialFeedbackLoop ? itemHeight + (itemHeight >> 1) : 0;
    setSize (getWidth(), deviceSelector.getHeight() + extra);
}

// ---------------------------------------------------------------------------------------------------------------

StrataStandaloneFilterWindow::StrataStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                            std::unique_ptr<StrataStandalonePluginHolder> holder)
    : juce::DocumentWindow (title, backgroundColour,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      pluginHolder (std::move (holder))
{
}

// Destroying the owned holder deletes any settings dialog that is still open.
StrataStandaloneFilterWindow::~StrataStandaloneFilterWindow() = default;

} // namespace strata
