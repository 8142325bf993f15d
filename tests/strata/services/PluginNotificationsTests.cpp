/*
 * Drives PluginNotifications end to end against LoopbackFeedServer. The first tests cover the
 * version and address rules, then fetches whose replies must or must not replace the cache file
 * and produce the single update entry. FeedFixture gives each case a clean cache and points the
 * maker-wide feed address at its own server, restoring the default address afterwards. Each fetch
 * test sets a long connectionTimeoutMs, calls checkForNotifications and blocks in waitForFetch
 * before reading entries. The last tests delete a PluginNotifications or an OpalProcessor while
 * the server hangs, and set the feed switch through a hand-written settings file under a temporary
 * XDG_DATA_HOME.
 */
#include "core/OpalProcessor.h"
#include "LoopbackFeedServer.h"
#include "strata/services/Paths.h"
#include "strata/services/PluginNotifications.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
using strata::PluginNotifications;

// Version 1.3 of the update kind, carrying the marker attribute, so it yields one entry in the
// tests that use it.
const juce::String newerFeed = R"(<feed velmoraNewsFeed-v1="1" version="1.3" typ="update"/>)";

juce::String feed (const juce::String& version, const juce::String& kind = "update")
{
    // Builds the smallest feed these tests accept: the marker attribute, a version and a kind. For
    // example, feed ("1.4") gives version="1.4" typ="update".
    return "<feed velmoraNewsFeed-v1=\"1\" version=\"" + version + "\" typ=\"" + kind + "\"/>";
}

// A fresh cache and maker-wide settings pointing the feed at the fixture server.
struct FeedFixture
{
    FeedFixture()
    {
        // The cache is deleted first so no earlier test's feed is parsed. Each setting is written
        // after reloading the stored global settings.
        cacheFile().deleteFile();
        setSwitch (true);
        store.loadGlobalSettings (true);
        store.setGlobalString (PluginNotifications::feedAddressKey, server.baseAddress(), true);
    }
    ~FeedFixture()
    {
        store.loadGlobalSettings (true);
        // Restores the default address, so the stored settings stop pointing at this fixture's
        // server, which is destroyed with it.
        store.setGlobalString (PluginNotifications::feedAddressKey, PluginNotifications::getDefaultFeedAddress(), true);
    }

    void setSwitch (bool on)
    {
        store.loadGlobalSettings (true);
        store.setGlobalInt (PluginNotifications::switchKey, on ? 1 : 0, true);
    }

    juce::File cacheFile() { return juce::File (strata::Paths::getNotificationsCacheFile (store)); }

    void writeCache (const juce::String& text, double hoursOld)
    {
        // Writes with CR LF line endings and backdates the file by hoursOld. That age decides
        // whether the cache is parsed before the fetch.
        ASSERT_TRUE (cacheFile().replaceWithText (text, false, false, "\r\n"));
        cacheFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (hoursOld));
    }

    // The request's own time-out (connection, and under 100 bytes a second) for fetches that must
    // succeed: the server's thread may wait for a core shared with other tests for seconds.
    static constexpr int fetchTimeoutMs = 60000;

    strata::SettingsStore store{"NACRE", "Velmora"};
    nacre::test::LoopbackFeedServer server;
};
} // namespace

TEST (PluginNotifications, VersionComparison)
{
    // Judged against 1.2.1, components compare as numbers: 1.2.10 is newer and a trailing .0 is
    // not. A leading zero, an empty part, an empty string or a suffix on an equal version all
    // fail. 1.2.2rc still counts as newer, and an eleven-digit component compares without
    // overflowing.
    const std::pair<const char*, bool> cases[] = {
        {"1.2.2", true},  {"1.3", true},     {"2", true},        {"1.2.1.1", true},
        {"1.2.10", true}, {"1.2.1", false},  {"1.2.1.0", false}, {"1.2", false},
        {"1.1.9", false}, {"0.9.9", false},  {"1.02.1", false},  {"", false},
        {"1..2", false},  {"1.2.1b", false}, {"1.2.2rc", true},  {"99999999999", true},
    };
    for (const auto& [version, newer] : cases)
        EXPECT_EQ (PluginNotifications::isNewerVersion (version, "1.2.1"), newer) << version;
}

TEST (PluginNotifications, OnlySecureOrLoopbackAddressesAreAsked)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://www.velmora.example/news/X.vln", true},
        {"https://mirror.example:8443/a/X.vln", true},
        {"http://127.0.0.1:8080/news/X.vln", true},
        {"http://127.0.0.1/news/X.vln", true},
        {"http://www.velmora.example/news/X.vln", false},
        {"http://127.0.0.1.evil.example/X.vln", false},
        {"http://127.0.0.1:80@evil.example/X.vln", false},
        {"https://user@evil.example/X.vln", false},
        {"http://127.0.0.1:8x/X.vln", false},
        {"ftp://127.0.0.1/X.vln", false},
        {"file:///etc/passwd", false},
        {"https://www.velmora.example/news /X.vln", false},
        {"https:///X.vln", false},
        {"X.vln", false},
    };
    for (const auto& [address, accepted] : cases)
        EXPECT_EQ (PluginNotifications::isAcceptedAddress (address), accepted) << address;
}

TEST (PluginNotifications, FetchesCachesAndParsesTheFeed)
{
    // A young cache without the has-new marker: parsed at once, it leaves the flag down.
    const juce::String previousCache = feed ("1.5", "news") + "\r\n";
    // Ten MiB of spaces holding a complete feed: the 55-byte opening tag without its end at the
    // start, and "/>" in the last two bytes. It is well formed, so only its size can make it fail.
    juce::MemoryBlock huge (10 * 1024 * 1024);
    huge.fillWith (' ');
    huge.copyFrom ("<feed velmoraNewsFeed-v1=\"1\" version=\"1.9\" typ=\"update\"", 0, 55);
    huge.copyFrom ("/>", huge.getSize() - 2, 2);

    struct Case
    {
        const char* what;
        int status;
        juce::MemoryBlock body;
        juce::String headers;
        bool cached;                  // the reply replaces the cache
        juce::String expectedVersion; // the entry's version, empty for none
        int hasNew;
    };
    auto block = [] (const juce::String& text)
    { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    // The first two cases show that the entry and the has-new flag are separate: a newer version
    // of either kind gives an entry, but only the update kind raises the flag. A reply without the
    // marker still replaces the cache yet yields no entry, so the old 1.5 entry is gone too. Every
    // refused reply leaves the previous cache bytes and its 1.5 entry in place.
    const Case cases[] = {
        {"newer version", 200, block (feed ("1.3")), {}, true, "1.3", 1},
        {"newer, not an update kind", 200, block (feed ("1.3", "news")), {}, true, "1.3", 0},
        {"same version", 200, block (feed ("1.2.1")), {}, true, {}, 0},
        {"no marker", 200, block (R"(<feed version="9.0" typ="update"/>)"), {}, true, {}, 0},
        {"malformed", 200, block ("<feed velmoraNewsFeed-v1=\"1\" version=\"1.3\""), {}, false, "1.5", 0},
        {"reports an error", 200, block (feed ("1.3", "update") + "<!-- ERROR -->"), {}, false, "1.5", 0},
        {"too large", 200, huge, {}, false, "1.5", 0},
        {"not found", 404, block (feed ("1.3")), {}, false, "1.5", 0},
        {"redirect to plain http elsewhere",
         302,
         {},
         "Location: http://www.velmora.example/x.vln\r\n",
         false,
         "1.5",
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FeedFixture fixture;
        fixture.writeCache (previousCache, 1.0);
        juce::MemoryBlock before;
        fixture.cacheFile().loadFileAsData (before);
        fixture.server.reply (c.status, c.body, c.headers);

        PluginNotifications notifications ("ABCD");
        notifications.connectionTimeoutMs = FeedFixture::fetchTimeoutMs;
        notifications.checkForNotifications();
        ASSERT_TRUE (notifications.waitForFetch (60000));
        EXPECT_EQ (fixture.server.requestCount(), 1);
        // The address is the configured base plus the id given to the constructor and ".vln",
        // asked with POST.
        EXPECT_TRUE (fixture.server.lastRequest().startsWith ("POST /news/ABCD.vln HTTP/1.1"));

        juce::MemoryBlock after;
        fixture.cacheFile().loadFileAsData (after);
        // The cache holds the body with its line endings turned into CR LF, the same form
        // writeCache uses.
        if (c.cached)
            EXPECT_EQ (after.toString(), c.body.toString().replace ("\n", "\r\n"));
        else
            EXPECT_TRUE (after == before);

        if (c.expectedVersion.isEmpty())
            EXPECT_EQ (notifications.getNumNotifications(), 0);
        else
        {
            ASSERT_EQ (notifications.getNumNotifications(), 1);
            const auto entry = notifications.getNotification (0);
            EXPECT_EQ (entry.title, "New Version Available: v." + c.expectedVersion);
            EXPECT_EQ (entry.text, "Log in to your account to download the new version.");
            EXPECT_EQ (entry.link, PluginNotifications::accountPage);
        }
        EXPECT_EQ (notifications.hasNewNotifications(), c.hasNew);
        notifications.clearNewNotifications();
        EXPECT_EQ (notifications.hasNewNotifications(), 0);
    }
}

TEST (PluginNotifications, RedirectsOnTheLoopbackAreFollowed)
{
    FeedFixture fixture;
    nacre::test::LoopbackFeedServer target;
    target.reply (200, newerFeed);
    // The redirect points at a second loopback server, which the address rules accept, unlike the
    // plain http host in the fetch cases. The request arrives there still as a POST to moved.vln.
    fixture.server.reply (301, {}, "Location: " + target.baseAddress() + "moved.vln\r\n");

    PluginNotifications notifications ("ABCD");
    notifications.connectionTimeoutMs = FeedFixture::fetchTimeoutMs;
    notifications.checkForNotifications();
    ASSERT_TRUE (notifications.waitForFetch (60000));
    EXPECT_TRUE (target.lastRequest().startsWith ("POST /news/moved.vln "));
    EXPECT_EQ (notifications.getNumNotifications(), 1);
}

TEST (PluginNotifications, SwitchedOffAsksNothingAndWritesNothing)
{
    FeedFixture fixture;
    fixture.setSwitch (false);
    fixture.server.reply (200, newerFeed);

    PluginNotifications notifications ("ABCD");
    notifications.checkForNotifications();
    // With the switch off no fetch starts, so a zero wait already succeeds.
    EXPECT_TRUE (notifications.waitForFetch (0));
    EXPECT_EQ (fixture.server.requestCount(), 0);
    EXPECT_FALSE (fixture.cacheFile().exists());
    EXPECT_EQ (notifications.getNumNotifications(), 0);
}

TEST (PluginNotifications, OnlyAYoungCacheIsParsedBeforeTheFetch)
{
    // A 30-hour cache is parsed before the fetch and a 40-hour one is not, so the age limit lies
    // between them.
    for (const auto& [hours, parsedAtOnce] : {std::pair (30.0, true), std::pair (40.0, false)})
    {
        SCOPED_TRACE (hours);
        FeedFixture fixture;
        fixture.writeCache (feed ("1.4"), hours);
        fixture.server.reply (200, feed ("1.6"));
        // Holding the reply keeps the fetch unfinished while the cached entry is checked. After
        // release, the fetched 1.6 replaces it.
        fixture.server.hold();

        PluginNotifications notifications ("ABCD");
        notifications.connectionTimeoutMs = FeedFixture::fetchTimeoutMs;
        notifications.checkForNotifications();
        EXPECT_EQ (notifications.getNumNotifications(), parsedAtOnce ? 1 : 0);
        if (parsedAtOnce)
            EXPECT_EQ (notifications.getNotification (0).title, "New Version Available: v.1.4");

        fixture.server.release();
        ASSERT_TRUE (notifications.waitForFetch (60000));
        ASSERT_EQ (notifications.getNumNotifications(), 1);
        EXPECT_EQ (notifications.getNotification (0).title, "New Version Available: v.1.6");
    }
}

TEST (PluginNotifications, DeletionCancelsAHungRequest)
{
    FeedFixture fixture;
    fixture.server.hangUp();

    // Without the cancel, these time-outs would keep the destructor waiting far beyond the test's time limit.
    auto notifications = std::make_unique<PluginNotifications> ("ABCD");
    // 30 × 60 × 1000 ms is half an hour, and stopWaitMs -1 lets the destructor wait for the fetch
    // thread without a limit.
    notifications->connectionTimeoutMs = 30 * 60 * 1000;
    notifications->stopWaitMs = -1;
    notifications->checkForNotifications();
    ASSERT_TRUE (fixture.server.waitForRequests (1));

    notifications.reset();
    // The server sees the connection close only if deletion cancelled the request, and nothing may
    // be written to the cache for it.
    EXPECT_TRUE (fixture.server.waitForHungClientToLeave());
    EXPECT_FALSE (fixture.cacheFile().existsAsFile() && fixture.cacheFile().getSize() > 0);
}

TEST (PluginNotifications, ProcessorDeletedDuringAHungRequest)
{
    FeedFixture fixture;
    fixture.server.hangUp();

    // Constructing the processor starts its own fetch; no checkForNotifications call is made here.
    auto processor = std::make_unique<OpalProcessor>();
    // The destructor waits for the cancelled request however long its thread waits for a core; a
    // thread given up on would be killed with its connection still open.
    processor->notifications.stopWaitMs = -1;
    ASSERT_TRUE (fixture.server.waitForRequests (1));
    EXPECT_TRUE (fixture.server.lastRequest().startsWith ("POST /news/"));
    processor.reset();
    EXPECT_TRUE (fixture.server.waitForHungClientToLeave());
}

// A user may switch the feed off before any instance has run by writing the maker-wide settings file
// by hand: what the options menu's "Show Notifications" writes when unticked in a data folder that held
// no settings yet.
TEST (PluginNotifications, AHandWrittenSettingsFileSwitchesTheFeedOffBeforeTheFirstInstance)
{
    // The exact bytes, blank line after the declaration included, must match what SettingsStore
    // writes, as the first block checks.
    const char* switchedOff = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                              "<VELMORA_GLOBAL_SETTINGS VL-pn1=\"0\"/>\r\n";
    const char* switchedOn = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                             "<VELMORA_GLOBAL_SETTINGS VL-pn1=\"1\"/>\r\n";
    const auto settingsFileIn = [] (const juce::File& data)
    { return data.getChildFile ("Velmora/Settings/Velmora.vls"); };

    {
        // The bytes the settings store writes, as the menu item does: reload, set, save.
        const auto data = nacre::test::temporaryDataFolder().getNonexistentChildFile ("written", {}, false);
        // Pointing XDG_DATA_HOME at an unused folder puts the settings file under that folder.
        nacre::test::ScopedEnvironment folder ("XDG_DATA_HOME", data.getFullPathName());
        strata::SettingsStore store ("NACRE", "Velmora");
        store.loadGlobalSettings (true);
        store.setGlobalInt (PluginNotifications::switchKey, 0, false);
        store.saveGlobalSettings();
        EXPECT_EQ (settingsFileIn (data).loadFileAsString(), switchedOff);
    }

    // Each case gives the file, or none, and the expected request count. Off asks nothing, on asks
    // once, and without a file the feed defaults to on.
    const std::pair<const char*, int> cases[] = {{switchedOff, 0}, {switchedOn, 1}, {nullptr, 1}};
    for (const auto& [file, requests] : cases)
    {
        SCOPED_TRACE (file != nullptr ? file : "no settings file");
        const auto data = nacre::test::temporaryDataFolder().getNonexistentChildFile ("by-hand", {}, false);
        if (file != nullptr)
        {
            ASSERT_TRUE (settingsFileIn (data).getParentDirectory().createDirectory());
            ASSERT_TRUE (settingsFileIn (data).replaceWithData (file, std::strlen (file)));
        }
        nacre::test::LoopbackFeedServer server;
        server.reply (200, newerFeed);
        nacre::test::ScopedEnvironment folder ("XDG_DATA_HOME", data.getFullPathName());
        // Here the feed address is set through an environment variable, not through the settings
        // store.
        nacre::test::ScopedEnvironment feed (PluginNotifications::feedAddressVariable, server.baseAddress());

        OpalProcessor processor;
        // Only the processor's own thread asks the feed: once it has ended (or never started) the count
        // is final.
        if (requests > 0)
            EXPECT_TRUE (server.waitForRequests (requests));
        ASSERT_TRUE (processor.notifications.waitForFetch (60000));
        EXPECT_EQ (server.requestCount(), requests);
        // The processor must leave the hand-written file exactly as it was, byte for byte.
        if (file != nullptr)
            EXPECT_EQ (settingsFileIn (data).loadFileAsString(), file);
    }
}
