#include "editor/commands/MidiLearnMap.h"

#include "core/ProductInfo.h"
#include "strata/services/Paths.h"

MidiLearnMap::MidiLearnMap (juce::AudioProcessor* owner)
    : processor (owner), store (nacre::pluginName, nacre::makerName)
{
    resetParameterCount (0);
    for (int controller = 0; controller < 128; ++controller)
        setParameterOfController (controller, -1);
}

void MidiLearnMap::resetParameterCount (int count)
{
    controllerOfParameter.assign ((size_t)juce::jmax (0, count), -1);
}

void MidiLearnMap::setParameterOfController (int controller, int parameterIndex) noexcept
{
    if (controller < 0 || controller >= 128)
        return;
    parameterOfController[controller] = parameterIndex;
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

void MidiLearnMap::load() {}

void MidiLearnMap::save()
{
    if (processor == nullptr)
        return;

    const juce::File file (strata::Paths::getMidiLearnFile (store));
    juce::XmlElement root (store.productName + "_MidiLearn");
    const auto& parameters = processor->getParameters();

    for (size_t i = 0; i < controllerOfParameter.size() && (int)i < parameters.size(); ++i)
    {
        const int controller = controllerOfParameter[i];
        if (controller < 0)
            continue;

        juce::String id;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int)i]))
            id = ranged->getParameterID();
        else
            id = parameters[(int)i]->getName (64).removeCharacters (" ");

        if (juce::XmlElement::isValidXmlName (id))
            root.setAttribute (id, controller);
    }

    file.replaceWithText (root.toString(), false, false, "\r\n");
}
