#pragma once

#include <juce_core/juce_core.h>

namespace strata
{

class SettingsStore;

// Folders and files of the maker's data folder. Every function that returns a folder resolves a
// symbolic link at its path and creates the folder when nothing exists there; nothing is cached.
namespace Paths
{
juce::File getDataFolder (const SettingsStore& store);
// Where getDataFolder looks, without resolving or creating anything.
juce::String getDataFolderPath (const SettingsStore& store);
juce::File getPresetsFolder (const SettingsStore& store);
juce::String getDefaultSamplesFolder (const SettingsStore& store);
juce::File getSettingsFolder (const SettingsStore& store);
juce::File getLanguagesFolder (const SettingsStore& store, bool folderOnly);
juce::File getTempFolder (const SettingsStore& store);
juce::File getNewsFolder (const SettingsStore& store);
juce::String getProductSettingsFile (const SettingsStore& store);
juce::String getGlobalSettingsFile (const SettingsStore& store);
juce::String getMidiLearnFile (const SettingsStore& store);
juce::String getColourSchemesFile (const SettingsStore& store);
juce::String getNotificationsCacheFile (const SettingsStore& store);
} // namespace Paths

} // namespace strata
