// The two settings files (.vls): the product's own and the maker-wide one, read while a processor is
// made. The input's first two bytes split it between the two files.
#include "fuzz/FuzzSupport.h"
#include "strata/services/Paths.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = nacre::fuzz::sharedProcessor();
    // The image cache only ever receives the limited brightness and contrast; re-deriving its
    // pictures for each input would only slow the search.
    processor.sharedData.reset();

    nacre::fuzz::FuzzInput input (data, size);
    const auto split = input.take<uint16_t>();
    const auto product = input.takeBytes (split);
    const auto global = input.rest();

    auto& store = processor.settings;
    nacre::fuzz::writeFile (juce::File (strata::Paths::getProductSettingsFile (store)), product);
    nacre::fuzz::writeFile (strata::Paths::getSettingsFolder (store).getChildFile ("Velmora.vls"), global);
    processor.loadGlobalSettings();

    if (!(processor.windowSize >= 0.5 && processor.windowSize <= 2.0))
        nacre::fuzz::fail ("window size outside 0.5..2");
    if (!(std::abs (processor.brightness) <= 0.5f && std::abs (processor.contrast) <= 0.5f))
        nacre::fuzz::fail ("brightness or contrast outside -0.5..0.5");
    if (processor.backgroundNoise < 0 || processor.backgroundNoise > OpalProcessor::maximumBackgroundNoise)
        nacre::fuzz::fail ("background noise multiplier out of range");

    // Every typed getter of both documents, for keys that are present with any text.
    for (auto* root : {store.productDocument.get(), store.globalDocument.get()})
    {
        if (root == nullptr)
            nacre::fuzz::fail ("a settings document is missing after loading");
        for (int i = 0; i < root->getNumAttributes(); ++i)
        {
            const auto key = root->getAttributeName (i);
            (void)store.getProductInt (key, 0);
            (void)store.getProductDouble (key, 0.0);
            (void)store.getGlobalInt (key, 0);
            (void)store.getGlobalDouble (key, 0.0);
        }
    }
    return 0;
}
