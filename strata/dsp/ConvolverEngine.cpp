#include "strata/dsp/ConvolverEngine.h"

#include "strata/dsp/SampleRate.h"

#include <cmath>

namespace strata
{

namespace
{
constexpr int busyTries = 15;
constexpr int busyWaitMs = 110;

void sleepUntilNextTry()
{
    juce::Time::waitForMillisecondCounter (juce::Time::getMillisecondCounter() + busyWaitMs);
}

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

    double g = 1.0 / std::sqrt (energy (0));
    if (ir.getNumChannels() >= 2)
        g = std::min (1.0 / std::sqrt (energy (1)), g);
    g = juce::jlimit (0.005, 2.0, std::isnan (g) ? 2.0 : g);
    ir.applyGain ((float)g);
}
} // namespace

//==============================================================================
ConvolverEngine::ConvolverEngine()
    : juce::Thread ("ConvolverEngineParameters"), leftConvolver (std::make_unique<Convolver>()),
      rightConvolver (std::make_unique<Convolver>())
{
    outputGain.setValueWithoutRamp (1.0f);
    formatManager.registerBasicFormats();
    leftInterpolator.reset();
    rightInterpolator.reset();
}

ConvolverEngine::~ConvolverEngine()
{
    discardNotifier.stopTimer();
    stopTimer();
    signalThreadShouldExit();
    renderRequest.post();
    stopThread (3000);
}

//==============================================================================
bool ConvolverEngine::takeBusy()
{
    for (int tries = 0;; ++tries)
    {
        bool expected = false;
        if (busy.compare_exchange_strong (expected, true))
            return true;
        if (tries == busyTries)
            return false;
        sleepUntilNextTry();
    }
}

void ConvolverEngine::waitWhileBusy()
{
    for (int tries = 0; tries < busyTries && busy.load(); ++tries)
        sleepUntilNextTry();
}

void ConvolverEngine::abandonAfterFailure (bool holdsBusy) noexcept
{
    // Memory ran out half-way: the engine stops convolving (audio passes untouched) until the
    // next successful load, and nothing is left holding busy.
    loaded.store (false);
    ready.store (false);
    renderProgress.store (10.0);
    if (holdsBusy)
        busy.store (false);
}

//==============================================================================
void ConvolverEngine::loadImpulseResponse (const void* data, size_t dataSize, int fadeInSamples, bool applyParameters,
                                           double newSampleRate, double newBlockSize, float gain,
                                           Parameters newParameters)
{
    if (!takeBusy())
        return;

    loaded.store (false);

    try
    {
        std::unique_ptr<juce::AudioFormatReader> newReader;
        if (data != nullptr && dataSize > 0)
            newReader.reset (
                formatManager.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, dataSize, false)));
        reader = std::move (newReader);

        if (reader == nullptr || reader->numChannels < 1)
        {
            busy.store (false);
            return;
        }

        // A header may claim more frames than the image holds; never size buffers beyond that.
        const auto bitsPerFrame = (juce::int64)std::max (1u, reader->bitsPerSample) * (juce::int64)reader->numChannels;
        const auto framesInImage = (juce::int64)dataSize * 8 / bitsPerFrame;
        const auto length =
            (int)juce::jlimit ((juce::int64)0, std::min (framesInImage, (juce::int64)std::numeric_limits<int>::max()),
                               reader->lengthInSamples);

        numSamples = length;
        fileSampleRate = reader->sampleRate;
        decodedImpulseResponse.setSize ((int)reader->numChannels, length);
        decodedImpulseResponse.clear();
        if (length > 0)
            reader->read (&decodedImpulseResponse, 0, length, 0, true, true);
    }
    catch (...)
    {
        abandonAfterFailure (true);
        return;
    }

    busy.store (false);
    setImpulseResponse (decodedImpulseResponse, fadeInSamples, applyParameters, fileSampleRate, newSampleRate,
                        newBlockSize, gain, newParameters);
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
    if (!takeBusy())
        return;

    try
    {
        setImpulseResponseHoldingBusy (ir, fadeInSamples, applyParameters, newFileSampleRate, newSampleRate,
                                       newBlockSize, gain, newParameters);
    }
    catch (...)
    {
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
                                                     bool applyParameters, double newFileSampleRate,
                                                     double newSampleRate, double newBlockSize, float gain,
                                                     const Parameters& newParameters)
{
    loaded.store (false);
    renderProgress.store (0.5);

    if (!isUsableSampleRate (newSampleRate))
        newSampleRate = defaultSampleRate;
    if (!isUsableSampleRate (newFileSampleRate))
        newFileSampleRate = newSampleRate;

    outputGain.reset (newSampleRate, 0.01);

    blockSize = std::isfinite (newBlockSize) ? (int32_t)juce::jlimit (-1.0e6, 1.0e6, newBlockSize) : 0;
    headSize = headSizeFor (blockSize);
    tailSize = std::max (tailMinimum, 2 * headSize);
    if (blockSize > wetBuffer.getNumSamples())
    {
        wetBuffer.setSize (2, blockSize + 1);
        wetBuffer.clear();
    }

    renderState.store (steady);
    const float step = 1.0f / (0.025f * (float)newSampleRate);
    fadeInRamp.step = fadeOutRamp.step = step;
    fadeInRamp.falling = 0;
    fadeInRamp.gain = fadeInRamp.limit;
    fadeOutRamp.falling = 1;
    fadeOutRamp.gain = 1.0f;
    renderProgress.store (2.0);

    numChannels = ir.getNumChannels();
    numSamples = ir.getNumSamples();
    sampleRate = newSampleRate;
    fileSampleRate = newFileSampleRate;
    impulseResponse.setSize (numChannels, numSamples);
    impulseResponse.clear();
    for (int ch = 0; ch < std::min (2, numChannels); ++ch)
        impulseResponse.copyFrom (ch, 0, ir, ch, 0, numSamples);
    renderProgress.store (3.0);
    renderProgress.store (4.0);

    if (numChannels > 0 && numSamples > 0)
    {
        if (gain > 0.0f)
            impulseResponse.applyGain (gain);
        else
            normalise (impulseResponse);
    }

    const int onset = std::min (fadeInSamples, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int j = 0; j < onset; ++j)
            impulseResponse.getWritePointer (ch)[j] *= (float)j / (float)fadeInSamples;
    renderProgress.store (5.0);

    if (applyParameters)
    {
        {
            const std::lock_guard<std::mutex> lock (parametersLock);
            parameters = newParameters;
        }
        storeFades (newParameters);
        busy.store (false);
        stopRenderInProgress (400);
        renderImpulseResponse();
        return;
    }

    convertSampleRate (impulseResponse, renderedImpulseResponse, fileSampleRate, sampleRate);
    renderProgress.store (6.0);
    buildConvolvers();
}

bool ConvolverEngine::buildConvolvers()
{
    // The previous pair is deleted first: each holds a thread and the spectra of a whole IR.
    leftConvolver.reset();
    rightConvolver.reset();
    leftConvolver = std::make_unique<Convolver>();
    rightConvolver = std::make_unique<Convolver>();
    renderProgress.store (7.0);

    const int length = renderedImpulseResponse.getNumSamples();
    const int channels = renderedImpulseResponse.getNumChannels();
    if (channels > 0)
    {
        leftConvolver->init (headSize, tailSize, renderedImpulseResponse.getReadPointer (0), length);
        rightConvolver->init (headSize, tailSize, renderedImpulseResponse.getReadPointer (channels >= 2 ? 1 : 0),
                              length);
    }
    renderProgress.store (8.0);

    // An empty or silent IR leaves the convolvers not ready and the engine as it was.
    const bool built = leftConvolver->isReady() && rightConvolver->isReady();
    busy.store (false);
    if (built)
    {
        loaded.store (true);
        ready.store (true);
        sendChangeMessage();
    }

    renderProgress.store (10.0);
    return built;
}

void ConvolverEngine::storeFades (const Parameters& p)
{
    // Negative fade values are the "unset" marks of a fresh parameter set: no fade.
    fades.set (p.fadeIn < 0.0f ? 0.0f : p.fadeIn, p.fadeInCurve < 0.0f ? 0.5f : p.fadeInCurve,
               p.fadeOut < 0.0f ? 1.0f : p.fadeOut, p.fadeOutCurve < 0.0f ? 0.5f : p.fadeOutCurve, 80.0f);
}

//==============================================================================
void ConvolverEngine::convertSampleRate (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                         double fromRate, double toRate)
{
    if (std::abs (fromRate - toRate) < 1.0e-6 || !isUsableSampleRate (fromRate) || !isUsableSampleRate (toRate))
    {
        destination.makeCopyOf (source);
        return;
    }

    const double ratio = fromRate / toRate;
    const int sourceLength = source.getNumSamples();
    const int length = (int)std::ceil ((double)sourceLength / ratio);
    destination.setSize (source.getNumChannels(), length);
    destination.clear();

    // Past the end of the source the interpolators read zeros.
    if (source.getNumChannels() >= 1 && length > 0)
    {
        leftInterpolator.reset();
        leftInterpolator.process (ratio, source.getReadPointer (0), destination.getWritePointer (0), length,
                                  sourceLength, 0);
    }
    if (std::min (numChannels, source.getNumChannels()) >= 2 && length > 0)
    {
        rightInterpolator.reset();
        rightInterpolator.process (ratio, source.getReadPointer (1), destination.getWritePointer (1), length,
                                   sourceLength, 0);
    }

    destination.applyGain ((float)ratio);
}

//==============================================================================
void ConvolverEngine::setParameters (const Parameters& p, bool force)
{
    if (!loaded.load())
        return;

    {
        const std::lock_guard<std::mutex> lock (parametersLock);
        if (!force && sameParameters (p, parameters))
        {
            if (changePending.exchange (false))
                sendChangeMessage();
            return;
        }
        parameters = p;
    }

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
        speed = parameters.speed;
    }
    changePending.store (true);
    armRenderCountdown (speed);
}

void ConvolverEngine::armRenderCountdown (float speed)
{
    int32_t countdown = speed < 0.5f && speed >= 0.0f ? (int32_t)(sampleRate * 0.016) : (int32_t)(sampleRate * 0.01);
    if (renderInProgress.load())
        countdown += (int32_t)(0.5 * sampleRate);
    renderCountdown.store (countdown);
    startRenderThreadIfNeeded();
}

void ConvolverEngine::startRenderThreadIfNeeded()
{
    if (!isThreadRunning())
        startThread (juce::Thread::Priority::highest);
}

void ConvolverEngine::stopRenderInProgress (int timeoutMs)
{
    if (!renderInProgress.load())
        return;
    renderAbort.store (true);
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (renderInProgress.load() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (1);
}

void ConvolverEngine::cancelRendering()
{
    if (!loaded.load())
        return;

    loaded.store (false);
    waitWhileBusy();
    stopRenderInProgress (1000);
    resetPending.store (1);
    discardNotifier.startTimer (10);
}

void ConvolverEngine::DiscardNotifier::timerCallback()
{
    if (engine.discardNoticePending.exchange (false))
    {
        stopTimer();
        engine.sendChangeMessage();
    }
}

void ConvolverEngine::timerCallback()
{
    if (timerTicks.load() < 2)
    {
        timerTicks.fetch_add (1);
        return;
    }

    int32_t expected = steady;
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
        renderRequest.wait();
        if (threadShouldExit())
            break;

        if (renderInProgress.load())
            renderImpulseResponse();

        renderAbort.store (false);
        renderInProgress.store (false);
    }
}

bool ConvolverEngine::renderShouldStop() const
{
    return juce::Thread::getCurrentThreadId() == getThreadId() && (threadShouldExit() || renderAbort.load());
}

void ConvolverEngine::markRenderFinished()
{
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
    const float gain = p.gain < 0.0f ? 1.0f : p.gain;
    // Speeds of 1.5 and above give no valid ratio; the range is 0 to 1.
    const float speed = p.speed < 0.0f ? 0.5f : std::min (p.speed, 1.0f);
    float start = std::max (0.0f, p.start);
    float end = p.end < 0.0f ? 1.0f : p.end;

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

    const int first = std::min ((int)(start * (float)N), N);
    const int last = std::min ((int)((float)N * end), N);
    int len = last - first;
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
        const int onsetLength = juce::jlimit (0, len, p.onsetFilterLength);
        for (int i = 0; i < onsetLength; ++i)
        {
            window.getWritePointer (0)[i] = onsetFilter.processSampleWithoutRamps (window.getSample (0, i), 0);
            if (channels >= 2)
                window.getWritePointer (1)[i] = onsetFilter.processSampleWithoutRamps (window.getSample (1, i), 1);
        }
    }

    juce::AudioBuffer<float> resampled;
    if (speed == 0.5f)
    {
        resampled.setSize (channels, len);
        resampled.clear();
        for (int ch = 0; ch < std::min (2, channels); ++ch)
            resampled.copyFrom (ch, 0, window, ch, 0, len);
    }
    else
    {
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
        resampled.applyGain ((float)r);
    }
    renderProgress.store (2.0);
    if (renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    if (p.reverse && !resampled.hasBeenCleared())
        for (int ch = 0; ch < channels; ++ch)
            std::reverse (resampled.getWritePointer (ch), resampled.getWritePointer (ch) + resampled.getNumSamples());

    renderProgress.store (3.0);
    fades.apply (resampled, resampled.getNumSamples());
    if (renderShouldStop())
    {
        markRenderFinished();
        return;
    }

    renderProgress.store (4.0);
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

    if (!buildConvolvers())
    {
        // The shaped IR came out silent: fade back in, to silence.
        markRenderFinished();
        return;
    }
    renderMilliseconds = juce::Time::getMillisecondCounterHiRes() - renderStartTime;
}

//==============================================================================
void ConvolverEngine::process (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (resetPending.exchange (0) != 0)
    {
        // The convolvers are only let go here; they are freed off the audio thread by the next
        // load or render, or by the destructor.
        loaded.store (false);
        ready.store (false);
        discardNoticePending.store (true);
        return;
    }

    if (!loaded.load())
        return;

    n = std::min (n, buffer.getNumSamples());
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;

    outputGain.setTarget (outputGainTarget.load());

    // The state machine steps once per call; a block longer than the wet buffer is convolved in
    // pieces.
    switch (renderState.load())
    {
    case renderRequested:
        if (renderInProgress.load())
            renderAbort.store (true);
        fadeOutRamp.restart();
        renderState.store (fadingOut);
        break;

    case fadingOut:
        if (fadeOutRamp.finished() && !renderInProgress.load())
        {
            if (isThreadRunning())
            {
                leftConvolver->clear();
                rightConvolver->clear();
                ready.store (false);
                timerTicks.store (0);
                renderAbort.store (false);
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

    for (int start = 0; start < n;)
    {
        const int piece = std::min (n - start, wetBuffer.getNumSamples());
        processChunk (buffer, start, piece);
        start += piece;
    }

    const int32_t countdown = renderCountdown.load();
    if (countdown > 0)
    {
        if (renderState.load() == steady)
            renderCountdown.fetch_sub (n);
        return;
    }

    if (countdown != countdownIdle)
    {
        renderCountdown.store (countdownIdle);
        if (renderInProgress.load())
        {
            renderAbort.store (true);
            renderCountdown.store ((int32_t)(1.5 * sampleRate));
        }
        else
            renderState.store (renderRequested);
    }
}

void ConvolverEngine::processChunk (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const int channels = buffer.getNumChannels();
    const bool stereo = channels >= 2;
    float* out0 = buffer.getWritePointer (0, start);
    float* out1 = stereo ? buffer.getWritePointer (1, start) : nullptr;
    float* wet0 = wetBuffer.getWritePointer (0);
    float* wet1 = wetBuffer.getWritePointer (1);

    if (ready.load() && leftConvolver != nullptr && rightConvolver != nullptr && leftConvolver->isReady() &&
        rightConvolver->isReady())
    {
        leftConvolver->process (out0, wet0, n);
        if (stereo)
            rightConvolver->process (out1, wet1, n);
    }
    else
    {
        // Convolvers without a response (a shaped IR that came out silent) give silence, never
        // the dry signal.
        std::fill (wet0, wet0 + n, 0.0f);
        std::fill (wet1, wet1 + n, 0.0f);
    }

    for (int i = 0; i < n; ++i)
    {
        const float g = outputGain.getNextValue();
        out0[i] = g * wet0[i];
        if (stereo)
            out1[i] = g * wet1[i];
    }

    const int32_t state = renderState.load();
    FadeRamp* ramp = state == fadingIn                            ? &fadeInRamp
                     : (state == fadingOut || state == rendering) ? &fadeOutRamp
                                                                  : nullptr;
    if (ramp == nullptr)
        return;

    for (int i = 0; i < n; ++i)
    {
        if (ramp->falling == 0)
        {
            if (ramp->gain < 1.0f)
                for (int ch = 0; ch < channels; ++ch)
                    buffer.getWritePointer (ch, start)[i] *= ramp->gain;
            ramp->gain += ramp->step;
        }
        else
        {
            ramp->gain = std::max (ramp->gain, ramp->limit);
            for (int ch = 0; ch < channels; ++ch)
                buffer.getWritePointer (ch, start)[i] *= ramp->gain;
            ramp->gain -= ramp->step;
        }
    }
}

} // namespace strata
