#include "core/StrataProcessor.h"

#include "core/ProductInfo.h"

StrataProcessor::StrataProcessor() : settings (nacre::pluginName, nacre::makerName) {}

bool StrataProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The framework default suits an effect: mono to mono, mono or stereo to stereo.
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;

    const auto in = layouts.inputBuses.getReference (0).size();
    const auto out = layouts.outputBuses.getReference (0).size();
    return (in == 1 && out == 1) || ((in == 1 || in == 2) && out == 2);
}

const juce::String StrataProcessor::getName() const
{
    return nacre::pluginName;
}
