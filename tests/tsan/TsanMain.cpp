#include "strata/services/PluginNotifications.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    // The processor reads and writes its files in a data folder of this process's own, and its news
    // check asks a closed port on this machine.
    const auto dataFolder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getNonexistentChildFile ("nacre-tsan-data-" + juce::String ((int)::getpid()), {}, false);
    dataFolder.createDirectory();
    ::setenv ("XDG_DATA_HOME", dataFolder.getFullPathName().toRawUTF8(), 1);
    ::setenv (strata::PluginNotifications::feedAddressVariable, "http://127.0.0.1:1/", 0);

    int result = 0;
    {
        // The engine's change messages need a message manager.
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    dataFolder.deleteRecursively();
    return result;
}
