#include "support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace nacre::test
{

namespace
{
juce::File& dataFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

void useTemporaryDataFolder()
{
    auto& folder = dataFolder();
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("nacre-test-data-" + juce::String ((int) ::getpid()), {}, false);
    folder.createDirectory();
    ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    std::atexit ([] { dataFolder().deleteRecursively(); });
}

juce::File temporaryDataFolder()
{
    return dataFolder();
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

float peakLevel (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return peak;
}

} // namespace nacre::test
