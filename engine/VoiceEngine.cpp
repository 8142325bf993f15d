#include "engine/VoiceEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

using namespace EngineParameter;

namespace
{
// Key up: the gate closes and both envelopes enter their release unless already further down.
void releaseVoice (Voice& voice) noexcept
{
    voice.gate = 0.0f;
    if (voice.env1Stage > Envelope::release)
        voice.env1Stage = Envelope::release;
    if (voice.env2Stage > Envelope::release)
        voice.env2Stage = Envelope::release;
}

// Silent at once. The gate closes too, so that a gate-driven amplifier cannot bring the voice back.
void silenceVoice (Voice& voice) noexcept
{
    voice.env1Stage = Envelope::idle;
    voice.env2Stage = Envelope::idle;
    voice.amplifierLevel = 0.0f;
    voice.releaseCountdown = 0;
    voice.gate = 0.0f;
    voice.gateEnvelope = 0.0f;
}

float unisonOffsetFor (int k, int groupSize) noexcept
{
    return groupSize > 1 ? -1.0f + 2.0f * (float)k / (float)(groupSize - 1) : 0.0f;
}

// Rates that are not finite or not positive fall back to the default host rate; absurd ones are limited so
// that every derived coefficient stays finite.
float usableSampleRate (float sampleRate) noexcept
{
    if (!std::isfinite (sampleRate) || sampleRate <= 0.0f)
        return 44100.0f;
    return std::clamp (sampleRate, 1000.0f, 4.0e6f);
}
} // namespace

VoiceEngine::VoiceEngine()
{
    for (auto& value : pendingValues)
        value.store (0.0f, std::memory_order_relaxed);

    for (auto& voice : voices)
        voice.reset();

    lfo.reset();
    heldNotes.clear();
    modWheel = 0.0f;
    pitchBend = 0.0f;
    glideSource = 60.0f;
    lastNote = 60.0f;
    transposeAmount = 0;
    captureCounter = 0;
    capturedNote = -1;
    sustainPedal = false;
    pedalHeldCount = 0;
    pulseWidthUpperLimit = 0.5f;
    pulseWidthLowerLimit = 0.04f;
    highPassCoefficient = 0.0015237331f;
    internalRate = 44100.0f;
    highPassExponent = 48000.0f / 44100.0f;
    highPassState = 0.0f;
    highPassSetting = 0.0f;

    dcoLfoDepthScale = 0.2f;
    velocityToVcfEnvelope = false;
    volumeGain = 0.0f;
    voiceCount = maxVoices;
    rotationIndex = 0;
    lastMonoGroupSize = 0;

    allNotesOff (true);

    for (int i = 0; i < numParameters; ++i)
    {
        parameters[i] = EngineParameterTable[(size_t)i].defaultValue;
        parameterInts[i] = (uint8_t)parameters[i];
    }
    prepare (44100.0f);
    for (int i = 0; i < numParameters; ++i)
        setParameter (i, EngineParameterTable[(size_t)i].defaultValue);

    const float volume = parameters[VOLUME];
    volumeGain = 0.01f * volume * volume;

    setAge (0.0f);
}

void VoiceEngine::prepare (float sampleRate)
{
    sampleRate = usableSampleRate (sampleRate);
    arpeggiator.prepare (sampleRate);

    int factor = 1;
    float rate = sampleRate;
    while (rate < 170000.0f && factor < maxOversampling)
    {
        rate *= 2.0f;
        factor *= 2;
    }
    oversampling = factor;
    internalRate = rate;

    decimator.setFactor ((unsigned int)factor);
    previousHighPassed = 0.0f;

    controlRate = internalRate / (float)blockSize;
    volumeStep = 64.0f / internalRate;
    renderer.prepare (internalRate);
    readPosition = blockSize;
    std::fill (std::begin (outputBlock), std::end (outputBlock), 0.0f);
    std::fill (std::begin (oversampledBlock), std::end (oversampledBlock), 0.0f);

    allNotesOff (true);

    lfo.prepare (internalRate);
    updateLfoRate();

    // Both envelopes' coefficients depend on the internal rate.
    for (int index : {ENVA, ENVD, ENVS, ENVR, ENV2A, ENV2D, ENV2S, ENV2R})
        setParameter (index, parameters[index]);

    for (auto& voice : voices)
        voice.prepare (internalRate, parameters);

    highPassState = 0.0f;
    highPassExponent = 48000.0f / internalRate;
    updateHighPass();
}

//==============================================================================
void VoiceEngine::updateEnvelope (int index) noexcept
{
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
    const double base = 0.9986 - 0.013 * ((double)h * h + h);
    const float c = std::pow ((float)base, highPassExponent);
    highPassCoefficient = 1.0f - c;
}

void VoiceEngine::setParameter (int index, float value) noexcept
{
    if (index < 0 || index >= numParameters)
        return;

    const float v = clampEngineParameter (index, value);
    parameters[index] = v;
    parameterInts[index] = (uint8_t)(int)v;
    const int iv = parameterInts[index];

    switch (index)
    {
    case TRANSPOSE:
        if (iv == 0)
            transposeAmount = 0;
        captureCounter = 0;
        capturedNote = -1;
        break;

    case HOLD:
    {
        const uint8_t message[3]{0xb0, 64, (uint8_t)(v != 0.0f ? 64 : 0)};
        handleMidi (message, true);
        break;
    }

    case ARPON:
        allNotesOff (true);
        arpeggiator.set (Arpeggiator::on, v);
        if (v == 0.0f)
        {
            sustainPedal = arpeggiator.pedalDown();
            handOverArpeggiatorNotes();
        }
        else
        {
            sustainPedal = false;
        }
        break;

    case ARPMODE:
        arpeggiator.set (Arpeggiator::mode, v);
        break;
    case ARPRANGE:
        arpeggiator.set (Arpeggiator::range, 3.0f - v);
        break;
    case ARPRATE:
        arpeggiator.set (Arpeggiator::freeRate, v * 2.5f);
        break;
    case ARPRESET:
        arpeggiator.set (Arpeggiator::barReset, v);
        break;
    case ARPVELMODE:
        arpeggiator.set (Arpeggiator::velocityMode, v);
        break;
    case ARPORDER:
        arpeggiator.set (Arpeggiator::order, v);
        break;
    case ARPSYNC:
        arpeggiator.set (Arpeggiator::clockSource, v);
        break;
    case ARPSTEP:
        arpeggiator.set (Arpeggiator::syncedStep, v);
        break;
    case ARPBPM:
        arpeggiator.set (Arpeggiator::internalTempo, v);
        break;

    case LFORATE:
    case LFOSTEP:
        updateLfoRate();
        break;

    case LFODELAY:
        lfo.setDelay (v * v * 0.025f);
        if (v == 0.0f && parameterInts[LFOMODE] == 1)
            lfo.trigger (true);
        break;

    case LFOMODE:
        if (iv == 0)
            lfo.trigger (false);
        else if (iv == 1)
            lfo.trigger (true);
        else
            lfo.hold();
        break;

    case LFOTRIG:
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
            const int held = heldNotes.last();
            for (int i = 0; i < voiceCount; ++i)
                if (isSounding (voices[i]) && voices[i].note != held)
                    releaseVoice (voices[i]);
        }
        break;

    case AGE:
        setAge (v);
        break;

    case POLY:
    {
        const int count = std::clamp (iv, 6, maxVoices);
        if (count != voiceCount)
        {
            // Voices beyond the count are no longer rendered; they are silenced outright so that none keeps
            // an open gate that would bring it back when the count grows again.
            const int from = std::min (voiceCount, count);
            voiceCount = count;
            for (int i = from; i < maxVoices; ++i)
                silenceVoice (voices[i]);
            if (rotationIndex >= voiceCount)
                rotationIndex = 0;
        }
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
        if (pendingMask[word].load (std::memory_order_relaxed) == 0)
            continue;
        uint64_t bits = pendingMask[word].exchange (0, std::memory_order_acquire);
        while (bits != 0)
        {
            const int index = word * 64 + __builtin_ctzll (bits);
            bits &= bits - 1;
            const float value = pendingValues[index].load (std::memory_order_relaxed);
            // A value that raced with its own hand-over may arrive twice; switching the arpeggiator on again
            // would needlessly silence the voices it plays.
            if (index == ARPON && clampEngineParameter (index, value) == parameters[ARPON])
                continue;
            setParameter (index, value);
        }
    }
}

//==============================================================================
bool VoiceEngine::isSounding (Voice& voice) noexcept
{
    if (voice.amplifierLevel > 0.001f)
        return true;
    const bool certainlyActive = parameterInts[VCAMODE] != 0
                                     ? voice.env1Stage != Envelope::idle
                                     : (voice.env1Stage >= Envelope::release || voice.gateEnvelope > 0.00048828125f);
    if (certainlyActive)
    {
        voice.releaseCountdown = 100;
        return true;
    }
    if (voice.releaseCountdown > 0)
        return true;
    voice.releaseCountdown = 0;
    return false;
}

void VoiceEngine::allNotesOff (bool hard) noexcept
{
    heldNotes.clear();
    if (hard)
    {
        pedalHeldCount = 0;
        for (auto& voice : voices)
            silenceVoice (voice);
        return;
    }
    for (int i = 0; i < voiceCount; ++i)
    {
        if (sustainPedal)
            holdBySustain (voices[i]);
        else
            releaseVoice (voices[i]);
    }
}

void VoiceEngine::holdBySustain (Voice& voice) noexcept
{
    if (voice.env1Stage != Envelope::idle)
    {
        voice.sustained = true;
        ++pedalHeldCount;
    }
}

void VoiceEngine::releaseOrHold (Voice& voice) noexcept
{
    if (sustainPedal)
        holdBySustain (voice);
    else
        releaseVoice (voice);
}

void VoiceEngine::chokeVoice (Voice& voice) noexcept
{
    releaseVoice (voice);
    if (voice.env1Stage > Envelope::fastDamp)
        voice.env1Stage = Envelope::fastDamp;
}

int VoiceEngine::chokeNote (int note) noexcept
{
    int choked = 0;
    for (int i = 0; i < voiceCount; ++i)
    {
        auto& voice = voices[i];
        if (voice.note == note && voice.env1Stage > Envelope::fastDamp)
        {
            voice.env1Stage = Envelope::fastDamp;
            voice.gate = 0.0f;
            ++choked;
        }
    }
    return choked;
}

void VoiceEngine::setSustain (bool down) noexcept
{
    if (down == sustainPedal)
        return;
    sustainPedal = down;
    if (down)
        return;
    pedalHeldCount = 0;
    for (int i = 0; i < voiceCount; ++i)
        if (isSounding (voices[i]) && voices[i].sustained)
            releaseVoice (voices[i]);
}

//==============================================================================
void VoiceEngine::handleMidi (const uint8_t* message, bool fromInput) noexcept
{
    if (message == nullptr || (message[0] & 0x80) == 0)
        return;
    const int status = message[0] & 0xf0;
    // Only the channel messages the engine acts on, and only when their data bytes are well formed.
    if (status != 0x80 && status != 0x90 && status != 0xb0 && status != 0xe0)
        return;
    if ((message[1] & 0x80) != 0 || (message[2] & 0x80) != 0)
        return;

    if (!fromInput && status == 0xb0)
    {
        handleController (message);
        return;
    }

    if (fromInput)
    {
        if (parameterInts[TRANSPOSE] != 0)
        {
            if (status == 0x90)
            {
                ++captureCounter;
                transposeAmount = message[1] - 60;
                capturedNote = message[1];
                return;
            }
            if (status == 0x80 && message[1] == capturedNote)
            {
                capturedNote = -1;
                return;
            }
        }
        if (arpeggiator.handleMidi (message))
            return;
    }

    dispatchVoiceMessage (status, message);
}

void VoiceEngine::dispatchQueuedEvent (const Arpeggiator::Event& event) noexcept
{
    const uint8_t message[3]{event.status, (uint8_t)(event.data1 & 0x7f), (uint8_t)(event.data2 & 0x7f)};
    dispatchVoiceMessage ((uint8_t)(event.status & 0xf0), message);
}

void VoiceEngine::dispatchVoiceMessage (uint8_t status, const uint8_t* message) noexcept
{
    switch (status)
    {
    case 0x90:
        if (message[2] > 0)
            noteOn (message);
        else
            noteOff (message);
        break;
    case 0x80:
        noteOff (message);
        break;
    case 0xb0:
        handleController (message);
        break;
    case 0xe0:
        pitchBend = (float)((message[2] * 128 + message[1]) - 8192) / 8192.0f;
        break;
    default:
        break;
    }
}

void VoiceEngine::handleController (const uint8_t* message) noexcept
{
    const int value = message[2] & 0x7f;
    switch (message[1] & 0x7f)
    {
    case 1:
        modWheel = (float)value / 128.0f;
        break;
    case 64:
        setSustain (value != 0);
        break;
    case 120:
        allNotesOff (true);
        [[fallthrough]];
    case 121:
        modWheel = 0.0f;
        pitchBend = 0.0f;
        setSustain (false);
        break;
    case 123:
        allNotesOff (false);
        break;
    default:
        break;
    }
}

float VoiceEngine::noteStartPitch (int note) noexcept
{
    const float source = glideSource;
    const bool noneHeld = heldNotes.count == 0;
    const bool retriggerLfo = parameters[LFODELAY] > 0.0f && parameterInts[LFOMODE] == 1;
    float start = source;

    if (parameterInts[GLIDEMODE] == 0)
    {
        lastNote = (float)note;
        if (noneHeld && retriggerLfo)
            lfo.trigger (true);
    }
    else if (!noneHeld)
    {
        lastNote = (float)note;
    }
    else
    {
        if (pedalHeldCount <= 0)
        {
            glideSource = (float)note;
            start = (float)note;
        }
        lastNote = (float)note;
        if (retriggerLfo)
            lfo.trigger (true);
    }
    return start;
}

void VoiceEngine::setVelocity (Voice& voice, int velocityByte) noexcept
{
    const int u = velocityByte & 0x7f;
    const float normalised = (float)(u + 1) / 128.0f;
    const float amount = 0.1f * parameters[VEL2VOL];
    voice.velocity = (float)u;
    voice.velocityCutoff = parameters[VEL2CUT] * normalised;
    voice.velocityAmplitude = std::exp2 (8.0f * amount * amount * (normalised - 1.0f));
}

void VoiceEngine::assignDrift (Voice& voice, int row) noexcept
{
    for (int k = 0; k < 4; ++k)
        voice.drift[k] = driftTable.rows[row][k];
}

void VoiceEngine::startVoice (Voice& voice, int note, int velocityByte, float startPitch, float unisonOffset,
                              int driftRow) noexcept
{
    voice.note = note;
    setVelocity (voice, velocityByte);
    voice.env1Stage = Envelope::attackStart;
    voice.env1Level = 0.0f;
    voice.env2Stage = Envelope::attackStart;
    voice.env2Level = 0.0f;
    voice.gate = 1.0f;
    voice.sustained = false;
    voice.noteStart = true;
    voice.amplifierLevel = 0.0f;
    voice.gateEnvelope = 0.0f;
    voice.pitch = startPitch;
    voice.unisonOffset = unisonOffset;
    assignDrift (voice, driftRow);
}

void VoiceEngine::retriggerVoice (Voice& voice, int note, int velocityByte, float startPitch,
                                  float unisonOffset) noexcept
{
    voice.note = note;
    voice.gate = 1.0f;
    voice.env1Stage = Envelope::attack;
    voice.env2Stage = Envelope::attack;
    voice.noteStart = true;
    if ((velocityByte & 0x7f) != 0)
        setVelocity (voice, velocityByte);
    voice.sustained = false;
    voice.unisonOffset = unisonOffset;
    voice.pitch = startPitch;
}

int VoiceEngine::chooseVoice (int note, uint64_t excluded) noexcept
{
    const int n = voiceCount;
    for (int i = 0; i < n; ++i)
    {
        if (((excluded >> i) & 1u) != 0 || voices[i].noteStart)
            continue;
        if (isSounding (voices[i]) && voices[i].note == note)
            return i;
    }

    const int r = rotationIndex < n ? rotationIndex : 0;
    rotationIndex = r + 1 >= n ? 0 : r + 1;

    int best = -1;
    float bestScore = 1024.0f;
    for (int k = 0; k < n; ++k)
    {
        const int i = (r + k) % n;
        if (((excluded >> i) & 1u) != 0)
            continue;
        auto& voice = voices[i];
        if (!isSounding (voice))
            return i;
        const float score = (float)voice.env1Stage + voice.amplifierLevel;
        if (score < bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best >= 0 ? best : r;
}

void VoiceEngine::polyNoteOn (int note, int velocityByte, float startPitch) noexcept
{
    const int groupSize = parameterInts[UNISON] + 1;
    uint64_t used = 0;
    for (int k = 0; k < groupSize; ++k)
    {
        const int index = chooseVoice (note, used);
        used |= uint64_t (1) << index;
        auto& voice = voices[index];
        const float offset = unisonOffsetFor (k, groupSize);
        if (isSounding (voice))
        {
            retriggerVoice (voice, note, velocityByte, startPitch, offset);
        }
        else
        {
            driftRowIndex = driftRowIndex >= 5 ? 0 : driftRowIndex + 1;
            startVoice (voice, note, velocityByte, startPitch, offset, driftRowIndex);
        }
    }
}

void VoiceEngine::monoNoteOn (int note, int velocityByte, float startPitch) noexcept
{
    const int groupSize = std::min (parameterInts[UNISON] + 1, voiceCount);
    auto& lead = voices[0];
    const bool leadSounding = isSounding (lead);

    const bool leadCertainlyActive = parameterInts[VCAMODE] != 0
                                         ? lead.env1Stage != Envelope::idle
                                         : (lead.env1Stage >= Envelope::release || lead.gateEnvelope > 0.00048828125f);
    if (lead.amplifierLevel <= 0.001f && leadCertainlyActive && lead.env1Stage > Envelope::release && lead.note == note)
        return;

    enum class Action
    {
        start,
        retrigger,
        legato
    };
    Action action;
    if (!leadSounding || groupSize != lastMonoGroupSize)
        action = Action::start;
    else if (parameterInts[TRIGOFF] != 0)
        action = Action::retrigger;
    else
        action = voices[groupSize - 1].env1Stage <= Envelope::release ? Action::retrigger : Action::legato;

    if (action == Action::start)
        lastMonoGroupSize = groupSize;

    for (int j = 0; j < groupSize; ++j)
    {
        auto& voice = voices[j];
        switch (action)
        {
        case Action::start:
            startVoice (voice, note, velocityByte, startPitch, unisonOffsetFor (j, groupSize), j % 6);
            break;
        case Action::retrigger:
            voice.pitch = startPitch;
            voice.note = note;
            voice.env1Stage = Envelope::attack;
            voice.env2Stage = Envelope::attack;
            voice.noteStart = true;
            voice.gate = 1.0f;
            if ((velocityByte & 0x7f) != 0)
                setVelocity (voice, velocityByte);
            voice.sustained = false;
            break;
        case Action::legato:
            voice.note = note;
            voice.sustained = false;
            voice.pitch = startPitch;
            voice.gate = 1.0f;
            break;
        }
    }

    for (int i = groupSize; i < voiceCount; ++i)
        if (isSounding (voices[i]))
            chokeVoice (voices[i]);
}

void VoiceEngine::noteOn (const uint8_t* message) noexcept
{
    const int note = message[1] & 0x7f;
    const int velocityByte = message[2] & 0x7f;
    const float startPitch = noteStartPitch (note);
    heldNotes.add (note);
    if (parameterInts[MODE] == 0)
        polyNoteOn (note, velocityByte, startPitch);
    else
        monoNoteOn (note, velocityByte, startPitch);
}

void VoiceEngine::monoNoteOff (int note, int velocityByte) noexcept
{
    heldNotes.remove (note);
    const int remaining = heldNotes.last();

    if (remaining < 0)
    {
        for (int i = 0; i < voiceCount; ++i)
            if (isSounding (voices[i]))
                releaseOrHold (voices[i]);
        return;
    }

    const int groupSize = std::min (parameterInts[UNISON] + 1, voiceCount);
    lastNote = (float)note;
    const float startPitch = glideSource;
    const int previousGroupSize = lastMonoGroupSize;
    lastMonoGroupSize = groupSize;

    if (voices[0].note == remaining)
    {
        for (int i = 0; i < voiceCount; ++i)
            if (isSounding (voices[i]) && voices[i].note != remaining)
                releaseVoice (voices[i]);
        return;
    }

    lastNote = (float)remaining;
    const bool retrigger = parameterInts[TRIGOFF] != 0 || voices[0].env1Stage <= Envelope::release;
    for (int j = 0; j < groupSize; ++j)
    {
        auto& voice = voices[j];
        const float offset = unisonOffsetFor (j, groupSize);
        if (isSounding (voice) && groupSize == previousGroupSize)
        {
            voice.note = remaining;
            voice.gate = 1.0f;
            if (retrigger)
            {
                voice.env1Stage = Envelope::attack;
                voice.env2Stage = Envelope::attack;
                voice.noteStart = true;
            }
            voice.sustained = false;
            voice.unisonOffset = offset;
        }
        else
        {
            startVoice (voice, remaining, velocityByte, startPitch, offset, j % 6);
        }
    }

    for (int i = groupSize; i < voiceCount; ++i)
        if (isSounding (voices[i]))
            chokeVoice (voices[i]);
}

void VoiceEngine::noteOff (const uint8_t* message) noexcept
{
    const int note = message[1] & 0x7f;
    if (parameterInts[MODE] != 0)
    {
        monoNoteOff (note, message[2] & 0x7f);
        return;
    }

    heldNotes.remove (note);
    for (int i = 0; i < voiceCount; ++i)
        if (voices[i].note == note)
            releaseOrHold (voices[i]);
}

void VoiceEngine::handOverArpeggiatorNotes() noexcept
{
    const HeldNotes before = heldNotes;

    const int count = arpeggiator.numHeld();
    for (int i = 0; i < count; ++i)
    {
        const int note = arpeggiator.heldNote (i) & 0x7f;
        const uint8_t message[3]{0x90, (uint8_t)note, (uint8_t)(arpeggiator.velocityOf (note) & 0x7f)};
        noteOn (message);
    }

    for (int i = 0; i < voiceCount; ++i)
    {
        auto& voice = voices[i];
        if (!isSounding (voice))
            continue;
        if (voice.env1Stage > Envelope::jumpToSustain)
            voice.env1Stage = Envelope::jumpToSustain;
        if (voice.env2Stage > Envelope::jumpToSustain)
            voice.env2Stage = Envelope::jumpToSustain;
        if (before.contains (voice.note))
            continue;
        heldNotes.remove (voice.note);
        holdBySustain (voice);
    }
}

//==============================================================================
template <typename Writer> void VoiceEngine::render (int numSamples, Writer&& write) noexcept
{
    int done = 0;
    while (done < numSamples)
    {
        if (readPosition >= blockSize)
        {
            renderControlBlock (outputBlock);
            readPosition = 0;
        }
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
    applyDeferredParameters();
    arpeggiator.clock();
    while (const auto* event = arpeggiator.nextEvent())
        dispatchQueuedEvent (*event);

    if (oversampling < 2)
    {
        renderBlock (out);
        return;
    }
    for (int k = 0; k < oversampling; ++k)
        renderBlock (oversampledBlock + k * blockSize);
    decimator.process (oversampledBlock, out);
}

void VoiceEngine::renderControlBlockCopy (float* out, float* copy) noexcept
{
    renderControlBlock (out);
    std::copy (out, out + blockSize, copy);
}

void VoiceEngine::renderBlock (float* out) noexcept
{
    std::fill (out, out + blockSize, 0.0f);
    glideTracker();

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
        const auto modulation = currentModulation();
        renderer.renderVoices (sounding, numSounding, modulation, lfo, out);
    }

    if (parameters[HPF] != highPassSetting)
        updateHighPass();
    const float k = highPassCoefficient;
    float s = highPassState;
    for (int n = 0; n < blockSize; ++n)
    {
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
        out[n] = (1.58f * x - previous) * g;
        previous = x;
    }
    volumeGain = g;
    previousHighPassed = previous;

    lfo.advance (parameterInts[LFOSYNC] != 0);
}

VoiceModulation VoiceEngine::currentModulation() const noexcept
{
    VoiceModulation modulation;
    modulation.parameters = parameters;
    modulation.parameterInts = parameterInts;
    modulation.env1 = env1;
    modulation.env2 = env2;
    modulation.modWheel = modWheel;
    modulation.pitchBend = pitchBend;
    modulation.dcoLfoDepthScale = dcoLfoDepthScale;
    modulation.pulseWidthUpper = pulseWidthUpperLimit;
    modulation.pulseWidthLower = pulseWidthLowerLimit;
    modulation.velocityToFilterEnvelope = velocityToVcfEnvelope;
    return modulation;
}

void VoiceEngine::renderVoice (Voice& voice) noexcept
{
    renderer.renderVoice (voice, currentModulation(), lfo, voiceScratch);
}

void VoiceEngine::glideTracker() noexcept
{
    renderer.glideTracker (glideSource, lastNote, parameters[GLIDERATE]);
}

void VoiceEngine::setAge (float age) noexcept
{
    driftTable.setAge (age);
}
