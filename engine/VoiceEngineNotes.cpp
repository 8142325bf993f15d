// MIDI routing, controllers, held notes and voice allocation of the voice engine.
#include "engine/VoiceEngine.h"

#include <algorithm>

using namespace EngineParameter;

namespace
{
// Spreads member k of a unison group evenly from -1 to +1. A group of 3 gets -1, 0 and +1. A group
// of 1 gets 0, which also avoids dividing by zero.
float unisonOffsetFor (int k, int groupSize) noexcept
{
    return groupSize > 1 ? -1.0f + 2.0f * (float)k / (float)(groupSize - 1) : 0.0f;
}
} // namespace

//==============================================================================
void VoiceEngine::handleMidi (const uint8_t* message, bool fromInput) noexcept
{
    // A first byte below 0x80 is a data byte rather than a status, so the message is dropped.
    // Callers must pass at least three bytes, since message[1] and message[2] are read below.
    if (message == nullptr || (message[0] & 0x80) == 0)
        return;
    const int status = message[0] & 0xf0;
    // Only the channel messages the engine acts on, and only when their data bytes are well formed.
    if (status != 0x80 && status != 0x90 && status != 0xb0 && status != 0xe0)
        return;
    if ((message[1] & 0x80) != 0 || (message[2] & 0x80) != 0)
        return;

    // Controllers that do not come from the input go straight to handleController. Transpose
    // capture and the arpeggiator never see them.
    if (!fromInput && status == 0xb0)
    {
        handleController (message);
        return;
    }

    // Input messages meet transpose capture first and then the arpeggiator. Either one can take
    // the message, in which case the voices never receive it.
    if (fromInput)
    {
        if (parameterInts[TRANSPOSE] != 0 && captureTranspose (status, message))
            return;
        if (arpeggiator.handleMidi (message))
            return;
    }

    dispatchVoiceMessage ((uint8_t)status, message);
}

// A key pressed while transpose capture is on sets the amount instead of playing; its release is swallowed.
bool VoiceEngine::captureTranspose (int status, const uint8_t* message) noexcept
{
    // Any note on is captured as the transpose amount relative to middle C. Key 64 gives +4 and
    // key 55 gives -5. captureCounter counts each capture.
    if (status == 0x90)
    {
        ++captureCounter;
        transposeAmount = message[1] - 60;
        capturedNote = message[1];
        return true;
    }
    // Only the release of the captured key is swallowed, and only once. Afterwards capturedNote is
    // -1, so other note offs pass on to the voices.
    if (status == 0x80 && message[1] == capturedNote)
    {
        capturedNote = -1;
        return true;
    }
    return false;
}

void VoiceEngine::dispatchVoiceMessage (uint8_t status, const uint8_t* message) noexcept
{
    switch (status)
    {
    // A note on with velocity 0 is handled as a note off.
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
        // The 14-bit bend value is built from the LSB in message[1] and the MSB in message[2]. It
        // is centred on 8192: 8192 gives 0, 0 gives -1 and 16383 gives 8191/8192.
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
        // Dividing by 128 means the wheel tops out at 127/128 = 0.9921875 and never reaches 1.
        modWheel = (float)value / 128.0f;
        break;
    case 64:
        // Any nonzero sustain value counts as the pedal being down.
        setSustain (value != 0);
        break;
    // Controller 120 silences every voice hard, then falls through to the controller 121 reset of
    // wheel, bend and pedal.
    case 120:
        allNotesOff (true);
        [[fallthrough]];
    case 121:
        modWheel = 0.0f;
        pitchBend = 0.0f;
        setSustain (false);
        break;
    case 123:
        // Controller 123 is soft: voices are released, or held if the pedal is down.
        allNotesOff (false);
        break;
    default:
        break;
    }
}

void VoiceEngine::setSustain (bool down) noexcept
{
    // Repeating the current pedal state is ignored, so a second pedal-up does not reset the hold
    // count or release voices again.
    if (down == sustainPedal)
        return;
    sustainPedal = down;
    if (down)
        return;
    // On pedal up the hold count restarts. Every sounding voice marked as sustained is released.
    pedalHeldCount = 0;
    for (int i = 0; i < voiceCount; ++i)
        if (isSounding (voices[i]) && voices[i].sustained)
            voices[i].release();
}

void VoiceEngine::allNotesOff (bool hard) noexcept
{
    // Held keys are forgotten in both the hard and the soft case.
    heldNotes.clear();
    if (hard)
    {
        pedalHeldCount = 0;
        // The hard path silences all 32 voices, not just those below voiceCount, so voices left
        // above a reduced count stop too.
        for (auto& voice : voices)
            voice.silence();
        return;
    }
    for (int i = 0; i < voiceCount; ++i)
        releaseOrHold (voices[i]);
}

//==============================================================================
bool VoiceEngine::isCertainlyActive (const Voice& voice) const noexcept
{
    // When VCAMODE is set, a voice is active whenever env1 is not idle. Otherwise it is active
    // when env1 is at or past the release stage in stage order, or when the gate envelope is above
    // 1/2048.
    return parameterInts[VCAMODE] != 0 ? voice.env1Stage != Envelope::idle
                                       : (voice.env1Stage >= Envelope::release || voice.gateEnvelope > 0.00048828125f);
}

// The test has a side effect. While a voice is certainly active its countdown is reloaded to 100,
// so it keeps sounding for that many more blocks after it turns quiet. An amplifier level above
// 0.001 always counts as sounding.
bool VoiceEngine::isSounding (Voice& voice) noexcept
{
    if (voice.amplifierLevel > 0.001f)
        return true;
    if (isCertainlyActive (voice))
    {
        voice.releaseCountdown = 100;
        return true;
    }
    if (voice.releaseCountdown > 0)
        return true;
    // A countdown that has gone below zero is clamped back to 0.
    voice.releaseCountdown = 0;
    return false;
}

void VoiceEngine::holdBySustain (Voice& voice) noexcept
{
    // Idle voices are not held. pedalHeldCount is what noteStartPitch checks before it moves the
    // glide source.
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
        voice.release();
}

void VoiceEngine::releaseVoicesNotPlaying (int note) noexcept
{
    for (int i = 0; i < voiceCount; ++i)
        if (isSounding (voices[i]) && voices[i].note != note)
            voices[i].release();
}

// Mono play: the voices above the group are released with a fast damp.
void VoiceEngine::chokeVoicesFrom (int first) noexcept
{
    // Voices below first, which make up the mono group, are untouched. Each sounding voice at or
    // above first is released, and its env1 is pulled back to fastDamp if it is later in stage
    // order.
    for (int i = first; i < voiceCount; ++i)
    {
        auto& voice = voices[i];
        if (!isSounding (voice))
            continue;
        voice.release();
        if (voice.env1Stage > Envelope::fastDamp)
            voice.env1Stage = Envelope::fastDamp;
    }
}

int VoiceEngine::chokeNote (int note) noexcept
{
    int choked = 0;
    for (int i = 0; i < voiceCount; ++i)
    {
        auto& voice = voices[i];
        // There is no sounding test here: any voice on the note whose env1 is past fastDamp is
        // choked, and env2 is left alone.
        if (voice.note == note && voice.env1Stage > Envelope::fastDamp)
        {
            voice.env1Stage = Envelope::fastDamp;
            voice.gate = 0.0f;
            ++choked;
        }
    }
    return choked;
}

//==============================================================================
float VoiceEngine::noteStartPitch (int note) noexcept
{
    // noteOn calls this before it adds the key, so noneHeld means this is the first key down. The
    // start pitch stays at glideSource, except when glide is on, no key is held and no voice is
    // held by the pedal. Example: glideSource is 60 and key 67 arrives with nothing held, so
    // glideSource becomes 67 and the note starts there without gliding.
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
    // Velocity 127 normalises to 1 and velocity 0 to 1/128. With VEL2VOL at 10 the amount is 1, so
    // velocity 63 gives 0.5 and an amplitude of 2^-4 = 0.0625. With VEL2VOL at 0 the amplitude is
    // always 1.
    const float normalised = (float)(u + 1) / 128.0f;
    const float amount = 0.1f * parameters[VEL2VOL];
    voice.velocity = (float)u;
    voice.velocityCutoff = parameters[VEL2CUT] * normalised;
    voice.velocityAmplitude = std::exp2 (8.0f * amount * amount * (normalised - 1.0f));
}

void VoiceEngine::startVoice (Voice& voice, int note, int velocityByte, float startPitch, float unisonOffset,
                              int driftRow) noexcept
{
    // A fresh start zeroes the levels, puts both envelopes at attackStart and copies 4 drift
    // values from the given row. Every caller passes a row from 0 to 5.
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
    std::copy (driftTable.rows[driftRow], driftTable.rows[driftRow] + 4, voice.drift);
}

// A new attack from the present level; amplifier, envelope levels, drift and unison offset stay.
void VoiceEngine::retriggerVoice (Voice& voice, int note, int velocityByte, float startPitch) noexcept
{
    voice.note = note;
    voice.gate = 1.0f;
    voice.env1Stage = Envelope::attack;
    voice.env2Stage = Envelope::attack;
    voice.noteStart = true;
    // A retrigger with velocity 0 keeps the voice's previous velocity settings.
    if ((velocityByte & 0x7f) != 0)
        setVelocity (voice, velocityByte);
    voice.sustained = false;
    voice.pitch = startPitch;
}

int VoiceEngine::chooseVoice (int note, uint64_t excluded) noexcept
{
    // The first pass reuses a sounding voice already on this note. It skips excluded voices and
    // voices started during this event (noteStart), so the members of one unison group do not
    // collapse onto a single voice.
    const int n = voiceCount;
    for (int i = 0; i < n; ++i)
    {
        if (((excluded >> i) & 1u) != 0 || voices[i].noteStart)
            continue;
        if (isSounding (voices[i]) && voices[i].note == note)
            return i;
    }

    // The scan start rotates on each call. With 8 voices, a start of 7 is used now and wraps to 0
    // next time. A start left beyond a reduced voice count falls back to 0.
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
        // The first silent voice in rotation order wins outright. Otherwise the lowest env1Stage
        // plus amplifier level wins, so the stage decides and the level breaks ties. If every
        // voice is excluded, the rotation start r is returned.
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

//==============================================================================
void VoiceEngine::noteOn (const uint8_t* message) noexcept
{
    // The start pitch is worked out before the key joins heldNotes; see noteStartPitch.
    const int note = message[1] & 0x7f;
    const int velocityByte = message[2] & 0x7f;
    const float startPitch = noteStartPitch (note);
    heldNotes.add (note);
    if (parameterInts[MODE] == 0)
        polyNoteOn (note, velocityByte, startPitch);
    else
        monoNoteOn (note, velocityByte, startPitch);
}

void VoiceEngine::noteOff (const uint8_t* message) noexcept
{
    const int note = message[1] & 0x7f;
    // Mono note offs go to monoNoteOff, which updates heldNotes itself.
    if (parameterInts[MODE] != 0)
    {
        monoNoteOff (note, message[2] & 0x7f);
        return;
    }

    // In poly mode, every voice on the note is released or held by the pedal, whether or not it is
    // still sounding.
    heldNotes.remove (note);
    for (int i = 0; i < voiceCount; ++i)
        if (voices[i].note == note)
            releaseOrHold (voices[i]);
}

void VoiceEngine::polyNoteOn (int note, int velocityByte, float startPitch) noexcept
{
    // A group has UNISON + 1 members, each chosen with the earlier picks excluded. UNISON 2 gives
    // three voices with offsets -1, 0 and +1.
    const int groupSize = parameterInts[UNISON] + 1;
    uint64_t used = 0;
    for (int k = 0; k < groupSize; ++k)
    {
        const int index = chooseVoice (note, used);
        used |= uint64_t (1) << index;
        auto& voice = voices[index];
        const float offset = unisonOffsetFor (k, groupSize);
        // A voice that is still sounding is retriggered and keeps its drift. A silent voice starts
        // fresh on the next drift row, which cycles 1, 2, 3, 4, 5, 0.
        if (isSounding (voice))
        {
            retriggerVoice (voice, note, velocityByte, startPitch);
            voice.unisonOffset = offset;
        }
        else
        {
            driftRowIndex = driftRowIndex >= 5 ? 0 : driftRowIndex + 1;
            startVoice (voice, note, velocityByte, startPitch, offset, driftRowIndex);
        }
    }
}

int VoiceEngine::monoGroupSize() const noexcept
{
    // The group never holds more voices than voiceCount.
    return std::min (parameterInts[UNISON] + 1, voiceCount);
}

void VoiceEngine::monoNoteOn (int note, int velocityByte, float startPitch) noexcept
{
    const int groupSize = monoGroupSize();
    auto& lead = voices[0];
    const bool leadSounding = isSounding (lead);

    // The note on is dropped when the lead is already on this key, its amplifier is at or below
    // 0.001, it is certainly active, and env1 is past release.
    if (lead.amplifierLevel <= 0.001f && isCertainlyActive (lead) && lead.env1Stage > Envelope::release &&
        lead.note == note)
        return;

    enum class Action
    {
        start,
        retrigger,
        legato
    };
    Action action;
    // A full start happens when the lead is silent or the group size has changed since the last
    // start. Otherwise the voices retrigger when TRIGOFF is set or the last group voice's env1 is
    // at or before release. In every other case the change is legato: note, pitch and gate change,
    // while the envelopes and velocity stay.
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
            // Each position in the group always takes drift row j % 6.
            startVoice (voice, note, velocityByte, startPitch, unisonOffsetFor (j, groupSize), j % 6);
            break;
        case Action::retrigger:
            retriggerVoice (voice, note, velocityByte, startPitch);
            break;
        case Action::legato:
            voice.note = note;
            voice.sustained = false;
            voice.pitch = startPitch;
            voice.gate = 1.0f;
            break;
        }
    }

    // Voices above the group that are still sounding are choked.
    chokeVoicesFrom (groupSize);
}

// A switch to mono keeps only the last key's voice, wherever it is, and a smaller voice count silences the
// voices above it: together, with the key on a voice above the new count, no voice is left playing the key
// (and a poly voice count cut may already have taken it). The group then starts it again from the lead.
void VoiceEngine::keepLastKeyPlayingInMono() noexcept
{
    const int note = heldNotes.last();
    // Nothing is done in poly mode or when no key is held, since last() is negative then.
    if (parameterInts[MODE] == 0 || note < 0)
        return;

    int velocityByte = -1;
    // All 32 voices are scanned. A voice within the count that already plays the key with its gate
    // open and env1 not idle leaves things as they are. Otherwise the velocity comes from the
    // highest matching voice, or from voice 0 if none matches.
    for (int i = 0; i < maxVoices; ++i)
    {
        const auto& voice = voices[i];
        if (voice.note != note)
            continue;
        if (i < voiceCount && voice.gate > 0.0f && voice.env1Stage != Envelope::idle)
            return;
        velocityByte = (int)voice.velocity;
    }
    if (velocityByte < 0)
        velocityByte = (int)voices[0].velocity;

    const int groupSize = monoGroupSize();
    lastMonoGroupSize = groupSize;
    lastNote = (float)note;
    // The restarted group begins at glideSource.
    for (int j = 0; j < groupSize; ++j)
        startVoice (voices[j], note, velocityByte, glideSource, unisonOffsetFor (j, groupSize), j % 6);
    chokeVoicesFrom (groupSize);
}

// Last-note priority: the group returns to the most recent key still held.
void VoiceEngine::monoNoteOff (int note, int velocityByte) noexcept
{
    heldNotes.remove (note);
    const int remaining = heldNotes.last();

    // With no key left, every sounding voice is released or held by the pedal.
    if (remaining < 0)
    {
        for (int i = 0; i < voiceCount; ++i)
            if (isSounding (voices[i]))
                releaseOrHold (voices[i]);
        return;
    }

    const int groupSize = monoGroupSize();
    // lastNote is set to the released key here. It becomes the remaining key below, unless the
    // lead already plays that key.
    lastNote = (float)note;
    const float startPitch = glideSource;
    const int previousGroupSize = lastMonoGroupSize;
    lastMonoGroupSize = groupSize;

    // The lead may carry the key in its release: switching to mono releases every voice but the last key's.
    if (voices[0].note == remaining && voices[0].gate > 0.0f)
    {
        // The lead already plays the remaining key with its gate open, so only the other voices
        // need releasing.
        releaseVoicesNotPlaying (remaining);
        return;
    }

    lastNote = (float)remaining;
    // The voices retrigger when TRIGOFF is set or the lead's env1 is at or before release.
    // Otherwise they keep their envelopes.
    const bool retrigger = parameterInts[TRIGOFF] != 0 || voices[0].env1Stage <= Envelope::release;
    for (int j = 0; j < groupSize; ++j)
    {
        auto& voice = voices[j];
        const float offset = unisonOffsetFor (j, groupSize);
        // A voice is kept only if it is sounding and the group size has not changed. In every
        // other case it restarts fresh at glideSource with the velocity of the note off.
        if (isSounding (voice) && groupSize == previousGroupSize)
        {
            // The pitch is left to glide to the note.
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

    chokeVoicesFrom (groupSize);
}
