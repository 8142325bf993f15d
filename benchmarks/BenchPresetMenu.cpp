// Scans a presets tree of 5,000 presets in 50 folders into the preset menu, as the editor does on
// the message thread, and prints how long one scan holds that thread.
#include "BenchSupport.h"
#include "strata/gui/ComboboxSubmenu.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main (int argc, char** argv)
{
    // The first argument is the number of scans: a negative count is clamped to 0, and text that
    // is not a number reads as 0. Without an argument, 20 scans run.
    const int scans = argc > 1 ? juce::jmax (0, juce::String (argv[1]).getIntValue()) : 20;
    const juce::ScopedJuceInitialiser_GUI juce;

    const nacre::bench::ScratchFolder scratch ("nacre-bench-presets-");
    if (!scratch.isValid())
        return 1;
    const juce::File root (scratch.path);
    // 50 folders of 100 files each make 5,000 presets in all, which is the count the exit check
    // below expects.
    for (int folder = 0; folder < 50; ++folder)
    {
        const auto dir = root.getChildFile ("Folder " + juce::String (folder + 1));
        dir.createDirectory();
        for (int preset = 0; preset < 100; ++preset)
            dir.getChildFile ("Preset " + juce::String (preset + 1) + ".vlp").replaceWithText ("<NACRE_SETTINGS/>");
    }

    strata::ComboboxSubmenu menu;
    menu.setPresetsFolder (root.getFullPathName());

    std::vector<double> milliseconds;
    for (int i = 0; i < scans; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        menu.rebuildMenu (false);
        milliseconds.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    if (!milliseconds.empty())
    {
        // Sorting puts the median in the middle entry; with 20 scans that is index 10, the upper
        // of the two middle times.
        std::sort (milliseconds.begin(), milliseconds.end());
        std::printf (
            "preset menu scan, %d presets in 50 folders: median %.1f ms, min %.1f ms, max %.1f ms over %d scans\n",
            menu.nextItemId - 1, milliseconds[milliseconds.size() / 2], milliseconds.front(), milliseconds.back(),
            scans);
    }

    // The exit code is 0 only when nextItemId is 5001, the same count the printout above shows as
    // nextItemId less one.
    return menu.nextItemId == 5001 ? 0 : 1;
}
