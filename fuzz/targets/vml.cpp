// The MIDI-learn map file (.vml), read from the settings folder as the processor does when it is made.
// Whatever it holds, the two tables stay each other's inverse.
#include "fuzz/FuzzSupport.h"
#include "strata/services/Paths.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = nacre::fuzz::sharedProcessor();
    auto& map = processor.midiLearn;
    map.resetParameterCount (processor.getParameters().size());
    for (int controller = 0; controller < MidiLearnMap::numControllers; ++controller)
        map.parameterByController[controller] = -1;

    nacre::fuzz::writeFile (juce::File (strata::Paths::getMidiLearnFile (map.settings)),
                            std::string (reinterpret_cast<const char*> (data), size));
    map.load();

    const int parameters = (int)map.controllerByParameter.size();
    for (int p = 0; p < parameters; ++p)
    {
        const int controller = map.controllerByParameter[(size_t)p];
        if (controller != -1 && (controller < 0 || controller >= MidiLearnMap::numControllers ||
                                 map.parameterByController[controller] != p))
            nacre::fuzz::fail ("a parameter's controller does not lead back to it");
    }
    for (int c = 0; c < MidiLearnMap::numControllers; ++c)
    {
        const int p = map.parameterByController[c];
        if (p != -1 && (p < 0 || p >= parameters || map.controllerByParameter[(size_t)p] != c))
            nacre::fuzz::fail ("a controller's parameter does not lead back to it");
    }
    return 0;
}
