#pragma once

#include <juce_core/juce_core.h>

namespace strata
{

// Starts a program (found on PATH, no shell) with the given arguments, detached from this process:
// it runs on after the call, with its standard streams on /dev/null and none of this process's
// other files open, and it is never this process's child, so nothing is left here to reap once it
// ends. True when the program was started; false when it could not be (no program of that name, no
// process to spare). Returns as soon as the program has started.
bool startDetachedProcess (const juce::StringArray& arguments);

} // namespace strata
