/*
 * Runs the spring reverb. Each sample is written into a stereo ring whose write position moves
 * downward, then read back at a ramped fractional pre-delay into the wet buffer. The wet buffer is
 * convolved with the spring response and shaped by the tone low-pass and high-pass, then blended
 * with the dry signal through a squared mix, and crossfaded with dry while the enable ramp moves.
 * The response is built once per sample rate behind a mutex and held through weak pointers, so
 * springs at one rate share it. Long host blocks are cut into wet-buffer-sized pieces.
 */
#include "engine/SpringReverbEffect.h"
#include "strata/dsp/SampleRate.h"

#include "BinaryData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

namespace
{
constexpr float outputGain = 0.666f;
// Counts response builds across all springs; responsesBuilt() reads it.
std::atomic<int> builds { 0 };
} // namespace

SpringReverbEffect::SpringReverbEffect() : wetBuffer (2, 512)
{
    // Zeroed by the system: the ring costs no memory until the spring plays.
    ring.resizeAndZero (2 * ringSize);
    // Until prepare() runs, the length uses the 44.1 kHz default, so 0.1 s gives 4410 samples.
    preDelayRamp.length = (int32_t) (preDelayRampSeconds * sampleRate);
    preDelayRamp.setValueWithoutRamp (0.0f);
    toneLowPass.setMode (0);
    toneHighPass.setMode (2);
    // The response is loaded by prepare(), at the host's rate: nothing plays before it.
}

std::shared_ptr<const strata::ConvolverEngine::PreparedResponse> SpringReverbEffect::sharedResponse (double rate)
{
    static std::mutex lock;
    static std::map<double, std::weak_ptr<const strata::ConvolverEngine::PreparedResponse>> responses;
    const std::lock_guard<std::mutex> guard (lock);
    // operator[] inserts an empty weak pointer for a new rate. A rate whose last spring has let go
    // finds its entry expired and builds the response again.
    auto& entry = responses[rate];
    if (auto existing = entry.lock())
        return existing;

    auto made = strata::ConvolverEngine::prepareImpulseResponse (BinaryData::Torsion_stereo_wav,
                                                                 (size_t) BinaryData::Torsion_stereo_wavSize, 0, rate,
                                                                 (double) partitionSize, -1.0f);
    // The spring never reshapes its response, so the samples it was made from are let go.
    if (made != nullptr)
        made = made->partitionsOnly();
    // The count rises even when the build returns null. The null is stored, so the next call at
    // that rate tries again.
    ++builds;
    entry = made;
    return made;
}

int SpringReverbEffect::responsesBuilt() noexcept
{
    return builds.load();
}

strata::ConvolverEngine::Parameters SpringReverbEffect::impulseResponseParameters()
{
    strata::ConvolverEngine::Parameters p;
    p.gain = 1.0f;
    p.speed = 0.5f;
    p.start = 0.0f;
    p.end = 1.0f;
    p.fadeIn = 0.0f;
    p.fadeInCurve = 0.5f;
    p.fadeOut = 1.0f;
    p.fadeOutCurve = 0.5f;
    p.reverse = false;
    p.invert = false;
    p.toneFilterEnabled = false;
    p.toneFilterType = 0;
    p.toneFilterCutoff = 20000.0f;
    p.toneFilterResonance = 0.70710677f;
    p.onsetFilterEnabled = false;
    p.onsetFilterLength = 100;
    p.onsetFilterCutoff = 20000.0f;
    return p;
}

void SpringReverbEffect::loadImpulseResponse()
{
    engine.loadPreparedResponse (sharedResponse (sampleRate));
    engine.setOutputGain (outputGain);
    loadedRate = sampleRate;
}

void SpringReverbEffect::prepare (double newSampleRate, int newBlockSize)
{
    if (! strata::isUsableSampleRate (newSampleRate))
        return;
    // A block size below one is raised to one, so the wet buffer always holds at least one sample.
    newBlockSize = juce::jmax (1, newBlockSize);

    // The response is rendered for the host rate, so it is loaded again only when that changes.
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    if (! engine.isLoaded() || loadedRate != sampleRate)
        loadImpulseResponse();

    preDelayRamp.reset (sampleRate, (double) preDelayRampSeconds);
    toneLowPass.setSampleRate (sampleRate);
    toneHighPass.setSampleRate (sampleRate);
    wetBuffer.setSize (2, newBlockSize, false, false, true);
}

void SpringReverbEffect::setPreDelay (float value) noexcept
{
    if (! std::isfinite (value))
        return;
    // The value is converted to samples at half a second per unit. For example, 1 asks for 22050
    // samples at 44.1 kHz, and processChunk clamps the result to the ring.
    preDelayRamp.setTarget ((float) (value * 0.5 * sampleRate));
}

void SpringReverbEffect::setTone (float value) noexcept
{
    if (! std::isfinite (value))
        return;

    // Below the centre the low-pass falls: 0 gives 38000 × −0.5 + 20000 = 1000 Hz. Above it the
    // high-pass rises, reaching 1960 × 0.5 + 20 = 1000 Hz at 1.
    if (value < 0.5f)
    {
        toneLowPass.setCutoff (38000.0f * (value - 0.5f) + 20000.0f);
        toneHighPass.setCutoff (20.0f);
    }
    else if (value > 0.5f)
    {
        toneLowPass.setCutoff (20000.0f);
        toneHighPass.setCutoff (1960.0f * (value - 0.5f) + 20.0f);
    }
    else
    {
        toneLowPass.setCutoff (20000.0f);
        toneHighPass.setCutoff (20.0f);
    }
}

void SpringReverbEffect::reset() noexcept
{
    // Only the tone filters are cleared. The ring, the pre-delay ramp and the convolver keep what
    // they hold.
    toneLowPass.reset (true);
    toneHighPass.reset (true);
}

void SpringReverbEffect::process (float* left, float* right, int numSamples, strata::LinearRamp& mix,
                                  strata::LinearRamp& enable) noexcept
{
    const auto branch = effectmix::chooseBranch (enable);
    if (branch == effectmix::Branch::off)
        return;

    // A host block longer than the prepared one is worked through in pieces of the wet buffer.
    const int chunk = juce::jmax (1, wetBuffer.getNumSamples());
    for (int start = 0; start < numSamples; start += chunk)
        processChunk (left + start, right + start, juce::jmin (chunk, numSamples - start), mix, enable, branch);
}

void SpringReverbEffect::processChunk (float* left, float* right, int numSamples, strata::LinearRamp& mix,
                                       strata::LinearRamp& enable, effectmix::Branch branch) noexcept
{
    auto* wetL = wetBuffer.getWritePointer (0);
    auto* wetR = wetBuffer.getWritePointer (1);
    auto* ringL = ring.data;
    auto* ringR = ring.data + ringSize;

    for (int i = 0; i < numSamples; ++i)
    {
        // The write position moves down, so a positive offset reaches back in time.
        const int p = (writeIndex - 1 - i) & ringMask;
        ringL[p] = left[i];
        ringR[p] = right[i];

        // Rates above 262 kHz would ask for more than the ring holds.
        const float d = juce::jlimit (0.0f, (float) (ringSize - 2), preDelayRamp.getNextValue());
        const int whole = (int) d;
        // The ring size is a power of two, so the mask wraps both indices. With d = 10.25 the
        // sample 10 steps back gets weight 0.75 and the one 11 back gets 0.25.
        const int j = (p + whole) & ringMask;
        const int jNext = (j + 1) & ringMask;
        const float f = d - (float) whole;
        wetL[i] = ringL[j] * (1.0f - f) + ringL[jNext] * f;
        wetR[i] = ringR[j] * (1.0f - f) + ringR[jNext] * f;
    }
    // writeIndex drops by the chunk length, so the next chunk's first sample lands just below this
    // chunk's last.
    writeIndex = (writeIndex - numSamples) & ringMask;

    // The tone filters that follow read the convolver's result back from the same wet buffer.
    engine.process (wetBuffer, numSamples);
    toneLowPass.processStereo (wetL, wetR, numSamples);
    toneHighPass.processStereo (wetL, wetR, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const float dryL = left[i];
        const float dryR = right[i];
        const float m = mix.getNextValue();
        // The mix is squared, so m = 0.5 gives a quarter wet and three quarters dry.
        const float q = m * m;
        float outL = dryL * (1.0f - q) + wetL[i] * q;
        float outR = dryR * (1.0f - q) + wetR[i] * q;

        // The enable ramp is advanced, and the result faded against dry, only in the crossfade
        // branch. Otherwise the mixed signal is used as it is.
        if (branch == effectmix::Branch::crossfade)
        {
            const float e = enable.getNextValue();
            outL = outL * e + dryL * (1.0f - e);
            outR = outR * e + dryR * (1.0f - e);
        }
        left[i] = outL;
        right[i] = outR;
    }
}
