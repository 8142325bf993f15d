/*
 * Decodes the 40 embedded panel images in a fixed order, filters them through a 256-entry channel
 * table, and publishes each complete set under stateLock. passLock keeps passes from overlapping,
 * while stateLock guards the values, flags, images and completion lists. getImages decodes lazily
 * on first read. The requester form of update queues a completion and starts the worker if none is
 * active; the worker moves waiting completions into the current pass and posts them to the message
 * thread once that pass has published. Destruction sets stopping, so a pass in progress gives up
 * between images.
 */
#include "strata/gui/SharedData.h"

#include "BinaryData.h"
#include "core/ProductInfo.h"

#include <algorithm>
#include <array>

namespace
{
using Member = juce::Image SharedData::Images::*;

// Rows are in table-index order, which operator[] and getResourceName follow; loadPosition only
// sets the order of decoding.
struct TableRow
{
    Member member;
    const char* resource;
    int loadPosition; // 1-based
};

// Load positions must cover 1 to 40 once each. For example, keysOn is table index 8 with position
// 11, so loadOrder[10] is 8.
const std::array<TableRow, SharedData::numImages> table{{
    {&SharedData::Images::background, "background_png", 1},
    {&SharedData::Images::mainKnob2, "main_knob2_png", 2},
    {&SharedData::Images::mainKnob, "main_knob_png", 3},
    {&SharedData::Images::tinyKnob, "tiny_knob_png", 4},
    {&SharedData::Images::syncOn, "sync_on_png", 5},
    {&SharedData::Images::syncOff, "sync_off_png", 6},
    {&SharedData::Images::bypassOn, "bypass_on_png", 7},
    {&SharedData::Images::bypassOff, "bypass_off_png", 8},
    {&SharedData::Images::keysOn, "keys_on_png", 11},
    {&SharedData::Images::keysOff, "keys_off_png", 12},
    {&SharedData::Images::indent, "indent_png", 24},
    {&SharedData::Images::phaser, "phaser_png", 13},
    {&SharedData::Images::echo, "echo_png", 14},
    {&SharedData::Images::overdrive, "overdrive_png", 15},
    {&SharedData::Images::spring, "spring_png", 16},
    {&SharedData::Images::phaseKnob, "phase_knob_png", 17},
    {&SharedData::Images::overdriveKnob, "overdrive_knob_png", 18},
    {&SharedData::Images::toneKnob, "tone_knob_png", 19},
    {&SharedData::Images::echoKnob, "echo_knob_png", 20},
    {&SharedData::Images::springKnob, "spring_knob_png", 21},
    {&SharedData::Images::stompOn, "stomp_on_png", 22},
    {&SharedData::Images::stompOff, "stomp_off_png", 23},
    {&SharedData::Images::fxOn, "fx_on_png", 26},
    {&SharedData::Images::fxOff, "fx_off_png", 27},
    {&SharedData::Images::bender, "bender_png", 25},
    {&SharedData::Images::whiteOn, "white_on_png", 28},
    {&SharedData::Images::whiteOff, "white_off_png", 29},
    {&SharedData::Images::white2On, "white2_on_png", 30},
    {&SharedData::Images::white2Off, "white2_off_png", 31},
    {&SharedData::Images::white3On, "white3_on_png", 32},
    {&SharedData::Images::white3Off, "white3_off_png", 33},
    {&SharedData::Images::lfoOff, "lfo_off_png", 9},
    {&SharedData::Images::lfoOn, "lfo_on_png", 10},
    {&SharedData::Images::fourWaySwitch, "_4way_switch_png", 34},
    {&SharedData::Images::threeWaySwitch, "_3way_switch_png", 35},
    {&SharedData::Images::threeWaySwitchSmallHoriz, "_3way_switch_small_horiz_png", 36},
    {&SharedData::Images::twoWayOff, "_2way_off_png", 38},
    {&SharedData::Images::twoWayOn, "_2way_on_png", 37},
    {&SharedData::Images::slider, "slider_png", 39},
    {&SharedData::Images::screws, "scews_x2_png", 40},
}};

// Table indices in decode order.
const std::array<int, SharedData::numImages> loadOrder = []
{
    // Zero-initialised, so a position no row names would stay table index 0.
    std::array<int, SharedData::numImages> order{};
    for (int i = 0; i < SharedData::numImages; ++i)
        order[(size_t)table[(size_t)i].loadPosition - 1] = i;
    return order;
}();

// Holds only while the screws row stays last in the table.
constexpr int screwsIndex = SharedData::numImages - 1;
// The screws always carry a little less contrast than the rest of the panel.
constexpr float screwsContrast = -0.14f;

// A resource that is not found yields an invalid image, which the filters skip.
juce::Image decodeResource (int tableIndex)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (SharedData::getResourceName (tableIndex), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t)size) : juce::Image();
}

using ChannelTable = std::array<juce::uint8, 256>;

ChannelTable makeChannelTable (float brightness, float contrast)
{
    // Contrast 0 gives factor 1, so brightness 0 maps each v to itself. With the screws' -0.14 the
    // factor is about 0.897, so 255 becomes 241.
    const float factor = SharedData::contrastFactor (contrast);
    const float offset = 128.0f * brightness;
    ChannelTable result{};
    for (int v = 0; v < 256; ++v)
    {
        const float filtered = ((float)v - 128.0f) * factor + 128.0f + offset;
        // The negated test also sends NaN to 0; values in range are truncated.
        result[(size_t)v] = !(filtered > 0.0f) ? 0 : filtered > 255.0f ? 255 : (juce::uint8)filtered;
    }
    return result;
}

// Filters an image that nobody else holds. The colours are filtered unpremultiplied, as the
// image's colours read and written back would be.
void filterInPlace (juce::Image& image, const ChannelTable& channel)
{
    // Invalid images and single-channel images, which carry no colour, are left as they are.
    if (!image.isValid() || image.getFormat() == juce::Image::SingleChannel)
        return;

    // The read-write bitmap writes straight into the image's pixels, so the image must not share
    // them with anyone else.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = pixels.getLinePointer (y);
        for (int x = 0; x < pixels.width; ++x)
        {
            auto* pixel = line + x * pixels.pixelStride;
            if (pixels.pixelFormat == juce::Image::ARGB)
            {
                auto& argb = *reinterpret_cast<juce::PixelARGB*> (pixel);
                // The channel table is applied to unpremultiplied colours, and alpha is written
                // back unchanged.
                argb.unpremultiply();
                argb.setARGB (argb.getAlpha(), channel[argb.getRed()], channel[argb.getGreen()],
                              channel[argb.getBlue()]);
                argb.premultiply();
            }
            else
            {
                auto& rgb = *reinterpret_cast<juce::PixelRGB*> (pixel);
                // RGB pixels have no alpha; 255 only fills the argument.
                rgb.setARGB (255, channel[rgb.getRed()], channel[rgb.getGreen()], channel[rgb.getBlue()]);
            }
        }
    }
}
} // namespace

juce::Image& SharedData::Images::operator[] (int tableIndex)
{
    // The row's member pointer resolves the index to its named field.
    return this->*(table[(size_t)tableIndex].member);
}

const juce::Image& SharedData::Images::operator[] (int tableIndex) const
{
    return this->*(table[(size_t)tableIndex].member);
}

const char* SharedData::getResourceName (int tableIndex)
{
    return table[(size_t)tableIndex].resource;
}

int SharedData::getLoadPosition (int tableIndex)
{
    return table[(size_t)tableIndex].loadPosition;
}

SharedData::SharedData() : SharedData (decodeResource) {}

SharedData::SharedData (ImageSource imageSource)
    : juce::Thread (juce::String (nacre::pluginName) + "GraphicUpdate"), source (std::move (imageSource))
{
}

SharedData::~SharedData()
{
    // The thread stops before anything it uses goes; a pass in progress gives up at its next image.
    stopping = true;
    // Waits for as long as the thread takes to leave run().
    stopThread (-1);

    // The lists are emptied under the lock the worker uses to move and take them.
    const std::lock_guard<std::mutex> guard (stateLock);
    waitingForPass.clear();
    inCurrentPass.clear();
}

// While any holder keeps the returned pointer, every caller gets the same cache. After the last
// one lets go, the next call builds and decodes afresh.
std::shared_ptr<SharedData> SharedData::acquire()
{
    // A mutex, not a spin lock: a second constructing thread sleeps instead of spinning.
    static std::mutex instanceLock;
    static std::weak_ptr<SharedData> instance;

    // Checking and creating under one lock keeps two threads from building two caches.
    const std::lock_guard<std::mutex> guard (instanceLock);
    if (auto existing = instance.lock())
        return existing;

    auto fresh = std::make_shared<SharedData>();
    instance = fresh;
    return fresh;
}

float SharedData::contrastFactor (float contrast)
{
    // For example, c = 0.5 gives (305 × 259) / (255 × 209), about 1.48; c = 0 gives exactly 1.
    return ((100.0f * contrast + 255.0f) * 259.0f) / (255.0f * (259.0f - 100.0f * contrast));
}

juce::Image SharedData::applyBrightnessContrast (const juce::Image& sourceImage, float brightness, float contrast)
{
    if (!sourceImage.isValid())
        return {};

    // The source image is left untouched; only the copy is filtered.
    auto copy = sourceImage.createCopy();
    filterInPlace (copy, makeChannelTable (brightness, contrast));
    return copy;
}

bool SharedData::runPass()
{
    const std::lock_guard<std::mutex> passGuard (passLock);
    return runPassHoldingLock();
}

bool SharedData::runPassHoldingLock()
{
    // Read under the pass lock, so the pass that publishes last uses the latest request.
    float b, c;
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        b = brightness;
        c = contrast;
        // Lets the plain update see that a pass is in flight, so it runs another pass with its new
        // values.
        passRunning = true;
    }

    // Built outside stateLock, so readers keep getting the previous set until the publish below.
    Images fresh;
    const bool finished = makeImages (fresh, b, c);

    const std::lock_guard<std::mutex> guard (stateLock);
    passRunning = false;
    // A pass that gave up leaves the previous images and the loaded flag as they were.
    if (finished)
    {
        images = std::move (fresh);
        loaded = true;
    }
    return finished;
}

bool SharedData::makeImages (Images& result, float b, float c)
{
    for (const int index : loadOrder)
    {
        if (stopping)
            return false;
        // An image the source still holds elsewhere has a reference count above one.
        result[index] = source (index);
        // The filter works in place, so a source image held elsewhere is copied first.
        if (result[index].getReferenceCount() > 1)
            result[index] = result[index].createCopy();
    }
    // The screws are always filtered with the current brightness and their own contrast. When b or
    // c is nonzero, the loop below filters them once more along with the rest.
    filterInPlace (result[screwsIndex], makeChannelTable (b, screwsContrast));

    // With both values zero the art stays exactly as decoded.
    if (b != 0.0f || c != 0.0f)
    {
        const auto channel = makeChannelTable (b, c);
        for (const int index : loadOrder)
        {
            if (stopping)
                return false;
            filterInPlace (result[index], channel);
        }
    }
    return true;
}

SharedData::Images SharedData::getImages()
{
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        // Fast path: only stateLock is taken. The returned copy shares its pixels with the cache.
        if (loaded)
            return images;
    }

    // The first reader decodes; one that comes while a pass runs waits for it.
    const std::lock_guard<std::mutex> passGuard (passLock);
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        // Checked again under passLock: another reader may have finished the first pass while this
        // one waited.
        if (loaded)
            return images;
    }
    // If this pass gives up because the cache is stopping, the images returned are the previous
    // ones, which may be unset.
    runPassHoldingLock();

    const std::lock_guard<std::mutex> guard (stateLock);
    return images;
}

bool SharedData::hasDecodedImages() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return loaded;
}

float SharedData::getBrightness() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return brightness;
}

float SharedData::getContrast() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return contrast;
}

void SharedData::update (float newBrightness, float newContrast)
{
    bool mustPass;
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        brightness = newBrightness;
        contrast = newContrast;
        // Art nobody has decoded yet is decoded with these values when it is first read.
        mustPass = loaded || passRunning;
    }

    // runPass waits on passLock for any pass in progress, then runs one with the values just
    // stored.
    if (mustPass)
        runPass();
}

void SharedData::removeCompletionOf (std::vector<Completion>& list, juce::Component& requester)
{
    // Matches by component address. A requester already deleted compares as null and is not
    // removed here.
    list.erase (std::remove_if (list.begin(), list.end(),
                                [&] (const Completion& c) { return c.requester.getComponent() == &requester; }),
                list.end());
}

void SharedData::update (float newBrightness, float newContrast, juce::Component& requester,
                         std::function<void()> onUpdated)
{
    JUCE_ASSERT_MESSAGE_THREAD

    bool mustStart = false;
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        brightness = newBrightness;
        contrast = newContrast;
        // Set even while the worker is mid-pass, so its loop runs once more with these values.
        passPending = true;

        // A requester is told once, after a pass that saw its latest request.
        removeCompletionOf (waitingForPass, requester);
        removeCompletionOf (inCurrentPass, requester);
        // The SafePointer lets a completion for a deleted requester be skipped when it is
        // delivered.
        waitingForPass.push_back ({juce::Component::SafePointer<juce::Component> (&requester), std::move (onUpdated)});

        // workerActive is tested and set under the same lock with which runPendingPass clears it.
        // So exactly one caller starts the worker, and a request that arrives after the worker
        // quits starts a new one.
        if (!workerActive)
            workerActive = mustStart = true;
    }

    if (mustStart)
        startWorker();
}

// Called only by the one update call that set workerActive.
void SharedData::startWorker()
{
    // A worker that has just given up may still be leaving run(); it holds nothing by then.
    waitForThreadToExit (-1);
    // A pass is plain CPU work without a deadline: at normal priority it never pre-empts the host's
    // own GUI thread.
    if (startThread (juce::Thread::Priority::normal))
        return;

    // Without a thread the passes run here; completions still arrive through the message queue.
    while (runPendingPass())
    {
    }
}

void SharedData::withdrawCompletion (juce::Component& requester)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const std::lock_guard<std::mutex> guard (stateLock);
    // Only completions still in the lists are dropped.
    removeCompletionOf (waitingForPass, requester);
    removeCompletionOf (inCurrentPass, requester);
}

void SharedData::run()
{
    // Loops until nothing is pending, the cache is stopping, or a pass gives up.
    while (runPendingPass())
    {
    }
}

bool SharedData::runPendingPass()
{
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        // Clearing workerActive here, under stateLock, means the next update starts the worker
        // again.
        if (stopping || !passPending)
        {
            workerActive = false;
            return false;
        }
        // Cleared before the pass, so a request made during the pass sets it again and earns
        // another pass.
        passPending = false;
        // Only completions queued before this point are told after this pass; later ones wait in
        // waitingForPass for the next.
        for (auto& completion : waitingForPass)
            inCurrentPass.push_back (std::move (completion));
        waitingForPass.clear();
    }

    // May wait on passLock for a pass that getImages or the plain update runs on another thread.
    const bool finished = runPass();

    std::vector<Completion> toCall;
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        if (!finished)
        {
            // The completions stay in inCurrentPass; the destructor clears them.
            workerActive = false;
            return false;
        }
        // The swap empties inCurrentPass under the lock.
        toCall.swap (inCurrentPass);
    }

    // Never the message-manager lock here: the message thread may be waiting for this thread.
    for (auto& completion : toCall)
        juce::MessageManager::callAsync (
            [requester = completion.requester, onUpdated = std::move (completion.onUpdated)]
            {
                // Checked on the message thread when the message is handled, so a requester
                // deleted after posting is skipped.
                if (requester != nullptr && onUpdated)
                    onUpdated();
            });

    // True sends run() round again to look for a newer request.
    return true;
}
