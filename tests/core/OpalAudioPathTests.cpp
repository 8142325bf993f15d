/*
 * Drives OpalProcessor through the calls a host makes and checks what its audio path guarantees.
 * Output must be finite, bounded and free of heap allocation at every rate and block size, and
 * mono or split blocks must match a stereo render of the whole block. Other tests cover bypass and
 * all-notes-off, the stand-alone channel filter, handing the module order from one thread to
 * another, host tempo, MIDI learn with its deferred file write, note timing and voice allocation.
 * The tests set state and read results through the processor's public members: parameters, engine,
 * echo, keyboard bridge and MIDI-learn map. Processors compared sample by sample are seeded with
 * seedNoise after prepareToPlay so that their noise matches.
 */
#include "core/OpalProcessor.h"
#include "strata/services/Paths.h"
#include "support/MessageLoop.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// A play head whose answer the test controls. Clearing hasPosition models a host that reports no
// position, and info is returned by value on each call, so a change made between blocks shows at
// the next block.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        return info;
    }

    bool hasPosition = true;
    PositionInfo info;
};

// The value is the normalised 0..1 proportion of the parameter's range. For example, the voice
// count n is passed as (n - 6) / 26, so 8 voices give 2/26 and 32 give 1.
void setParameter (juce::RangedAudioParameter* parameter, float proportion)
{
    parameter->setValueNotifyingHost (proportion);
}

// Runs one block of the given size with the given MIDI and returns the output.
juce::AudioBuffer<float> runBlock (OpalProcessor& processor, int numSamples, juce::MidiBuffer midi = {},
                                   int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    // The buffer is cleared so that any output comes from the processor and not from leftover
    // memory.
    buffer.clear();
    processor.processBlock (buffer, midi);
    return buffer;
}

// Switches on every effect module with heavy echo feedback and full drive. The allocation and
// clipping tests use this as their loudest and costliest routing.
void enableEverything (OpalProcessor& p)
{
    for (auto* b : {p.chorusI, p.chorusII, p.driveEnable, p.echoEnable, p.phaserEnable, p.springEnable})
        setParameter (b, 1.0f);
    setParameter (p.echoFeedback, 0.9f);
    setParameter (p.driveAmount, 1.0f);
}

// The position in the processor's parameter list, which is the key the MIDI-learn tables use.
int parameterIndex (OpalProcessor& processor, juce::AudioProcessorParameter* parameter)
{
    return processor.getParameters().indexOf (parameter);
}

// Deterministic noise for comparing two processors sample by sample.
void seedNoise (OpalProcessor& p)
{
    // Fixed seeds make the background and chorus noise of two processors identical, which the
    // sample-exact comparisons need.
    p.backgroundNoiseGenerator.random.setSeed (11);
    p.chorusNoiseGenerator.random.setSeed (12);
}
} // namespace

// Sweeps five rates and five block sizes with every effect, soft clip and eight notes on. Each
// block must be finite, peak below 4.0 and allocate nothing.
TEST (OpalAudioPath, EveryRateAndBlockSizeIsFiniteAndAllocatesNothing)
{
    OpalProcessor processor;
    enableEverything (processor);
    processor.softClip = true;
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
        for (int block : {1, 7, 64, 256, 4096})
        {
            processor.prepareToPlay (rate, block);
            // Half the cases also run the stand-alone channel filter.
            processor.runningStandalone = (block % 2) == 1;
            processor.midiChannel = 1;
            juce::AudioBuffer<float> buffer (2, block);
            long allocations = 0;
            // One-sample blocks give the spring's convolver one-sample partitions, by far the costliest
            // case: fewer of them keep the sweep short.
            const int blocks = block == 1 ? 512 : juce::jmax (2, 8192 / block);
            for (int b = 0; b < blocks; ++b)
            {
                midi.clear();
                if (b == 0)
                    for (int note = 0; note < 8; ++note)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + note, 1.0f), (note * 13) % block);
                // The request is made on the second block, so turning it into events is also
                // inside the counted region.
                if (b == 1)
                    processor.allNotesOffRequested = true;
                // Garbage in the host's buffer must not survive.
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0e30f, block);

                // The counter covers only processBlock; filling the buffer and setting up the MIDI
                // above are not counted.
                nacre::test::ScopedAllocationCounter counter;
                processor.processBlock (buffer, midi);
                allocations += counter.count();
                ASSERT_TRUE (nacre::test::allFinite (buffer)) << rate << " Hz, block " << block;
                // The loose 4.0 bound still fails if any of the 1e30 fill passes through to the
                // output.
                ASSERT_LT (nacre::test::peakLevel (buffer), 4.0f) << rate << " Hz, block " << block;
            }
            EXPECT_EQ (allocations, 0) << rate << " Hz, block " << block;
        }
}

// Checks the counter itself, so a zero in the other tests means nothing was allocated rather than
// that the counter missed it.
TEST (OpalAudioPath, AllocationCounterSeesAllocations)
{
    // Growth of a MIDI buffer reallocates inside JUCE; a string's text is made with new.
    juce::MidiBuffer midi;
    nacre::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), i);
    // count() is read while counting goes on, so the string's allocation shows up as growth beyond
    // afterMidi.
    const long afterMidi = counter.count();
    juce::String text = juce::String (12345) + "abcdefghijklmnopqrstuvwxyz";
    EXPECT_GE (afterMidi, 1);
    EXPECT_GT (counter.count(), afterMidi);
    EXPECT_FALSE (text.isEmpty());

    // Every other way to the heap counts too. The pointers escape so that no allocation is optimised away.
    struct alignas (64) Aligned
    {
        float values[16];
    };
    // The empty asm takes the pointer as an input and clobbers memory, so the compiler has to
    // assume the block is used.
    const auto escape = [] (void* p) { asm volatile("" : : "g"(p) : "memory"); };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"aligned new",
         [&]
         {
             auto p = std::make_unique<Aligned>();
             escape (p.get());
         }},
        {"aligned new[]",
         [&]
         {
             auto p = std::make_unique<Aligned[]> (3);
             escape (p.get());
         }},
        {"nothrow new",
         [&]
         {
             auto* p = new (std::nothrow) int (3);
             escape (p);
             delete p;
         }},
        {"posix_memalign",
         [&]
         {
             void* p = nullptr;
             EXPECT_EQ (posix_memalign (&p, 64, 100), 0);
             escape (p);
             std::free (p);
         }},
        {"aligned_alloc",
         [&]
         {
             void* p = std::aligned_alloc (64, 128);
             escape (p);
             std::free (p);
         }},
    };
    for (const auto& [name, allocate] : ways)
    {
        const long before = counter.count();
        allocate();
        // Exactly one per way: the count must neither miss a way to the heap nor count a single
        // allocation twice.
        EXPECT_EQ (counter.count() - before, 1) << name;
    }
}

// A mono layout must give the left channel of the same stereo render, sample for sample. Noise,
// chorus and drive are on so that there is signal to compare.
TEST (OpalAudioPath, MonoOutputIsTheLeftChannelOfTheStereoRender)
{
    OpalProcessor stereo, mono;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    // The channel count confirms the layout was taken and the mono processor is not still
    // rendering stereo.
    ASSERT_TRUE (mono.setBusesLayout (layout));
    ASSERT_EQ (mono.getTotalNumOutputChannels(), 1);

    for (auto* p : {&stereo, &mono})
    {
        p->backgroundNoise = 6;
        setParameter (p->chorusI, 1.0f);
        setParameter (p->driveEnable, 1.0f);
        p->prepareToPlay (48000.0, 512);
        seedNoise (*p);
    }

    for (int block = 0; block < 4; ++block)
    {
        auto s = runBlock (stereo, 512);
        // A one-channel buffer, as a mono host hands over.
        auto m = runBlock (mono, 512, {}, 1);
        EXPECT_GT (nacre::test::peakLevel (s), 0.0f);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (m.getSample (0, i), s.getSample (0, i)) << "sample " << i;
    }
}

// A 4096-sample host block on a processor prepared for 256 must be rendered in pieces that join
// into exactly the output of one 4096-sample render.
TEST (OpalAudioPath, HostBlocksBeyondThePreparedSizeAreRenderedInPieces)
{
    OpalProcessor whole, pieces;
    for (auto* p : {&whole, &pieces})
    {
        p->backgroundNoise = 3;
        setParameter (p->driveEnable, 1.0f);
        setParameter (p->chorusII, 1.0f);
    }
    whole.prepareToPlay (44100.0, 4096);
    pieces.prepareToPlay (44100.0, 256);
    seedNoise (whole);
    seedNoise (pieces);

    auto a = runBlock (whole, 4096);
    auto b = runBlock (pieces, 4096);
    EXPECT_GT (nacre::test::peakLevel (a), 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}

// The bypass parameter at 0 means bypassed and at 1 means running, as the bypassed flag shows.
TEST (OpalAudioPath, BypassGivesExactSilenceAndReleasesNotes)
{
    OpalProcessor processor;
    processor.backgroundNoise = 6;
    processor.prepareToPlay (48000.0, 256);
    // Confirms first that background noise alone gives output, so the silence checked below comes
    // from the bypass.
    EXPECT_GT (nacre::test::peakLevel (runBlock (processor, 256)), 0.0f);

    setParameter (processor.bypass, 0.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.7f, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 3);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (processor.bypassed);
    EXPECT_EQ (nacre::test::peakLevel (buffer), 0.0f);
    // The host's MIDI is cleared as well; no events pass through a bypassed block.
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (processor.allNotesOffRequested) << "switching the bypass on asks for all notes off";

    // Held keys are released by the all-notes-off controllers of the first block after the bypass.
    processor.keyboardState.noteOn (1, 64, 1.0f);
    setParameter (processor.bypass, 1.0f);
    // The first block after leaving bypass turns the request into all-notes-off controllers.
    // updateDisplay then brings them to the keyboard state and releases the key held during the
    // bypass.
    runBlock (processor, 256);
    processor.keyboardBridge.updateDisplay();
    EXPECT_FALSE (processor.bypassed);
    EXPECT_FALSE (processor.allNotesOffRequested);
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 64));

    // The host's own bypass clears the buffer and also asks for all notes off.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.7f, 256);
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (nacre::test::peakLevel (buffer), 0.0f);
    EXPECT_TRUE (processor.allNotesOffRequested);
}

// The request must outlast a zero-sample block, be sent with the next block that has samples, and
// release keys on all 16 channels.
TEST (OpalAudioPath, AllNotesOffRequestBecomesControllersOnEveryChannelAndWaitsForANonEmptyBlock)
{
    OpalProcessor processor;
    processor.prepareToPlay (44100.0, 128);
    for (int channel = 1; channel <= 16; ++channel)
        processor.keyboardState.noteOn (channel, 40 + channel, 1.0f);
    // A normal block first, to show that the keys stay down until the request is made.
    runBlock (processor, 128);
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_TRUE (processor.keyboardState.isNoteOn (channel, 40 + channel));

    processor.allNotesOffRequested = true;
    // With zero samples nothing can be sent, so the request must still be pending afterwards.
    runBlock (processor, 0);
    EXPECT_TRUE (processor.allNotesOffRequested);
    runBlock (processor, 128);
    EXPECT_FALSE (processor.allNotesOffRequested);
    processor.keyboardBridge.updateDisplay();
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_FALSE (processor.keyboardState.isNoteOn (channel, 40 + channel)) << channel;
}

// The filter applies only when runningStandalone is set, and a midiChannel of -1 lets every
// channel through. A key lights only if its note got through to the block.
TEST (OpalAudioPath, StandaloneChannelFilter)
{
    OpalProcessor processor;
    processor.prepareToPlay (44100.0, 128);
    processor.midiChannel = 3;

    auto play = [&] (int channel, int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, 1.0f), 5);
        runBlock (processor, 128, midi);
        processor.keyboardBridge.updateDisplay();
        return processor.keyboardState.isNoteOn (channel, note);
    };

    processor.runningStandalone = false;
    EXPECT_TRUE (play (4, 60)) << "plug-in modules pass every channel";

    processor.runningStandalone = true;
    EXPECT_TRUE (play (3, 61));
    EXPECT_FALSE (play (4, 62));

    processor.midiChannel = -1;
    EXPECT_TRUE (play (9, 63));
}

// Shows that the order is taken at the start of the next block and that the echo runs once in each
// block.
TEST (OpalAudioPath, ModuleOrderChangesTakeEffectAtTheNextBlock)
{
    OpalProcessor processor;
    setParameter (processor.echoEnable, 1.0f);
    processor.prepareToPlay (48000.0, 64);
    runBlock (processor, 64);

    // An order that is not each effect once is refused and the previous one runs on.
    struct Case
    {
        ModuleOrder::Order order, runs;
    };
    // Refused orders: {0, 0, 5, 1} has a repeat and a value out of range, {1, 2, 3, 3} has a
    // repeat, and {-1, 7, 2, 0} has values out of range. Each refused row keeps the order accepted
    // last.
    const Case cases[] = {
        {{3, 2, 1, 0}, {3, 2, 1, 0}}, {{0, 0, 5, 1}, {3, 2, 1, 0}},  {{1, 2, 3, 3}, {3, 2, 1, 0}},
        {{1, 0, 3, 2}, {1, 0, 3, 2}}, {{-1, 7, 2, 0}, {1, 0, 3, 2}},
    };
    for (const auto& c : cases)
    {
        // Order equals runs exactly for the accepted rows, so the expected return value of store
        // comes from the table.
        EXPECT_EQ (processor.moduleOrder.store (c.order), c.order == c.runs);
        const int before = processor.echo.writeIndex;
        runBlock (processor, 64);
        // The echo's write index must have moved on by exactly one block length, which rules out
        // the echo being skipped or run twice in this block.
        EXPECT_EQ ((processor.echo.writeIndex - before + 384000) % 384000, 64) << "the echo runs once";
        // moduleOrderAudio holds the order the audio path took for the block just run.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (processor.moduleOrderAudio[i], c.runs[(size_t)i]);
    }
}

// The routing window changes the order while blocks run: every block takes one whole order, the old
// or the new, never a mix of the two (one effect twice, another skipped).
TEST (OpalAudioPath, ModuleOrderIsNeverTakenHalfWritten)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 16);
    const ModuleOrder::Order orders[] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}};
    juce::AudioBuffer<float> buffer (2, 1);
    juce::MidiBuffer midi;
    // Copies the order the last block took; it is only called on this thread, between blocks.
    const auto taken = [&]
    {
        ModuleOrder::Order order;
        std::copy (processor.moduleOrderAudio, processor.moduleOrderAudio + 4, order.begin());
        return order;
    };

    // A writer storing as fast as it can: whatever a block takes is one of the stored orders, never
    // a mix of two.
    {
        std::atomic<bool> done{false};
        std::thread window (
            [&]
            {
                // Cycles through the three orders, so any mix of two of them is detectable.
                for (int i = 0; !done; ++i)
                    processor.moduleOrder.store (orders[i % 3]);
            });
        int torn = 0;
        // 20000 one-sample blocks give many chances for a block to read the order while a store is
        // under way.
        for (int block = 0; block < 20000; ++block)
        {
            processor.processBlock (buffer, midi);
            if (std::find (std::begin (orders), std::end (orders), taken()) == std::end (orders))
                ++torn;
        }
        done = true;
        window.join();
        EXPECT_EQ (torn, 0);
    }

    // Hand-offs: the writer stores an order on its thread and waits until a block has run, so every
    // block must run the order stored last, however the two threads are scheduled.
    std::mutex handOff;
    // The writer stores an order, then publishes stored = i under the mutex and waits for
    // processed == i. The main loop waits for stored == i before its block, so each store comes
    // before the block that must follow it.
    std::condition_variable turn;
    int stored = 0, processed = 0;
    constexpr int handOffs = 300;
    std::thread window (
        [&]
        {
            for (int i = 1; i <= handOffs; ++i)
            {
                processor.moduleOrder.store (orders[i % 3]);
                std::unique_lock<std::mutex> hold (handOff);
                stored = i;
                turn.notify_all();
                turn.wait (hold, [&] { return processed == i; });
            }
        });
    int followed = 0;
    for (int i = 1; i <= handOffs; ++i)
    {
        {
            std::unique_lock<std::mutex> hold (handOff);
            turn.wait (hold, [&] { return stored == i; });
        }
        processor.processBlock (buffer, midi);
        if (taken() == orders[i % 3])
            ++followed;
        // processed is published only after the check, so the writer cannot store the next order
        // while this block's result is still being read.
        const std::lock_guard<std::mutex> hold (handOff);
        processed = i;
        turn.notify_all();
    }
    window.join();
    EXPECT_EQ (followed, handOffs) << "each block runs the order stored before it";
}

// Only a finite, positive tempo within range is taken. A missing tempo, 0, a negative value, NaN,
// infinity and 1e9 all leave 120, while 90 and 140 pass through to the echo, the arpeggiator and
// the synced LFO.
TEST (OpalAudioPath, HostTempoReachesEchoArpeggiatorAndLfoOnlyWhenValid)
{
    OpalProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);

    struct Case
    {
        juce::Optional<double> bpm;
        double expected;
    };
    const Case cases[] = {
        {90.0, 90.0},           {{}, 120.0},       {0.0, 120.0},   {-40.0, 120.0},
        {std::nan (""), 120.0}, {INFINITY, 120.0}, {1.0e9, 120.0}, {140.0, 140.0},
    };

    setParameter (processor.arpeggiatorEnable, 1.0f);
    setParameter (processor.lfoSync, 1.0f);
    playHead.info.setBpm (120.0);
    runBlock (processor, 64);
    // The increment at 120 BPM, the reference that all the ratios below are taken against.
    const auto referenceIncrement = processor.engine.lfo.getSyncedIncrement();
    for (const auto& c : cases)
    {
        playHead.info.setBpm (c.bpm);
        // A NaN position still lets the tempo through, while the arpeggiator's position falls back
        // to 0.
        playHead.info.setPpqPosition (std::nan (""));
        playHead.info.setIsPlaying (true);
        runBlock (processor, 64);
        EXPECT_EQ (processor.echo.getTempo(), c.expected);
        EXPECT_EQ (processor.engine.arpeggiator.hostBpm, c.expected);
        // The synced LFO's increment is proportional to the tempo.
        EXPECT_NEAR ((double)processor.engine.lfo.getSyncedIncrement() / (double)referenceIncrement, c.expected / 120.0,
                     1e-3);
        EXPECT_EQ (processor.engine.arpeggiator.hostPosition, 0.0);
    }

    // Loop points reported by the host reach the arpeggiator.
    playHead.info.setIsLooping (true);
    playHead.info.setLoopPoints (juce::AudioPlayHead::LoopPoints{4.0, 8.0});
    playHead.info.setPpqPosition (2.5);
    runBlock (processor, 64);
    EXPECT_EQ (processor.engine.arpeggiator.loopStart, 4.0);
    EXPECT_EQ (processor.engine.arpeggiator.loopEnd, 8.0);

    // Switched off, the arpeggiator and the LFO are left alone; the echo still follows.
    setParameter (processor.arpeggiatorEnable, 0.0f);
    setParameter (processor.lfoSync, 0.0f);
    playHead.info.setBpm (100.0);
    runBlock (processor, 64);
    // While switched off, the arpeggiator keeps 140, the last tempo it was given; only the echo
    // takes 100.
    EXPECT_EQ (processor.engine.arpeggiator.hostBpm, 140.0);
    EXPECT_NEAR ((double)processor.engine.lfo.getSyncedIncrement() / (double)referenceIncrement, 140.0 / 120.0, 1e-3);
    EXPECT_EQ (processor.echo.getTempo(), 100.0);

    playHead.hasPosition = false;
    playHead.info.setBpm (60.0);
    runBlock (processor, 64);
    // With no position at all, the echo drops back to 120 instead of keeping the 100 it had last.
    EXPECT_EQ (processor.echo.getTempo(), 120.0);
    processor.setPlayHead (nullptr);
}

// Losing the position either way, through a play head with no position or through no play head at
// all, must reset the arpeggiator, LFO and echo to 120 BPM and the position to 0.
TEST (OpalAudioPath, WithoutAHostPositionTheArpeggiatorAndLfoRunAt120BpmFromPositionZero)
{
    OpalProcessor processor;
    TestPlayHead playHead;
    processor.prepareToPlay (48000.0, 64);
    setParameter (processor.arpeggiatorEnable, 1.0f);
    setParameter (processor.lfoSync, 1.0f);

    for (const bool playHeadGone : {false, true})
    {
        processor.setPlayHead (&playHead);
        playHead.hasPosition = true;
        playHead.info.setBpm (150.0);
        playHead.info.setPpqPosition (7.5);
        playHead.info.setIsPlaying (true);
        runBlock (processor, 64);
        ASSERT_EQ (processor.engine.arpeggiator.hostBpm, 150.0);
        const auto incrementAt150 = processor.engine.lfo.getSyncedIncrement();

        if (playHeadGone)
            processor.setPlayHead (nullptr);
        else
            playHead.hasPosition = false;
        runBlock (processor, 64);
        EXPECT_EQ (processor.engine.arpeggiator.hostBpm, 120.0) << playHeadGone;
        EXPECT_EQ (processor.engine.arpeggiator.hostPosition, 0.0) << playHeadGone;
        EXPECT_NEAR ((double)processor.engine.lfo.getSyncedIncrement() / (double)incrementAt150, 120.0 / 150.0, 1e-3)
            << playHeadGone;
        EXPECT_EQ (processor.echo.getTempo(), 120.0) << playHeadGone;
    }
    processor.setPlayHead (nullptr);
}

// Events the processor makes itself, from an all-notes-off request or from the on-screen keyboard,
// must not go into the host's buffer. That buffer has no room here, and handling the events must
// allocate nothing.
TEST (OpalAudioPath, TheProcessorsOwnEventsNeverGrowTheHostsMidiBuffer)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    runBlock (processor, 128);

    const std::function<void (OpalProcessor&)> ownEvents[] = {
        [] (OpalProcessor& p) { p.allNotesOffRequested = true; },
        [] (OpalProcessor& p) { p.keyboardState.noteOn (1, 60, 1.0f); },
    };
    for (size_t i = 0; i < std::size (ownEvents); ++i)
    {
        ownEvents[i](processor);
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer hostMidi; // no room at all: any event added to it allocates
        {
            nacre::test::ScopedAllocationCounter counter;
            processor.processBlock (buffer, hostMidi);
            EXPECT_EQ (counter.count(), 0) << i;
        }
        EXPECT_TRUE (hostMidi.isEmpty());
    }
    // The request was used up, and the on-screen key is still held after its block.
    EXPECT_FALSE (processor.allNotesOffRequested);
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 60));

    // A host block full of events (here 63 KB of them) is copied without allocating.
    juce::MidiBuffer busyHost;
    // 7000 controller events spread over 128 sample positions come in one host block.
    for (int i = 0; i < 7000; ++i)
        busyHost.addEvent (juce::MidiMessage::controllerEvent (1, 1, i & 127), i % 128);
    juce::AudioBuffer<float> buffer (2, 128);
    nacre::test::ScopedAllocationCounter counter;
    processor.processBlock (buffer, busyHost);
    EXPECT_EQ (counter.count(), 0);
}

// Controller 74 is first learned by resonance and then moves to frequency. The audio thread only
// updates the atomic tables and sets changed; flush() on the writer does the file work.
TEST (OpalAudioPath, MidiLearnMapsAControllerAndTheFileIsWrittenOffTheAudioThread)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    const int frequency = parameterIndex (processor, processor.vcfFrequency);
    const int resonance = parameterIndex (processor, processor.vcfResonance);
    auto& map = processor.midiLearn;

    // Controller 74 first belongs to the resonance, which also owned 20 before.
    map.pendingLearnParameter = resonance;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 0), 0);
    runBlock (processor, 128, midi);
    EXPECT_EQ (map.controllerByParameter[(size_t)resonance].load(), 74);
    EXPECT_EQ (processor.vcfResonance->value.load(), 0.0f);

    map.pendingLearnParameter = frequency;
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 10);
    runBlock (processor, 128, midi);
    EXPECT_EQ (map.pendingLearnParameter.load(), -1);
    EXPECT_TRUE (map.changed);
    EXPECT_EQ (map.parameterByController[74].load(), frequency);
    EXPECT_EQ (map.controllerByParameter[(size_t)frequency].load(), 74);
    // A controller maps to one parameter only, so resonance loses controller 74 when frequency
    // learns it.
    EXPECT_EQ (map.controllerByParameter[(size_t)resonance].load(), -1);
    EXPECT_EQ (processor.vcfFrequency->value.load(), 1.0f);

    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 0);
    runBlock (processor, 128, midi);
    // After learning, the controller sets the parameter to value / 127, here 64 / 127.
    EXPECT_FLOAT_EQ (processor.vcfFrequency->value.load(), 64.0f / 127.0f);

    // The audio thread only asked; the message thread writes.
    EXPECT_TRUE (processor.midiLearnFileWriter.isWritePending());
    processor.midiLearnFileWriter.flush();
    const juce::File file (strata::Paths::getMidiLearnFile (processor.settings));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "NACRE_MidiLearn");
    EXPECT_EQ (xml->getIntAttribute ("VCFFrequency", -1), 74);
    // Parameters without a controller are left out of the file rather than written as -1.
    EXPECT_FALSE (xml->hasAttribute ("VCFResonance"));
    file.deleteFile();

    // A learn target outside the parameter list is dropped without touching the tables.
    map.pendingLearnParameter = 5000;
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 10), 0);
    runBlock (processor, 128, midi);
    EXPECT_EQ (map.pendingLearnParameter.load(), -1);
    EXPECT_EQ (map.parameterByController[20].load(), -1);
}

// The writer looks for learned controllers only from the moment a learn target is set until their
// file is written: an idle processor runs no timer for it.
TEST (OpalAudioPath, MidiLearnFileWriterRunsOnlyWhileALearnIsPending)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    auto& writer = processor.midiLearnFileWriter;
    const juce::File file (strata::Paths::getMidiLearnFile (processor.settings));
    file.deleteFile();
    // Runs the message loop in 10 ms slices while the condition holds, up to 2000 slices (20 s),
    // so a stuck writer cannot hang the test.
    const auto pumpWhile = [] (auto condition)
    {
        for (int waited = 0; condition() && waited < 20000; waited += 10)
            nacre::test::runMessageLoopFor (10);
    };

    EXPECT_FALSE (writer.isWatching());
    // A null target starts nothing.
    processor.midiLearn.setLearnTarget (nullptr);
    EXPECT_FALSE (writer.isWatching()) << "no target";
    processor.midiLearn.setLearnTarget (processor.vcfResonance);
    EXPECT_TRUE (writer.isWatching());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 0), 0);
    runBlock (processor, 128, midi);
    // The controller is learned on the audio thread in runBlock; the writer's timer on the message
    // loop then writes the file and stops itself.
    pumpWhile ([&] { return writer.isWatching(); });
    EXPECT_FALSE (writer.isWatching()) << "written, nothing pending";
    EXPECT_FALSE (writer.isWritePending());
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("VCFResonance", -1), 21);
    file.deleteFile();
}

// A zero-sample block must still apply changed parameters: the bypass set before it takes effect
// with no samples rendered.
TEST (OpalAudioPath, EmptyBlockStillConsumesTheDirtyFlag)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    setParameter (processor.bypass, 0.0f);
    EXPECT_TRUE (processor.parametersDirty.load());
    runBlock (processor, 0);
    EXPECT_FALSE (processor.parametersDirty.load());
    EXPECT_TRUE (processor.bypassed);
}

// A block size of 0 is replaced by 256, and at 48 kHz the ramps are 480 samples for the volume and
// 479 for the chorus gain. prepareToPlay applies pending parameters itself, so nothing is left
// dirty.
TEST (OpalAudioPath, PrepareToPlayKeepsAUsableRateAndBlockSize)
{
    OpalProcessor processor;
    processor.prepareToPlay (48000.0, 0);
    EXPECT_EQ (processor.maximumBlockSize, 256);
    EXPECT_EQ (processor.currentSampleRate, 48000.0);
    EXPECT_EQ (processor.chorusGainRamp.length, 479);
    EXPECT_EQ (processor.volume->ramp.length, 480);
    EXPECT_FALSE (processor.parametersDirty.load());

    // Rates that are not positive, finite and within range are refused, including 10 Hz, 1e-300
    // and 1e12, and the last good rate of 48000 stays.
    for (double bad : {0.0, -44100.0, std::nan (""), (double)INFINITY, 1.0e-300, 10.0, 1.0e12, 3.0e38})
    {
        processor.prepareToPlay (bad, 64);
        EXPECT_EQ (processor.currentSampleRate, 48000.0);
        EXPECT_TRUE (nacre::test::allFinite (runBlock (processor, 64)));
    }
}

TEST (OpalAudioPath, NoteOnInTheMiddleOfABlockStartsSoundAtItsSample)
{
    auto render = [] (int notePosition)
    {
        // A fresh processor with noise off, so the only sound is the note; one empty block runs
        // first.
        OpalProcessor processor;
        processor.backgroundNoise = 0;
        setParameter (processor.chorusNoise, 0.0f);
        setParameter (processor.monophonic, 0.0f);
        setParameter (processor.volume, 1.0f);
        processor.prepareToPlay (48000.0, 512);
        runBlock (processor, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), notePosition);
        return runBlock (processor, 512, midi);
    };

    const auto early = render (0);
    ASSERT_GT (nacre::test::peakLevel (early), 0.0f) << "the note makes no sound";

    // The engine starts notes on its 16-sample control-block grid, so the shift is taken on that grid.
    const auto late = render (96);
    // Exact zeros before sample 96 show that nothing, not even noise, sounds earlier. 96 is a
    // multiple of 16 (6 × 16), so the control-block grid adds no delay.
    for (int i = 0; i < 96; ++i)
        ASSERT_EQ (late.getSample (0, i), 0.0f) << "sound before the note at sample " << i;
    // 416 = 512 - 96, the rest of the block after the note.
    EXPECT_GT (late.getMagnitude (0, 96, 416), 0.0f);
    // The same note, moved by 96 samples, gives the same level moved by 96 samples (each voice starts its
    // oscillator at a random phase, so the waveforms themselves differ).
    const auto earlyLevel = early.getRMSLevel (0, 0, 300);
    // RMS over the 300 samples from each note's start, within 25 percent of each other.
    EXPECT_NEAR (late.getRMSLevel (0, 96, 300), earlyLevel, earlyLevel * 0.25f);
}

// 32 full-velocity notes through every effect must peak above 1.0081 without the soft clip and at
// or below it with it.
TEST (OpalAudioPath, SoftClipBoundsALoudOutput)
{
    auto loudestPeak = [] (bool softClip)
    {
        OpalProcessor processor;
        processor.softClip = softClip;
        enableEverything (processor);
        setParameter (processor.monophonic, 0.0f);
        setParameter (processor.voices, 1.0f);
        setParameter (processor.volume, 1.0f);
        setParameter (processor.vcaLevel, 1.0f);
        setParameter (processor.driveMix, 0.0f);
        processor.prepareToPlay (48000.0, 256);

        juce::MidiBuffer midi;
        for (int note = 0; note < 32; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + note, 1.0f), 0);
        float peak = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            auto out = runBlock (processor, 256, midi);
            // The notes are sent only in the first block; the later blocks hold them.
            midi.clear();
            peak = juce::jmax (peak, nacre::test::peakLevel (out));
        }
        return peak;
    };

    const float unclipped = loudestPeak (false);
    ASSERT_GT (unclipped, 1.0081f) << "the patch is not loud enough to need the clipper";
    EXPECT_LE (loudestPeak (true), 1.0081f);
}

// The note-on at -5 lies before the block's start, and the note-off at block + 10 (266 or 1034)
// lies past its end. Both must still act, in a block of the prepared size and in one four times as
// long.
TEST (OpalAudioPath, EventsOutsideTheBlockAreNotLost)
{
    // A note-off placed past the block's end, in a normal and in an oversized block, still
    // releases its note.
    for (int block : {256, 1024})
    {
        OpalProcessor processor;
        processor.backgroundNoise = 0;
        processor.prepareToPlay (48000.0, 256);

        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), -5);
        float playing = 0.0f;
        for (int b = 0; b < 20; ++b)
            playing = std::max (playing,
                                nacre::test::peakLevel (runBlock (processor, 256, b == 0 ? on : juce::MidiBuffer())));
        ASSERT_GT (playing, 0.01f) << "a note-on before the block's start plays";

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 60), block + 10);
        runBlock (processor, block, off);
        // 400 blocks of 256 samples, about 2.1 s at 48 kHz, let the release finish before the
        // level is measured against 1 percent of the played peak.
        for (int b = 0; b < 400; ++b)
            runBlock (processor, 256);
        EXPECT_LT (nacre::test::peakLevel (runBlock (processor, 256)), playing * 0.01f) << "block " << block;
    }
}

TEST (OpalAudioPath, AChordStruckInOneBlockPlaysWithThePatchSetBeforeIt)
{
    // A freshly made processor still has its patch on the way to the engine when the first block arrives, as
    // has a host that sets a parameter and strikes keys in the same block. A chord of more keys than the six
    // voices must then sound as the patch says: mono plays the last key, poly keeps the last key among the
    // voices it steals.
    constexpr int keys[] = {36, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84};
    for (bool mono : {true, false})
        for (int count = 1; count <= (int)std::size (keys); ++count)
        {
            SCOPED_TRACE ((mono ? "mono, " : "poly, ") + std::to_string (count) + " keys");
            OpalProcessor processor;
            processor.backgroundNoise = 0;
            setParameter (processor.chorusNoise, 0.0f);
            if (!mono)
                setParameter (processor.monophonic, 0.0f);
            processor.prepareToPlay (48000.0, 256);

            juce::MidiBuffer chord;
            for (int k = 0; k < count; ++k)
                chord.addEvent (juce::MidiMessage::noteOn (1, keys[k], 0.8f), 0);
            float level = 0.0f;
            for (int block = 0; block < 40; ++block)
                level = std::max (level, nacre::test::peakLevel (runBlock (processor, 256,
                                                                           block == 0 ? chord : juce::MidiBuffer())));

            auto& engine = processor.engine;
            // Six voices is what the patch gives here, so chords of 7 to 12 keys force stealing in
            // poly mode.
            ASSERT_EQ (engine.getVoiceCount(), 6);
            ASSERT_EQ (engine.parameterInts[EngineParameter::MODE], mono ? 1 : 0);
            std::vector<int> gated;
            for (int i = 0; i < engine.getVoiceCount(); ++i)
                if (engine.voices[i].gate > 0.0f && engine.voices[i].env1Stage != Envelope::idle)
                    gated.push_back (engine.voices[i].note);
            const int last = keys[count - 1];
            EXPECT_GT (level, 0.05f) << "the chord is silent";
            if (mono)
                EXPECT_EQ (gated, std::vector<int> ({last}));
            else
            {
                // Poly plays min(count, 6) keys: 12 keys give 6 gated voices, one of which must be
                // the last key.
                EXPECT_EQ ((int)gated.size(), std::min (count, 6));
                EXPECT_NE (std::find (gated.begin(), gated.end(), last), gated.end()) << "the last key is not played";
            }

            // Letting go of the last key hands a mono voice back to the key pressed before it.
            if (!mono || count < 2)
                continue;
            juce::MidiBuffer release;
            release.addEvent (juce::MidiMessage::noteOff (1, last), 0);
            runBlock (processor, 256, release);
            level = 0.0f;
            for (int block = 0; block < 20; ++block)
                level = std::max (level, nacre::test::peakLevel (runBlock (processor, 256)));
            EXPECT_GT (level, 0.05f) << "silent after the last key's release";
            // Mono plays on voice 0, which must now hold the key before the last, for example 79
            // after 84 in the 12-key chord.
            EXPECT_EQ (engine.voices[0].note, keys[count - 2]);
            EXPECT_GT (engine.voices[0].gate, 0.0f);
        }
}

TEST (OpalAudioPath, HeldKeysPlayOnWhenAPatchSwitchesToMonoWithSixVoices)
{
    // A poly patch with more than six voices holds a chord of seven keys or more; a host then sets mono and
    // six voices before one block, in either order. The last key must go on sounding alone as mono plays it,
    // and letting go of keys must walk back through those still down.
    constexpr int keys[] = {36, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84};

    for (int count : {7, 8, 12})
        for (int voices : {8, 12, 32})
            for (bool monoFirst : {true, false})
            {
                SCOPED_TRACE (std::to_string (count) + " keys, " + std::to_string (voices) + " voices, " +
                              (monoFirst ? "mono first" : "voices first"));
                auto processor = std::make_unique<OpalProcessor>();
                processor->backgroundNoise = 0;
                setParameter (processor->chorusNoise, 0.0f);
                // A short release, so that a voice let go is silent a few blocks later.
                setParameter (processor->env1Release, 0.0f);
                setParameter (processor->monophonic, 0.0f);
                // (voices - 6) / 26 gives 8, 12 and 32 voices; setting 0 later brings the count
                // down to six.
                setParameter (processor->voices, (float)(voices - 6) / 26.0f);
                processor->prepareToPlay (48000.0, 256);
                auto& engine = processor->engine;

                juce::MidiBuffer chord;
                for (int k = 0; k < count; ++k)
                    chord.addEvent (juce::MidiMessage::noteOn (1, keys[k], 0.8f), 0);
                runBlock (*processor, 256, chord);
                for (int block = 0; block < 10; ++block)
                    runBlock (*processor, 256);
                ASSERT_EQ (engine.parameterInts[EngineParameter::MODE], 0);

                // Both changes are made between blocks, in the order the case gives, so both are
                // pending when the next block starts.
                if (monoFirst)
                    setParameter (processor->monophonic, 1.0f);
                setParameter (processor->voices, 0.0f);
                if (!monoFirst)
                    setParameter (processor->monophonic, 1.0f);

                // Whether one key sounds alone, and how loud the output is once what was let go has died.
                const auto playsAlone = [&] (int key, const std::string& when)
                {
                    // level starts at 1 and keeps the lowest peak of blocks 10 to 19, once
                    // released voices have died away.
                    float level = 1.0f;
                    for (int block = 0; block < 20; ++block)
                    {
                        const float peak = nacre::test::peakLevel (runBlock (*processor, 256));
                        if (block >= 10)
                            level = std::min (level, peak);
                    }
                    std::vector<int> gated;
                    for (int i = 0; i < engine.getVoiceCount(); ++i)
                        if (engine.voices[i].gate > 0.0f && engine.voices[i].env1Stage != Envelope::idle)
                            gated.push_back (engine.voices[i].note);
                    EXPECT_EQ (gated, std::vector<int> ({key})) << when;
                    EXPECT_GT (level, 0.01f) << "silent " << when;
                };

                playsAlone (keys[count - 1], "after the change");
                ASSERT_EQ (engine.getVoiceCount(), 6);
                ASSERT_EQ (engine.parameterInts[EngineParameter::MODE], 1);

                // Keys are let go from the last one down. After each release, mono must fall back
                // to the key below it, ending on keys[0], which is never let go.
                for (int k = count - 1; k > 0; --k)
                {
                    juce::MidiBuffer release;
                    release.addEvent (juce::MidiMessage::noteOff (1, keys[k]), 0);
                    runBlock (*processor, 256, release);
                    playsAlone (keys[k - 1], "after key " + std::to_string (keys[k]) + " up");
                }
            }
}
