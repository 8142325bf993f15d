#include "strata/services/PluginNotifications.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // Every test process writes its files into a data folder of its own.
    nacre::test::useTemporaryDataFolder();
    nacre::test::useTestDisplay();
    // No test reaches the internet, nor a feed the user named for their own processes: the news feed's
    // default address is a closed port on this machine, whatever the environment said, and the tests
    // that fetch it serve it themselves.
    ::setenv (strata::PluginNotifications::feedAddressVariable, "http://127.0.0.1:1/", 1);
    // JUCE's desktop asks gsettings for the theme and the scale; with the user's settings backend that
    // reads their desktop settings and writes its files into their home (~/.cache/dconf).
    ::setenv ("GSETTINGS_BACKEND", "memory", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
