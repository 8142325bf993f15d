#pragma once

#include <cstdint>

// The engine's one global LFO: a 32-bit phase advanced once per control block, six shapes, a
// delayed fade-in, trigger modes and host tempo sync. Evaluated once per sounding voice per block.
class EngineLfo
{
public:
    enum Shape : unsigned int
    {
        triangle = 0,
        sine = 1,
        square = 2,
        sawUp = 3,
        sawDown = 4,
        sampleAndHold = 5
    };

    static constexpr int numSyncSteps = 24;
    static const double syncLengths[numSyncSteps];

    // Free rate in Hz for a setting 0..10.
    static float freeRateForValue (float value) noexcept;

    void reset() noexcept;
    void prepare (double sampleRate) noexcept;
    void setRate (float hz) noexcept;
    void setSyncStep (unsigned int index) noexcept;
    void setSyncLength (double quarterNotes) noexcept;
    void setTempo (double bpm) noexcept;
    uint32_t syncIncrement() const noexcept;
    void setDelay (float seconds) noexcept;
    void trigger (bool run) noexcept;
    void hold() noexcept;
    float tick (unsigned int shape) noexcept;
    float fadeLevel() const noexcept;

    // What count voices read in turn in one control block: values[v] and fades[v] as the v-th call of tick and
    // then fadeLevel would give them. Unless the fade is moving or a sample-and-hold draws, all read the same.
    void readForVoices (unsigned int shape, int count, float* values, float* fades) noexcept;

    // Called at the start of every audio block while LFO sync is on; the phase follows the host's
    // position while its transport plays.
    void syncToHost (bool resetPhase, double ppqPosition, double bpm) noexcept;

    // Once per control block: the synced increment while tempo sync is on, else the free one.
    void advance (bool synced) noexcept
    {
        previousPhase = phase;
        phase += 16u * (synced ? syncedIncrement : freeIncrement);
    }

    uint32_t getPhase() const noexcept { return phase; }
    void setPhase (uint32_t newPhase) noexcept { phase = newPhase; }
    uint32_t getFreeIncrement() const noexcept { return freeIncrement; }
    uint32_t getSyncedIncrement() const noexcept { return syncedIncrement; }
    bool isRunning() const noexcept { return running; }

private:
    void updateFadeIncrement() noexcept;

    uint32_t phase = 0;
    uint32_t previousPhase = 0xFFFFFFFFu;
    uint32_t syncedIncrement = 194783;
    uint32_t freeIncrement = 0;
    uint32_t sampleAndHoldState = 0x99997771u;
    float value = 0.0f;
    float fade = 1.0f;
    float fadeIncrement = 0.0036281181f;
    float delay = 0.1f;
    bool running = false;
    double rate = 44100.0;
    double tempo = 120.0;
    double syncLength = 1.0;
    double syncFactor = 1623.1924777;
};
