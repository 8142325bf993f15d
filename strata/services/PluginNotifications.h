#pragma once

#include "strata/services/SettingsStore.h"

#include <atomic>
#include <juce_core/juce_core.h>

namespace strata
{

// The maker's news feed: at construction of a processor a young cached copy is parsed at once and a
// background thread asks the feed once for a fresh copy, caches it and parses it again. Parsing gives
// at most one entry, the notice of a newer version. Entries and the has-new flag are read and cleared
// on the message thread while the thread may publish a new parse.
class PluginNotifications : private juce::Thread
{
public:
    struct Notification
    {
        juce::String title, text, link, kind;
    };

    explicit PluginNotifications (const juce::String& productIdentifier);
    // Cancels a running request and waits for the thread at most stopWaitMs.
    ~PluginNotifications() override;

    // Unless switched off: parses a cache younger than 36 hours and starts the request.
    void checkForNotifications();

    int getNumNotifications() const;
    // An empty notification for an index out of range.
    Notification getNotification (int index) const;
    juce::Array<Notification> getNotifications() const;

    int hasNewNotifications() const noexcept { return hasNew.load(); }
    void clearNewNotifications() noexcept { hasNew.store (0); }

    // Waits at most timeoutMs for a started request to end; true when none is running.
    bool waitForFetch (int timeoutMs) const { return waitForThreadToExit (timeoutMs); }

    // Replaces the entries by what the cache file holds.
    void parseNotificationsCache();

    // True when the dotted version text is newer than the current one.
    static bool isNewerVersion (const juce::String& version, const juce::String& current);
    // The feed's address for a base address from the settings; empty when the base is refused (only
    // https, or plain http to 127.0.0.1, is asked).
    juce::String feedAddressFor (const juce::String& baseAddress) const;
    static bool isAcceptedAddress (const juce::String& address);

    // Maker-wide settings: the switch (true unless switched off) and the feed's base address.
    static constexpr const char* switchKey = "VL-pn1";
    static constexpr const char* feedAddressKey = "VL-NewsFeed";
    static constexpr const char* defaultFeedAddress = "https://www.velmora.example/news/";
    // An environment variable that replaces the default (the tests point it at this machine).
    static constexpr const char* feedAddressVariable = "VELMORA_NEWS_FEED";
    static juce::String getDefaultFeedAddress();
    // Kinds of entry: an update (download icon, raises the has-new flag) and a quiet notice (face icon).
    static constexpr const char* updateKind = "update";
    static constexpr const char* quietKind = "nonews";
    static constexpr const char* accountPage = "https://www.velmora.example/account/?source=pni";

    // A reply larger than this is refused whole.
    static constexpr int maximumReplyBytes = 64 * 1024;
    static constexpr int maximumRedirects = 5;
    static constexpr double maximumCacheAgeHours = 36.0;

    // Time-outs of the request (connection, and reading at under 100 bytes a second) and of the
    // destructor's wait.
    int connectionTimeoutMs = 5000;
    int stopWaitMs = 5000;

    const juce::String identifier;
    SettingsStore store;

private:
    void run() override;
    // The reply of the feed, or nothing when there is none, it failed or the thread was asked to exit.
    juce::Optional<juce::MemoryBlock> fetch (const juce::String& address);
    void cancelRequest();

    mutable juce::CriticalSection entriesLock;
    juce::Array<Notification> entries;
    std::atomic<int> hasNew{0};

    juce::CriticalSection requestLock;
    juce::WebInputStream* activeRequest = nullptr;
    juce::String requestAddress;

    JUCE_DECLARE_NON_COPYABLE (PluginNotifications)
};

} // namespace strata
