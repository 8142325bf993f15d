/*
 * An in-process HTTP fixture. One background thread accepts connections on a port the system
 * picks, reads each request, records it and writes back the status, body and headers set by
 * reply(). Tests set the reply, hang and hold state from their own thread under stateLock, and the
 * serving thread copies that state for each request. The request count and the hung-client flag
 * are atomics, polled by waitForRequests and waitForHungClientToLeave. Connections are served one
 * after another, so a hung or held request keeps later ones waiting.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <sys/socket.h>

namespace nacre::test
{

// A small HTTP server on 127.0.0.1 that answers every request with the reply it was given, or accepts
// and never answers. It records what it was asked.
class LoopbackFeedServer : private juce::Thread
{
public:
    LoopbackFeedServer() : juce::Thread ("LoopbackFeed")
    {
        // Port 0 lets the system choose a free port, read back by baseAddress(). The released
        // event starts signalled, so replies go out until hold() is called.
        listener.createListener (0, "127.0.0.1");
        released.signal();
        startThread();
    }

    ~LoopbackFeedServer() override
    {
        // The exit flag is set first. Signalling released wakes a serve() waiting in its hold
        // loop, and closing the listener ends the blocking accept. Only then can the thread leave
        // run() within the stop time.
        signalThreadShouldExit();
        released.signal();
        listener.close();
        stopThread (20000);
    }

    juce::String baseAddress() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/news/"; }

    void reply (int status, const juce::MemoryBlock& body, const juce::String& headers = {})
    {
        const juce::ScopedLock lock (stateLock);
        hang = false;
        // Clearing hang lets a reply set after hangUp() take effect for the next request.
        replyStatus = status;
        // JUCE's copy assignment hands memcpy null pointers for an empty block.
        replyBody.replaceAll (body.getData(), body.getSize());
        replyHeaders = headers;
    }
    void reply (int status, const juce::String& body)
    {
        reply (status, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));
    }

    // Accepts the next requests and never answers them.
    void hangUp()
    {
        const juce::ScopedLock lock (stateLock);
        hang = true;
    }

    // Holds every reply until release().
    void hold() { released.reset(); }
    void release() { released.signal(); }

    int requestCount() const { return requests.load(); }
    juce::String lastRequest() const
    {
        const juce::ScopedLock lock (stateLock);
        return lastRequestHead;
    }

    bool waitForRequests (int count, int timeoutMs = 60000) const
    {
        // Only sleep time is counted, so the real wait may run longer than timeoutMs.
        for (int waited = 0; requests.load() < count && waited < timeoutMs; waited += 10)
            juce::Thread::sleep (10);
        return requests.load() >= count;
    }

    // True once a client that was kept waiting closed its connection.
    bool waitForHungClientToLeave (int timeoutMs = 60000) const
    {
        for (int waited = 0; !hungClientLeft.load() && waited < timeoutMs; waited += 10)
            juce::Thread::sleep (10);
        return hungClientLeft.load();
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            // Null means the listener was closed. The exit check also drops a connection accepted
            // during shutdown.
            if (client == nullptr || threadShouldExit())
                break;
            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::MemoryBlock request;
        if (!readRequest (client, request))
            return;

        bool hangThis;
        int status;
        juce::MemoryBlock body;
        juce::String headers;
        {
            // Everything the reply needs is copied under the lock, so a test may call reply()
            // while this request is being answered.
            const juce::ScopedLock lock (stateLock);
            lastRequestHead = request.toString().upToFirstOccurrenceOf ("\r\n\r\n", false, false);
            hangThis = hang;
            status = replyStatus;
            body.replaceAll (replyBody.getData(), replyBody.getSize());
            headers = replyHeaders;
        }
        // The count rises only after the request is read and recorded. So once waitForRequests
        // returns true, lastRequest() already holds that request.
        ++requests;

        if (hangThis)
        {
            while (!threadShouldExit())
            {
                // A readable socket whose one-byte read returns zero or less means the client
                // closed. Any other bytes are discarded while waiting.
                if (client.waitUntilReady (true, 20) == 1)
                {
                    char c;
                    if (client.read (&c, 1, false) <= 0)
                    {
                        hungClientLeft = true;
                        return;
                    }
                }
            }
            return;
        }

        // Waits in 20 ms steps so that a shutdown can interrupt a held reply.
        while (!released.wait (20))
            if (threadShouldExit())
                return;

        // Each extra header must end in its own CR LF, since it is pasted just before "Connection:
        // close". Content-Length is the body's exact size.
        const auto head =
            "HTTP/1.1 " + juce::String (status) +
            " Fixture\r\nContent-Type: text/xml\r\nContent-Length: " + juce::String ((juce::int64)body.getSize()) +
            "\r\n" + headers + "Connection: close\r\n\r\n";
        if (send (client, head.toRawUTF8(), head.getNumBytesAsUTF8()))
            send (client, body.getData(), body.getSize());
    }

    // The request line, headers and as much body as Content-Length says.
    bool readRequest (juce::StreamingSocket& client, juce::MemoryBlock& request)
    {
        // A minute without a byte: a client that went away, not one waiting for a core.
        for (int idle = 0; idle < 3000 && !threadShouldExit();)
        {
            const auto text = request.toString();
            const int headEnd = text.indexOf ("\r\n\r\n");
            if (headEnd >= 0)
            {
                // The header name is matched ignoring case. A request without Content-Length reads
                // as length 0, so it is complete at the blank line. Example: a head ending at
                // offset 100 with "Content-Length: 20" needs 100 + 4 + 20 = 124 bytes.
                const auto length = text.fromFirstOccurrenceOf ("Content-Length:", false, true).getLargeIntValue();
                if ((juce::int64)request.getSize() >= headEnd + 4 + length)
                    return true;
            }
            // Each idle round is a 20 ms wait, and 3000 of them make that minute.
            if (client.waitUntilReady (true, 20) != 1)
            {
                ++idle;
                continue;
            }
            char buffer[4096];
            const int got = client.read (buffer, (int)sizeof (buffer), false);
            if (got <= 0)
                return false;
            request.append (buffer, (size_t)got);
        }
        return false;
    }

    // Without SIGPIPE: the client may close before it has read everything.
    static bool send (juce::StreamingSocket& client, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            // With MSG_NOSIGNAL a write to a closed peer fails with an error rather than raising
            // SIGPIPE. Partial sends loop until every byte is out.
            const auto sent = ::send (client.getRawSocketHandle(), bytes, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= (size_t)sent;
        }
        return true;
    }

    juce::StreamingSocket listener;
    juce::CriticalSection stateLock;
    bool hang = false;
    // Until reply() is called, every request gets a 404 with an empty body.
    int replyStatus = 404;
    juce::MemoryBlock replyBody;
    juce::String replyHeaders, lastRequestHead;
    // Manual reset: once signalled it stays open for every request until hold() resets it.
    juce::WaitableEvent released{true};
    std::atomic<int> requests{0};
    std::atomic<bool> hungClientLeft{false};
};

} // namespace nacre::test
