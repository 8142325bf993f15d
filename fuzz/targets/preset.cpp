// Preset files (.vlp) as the preset menu loads them, and the same text pasted from the clipboard.
#include "fuzz/FuzzSupport.h"
#include "strata/services/Paths.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = nacre::fuzz::sharedProcessor();
    const std::string bytes (reinterpret_cast<const char*> (data), size);

    static const auto file = strata::Paths::getPresetsFolder (processor.settings).getChildFile ("Fuzzed.vlp");
    nacre::fuzz::writeFile (file, bytes);
    processor.loadPresetFile (file.getFullPathName());
    nacre::fuzz::checkParametersInRange (processor);

    // The clipboard hands over text that JUCE has already turned into a string.
    const auto text = juce::String::fromUTF8 (bytes.data(), (int)bytes.size());
    processor.clipboard.read = [&text] { return text; };
    processor.pastePresetFromClipboard();
    nacre::fuzz::checkParametersInRange (processor);

    if (processor.isSuspended())
        nacre::fuzz::fail ("a preset load left processing suspended");
    return 0;
}
