#pragma once

#include <atomic>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <mutex>
#include <vector>

// The module's panel art: 40 images decoded once from the embedded resources and shared by every
// processor and editor of the module. Its thread re-derives them for the display brightness and
// contrast and then tells the windows that asked, on the message thread.
class SharedData : public juce::Thread
{
public:
    static constexpr int numImages = 40;

    // The 40 images, in table order. A copy shares the pixels; a later pass never changes a copy.
    struct Images
    {
        juce::Image background, mainKnob2, mainKnob, tinyKnob, syncOn, syncOff, bypassOn, bypassOff, keysOn, keysOff,
            indent, phaser, echo, overdrive, spring, phaseKnob, overdriveKnob, toneKnob, echoKnob, springKnob, stompOn,
            stompOff, fxOn, fxOff, bender, whiteOn, whiteOff, white2On, white2Off, white3On, white3Off, lfoOff, lfoOn,
            fourWaySwitch, threeWaySwitch, threeWaySwitchSmallHoriz, twoWayOff, twoWayOn, slider, screws;

        juce::Image& operator[] (int tableIndex);
        const juce::Image& operator[] (int tableIndex) const;
    };

    // Gives the source image of a table index; the default decodes the embedded resource.
    using ImageSource = std::function<juce::Image (int tableIndex)>;

    SharedData();
    explicit SharedData (ImageSource source);
    ~SharedData() override;

    // The module's one cache: shared while anyone holds it, made again once everyone has let go.
    static std::shared_ptr<SharedData> acquire();

    // One pass at once on the calling thread; nothing is called back.
    void update (float newBrightness, float newContrast);

    // One pass on the cache's own thread. Afterwards `onUpdated` runs on the message thread, unless
    // `requester` has been deleted or has withdrawn it by then. A request made during a pass runs one
    // more pass, so the latest values always win. A requester asking again replaces its completion.
    // Message thread only.
    void update (float newBrightness, float newContrast, juce::Component& requester, std::function<void()> onUpdated);

    // Drops the requester's completion; a window calls this from its destructor. Message thread only.
    void withdrawCompletion (juce::Component& requester);

    // The images of the last finished pass, all 40 from one pass. The art is decoded when it is
    // first read (a processor that never opens an editor never pays for it), then kept.
    Images getImages();
    bool hasDecodedImages() const;

    float getBrightness() const;
    float getContrast() const;

    // A filtered copy of the source: each colour channel v becomes (v - 128) * F + 128 + 128 b,
    // clamped to 0..255, with F the contrast factor of c. Alpha is kept.
    static juce::Image applyBrightnessContrast (const juce::Image& source, float brightness, float contrast);
    static float contrastFactor (float contrast);

    // The embedded resource name and the decode position of each table index.
    static const char* getResourceName (int tableIndex);
    static int getLoadPosition (int tableIndex);

private:
    struct Completion
    {
        juce::Component::SafePointer<juce::Component> requester;
        std::function<void()> onUpdated;
    };

    void run() override;
    bool runPendingPass();
    void startWorker();
    // One pass: decode, filter, publish. False when the cache is being destroyed.
    bool runPass();
    bool runPassHoldingLock();
    bool makeImages (Images& result, float b, float c);
    static void removeCompletionOf (std::vector<Completion>& list, juce::Component& requester);

    const ImageSource source;

    mutable std::mutex stateLock;
    Images images;
    float brightness = 0.0f;
    float contrast = 0.0f;
    bool loaded = false;
    bool passRunning = false;
    bool passPending = false;
    bool workerActive = false;
    std::vector<Completion> waitingForPass;
    std::vector<Completion> inCurrentPass;

    // Held for the whole of a pass: passes never overlap.
    std::mutex passLock;
    std::atomic<bool> stopping{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedData)
};
