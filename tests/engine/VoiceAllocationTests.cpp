/*
 * Tests how the voice engine assigns voices to MIDI keys in poly, mono, unison and arpeggiator
 * play. EngineRig gives each case a freshly prepared engine and feeds it raw three-byte MIDI
 * messages, parameter changes and 16-sample renders, either directly or from a short script. It
 * then reads the engine's voice array to list gated and releasing notes. Most tests run a script
 * and compare those sorted note lists. Others inspect engine fields directly: envelope stages, the
 * rotation index, the held-note list, the wheels and the arpeggiator. The last test has a second
 * thread change deferred parameters while this one renders.
 */
#include "engine/VoiceEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace EngineParameter;

namespace
{
// An engine driven by short MIDI scripts. Script steps: "+60" note on (velocity 100), "-60" note off, "|" one
// control block of rendering, "cc64=127" a controller, "p42=1" an engine parameter.
struct EngineRig
{
    std::unique_ptr<VoiceEngine> engine = std::make_unique<VoiceEngine>();

    // The engine is prepared at 48 kHz before any MIDI arrives, and the sample counts used
    // throughout this file (4800 samples, one tenth of a second) assume that rate.
    EngineRig() { engine->prepare (48000.0f); }

    void midi (uint8_t status, int data1, int data2)
    {
        // Data bytes are cut to 8 bits, so callers keep them in 0–127 except where a test means to
        // send a malformed byte.
        const uint8_t message[3]{status, (uint8_t)data1, (uint8_t)data2};
        engine->handleMidi (message, true);
    }

    void blocks (int count)
    {
        // Only voice state matters here, so each block's 16 samples go to a scratch buffer and are
        // dropped.
        float out[16];
        for (int i = 0; i < count; ++i)
            engine->renderMono (out, 16);
    }

    void run (const std::string& script)
    {
        // Tokens run to the next space, so a '|' must stand apart: "+60|" would be read as one
        // note token and no block would be rendered. For example, "cc64=127" becomes midi (0xb0,
        // 64, 127), because stoi stops at '='. "p42=1" becomes setParameter (42, 1.0). Tokens
        // starting with anything else are ignored.
        size_t i = 0;
        while (i < script.size())
        {
            const char c = script[i];
            if (c == ' ')
            {
                ++i;
                continue;
            }
            if (c == '|')
            {
                blocks (1);
                ++i;
                continue;
            }
            size_t end = script.find (' ', i);
            if (end == std::string::npos)
                end = script.size();
            const std::string token = script.substr (i, end - i);
            i = end;
            // token is never empty here, because spaces and '|' are consumed above before any
            // token is cut.
            if (token[0] == '+')
                midi (0x90, std::stoi (token.substr (1)), 100);
            else if (token[0] == '-')
                midi (0x80, std::stoi (token.substr (1)), 0);
            else if (token.rfind ("cc", 0) == 0)
                midi (0xb0, std::stoi (token.substr (2)), std::stoi (token.substr (token.find ('=') + 1)));
            else if (token[0] == 'p')
                engine->setParameter (std::stoi (token.substr (1)), std::stof (token.substr (token.find ('=') + 1)));
        }
    }

    // Notes of voices whose key is down (gate open), and of voices in their release, each sorted.
    std::vector<int> gated() const
    {
        std::vector<int> notes;
        // Only voices below the current voice count are read, so voices cut off by a smaller count
        // never show. A voice with its gate closed and its envelope outside release and fastDamp
        // appears in neither list.
        for (int i = 0; i < engine->getVoiceCount(); ++i)
            if (engine->voices[i].gate > 0.0f && engine->voices[i].env1Stage != Envelope::idle)
                notes.push_back (engine->voices[i].note);
        // Sorting lets a test compare against its expected list without caring which voice slot
        // holds which note.
        std::sort (notes.begin(), notes.end());
        return notes;
    }

    std::vector<int> releasing() const
    {
        std::vector<int> notes;
        for (int i = 0; i < engine->getVoiceCount(); ++i)
        {
            const auto& v = engine->voices[i];
            // fastDamp counts as releasing, so voices choked by chokeNote or by a mode switch
            // appear here, not as gated.
            if (v.gate == 0.0f && (v.env1Stage == Envelope::release || v.env1Stage == Envelope::fastDamp))
                notes.push_back (v.note);
        }
        std::sort (notes.begin(), notes.end());
        return notes;
    }
};

using Notes = std::vector<int>;

// Frequency by zero crossings of the rendered output, after its onset.
double measuredFrequency (VoiceEngine& engine, float sampleRate)
{
    // Renders half a second in one call, then measures only from the first tenth of a second on,
    // past the onset.
    std::vector<float> out ((size_t)sampleRate / 2);
    engine.renderMono (out.data(), (int)out.size());
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t n = (size_t)sampleRate / 10; n < out.size(); ++n)
    {
        // Only upward crossings from negative to zero-or-positive are counted, so each counts once
        // per cycle.
        if (out[n - 1] < 0.0f && out[n] >= 0.0f)
        {
            if (crossings == 0)
                first = n;
            last = n;
            ++crossings;
        }
    }
    // Needs two crossings to span at least one period, and returns 0 otherwise. Example: 440 Hz at
    // 48 kHz gives about 176 crossings in the 0.4 s window, spanning 175 periods of about 109.09
    // samples: 175 · 48000 / 19091 ≈ 440.
    return crossings > 1 ? (crossings - 1) * sampleRate / (double)(last - first) : 0.0;
}
} // namespace

TEST (VoiceAllocation, MidiScenariosPerMode)
{
    struct Case
    {
        const char* name;
        std::string script;
        // Both lists hold sorted notes; repeated entries mean several voices on one key, as with
        // unison.
        Notes gated, releasing;
    };
    const Case cases[] = {
        {"poly chord", "+60 +64 +67 |", {60, 64, 67}, {}},
        {"poly key up releases its voice", "+60 +64 | -60 |", {64}, {60}},
        {"poly velocity 0 is a key up", "+60 | +64 |", {60, 64}, {}},
        {"poly unison 2 takes three voices", "p43=2 +60 |", {60, 60, 60}, {}},
        {"poly same key twice in a block takes two voices", "+60 +60 |", {60, 60}, {}},
        {"poly same key in a later block retriggers its voice", "+60 | +60 |", {60}, {}},
        {"mono: last key wins", "p42=1 +60 | +64 |", {64}, {}},
        {"mono: back to the held key", "p42=1 +60 | +64 | -64 |", {60}, {}},
        {"mono: last key up releases", "p42=1 +60 | +64 | -64 | -60 |", {}, {60}},
        {"mono unison: group follows", "p42=1 p43=2 +60 | +62 |", {62, 62, 62}, {}},
        {"switching to mono releases all but the last key", "+60 +64 +67 | p42=1 |", {67}, {60, 64}},
        // The first key's voice was released by the switch although the key stayed down.
        {"after the switch, the last key up returns to a key still down", "+60 +64 | p42=1 | -64 |", {60}, {64}},
        {"pedal holds a released key", "+60 | cc64=127 -60 |", {60}, {}},
        {"pedal up releases it", "+60 | cc64=127 -60 | cc64=0 |", {}, {60}},
        {"pedal up keeps keys still down", "+60 +64 | cc64=127 -60 | cc64=0 |", {64}, {60}},
        {"hold acts as the pedal", "p1=1 +60 | -60 | ", {60}, {}},
        {"hold off releases", "p1=1 +60 | -60 | p1=0 |", {}, {60}},
        {"all notes off releases", "+60 +64 | cc123=0 |", {}, {60, 64}},
        {"all notes off with pedal keeps them", "+60 +64 | cc64=127 cc123=0", {60, 64}, {}},
        // The key tracker answers all-notes-off with a reset of the controllers, which lifts the pedal.
        {"then the controller reset releases them", "+60 +64 | cc64=127 cc123=0 |", {}, {60, 64}},
        {"reset controllers lifts the pedal", "+60 | cc64=127 -60 | cc121=0 |", {}, {60}},
        {"all sound off silences at once", "+60 +64 | cc120=0 |", {}, {}},
        {"voice count cut silences voices beyond it",
         "+60 +61 +62 +63 +64 +65 +66 +67 | p62=6 |",
         {60, 61, 62, 63, 64, 65},
         {}},
    };
    // A fresh rig per case keeps each scenario independent, and the case name tags any failure.
    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.run (c.script);
        EXPECT_EQ (rig.gated(), c.gated) << c.name;
        EXPECT_EQ (rig.releasing(), c.releasing) << c.name;
    }
}

TEST (VoiceAllocation, HeldKeysPlayOnThroughASwitchToMonoWithSixVoices)
{
    // A poly patch with more than six voices holds a chord whose last key may sit on a voice above the sixth.
    // Switching to mono and to six voices at once, in either order or handed over together as a host's
    // change arrives, must keep that key sounding on one voice, and letting go of keys must walk back
    // through those still down.
    enum class Switch
    {
        monoFirst,
        voicesFirst,
        handedOver
    };
    const char* switchNames[]{"mono first", "voices first", "handed over"};
    // Up to twelve distinct keys; the first count of them are pressed in rising order, so the last
    // pressed is also the highest.
    constexpr int keys[]{48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67};

    const auto peak = [] (VoiceEngine& engine, int samples)
    {
        std::vector<float> out ((size_t)samples);
        engine.renderMono (out.data(), samples);
        float level = 0.0f;
        for (float v : out)
            level = std::max (level, std::abs (v));
        return level;
    };

    // Counts above the voice number (12 keys on 8 voices) leave some held keys without a voice,
    // yet the walk back below still expects each of them in turn.
    for (int count : {7, 8, 12})
        for (int voices : {8, 12, 32})
            for (auto how : {Switch::monoFirst, Switch::voicesFirst, Switch::handedOver})
            {
                SCOPED_TRACE (std::to_string (count) + " keys, " + std::to_string (voices) + " voices, " +
                              switchNames[(int)how]);
                EngineRig rig;
                auto& engine = *rig.engine;
                engine.setParameter (POLY, (float)voices);
                for (int k = 0; k < count; ++k)
                    rig.midi (0x90, keys[k], 100);
                rig.blocks (10);
                // Each pressed key takes one voice until the poly count runs out.
                ASSERT_EQ ((int)rig.gated().size(), std::min (count, voices));

                switch (how)
                {
                case Switch::monoFirst:
                    engine.setParameter (MODE, 1.0f);
                    engine.setParameter (POLY, 6.0f);
                    break;
                case Switch::voicesFirst:
                    engine.setParameter (POLY, 6.0f);
                    engine.setParameter (MODE, 1.0f);
                    break;
                case Switch::handedOver:
                    // Deferred values wait for the next control block, so the first peak render
                    // below is what applies them.
                    engine.setParameterDeferred (POLY, 6.0f);
                    engine.setParameterDeferred (MODE, 1.0f);
                    break;
                }
                // The level is taken once a released voice's gated amplifier has died away.
                peak (engine, 4800);
                // 4800 samples is 0.1 s at the rig's 48 kHz.
                float level = peak (engine, 4800);
                ASSERT_EQ (engine.getVoiceCount(), 6);
                EXPECT_EQ (rig.gated(), Notes{keys[count - 1]});
                EXPECT_GT (level, 0.05f) << "the last key is silent";

                // Releases keys from the last down to the second. After each release, mono play is
                // expected to fall back to the key pressed just before it.
                for (int k = count - 1; k > 0; --k)
                {
                    rig.midi (0x80, keys[k], 0);
                    peak (engine, 4800);
                    level = peak (engine, 4800);
                    EXPECT_EQ (rig.gated(), Notes{keys[k - 1]}) << "after key " << keys[k] << " up";
                    EXPECT_GT (level, 0.05f) << "silent after key " << keys[k] << " up";
                }
                // With the first key up no key remains held, so no voice may stay gated after one
                // more block.
                rig.midi (0x80, keys[0], 0);
                rig.blocks (1);
                EXPECT_TRUE (rig.gated().empty());
            }
}

TEST (VoiceAllocation, UnisonOffsetsSpreadTheGroup)
{
    EngineRig rig;
    rig.run ("p43=2 +60 |");
    std::vector<float> offsets;
    // All 32 slots are scanned rather than just the current voice count; only gated voices
    // contribute an offset.
    for (int i = 0; i < 32; ++i)
        if (rig.engine->voices[i].gate > 0.0f)
            offsets.push_back (rig.engine->voices[i].unisonOffset);
    std::sort (offsets.begin(), offsets.end());
    // A unison setting of 2 yields three voices, spread evenly around the centre.
    EXPECT_EQ (offsets, (std::vector<float>{-1.0f, 0.0f, 1.0f}));
}

TEST (VoiceAllocation, MonoLegatoOrRetrigger)
{
    for (int retrigger : {0, 1})
    {
        EngineRig rig;
        // Three blocks take voice 0 out of its attack. The later "+64" and "-64" are sent with no
        // block after them, so the stage is read right after handleMidi acts.
        rig.run ("p42=1 p61=" + std::to_string (retrigger) + " +60 | | |");
        ASSERT_EQ (rig.engine->voices[0].env1Stage, Envelope::decaySustain);
        rig.run ("+64");
        EXPECT_EQ (rig.engine->voices[0].note, 64);
        // Legato keeps the running envelope; retrigger restarts it at attack.
        EXPECT_EQ (rig.engine->voices[0].env1Stage, retrigger ? Envelope::attack : Envelope::decaySustain);
        rig.run ("| | | -64");
        EXPECT_EQ (rig.engine->voices[0].note, 60);
        // Falling back to the held 60 also follows the retrigger setting, so with it on the
        // envelope is back in attack.
        EXPECT_EQ (rig.engine->voices[0].env1Stage, retrigger ? Envelope::attack : Envelope::decaySustain);
    }
}

TEST (VoiceAllocation, MonoUnisonChangeStartsANewGroupAndChokesTheRest)
{
    EngineRig rig;
    // The unison change and the new key arrive with no render in between, so the checks see
    // handleMidi's immediate effect.
    rig.run ("p42=1 p43=2 +60 | | p43=0 +62");
    EXPECT_EQ (rig.engine->voices[0].note, 62);
    EXPECT_EQ (rig.engine->voices[0].env1Stage, Envelope::attackStart);
    EXPECT_EQ (rig.engine->voices[1].env1Stage, Envelope::fastDamp);
    EXPECT_EQ (rig.engine->voices[2].env1Stage, Envelope::fastDamp);
}

TEST (VoiceAllocation, StealingAtTheVoiceLimit)
{
    EngineRig rig;
    // Six voices are filled by six held keys, leaving no free voice for the next key.
    rig.run ("p62=6 p28=10 p29=10 p24=1 +60 +61 +62 +63 +64 +65 | | | |");
    // One key released: its voice scores lowest (release stage) and is taken first.
    rig.run ("-62 | +70 |");
    EXPECT_EQ (rig.gated(), (Notes{60, 61, 63, 64, 65, 70}));

    // All held and equal: the first in rotation order goes; the rotation moves on with each allocation.
    const int before = rig.engine->rotationIndex;
    rig.run ("+71 |");
    const auto gated = rig.gated();
    EXPECT_EQ (gated.size(), 6u);
    EXPECT_TRUE (std::find (gated.begin(), gated.end(), 71) != gated.end());
    EXPECT_EQ (rig.engine->voices[before].note, 71);
}

TEST (VoiceAllocation, ChokeNoteDampsEveryVoiceOfTheNoteStillAboveFastDamp)
{
    EngineRig rig;
    // Two voices per key: 60 and 64 held, 67 in its release.
    rig.run ("p43=1 +60 +64 +67 | -67 |");
    // A full snapshot lets each voice be compared with its state before the chokes.
    Voice before[32];
    std::copy (rig.engine->voices, rig.engine->voices + 32, before);

    // chokeNote returns how many voices it moved to fastDamp. Here 60 has two held voices, so it
    // returns 2. 67's two releasing voices also count, since release sits above fastDamp.
    EXPECT_EQ (rig.engine->chokeNote (60), 2);
    EXPECT_EQ (rig.engine->chokeNote (67), 2);
    // Voices already in fastDamp are not counted again, and a key with no voices returns 0.
    EXPECT_EQ (rig.engine->chokeNote (60), 0) << "already damping";
    EXPECT_EQ (rig.engine->chokeNote (50), 0);
    for (int i = 0; i < 32; ++i)
    {
        const auto& v = rig.engine->voices[i];
        // Relies on the Envelope enum order: only stages above fastDamp get choked. Choking closes
        // the gate but leaves the second envelope alone.
        const bool choked = (v.note == 60 || v.note == 67) && before[i].env1Stage > Envelope::fastDamp;
        EXPECT_EQ (v.env1Stage, choked ? Envelope::fastDamp : before[i].env1Stage) << i;
        EXPECT_EQ (v.gate, choked ? 0.0f : before[i].gate) << i;
        EXPECT_EQ (v.env2Stage, before[i].env2Stage) << i;
    }
    EXPECT_EQ (rig.gated(), (Notes{64, 64}));
    EXPECT_EQ (rig.releasing(), (Notes{60, 60, 67, 67}));

    // With the gate closed the gated amplifier dies within milliseconds.
    rig.blocks (100);
    uint64_t sounding[2];
    // The two words form a 128-bit note mask. Note 64 is word 64 / 64 = 1, bit 64 % 64 = 0, hence
    // the expected value 1 there and 0 in word 0.
    rig.engine->getSoundingNotes (sounding);
    EXPECT_EQ (sounding[0], 0u);
    EXPECT_EQ (sounding[1], 1u) << "only 64 still sounds";
}

TEST (VoiceAllocation, FullHeldListStillPlaysNewKeys)
{
    EngineRig rig;
    for (int note = 0; note < 127; ++note)
        rig.midi (0x90, note, 100);
    // The held list takes 127 entries; a 128th key keeps the count at 127 but must still be in the
    // list and on a gated voice.
    EXPECT_EQ (rig.engine->heldNotes.count, 127);
    rig.midi (0x90, 127, 100);
    EXPECT_EQ (rig.engine->heldNotes.count, 127);
    EXPECT_TRUE (rig.engine->heldNotes.contains (127));
    bool playing = false;
    for (int i = 0; i < 32; ++i)
        playing = playing || (rig.engine->voices[i].note == 127 && rig.engine->voices[i].gate > 0.0f);
    EXPECT_TRUE (playing);
}

TEST (VoiceAllocation, WheelsBendAndPitch)
{
    EngineRig rig;
    rig.midi (0xb0, 1, 64);
    // Mod wheel 64 maps to 0.5.
    EXPECT_FLOAT_EQ (rig.engine->modWheel, 0.5f);
    rig.midi (0xe0, 0, 64);
    // The bend's second data byte is the high seven bits. MSB 64 with LSB 0 is the 14-bit centre
    // 8192, giving 0; MSB 0 gives 0, the full-down value -1.
    EXPECT_FLOAT_EQ (rig.engine->pitchBend, 0.0f);
    rig.midi (0xe0, 0, 0);
    EXPECT_FLOAT_EQ (rig.engine->pitchBend, -1.0f);
    // Controller 121 resets both the wheel and the bend.
    rig.midi (0xb0, 121, 0);
    EXPECT_EQ (rig.engine->modWheel, 0.0f);
    EXPECT_EQ (rig.engine->pitchBend, 0.0f);

    // End to end: A4 sounds at 440 Hz, and a full bend up with the bend depth at 10 raises it an octave.
    rig.engine->setParameter (BENDDCO, 10.0f);
    rig.engine->setParameter (MODDCO, 5.0f);
    rig.engine->setParameter (TUNE, 5.0f);
    rig.midi (0x90, 69, 127);
    EXPECT_NEAR (measuredFrequency (*rig.engine, 48000.0f), 440.0, 2.0);
    rig.midi (0xe0, 0x7f, 0x7f);
    // Full bend up is 16383, so (16383 − 8192) / 8192 = 8191/8192. With 1.2 · 10 / 12 = 1, the
    // ratio is just under 2, about 879.9 Hz.
    EXPECT_NEAR (measuredFrequency (*rig.engine, 48000.0f), 440.0 * std::exp2 (1.2 * 8191.0 / 8192.0 * 10.0 / 12.0),
                 4.0);
}

TEST (VoiceAllocation, MalformedMidiIsIgnored)
{
    const uint8_t bad[][3]{
        {0x40, 60, 100},                    // no status byte
        {0x90, 0x80, 100},                  // data byte with the top bit set
        {0x90, 60, 0xff},  {0xf0, 60, 100}, // system message
        {0xa0, 60, 100},                    // aftertouch
        {0xc0, 5, 0},                       // program change
    };
    EngineRig rig;
    // None of these may start a voice or enter the held list, and a null message must be ignored
    // too.
    for (const auto& message : bad)
        rig.engine->handleMidi (message, true);
    rig.engine->handleMidi (nullptr, true);
    rig.blocks (4);
    EXPECT_TRUE (rig.gated().empty());
    EXPECT_EQ (rig.engine->heldNotes.count, 0);
}

TEST (VoiceAllocation, ArpeggiatorTakesOverAndHandsBack)
{
    EngineRig rig;
    rig.run ("+60 +64 | |");
    ASSERT_EQ (rig.gated(), (Notes{60, 64}));
    // Switching on silences every voice at once.
    rig.run ("p2=1");
    // Turning the arpeggiator on leaves nothing gated or releasing, not even a release tail.
    EXPECT_TRUE (rig.gated().empty());
    EXPECT_TRUE (rig.releasing().empty());

    rig.run ("p58=1 p60=120 p59=17 p3=2 +60 +64 |");
    EXPECT_EQ (rig.gated(), (Notes{60}));
    // 380 blocks of 16 samples, about 0.13 s at 48 kHz, carry the arpeggio from 60 on to 64.
    rig.blocks (380);
    EXPECT_EQ (rig.gated(), (Notes{64}));

    // Switching off hands the held keys to the voices, which then stop on their keys' release.
    rig.run ("p2=0 |");
    // The keys were still held when the arpeggiator went off, so each gets its own voice back.
    EXPECT_EQ (rig.gated(), (Notes{60, 64}));
    rig.run ("-60 |");
    EXPECT_EQ (rig.gated(), (Notes{64}));
}

TEST (VoiceAllocation, AllNotesOffWhileArpeggiating)
{
    EngineRig rig;
    rig.run ("p2=1 p3=2 +60 +64 |");
    ASSERT_EQ (rig.gated(), (Notes{60}));
    // All-notes-off takes effect inside handleMidi: nothing is gated even before a block renders,
    // and the arpeggiator's held list is emptied.
    rig.midi (0xb0, 123, 0);
    EXPECT_TRUE (rig.gated().empty());
    rig.blocks (1);
    EXPECT_TRUE (rig.gated().empty());
    EXPECT_EQ (rig.engine->arpeggiator.numHeld(), 0);
    // 600 more blocks check that the arpeggiator does not start again by itself.
    rig.blocks (600);
    EXPECT_TRUE (rig.gated().empty());
}

TEST (VoiceAllocation, ThousandsOfEventsInOneBlock)
{
    EngineRig rig;
    rig.engine->setParameter (ARPON, 1.0f);
    rig.engine->setParameter (ARPORDER, 2.0f);
    // A fixed seed makes the 20000 random byte triples the same on every run; many are malformed
    // or system bytes.
    std::mt19937 random (3);
    for (int i = 0; i < 20000; ++i)
    {
        const uint8_t message[3]{(uint8_t)(random() & 0xff), (uint8_t)(random() & 0xff), (uint8_t)(random() & 0xff)};
        rig.engine->handleMidi (message, true);
    }
    std::vector<float> out (4096);
    rig.engine->renderMono (out.data(), (int)out.size());
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
    // However many events arrive in one block, the arpeggiator's queue stays at or below 255.
    EXPECT_LE (rig.engine->arpeggiator.pendingEvents(), 255);
}

TEST (VoiceAllocation, DeferredParametersReachTheAudioThreadAtTheNextControlBlock)
{
    EngineRig rig;
    rig.run ("+60 +64 |");
    rig.engine->setParameterDeferred (MODE, 1.0f);
    rig.engine->setParameterDeferred (POLY, 7.0f);
    // Index 99 lies past the parameter table and must not be applied.
    rig.engine->setParameterDeferred (99, 1.0f);
    // Nothing deferred is visible before the next block renders.
    EXPECT_EQ (rig.engine->parameters[MODE], 0.0f);
    EXPECT_EQ (rig.gated(), (Notes{60, 64}));
    rig.blocks (1);
    EXPECT_EQ (rig.engine->parameters[MODE], 1.0f);
    EXPECT_EQ (rig.engine->getVoiceCount(), 7);
    // After the block the mode is mono with seven voices, and only the last key, 64, stays gated.
    EXPECT_EQ (rig.gated(), (Notes{64}));

    // Another thread pushes the immediate parameters while this one plays, and writes the values the
    // editor sets directly (bend, wheel, velocity to the filter envelope); the last value of each wins.
    const int indices[]{HOLD,     ARPON,   ARPMODE, ARPRANGE, ARPSYNC, ARPSTEP, ARPRATE, ARPORDER, ARPVELMODE,
                        ARPRESET, LFOMODE, POLY,    OCTAVE,   MODE,    TRIGOFF, UNISON,  FATNESS,  AGE};
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::thread pusher (
        [&]
        {
            std::mt19937 random (11);
            // Goes on until this thread has played a while too, however the two are scheduled.
            for (int i = 0; i < 20000 || rendered.load() < 100; ++i)
            {
                const int index = indices[random() % std::size (indices)];
                rig.engine->setParameterDeferred (index, (float)(random() % 40) - 3.0f);
                rig.engine->pitchBend = (float)(random() % 201) / 100.0f - 1.0f;
                rig.engine->modWheel = (float)(random() % 101) / 100.0f;
                rig.engine->velocityToVcfEnvelope = (random() & 1) != 0;
            }
            // Ending on each row's default makes the expected final values known despite the
            // random pushes before.
            for (int index : indices)
                rig.engine->setParameterDeferred (index, EngineParameterTable[(size_t)index].defaultValue);
            done = true;
        });
    std::mt19937 random (5);
    std::vector<float> out (64);
    while (!done)
    {
        rig.midi (0x90, 40 + (int)(random() % 40), 100);
        rig.midi (0x80, 40 + (int)(random() % 40), 0);
        rig.engine->renderMono (out.data(), (int)out.size());
        ++rendered;
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
    pusher.join();
    // One block after the join delivers the defaults pushed last.
    rig.blocks (1);
    for (int index : indices)
        EXPECT_EQ (rig.engine->parameters[index], EngineParameterTable[(size_t)index].defaultValue) << index;
}
