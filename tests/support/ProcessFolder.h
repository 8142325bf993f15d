#pragma once

// A test process's own folder, shared by the test programs' mains (the ThreadSanitizer build's too,
// which has no other test support).
#include <cstdlib>
#include <juce_core/juce_core.h>
#include <unistd.h>
#include <utility>

namespace nacre::test
{

// The folder for temporary files: TMPDIR, or /tmp when that is unset or empty. (JUCE's tempDirectory
// takes an empty TMPDIR as it is, an empty path.)
inline juce::File systemTemporaryFolder()
{
    const char* folder = std::getenv ("TMPDIR");
    if (folder == nullptr || *folder == 0)
        return juce::File ("/tmp");
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (folder));
}

// Makes a fresh folder, the prefix and the process id, under the temporary folder, and points
// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME at "data", "cache" and "config" in it: the
// product's files and the caches and settings of the libraries under JUCE (Mesa's shader cache,
// GLib's), which otherwise go to the user's home. The caller removes it.
inline juce::File makeProcessFolder (const juce::String& prefix)
{
    const auto folder =
        systemTemporaryFolder().getNonexistentChildFile (prefix + juce::String ((int)::getpid()), {}, false);
    folder.createDirectory();
    for (const auto& [variable, name] : {std::pair ("XDG_DATA_HOME", "data"), std::pair ("XDG_CACHE_HOME", "cache"),
                                         std::pair ("XDG_CONFIG_HOME", "config")})
    {
        const auto child = folder.getChildFile (name);
        child.createDirectory();
        ::setenv (variable, child.getFullPathName().toRawUTF8(), 1);
    }
    return folder;
}

} // namespace nacre::test
