/*
 * Builds the plug-in's processor with one stereo output bus and no input. It then loads its
 * settings, makes its parameters from the table and sizes MIDI learn to them. It accepts layouts
 * with no input channels and one or two output channels.
 */
#include "core/OpalProcessor.h"

#include "core/ProductInfo.h"

namespace
{
// Identifier handed to the notifications service.
constexpr const char* notificationsIdentifier = "NACR";
} // namespace

OpalProcessor::OpalProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      midiLearn (this), notifications (notificationsIdentifier), sharedData (SharedData::acquire())
{
    loadColourSchemes (true);
    setCurrentPresetPath (OpalProcessor::initialPresetName);
    bypassed = false;
    loadGlobalSettings();

    lookAndFeel = std::make_unique<strata::StrataLookAndFeel>();
    lookAndFeel->setColour (juce::ComboBox::textColourId, juce::Colour (0xffffac5c));

    createParameters();

    // Runs after createParameters, so the count covers every parameter made from the table.
    midiLearn.resetParameterCount (getParameters().size());
    midiLearn.load();
    loadInitPreset();
    notifications.checkForNotifications();
}

OpalProcessor::~OpalProcessor() = default;

bool OpalProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // An input is acceptable when no input bus exists or the first one has zero channels.
    const bool inputAcceptable = layouts.inputBuses.isEmpty() || layouts.inputBuses.getReference (0).size() == 0;

    if (layouts.outputBuses.isEmpty())
        return false;

    const auto outputs = layouts.outputBuses.getReference (0).size();
    return inputAcceptable && (outputs == 1 || outputs == 2);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OpalProcessor();
}
