#include "strata/dsp/ConvolverEngine.h"
#include "support/MessageLoop.h"
#include "support/Realtime.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <thread>

using strata::ConvolverEngine;

namespace
{
constexpr double pi = 3.14159265358979323846;

// A WAV image in memory, as the engine receives its embedded response.
juce::MemoryBlock makeWav (const juce::AudioBuffer<float>& audio, double rate, int bits = 24)
{
    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream, rate, (unsigned)audio.getNumChannels(), bits, {}, 0));
        if (writer == nullptr)
            delete stream;
        else
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return block;
}

// A smooth, band-limited decaying response, so that resampling is accurate: the reference for
// the engine's output is this function sampled at the host rate.
double smoothResponse (double t, double frequency)
{
    if (t < 0.0)
        return 0.0;
    const double onset = t < 0.005 ? std::pow (std::sin (pi * t / 0.01), 2.0) : 1.0;
    return 0.5 * onset * std::exp (-t / 0.06) * std::sin (2.0 * pi * frequency * t);
}

constexpr double leftFrequency = 300.0, rightFrequency = 470.0;

juce::AudioBuffer<float> makeSmoothResponse (double rate, double seconds, int channels = 2)
{
    juce::AudioBuffer<float> ir (channels, (int)(rate * seconds));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (ch, i, (float)smoothResponse (i / rate, ch == 0 ? leftFrequency : rightFrequency));
    return ir;
}

juce::AudioBuffer<float> noise (int channels, int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

void pumpMessages (int milliseconds = 30)
{
    nacre::test::runMessageLoopFor (milliseconds);
}

// The end of a wait for the engine's threads or timers. Such a wait ends as soon as what it waits for
// has happened, however long the threads wait for a core; this bound is only reached on a hang.
juce::uint32 hangGuard()
{
    return juce::Time::getMillisecondCounter() + 60000;
}

ConvolverEngine::Parameters productParameters()
{
    ConvolverEngine::Parameters p;
    p.gain = 1.0f;
    p.speed = 0.5f;
    p.start = 0.0f;
    p.end = 1.0f;
    p.fadeIn = 0.0f;
    p.fadeInCurve = 0.5f;
    p.fadeOut = 1.0f;
    p.fadeOutCurve = 0.5f;
    p.toneFilterType = 0;
    return p;
}

// Runs input through the engine in blocks of the given sizes (cycled) and returns the output.
juce::AudioBuffer<float> runEngine (ConvolverEngine& engine, const juce::AudioBuffer<float>& input,
                                    std::initializer_list<int> blockSizes)
{
    juce::AudioBuffer<float> output (input);
    std::vector<int> sizes (blockSizes);
    int done = 0;
    for (size_t b = 0; done < output.getNumSamples(); ++b)
    {
        const int n = std::min (sizes[b % sizes.size()], output.getNumSamples() - done);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), done, n);
        engine.process (view, n);
        done += n;
    }
    return output;
}

double directConvolution (const float* h, int hLength, const float* x, int n)
{
    double sum = 0.0;
    for (int k = 0; k <= std::min (n, hLength - 1); ++k)
        sum += (double)h[k] * (double)x[n - k];
    return sum;
}
} // namespace

TEST (ConvolverEngine, NewEngineLeavesAudioAloneAndIgnoresSetters)
{
    ConvolverEngine engine;
    auto p = productParameters();
    p.gain = 0.25f;
    engine.setParameters (p, true);
    engine.setOnsetFilter (true, true, 10, 1000.0f);
    EXPECT_EQ (engine.getParameters().gain, -1.0f);
    EXPECT_EQ (engine.getRenderCountdown(), ConvolverEngine::countdownIdle);

    const auto input = noise (2, 512, 1);
    const auto output = runEngine (engine, input, {512});
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i));
}

TEST (ConvolverEngine, ConvolvesLikeDirectConvolutionAfterResamplingAndNormalisation)
{
    const double fileRate = 48000.0, hostRate = 44100.0;
    const auto ir = makeSmoothResponse (fileRate, 0.5);
    const auto wav = makeWav (ir, fileRate);

    ConvolverEngine engine;
    ChangeCounter changes;
    engine.addChangeListener (&changes);
    engine.loadImpulseResponse (wav.getData(), wav.getSize(), 0, false, hostRate, 512.0, -1.0f, productParameters());
    ASSERT_TRUE (engine.isLoaded());
    EXPECT_TRUE (engine.isReady());
    EXPECT_FALSE (engine.isBusy());
    EXPECT_EQ (engine.getRenderState(), ConvolverEngine::steady);
    EXPECT_EQ (engine.getHeadSize(), 512);
    EXPECT_EQ (engine.getTailSize(), 8192);
    EXPECT_EQ (engine.getOutputGainLength(), 441);
    pumpMessages();
    EXPECT_EQ (changes.count, 1);

    // Reference: the louder channel normalised to unit energy at the file rate, then sampled at
    // the host rate and scaled by the rate ratio. The resampler delays by two file-rate samples.
    double energy[2] = {};
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < ir.getNumSamples(); ++i)
            energy[ch] += std::pow ((double)ir.getSample (ch, i), 2.0);
    const double gain = std::min (1.0 / std::sqrt (energy[0]), 1.0 / std::sqrt (energy[1]));
    const double ratio = fileRate / hostRate;
    const int length = (int)std::ceil (ir.getNumSamples() / ratio);

    const auto& rendered = engine.getRenderedImpulseResponse();
    ASSERT_EQ (rendered.getNumSamples(), length);
    std::vector<float> expected[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        expected[ch].resize ((size_t)length);
        double worst = 0.0, peak = 0.0;
        for (int j = 0; j < length; ++j)
        {
            const double t = (j * ratio - 2.0) / fileRate;
            expected[ch][(size_t)j] =
                (float)(ratio * gain * smoothResponse (t, ch == 0 ? leftFrequency : rightFrequency));
            worst = std::max (worst, (double)std::abs (expected[ch][(size_t)j] - rendered.getSample (ch, j)));
            peak = std::max (peak, (double)std::abs (expected[ch][(size_t)j]));
        }
        EXPECT_LT (worst, 2.0e-3 * peak) << "channel " << ch;
    }

    // Blocks of the announced size, smaller ones and one far larger than announced. The far tail
    // is waited for, as when rendering offline, so that none of it is left out.
    engine.setRendersOffline (true);
    const auto input = noise (2, 30000, 2);
    const auto output = runEngine (engine, input, {512, 100, 7000, 512, 33});
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < input.getNumSamples(); n += 97)
        {
            const double exact = directConvolution (rendered.getReadPointer (ch), length, input.getReadPointer (ch), n);
            const double reference = directConvolution (expected[ch].data(), length, input.getReadPointer (ch), n);
            ASSERT_NEAR (output.getSample (ch, n), exact, 1.0e-4) << "channel " << ch << ", sample " << n;
            ASSERT_NEAR (output.getSample (ch, n), reference, 5.0e-3) << "channel " << ch << ", sample " << n;
        }

    engine.removeChangeListener (&changes);
}

TEST (ConvolverEngine, SizesFollowTheBlockSize)
{
    const auto ir = makeSmoothResponse (44100.0, 0.05);
    const auto wav = makeWav (ir, 44100.0);
    struct Case
    {
        double block;
        int head, tail, wet;
    };
    for (const auto& c : {Case{1, 1, 8192, 4096}, Case{0, 1, 8192, 4096}, Case{-5, 128, 8192, 4096},
                          Case{5000, 8192, 16384, 5001}, Case{std::nan (""), 1, 8192, 4096}})
    {
        ConvolverEngine engine;
        engine.loadImpulseResponse (wav.getData(), wav.getSize(), 0, false, 44100.0, c.block, -1.0f, {});
        EXPECT_TRUE (engine.isLoaded());
        EXPECT_EQ (engine.getHeadSize(), c.head) << c.block;
        EXPECT_EQ (engine.getTailSize(), c.tail) << c.block;
        EXPECT_EQ (engine.getWetBufferLength(), c.wet) << c.block;
    }
}

TEST (ConvolverEngine, GainMonoAndSilentResponses)
{
    auto ir = makeSmoothResponse (44100.0, 0.1, 1);
    ConvolverEngine engine;
    // Equal rates: no resampling; a positive gain scales without normalising.
    engine.setImpulseResponse (ir, 0, false, 44100.0, 44100.0, 256.0, 0.5f, {});
    ASSERT_TRUE (engine.isLoaded());
    const auto& rendered = engine.getRenderedImpulseResponse();
    ASSERT_EQ (rendered.getNumSamples(), ir.getNumSamples());
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ASSERT_EQ (rendered.getSample (0, i), 0.5f * ir.getSample (0, i));

    // The one channel drives both convolvers.
    juce::AudioBuffer<float> input (2, 3000);
    input.clear();
    input.setSample (0, 0, 1.0f);
    input.setSample (1, 10, 1.0f);
    const auto output = runEngine (engine, input, {256});
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_NEAR (output.getSample (0, i), 0.5f * ir.getSample (0, i), 1.0e-5f);
        ASSERT_NEAR (output.getSample (1, i + 10), 0.5f * ir.getSample (0, i), 1.0e-5f);
    }

    // Onset ramp over the first samples.
    engine.setImpulseResponse (ir, 100, false, 44100.0, 44100.0, 256.0, 1.0f, {});
    EXPECT_EQ (engine.getRenderedImpulseResponse().getSample (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (engine.getRenderedImpulseResponse().getSample (0, 50), 0.5f * ir.getSample (0, 50));

    // A silent response normalises with the largest gain and gives nothing to convolve.
    juce::AudioBuffer<float> silent (2, 1000);
    silent.clear();
    engine.setImpulseResponse (silent, 0, false, 44100.0, 44100.0, 256.0, -1.0f, {});
    EXPECT_FALSE (engine.isLoaded());
    EXPECT_FALSE (engine.isBusy());
}

TEST (ConvolverEngine, BadImagesLeaveTheEngineUnloaded)
{
    const auto good = makeWav (makeSmoothResponse (48000.0, 0.05), 48000.0);
    juce::MemoryBlock garbage (5000);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char)(i * 37);

    // A header that claims far more frames than the image holds.
    juce::MemoryBlock truncated (good.getData(), 200);

    struct Case
    {
        const void* data;
        size_t size;
    };
    for (const auto& c : {Case{nullptr, 0}, Case{garbage.getData(), 0}, Case{garbage.getData(), 5000},
                          Case{truncated.getData(), truncated.getSize()}})
    {
        ConvolverEngine engine;
        engine.loadImpulseResponse (c.data, c.size, 0, false, 44100.0, 256.0, -1.0f, {});
        EXPECT_FALSE (engine.isBusy());
        const auto input = noise (2, 600, 3);
        const auto output = runEngine (engine, input, {256});
        if (!engine.isLoaded())
        {
            for (int i = 0; i < 600; ++i)
                ASSERT_EQ (output.getSample (0, i), input.getSample (0, i));
        }
    }

    // Corrupt rates fall back instead of producing absurd lengths.
    ConvolverEngine engine;
    engine.setImpulseResponse (makeSmoothResponse (44100.0, 0.05), 0, false, -3.0, std::nan (""), 64.0, -1.0f, {});
    EXPECT_TRUE (engine.isLoaded());
    EXPECT_EQ (engine.getRenderedImpulseResponse().getNumSamples(), (int)(44100.0 * 0.05));
}

TEST (ConvolverEngine, ReloadWhileAudioRunsCrossFadesWithoutJumps)
{
    const auto wav = makeWav (makeSmoothResponse (48000.0, 0.3), 48000.0);
    ConvolverEngine engine;
    ChangeCounter changes;
    engine.addChangeListener (&changes);
    engine.loadImpulseResponse (wav.getData(), wav.getSize(), 0, false, 48000.0, 256.0, -1.0f, productParameters());
    pumpMessages();
    EXPECT_EQ (changes.count, 1);

    // The set already stored again sends the change message still pending from construction,
    // then none.
    engine.storeParameters (productParameters());
    engine.setParameters (productParameters(), false);
    engine.setParameters (productParameters(), false);
    pumpMessages();
    EXPECT_EQ (changes.count, 2);

    // A slow sine through the engine: the wet output is a smooth sine too, so any jump shows.
    const int block = 256;
    double phase = 0.0;
    juce::AudioBuffer<float> buffer (2, block);
    // The response is band-limited, so the wet signal is smooth whatever the input does; a jump
    // in level shows as a spike of the second difference.
    float previous[2] = {}, largestKink = 0.0f;
    auto runBlock = [&]
    {
        for (int i = 0; i < block; ++i, phase += 2.0 * pi * 60.0 / 48000.0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float)std::sin (phase));
        engine.process (buffer, block);
        for (int i = 0; i < block; ++i)
        {
            const float y = buffer.getSample (0, i);
            largestKink = std::max (largestKink, std::abs (y - 2.0f * previous[1] + previous[0]));
            previous[0] = previous[1];
            previous[1] = y;
        }
        return buffer.getMagnitude (0, 0, block);
    };

    float peakBefore = 0.0f;
    for (int b = 0; b < 300; ++b)
        peakBefore = b >= 280 ? std::max (peakBefore, runBlock()) : runBlock();

    auto quieter = productParameters();
    quieter.gain = 0.5f;
    engine.setParameters (quieter, false);
    EXPECT_EQ (engine.getRenderCountdown(), 480);

    // However long the render thread takes, the blocks go on until the cycle is over.
    bool cycleSeen = false;
    for (const auto end = hangGuard(); juce::Time::getMillisecondCounter() < end;)
    {
        runBlock();
        const auto state = engine.getRenderState();
        cycleSeen = cycleSeen || state != ConvolverEngine::steady;
        if (cycleSeen && state == ConvolverEngine::steady)
            break;
        if (state == ConvolverEngine::rendering)
            std::this_thread::sleep_for (std::chrono::milliseconds (1)); // let the render thread work
    }
    ASSERT_TRUE (cycleSeen);
    ASSERT_EQ (engine.getRenderState(), ConvolverEngine::steady);

    // A hard switch of this signal would make a kink of the size of the signal itself.
    EXPECT_LT (largestKink, 0.02f * peakBefore);

    // Once the onset of the new convolvers (which start without history) has died away, the new
    // response plays at half the level.
    float peakAfter = 0.0f;
    for (int b = 0; b < 200; ++b)
        peakAfter = b >= 180 ? std::max (peakAfter, runBlock()) : runBlock();
    EXPECT_NEAR (peakAfter, 0.5f * peakBefore, 0.02f * peakBefore);
    pumpMessages();
    EXPECT_GE (changes.count, 3);
    engine.removeChangeListener (&changes);
}

TEST (ConvolverEngine, CountdownStepsWithTheBlocks)
{
    const auto wav = makeWav (makeSmoothResponse (44100.0, 0.05), 44100.0);
    ConvolverEngine engine;
    engine.loadImpulseResponse (wav.getData(), wav.getSize(), 0, false, 44100.0, 256.0, -1.0f, productParameters());
    auto p = productParameters();
    p.invert = true;
    engine.setParameters (p, false);
    EXPECT_EQ (engine.getRenderCountdown(), 441);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    engine.process (buffer, 256);
    EXPECT_EQ (engine.getRenderCountdown(), 185);
    engine.process (buffer, 256);
    EXPECT_EQ (engine.getRenderCountdown(), -71);
    engine.process (buffer, 256);
    EXPECT_EQ (engine.getRenderState(), ConvolverEngine::renderRequested);
    engine.process (buffer, 256);
    EXPECT_EQ (engine.getRenderState(), ConvolverEngine::fadingOut);

    p.speed = 0.25f;
    engine.setParameters (p, false);
    EXPECT_EQ (engine.getRenderCountdown(), 705);

    // Turning only the onset filter on is a change.
    engine.setOnsetFilter (false, true, 100, 20000.0f);
    EXPECT_TRUE (engine.getParameters().onsetFilterEnabled);
}

TEST (ConvolverEngine, RenderThreadRunsAtRealtimePriorityWhereGranted)
{
    // Refused, the render runs on an ordinary thread all the same.
    const auto wav = makeWav (makeSmoothResponse (44100.0, 0.05), 44100.0);
    for (const bool refuse : {false, true})
    {
        SCOPED_TRACE (refuse ? "real-time refused" : "as the system allows");
        std::optional<nacre::test::RealtimeRefused> refused;
        if (refuse)
            refused.emplace();
        const bool grants = nacre::test::systemGrantsRealtime();
        if (refuse)
            ASSERT_FALSE (grants);

        ConvolverEngine engine;
        engine.loadImpulseResponse (wav.getData(), wav.getSize(), 0, false, 44100.0, 256.0, -1.0f, productParameters());
        const float before = engine.getRenderedImpulseResponse().getSample (0, 100);
        ASSERT_NE (before, 0.0f);
        auto p = productParameters();
        p.invert = true;
        engine.setParameters (p, false);
        EXPECT_EQ (engine.isRealtime(), grants);

        // The audio thread steps the render along; the bound only keeps a broken build from hanging.
        juce::AudioBuffer<float> buffer (2, 256);
        bool rendered = false;
        for (const auto end = hangGuard();
             !(rendered && engine.getRenderState() == ConvolverEngine::steady) && juce::Time::getMillisecondCounter() < end;)
        {
            rendered = rendered || engine.getRenderState() == ConvolverEngine::rendering;
            buffer.clear();
            engine.process (buffer, 256);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_EQ (engine.getRenderState(), ConvolverEngine::steady);
        EXPECT_NEAR (engine.getRenderedImpulseResponse().getSample (0, 100), -before, 1.0e-6f);
    }
}

TEST (ConvolverEngine, CancelRenderingDiscardsOnTheNextBlock)
{
    const auto wav = makeWav (makeSmoothResponse (44100.0, 0.05), 44100.0);
    ConvolverEngine engine;
    ChangeCounter changes;
    engine.addChangeListener (&changes);
    engine.loadImpulseResponse (wav.getData(), wav.getSize(), 0, false, 44100.0, 256.0, -1.0f, {});
    pumpMessages();
    const int before = changes.count;

    engine.cancelRendering();
    const auto input = noise (2, 1024, 4);
    const auto output = runEngine (engine, input, {256});
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i));
    // The notice comes from a timer, whenever the timer thread gets to run; then no second one.
    EXPECT_TRUE (nacre::test::runMessageLoopUntil ([&] { return changes.count > before; }));
    pumpMessages (100);
    EXPECT_EQ (changes.count, before + 1);
    EXPECT_FALSE (engine.isLoaded());
    engine.removeChangeListener (&changes);
}

TEST (ConvolverEngine, RequestsWhileBusyGiveUpAndLeaveBusyAlone)
{
    const auto wav = makeWav (makeSmoothResponse (44100.0, 0.05), 44100.0);
    const auto other = makeWav (makeSmoothResponse (44100.0, 0.02), 44100.0);
    ConvolverEngine engine;
    engine.loadImpulseResponse (wav.getData(), wav.getSize(), 0, false, 44100.0, 256.0, -1.0f, {});
    const int lengthBefore = engine.getRenderedImpulseResponse().getNumSamples();

    ASSERT_TRUE (engine.tryHoldBusy());
    const auto start = juce::Time::getMillisecondCounter();
    // A load and a render wait 15 x 110 ms side by side, then give up.
    std::thread loader (
        [&] { engine.loadImpulseResponse (other.getData(), other.getSize(), 0, false, 44100.0, 256.0, -1.0f, {}); });
    engine.renderImpulseResponse();
    loader.join();
    const auto waited = juce::Time::getMillisecondCounter() - start;

    EXPECT_GE (waited, 1600u);
    EXPECT_TRUE (engine.isBusy()); // still held by its owner
    EXPECT_TRUE (engine.isLoaded());
    EXPECT_TRUE (engine.isReady());
    EXPECT_EQ (engine.getRenderedImpulseResponse().getNumSamples(), lengthBefore);

    engine.releaseBusy();
    engine.loadImpulseResponse (other.getData(), other.getSize(), 0, false, 44100.0, 256.0, -1.0f, {});
    EXPECT_EQ (engine.getRenderedImpulseResponse().getNumSamples(), (int)(44100 * 0.02));
}

TEST (ConvolverEngine, DestructionWhileARenderRuns)
{
    // A long response keeps the render thread busy building spectra when the engine goes away.
    const auto wav = makeWav (noise (2, 6 * 48000, 5), 48000.0);
    for (int round = 0; round < 2; ++round)
    {
        auto engine = std::make_unique<ConvolverEngine>();
        engine->loadImpulseResponse (wav.getData(), wav.getSize(), 0, false, 44100.0, 256.0, -1.0f,
                                     productParameters());
        auto p = productParameters();
        p.speed = 0.3f + 0.1f * (float)round;
        engine->setParameters (p, false);

        juce::AudioBuffer<float> buffer (2, 256);
        for (int b = 0; b < 2000 && engine->getRenderState() != ConvolverEngine::rendering; ++b)
        {
            buffer.clear();
            engine->process (buffer, 256);
        }
        ASSERT_EQ (engine->getRenderState(), ConvolverEngine::rendering);
        if (round == 1)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        engine.reset();
    }
}

TEST (ConvolverEngine, RenderShapesTheResponse)
{
    // Equal rates, so the rendered response is the shaped working copy itself.
    juce::AudioBuffer<float> ir (2, 10000);
    for (int i = 0; i < ir.getNumSamples(); ++i)
    {
        ir.setSample (0, i, 0.01f * (float)std::sin (i * 0.01));
        ir.setSample (1, i, 0.01f * (float)std::cos (i * 0.013));
    }
    ConvolverEngine engine;
    auto p = productParameters();
    p.start = 0.5f;
    p.end = 0.25f; // becomes 0.50001: an empty window, which takes the minimum of 64 samples
    engine.setImpulseResponse (ir, 0, true, 44100.0, 44100.0, 256.0, 1.0f, p);
    EXPECT_TRUE (engine.isLoaded());
    EXPECT_EQ (engine.getRenderedImpulseResponse().getNumSamples(), 64);

    p = productParameters();
    p.speed = 1.0f; // twice as fast: half the length, twice the gain
    p.reverse = true;
    p.invert = true;
    engine.setImpulseResponse (ir, 0, true, 44100.0, 44100.0, 256.0, 1.0f, p);
    const auto& rendered = engine.getRenderedImpulseResponse();
    ASSERT_EQ (rendered.getNumSamples(), 5000);
    // Reversed and inverted: the last rendered sample is minus twice the first original one
    // (the resampler's two-sample delay puts it one output sample later).
    EXPECT_NEAR (rendered.getSample (1, 4998), -2.0f * ir.getSample (1, 0), 2.0e-4f);

    p = productParameters();
    p.start = 1.2f;
    p.end = 0.0f; // the last sample only
    p.onsetFilterEnabled = true;
    p.onsetFilterLength = 100000; // longer than the window
    p.toneFilterEnabled = true;
    p.toneFilterType = 3;
    p.toneFilterCutoff = 1000.0f;
    engine.setImpulseResponse (ir, 0, true, 44100.0, 44100.0, 256.0, 1.0f, p);
    EXPECT_FALSE (engine.isBusy());
    EXPECT_EQ (engine.getRenderedImpulseResponse().getNumSamples(), 1);
}

TEST (ConvolverEngine, LoadsWhileTheAudioThreadPlays)
{
    // Loads swap new convolvers in under a running audio thread, which keeps playing the ones it
    // holds until the call that uses them is over; the thread sanitizer build checks the hand-over.
    const auto first = makeWav (makeSmoothResponse (48000.0, 0.25), 48000.0);
    const auto second = makeWav (makeSmoothResponse (44100.0, 0.1, 1), 44100.0);
    const auto prepared =
        ConvolverEngine::prepareImpulseResponse (first.getData(), first.getSize(), 0, 48000.0, 64.0, -1.0f);
    ASSERT_NE (prepared, nullptr);

    ConvolverEngine engine;
    engine.loadImpulseResponse (first.getData(), first.getSize(), 0, false, 48000.0, 256.0, -1.0f, {});
    std::atomic<bool> stop{false}, finite{true};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            const auto input = noise (2, 256, 7);
            juce::AudioBuffer<float> buffer (2, 256);
            while (!stop.load())
            {
                buffer.makeCopyOf (input);
                engine.process (buffer, 256);
                if (!std::isfinite (buffer.getMagnitude (0, 256)))
                    finite = false;
                ++blocks;
            }
        });

    for (int load = 0; load < 9; ++load)
    {
        if (load % 3 == 0)
            engine.loadImpulseResponse (second.getData(), second.getSize(), 0, false, 48000.0, 5000.0, -1.0f, {});
        else if (load % 3 == 1)
            engine.loadPreparedResponse (prepared);
        else
            engine.loadImpulseResponse (first.getData(), first.getSize(), 0, false, 48000.0, 256.0, -1.0f, {});
        ASSERT_TRUE (engine.isLoaded());
        // Each load plays for a few blocks before the next one.
        const int before = blocks.load();
        for (const auto end = hangGuard(); blocks.load() < before + 3 && juce::Time::getMillisecondCounter() < end;)
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        EXPECT_GE (blocks.load(), before + 3) << "the audio thread stalled";
    }
    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());

    // The last load plays: once the noise has died away, an impulse gives its response back.
    engine.setRendersOffline (true);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int b = 0; b < 60; ++b)
    {
        buffer.clear();
        engine.process (buffer, 256);
    }
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    engine.process (buffer, 256);
    const auto& rendered = engine.getRenderedImpulseResponse();
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), rendered.getSample (0, i), 1.0e-5f) << i;
}
