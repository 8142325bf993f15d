/*
 * Tests the arpeggiator in isolation and through the voice engine. ArpRig feeds it raw three-byte
 * MIDI through handleMidi, calls clock once per control block, drains nextEvent after each clock,
 * and records note-ons with their block number and, when asked, note-off numbers. The tests set
 * parameters with set (id, float value). They then hold keys and compare the collected notes
 * against the expected patterns, step timing, velocities, clock sources, host tempo and loop
 * handling, pedal and latch holding, and the event queue's cap. The last test checks how engine
 * parameters map onto arpeggiator settings.
 */
#include "engine/Arpeggiator.h"
#include "engine/VoiceEngine.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
// One recorded note-on: the control block it came out in, its note and its velocity.
struct Played
{
    int block, note, velocity;
};

// Drives an arpeggiator on its own: keys in, control blocks clocked, note-ons collected with their block.
struct ArpRig
{
    Arpeggiator arp;
    // Counts blocks across every run call, so block numbers stay continuous when one rig is run
    // several times.
    int block = 0;

    explicit ArpRig (float sampleRate = 48000.0f) { arp.prepare (sampleRate); }

    void send (uint8_t status, int data1, int data2)
    {
        // The casts keep only the low 8 bits of each data value.
        const uint8_t message[3]{status, (uint8_t)data1, (uint8_t)data2};
        arp.handleMidi (message);
    }
    // Status 0x90 is a note-on on the first channel; 0x80 in up is a note-off.
    void down (int note, int velocity = 100) { send (0x90, note, velocity); }
    void up (int note) { send (0x80, note, 0); }

    // Free clock with a step on every tenth control block at 48 kHz (or close to it).
    void freeSteps() { arp.set (Arpeggiator::freeRate, 300.0f); }

    // Masking with 0xf0 ignores the channel. A note-on with velocity 0 is neither played nor added
    // to offs.
    std::vector<Played> run (int blocks, std::vector<uint8_t>* offs = nullptr)
    {
        std::vector<Played> played;
        for (int b = 0; b < blocks; ++b, ++block)
        {
            arp.clock();
            while (const auto* e = arp.nextEvent())
            {
                if ((e->status & 0xf0) == 0x90 && e->data2 > 0)
                    played.push_back ({block, e->data1, e->data2});
                else if (offs != nullptr && (e->status & 0xf0) == 0x80)
                    offs->push_back (e->data1);
            }
        }
        return played;
    }

    static std::vector<int> notes (const std::vector<Played>& played)
    {
        std::vector<int> result;
        for (const auto& p : played)
            result.push_back (p.note);
        return result;
    }
};

// Returns at most count notes, fewer if fewer were played.
std::vector<int> firstNotes (const std::vector<Played>& played, size_t count)
{
    auto all = ArpRig::notes (played);
    all.resize (std::min (count, all.size()));
    return all;
}
} // namespace

TEST (Arpeggiator, PatternsByModeOrderAndRange)
{
    struct Case
    {
        const char* name;
        int mode, order, range;
        std::vector<int> keys;
        std::vector<int> expected;
    };
    // Example trace for "up, pitch order, one extra octave": keys 64, 60, 67 are sorted to 60, 64,
    // 67, raised one octave to 72, 76, 79, and then the pattern wraps. In the last case 116 + 12 =
    // 128 exceeds 127, so only 116 repeats.
    const Case cases[] = {
        {"up, pitch order, one extra octave", 2, 0, 1, {64, 60, 67}, {60, 64, 67, 72, 76, 79, 60, 64, 67}},
        {"up, play order", 2, 1, 0, {67, 60, 64}, {67, 60, 64, 67, 60, 64}},
        {"up-down, no extra octave", 1, 0, 0, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67, 64}},
        {"up-down, one extra octave", 1, 0, 1, {60, 64}, {60, 64, 72, 76, 72, 64, 60, 64}},
        {"down, no extra octave", 0, 0, 0, {60, 64, 67}, {60, 67, 64, 60, 67, 64}},
        {"down, one extra octave", 0, 0, 1, {60, 64}, {60, 76, 72, 64, 60, 76}},
        {"up, single key, three octaves", 2, 0, 3, {60}, {60, 72, 84, 96, 60, 72}},
        {"up, folds above 127", 2, 0, 1, {116}, {116, 116, 116}},
    };
    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.freeSteps();
        rig.arp.set (Arpeggiator::mode, (float)c.mode);
        rig.arp.set (Arpeggiator::order, (float)c.order);
        rig.arp.set (Arpeggiator::range, (float)c.range);
        rig.arp.set (Arpeggiator::on, 1.0f);
        for (int key : c.keys)
            rig.down (key);
        // 120 blocks at a step every tenth block give about 12 steps, more than the longest
        // expected list of 9.
        EXPECT_EQ (firstNotes (rig.run (120), c.expected.size()), c.expected) << c.name;
    }
}

TEST (Arpeggiator, RandomModeFollowsItsGenerator)
{
    ArpRig rig;
    rig.freeSteps();
    rig.arp.set (Arpeggiator::mode, 3.0f);
    rig.arp.set (Arpeggiator::range, 1.0f);
    rig.arp.set (Arpeggiator::on, 1.0f);
    const std::vector<int> keys{62, 60, 65, 69};
    for (int key : keys)
        rig.down (key);

    std::vector<int> expected;
    // The test computes the expected sequence itself. The position comes from the top byte of r
    // modulo the key count, and the octave from the top byte of r * 33 modulo range + 1. r is then
    // multiplied by 1023, and positions index the keys in the order they were pressed.
    uint32_t r = 0x33445577u;
    for (int i = 0; i < 20; ++i)
    {
        const int position = (int)((r >> 24) % 4u);
        const int octave = (int)(((uint32_t)(r * 33u) >> 24) % 2u);
        expected.push_back (keys[(size_t)position] + 12 * octave);
        r *= 1023u;
    }
    // 220 blocks give about 22 steps, enough for the 20 expected notes.
    EXPECT_EQ (firstNotes (rig.run (220), expected.size()), expected);
}

TEST (Arpeggiator, ChordOrderPlaysEveryKeyPerStep)
{
    ArpRig rig;
    rig.freeSteps();
    rig.arp.set (Arpeggiator::order, 2.0f);
    rig.arp.set (Arpeggiator::mode, 2.0f);
    rig.arp.set (Arpeggiator::range, 1.0f);
    rig.arp.set (Arpeggiator::on, 1.0f);
    rig.down (60);
    rig.down (67);
    const auto played = rig.run (35);
    // Each step plays every held key together, first at their own pitch and then one octave up.
    EXPECT_EQ (firstNotes (played, 6), (std::vector<int>{60, 67, 72, 79, 60, 67}));
    // A chord's notes start together.
    ASSERT_GE (played.size(), 4u);
    EXPECT_EQ (played[0].block, played[1].block);
    EXPECT_EQ (played[2].block, played[3].block);
    EXPECT_NE (played[1].block, played[2].block);
}

TEST (Arpeggiator, EachOrLastVelocity)
{
    for (int mode : {0, 1})
    {
        ArpRig rig;
        rig.freeSteps();
        rig.arp.set (Arpeggiator::mode, 2.0f);
        rig.arp.set (Arpeggiator::velocityMode, (float)mode);
        rig.arp.set (Arpeggiator::on, 1.0f);
        rig.down (60, 30);
        rig.down (64, 90);
        const auto played = rig.run (25);
        ASSERT_GE (played.size(), 2u);
        // Mode 0 gives every note the last key's velocity, 90. Mode 1 keeps each key's own
        // velocity, so 60 plays at 30.
        EXPECT_EQ (played[0].velocity, mode == 1 ? 30 : 90);
        EXPECT_EQ (played[1].velocity, 90);
    }
}

TEST (Arpeggiator, EveryStepEndsThePreviousNotes)
{
    ArpRig rig;
    rig.freeSteps();
    rig.arp.set (Arpeggiator::mode, 2.0f);
    rig.arp.set (Arpeggiator::on, 1.0f);
    rig.down (60);
    rig.down (64);
    std::vector<uint8_t> offs;
    rig.run (25, &offs);
    ASSERT_GE (offs.size(), 2u);
    // Within 25 blocks the second step ends 60 and the third ends 64, in that order.
    EXPECT_EQ (offs[0], 60);
    EXPECT_EQ (offs[1], 64);
}

TEST (Arpeggiator, SyncedStepsAtFixedTempoAndAfterATempoChange)
{
    // A sixteenth (step 17, a quarter of a beat) at 120 BPM and 48 kHz lasts 6000 samples: 375 control blocks.
    for (int source : {1, 2})
    {
        ArpRig rig;
        rig.arp.set (Arpeggiator::clockSource, (float)source);
        rig.arp.set (Arpeggiator::internalTempo, 120.0f);
        rig.arp.set (Arpeggiator::syncedStep, 17.0f);
        rig.arp.set (Arpeggiator::mode, 2.0f);
        // Playing is false and the tempo is 120. Source 1 steps at the internal tempo and source 2
        // at the host's, and both are set to 120.
        rig.arp.setHostTempo (false, 0.0, 120.0);
        rig.arp.set (Arpeggiator::on, 1.0f);
        rig.down (60);
        rig.down (64);
        // Two extra blocks past 6 steps let the seventh note, at about block 2250, arrive; the
        // first plays at block 0.
        const auto played = rig.run (375 * 6 + 2);
        ASSERT_EQ (played.size(), 7u) << source;
        for (size_t i = 1; i < played.size(); ++i)
            EXPECT_NEAR (played[i].block - played[i - 1].block, 375, 1) << source;

        if (source == 2)
        {
            // Half the tempo: steps twice as far apart.
            rig.arp.setHostTempo (false, 0.0, 60.0);
            // 60 BPM doubles the step to 750 blocks.
            const auto slower = rig.run (750 * 4 + 2);
            ASSERT_GE (slower.size(), 4u);
            for (size_t i = 1; i < slower.size(); ++i)
                EXPECT_NEAR (slower[i].block - slower[i - 1].block, 750, 1);
        }
    }
}

TEST (Arpeggiator, HostPositionAndBarResetRestartThePattern)
{
    // Host transport at 120 BPM, sixteenths, up over three keys: a bar holds 16 steps, so without bar reset the
    // pattern runs on across the bar line and with a one-bar reset it starts over on every bar.
    for (int barReset : {0, 1})
    {
        ArpRig rig;
        rig.arp.set (Arpeggiator::clockSource, 2.0f);
        rig.arp.set (Arpeggiator::syncedStep, 17.0f);
        rig.arp.set (Arpeggiator::mode, 2.0f);
        rig.arp.set (Arpeggiator::barReset, (float)barReset);
        rig.arp.set (Arpeggiator::on, 1.0f);
        // 120 BPM is 2 beats per second. 16 samples per block at 48 kHz makes 1/1500 beat per
        // block, so a quarter-beat step lasts 375 blocks.
        const double beatsPerBlock = 120.0 * 16.0 / 60.0 / 48000.0;
        rig.arp.setHostTempo (true, 0.0, 120.0);
        rig.down (60);
        rig.down (64);
        rig.down (67);
        std::vector<Played> played;
        // 33 steps cross two bar lines, at steps 16 and 32.
        for (int b = 0; b < 375 * 33; ++b)
        {
            // The host reports its position once per 256-sample audio block.
            if (b % 16 == 0)
                rig.arp.setHostTempo (true, b * beatsPerBlock, 120.0);
            const auto step = rig.run (1);
            played.insert (played.end(), step.begin(), step.end());
        }
        ASSERT_GE (played.size(), 33u);
        for (size_t i = 0; i < 33; ++i)
        {
            // For example, step 16 plays 16 % 3 = 1, which is 64, without reset; with reset it
            // plays (16 % 16) % 3 = 0, which is 60.
            const int expected = barReset == 1 ? (int)((i % 16) % 3) : (int)(i % 3);
            EXPECT_EQ (played[i].note, (std::vector<int>{60, 64, 67})[(size_t)expected]) << barReset << " " << i;
            EXPECT_NEAR (played[i].block, 375.0 * (double)i, 1.0);
        }
    }
}

TEST (Arpeggiator, UnusableHostTempoCountsAsAbsent)
{
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, -90.0, 5000.0})
    {
        Arpeggiator arp;
        arp.prepare (48000.0f);
        arp.set (Arpeggiator::clockSource, 2.0f);
        arp.setHostTempo (true, 37.0, bad);
        // The rate falls back to 120 BPM at 16 samples per block at 48 kHz, and the position stays
        // 0.
        EXPECT_DOUBLE_EQ (arp.getBeatsPerBlock(), 120.0 * 16.0 / 60.0 / 48000.0) << bad;
        EXPECT_EQ (arp.getPosition(), 0.0) << bad;
        EXPECT_EQ (arp.hostBpm, 120.0);
    }
    // Left unprepared; only the rejection of a NaN position and NaN loop start is checked.
    Arpeggiator arp;
    arp.set (Arpeggiator::clockSource, 2.0f);
    arp.setHostTempo (true, std::numeric_limits<double>::quiet_NaN(), 100.0);
    EXPECT_EQ (arp.getPosition(), 0.0);
    arp.setHostPosition (std::numeric_limits<double>::quiet_NaN(), 8.0);
    EXPECT_EQ (arp.loopEnd, 0.0);
}

TEST (Arpeggiator, AbsurdHostLoopPointsCountAsNoLoop)
{
    // Finite but far outside any song: a loop jump by such a span would throw the step clock beyond what
    // its bar arithmetic can count.
    const double huge = 1.0e300;
    const struct
    {
        double start, end;
        bool kept;
    } loops[]{{-huge, 0.5, false}, {0.0, huge, false}, {-huge, huge, false}, {2.0e9, 3.0e9, false}, {-4.0, 4.0, true}};
    for (const auto& loop : loops)
    {
        ArpRig rig;
        rig.arp.set (Arpeggiator::clockSource, 2.0f);
        rig.arp.set (Arpeggiator::syncedStep, 17.0f);
        rig.arp.set (Arpeggiator::barReset, 1.0f);
        rig.arp.set (Arpeggiator::on, 1.0f);
        rig.down (60);
        rig.down (64);
        for (int b = 0; b < 4000; ++b)
        {
            if (b % 16 == 0)
            {
                rig.arp.setHostPosition (loop.start, loop.end);
                rig.arp.setHostTempo (true, 0.25 * (b / 16), 120.0);
            }
            rig.run (1);
        }
        EXPECT_EQ (rig.arp.loopEnd, loop.kept ? loop.end : 0.0) << loop.start << " " << loop.end;
        // Whatever loop was offered, the step clock's position must stay finite.
        EXPECT_TRUE (std::isfinite (rig.arp.getPosition()));
    }
}

TEST (Arpeggiator, PedalKeepsReleasedKeysUntilANewChord)
{
    ArpRig rig;
    rig.freeSteps();
    rig.arp.set (Arpeggiator::mode, 2.0f);
    rig.arp.set (Arpeggiator::on, 1.0f);
    rig.down (60);
    rig.down (64);
    // Controller 64 at 127 puts the sustain pedal down.
    rig.send (0xb0, 64, 127);
    rig.up (60);
    rig.up (64);
    // Both released keys stay held while the pedal is down.
    EXPECT_EQ (rig.arp.numHeld(), 2);
    EXPECT_EQ (firstNotes (rig.run (40), 4), (std::vector<int>{60, 64, 60, 64}));

    // Every listed key is only pedal-held, so a new key starts a new chord.
    rig.down (67);
    EXPECT_EQ (rig.arp.numHeld(), 1);
    // 72 is released while the pedal is still down, so it stays held next to 67.
    rig.down (72);
    rig.up (72);
    EXPECT_EQ (rig.arp.numHeld(), 2);
    // Lifting the pedal drops 72, which only the pedal held, and keeps 67, which is held by hand.
    rig.send (0xb0, 64, 0);
    EXPECT_EQ (rig.arp.numHeld(), 1);
    EXPECT_EQ (rig.arp.heldNote (0), 67);
}

// The pedal and latch counts follow their masks: a key pressed again after its release is held by the
// hand, so a later new key must not take it for a pedal- or latch-held chord and drop it.
TEST (Arpeggiator, KeysPressedAgainAreNotCountedAsPedalOrLatchHeld)
{
    const auto pedalDown = [] (ArpRig& r) { r.send (0xb0, 64, 127); };
    const auto latchOn = [] (ArpRig& r) { r.arp.set (Arpeggiator::holdLatch, 1.0f); };
    const auto latchOff = [] (ArpRig& r) { r.arp.set (Arpeggiator::holdLatch, 0.0f); };
    using Step = std::function<void (ArpRig&)>;
    const auto down = [] (int note) { return Step ([note] (ArpRig& r) { r.down (note); }); };
    const auto up = [] (int note) { return Step ([note] (ArpRig& r) { r.up (note); }); };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> held;
    };
    // In the first two cases 60 is pressed again after its release and moves behind 64. When 67
    // arrives, 60 is held by hand, so the chord is kept and 67 is appended. In "latch released",
    // switching latch off drops the released 64 and keeps 60.
    const Case cases[] = {
        {"pedal", {pedalDown, down (60), down (64), up (60), down (60), up (64), down (67)}, {64, 60, 67}},
        {"latch", {latchOn, down (60), down (64), up (60), down (60), up (64), down (67)}, {64, 60, 67}},
        {"latch released", {latchOn, down (60), down (64), up (64), latchOff, latchOn, down (67)}, {60, 67}},
    };
    for (const auto& c : cases)
    {
        ArpRig rig;
        for (const auto& step : c.steps)
            step (rig);
        std::vector<int> held;
        for (int i = 0; i < rig.arp.numHeld(); ++i)
            held.push_back (rig.arp.heldNote (i));
        EXPECT_EQ (held, c.held) << c.name;
    }
}

TEST (Arpeggiator, AllNotesOffEndsSoundingNotesAndTheQueueNeverOverflows)
{
    ArpRig rig;
    rig.freeSteps();
    rig.arp.set (Arpeggiator::order, 2.0f);
    rig.arp.set (Arpeggiator::on, 1.0f);
    for (int note = 0; note < 128; ++note)
        rig.down (note);
    // After one block, 127 of the 128 pressed keys are held and sounding, and note 127 is not.
    rig.run (1); // the first step queues a 127-note chord
    EXPECT_EQ (rig.arp.numHeld(), 127);
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ (rig.arp.isSounding (n), n < 127 ? true : false) << n;

    // Controller 123 is all notes off. It yields 127 note-offs followed by the controller itself,
    // 128 events in all, and it empties the held list.
    rig.send (0xb0, 123, 0);
    std::vector<uint8_t> statuses;
    while (const auto* e = rig.arp.nextEvent())
        statuses.push_back (e->status);
    ASSERT_EQ (statuses.size(), 128u);
    EXPECT_EQ (statuses.back(), 0xb0);
    EXPECT_EQ (rig.arp.numHeld(), 0);

    // Thousands of events between two drains: the queue keeps at most 255 and drops the rest.
    for (int i = 0; i < 5000; ++i)
    {
        // Each round queues several events and none are drained, so the queue fills.
        rig.down (i % 128);
        rig.send (0xb0, 123, 0);
        rig.arp.queueEvent (0x90, 60, 1);
    }
    // 255 events are kept and exactly 255 are drained.
    EXPECT_EQ (rig.arp.pendingEvents(), 255);
    int drained = 0;
    while (rig.arp.nextEvent() != nullptr)
        ++drained;
    EXPECT_EQ (drained, 255);
}

TEST (Arpeggiator, EngineSettingsReachTheArpeggiator)
{
    VoiceEngine engine;
    // Range 1.0 becomes setting 2, rate 4.0 becomes a free rate of 10, and mode and tempo pass
    // through unchanged.
    engine.setParameter (EngineParameter::ARPRANGE, 1.0f);
    EXPECT_EQ (engine.arpeggiator.getSetting (Arpeggiator::range), 2);
    engine.setParameter (EngineParameter::ARPRATE, 4.0f);
    EXPECT_FLOAT_EQ (engine.arpeggiator.getSettingValue (Arpeggiator::freeRate), 10.0f);
    engine.setParameter (EngineParameter::ARPMODE, 3.0f);
    EXPECT_EQ (engine.arpeggiator.getSetting (Arpeggiator::mode), 3);
    engine.setParameter (EngineParameter::ARPBPM, 90.0f);
    EXPECT_EQ (engine.arpeggiator.getSetting (Arpeggiator::internalTempo), 90);
}
