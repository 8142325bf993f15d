#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace nacre::fuzz
{

namespace
{
std::string& processFolderPath()
{
    static std::string path;
    return path;
}

void removeProcessFolder()
{
    std::error_code ignored;
    if (!processFolderPath().empty())
        std::filesystem::remove_all (processFolderPath(), ignored);
}
} // namespace

void setUpProcess()
{
    static const bool done = []
    {
        const char* temporary = std::getenv ("TMPDIR");
        const std::string pattern =
            std::string (temporary != nullptr && *temporary != 0 ? temporary : "/tmp") + "/nacre-fuzz-XXXXXX";
        std::vector<char> folder (pattern.begin(), pattern.end());
        folder.push_back (0);
        if (::mkdtemp (folder.data()) == nullptr)
            fail ("no temporary data folder");
        processFolderPath() = folder.data();
        // libFuzzer ends a run by exit(), the corpus replay by quick_exit(): the folder goes either way.
        std::atexit (removeProcessFolder);
        std::at_quick_exit (removeProcessFolder);

        const auto data = processFolderPath() + "/data";
        std::filesystem::create_directory (data);
        ::setenv ("XDG_DATA_HOME", data.c_str(), 1);
        // The news feed is asked at a closed port here, so no processor made by a target goes on the network.
        ::setenv ("VELMORA_NEWS_FEED", "http://127.0.0.1:1/", 1);
        // JUCE, like the processors made here, lives until the process ends; shutting it down in the
        // exit handlers would pull it from under objects that still use it.
        juce::initialiseJuce_GUI();
        return true;
    }();
    (void)done;
}

juce::File processFolder()
{
    setUpProcess();
    return juce::File (juce::String::fromUTF8 (processFolderPath().c_str()));
}

OpalProcessor& sharedProcessor()
{
    static OpalProcessor* processor = []
    {
        setUpProcess();
        auto* p = new OpalProcessor();
        p->setPlayConfigDetails (0, 2, 48000.0, 256);
        p->prepareToPlay (48000.0, 256);
        return p;
    }();
    return *processor;
}

void writeFile (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData (bytes.data(), bytes.size()))
        fail ("could not write a fuzz input file");
}

void fail (const char* what)
{
    std::fprintf (stderr, "FUZZ FINDING: %s\n", what);
    std::fflush (stderr);
    // libFuzzer keeps the input itself; the data folder tells nothing more.
    removeProcessFolder();
    std::abort();
}

void checkAudio (const float* samples, int count, float bound)
{
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite (samples[i]))
            fail ("an output sample is not finite");
        if (std::abs (samples[i]) > bound)
            fail ("an output sample is beyond the bound");
    }
}

void checkParametersInRange (OpalProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        if (!(value >= 0.0f && value <= 1.0f))
            fail ("a parameter left 0..1");
    }
}

} // namespace nacre::fuzz
