/*
 * Keeps the maker's news feed. checkForNotifications clears the entries and parses a young cache
 * file on the calling thread, then starts the thread. run fetches the feed through fetch, writes
 * an accepted reply to the cache file and parses that file again. Both threads publish entries by
 * swapping them in under entriesLock. activeRequest, which is guarded by requestLock, lets the
 * destructor cancel a blocked request. That pointer is cleared before the stream it names leaves
 * scope.
 */
#include "strata/services/PluginNotifications.h"

#include "core/ProductInfo.h"
#include "strata/services/CheckedXml.h"
#include "strata/services/Paths.h"

#include <cstdlib>

namespace strata
{

namespace
{
// Feed attributes: the marker must be there; the version and kind describe the newest release.
constexpr const char* markerAttribute = "velmoraNewsFeed-v1";
constexpr const char* versionAttribute = "version";
constexpr const char* kindAttribute = "typ";

// The cache is written with CR LF line ends, a little longer than the reply it holds.
const XmlLimits feedLimits{2 * (size_t)PluginNotifications::maximumReplyBytes, 4096, 32};

// The authority of an address (between "://" and the path), or nothing without a scheme.
juce::String authorityOf (const juce::String& address)
{
    const int start = address.indexOf ("://");
    if (start < 0)
        return {};
    const auto rest = address.substring (start + 3);
    const int end = rest.indexOfAnyOf ("/?#");
    return end < 0 ? rest : rest.substring (0, end);
}

juce::StringArray versionParts (const juce::String& version)
{
    juce::StringArray parts;
    if (version.isEmpty())
        return parts;
    int start = 0;
    for (int dot = version.indexOfChar ('.'); dot >= 0; dot = version.indexOfChar (start, '.'))
    {
        parts.add (version.substring (start, dot));
        start = dot + 1;
    }
    parts.add (version.substring (start));
    return parts;
}
} // namespace

PluginNotifications::PluginNotifications (const juce::String& productIdentifier)
    : juce::Thread (juce::String (nacre::makerName) + "PN"), identifier (productIdentifier),
      store (nacre::pluginName, nacre::makerName)
{
}

PluginNotifications::~PluginNotifications()
{
    // The request is cancelled after the exit flag is set, so a blocked connect or read returns
    // and the thread can see the flag before stopThread's wait runs out.
    signalThreadShouldExit();
    cancelRequest();
    stopThread (stopWaitMs);
}

void PluginNotifications::cancelRequest()
{
    const juce::ScopedLock lock (requestLock);
    if (activeRequest != nullptr)
        activeRequest->cancel();
}

void PluginNotifications::checkForNotifications()
{
    {
        const juce::ScopedLock lock (entriesLock);
        // Cleared first, so a switched-off feed or an old cache leaves no earlier entry on show.
        entries.clear();
    }

    // Both documents are read again from disk on each check, so a switch changed by another
    // instance is seen.
    store.loadGlobalSettings (true);
    store.loadProductSettings (true);
    if (!store.getGlobalBool (switchKey, true))
        return;

    const juce::File cache (Paths::getNotificationsCacheFile (store));
    if (cache.existsAsFile())
    {
        const auto age = juce::Time::getCurrentTime() - cache.getLastModificationTime();
        if (age.inHours() <= maximumCacheAgeHours)
            parseNotificationsCache();
    }
    else
        cache.create();

    // requestAddress is written only while no thread runs, so run reads it without a lock.
    if (isThreadRunning())
        return;
    requestAddress = feedAddressFor (store.getGlobalString (feedAddressKey, getDefaultFeedAddress()));
    if (requestAddress.isNotEmpty())
        startThread();
}

juce::String PluginNotifications::getDefaultFeedAddress()
{
    // A variable that is set but empty still replaces the default. The address then has no scheme
    // and is refused, so no request is made.
    const char* variable = std::getenv (feedAddressVariable);
    return variable != nullptr ? juce::String::fromUTF8 (variable) : juce::String (defaultFeedAddress);
}

juce::String PluginNotifications::feedAddressFor (const juce::String& baseAddress) const
{
    // The base is joined without a separator. A base ending in "/news/" and the identifier "abc"
    // give an address ending in "/news/abc.vln".
    const auto address = baseAddress + identifier + ".vln";
    return isAcceptedAddress (address) ? address : juce::String();
}

bool PluginNotifications::isAcceptedAddress (const juce::String& address)
{
    for (auto c : address)
        if (c <= ' ' || c == '\\' || c == 0x7f)
            return false;

    const auto authority = authorityOf (address);
    // An authority with '@' carries user information and is refused.
    if (authority.isEmpty() || authority.containsChar ('@'))
        return false;

    if (address.startsWithIgnoreCase ("https://"))
        return true;

    // Plain http only to this machine, where the tests serve their replies.
    if (!address.startsWithIgnoreCase ("http://"))
        return false;
    const auto port = authority.fromFirstOccurrenceOf ("127.0.0.1:", false, false);
    return authority == "127.0.0.1" ||
           (authority.startsWith ("127.0.0.1:") && port.isNotEmpty() && port.containsOnly ("0123456789"));
}

void PluginNotifications::run()
{
    const auto reply = fetch (requestAddress);
    if (!reply.hasValue() || threadShouldExit())
        return;

    // A reply that reports an error or is no document leaves the previous cache as it was.
    const auto text = juce::String::createStringFromData (reply->getData(), (int)reply->getSize());
    // The match ignores case and looks at the whole text. Any reply that contains the word, even
    // inside a value, is dropped.
    if (text.containsIgnoreCase ("error") ||
        parseCheckedXml (reply->getData(), reply->getSize(), feedLimits) == nullptr)
        return;

    const juce::File cache (Paths::getNotificationsCacheFile (store));
    // The cache holds the text with CR LF line ends. This is why feedLimits allows twice the
    // reply's size.
    cache.replaceWithText (text, false, false, "\r\n");
    parseNotificationsCache();
}

juce::Optional<juce::MemoryBlock> PluginNotifications::fetch (const juce::String& firstAddress)
{
    auto address = firstAddress;

    // Redirects are followed here rather than by the network library, so that every address asked
    // passes the same check as the first.
    for (int redirect = 0; redirect <= maximumRedirects && isAcceptedAddress (address); ++redirect)
    {
        // A POST with an empty body.
        juce::WebInputStream request (juce::URL (address), true);
        // The library follows no redirects, so a 3xx reply comes back here.
        request.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);
        {
            const juce::ScopedLock lock (requestLock);
            activeRequest = &request;
        }
        const auto forget = [this]
        {
            const juce::ScopedLock lock (requestLock);
            activeRequest = nullptr;
        };

        // The exit flag is checked again after connect, because cancelRequest can end the
        // connection early.
        if (threadShouldExit() || !request.connect (nullptr) || threadShouldExit())
        {
            forget();
            return {};
        }

        const int status = request.getStatusCode();
        if (status >= 300 && status < 400)
        {
            // A relative or missing Location has no scheme and fails the loop's check. The loop
            // makes at most maximumRedirects + 1 requests.
            address = request.getResponseHeaders()["Location"].trim();
            forget();
            continue;
        }

        juce::MemoryBlock reply;
        bool complete = status >= 200 && status < 300;
        char buffer[4096];
        while (complete && !request.isExhausted() && !threadShouldExit())
        {
            const int got = request.read (buffer, (int)sizeof (buffer));
            if (got < 0 || request.isError())
                complete = false;
            else if (got > 0)
                reply.append (buffer, (size_t)got);
            // The size is checked after each append. A reply of exactly 65536 bytes is kept, while
            // 65537 bytes ends the reading and the whole reply is refused.
            complete = complete && reply.getSize() <= (size_t)maximumReplyBytes;
        }
        complete = complete && !request.isError() && !threadShouldExit();
        forget();
        if (complete)
            return reply;
        return {};
    }
    return {};
}

void PluginNotifications::parseNotificationsCache()
{
    juce::Array<Notification> parsed;
    bool newUpdate = false;

    const juce::File cache (Paths::getNotificationsCacheFile (store));
    // The file is parsed rather than the reply, so a young cache and a fresh fetch give the same
    // result.
    const auto root = readCheckedXmlFile (cache, feedLimits);
    if (root != nullptr && root->hasAttribute (markerAttribute))
    {
        const auto version = root->getStringAttribute (versionAttribute);
        const auto kind = root->getStringAttribute (kindAttribute);
        if (isNewerVersion (version, nacre::versionString))
        {
            // The link is the product's own; nothing the feed says is ever opened.
            parsed.add ({"New Version Available: v." + version, "Log in to your account to download the new version.",
                         accountPage, kind});
            // Any kind that contains "update" raises the flag. The flag is only ever raised here,
            // and a parse without an update leaves an earlier flag set.
            newUpdate = kind.contains (updateKind);
        }
    }

    {
        const juce::ScopedLock lock (entriesLock);
        entries.swapWith (parsed);
    }
    if (newUpdate)
        hasNew.store (1);
}

bool PluginNotifications::isNewerVersion (const juce::String& version, const juce::String& current)
{
    auto ours = versionParts (current);
    auto theirs = versionParts (version);
    // The shorter version is padded with zeros. Against current "2.0", "2.0.1" becomes newer
    // because 1 > 0. Against "1.10", "1.2" is not newer because 2 < 10. Equal versions are never
    // newer.
    while (ours.size() < theirs.size())
        ours.add ("0");
    while (theirs.size() < ours.size())
        theirs.add ("0");

    for (int i = 0; i < ours.size(); ++i)
    {
        const int a = readInt (theirs[i]);
        const int b = readInt (ours[i]);
        if (a != b)
            return a > b;
    }
    return false;
}

int PluginNotifications::getNumNotifications() const
{
    const juce::ScopedLock lock (entriesLock);
    return entries.size();
}

PluginNotifications::Notification PluginNotifications::getNotification (int index) const
{
    const juce::ScopedLock lock (entriesLock);
    // The entry is returned as a copy under the lock, so a parse on the thread cannot change it
    // while the caller reads it.
    return entries[index];
}

juce::Array<PluginNotifications::Notification> PluginNotifications::getNotifications() const
{
    const juce::ScopedLock lock (entriesLock);
    return entries;
}

} // namespace strata
