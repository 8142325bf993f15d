#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace nacre::test
{

// Makes a fresh folder for this process under the system temp folder (removed at exit) and points
// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME into it.
void useTemporaryDataFolder();

// The data folder this process was given.
juce::File temporaryDataFolder();

// Window tests run on the virtual X server that ctest's display fixture starts: it names the file
// holding the server's display in NACRE_DISPLAY_FILE, and this points DISPLAY at it. Without that
// variable DISPLAY stays as it is.
void useTestDisplay();

// True when every sample of every channel is finite.
bool allFinite (const juce::AudioBuffer<float>& buffer);

// Largest absolute sample over every channel.
float peakLevel (const juce::AudioBuffer<float>& buffer);

// The process ids of this process's children, running or finished and not yet reaped.
juce::Array<int> childProcesses();

// Sets an environment variable (or unsets it, for nullptr) for a scope and puts it back afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* name, const char* value);
    ScopedEnvironment (const char* name, const juce::String& value) : ScopedEnvironment (name, value.toRawUTF8()) {}
    ~ScopedEnvironment();

private:
    const char* variable;
    bool hadValue = false;
    juce::String previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};

} // namespace nacre::test

namespace nacre::test
{

// Counts heap allocations (plain and aligned operator new, the malloc family, memalign, aligned_alloc and
// posix_memalign) made by the calling thread while an instance lives. Other threads are not counted.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    long count() const noexcept;

private:
    long start = 0;
};

} // namespace nacre::test
