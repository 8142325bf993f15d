#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace nacre::fuzz
{

void setUpProcess()
{
    static const bool done = []
    {
        char folder[] = "/tmp/nacre-fuzz-XXXXXX";
        if (::mkdtemp (folder) == nullptr)
            fail ("no temporary data folder");
        ::setenv ("XDG_DATA_HOME", folder, 1);
        // The news feed is asked at a closed port here, so no processor made by a target goes on the network.
        ::setenv ("VELMORA_NEWS_FEED", "http://127.0.0.1:1/", 1);
        // JUCE, like the processors made here, lives until the process ends; shutting it down in the
        // exit handlers would pull it from under objects that still use it.
        juce::initialiseJuce_GUI();
        return true;
    }();
    (void)done;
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
