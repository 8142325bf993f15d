// Text archives of a Juno-type emulation, imported as one chosen file, and the scanner that reads them:
// on inputs short enough for std::regex it must find exactly the pairs that the regular expression it
// replaces finds.
#include "fuzz/ImportFuzzSupport.h"

#include <regex>

namespace
{
void compareWithTheExpression (const uint8_t* data, size_t size)
{
    static const std::regex pattern (
        R"((?:Juno[A-Za-z0-9_]+|Env[0-9]?_[A-Za-z0-9_]+|ADSR_[A-Za-z0-9_]+|HPF_[A-Za-z0-9_]+|Portamento_[A-Za-z0-9_]+|Octave[A-Za-z0-9_]*|Key[A-Za-z0-9_]*)\s+([-+]?\d+(?:\.\d+)?))");
    const std::string text (reinterpret_cast<const char*> (data), size);

    ForeignPresets::ValueTable expected;
    for (auto it = std::sregex_iterator (text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    {
        const auto whole = it->str (0);
        const auto key = whole.substr (0, whole.find (' '));
        if (key.size() <= ForeignPresets::longestArchiveKey &&
            it->length (1) <= (long)ForeignPresets::longestArchiveNumber)
            expected.set (juce::String (key), juce::String (it->str (1)));
    }

    const auto found = ForeignPresets::scanArchiveText (data, size);
    if (found.getNames() != expected.getNames())
        nacre::fuzz::fail ("the scanner's keys differ from the expression's");
    for (const auto& name : expected.getNames())
        if (found.getValue (name) != expected.getValue (name))
            nacre::fuzz::fail ("the scanner's values differ from the expression's");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The expression recurses once per character of a match; short inputs keep it within the stack.
    if (size <= 256)
        compareWithTheExpression (data, size);
    nacre::fuzz::importOneFile (data, size, "Juno Preset.dat");
    return 0;
}
