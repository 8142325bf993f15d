// Opens the editor at scale 1 on an X server and prints the process's CPU time, as a share of one
// core, over some seconds with nothing happening (idle) or during host automation of every
// parameter (sweep). The message loop waits for events as a host's does. Uses DISPLAY when it is
// set, else a virtual X server of its own (Xvfb) whose screen reports the given refresh rate.
//   BenchEditorIdle [idle|sweep|empty] [seconds, default 10] [bottom page 0 KEYS, 1 EXTRA, 2 FX; default 0]
//                   [refresh rate in Hz of the own X server, default 60; 0 = none]
// JUCE flushes each window's repaints on a timer at the screen's refresh rate, and at 100 Hz when
// the screen reports none (a bare Xvfb): 0 measures that fallback.
// "empty" measures an empty window of the same size instead of the editor: what JUCE's window
// costs by itself.
#include "BenchSupport.h"
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace
{
double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_stime.tv_sec +
           ((double)usage.ru_utime.tv_usec + (double)usage.ru_stime.tv_usec) * 1.0e-6;
}

// Runs the message loop, blocking on its events as a host's loop does: first a settling time (the
// first paint, the after-build tick, the settings save), then the measured one. The process's CPU
// time over the measured time, as a percentage of one core.
class MeasuredLoop : private juce::Timer
{
public:
    double run (int settleMs, double seconds)
    {
        measuredMs = (int)(seconds * 1000.0);
        startTimer (settleMs);
        juce::MessageManager::getInstance()->runDispatchLoop();
        return 100.0 * (cpuAfter - cpuBefore) / ((endMs - startMs) / 1000.0);
    }

private:
    void timerCallback() override
    {
        if (startMs == 0.0)
        {
            startMs = juce::Time::getMillisecondCounterHiRes();
            cpuBefore = processCpuSeconds();
            startTimer (measuredMs);
            return;
        }
        cpuAfter = processCpuSeconds();
        endMs = juce::Time::getMillisecondCounterHiRes();
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    int measuredMs = 0;
    double startMs = 0.0, endMs = 0.0, cpuBefore = 0.0, cpuAfter = 0.0;
};

// A virtual X server for this run, started and stopped with the project's own script.
struct OwnXServer
{
    explicit OwnXServer (int refreshHz)
    {
        if (std::getenv ("DISPLAY") != nullptr)
            return;
        if (!state.isValid())
            return;
        if (std::system (("\"" + script() + "\" start \"" + juce::String (state.path) + "\" " + juce::String (refreshHz) +
                          " >/dev/null")
                             .toRawUTF8()) != 0)
            return;
        const auto display = juce::File (state.path).getChildFile ("display").loadFileAsString().trim();
        setenv ("DISPLAY", display.toRawUTF8(), 1);
        started = true;
    }
    ~OwnXServer()
    {
        if (started)
            std::system (("\"" + script() + "\" stop \"" + juce::String (state.path) + "\"").toRawUTF8());
    }
    static juce::String script() { return juce::String (NACRE_SOURCE_DIR) + "/tests/support/xvfb.sh"; }

    nacre::bench::ScratchFolder state{"nacre-bench-xvfb-"};
    bool started = false;
};
} // namespace

int main (int argc, char** argv)
{
    const bool sweep = argc > 1 && juce::String (argv[1]) == "sweep";
    const bool empty = argc > 1 && juce::String (argv[1]) == "empty";
    const double seconds = argc > 2 ? juce::jmax (1.0, juce::String (argv[2]).getDoubleValue()) : 10.0;
    const int page = argc > 3 ? juce::jlimit (0, 2, juce::String (argv[3]).getIntValue()) : 0;
    const int refreshHz = argc > 4 ? juce::jlimit (0, 1000, juce::String (argv[4]).getIntValue()) : 60;

    // The editor reads and writes settings: keep them away from the user's own.
    const nacre::bench::IsolatedUserFolder data;
    if (!data.isValid())
        return 1;

    int status = 1;
    {
        OwnXServer server (refreshHz);
        const juce::ScopedJuceInitialiser_GUI juce;
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::printf ("no X server: set DISPLAY or install Xvfb\n");
        }
        else
        {
            // JUCE's window flushes its repaints on a timer at the display's refresh rate (100 Hz when
            // the display names none): a floor no window of ours can go below.
            const auto refresh =
                juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->verticalFrequencyHz.value_or (0.0);
            std::printf ("display refresh rate: %.0f Hz%s\n", refresh,
                         juce::roundToInt (refresh) == 0 ? " (none: JUCE repaints windows at 100 Hz)" : "");
            OpalProcessor processor;
            processor.windowSize = 1.0;
            if (empty)
            {
                // The floor: a processor and an empty JUCE window of the editor's size, with JUCE's own
                // timers (the window's vertical-blank timer among them) and nothing of ours.
                juce::Component window;
                window.setSize (OpalEditor::kLogicalWidth, OpalEditor::kLogicalHeight);
                window.addToDesktop (0);
                window.setVisible (true);
                std::printf ("empty window beside a processor, idle: %.2f %% of one core (process CPU over %.0f s)\n",
                             MeasuredLoop().run (2000, seconds), seconds);
                status = 0;
            }
            else
            {
                OpalEditor editor (processor);
                editor.setSize (OpalEditor::kLogicalWidth, OpalEditor::kLogicalHeight);
                editor.addToDesktop (0);
                editor.setVisible (true);
                // A host writing every parameter 100 times a second from its own thread.
                std::atomic<bool> sweeping{sweep};
                std::thread host (
                    [&]
                    {
                        const auto& parameters = processor.getParameters();
                        for (int step = 0; sweeping; ++step)
                        {
                            for (int i = 0; i < parameters.size(); ++i)
                                if (parameters[i] != processor.bypass)
                                    parameters[i]->setValueNotifyingHost (
                                        0.5f + 0.5f * std::sin ((float)step * 0.05f + (float)i));
                            std::this_thread::sleep_for (std::chrono::milliseconds (10));
                        }
                    });
                editor.getWindow()->showPage (page);
                const double share = MeasuredLoop().run (2000, seconds);
                sweeping = false;
                host.join();

                std::printf ("editor at scale 1, page %d, %s: %.2f %% of one core (process CPU over %.0f s)\n", page,
                             sweep ? "automation sweep of every parameter" : "idle", share, seconds);
                status = 0;
            }
        }
    }
    return status;
}
