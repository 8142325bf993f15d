// "Model 84" preset lists (".softubepreset" JSON), imported as one chosen file: detector, checked JSON
// reader and converter. Every preset written must be one the product loads.
#include "fuzz/ImportFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nacre::fuzz::importOneFile (data, size, "list.softubepreset");

    const auto scratch = nacre::fuzz::importScratchFolder();
    const auto destination = scratch.getChildFile ("model84");
    destination.deleteRecursively();
    for (const auto& file :
         ForeignPresets::convertModel84Presets (scratch.getChildFile ("sources/list.softubepreset"), destination))
        nacre::fuzz::checkConvertedPreset (file, destination);
    nacre::fuzz::checkWrittenFiles (destination);
    return 0;
}
