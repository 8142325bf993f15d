/*
 * Builds the paths of the maker's data folder from the environment and the store's maker and
 * product names. getDataFolderPath chooses the base; every folder function adds a fixed sub-path
 * to another folder's full path and passes it through makeSureOf, so asking for any folder first
 * creates the data folder. The file functions only build names. Nothing is cached, so each call
 * reads the environment and the file system again.
 */
#include "strata/services/Paths.h"

#include "strata/services/SettingsStore.h"

#include <cstdlib>

namespace strata::Paths
{

namespace
{
constexpr const char* presetsSubPath = "/Presets/";
constexpr const char* samplesSubPath = "/Samples/";

// An unset variable and an empty one both give an empty string.
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

// A link is followed one step. The folder is created only when nothing exists at the resolved
// path, and a failed creation is not reported.
juce::File makeSureOf (juce::File folder)
{
    if (folder.isSymbolicLink())
        folder = folder.getLinkedTarget();
    if (!folder.exists())
        folder.createDirectory();
    return folder;
}
} // namespace

juce::String getDataFolderPath (const SettingsStore& store)
{
    const auto xdg = environment ("XDG_DATA_HOME");
    const auto home = environment ("HOME");

    // A value of only white space counts as unset, but a value that is used keeps its spaces. For
    // XDG_DATA_HOME "/x" and maker "Maker" the result is "/x/Maker", and the presets folder is
    // "/x/Maker/Presets/" followed by the product name.
    if (xdg.trimStart().isNotEmpty())
        return xdg + "/" + store.makerName;
    if (home.trimStart().isNotEmpty())
        return home + "/.local/share/" + store.makerName;
    return "~/.local/share/" + store.makerName;
}

juce::File getDataFolder (const SettingsStore& store)
{
    return makeSureOf (juce::File (getDataFolderPath (store)));
}

juce::File getPresetsFolder (const SettingsStore& store)
{
    return makeSureOf (juce::File (getDataFolder (store).getFullPathName() + presetsSubPath + store.productName));
}

// Only the data folder is created here, not the samples folder itself.
juce::String getDefaultSamplesFolder (const SettingsStore& store)
{
    return getDataFolder (store).getFullPathName() + samplesSubPath + store.productName;
}

juce::File getSettingsFolder (const SettingsStore& store)
{
    return makeSureOf (juce::File (getDataFolder (store).getFullPathName() + "/Settings"));
}

juce::File getLanguagesFolder (const SettingsStore& store, bool folderOnly)
{
    auto path = getDataFolder (store).getFullPathName() + "/Languages/";
    // Without folderOnly the product's own folder inside Languages is returned.
    if (!folderOnly)
        path += store.productName;
    return makeSureOf (juce::File (path));
}

juce::File getTempFolder (const SettingsStore& store)
{
    return makeSureOf (juce::File (getDataFolder (store).getFullPathName() + "/Temp"));
}

juce::File getNewsFolder (const SettingsStore& store)
{
    return makeSureOf (juce::File (getTempFolder (store).getFullPathName() + "/News"));
}

juce::String getProductSettingsFile (const SettingsStore& store)
{
    return getSettingsFolder (store).getFullPathName() + "/" + store.productName + ".vls";
}

juce::String getGlobalSettingsFile (const SettingsStore& store)
{
    return getSettingsFolder (store).getFullPathName() + "/Velmora.vls";
}

juce::String getMidiLearnFile (const SettingsStore& store)
{
    return getSettingsFolder (store).getFullPathName() + "/" + store.productName + ".vml";
}

juce::String getColourSchemesFile (const SettingsStore& store)
{
    return getSettingsFolder (store).getFullPathName() + "/" + store.productName + ".vcs";
}

juce::String getNotificationsCacheFile (const SettingsStore& store)
{
    return getNewsFolder (store).getFullPathName() + "/" + store.productName + ".vln";
}

} // namespace strata::Paths
