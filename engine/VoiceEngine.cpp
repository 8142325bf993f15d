/*
 * Drives the synth voices. Parameters arrive either directly through setParameter, which clamps,
 * stores and re-derives dependent state, or deferred through atomic slots and a bit mask that the
 * audio thread drains at the start of each control block. Each control block is rendered
 * oversampled, so the internal rate reaches 170 kHz where the factor limit allows, then decimated.
 * Each rendered block is high-passed and volume-shaped, and the result is handed out in whatever
 * lengths renderMono or renderStereo ask for. prepare() sets the internal rate that the envelopes,
 * LFO, voices and high-pass depend on, and it stops all notes.
 */
#include "engine/VoiceEngine.h"

#include "strata/dsp/SampleRate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <juce_audio_basics/juce_audio_basics.h>

using namespace EngineParameter;

VoiceEngine::VoiceEngine()
{
    for (auto& value : pendingValues)
        value.store (0.0f, std::memory_order_relaxed);

    for (auto& voice : voices)
        voice.reset();
    lfo.reset();

    for (int i = 0; i < numParameters; ++i)
    {
        // Defaults are stored first, with their integer views, because setParameter and prepare
        // read other stored parameters, such as LFOMODE, LFOSYNC and the envelope settings.
        parameters[i] = EngineParameterTable[(size_t)i].defaultValue;
        parameterInts[i] = (uint8_t)parameters[i];
    }
    prepare (44100.0f);
    // Each default then goes through setParameter, so the arpeggiator, LFO, drift table and voice
    // count match it.
    for (int i = 0; i < numParameters; ++i)
        setParameter (i, EngineParameterTable[(size_t)i].defaultValue);

    const float volume = parameters[VOLUME];
    // The gain starts at 0.01 v², half of the 0.02 v² target that renderBlock aims for, so the
    // first blocks ramp up to it.
    volumeGain = 0.01f * volume * volume;
}

void VoiceEngine::prepare (float sampleRate)
{
    sampleRate = (float)strata::usableSampleRateOr (sampleRate, strata::defaultSampleRate);
    arpeggiator.prepare (sampleRate);

    int factor = 1;
    float rate = sampleRate;
    // At 44.1 kHz the rate doubles to 88.2 and then 176.4 kHz, stopping at factor 4. At 48 kHz it
    // stops at 192 kHz, also factor 4, provided maxOversampling allows.
    while (rate < 170000.0f && factor < maxOversampling)
    {
        rate *= 2.0f;
        factor *= 2;
    }
    oversampling = factor;
    internalRate = rate;

    decimator.setFactor ((unsigned int)factor);
    previousHighPassed = 0.0f;

    // Each sample closes 64 / internalRate of the gap measured at the start of a block, about
    // 0.036 % at 176.4 kHz.
    volumeStep = 64.0f / internalRate;
    renderer.prepare (internalRate);
    // Setting readPosition to blockSize makes render() build a fresh control block on its first
    // call.
    readPosition = blockSize;
    std::fill (std::begin (outputBlock), std::end (outputBlock), 0.0f);
    std::fill (std::begin (oversampledBlock), std::end (oversampledBlock), 0.0f);

    allNotesOff (true);

    lfo.prepare (internalRate);
    updateLfoRate();

    // Both envelopes' coefficients depend on the internal rate.
    for (int index : {ENVA, ENVD, ENVS, ENVR, ENV2A, ENV2D, ENV2S, ENV2R})
        updateEnvelope (index);

    for (auto& voice : voices)
        voice.prepare (internalRate, parameters);

    highPassState = 0.0f;
    // The high-pass base is given per step at 48 kHz. Raising it to 48000 / internalRate keeps the
    // same decay per second at any internal rate.
    highPassExponent = 48000.0f / internalRate;
    updateHighPass();
}

//==============================================================================
void VoiceEngine::setParameter (int index, float value) noexcept
{
    if (index < 0 || index >= numParameters)
        return;

    const float v = clampEngineParameter (index, value);
    parameters[index] = v;
    // Truncation toward zero means 2.7 reads as 2 in the integer cases.
    parameterInts[index] = (uint8_t)(int)v;
    const int iv = parameterInts[index];

    switch (index)
    {
    case TRANSPOSE:
        // TRANSPOSE 0 cancels any transposition, and any change restarts note capture.
        if (iv == 0)
            transposeAmount = 0;
        captureCounter = 0;
        capturedNote = -1;
        break;

    case HOLD:
    {
        // HOLD becomes a sustain-pedal message (controller 64, value 64 or 0) sent through the
        // MIDI path.
        const uint8_t message[3]{0xb0, 64, (uint8_t)(v != 0.0f ? 64 : 0)};
        handleMidi (message, true);
        break;
    }

    case ARPON:
    case ARPMODE:
    case ARPRANGE:
    case ARPRATE:
    case ARPRESET:
    case ARPVELMODE:
    case ARPORDER:
    case ARPSYNC:
    case ARPSTEP:
    case ARPBPM:
        setArpeggiatorParameter (index, v);
        break;

    case LFORATE:
    case LFOSTEP:
        updateLfoRate();
        break;

    case LFODELAY:
        lfo.setDelay (v * v * 0.025f);
        // A zero delay in LFO mode 1 retriggers the LFO at once.
        if (v == 0.0f && parameterInts[LFOMODE] == 1)
            lfo.trigger (true);
        break;

    case LFOMODE:
        // Mode 0 triggers the LFO with false and mode 1 with true; any other mode holds it.
        if (iv == 0)
            lfo.trigger (false);
        else if (iv == 1)
            lfo.trigger (true);
        else
            lfo.hold();
        break;

    case LFOTRIG:
        // LFOTRIG acts only in mode 0, where it passes its on/off state to the LFO.
        if (parameterInts[LFOMODE] == 0)
            lfo.trigger (v != 0.0f);
        break;

    case ENVA:
    case ENVD:
    case ENVS:
    case ENVR:
    case ENV2A:
    case ENV2D:
    case ENV2S:
    case ENV2R:
        updateEnvelope (index);
        break;

    case MODE:
        if (iv == 1)
        {
            // Mode 1 releases every voice not playing the most recent held note (−1 when none is
            // held), then keeps the last key sounding.
            releaseVoicesNotPlaying (heldNotes.last());
            keepLastKeyPlayingInMono();
        }
        break;

    case AGE:
        driftTable.setAge (v);
        break;

    case POLY:
    {
        const int before = voiceCount;
        // POLY is clamped to 6..maxVoices. After a shrink, the last-key handling runs again.
        setVoiceCount (std::clamp (iv, 6, maxVoices));
        if (voiceCount < before)
            keepLastKeyPlayingInMono();
        break;
    }

    default:
        break;
    }
}

void VoiceEngine::setParameterDeferred (int index, float value) noexcept
{
    if (index < 0 || index >= numParameters)
        return;
    pendingValues[index].store (value, std::memory_order_relaxed);
    pendingMask[index >> 6].fetch_or (uint64_t (1) << (index & 63), std::memory_order_release);
}

void VoiceEngine::applyDeferredParameters() noexcept
{
    for (int word = 0; word < 2; ++word)
    {
        // A relaxed peek skips the exchange when a word has nothing pending. The acquire exchange
        // pairs with the release fetch_or in setParameterDeferred, so a value stored before its
        // bit is visible here.
        if (pendingMask[word].load (std::memory_order_relaxed) == 0)
            continue;
        uint64_t bits = pendingMask[word].exchange (0, std::memory_order_acquire);
        while (bits != 0)
        {
            // Bits are taken lowest first: ctz finds the lowest set bit and bits & (bits − 1)
            // clears it. For example, 0b1010 in word 1 yields indices 65 and then 67.
            const int index = word * 64 + __builtin_ctzll (bits);
            bits &= bits - 1;
            const float value = pendingValues[index].load (std::memory_order_relaxed);
            // Hosts and state loads set values again unchanged; several indices restart something when set
            // (switching the arpeggiator on silences the voices, the LFO modes restart or stop the LFO).
            if (clampEngineParameter (index, value) == parameters[index])
                continue;
            setParameter (index, value);
        }
    }
}

void VoiceEngine::updateEnvelope (int index) noexcept
{
    // The four parameters of each envelope must be consecutive, so the offset from ENVA or ENV2A
    // picks attack, decay, sustain or release.
    const bool first = index <= ENVR;
    auto& env = first ? env1 : env2;
    const int stage = first ? index - ENVA : index - ENV2A;
    const float v = parameters[index];
    switch (stage)
    {
    case 0:
        env.attack = Envelope::attackCoefficient (v, internalRate);
        break;
    case 1:
        env.decay = Envelope::decayCoefficient (v, internalRate);
        break;
    case 2:
        env.sustain = Envelope::sustainLevel (v);
        break;
    default:
        env.release = Envelope::releaseCoefficient (v, internalRate);
        break;
    }
}

void VoiceEngine::updateLfoRate() noexcept
{
    if (parameterInts[LFOSYNC] != 0)
        lfo.setSyncStep (parameterInts[LFOSTEP]);
    else
        lfo.setRate (EngineLfo::freeRateForValue (parameters[LFORATE]));
}

void VoiceEngine::updateHighPass() noexcept
{
    const float h = parameters[HPF];
    highPassSetting = h;
    // Setting 0 gives base 0.9986, a coefficient of 0.0014 at 48 kHz. Setting 1 gives 0.9986 −
    // 0.026 = 0.9726, a coefficient of 0.0274.
    const double base = 0.9986 - 0.013 * ((double)h * h + h);
    const float c = std::pow ((float)base, highPassExponent);
    highPassCoefficient = 1.0f - c;
}

void VoiceEngine::setVoiceCount (int count) noexcept
{
    if (count == voiceCount)
        return;
    // Voices beyond the count are no longer rendered; they are silenced outright so that none keeps an open gate
    // that would bring it back when the count grows again.
    const int from = std::min (voiceCount, count);
    voiceCount = count;
    for (int i = from; i < maxVoices; ++i)
        voices[i].silence();
    if (rotationIndex >= voiceCount)
        rotationIndex = 0;
}

//==============================================================================
template <typename Writer> void VoiceEngine::render (int numSamples, Writer&& write) noexcept
{
    // Envelopes heading for zero and decaying filter states would otherwise settle in denormals, which cost a
    // hundred cycles per operation; the processor sets this too, but the engine may be driven alone.
    const juce::ScopedNoDenormals noDenormals;
    int done = 0;
    while (done < numSamples)
    {
        if (readPosition >= blockSize)
        {
            renderControlBlock (outputBlock);
            readPosition = 0;
        }
        // take is whichever is shorter: the rest of the current block or the rest of the request.
        // Samples left over in a block wait for the next call.
        const int take = std::min (blockSize - readPosition, numSamples - done);
        write (done, outputBlock + readPosition, take);
        readPosition += take;
        done += take;
    }
}

void VoiceEngine::renderMono (float* out, int numSamples) noexcept
{
    if (out == nullptr || numSamples < 1)
        return;
    render (numSamples,
            [out] (int offset, const float* source, int count) { std::copy (source, source + count, out + offset); });
}

void VoiceEngine::renderStereo (float* left, float* right, int numSamples) noexcept
{
    // A null right pointer leaves the output mono in left. A null left pointer returns without
    // rendering.
    if (left == nullptr || numSamples < 1)
        return;
    render (numSamples,
            [left, right] (int offset, const float* source, int count)
            {
                std::copy (source, source + count, left + offset);
                if (right != nullptr)
                    std::copy (source, source + count, right + offset);
            });
}

void VoiceEngine::renderControlBlock (float* out) noexcept
{
    // Deferred values and arpeggiator events are applied first, so a change takes effect at the
    // next control-block boundary.
    applyDeferredParameters();
    playArpeggiatorEvents();

    if (oversampling < 2)
    {
        renderBlock (out);
        return;
    }
    for (int k = 0; k < oversampling; ++k)
        renderBlock (oversampledBlock + k * blockSize);
    // The oversampling consecutive blocks form one long run at the internal rate, which the
    // decimator reduces to a single block at the host rate.
    decimator.process (oversampledBlock, out);
}

void VoiceEngine::renderBlock (float* out) noexcept
{
    std::fill (out, out + blockSize, 0.0f);
    renderer.glideTracker (glideSource, lastNote, parameters[GLIDERATE]);

    // Only voices below voiceCount that isSounding accepts are gathered.
    Voice* sounding[maxVoices];
    int numSounding = 0;
    for (int i = 0; i < voiceCount; ++i)
        if (isSounding (voices[i]))
            sounding[numSounding++] = &voices[i];

    if (voiceRenderOverride != nullptr)
    {
        for (int i = 0; i < numSounding; ++i)
        {
            auto& voice = *sounding[i];
            // With an override installed, this loop counts down releaseCountdown and clears
            // noteStart for each voice, then sums the scratch output into out.
            if (voice.releaseCountdown > 0)
                --voice.releaseCountdown;
            voiceRenderOverride (*this, voice, voiceScratch, voiceRenderContext);
            voice.noteStart = false;
            for (int n = 0; n < blockSize; ++n)
                out[n] += voiceScratch[n];
        }
    }
    else if (numSounding > 0)
    {
        renderer.renderVoices (sounding, numSounding, currentModulation(), lfo, out);
    }

    // The coefficient is recomputed only when HPF has changed since it was last computed.
    if (parameters[HPF] != highPassSetting)
        updateHighPass();
    const float k = highPassCoefficient;
    float s = highPassState;
    for (int n = 0; n < blockSize; ++n)
    {
        // This is a one-pole high-pass: s low-passes the input with coefficient k, and the output
        // is the input minus s.
        const float y = out[n] - s;
        s += k * y;
        out[n] = y;
    }
    highPassState = s;

    const float volume = parameters[VOLUME];
    const float target = 0.02f * volume * volume;
    const float step = (target - volumeGain) * volumeStep;
    float g = volumeGain;
    float previous = previousHighPassed;
    for (int n = 0; n < blockSize; ++n)
    {
        g += step;
        const float x = out[n];
        // At DC, x equals previous, so the output is 0.58 x times the gain.
        out[n] = (1.58f * x - previous) * g;
        previous = x;
    }
    volumeGain = g;
    previousHighPassed = previous;

    // The LFO advances once for each rendered block at the internal rate, so it advances
    // oversampling times per control block.
    lfo.advance (parameterInts[LFOSYNC] != 0);
}

VoiceModulation VoiceEngine::currentModulation() const noexcept
{
    VoiceModulation modulation;
    modulation.parameters = parameters;
    modulation.parameterInts = parameterInts;
    modulation.env1 = env1;
    modulation.env2 = env2;
    // The MIDI-driven values are each loaded once here, so all voices of the block read the same
    // modwheel, bend and velocity depth.
    modulation.modWheel = modWheel.load (std::memory_order_relaxed);
    modulation.pitchBend = pitchBend.load (std::memory_order_relaxed);
    modulation.dcoLfoDepthScale = dcoLfoDepthScale;
    modulation.pulseWidthUpper = pulseWidthUpperLimit;
    modulation.pulseWidthLower = pulseWidthLowerLimit;
    modulation.velocityToFilterEnvelope = velocityToVcfEnvelope.load (std::memory_order_relaxed);
    return modulation;
}
