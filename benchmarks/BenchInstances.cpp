// What one more plug-in instance costs: loads the built CLAP module as a host does, creates one
// instance and then fifteen more in the same process, and prints the time and resident memory the
// module load, the first instance and each extra one took, for creation (create + init) and for
// activation at 48 kHz.
#include "ClapBenchSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <vector>

using namespace nacre::clap;

namespace
{
constexpr int extraInstances = 15;

struct Sample
{
    double wallSeconds, cpuSeconds, residentMiB;
};

Sample now()
{
    timespec cpu{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &cpu);
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    return {wall, (double)cpu.tv_sec + 1.0e-9 * (double)cpu.tv_nsec,
            (double)resident * (double)sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0)};
}

void print (const char* what, const Sample& from, const Sample& to, int count)
{
    std::printf ("%-44s %8.1f ms wall  %8.1f ms cpu  %7.2f MiB\n", what,
                 1000.0 * (to.wallSeconds - from.wallSeconds) / count,
                 1000.0 * (to.cpuSeconds - from.cpuSeconds) / count, (to.residentMiB - from.residentMiB) / count);
}

} // namespace

int main (int argc, char** argv)
{
    // Another build of the module may be named on the command line.
    const char* modulePath = argc > 1 ? argv[1] : NACRE_CLAP_PATH;

    const nacre::bench::IsolatedUserFolder folder;
    if (!folder.isValid())
        return 1;
    auto host = nacre::bench::makeHost ("instance benchmark");

    const auto start = now();
    const nacre::bench::LoadedModule module (modulePath);
    if (module.factory == nullptr)
        return 1;
    const auto* factory = module.factory;
    const char* id = module.pluginId();

    std::vector<const clap_plugin_t*> plugins;
    auto create = [&]
    {
        const auto* plugin = factory->create_plugin (factory, &host, id);
        if (plugin == nullptr || !plugin->init (plugin))
        {
            std::printf ("an instance failed to start\n");
            std::exit (1);
        }
        plugins.push_back (plugin);
    };
    auto activate = [] (const clap_plugin_t* plugin)
    {
        if (!plugin->activate (plugin, 48000.0, 1, 512))
        {
            std::printf ("an instance failed to activate\n");
            std::exit (1);
        }
    };

    const auto loaded = now();
    create();
    const auto first = now();
    activate (plugins[0]);
    const auto firstActive = now();
    for (int i = 0; i < extraInstances; ++i)
        create();
    const auto extras = now();
    for (int i = 1; i <= extraInstances; ++i)
        activate (plugins[(size_t)i]);
    const auto extrasActive = now();

    std::printf ("per instance, time and resident memory\n");
    print ("module load (dlopen and entry init)", start, loaded, 1);
    print ("first instance (create+init)", loaded, first, 1);
    print ("first activation", first, firstActive, 1);
    print ("each extra instance (create+init)", firstActive, extras, extraInstances);
    print ("each extra activation", extras, extrasActive, extraInstances);

    for (const auto* plugin : plugins)
    {
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }
    return 0;
}
