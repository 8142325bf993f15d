// Text a host's user typed for a parameter, through the CLAP wrapper's text_to_value. The first four
// bytes choose the parameter; the rest is the text. A value the plug-in accepts lies inside the
// parameter's range, and the text the plug-in shows for it reads back.
#include "fuzz/FuzzClapHost.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>

using namespace nacre::clap;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& clap = nacre::fuzz::clapPlugin (false);
    nacre::fuzz::FuzzInput input (data, size);
    const auto index = input.below ((uint32_t)clap.parameterIds.size());
    const auto text = input.rest(); // std::string ends with a zero, as the text a host hands over

    clap_param_info_t info{};
    if (!clap.params->get_info (clap.plugin, index, &info))
        nacre::fuzz::fail ("a parameter has no info");

    double value = 0.0;
    if (!clap.params->text_to_value (clap.plugin, info.id, text.c_str(), &value))
        return 0;
    if (!std::isfinite (value) || value < info.min_value || value > info.max_value)
        nacre::fuzz::fail ("typed text gave a value outside the parameter's range");

    char shown[256] = {};
    if (!clap.params->value_to_text (clap.plugin, info.id, value, shown, sizeof (shown)))
        nacre::fuzz::fail ("an accepted value has no text");
    double again = 0.0;
    if (!clap.params->text_to_value (clap.plugin, info.id, shown, &again))
        nacre::fuzz::fail ("the text shown for a value does not read back");
    return 0;
}
