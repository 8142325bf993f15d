#include "strata/services/PluginNotifications.h"
#include "support/ProcessFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // The processor reads and writes its files in a data folder of this process's own, under TMPDIR
    // (or /tmp when that is unset or empty), beside the caches and settings of the libraries under
    // JUCE, which otherwise go to the user's home.
    const auto processFolder = nacre::test::makeProcessFolder ("nacre-tsan-");
    // Its news check asks a closed port on this machine, whatever the environment said, and JUCE's
    // desktop reads no desktop settings of the user's.
    ::setenv (strata::PluginNotifications::feedAddressVariable, "http://127.0.0.1:1/", 1);
    ::setenv ("GSETTINGS_BACKEND", "memory", 1);

    int result = 0;
    {
        // The engine's change messages need a message manager.
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    processFolder.deleteRecursively();
    return result;
}
