#pragma once

#include "strata/services/SettingsStore.h"

#include <juce_core/juce_core.h>

namespace strata
{

// Stand-in for the notifications service: a named thread that is never started yet.
class PluginNotifications : private juce::Thread
{
public:
    explicit PluginNotifications (const juce::String& productIdentifier);
    ~PluginNotifications() override;

    void checkForNotifications();

    struct Entry
    {
        juce::String title, text, link, kind;
    };

    juce::String identifier;
    SettingsStore store;
    juce::Array<Entry> entries;
    bool hasNew = false;

private:
    void run() override {}
};

} // namespace strata
