#include "BinaryData.h"
#include "strata/gui/SharedData.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
juce::Image onePixel (juce::Image::PixelFormat format, juce::Colour colour)
{
    juce::Image image (format, 1, 1, true);
    image.setPixelAt (0, 0, colour);
    return image;
}

// Runs the message loop until the condition holds; the bound only keeps a broken build from hanging.
template <typename Condition> bool pumpUntil (Condition condition)
{
    return nacre::test::runMessageLoopUntil (condition);
}

void pumpFor (int milliseconds)
{
    nacre::test::runMessageLoopFor (milliseconds);
}

// A small stand-in for the panel art whose every image is a grey pixel, so a pass's brightness can
// be read back from the published images. While `held` is set, each image waits until it is
// released or the cache's thread is told to stop, which keeps a pass running as long as a test needs.
struct SmallSource
{
    std::atomic<bool> held{false};
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<int> calls{0};
    juce::WaitableEvent entered;
    juce::WaitableEvent release{true};

    SharedData::ImageSource function()
    {
        return [this] (int)
        {
            const int now = ++inside;
            int most = mostInside.load();
            while (now > most && !mostInside.compare_exchange_weak (most, now))
            {
            }
            ++calls;
            if (held)
            {
                entered.signal();
                while (!release.wait (5) && !juce::Thread::currentThreadShouldExit())
                {
                }
            }
            --inside;
            return onePixel (juce::Image::ARGB, juce::Colour::greyLevel (100.0f / 255.0f));
        };
    }
};

// Whether a thread of this process is blocked in the kernel (waiting for a lock or an event).
bool isSleeping (pid_t thread)
{
    if (thread == 0)
        return false;
    const auto stat = juce::File ("/proc/self/task/" + juce::String (thread) + "/stat").loadFileAsString();
    const auto state = stat.fromLastOccurrenceOf (")", false, false).trimStart();
    return state.startsWithChar ('S') || state.startsWithChar ('D');
}

int publishedGrey (SharedData& cache)
{
    return cache.getImages().background.getPixelAt (0, 0).getRed();
}

// What a window does with the cache: asks for a pass and withdraws its completion when it goes.
struct Window : juce::Component
{
    explicit Window (SharedData& c) : cache (c) {}
    ~Window() override { cache.withdrawCompletion (*this); }

    void request (float brightness)
    {
        cache.update (brightness, 0.0f, *this, [this] { ++rebuilds; });
    }

    SharedData& cache;
    int rebuilds = 0;
};
} // namespace

TEST (SharedDataFilter, ChannelsFollowTheBrightnessAndContrastFormula)
{
    struct Case
    {
        float brightness, contrast;
        int in, out;
    } cases[] = {
        {0.0f, 0.0f, 77, 77},    {0.1f, 0.0f, 100, 112},  {0.1f, 0.0f, 250, 255}, {0.0f, 0.2f, 200, 212},
        {0.0f, 0.5f, 128, 128},  {0.0f, 0.5f, 0, 0},      {0.0f, 0.5f, 255, 255}, {-0.5f, 0.0f, 50, 0},
        {0.0f, -0.5f, 200, 176}, {-0.3f, 0.3f, 180, 155}, {0.5f, -0.3f, 0, 90},
    };
    for (const auto& c : cases)
        for (const auto format : {juce::Image::ARGB, juce::Image::RGB})
        {
            const auto source = onePixel (format, juce::Colour ((juce::uint8)c.in, (juce::uint8)0, (juce::uint8)255));
            const auto result = SharedData::applyBrightnessContrast (source, c.brightness, c.contrast);
            const auto pixel = result.getPixelAt (0, 0);
            EXPECT_EQ (pixel.getRed(), c.out) << c.brightness << " " << c.contrast << " " << c.in;
            EXPECT_EQ (pixel.getAlpha(), 255);
            EXPECT_EQ (source.getPixelAt (0, 0).getRed(), c.in) << "the source is left alone";
        }

    const struct
    {
        float contrast, factor;
    } factors[] = {{0.0f, 1.0f}, {0.5f, 1.4822216f}, {-0.5f, 0.6738372f}, {0.3f, 1.2640637f}, {-0.3f, 0.7907592f}};
    for (const auto& f : factors)
        EXPECT_FLOAT_EQ (SharedData::contrastFactor (f.contrast), f.factor);
}

TEST (SharedDataFilter, AlphaIsKeptAndEmptyImagesStayEmpty)
{
    const auto clear =
        SharedData::applyBrightnessContrast (onePixel (juce::Image::ARGB, juce::Colour (0x00000000)), 0.4f, 0.2f);
    EXPECT_EQ (clear.getPixelAt (0, 0).getAlpha(), 0);

    const auto half =
        SharedData::applyBrightnessContrast (onePixel (juce::Image::ARGB, juce::Colour (0x80646464)), 0.1f, 0.0f);
    EXPECT_EQ (half.getPixelAt (0, 0).getAlpha(), 0x80);
    EXPECT_NEAR (half.getPixelAt (0, 0).getRed(), 112, 4); // premultiplied storage rounds

    EXPECT_FALSE (SharedData::applyBrightnessContrast (juce::Image(), 0.2f, 0.2f).isValid());
}

TEST (SharedDataCache, DecodesThePanelArtOnceAndSharesIt)
{
    std::weak_ptr<SharedData> first;
    {
        auto a = SharedData::acquire();
        auto b = SharedData::acquire();
        EXPECT_EQ (a, b);
        first = a;
        EXPECT_FALSE (a->hasDecodedImages()) << "decoded when first read, not per processor";

        const auto images = a->getImages();
        for (int i = 0; i < SharedData::numImages; ++i)
        {
            // Width and height as the PNG header gives them.
            int size = 0;
            const auto* data = BinaryData::getNamedResource (SharedData::getResourceName (i), size);
            ASSERT_TRUE (data != nullptr && size > 24) << SharedData::getResourceName (i);
            const auto* header = reinterpret_cast<const juce::uint8*> (data);
            EXPECT_EQ (images[i].getWidth(), (int)juce::ByteOrder::bigEndianInt (header + 16));
            EXPECT_EQ (images[i].getHeight(), (int)juce::ByteOrder::bigEndianInt (header + 20));
        }
        EXPECT_EQ (images.background.getWidth(), 2400);
        EXPECT_FALSE (a->isThreadRunning());

        // Brightness 0 and contrast 0 leave the art as decoded, except the screws' own lower contrast.
        int size = 0;
        const auto* data = BinaryData::getNamedResource ("scews_x2_png", size);
        const auto screws = juce::ImageFileFormat::loadFrom (data, (size_t)size);
        const auto expected = SharedData::applyBrightnessContrast (screws, 0.0f, -0.14f);
        bool differs = false;
        for (int y = 0; y < screws.getHeight(); ++y)
            for (int x = 0; x < screws.getWidth(); ++x)
            {
                EXPECT_EQ (images.screws.getPixelAt (x, y), expected.getPixelAt (x, y));
                differs = differs || screws.getPixelAt (x, y) != expected.getPixelAt (x, y);
            }
        EXPECT_TRUE (differs);
    }
    EXPECT_TRUE (first.expired());

    // Once everyone has let go, the next holder gets a cache of its own.
    auto next = SharedData::acquire();
    EXPECT_TRUE (first.expired());
    EXPECT_FALSE (next->hasDecodedImages());
}

TEST (SharedDataThreads, APassWithoutCompletionRunsOnTheCallingThread)
{
    SmallSource source;
    SharedData cache (source.function());

    // Values given before the art is first read are used when it is decoded.
    cache.update (0.1f, 0.0f);
    EXPECT_EQ (source.calls.load(), 0);
    EXPECT_EQ (publishedGrey (cache), 112);
    EXPECT_EQ (source.calls.load(), SharedData::numImages);

    cache.update (0.2f, 0.0f);
    EXPECT_EQ (source.calls.load(), 2 * SharedData::numImages);
    EXPECT_EQ (publishedGrey (cache), 125);
    EXPECT_FALSE (cache.isThreadRunning());
}

TEST (SharedDataThreads, CompletionArrivesOnTheMessageThreadAfterThePass)
{
    SmallSource source;
    SharedData cache (source.function());
    EXPECT_EQ (publishedGrey (cache), 100);

    Window first (cache), second (cache);
    first.request (0.1f);
    second.request (0.1f);
    ASSERT_TRUE (pumpUntil ([&] { return first.rebuilds == 1 && second.rebuilds == 1; }));
    EXPECT_EQ (publishedGrey (cache), 112);
    EXPECT_EQ (cache.getThreadName(), "NACREGraphicUpdate");

    // Each completion is one answer to one request.
    pumpFor (50);
    EXPECT_EQ (first.rebuilds, 1);
    EXPECT_EQ (second.rebuilds, 1);

    // The thread ends with its work, and a later request starts it again.
    ASSERT_TRUE (pumpUntil ([&] { return !cache.isThreadRunning(); }));
    first.request (0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return first.rebuilds == 2; }));
    EXPECT_EQ (publishedGrey (cache), 100);
}

TEST (SharedDataThreads, ThreadRunsAtNormalPriority)
{
    // A pass has no deadline: real-time priority would let it pre-empt the host's own GUI thread,
    // wherever the system would grant it (as it does to root).
    SmallSource source;
    std::atomic<int> policy{-1}, priority{-1};
    SharedData cache (
        [&, images = source.function()] (int index)
        {
            sched_param parameter{};
            int own = -1;
            pthread_getschedparam (pthread_self(), &own, &parameter);
            policy = own;
            priority = parameter.sched_priority;
            return images (index);
        });
    Window window (cache);
    window.request (0.1f);
    ASSERT_TRUE (pumpUntil ([&] { return window.rebuilds == 1; }));
    EXPECT_EQ (policy.load(), SCHED_OTHER);
    EXPECT_EQ (priority.load(), 0);
    EXPECT_FALSE (cache.isRealtime());
    EXPECT_EQ (publishedGrey (cache), 112);
}

TEST (SharedDataThreads, RequestsDuringAPassEndWithTheLatestValues)
{
    SmallSource source;
    SharedData cache (source.function());
    Window window (cache);

    source.held = true;
    window.request (0.1f);
    ASSERT_TRUE (source.entered.wait (60000));
    window.request (0.2f);
    window.request (0.3f);

    // A pass on the calling thread waits for the running one instead of overlapping it. The held
    // pass ends only once the other thread has stored its request and sleeps: waiting for the pass
    // lock, or inside the source beside the held pass if the two overlapped.
    std::atomic<pid_t> otherThread{0};
    std::thread other (
        [&]
        {
            otherThread = (pid_t)::syscall (SYS_gettid);
            cache.update (0.4f, 0.0f);
        });
    EXPECT_TRUE (pumpUntil ([&] { return cache.getBrightness() == 0.4f && isSleeping (otherThread); }))
        << "the other thread never came to wait";
    source.held = false;
    source.release.signal();
    other.join();

    ASSERT_TRUE (pumpUntil ([&] { return window.rebuilds >= 1 && !cache.isThreadRunning(); }));
    pumpFor (30);
    EXPECT_EQ (window.rebuilds, 1);
    EXPECT_EQ (source.mostInside.load(), 1);
    // The request made last was published last.
    EXPECT_EQ (cache.getBrightness(), 0.4f);
    EXPECT_EQ (publishedGrey (cache), 151);
}

TEST (SharedDataThreads, AWindowClosedDuringAPassIsNeverCalled)
{
    SmallSource source;
    SharedData cache (source.function());
    auto withdrawing = std::make_unique<Window> (cache);
    bool plainCalled = false;
    auto plain = std::make_unique<juce::Component>(); // relies on its safe pointer alone

    source.held = true;
    withdrawing->request (0.1f);
    cache.update (0.1f, 0.0f, *plain, [&] { plainCalled = true; });
    ASSERT_TRUE (source.entered.wait (60000));
    withdrawing.reset();
    plain.reset();
    source.held = false;
    source.release.signal();

    ASSERT_TRUE (pumpUntil ([&] { return !cache.isThreadRunning(); }));
    pumpFor (50);
    EXPECT_FALSE (plainCalled);
    EXPECT_EQ (publishedGrey (cache), 112);
}

TEST (SharedDataThreads, TheLastHolderMayLetGoDuringAPass)
{
    SmallSource source;
    auto cache = std::make_shared<SharedData> (source.function());
    auto window = std::make_unique<Window> (*cache);
    bool called = false;
    juce::Component stillOpen;

    source.held = true;
    window->request (0.2f);
    cache->update (0.2f, 0.0f, stillOpen, [&] { called = true; });
    ASSERT_TRUE (source.entered.wait (60000));

    // The editor goes first, then the last processor; the destructor stops the thread, which gives
    // up its pass, before anything is released.
    window.reset();
    cache.reset();
    pumpFor (50);
    EXPECT_FALSE (called);
    EXPECT_LT (source.calls.load(), 2 * SharedData::numImages);
}
