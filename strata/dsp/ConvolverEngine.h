#pragma once

#include "strata/dsp/Convolver.h"
#include "strata/dsp/FadeParameters.h"
#include "strata/dsp/LinearRamp.h"
#include "strata/dsp/SmoothedStateVariableFilter.h"

#include <atomic>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <mutex>
#include <vector>

namespace strata
{

// Stereo real-time convolution with an impulse response (IR) loaded from an audio-file image in
// memory: the IR is brought to the host rate, normalised and split into one zero-latency
// Convolver per channel. On request a shaped copy of the IR (crop, speed, reverse, fades, gain,
// polarity, tone and onset filters) is rendered on the engine's own thread
// "ConvolverEngineParameters" and swapped in on the audio thread behind a 25 ms fade-out and
// fade-in.
//
// The audio thread plays a pair of convolvers that loads and renders build off the audio thread
// and swap in through an atomic pointer; the thread that swapped deletes the pair swapped out,
// once the audio thread has left the process() call that may still be reading it.
//
// Threads: loads on the host or message thread (process() may run meanwhile; it keeps playing
// the previous response until the new one is swapped in); the destructor while process() is not
// running; setters, cancelRendering and timerCallback on the message thread; process() on the
// audio thread, where it never allocates or locks, and waits only when rendering offline.
class ConvolverEngine : public juce::Timer, public juce::Thread, public juce::ChangeBroadcaster
{
public:
    // A negative gain, speed, start or end selects that field's default (1, 0.5, 0, 1).
    struct Parameters
    {
        float gain = -1.0f;
        float speed = -1.0f;
        float start = -1.0f;
        float end = -1.0f;
        float fadeIn = -1.0f;
        float fadeInCurve = -1.0f;
        float fadeOut = -1.0f;
        float fadeOutCurve = -1.0f;
        bool reverse = false;
        bool invert = false;
        bool toneFilterEnabled = false;
        int32_t toneFilterType = -1;
        float toneFilterCutoff = 20000.0f;
        float toneFilterResonance = 0.707f;
        bool onsetFilterEnabled = false;
        int32_t onsetFilterLength = 100;
        float onsetFilterCutoff = 20000.0f;
    };

    struct FadeRamp
    {
        float step = 0.01f;
        float gain = 1.0f;
        float limit = 0.0f;
        int32_t falling = 0;

        bool finished() const noexcept { return falling != 0 ? gain <= limit : gain >= 1.0f; }
        void restart() noexcept { gain = falling != 0 ? 1.0f : limit; }
    };

    enum RenderState : int32_t
    {
        steady = -1,
        renderRequested = 0,
        fadingOut = 1,
        rendering = 2,
        fadingIn = 3
    };

    static constexpr int32_t countdownIdle = -9999999;

    // An impulse response made ready to play: the normalised working copy at the file's rate
    // (what renders start from), the response at the host rate and each channel's partitions.
    // Never changed once made, so any number of engines may play one.
    struct PreparedResponse
    {
        std::shared_ptr<const juce::AudioBuffer<float>> workingCopy;
        juce::AudioBuffer<float> rendered;
        double fileSampleRate = 44100.0;
        double sampleRate = 44100.0;
        int32_t blockSize = 0;
        int32_t headSize = 256;
        int32_t tailSize = 512;
        std::shared_ptr<const PartitionedResponse> partitions[2];

        bool isPlayable() const noexcept;
        // The same response with its partitions only: all a player needs, but nothing that a
        // render could shape, and no samples to read back.
        std::shared_ptr<const PreparedResponse> partitionsOnly() const;
    };

    // Decodes, normalises (gain <= 0) or scales, resamples and partitions an impulse response,
    // touching no engine: any thread. Null when the image cannot be read or the response is
    // silent. Throws std::bad_alloc when memory runs out.
    static std::shared_ptr<const PreparedResponse> prepareImpulseResponse (const void* data, size_t dataSize,
                                                                           int fadeInSamples, double sampleRate,
                                                                           double blockSize, float gain);
    static std::shared_ptr<const PreparedResponse> prepareImpulseResponse (const juce::AudioBuffer<float>& ir,
                                                                           int fadeInSamples, double fileSampleRate,
                                                                           double sampleRate, double blockSize,
                                                                           float gain);

    ConvolverEngine();
    ~ConvolverEngine() override;

    // gain > 0 scales the IR, gain <= 0 normalises it. The image is read in place: it must stay
    // valid until the next load or the engine's destruction.
    void loadImpulseResponse (const void* data, size_t dataSize, int fadeInSamples, bool applyParameters,
                              double sampleRate, double blockSize, float gain, Parameters parameters);
    void loadImpulseResponse (const void* data, size_t dataSize, int fadeInSamples, double sampleRate, double blockSize,
                              float gain, const Parameters& parameters);

    void setImpulseResponse (const juce::AudioBuffer<float>& impulseResponse, int fadeInSamples, bool applyParameters,
                             double fileSampleRate, double sampleRate, double blockSize, float gain,
                             Parameters parameters);
    void setImpulseResponse (const juce::AudioBuffer<float>& impulseResponse, int fadeInSamples, double fileSampleRate,
                             double sampleRate, double blockSize, float gain, const Parameters& parameters);

    // Plays a prepared response, which other engines may share: only this engine's two
    // convolvers (their input histories and threads) are built. A null or silent response
    // unloads the engine.
    void loadPreparedResponse (std::shared_ptr<const PreparedResponse> response);

    void setParameters (const Parameters& parameters, bool force);
    void storeParameters (const Parameters& parameters);
    void setOnsetFilter (bool force, bool enabled, int length, float cutoff);
    void cancelRendering();
    void markUnloaded() noexcept { loaded.store (false); }

    // Replaces channels 0 and 1 by the wet signal (channels beyond are only cross-faded). Leaves
    // the buffer untouched while nothing is loaded.
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Far tails of the playing convolvers that were not ready in time (that part of the tail was
    // left out rather than waited for).
    int getLateTailCount() const noexcept { return lateTails.load (std::memory_order_relaxed); }

    // Offline rendering: the convolvers wait for late far tails instead of leaving them out. Any thread.
    void setRendersOffline (bool offline) noexcept { rendersOffline.store (offline); }

    // The wet level, reached over 10 ms from the next process() call on. Any thread.
    void setOutputGain (float gain) noexcept { outputGainTarget.store (gain); }

    void timerCallback() override;
    void run() override;

    void renderImpulseResponse();
    void markRenderFinished();

    void convertSampleRate (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                            double fromRate, double toRate);

    // Holds off loads and renders the way a running load does (they give up after their bounded
    // wait), for a client that edits what the engine reads.
    bool tryHoldBusy() noexcept
    {
        bool expected = false;
        return busy.compare_exchange_strong (expected, true);
    }
    void releaseBusy() noexcept { busy.store (false); }

    //==============================================================================
    bool isLoaded() const noexcept { return loaded.load(); }
    bool isReady() const noexcept { return ready.load(); }
    bool isBusy() const noexcept { return busy.load(); }
    int32_t getRenderState() const noexcept { return renderState.load(); }
    int32_t getRenderCountdown() const noexcept { return renderCountdown.load(); }
    double getRenderProgress() const noexcept { return renderProgress.load(); }
    int getHeadSize() const noexcept { return headSize; }
    int getTailSize() const noexcept { return tailSize; }
    int getWetBufferLength() const noexcept { return wetBufferLength; }
    int getOutputGainLength() const noexcept { return (int)std::floor (0.01 * sampleRate.load()); }
    int getNumChannels() const noexcept { return numChannels; }
    // The IR at the host rate that the convolvers run; read it only while nothing loads or renders.
    const juce::AudioBuffer<float>& getRenderedImpulseResponse() const noexcept
    {
        return playing != nullptr ? playing->rendered : emptyResponse;
    }
    // The response the convolvers play, shared with whoever else holds it.
    std::shared_ptr<const PreparedResponse> getPlayingResponse() const noexcept { return playing; }
    Parameters getParameters()
    {
        const std::lock_guard<std::mutex> lock (parametersLock);
        return parameters;
    }

private:
    // What the audio thread plays: two convolvers around one prepared response, with the wet
    // scratch buffer sized for the response's block size.
    struct Kernel
    {
        Kernel (std::shared_ptr<const PreparedResponse> response, uint64_t generation, bool fromLoad);

        std::shared_ptr<const PreparedResponse> response;
        Convolver left, right;
        juce::AudioBuffer<float> wet;
        const uint64_t generation;
        const bool fromLoad; // a load starts the fades and the output gain afresh; a render does not
    };

    // Marks the audio thread as inside process() (an odd count) for the swaps' grace period.
    struct AudioPass
    {
        explicit AudioPass (std::atomic<uint64_t>& e) noexcept : epoch (e) { epoch.fetch_add (1); }
        ~AudioPass() { epoch.fetch_add (1, std::memory_order_release); }
        std::atomic<uint64_t>& epoch;
    };

    // Tries to take busy, waiting up to 15 times 110 ms while another load or render holds it.
    bool takeBusy();
    void waitWhileBusy();
    void setImpulseResponseHoldingBusy (const juce::AudioBuffer<float>& impulseResponse, int fadeInSamples,
                                        double fileSampleRate, double sampleRate, double blockSize, float gain,
                                        const Parameters& parameters);
    void useSizesOf (const PreparedResponse& response);
    // Prepares a response off the lock and loads it; running out of memory leaves the engine unloaded.
    template <typename Prepare> void prepareAndLoad (Prepare&& prepare);
    void renderHoldingBusy();
    bool renderShouldStop() const;
    // Builds convolvers for the response and swaps them in; false when it has nothing to play.
    bool buildConvolvers (std::shared_ptr<const PreparedResponse> response, bool fromLoad);
    // Swaps the audio thread's kernel and deletes the one it replaces once no process() call
    // can still be reading it.
    void install (std::unique_ptr<Kernel> next);
    void adopt (const Kernel& k) noexcept;
    void armRenderCountdown (float speed);
    void startRenderThreadIfNeeded();
    void stopRenderInProgress (int timeoutMs);
    void abandonAfterFailure (bool holdsBusy) noexcept;
    void storeFades (const Parameters& p);
    void processChunk (Kernel& k, juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    // Sends the change message that the audio thread's discard step asks for, on the message thread.
    struct DiscardNotifier : juce::Timer
    {
        explicit DiscardNotifier (ConvolverEngine& e) : engine (e) {}
        void timerCallback() override;
        ConvolverEngine& engine;
    };

    std::atomic<int32_t> resetPending{0};
    std::atomic<int32_t> renderCountdown{countdownIdle};
    std::atomic<int32_t> renderState{steady};
    std::atomic<double> renderProgress{10.0};
    double renderMilliseconds = 0.0;
    double renderStartTime = 0.0;
    FadeRamp fadeInRamp;
    FadeRamp fadeOutRamp;
    std::atomic<double> sampleRate{44100.0};
    double fileSampleRate = 44100.0;
    int32_t blockSize = 0;
    int32_t numChannels = 0;
    int32_t numSamples = 0;
    int32_t headSize = 256;
    int32_t tailSize = 512;
    int32_t wetBufferLength = 4096;
    LinearRamp outputGain;
    std::atomic<float> outputGainTarget{1.0f};
    std::atomic<bool> loaded{false};
    std::atomic<bool> ready{false};
    std::atomic<bool> changePending{true};
    // The last loaded response, which renders shape, and the one the convolvers play.
    std::shared_ptr<const PreparedResponse> source;
    std::shared_ptr<const PreparedResponse> playing;
    juce::AudioBuffer<float> emptyResponse;
    juce::LagrangeInterpolator leftInterpolator;
    juce::LagrangeInterpolator rightInterpolator;
    FadeParameters fades;
    SmoothedStateVariableFilter toneFilters[2];
    SmoothedStateVariableFilter onsetFilter;
    Parameters parameters;
    std::mutex parametersLock; // setters on the message thread against the render thread's copy
    std::atomic<int32_t> timerTicks{0};
    std::atomic<bool> busy{false};

    std::atomic<Kernel*> kernel{nullptr};
    std::atomic<uint64_t> audioEpoch{0};
    std::mutex installLock;
    uint64_t nextGeneration = 1;                   // under installLock
    uint64_t adoptedGeneration = 0;                // the audio thread's
    std::vector<std::unique_ptr<Kernel>> stranded; // kernels an audio pass held past the grace period
    std::atomic<int> lateTails{0};
    std::atomic<bool> rendersOffline{false};

    // The render thread is started on the message thread when a render is armed and then sleeps
    // between renders; the audio thread requests one with a post that never blocks.
    details::Semaphore renderRequest;
    std::atomic<bool> renderInProgress{false};
    std::atomic<bool> renderAbort{false};
    std::atomic<bool> discardNoticePending{false};
    DiscardNotifier discardNotifier{*this};
};

} // namespace strata
