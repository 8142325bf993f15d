#pragma once

// A plain CLAP host for the fuzz targets: the module's entry point linked in, one plug-in instance
// made through the factory and kept for the whole process, as a host keeps an instance across loads.
#include "clap/ClapAbi.h"

#include <vector>

namespace nacre::fuzz
{

struct FuzzClapPlugin
{
    const nacre::clap::clap_plugin_t* plugin = nullptr;
    const nacre::clap::clap_plugin_state_t* state = nullptr;
    const nacre::clap::clap_plugin_params_t* params = nullptr;
    std::vector<nacre::clap::clap_id> parameterIds;
};

// Made, initialised, and with parameters, on first use; when `active`, also activated at 48 kHz for
// blocks of up to 512 frames and processing.
FuzzClapPlugin& clapPlugin (bool active);

// Every parameter value the plug-in reports is finite and inside its range.
void checkClapParameters (const FuzzClapPlugin& clap);

} // namespace nacre::fuzz
