/*
 * Declares all of the arpeggiator's state as fixed-size members. Each setting is kept both as its
 * raw float and as an int. Held keys live in an ordered byte list beside 128-bit masks for pitch,
 * pedal, latch and sounding notes. Outgoing events sit in a 256-slot ring whose read and write
 * indices are single bytes. The engine drives it through handleMidi, clock and nextEvent, and
 * reads it back through the inline getters and the public host fields.
 */
#pragma once

#include <cstdint>

// Tracks the held keys (with velocities, sustain pedal and hold latch) and, while on, plays them as a pattern
// through a queue of 3-byte MIDI events that the engine drains before each control block.
class Arpeggiator
{
public:
    // Each value indexes both settings and settingInts, and numSettings is their count, so
    // getSetting and getSettingValue return 0 for any type from 11 up.
    enum Setting : unsigned int
    {
        on = 0,
        clockSource = 1,
        holdLatch = 2,
        velocityMode = 3,
        mode = 4,
        order = 5,
        range = 6,
        syncedStep = 7,
        freeRate = 8,
        barReset = 9,
        internalTempo = 10,
        numSettings = 11
    };

    // One queued MIDI message: status and two data bytes, with spare padding it to four bytes.
    struct Event
    {
        uint8_t status, data1, data2, spare;
    };

    // Must stay 256: readIndex and writeIndex are uint8_t and wrap at 256 by themselves, which is
    // what lets them address the queue without a modulo.
    static constexpr int queueSize = 256;
    static constexpr int numSyncedSteps = 24;

    Arpeggiator();

    void prepare (float sampleRate) noexcept;
    void set (unsigned int type, float value) noexcept;

    // True when the message was taken by the arpeggiator and must not reach the voices.
    bool handleMidi (const uint8_t* message) noexcept;

    void clock() noexcept;
    const Event* nextEvent() noexcept;

    // Host transport; values that are not finite, not positive or absurd count as absent (120 BPM, position 0).
    void setHostPosition (double loopStartPpq, double loopEndPpq) noexcept;
    void setHostTempo (bool playing, double ppqPosition, double bpm) noexcept;

    void removeNote (int note) noexcept;
    void clear() noexcept;
    void queueNoteOffs() noexcept;
    void markPedalHeld (int note) noexcept;
    void markSounding (int note) noexcept;
    void resetPattern() noexcept;
    bool queueEvent (uint8_t status, uint8_t data1, uint8_t data2) noexcept;
    void allOff() noexcept;
    void releasePedalHeld() noexcept;
    void releaseHoldLatched() noexcept;
    void addNote (int note, int velocity) noexcept;

    static double stepLengthQuarters (int index) noexcept;

    // Read by the engine.
    int getSetting (unsigned int type) const noexcept { return type < numSettings ? settingInts[type] : 0; }
    float getSettingValue (unsigned int type) const noexcept { return type < numSettings ? settings[type] : 0.0f; }
    bool isOn() const noexcept { return settingInts[on] != 0; }
    int numHeld() const noexcept { return count; }
    int heldNote (int i) const noexcept { return list[i]; }
    // Masking with 0x7f keeps any int inside the 128-entry table, so note 130 reads the entry of
    // note 2.
    int velocityOf (int note) const noexcept { return velocityByNote[note & 0x7f]; }
    bool pedalDown() const noexcept { return pedal; }
    bool isSounding (int note) const noexcept { return testBit (soundingMask, note); }
    double getPosition() const noexcept { return positionPpq; }
    double getBeatsPerBlock() const noexcept { return beatsPerBlock; }
    // The byte difference counts queued events across wrap-around: writeIndex 3 and readIndex 250
    // give (uint8_t)(-247) = 9.
    int pendingEvents() const noexcept { return (uint8_t)(writeIndex - readIndex); }

    // The host transport as last received, after sanitising.
    double hostBpm = 120.0;
    double hostPosition = 0.0;
    double loopStart = 0.0, loopEnd = 0.0;

private:
    // n >> 6 picks word 0 or 1 and n & 63 picks the bit within it, so note 70 is bit 6 of word 1.
    // The & 1 keeps the word index inside the two-word array for any n.
    static bool testBit (const uint64_t* m, int n) noexcept { return (m[(n >> 6) & 1] >> (n & 63)) & 1u; }
    static void setBit (uint64_t* m, int n) noexcept { m[(n >> 6) & 1] |= uint64_t (1) << (n & 63); }
    static void clearBit (uint64_t* m, int n) noexcept { m[(n >> 6) & 1] &= ~(uint64_t (1) << (n & 63)); }
    static void clearMask (uint64_t* m) noexcept { m[0] = m[1] = 0; }

    void updateFreeIncrement() noexcept;
    void updateInternalTempo() noexcept;
    int clampedSetting (unsigned int type, int lo, int hi) const noexcept;
    int nextNote (bool trigger) noexcept;
    int nthLowestHeld (int n) const noexcept;
    void chordStep (bool trigger) noexcept;
    void clearHeld() noexcept;

    float settings[numSettings]{};
    int settingInts[numSettings]{};

    // Held notes in list order; only the first count entries are meaningful, and heldNote does no
    // bounds check, so i must stay below numHeld().
    uint8_t list[128]{};
    int count = 0;
    uint8_t velocityByNote[128]{};
    uint64_t pitchMask[2]{};
    uint64_t pedalMask[2]{};
    int pedalCount = 0;
    uint64_t latchMask[2]{};
    int latchCount = 0;
    uint64_t soundingMask[2]{};
    int lastVelocity = 64;
    int lastNote = -1;
    bool pedal = false;

    int position = 0;
    int octave = 0;
    int direction = -1;
    bool restart = false;
    uint32_t random = 0x33445577u;

    float sampleRate = 44100.0f;
    uint32_t freeAccumulator = 0;
    uint32_t freeIncrement = 0;
    double beatsPerBlock = 0.0007256235827664399;
    double positionPpq = 0.0;
    double nextStep = 0.0;
    bool looping = false;
    bool resync = false;
    bool playing = true;

    Event queue[queueSize]{};
    uint8_t readIndex = 0;
    uint8_t writeIndex = 0;
};
