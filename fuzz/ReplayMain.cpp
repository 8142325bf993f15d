// Runs a fuzz target over files and folders of inputs without libFuzzer, so that every build replays
// the committed corpus and the inputs of past findings.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        if (fs::is_directory (argv[i]))
        {
            for (const auto& entry : fs::recursive_directory_iterator (argv[i]))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else
            inputs.emplace_back (argv[i]);
    }
    std::sort (inputs.begin(), inputs.end());

    for (const auto& path : inputs)
    {
        std::ifstream file (path, std::ios::binary);
        if (!file)
        {
            std::fprintf (stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }
    std::printf ("%zu inputs replayed\n", inputs.size());
    std::fflush (nullptr);
    // The targets' processors and their threads live until the process ends; leaving without running
    // the static destructors keeps those threads from meeting a half torn-down JUCE. The handlers
    // registered for a quick exit (the removal of the process's folder) still run.
    std::quick_exit (inputs.empty() ? 1 : 0);
}
