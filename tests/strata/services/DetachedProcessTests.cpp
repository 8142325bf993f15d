/*
 * Runs startDetachedProcess and checks three things: the program gets its arguments unsplit, it
 * inherits no descriptor this process had open, and it is not left as a child of this process. A
 * program that can't start, or an empty argument list, must return false and leave no child
 * either.
 */
#include "strata/services/DetachedProcess.h"
#include "support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

TEST (DetachedProcess, RunsWithItsArgumentsAndNoneOfThisProcesssFiles)
{
    const auto marker = nacre::test::temporaryDataFolder().getNonexistentChildFile ("detached", ".txt");
    // An open file of this process that a child would inherit.
    const int inherited = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (inherited, 3);
    const auto before = nacre::test::childProcesses();

    // sh -c takes the word after the script as $0 and "two words" as $1. The script writes $1,
    // then whether the inherited descriptor number is visible in /proc/self/fd.
    const auto script = "{ printf '%s|' \"$1\"; [ -e /proc/self/fd/" + juce::String (inherited) +
                        " ] && printf open || printf closed; } > '" + marker.getFullPathName() + "'";
    EXPECT_TRUE (strata::startDetachedProcess ({"sh", "-c", script, "sh", "two words"}));
    ::close (inherited);

    for (const int child : nacre::test::childProcesses())
        EXPECT_TRUE (before.contains (child)) << "process " << child << " is left to this process to reap";
    // The program runs whenever it gets a core; the bound only keeps a broken build from hanging.
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while (!marker.loadFileAsString().endsWith ("open") && !marker.loadFileAsString().endsWith ("closed") &&
           juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (10);
    // "two words|closed" shows the argument arrived whole and the descriptor was closed in the
    // started program.
    EXPECT_EQ (marker.loadFileAsString(), "two words|closed");
    marker.deleteFile();
}

TEST (DetachedProcess, AProgramThatCannotStartIsReported)
{
    const auto before = nacre::test::childProcesses();
    EXPECT_FALSE (strata::startDetachedProcess ({"nacre-no-such-program"}));
    EXPECT_FALSE (strata::startDetachedProcess ({}));
    for (const int child : nacre::test::childProcesses())
        EXPECT_TRUE (before.contains (child));
}
