#include "editor/commands/MidiLearnMap.h"

#include "core/ProductInfo.h"

MidiLearnMap::MidiLearnMap (juce::AudioProcessor* owner)
    : processor (owner), store (nacre::pluginName, nacre::makerName)
{
    resetParameterCount (0);
    for (int controller = 0; controller < 128; ++controller)
        setParameterOfController (controller, -1);
}

void MidiLearnMap::resetParameterCount (int count)
{
    controllerOfParameter.assign ((size_t) juce::jmax (0, count), -1);
}

void MidiLearnMap::setParameterOfController (int controller, int parameterIndex) noexcept
{
    if (controller < 0 || controller >= 128)
        return;
    parameterOfController[controller] = parameterIndex;
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

void MidiLearnMap::load()
{
}
