#include "strata/services/PluginNotifications.h"

#include "core/ProductInfo.h"

namespace strata
{

PluginNotifications::PluginNotifications (const juce::String& productIdentifier)
    : juce::Thread ("VelmoraPN"), identifier (productIdentifier), store (nacre::pluginName, nacre::makerName)
{
}

PluginNotifications::~PluginNotifications()
{
    stopThread (4000);
}

void PluginNotifications::checkForNotifications()
{
    entries.clear();
}

} // namespace strata
