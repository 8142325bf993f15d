/*
 * Turns held MIDI notes into a stepped sequence. handleMidi tracks keys, sustain pedal and hold in
 * 128-bit masks plus an arrival-ordered list. clock, assumed to run once per 16 samples by both
 * rate formulas, advances a wrapping phase accumulator or a quarter-note position. On each due
 * step it queues note-offs for what sounds, then one note-on or a chord. Events are read back
 * through nextEvent. set stores each setting as a float and a clamped int, and prepare and the
 * host calls supply the rate and transport.
 */
#include "engine/Arpeggiator.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by mode & 3: mode 0 starts downwards, the others upwards.
constexpr int directionByMode[4]{-1, 1, 1, 1};
// Step lengths in 96ths of a quarter note, longest first: 1152 is 12 quarters and 24 is a quarter
// of one.
constexpr int syncedStepTable[Arpeggiator::numSyncedSteps]{1152, 1024, 768, 576, 512, 384, 288, 256, 192, 144, 128, 96,
                                                           72,   64,   48,  36,  32,  24,  18,  16,  12,  9,   8,   6};

bool isUsableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0 && bpm <= 1000.0;
}
} // namespace

double Arpeggiator::stepLengthQuarters (int index) noexcept
{
    // Out-of-range indices take the nearest end of the table.
    return syncedStepTable[std::clamp (index, 0, numSyncedSteps - 1)] / 96.0;
}

Arpeggiator::Arpeggiator()
{
    constexpr float initial[numSettings]{0, 0, 0, 0, 0, 0, 0, 2, 12, 8, 0};
    // Going through set runs each setting's side effects as well.
    for (unsigned int type = 0; type < numSettings; ++type)
        set (type, initial[type]);
    // Quarters per clock call at 120 bpm and 44100 Hz, about 0.000726, until prepare or the host
    // changes it.
    beatsPerBlock = 120.0 * 16.0 / 60.0 / 44100.0;
    playing = true;
    positionPpq = 0.0;
    nextStep = 0.0;
    loopStart = loopEnd = 0.0;
    looping = false;
}

int Arpeggiator::clampedSetting (unsigned int type, int lo, int hi) const noexcept
{
    return std::clamp (settingInts[type], lo, hi);
}

void Arpeggiator::updateFreeIncrement() noexcept
{
    const double rate = std::max ((double)settings[freeRate], 0.01);
    // The accumulator wraps rate times per second. At rate 4 and 48000 Hz there are 3000 calls a
    // second, an increment near 5.7 million and a wrap every 750 calls. Rates at or above the call
    // rate clamp to the largest increment.
    const double increment = 4294967296.0 * rate / (sampleRate / 16.0);
    freeIncrement = (uint32_t)std::clamp (increment, 0.0, 4294967295.0);
}

void Arpeggiator::updateInternalTempo() noexcept
{
    // Only clock source 1 takes the internal tempo; other sources take the host's in setHostTempo.
    if (settingInts[clockSource] == 1)
        beatsPerBlock = (double)settings[internalTempo] * 16.0 / 60.0 / sampleRate;
}

void Arpeggiator::prepare (float fs) noexcept
{
    sampleRate = (std::isfinite (fs) && fs > 0.0f) ? fs : 44100.0f;
    updateFreeIncrement();
    updateInternalTempo();
    // Makes the next synced clock snap nextStep back onto the step grid.
    resync = true;
}

void Arpeggiator::set (unsigned int type, float value) noexcept
{
    if (type >= numSettings)
        return;
    if (!std::isfinite (value))
        value = 0.0f;
    settings[type] = value;
    // Clamped before the cast, so huge floats give a defined int.
    settingInts[type] = (int)std::clamp (value, -1.0e6f, 1.0e6f);

    switch (type)
    {
    case on:
        if (settingInts[on] == 1)
        {
            // Turning on sends controller 123. It primes the accumulator to all ones, so the next
            // free clock wraps and steps at once. The internal clock restarts at beat 0.
            queueEvent (0xb0, 123, 0);
            freeAccumulator = 0xffffffffu;
            if (settingInts[clockSource] == 1)
                positionPpq = nextStep = 0.0;
        }
        break;
    case clockSource:
    case internalTempo:
        updateInternalTempo();
        break;
    case holdLatch:
        if (settingInts[holdLatch] == 0)
            releaseHoldLatched();
        break;
    case mode:
        direction = directionByMode[settingInts[mode] & 3];
        break;
    case syncedStep:
        resync = true;
        break;
    case freeRate:
        updateFreeIncrement();
        break;
    default:
        break;
    }
}

void Arpeggiator::setHostPosition (double loopStartPpq, double loopEndPpq) noexcept
{
    // Loop points beyond any song would move the step clock by spans its bar arithmetic cannot count.
    constexpr double farthest = 1.0e9;
    // Non-finite or far-off loop points become 0 and 0, which turns looping off.
    if (!std::isfinite (loopStartPpq) || !std::isfinite (loopEndPpq) || std::abs (loopStartPpq) > farthest ||
        std::abs (loopEndPpq) > farthest)
        loopStartPpq = loopEndPpq = 0.0;
    loopStart = loopStartPpq;
    loopEnd = loopEndPpq;
    looping = loopEnd > loopStart;
}

void Arpeggiator::setHostTempo (bool isPlaying, double ppqPosition, double bpm) noexcept
{
    if (!isUsableTempo (bpm))
    {
        // An unusable tempo also discards the position reported with it.
        bpm = 120.0;
        ppqPosition = 0.0;
    }
    if (!std::isfinite (ppqPosition) || ppqPosition < 0.0 || ppqPosition > 1.0e9)
        ppqPosition = 0.0;

    hostBpm = bpm;
    hostPosition = ppqPosition;
    // The internal clock ignores the host tempo but still follows its play state.
    if (settingInts[clockSource] == 1)
    {
        playing = isPlaying;
        return;
    }
    beatsPerBlock = (double)(float)bpm * 16.0 / 60.0 / sampleRate;
    playing = isPlaying;
    // Only source 2 jumps to the host position, and only while playing; other sources keep their
    // own count at the host tempo.
    if (settingInts[clockSource] == 2 && playing)
        positionPpq = ppqPosition;
}

bool Arpeggiator::queueEvent (uint8_t status, uint8_t data1, uint8_t data2) noexcept
{
    // A full queue drops the event rather than overwrite unread ones.
    if ((uint8_t)(writeIndex + 1) == readIndex)
        return false;
    queue[writeIndex] = {status, data1, data2, 0};
    ++writeIndex;
    return true;
}

const Arpeggiator::Event* Arpeggiator::nextEvent() noexcept
{
    // Empty gives nullptr; the pointer stays valid until its slot is written again.
    if (readIndex == writeIndex)
        return nullptr;
    return &queue[readIndex++];
}

void Arpeggiator::clearHeld() noexcept
{
    count = 0;
    clearMask (pitchMask);
    clearMask (pedalMask);
    clearMask (latchMask);
    latchCount = 0;
}

void Arpeggiator::removeNote (int note) noexcept
{
    // Masks any value into 0 to 127, so it can index the masks and tables.
    note &= 0x7f;
    clearBit (pitchMask, note);
    if (testBit (pedalMask, note))
    {
        clearBit (pedalMask, note);
        pedalCount = std::max (0, pedalCount - 1);
    }
    if (testBit (latchMask, note))
    {
        clearBit (latchMask, note);
        latchCount = std::max (0, latchCount - 1);
    }
    for (int i = 0; i < count; ++i)
    {
        if (list[i] == note)
        {
            // Shifting keeps the arrival order that order setting 1 plays.
            std::copy (list + i + 1, list + count, list + i);
            --count;
            break;
        }
    }
    // Removing the last listed note also clears the latch and pedal masks.
    if (count == 0)
        clearHeld();
}

void Arpeggiator::clear() noexcept
{
    clearHeld();
}

void Arpeggiator::markPedalHeld (int note) noexcept
{
    note &= 0x7f;
    // Only a held key that is not yet pedal-held is counted, so the count always matches the mask.
    if (testBit (pitchMask, note) && !testBit (pedalMask, note))
    {
        setBit (pedalMask, note);
        ++pedalCount;
    }
}

void Arpeggiator::markSounding (int note) noexcept
{
    setBit (soundingMask, note & 0x7f);
}

void Arpeggiator::resetPattern() noexcept
{
    // Back to the first position at octave 0, with the mode's starting direction.
    position = 0;
    octave = 0;
    direction = directionByMode[settingInts[mode] & 3];
}

void Arpeggiator::queueNoteOffs() noexcept
{
    for (int n = 0; n < 128; ++n)
        if (testBit (soundingMask, n))
            queueEvent (0x80, (uint8_t)n, 0);
    clearMask (soundingMask);
    // -1 marks that no single arpeggiated note is sounding; addNote reads this.
    lastNote = -1;
}

void Arpeggiator::allOff() noexcept
{
    clearHeld();
    queueNoteOffs();
    // Controller 121 goes after the note-offs.
    queueEvent (0xb0, 121, 0);
}

void Arpeggiator::releasePedalHeld() noexcept
{
    // On pedal release, hold moves pedal-held notes into the latch; without hold they are removed.
    const bool latched = settingInts[holdLatch] != 0;
    for (int n = 0; n < 128; ++n)
    {
        if (!testBit (pedalMask, n))
            continue;
        if (latched)
        {
            if (!testBit (latchMask, n))
            {
                setBit (latchMask, n);
                ++latchCount;
            }
        }
        else
        {
            removeNote (n);
        }
    }
    clearMask (pedalMask);
    pedalCount = 0;
}

void Arpeggiator::releaseHoldLatched() noexcept
{
    for (int n = 0; n < 128; ++n)
        if (testBit (latchMask, n))
            removeNote (n);
    clearMask (latchMask);
}

void Arpeggiator::addNote (int note, int velocity) noexcept
{
    note &= 0x7f;
    velocity &= 0x7f;
    // The first key after silence restarts the pattern and primes the accumulator. It also zeroes
    // the beat position, unless that position follows a playing host.
    if (count == 0 && lastNote == -1)
    {
        restart = true;
        freeAccumulator = 0xffffffffu;
        if (!(settingInts[clockSource] == 2 && playing))
            positionPpq = nextStep = 0.0;
    }
    // A new key while only latched notes are listed replaces the latched chord.
    if (settingInts[holdLatch] != 0 && count > 0 && count <= latchCount)
        clearHeld();

    // A repeated key is removed first, so it moves to the end of the list and is listed once.
    if (testBit (pitchMask, note) || testBit (pedalMask, note) || testBit (latchMask, note))
        removeNote (note);

    setBit (pitchMask, note);
    if (count < 127)
        list[count++] = (uint8_t)note;
    velocityByNote[note] = (uint8_t)velocity;
    lastVelocity = velocity;

    // In mode 0 with three or more notes, a pattern still at position 0 jumps to the last one.
    if ((settingInts[mode] & 3) == 0 && count > 2 && position == 0)
        position = count - 1;
}

bool Arpeggiator::handleMidi (const uint8_t* message) noexcept
{
    // The channel bits are dropped, so every channel is handled alike.
    const int status = message[0] & 0xf0;
    const int data1 = message[1] & 0x7f;
    const int data2 = message[2] & 0x7f;
    // Note messages and pedal-down report true only while the arpeggiator is on.
    const bool consumed = settingInts[on] != 0;

    if (status == 0x90 && data2 > 0)
    {
        // A key pressed while every listed note is only pedal-held first releases them.
        if (count > 0 && count <= pedalCount)
            releasePedalHeld();
        addNote (data1, data2);
        return consumed;
    }
    // A note-off, or a note-on with velocity 0.
    if (status == 0x80 || status == 0x90)
    {
        if (pedal)
        {
            markPedalHeld (data1);
        }
        else if (settingInts[holdLatch] != 0)
        {
            if (testBit (pitchMask, data1) && !testBit (latchMask, data1))
            {
                setBit (latchMask, data1);
                ++latchCount;
            }
        }
        else
        {
            removeNote (data1);
        }
        return consumed;
    }
    if (status == 0xb0)
    {
        switch (data1)
        {
        case 64:
            // Any nonzero value means down. Pedal-up returns false and releases pedal-held notes.
            pedal = data2 != 0;
            if (pedal)
                return consumed;
            releasePedalHeld();
            return false;
        // 120 and 123 clear everything held and queue note-offs for all sounding notes.
        case 120:
        case 123:
            allOff();
            return false;
        case 121:
            pedal = false;
            releasePedalHeld();
            return false;
        default:
            return false;
        }
    }
    return false;
}

int Arpeggiator::nthLowestHeld (int n) const noexcept
{
    for (int word = 0; word < 2; ++word)
    {
        uint64_t bits = pitchMask[word];
        while (bits != 0)
        {
            // A GCC and Clang builtin giving the index of the lowest set bit. Each pass clears
            // that bit, so with 60, 64 and 67 held, n = 1 gives 64. Past the last held pitch,
            // list[0] is returned.
            const int bit = __builtin_ctzll (bits);
            if (n-- == 0)
                return word * 64 + bit;
            bits &= bits - 1;
        }
    }
    return list[0];
}

int Arpeggiator::nextNote (bool trigger) noexcept
{
    const int currentMode = settingInts[mode] & 3;
    const int octaves = clampedSetting (range, 0, 3);

    if (currentMode == 3)
    {
        // Random mode picks the position from the top byte and the octave from a second product.
        // It plays list order regardless of the order setting. It relies on count > 0, which clock
        // checks.
        const uint32_t r = random;
        position = (int)((r >> 24) % (uint32_t)count);
        octave = (int)(((uint32_t)(r * 33u) >> 24) % (uint32_t)(octaves + 1));
        random = r * 1023u;
        return list[position];
    }

    // A bar trigger or a fresh start resets the pattern to its beginning.
    if (trigger || restart)
    {
        restart = false;
        resetPattern();
    }
    else
    {
        const int old = position;
        position += direction;
        if (position < 0)
        {
            // Mode 1 bounces without repeating its ends. With 2 notes and range 0 it plays
            // positions 0, 1, 0, 1.
            if (currentMode == 1)
            {
                if (octave > 0)
                {
                    --octave;
                    position = count - 1;
                }
                else
                {
                    direction = 1;
                    position = old + 1;
                }
            }
            else
            {
                // Other modes wrap. Mode 2 with 3 notes and range 1 plays positions 0, 1, 2 at
                // octave 0, then 0, 1, 2 at octave 1, then back to 0.
                position = count - 1;
                octave = octave > 0 ? octave - 1 : octaves;
            }
        }
        if (position >= count)
        {
            if (currentMode == 1)
            {
                if (octaves > octave)
                {
                    ++octave;
                    position = 0;
                }
                else
                {
                    direction = -1;
                    position = old - 1;
                    if (position < 0)
                    {
                        octave = std::max (0, octave - 1);
                        position = 0;
                    }
                }
            }
            else
            {
                position = 0;
                octave = octave < octaves ? octave + 1 : 0;
            }
        }
        // Covers a list that shrank between steps.
        if (position >= count || position < 0)
            position = 0;
    }
    // Keeps the octave within a range setting that was lowered since the last step.
    octave = std::clamp (octave, 0, octaves);
    // Order 1 plays arrival order; other values play ascending pitch.
    return settingInts[order] == 1 ? list[position] : nthLowestHeld (position);
}

void Arpeggiator::chordStep (bool trigger) noexcept
{
    const int currentMode = settingInts[mode] & 3;
    const int octaves = clampedSetting (range, 0, 3);

    if (currentMode == 3)
    {
        octave = (int)((random >> 24) % (uint32_t)(octaves + 1));
        random *= 31u;
    }

    if (trigger || restart)
    {
        restart = false;
        resetPattern();
    }
    else
    {
        // Here the octave moves rather than the position. With range 2, mode 1 gives octaves 0, 1,
        // 2, 1, 0, 1; other modes wrap from 2 to 0.
        octave += direction;
        if (octave < 0)
        {
            if (currentMode == 1)
            {
                direction = 1;
                octave = octaves > 0 ? 1 : 0;
            }
            else
            {
                octave = octaves;
            }
        }
        else if (octave > octaves)
        {
            if (currentMode == 1)
            {
                direction = -1;
                octave = std::max (0, octaves - 1);
            }
            else
            {
                octave = 0;
            }
        }
    }

    for (int i = 0; i < count; ++i)
    {
        const int note = list[i];
        int m = note + 12 * octave;
        // Folds down whole octaves into MIDI range: 120 plus 24 gives 144, then 132, then 120.
        while (m > 127)
            m -= 12;
        // Velocity mode 1 uses each key's own velocity; other values use the last key's.
        const int velocity = settingInts[velocityMode] == 1 ? velocityByNote[note] : lastVelocity;
        queueEvent (0x90, (uint8_t)m, (uint8_t)velocity);
        markSounding (m);
    }
    lastNote = -1;
}

void Arpeggiator::clock() noexcept
{
    bool due = false;
    bool trigger = false;
    const int source = settingInts[clockSource];

    if (source == 0)
    {
        const uint32_t before = freeAccumulator;
        freeAccumulator += freeIncrement;
        // A due step is an unsigned wrap of the 32-bit accumulator.
        due = freeAccumulator < before;
    }
    else
    {
        const double length = stepLengthQuarters (settingInts[syncedStep]);
        if (resync)
        {
            // Snaps down to the grid, then forward one step if the position is already past it.
            // With length 0.25, 1.3 becomes 1.25, and a position of 1.27 moves it to 1.5.
            nextStep -= std::fmod (nextStep, length);
            if (positionPpq > nextStep)
                nextStep += length;
            resync = false;
        }
        double old = positionPpq;
        positionPpq += beatsPerBlock;
        // Shifting all three values by the loop span keeps the step spacing across the host's loop
        // jump.
        if (looping && source == 2 && positionPpq >= loopEnd)
        {
            const double span = loopEnd - loopStart;
            nextStep -= span;
            positionPpq -= span;
            old -= span;
        }
        // A step more than one length ahead, such as after the position moved back, is pulled to
        // the first grid point at or after old.
        if (nextStep - old > length && nextStep != 0.0)
            nextStep = std::ceil (old / length) * length;

        // Compared with the position before this advance, so a step fires on the call that starts
        // at or past its time.
        due = nextStep <= old;
        if (due)
        {
            const int bars = clampedSetting (barReset, 0, 3);
            double newNext = nextStep + length;
            if (bars == 0)
            {
                trigger = nextStep == 0.0;
            }
            else
            {
                // At 256 ticks per quarter, bar settings 1, 2 and 3 give boundaries of 4, 8 and 16
                // quarters. With 3-quarter steps and setting 1, steps fall at 0, 3, 4, 7 and 8,
                // each boundary step retriggering.
                const int64_t boundary = int64_t (512) << bars;
                const auto ticks = (int64_t)(256.0 * nextStep);
                trigger = nextStep == 0.0 || ticks % boundary == 0;
                // Floor division; C++ truncates towards zero for negative ticks.
                const int64_t floorDiv = ticks >= 0 ? ticks / boundary : -((-ticks + boundary - 1) / boundary);
                const int64_t nextBoundary = (floorDiv + 1) * boundary;
                newNext = std::min (newNext, (double)nextBoundary / 256.0);
            }
            nextStep = newNext;
            // If the position has already passed the new step, the clock skips to the next grid
            // point instead of firing catch-up steps.
            if (positionPpq >= nextStep)
                nextStep = std::ceil (positionPpq / length) * length;
        }
    }

    if (!due)
        return;

    // Runs on every due step, so the previous notes stop even when the arpeggiator is off or
    // nothing is held.
    queueNoteOffs();

    if (count == 0 || settingInts[on] == 0)
        return;

    if (settingInts[order] == 2)
    {
        chordStep (trigger);
        return;
    }

    const int n = nextNote (trigger);
    // Velocity is looked up by the untransposed note.
    const int velocity = settingInts[velocityMode] == 1 ? velocityByNote[n & 0x7f] : lastVelocity;
    int m = n + 12 * octave;
    while (m > 127)
        m -= 12;
    queueEvent (0x90, (uint8_t)m, (uint8_t)velocity);
    markSounding (m);
    // While this note sounds, lastNote is not -1, so a new key does not restart the pattern.
    lastNote = m;
}
