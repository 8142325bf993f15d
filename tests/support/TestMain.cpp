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
    // No test reaches the internet: the news feed's default address is a closed port on this machine,
    // and the tests that fetch it serve it themselves.
    ::setenv (strata::PluginNotifications::feedAddressVariable, "http://127.0.0.1:1/", 0);

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
