#pragma once

// What the benchmarks that write files share: folders of their own under TMPDIR (or /tmp when that
// is unset or empty), removed when they end, and settings and a news feed kept away from the user's.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace nacre::bench
{

inline std::string temporaryFolder()
{
    const char* folder = std::getenv ("TMPDIR");
    return folder != nullptr && *folder != 0 ? folder : "/tmp";
}

// A fresh folder, "<prefix>" and six random characters, removed with all it holds at the end of its scope.
class ScratchFolder
{
public:
    explicit ScratchFolder (const char* prefix)
    {
        const auto pattern = temporaryFolder() + "/" + prefix + "XXXXXX";
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);
        if (::mkdtemp (name.data()) != nullptr)
            path = name.data();
    }

    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    bool isValid() const { return !path.empty(); }

    std::string path;

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;
};

// The processors and instances made here read and write their settings files in a scratch folder, their
// news request goes to a closed port on this machine, not to the internet nor to a feed the user named
// for their own processes, and the libraries under JUCE keep their caches there too (Mesa's shader cache,
// GLib's) and read no desktop settings of the user's.
struct IsolatedUserFolder : ScratchFolder
{
    IsolatedUserFolder() : ScratchFolder ("nacre-bench-")
    {
        if (!isValid())
            return;
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        {
            const auto child = path + "/" + name;
            std::error_code ignored;
            std::filesystem::create_directory (child, ignored);
            ::setenv (name, child.c_str(), 1);
        }
        ::setenv ("VELMORA_NEWS_FEED", "http://127.0.0.1:1/", 1);
        ::setenv ("GSETTINGS_BACKEND", "memory", 1);
    }
};

} // namespace nacre::bench
