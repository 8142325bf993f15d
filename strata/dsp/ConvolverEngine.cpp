/*
 * Turns an impulse response, decoded from an in-memory audio file or passed as a buffer, into
 * head/tail partitions that the audio thread convolves with, and reshapes it when its parameters
 * change. Loads build a working copy (gain or normalised, onset ramp), resample it to the host
 * rate, partition it and install a Kernel; process() adopts each new kernel by its generation
 * number. A parameter change arms a sample countdown in process(); when it runs out the audio
 * thread fades out, wakes the render thread, and fades back in once the reshaped kernel is ready.
 * The busy flag keeps loads and renders from overlapping, and install() frees a replaced kernel
 * only after any audio pass that may still read it has ended.
 */
#include "strata/dsp/ConvolverEngine.h"

#include "strata/dsp/SampleRate.h"
#include "strata/services/ThreadPriority.h"

#include <cmath>

namespace strata
{

namespace
{
// takeBusy makes busyTries + 1 attempts with a wait between each, so it gives up after about 15 ×
// 110 ms ≈ 1.65 s; waitWhileBusy waits at most as long.
constexpr int busyTries = 15;
constexpr int busyWaitMs = 110;

void sleepUntilNextTry()
{
    // Blocks the calling thread until the millisecond counter has moved busyWaitMs past now.
    juce::Time::waitForMillisecondCounter (juce::Time::getMillisecondCounter() + busyWaitMs);
}

// Gives the smallest power of two at or above block, capped at 2^20; a negative block gives 128
// and a block of 0 or 1 gives 1. Example: 480 gives 512.
int headSizeFor (int block) noexcept
{
    if (block < 0)
        return 128;
    int size = 1;
    while (size < block && size < (1 << 20))
        size <<= 1;
    return size;
}

bool sameParameters (const ConvolverEngine::Parameters& a, const ConvolverEngine::Parameters& b) noexcept
{
    // Floats are compared exactly. Settings of a disabled filter compare equal whatever their
    // values, so editing them while it is off starts no render.
    const bool floatsEqual = a.gain == b.gain && a.speed == b.speed && a.start == b.start && a.end == b.end &&
                             a.fadeIn == b.fadeIn && a.fadeInCurve == b.fadeInCurve && a.fadeOut == b.fadeOut &&
                             a.fadeOutCurve == b.fadeOutCurve;
    const bool toneEqual = (!a.toneFilterEnabled && !b.toneFilterEnabled) ||
                           (a.toneFilterEnabled && b.toneFilterEnabled && a.toneFilterType == b.toneFilterType &&
                            a.toneFilterCutoff == b.toneFilterCutoff && a.toneFilterResonance == b.toneFilterResonance);
    const bool onsetEqual = (!a.onsetFilterEnabled && !b.onsetFilterEnabled) ||
                            (a.onsetFilterEnabled && b.onsetFilterEnabled &&
                             a.onsetFilterLength == b.onsetFilterLength && a.onsetFilterCutoff == b.onsetFilterCutoff);
    return floatsEqual && a.reverse == b.reverse && a.invert == b.invert && toneEqual && onsetEqual;
}

void normalise (juce::AudioBuffer<float>& ir)
{
    auto energy = [&ir] (int ch)
    {
        double e = 0.0;
        const float* d = ir.getReadPointer (ch);
        for (int i = 0; i < ir.getNumSamples(); ++i)
            e += (double)d[i] * (double)d[i];
        return e;
    };

    // Scaling by 1 / sqrt(energy) gives a channel unit energy. With two channels the smaller gain
    // wins and is applied to both, so the louder channel reaches unit energy and the balance is
    // kept. Example: energies 4 and 16 give 0.5 and 0.25; 0.25 is used.
    double g = 1.0 / std::sqrt (energy (0));
    if (ir.getNumChannels() >= 2)
        g = std::min (1.0 / std::sqrt (energy (1)), g);
    // A silent channel gives infinity, which ends at the 2.0 ceiling; a NaN from non-finite
    // samples is also set to 2.0.
    g = juce::jlimit (0.005, 2.0, std::isnan (g) ? 2.0 : g);
    ir.applyGain ((float)g);
}
// Resamples channels 0 and 1 of source into destination (further channels stay zero) and scales
// by the rate ratio, which keeps the convolution's level independent of the rate.
void resample (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double fromRate,
               double toRate, int channelsToConvert, juce::LagrangeInterpolator& left,
               juce::LagrangeInterpolator& right)
{
    // Equal rates, or an unusable rate on either side, copy every channel as is, with no rate
    // scaling.
    if (std::abs (fromRate - toRate) < 1.0e-6 || !isUsableSampleRate (fromRate) || !isUsableSampleRate (toRate))
    {
        destination.makeCopyOf (source);
        return;
    }

    const double ratio = fromRate / toRate;
    const int sourceLength = source.getNumSamples();
    // Example: 1000 samples from 48000 to 44100 Hz give a ratio of about 1.088 and ceil(918.75) =
    // 919 output samples.
    const int length = (int)std::ceil ((double)sourceLength / ratio);
    destination.setSize (source.getNumChannels(), length);
    destination.clear();

    // Past the end of the source the interpolators read zeros.
    if (source.getNumChannels() >= 1 && length > 0)
    {
        left.reset();
        left.process (ratio, source.getReadPointer (0), destination.getWritePointer (0), length, sourceLength, 0);
    }
    // Channel 1 is converted only when both the caller's channel count and the source reach two.
    if (std::min (channelsToConvert, source.getNumChannels()) >= 2 && length > 0)
    {
        right.reset();
        right.process (ratio, source.getReadPointer (1), destination.getWritePointer (1), length, sourceLength, 0);
    }

    destination.applyGain ((float)ratio);
}

// The response as renders start from it: channels 0 and 1 copied (further ones stay zero), scaled
// by gain > 0 or normalised, with an onset ramp over its first fadeInSamples samples.
std::shared_ptr<const juce::AudioBuffer<float>> makeWorkingCopy (const juce::AudioBuffer<float>& ir, int fadeInSamples,
                                                                 float gain)
{
    const int channels = ir.getNumChannels();
    const int length = ir.getNumSamples();
    auto working = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    working->clear();
    for (int ch = 0; ch < std::min (2, channels); ++ch)
        working->copyFrom (ch, 0, ir, ch, 0, length);

    if (channels > 0 && length > 0)
    {
        // A gain of zero or less selects normalisation; an empty buffer gets neither.
        if (gain > 0.0f)
            working->applyGain (gain);
        else
            normalise (*working);
    }

    // A fadeInSamples of zero or less gives no ramp; one longer than the response leaves the ramp
    // short of 1 at the end. Example: fadeInSamples 4 scales the first samples by 0, 0.25, 0.5 and
    // 0.75.
    const int onset = std::min (fadeInSamples, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int j = 0; j < onset; ++j)
            working->getWritePointer (ch)[j] *= (float)j / (float)fadeInSamples;
    return working;
}

// Decodes an audio-file image, read in place; false when no registered format reads it.
bool decode (const void* data, size_t dataSize, juce::AudioBuffer<float>& decoded, double& fileRate)
{
    if (data == nullptr || dataSize == 0)
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The stream wraps the caller's bytes without copying them, so they must stay valid until this
    // call returns.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, dataSize, false)));
    if (reader == nullptr || reader->numChannels < 1)
        return false;

    // A header may claim more frames than the image holds; never size buffers beyond that.
    const auto bitsPerFrame = (juce::int64)std::max (1u, reader->bitsPerSample) * (juce::int64)reader->numChannels;
    // Example: 16-bit stereo is 32 bits a frame, so a 1000-byte image allows at most 250 frames
    // whatever the header claims. A bitsPerSample of 0 counts as 1 so the division stays defined.
    const auto framesInImage = (juce::int64)dataSize * 8 / bitsPerFrame;
    const auto length =
        (int)juce::jlimit ((juce::int64)0, std::min (framesInImage, (juce::int64)std::numeric_limits<int>::max()),
                           reader->lengthInSamples);

    // A readable header with no frames still returns true, leaving decoded empty.
    decoded.setSize ((int)reader->numChannels, length);
    decoded.clear();
    if (length > 0)
        reader->read (&decoded, 0, length, 0, true, true);
    fileRate = reader->sampleRate;
    return true;
}

struct Sizes
{
    // Block, head-partition and tail-partition lengths in samples.
    int32_t block, head, tail;
};

// The tail block is never shorter than this.
constexpr int32_t tailMinimum = 8192;

Sizes sizesFor (double blockSize) noexcept
{
    // Non-finite block sizes become 0; others are clamped to ±1e6 before the cast. Example: block
    // 512 gives head 512 and tail 8192; block 8192 gives head 8192 and tail 16384.
    const auto block = std::isfinite (blockSize) ? (int32_t)juce::jlimit (-1.0e6, 1.0e6, blockSize) : 0;
    const auto head = headSizeFor (block);
    return {block, head, std::max (tailMinimum, 2 * head)};
}

constexpr int minimumWetLength = 4096;

// A response with its working copy and sizes, not yet brought to the host rate.
std::shared_ptr<ConvolverEngine::PreparedResponse> makeWorkingResponse (const juce::AudioBuffer<float>& ir,
                                                                        int fadeInSamples, double fileRate, double rate,
                                                                        double blockSize, float gain)
{
    auto prepared = std::make_shared<ConvolverEngine::PreparedResponse>();
    // An unusable host rate falls back to defaultSampleRate; an unusable file rate takes the host
    // rate, which makes the later resample a plain copy.
    if (!isUsableSampleRate (rate))
        rate = defaultSampleRate;
    if (!isUsableSampleRate (fileRate))
        fileRate = rate;
    const auto sizes = sizesFor (blockSize);
    prepared->fileSampleRate = fileRate;
    prepared->sampleRate = rate;
    prepared->blockSize = sizes.block;
    prepared->headSize = sizes.head;
    prepared->tailSize = sizes.tail;
    prepared->workingCopy = makeWorkingCopy (ir, fadeInSamples, gain);
    return prepared;
}

// Splits the response at the host rate for each channel's convolver (a mono one plays in both).
void partition (ConvolverEngine::PreparedResponse& prepared)
{
    const auto& rendered = prepared.rendered;
    const int channels = rendered.getNumChannels();
    // Channel min(ch, channels - 1) lets a mono response feed both partitions from channel 0. With
    // no channels both stay null and isPlayable() is false.
    for (int ch = 0; ch < 2; ++ch)
        prepared.partitions[ch] =
            channels > 0 ? PartitionedResponse::create (prepared.headSize, prepared.tailSize,
                                                        rendered.getReadPointer (std::min (ch, channels - 1)),
                                                        rendered.getNumSamples())
                         : nullptr;
}
} // namespace

//==============================================================================
bool ConvolverEngine::PreparedResponse::isPlayable() const noexcept
{
    // Both partitions must exist and hold samples; a mono response passes because partition()
    // fills both.
    return partitions[0] != nullptr && partitions[1] != nullptr && partitions[0]->impulseLength > 0 &&
           partitions[1]->impulseLength > 0;
}

std::shared_ptr<const ConvolverEngine::PreparedResponse> ConvolverEngine::PreparedResponse::partitionsOnly() const
{
    // Shares the partitions and keeps rates and sizes but carries neither workingCopy nor
    // rendered. A render started from such a response finds no samples and finishes at once.
    auto lean = std::make_shared<PreparedResponse>();
    lean->fileSampleRate = fileSampleRate;
    lean->sampleRate = sampleRate;
    lean->blockSize = blockSize;
    lean->headSize = headSize;
    lean->tailSize = tailSize;
    lean->partitions[0] = partitions[0];
    lean->partitions[1] = partitions[1];
    return lean;
}

std::shared_ptr<const ConvolverEngine::PreparedResponse>
ConvolverEngine::prepareImpulseResponse (const void* data, size_t dataSize, int fadeInSamples, double newSampleRate,
                                         double newBlockSize, float gain)
{
    juce::AudioBuffer<float> decoded;
    double fileRate = 0.0;
    // Undecodable data gives nullptr, which loadPreparedResponse treats as an unload.
    if (!decode (data, dataSize, decoded, fileRate))
        return nullptr;

    return prepareImpulseResponse (decoded, fadeInSamples, fileRate, newSampleRate, newBlockSize, gain);
}

std::shared_ptr<const ConvolverEngine::PreparedResponse>
ConvolverEngine::prepareImpulseResponse (const juce::AudioBuffer<float>& ir, int fadeInSamples,
                                         double newFileSampleRate, double newSampleRate, double newBlockSize,
                                         float gain)
{
    auto prepared = makeWorkingResponse (ir, fadeInSamples, newFileSampleRate, newSampleRate, newBlockSize, gain);
    // Local interpolators keep this path off the engine's leftInterpolator and rightInterpolator,
    // which renders use through convertSampleRate.
    juce::LagrangeInterpolator left, right;
    resample (*prepared->workingCopy, prepared->rendered, prepared->fileSampleRate, prepared->sampleRate,
              ir.getNumChannels(), left, right);
    partition (*prepared);
    return prepared;
}

//==============================================================================
ConvolverEngine::Kernel::Kernel (std::shared_ptr<const PreparedResponse> r, uint64_t g, bool load)
    : response (std::move (r)), wet (2, std::max (minimumWetLength, response->blockSize + 1)), generation (g),
      fromLoad (load)
{
    // The wet buffer spans at least minimumWetLength samples, and process() splits longer blocks
    // to fit it. The convolvers are initialised only for a playable response.
    wet.clear();
    if (response->isPlayable())
    {
        left.init (response->partitions[0]);
        right.init (response->partitions[1]);
    }
}

ConvolverEngine::ConvolverEngine() : juce::Thread ("ConvolverEngineParameters")
{
    // Unity without a ramp, so the first block is not faded in by gain smoothing.
    outputGain.setValueWithoutRamp (1.0f);
    leftInterpolator.reset();
    rightInterpolator.reset();
}

ConvolverEngine::~ConvolverEngine()
{
    // Timers stop first so no callback starts a render; posting renderRequest wakes run() from its
    // wait so it can see the exit flag before stopThread's 3 s limit; the kernel is deleted only
    // after the thread is gone.
    discardNotifier.stopTimer();
    stopTimer();
    signalThreadShouldExit();
    renderRequest.post();
    stopThread (3000);
    delete kernel.exchange (nullptr);
}

//==============================================================================
bool ConvolverEngine::takeBusy()
{
    for (int tries = 0;; ++tries)
    {
        bool expected = false;
        // Only the caller that flips busy from false to true owns it.
        if (busy.compare_exchange_strong (expected, true))
            return true;
        if (tries == busyTries)
            return false;
        sleepUntilNextTry();
    }
}

void ConvolverEngine::waitWhileBusy()
{
    // Returns without taking busy, possibly while it is still held.
    for (int tries = 0; tries < busyTries && busy.load(); ++tries)
        sleepUntilNextTry();
}

void ConvolverEngine::abandonAfterFailure (bool holdsBusy) noexcept
{
    // Memory ran out half-way: the engine stops convolving (audio passes untouched) until the
    // next successful load, and nothing is left holding busy.
    loaded.store (false);
    ready.store (false);
    // 10.0 is the value every finishing path stores in renderProgress.
    renderProgress.store (10.0);
    if (holdsBusy)
        busy.store (false);
}

//==============================================================================
void ConvolverEngine::install (std::unique_ptr<Kernel> next)
{
    // The lock serialises kernel swaps, generation numbering in buildConvolvers and the stranded
    // list.
    const std::lock_guard<std::mutex> lock (installLock);
    std::unique_ptr<Kernel> previous (kernel.exchange (next.release()));
    if (previous == nullptr)
        return;

    // A process() call that began before the swap may still be reading the previous kernel; one
    // that begins after it reads the new one. An odd count means the audio thread is inside.
    const auto pass = audioEpoch.load();
    // Any change of the count means the pass that could hold previous has returned; the wait is
    // capped at 2 s.
    if ((pass & 1) != 0)
    {
        const auto until = juce::Time::getMillisecondCounter() + 2000;
        while (audioEpoch.load (std::memory_order_acquire) == pass && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep (1);
        if (audioEpoch.load (std::memory_order_acquire) == pass)
        {
            // An audio pass that takes seconds is stuck; keep its kernel rather than free it.
            stranded.push_back (std::move (previous));
            return;
        }
    }
    // With an even count no pass is running, and any later pass loads the new pointer, so previous
    // can be freed now.
    previous.reset();
}

void ConvolverEngine::useSizesOf (const PreparedResponse& r)
{
    sampleRate.store (r.sampleRate);
    fileSampleRate = r.fileSampleRate;
    blockSize = r.blockSize;
    headSize = r.headSize;
    tailSize = r.tailSize;
    // Same length as each Kernel's wet buffer.
    wetBufferLength = std::max (minimumWetLength, blockSize + 1);
    // A partitionsOnly response has no working copy, so numChannels and numSamples keep their
    // earlier values.
    if (r.workingCopy != nullptr)
    {
        numChannels = r.workingCopy->getNumChannels();
        numSamples = r.workingCopy->getNumSamples();
    }
}

bool ConvolverEngine::buildConvolvers (std::shared_ptr<const PreparedResponse> response, bool fromLoad)
{
    renderProgress.store (7.0);
    const bool playable = response->isPlayable();
    uint64_t generation = 0;
    {
        const std::lock_guard<std::mutex> lock (installLock);
        // process() compares this number with adoptedGeneration, so adopt runs once per installed
        // kernel.
        generation = nextGeneration++;
    }
    auto next = std::make_unique<Kernel> (response, generation, fromLoad);
    renderProgress.store (8.0);

    // A render that came out silent still replaces the convolvers: it fades in to silence.
    playing = std::move (response);
    install (std::move (next));
    return playable;
}

void ConvolverEngine::loadPreparedResponse (std::shared_ptr<const PreparedResponse> response)
{
    // A load that cannot take busy within about 1.65 s is dropped without notice.
    if (!takeBusy())
        return;

    try
    {
        if (response == nullptr || !response->isPlayable())
        {
            // Nothing to play: the engine unloads and lets its convolvers go.
            loaded.store (false);
            // With a null kernel process() returns before convolving.
            install (nullptr);
            playing.reset();
            if (response != nullptr)
            {
                // As source, the response's working copy, if it has one, is what a later render
                // starts from.
                source = response;
                useSizesOf (*response);
            }
            busy.store (false);
            renderProgress.store (10.0);
            return;
        }

        renderProgress.store (2.0);
        source = response;
        useSizesOf (*response);
        // steady, so a state machine left mid-fade does not carry on over the new kernel.
        renderState.store (steady);
        renderProgress.store (6.0);
        // fromLoad true makes process() reset the output gain and both fades through adopt.
        buildConvolvers (std::move (response), true);
        busy.store (false);
        loaded.store (true);
        ready.store (true);
        sendChangeMessage();
        renderProgress.store (10.0);
    }
    catch (...)
    {
        abandonAfterFailure (true);
    }
}

template <typename Prepare> void ConvolverEngine::prepareAndLoad (Prepare&& prepare)
{
    std::shared_ptr<const PreparedResponse> prepared;
    try
    {
        // Preparation runs before busy is taken, so a failure here has no busy to release.
        prepared = prepare();
    }
    catch (...)
    {
        abandonAfterFailure (false);
        return;
    }
    // A null result unloads the engine.
    loadPreparedResponse (std::move (prepared));
}

void ConvolverEngine::loadImpulseResponse (const void* data, size_t dataSize, int fadeInSamples, bool applyParameters,
                                           double newSampleRate, double newBlockSize, float gain,
                                           Parameters newParameters)
{
    // A busy engine is waited on once; if it is still busy afterwards the load is dropped.
    if (busy.load())
        waitWhileBusy();
    if (busy.load())
        return;

    if (applyParameters)
    {
        // The response is shaped by a render; only its working copy is needed here.
        juce::AudioBuffer<float> decoded;
        double rate = 0.0;
        try
        {
            if (!decode (data, dataSize, decoded, rate))
            {
                // Unreadable data unloads the engine.
                loadPreparedResponse (nullptr);
                return;
            }
        }
        catch (...)
        {
            abandonAfterFailure (false);
            return;
        }
        // Only the decoded samples go on; resampling and partitioning happen in the render that
        // applies the parameters.
        setImpulseResponse (decoded, fadeInSamples, true, rate, newSampleRate, newBlockSize, gain, newParameters);
        return;
    }

    // Without applyParameters the response is prepared and loaded as is, and the stored parameters
    // are left alone.
    prepareAndLoad (
        [&] { return prepareImpulseResponse (data, dataSize, fadeInSamples, newSampleRate, newBlockSize, gain); });
}

void ConvolverEngine::loadImpulseResponse (const void* data, size_t dataSize, int fadeInSamples, double newSampleRate,
                                           double newBlockSize, float gain, const Parameters& newParameters)
{
    loadImpulseResponse (data, dataSize, fadeInSamples, true, newSampleRate, newBlockSize, gain, newParameters);
}

void ConvolverEngine::setImpulseResponse (const juce::AudioBuffer<float>& ir, int fadeInSamples, bool applyParameters,
                                          double newFileSampleRate, double newSampleRate, double newBlockSize,
                                          float gain, Parameters newParameters)
{
    if (!applyParameters)
    {
        prepareAndLoad (
            [&] {
                return prepareImpulseResponse (ir, fadeInSamples, newFileSampleRate, newSampleRate, newBlockSize, gain);
            });
        return;
    }

    if (!takeBusy())
        return;

    try
    {
        setImpulseResponseHoldingBusy (ir, fadeInSamples, newFileSampleRate, newSampleRate, newBlockSize, gain,
                                       newParameters);
    }
    catch (...)
    {
        // setImpulseResponseHoldingBusy clears busy before it renders, so a failure may arrive
        // with busy already released; the current flag decides.
        abandonAfterFailure (busy.load());
    }
}

void ConvolverEngine::setImpulseResponse (const juce::AudioBuffer<float>& ir, int fadeInSamples,
                                          double newFileSampleRate, double newSampleRate, double newBlockSize,
                                          float gain, const Parameters& newParameters)
{
    setImpulseResponse (ir, fadeInSamples, true, newFileSampleRate, newSampleRate, newBlockSize, gain, newParameters);
}

void ConvolverEngine::setImpulseResponseHoldingBusy (const juce::AudioBuffer<float>& ir, int fadeInSamples,
                                                     double newFileSampleRate, double newSampleRate,
                                                     double newBlockSize, float gain, const Parameters& newParameters)
{
    // Only the working copy is made here: the render resamples and partitions the shaped response.
    renderProgress.store (0.5);
    // rendered stays empty and no partitions are made, so loaded is set only when the render
    // succeeds.
    auto prepared = makeWorkingResponse (ir, fadeInSamples, newFileSampleRate, newSampleRate, newBlockSize, gain);
    renderState.store (steady);
    source = prepared;
    useSizesOf (*prepared);
    renderProgress.store (5.0);

    {
        const std::lock_guard<std::mutex> lock (parametersLock);
        parameters = newParameters;
    }
    storeFades (newParameters);
    // Released first because renderImpulseResponse takes busy itself.
    busy.store (false);
    // A background render is asked to stop and given 400 ms; the render then runs on the calling
    // thread, where renderShouldStop is always false, so it runs to its end.
    stopRenderInProgress (400);
    renderImpulseResponse();
}

void ConvolverEngine::storeFades (const Parameters& p)
{
    // Negative fade values are the "unset" marks of a fresh parameter set: no fade.
    fades.set (p.fadeIn < 0.0f ? 0.0f : p.fadeIn, p.fadeInCurve < 0.0f ? 0.5f : p.fadeInCurve,
               p.fadeOut < 0.0f ? 1.0f : p.fadeOut, p.fadeOutCurve < 0.0f ? 0.5f : p.fadeOutCurve, 80.0f);
}

//==============================================================================
void ConvolverEngine::convertSampleRate (const juce::AudioBuffer<float>& sourceBuffer,
                                         juce::AudioBuffer<float>& destination, double fromRate, double toRate)
{
    // The channel count comes from the working copy through useSizesOf.
    resample (sourceBuffer, destination, fromRate, toRate, numChannels, leftInterpolator, rightInterpolator);
}

//==============================================================================
void ConvolverEngine::setParameters (const Parameters& p, bool force)
{
    // Ignored until a response is loaded.
    if (!loaded.load())
        return;

    {
        const std::lock_guard<std::mutex> lock (parametersLock);
        // A repeat of the stored parameters starts nothing, but reports a change accepted earlier
        // once through sendChangeMessage.
        if (!force && sameParameters (p, parameters))
        {
            if (changePending.exchange (false))
                sendChangeMessage();
            return;
        }
        parameters = p;
    }

    // No render starts here; process() requests it when the countdown armed below runs out.
    changePending.store (true);
    storeFades (p);
    armRenderCountdown (p.speed);
}

void ConvolverEngine::storeParameters (const Parameters& p)
{
    {
        const std::lock_guard<std::mutex> lock (parametersLock);
        parameters = p;
    }
    storeFades (p);
}

void ConvolverEngine::setOnsetFilter (bool force, bool enabled, int length, float cutoff)
{
    if (!loaded.load())
        return;

    float speed = 0.0f;
    {
        const std::lock_guard<std::mutex> lock (parametersLock);
        const bool unchanged =
            !force && ((!enabled && !parameters.onsetFilterEnabled) ||
                       (enabled && parameters.onsetFilterEnabled && parameters.onsetFilterLength == length &&
                        parameters.onsetFilterCutoff == cutoff));
        if (unchanged)
        {
            if (changePending.exchange (false))
                sendChangeMessage();
            return;
        }

        parameters.onsetFilterCutoff = cutoff;
        parameters.onsetFilterEnabled = enabled;
        parameters.onsetFilterLength = length;
        // Speed is read under the lock because the countdown length depends on it.
        speed = parameters.speed;
    }
    changePending.store (true);
    armRenderCountdown (speed);
}

void ConvolverEngine::armRenderCountdown (float speed)
{
    // Lengths are in samples. Example at 48000 Hz: 768 for speeds in [0, 0.5), 480 otherwise; a
    // render already running adds 24000.
    int32_t countdown = speed < 0.5f && speed >= 0.0f ? (int32_t)(sampleRate * 0.016) : (int32_t)(sampleRate * 0.01);
    if (renderInProgress.load())
        countdown += (int32_t)(0.5 * sampleRate);
    renderCountdown.store (countdown);
    startRenderThreadIfNeeded();
}

void ConvolverEngine::startRenderThreadIfNeeded()
{
    // A running thread is left as is.
    if (!isThreadRunning())
        startWithRealtimePriority (*this);
}

void ConvolverEngine::stopRenderInProgress (int timeoutMs)
{
    if (!renderInProgress.load())
        return;
    // renderAbort stays set here; run() clears it once the render returns. On timeout this returns
    // while the render may still run.
    renderAbort.store (true);
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (renderInProgress.load() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (1);
}

void ConvolverEngine::cancelRendering()
{
    if (!loaded.load())
        return;

    // Cleared first so process() stops convolving at its next check.
    loaded.store (false);
    waitWhileBusy();
    stopRenderInProgress (1000);
    // The audio thread consumes this at its next call, clearing loaded and ready and flagging
    // discardNoticePending.
    resetPending.store (1);
    install (nullptr);
    playing.reset();
    // Polls every 10 ms for the audio thread's acknowledgement.
    discardNotifier.startTimer (10);
}

void ConvolverEngine::DiscardNotifier::timerCallback()
{
    // Keeps polling until process() has seen the reset; only then is the change reported.
    if (engine.discardNoticePending.exchange (false))
    {
        stopTimer();
        engine.sendChangeMessage();
    }
}

void ConvolverEngine::timerCallback()
{
    // The first two ticks are only counted.
    if (timerTicks.load() < 2)
    {
        timerTicks.fetch_add (1);
        return;
    }

    int32_t expected = steady;
    // Only a steady engine is moved to renderRequested; otherwise the count is set to 3 so each
    // later tick tries again.
    if (renderState.compare_exchange_strong (expected, renderRequested))
    {
        startRenderThreadIfNeeded();
        stopTimer();
        timerTicks.fetch_add (1);
    }
    else
        timerTicks.store (3);
}

//==============================================================================
void ConvolverEngine::run()
{
    while (!threadShouldExit())
    {
        // Sleeps until process() or the destructor posts.
        renderRequest.wait();
        if (threadShouldExit())
            break;

        // process() sets renderInProgress before posting; a post without it, as from the
        // destructor, renders nothing.
        if (renderInProgress.load())
            renderImpulseResponse();

        renderAbort.store (false);
        // Clearing both lets process() leave its rendering state once ready is also true.
        renderInProgress.store (false);
    }
}

bool ConvolverEngine::renderShouldStop() const
{
    // A render on any other thread is never interrupted.
    return juce::Thread::getCurrentThreadId() == getThreadId() && (threadShouldExit() || renderAbort.load());
}

void ConvolverEngine::markRenderFinished()
{
    // ready lets process() fade back in; busy is released and the time taken recorded.
    ready.store (true);
    busy.store (false);
    renderProgress.store (10.0);
    renderMilliseconds = juce::Time::getMillisecondCounterHiRes() - renderStartTime;
}

void ConvolverEngine::renderImpulseResponse()
{
    renderProgress.store (0.5);
    renderStartTime = juce::Time::getMillisecondCounterHiRes();

    if (renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    if (!takeBusy())
    {
        // Whoever holds busy keeps it: only the audio thread's fade-in is released.
        ready.store (true);
        renderProgress.store (10.0);
        renderMilliseconds = juce::Time::getMillisecondCounterHiRes() - renderStartTime;
        return;
    }

    // While ready is false processChunk writes silence.
    ready.store (false);

    try
    {
        renderHoldingBusy();
    }
    catch (...)
    {
        abandonAfterFailure (true);
    }
}

void ConvolverEngine::renderHoldingBusy()
{
    const Parameters p = getParameters();
    // Negative values are unset marks: gain 1, speed 0.5 (no resampling), start 0, end 1.
    const float gain = p.gain < 0.0f ? 1.0f : p.gain;
    // Speeds of 1.5 and above give no valid ratio; the range is 0 to 1.
    const float speed = p.speed < 0.0f ? 0.5f : std::min (p.speed, 1.0f);
    float start = std::max (0.0f, p.start);
    float end = p.end < 0.0f ? 1.0f : p.end;

    // A static empty buffer gives the reference something to bind to when there is no working
    // copy.
    static const juce::AudioBuffer<float> nothing;
    // The local copy of source keeps its working copy alive even if a load replaces source
    // meanwhile.
    const auto from = source;
    const auto& impulseResponse = from != nullptr && from->workingCopy != nullptr ? *from->workingCopy : nothing;
    const int N = impulseResponse.getNumSamples();
    const int channels = impulseResponse.getNumChannels();
    if (N == 0 || channels == 0 || renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    if (!std::isfinite (start))
        start = 0.0f;
    if (!std::isfinite (end))
        end = 1.0f;

    // start and end are fractions of the response and are forced into an order with start below
    // end.
    if (start >= 1.0f)
    {
        start = 0.99999f;
        if (end <= 0.0f)
            end = 1.0f;
    }
    else if (end <= 0.0f)
        end = 0.00001f;
    if (start >= end)
        end = start + 0.00001f;

    // Example: N = 1000, start 0.25, end 0.75 give first 250, last 750 and len 500.
    const int first = std::min ((int)(start * (float)N), N);
    const int last = std::min ((int)((float)N * end), N);
    int len = last - first;
    // Example: start = end = 0.5 with N = 1000 gives end 0.50001, so first and last are both 500
    // and len becomes 64.
    if (len <= 0)
        len = N > 64 ? 64 : 1;

    juce::AudioBuffer<float> window (channels, len);
    window.clear();
    // The minimum window may reach past the end; only samples that exist are copied.
    const int available = std::max (0, std::min (len, N - first));
    if (!impulseResponse.hasBeenCleared())
        for (int ch = 0; ch < std::min (2, channels); ++ch)
            window.copyFrom (ch, 0, impulseResponse, ch, first, available);
    renderProgress.store (1.0);
    if (renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    if (p.onsetFilterEnabled)
    {
        onsetFilter.setSampleRate (sampleRate);
        onsetFilter.reset (false);
        onsetFilter.setCutoffImmediately (false, p.onsetFilterCutoff);
        onsetFilter.updateCoefficients();
        // Only the first onsetLength samples, at most len, are filtered; the filter state is reset
        // each render.
        const int onsetLength = juce::jlimit (0, len, p.onsetFilterLength);
        for (int i = 0; i < onsetLength; ++i)
        {
            window.getWritePointer (0)[i] = onsetFilter.processSampleWithoutRamps (window.getSample (0, i), 0);
            if (channels >= 2)
                window.getWritePointer (1)[i] = onsetFilter.processSampleWithoutRamps (window.getSample (1, i), 1);
        }
    }

    juce::AudioBuffer<float> resampled;
    // A speed of 0.5 copies the window unchanged.
    if (speed == 0.5f)
    {
        resampled.setSize (channels, len);
        resampled.clear();
        for (int ch = 0; ch < std::min (2, channels); ++ch)
            resampled.copyFrom (ch, 0, window, ch, 0, len);
    }
    else
    {
        // Speeds above 0.5 shorten the response, speeds below stretch it up to eightfold. Example:
        // speed 0.75 gives factor 0.75, r ≈ 1.333 and 375 samples from 500; speed 0 gives r =
        // 0.125 and 4000 samples.
        const float factor = speed > 0.5f ? 1.5f - speed : 1.0f + 14.0f * (0.5f - speed);
        const double r = 1.0 / (double)factor;
        const int L = (int)std::ceil ((double)len / r);
        resampled.setSize (channels, L);
        resampled.clear();
        leftInterpolator.reset();
        leftInterpolator.process (r, window.getReadPointer (0), resampled.getWritePointer (0), L, len, 0);
        if (channels >= 2)
        {
            rightInterpolator.reset();
            rightInterpolator.process (r, window.getReadPointer (1), resampled.getWritePointer (1), L, len, 0);
        }
        // Scaled by the rate ratio as resample() does.
        resampled.applyGain ((float)r);
    }
    renderProgress.store (2.0);
    if (renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    // A buffer marked cleared is all zeros, so reversing or inverting it would change nothing.
    if (p.reverse && !resampled.hasBeenCleared())
        for (int ch = 0; ch < channels; ++ch)
            std::reverse (resampled.getWritePointer (ch), resampled.getWritePointer (ch) + resampled.getNumSamples());

    renderProgress.store (3.0);
    // The fades stored by storeFades span the whole reshaped length.
    fades.apply (resampled, resampled.getNumSamples());
    if (renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    renderProgress.store (4.0);
    auto shaped = std::make_shared<PreparedResponse>();
    // Sizes come from the same source that useSizesOf used to set the engine rates
    // convertSampleRate reads.
    shaped->workingCopy = from->workingCopy;
    shaped->fileSampleRate = from->fileSampleRate;
    shaped->sampleRate = from->sampleRate;
    shaped->blockSize = from->blockSize;
    shaped->headSize = from->headSize;
    shaped->tailSize = from->tailSize;
    auto& renderedImpulseResponse = shaped->rendered;
    convertSampleRate (resampled, renderedImpulseResponse, fileSampleRate, sampleRate);

    renderProgress.store (5.0);
    if (gain != 1.0f)
        renderedImpulseResponse.applyGain (gain);

    renderProgress.store (6.0);
    if (p.invert && !renderedImpulseResponse.hasBeenCleared())
        renderedImpulseResponse.applyGain (-1.0f);
    renderProgress.store (7.0);
    if (renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    if (p.toneFilterEnabled)
    {
        // Types come in pairs sharing a mode, and an odd type runs each sample through two stages.
        // Example: type 3 uses mode 2 twice. A type outside 0 to 7 keeps each filter's previous
        // mode.
        static constexpr int modes[] = {0, 0, 2, 2, 3, 3, 5, 5};
        const int type = p.toneFilterType;
        const int stages = (type & 1) != 0 ? 2 : 1;
        for (auto& filter : toneFilters)
        {
            filter.setSampleRate (sampleRate);
            if (type >= 0 && type < 8)
                filter.setMode (modes[type]);
            filter.reset (false);
            filter.setCutoffImmediately (false, p.toneFilterCutoff);
            filter.setResonanceImmediately (false, p.toneFilterResonance);
            filter.updateCoefficients();
        }

        const int length = renderedImpulseResponse.getNumSamples();
        const bool stereo = renderedImpulseResponse.getNumChannels() >= 2;
        float* left = renderedImpulseResponse.getWritePointer (0);
        float* right = stereo ? renderedImpulseResponse.getWritePointer (1) : nullptr;
        // Each stage keeps separate state for channel indices 0 and 1, and every filter is reset
        // at the start of the render.
        for (int i = 0; i < length; ++i)
            for (int stage = 0; stage < stages; ++stage)
            {
                left[i] = toneFilters[stage].processSampleWithoutRamps (left[i], 0);
                if (right != nullptr)
                    right[i] = toneFilters[stage].processSampleWithoutRamps (right[i], 1);
            }
    }

    renderProgress.store (8.0);
    if (renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    partition (*shaped);
    if (renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    // fromLoad false: adopt leaves the fades to process()'s state machine.
    if (!buildConvolvers (std::move (shaped), false))
    {
        // The shaped IR came out silent: fade back in, to silence.
        markRenderFinished();
        return;
    }
    // Success: the engine is loaded even if this render began from a setImpulseResponse that had
    // not set loaded yet.
    busy.store (false);
    loaded.store (true);
    ready.store (true);
    sendChangeMessage();
    renderProgress.store (10.0);
    renderMilliseconds = juce::Time::getMillisecondCounterHiRes() - renderStartTime;
}

//==============================================================================
void ConvolverEngine::adopt (const Kernel& k) noexcept
{
    // The generation is recorded even when nothing else changes.
    adoptedGeneration = k.generation;
    if (!k.fromLoad)
        return;

    // A load settles the output gain for its rate and starts both fades afresh.
    outputGain.reset (k.response->sampleRate, 0.01);
    // Both ramps last 25 ms. Example: at 48000 Hz the step is about 0.000833, covering 1200
    // samples.
    const float step = 1.0f / (0.025f * (float)k.response->sampleRate);
    fadeInRamp.step = fadeOutRamp.step = step;
    fadeInRamp.falling = 0;
    fadeInRamp.gain = fadeInRamp.limit;
    fadeOutRamp.falling = 1;
    fadeOutRamp.gain = 1.0f;
}

void ConvolverEngine::process (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    // The pass lasts the whole call; install() waits on it before freeing a kernel.
    const AudioPass pass (audioEpoch);

    // Convolvers are dropped only here, never mid-block.
    if (resetPending.exchange (0) != 0)
    {
        // The convolvers are only let go here; cancelRendering frees them off the audio thread.
        loaded.store (false);
        ready.store (false);
        discardNoticePending.store (true);
        return;
    }

    if (!loaded.load())
        return;

    Kernel* const k = kernel.load();
    if (k == nullptr)
        return;
    // The kernel is adopted on the audio thread, so the ramps and gain it resets are not touched
    // from elsewhere.
    if (k->generation != adoptedGeneration)
        adopt (*k);

    // Never processes past the buffer; empty buffers leave the state machine untouched.
    n = std::min (n, buffer.getNumSamples());
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;

    // The target is read each call and smoothed per sample in processChunk.
    outputGain.setTarget (outputGainTarget.load());

    // The state machine steps once per call; a block longer than the wet buffer is convolved in
    // pieces.
    switch (renderState.load())
    {
    case renderRequested:
        // A render already running is aborted because its result would be outdated.
        if (renderInProgress.load())
            renderAbort.store (true);
        fadeOutRamp.restart();
        renderState.store (fadingOut);
        break;

    case fadingOut:
        if (fadeOutRamp.finished() && !renderInProgress.load())
        {
            // No render thread means no render; the state machine fades straight back in.
            if (isThreadRunning())
            {
                // Clearing the convolvers and ready makes every chunk silent until the render
                // ends.
                k->left.clear();
                k->right.clear();
                ready.store (false);
                timerTicks.store (0);
                renderAbort.store (false);
                // Set before posting because run() renders only when it sees this flag.
                renderInProgress.store (true);
                renderRequest.post();
                renderState.store (rendering);
            }
            else
            {
                fadeInRamp.restart();
                renderState.store (fadingIn);
            }
        }
        break;

    case rendering:
        // Waits for the render to finish or be abandoned; either path sets ready.
        if (ready.load() && !renderInProgress.load())
        {
            fadeInRamp.restart();
            renderState.store (fadingIn);
        }
        break;

    case fadingIn:
        if (fadeInRamp.finished())
            renderState.store (steady);
        break;

    default:
        break;
    }

    // The kernel read above stays this call's: a render that swaps in new convolvers meanwhile
    // deletes these only after the call.
    const bool offline = rendersOffline.load (std::memory_order_relaxed);
    k->left.setWaitsForLateTails (offline);
    k->right.setWaitsForLateTails (offline);
    for (int start = 0; start < n;)
    {
        // Example: 10000 samples with a 4096-sample wet buffer are processed as 4096, 4096 and
        // 1808.
        const int piece = std::min (n - start, k->wet.getNumSamples());
        processChunk (*k, buffer, start, piece);
        start += piece;
    }
    lateTails.store (k->left.getLateTailCount() + k->right.getLateTailCount(), std::memory_order_relaxed);

    const int32_t countdown = renderCountdown.load();
    if (countdown > 0)
    {
        // The countdown runs only in steady, so one armed during a fade waits. Example: 480 with
        // 256-sample blocks goes 480, 224, -32, and the render is requested on the third call.
        if (renderState.load() == steady)
            renderCountdown.fetch_sub (n);
        return;
    }

    if (countdown != countdownIdle)
    {
        renderCountdown.store (countdownIdle);
        // A render still running is aborted and the countdown rearmed for 1.5 s, so the latest
        // parameters get their own render.
        if (renderInProgress.load())
        {
            renderAbort.store (true);
            renderCountdown.store ((int32_t)(1.5 * k->response->sampleRate));
        }
        else
            renderState.store (renderRequested);
    }
}

void ConvolverEngine::processChunk (Kernel& k, juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const int channels = buffer.getNumChannels();
    const bool stereo = channels >= 2;
    float* out0 = buffer.getWritePointer (0, start);
    float* out1 = stereo ? buffer.getWritePointer (1, start) : nullptr;
    float* wet0 = k.wet.getWritePointer (0);
    float* wet1 = k.wet.getWritePointer (1);

    // The convolvers run only when ready and both have a response.
    if (ready.load() && k.left.isReady() && k.right.isReady())
    {
        k.left.process (out0, wet0, n);
        // A mono buffer uses only the left convolver.
        if (stereo)
            k.right.process (out1, wet1, n);
    }
    else
    {
        // Convolvers without a response (a shaped IR that came out silent) give silence, never
        // the dry signal.
        std::fill (wet0, wet0 + n, 0.0f);
        std::fill (wet1, wet1 + n, 0.0f);
    }
    // The buffer is overwritten by the wet signal times the smoothed output gain.
    for (int i = 0; i < n; ++i)
    {
        const float g = outputGain.getNextValue();
        out0[i] = g * wet0[i];
        if (stereo)
            out1[i] = g * wet1[i];
    }

    const int32_t state = renderState.load();
    // rendering keeps the fade-out ramp, whose gain stays at its floor until the fade-in begins.
    FadeRamp* ramp = state == fadingIn                            ? &fadeInRamp
                     : (state == fadingOut || state == rendering) ? &fadeOutRamp
                                                                  : nullptr;
    if (ramp == nullptr)
        return;

    for (int i = 0; i < n; ++i)
    {
        if (ramp->falling == 0)
        {
            // A rising ramp scales only while below 1; its gain keeps growing, so further samples
            // pass unscaled.
            if (ramp->gain < 1.0f)
                for (int ch = 0; ch < channels; ++ch)
                    buffer.getWritePointer (ch, start)[i] *= ramp->gain;
            ramp->gain += ramp->step;
        }
        else
        {
            // A falling ramp never drops below its limit.
            ramp->gain = std::max (ramp->gain, ramp->limit);
            for (int ch = 0; ch < channels; ++ch)
                buffer.getWritePointer (ch, start)[i] *= ramp->gain;
            ramp->gain -= ramp->step;
        }
    }
}

} // namespace strata
