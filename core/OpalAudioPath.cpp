// The processor's side of the host's audio callback: preparation, the per-block road from MIDI and
// parameters to the engine, and the output chain.
#include "core/OpalProcessor.h"
#include "strata/dsp/SampleRate.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fallbackTempo = 120.0;

// Tempi outside this range are treated as a host that gives none.
bool isUsableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm >= 1.0 && bpm <= 1000.0;
}

bool isController (const uint8_t* data, int size) noexcept
{
    return size >= 3 && (data[0] & 0xf0) == 0xb0;
}
} // namespace

void OpalProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate that is no host's keeps the one the processor already has.
    if (strata::isUsableSampleRate (sampleRate))
        currentSampleRate = sampleRate;

    maximumBlockSize = maximumExpectedSamplesPerBlock < 1 ? 256 : maximumExpectedSamplesPerBlock;
    const double rate = currentSampleRate;
    internalBuffer.setSize (2, maximumBlockSize, false, false, true);

    // Room for the events that the all-notes-off request, the keyboard and chunking add per block.
    blockMidi.ensureSize (midiReserveBytes);
    chunkMidi.ensureSize (midiReserveBytes);

    for (auto* parameter : getParameters())
    {
        if (auto* f = dynamic_cast<strata::StrataParameterFloat*> (parameter))
            f->resetRamp (rate);
        else if (auto* b = dynamic_cast<strata::StrataParameterBool*> (parameter))
            b->resetRamp (rate);
    }

    chorus.prepare (maximumBlockSize, 2, rate);
    chorus.setBlockOption (false);
    chorus.setStageCount (256);
    chorus.setPhaseOffset (1.0f);
    chorus.setDepth (0.5f);
    chorus.setToneCutoff (0.5 * rate > 6020.0 ? 6020.0f : (float)(0.5 * rate - 1.0));

    drive.prepare (rate);
    echo.prepare (rate);
    phaser.prepare (rate);
    spring.prepare (rate, maximumBlockSize);

    engine.prepare ((float)rate);
    engine.allNotesOff (true);

    chorusGainRamp.reset (rate, (double)0.01f);

    runningStandalone = wrapperType == juce::AudioProcessor::wrapperType_Standalone ||
                        juce::JUCEApplicationBase::createInstance != nullptr;

    updateEngineParameters();
    reset();

    parametersDirty.store (false);
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

void OpalProcessor::releaseResources()
{
    engine.allNotesOff (true);
}

void OpalProcessor::reset()
{
    phaser.reset();
    drive.reset();
    echo.clear();
    spring.reset();
    chorus.reset();
}

void OpalProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int outs = getTotalNumOutputChannels();

    applyPendingAgeLimits();
    if (parametersDirty.exchange (false))
        updateEngineParameters();
    spring.setRendersOffline (isNonRealtime());

    if (bypassed || (outs != 1 && outs != 2) || buffer.getNumChannels() < outs)
    {
        // Whatever the host left in its buffer must not reach the output.
        buffer.clear();
        midi.clear();
        return;
    }

    if (n <= maximumBlockSize)
    {
        renderToOutput (buffer, midi, 0, n, outs, true);
    }
    else
    {
        // A block beyond the prepared size is rendered in pieces that fit every prepared buffer.
        bool first = true;
        for (int start = 0; start < n; start += maximumBlockSize)
        {
            const int length = juce::jmin (maximumBlockSize, n - start);
            chunkMidi.clear();
            for (const auto metadata : midi)
            {
                // Events outside the block go to its first or last piece rather than being lost.
                const int at = juce::jlimit (0, n - 1, metadata.samplePosition);
                if (at >= start && at < start + length)
                    chunkMidi.addEvent (metadata.data, metadata.numBytes, at - start);
            }
            renderToOutput (buffer, chunkMidi, start, length, outs, first);
            first = false;
        }
    }

    midi.clear();
}

void OpalProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
    // Note-offs the host swallows while it bypasses us would leave notes hanging afterwards.
    allNotesOffRequested = true;
}

void OpalProcessor::renderToOutput (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int start, int length,
                                    int outs, bool readHostPosition)
{
    if (outs == 2)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, length);
        renderBlock (view, midi, length, readHostPosition);
    }
    else
    {
        internalBuffer.clear();
        renderBlock (internalBuffer, midi, length, readHostPosition);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 1, start, length);
        bufferUtils.copyFirstChannel (view, internalBuffer, length);
    }
}

void OpalProcessor::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples)
{
    const juce::ScopedNoDenormals noDenormals;
    renderBlock (buffer, midi, numSamples, true);
}

void OpalProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& hostMidi, int numSamples,
                                 bool readHostPosition)
{
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    // The block's events are gathered in a buffer reserved in prepareToPlay: the processor's own events
    // (all notes off, the on-screen keyboard) must not make the host's buffer grow on the audio thread.
    auto& midi = blockMidi;
    midi.clear();
    for (const auto metadata : hostMidi)
        if (!runningStandalone || passesMidiChannel (metadata.data, metadata.numBytes))
            midi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
    hostMidi.clear();

    if (!midi.isEmpty())
        learnControllers (midi);

    applyPendingAgeLimits();
    if (parametersDirty.exchange (false))
        updateEngineParameters();

    if (readHostPosition)
        applyHostPosition();

    if (bypassed)
    {
        juce::FloatVectorOperations::clear (left, numSamples);
        if (right != nullptr)
            juce::FloatVectorOperations::clear (right, numSamples);
        midi.clear();
        return;
    }

    // A request made during an empty block waits for a block that can deliver it.
    if (numSamples > 0 && allNotesOffRequested.exchange (false))
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 123, 0), 0);

    keyboardBridge.processNextMidiBuffer (midi, numSamples);

    renderVoices (left, right, midi, numSamples);

    if (right != nullptr)
        runOutputChain (left, right, numSamples);

    midi.clear();
}

bool OpalProcessor::passesMidiChannel (const uint8_t* data, int size) const noexcept
{
    if (size < 1)
        return false;

    const int status = data[0];
    const int channel = status >= 0x80 && status < 0xf0 ? (status & 0x0f) + 1 : 0;
    const int wanted = midiChannel.load (std::memory_order_relaxed);
    if (wanted != -1 && channel != wanted)
        return false;

    const int kind = status & 0xf0;
    return !((kind == 0x90 || kind == 0x80) && status < 0xf0 && (size < 2 || data[1] > 127));
}

void OpalProcessor::learnControllers (juce::MidiBuffer& midi)
{
    const auto& parameters = getParameters();

    for (const auto metadata : midi)
    {
        if (!isController (metadata.data, metadata.numBytes))
            continue;

        const int cc = metadata.data[1];
        const int v = metadata.data[2];

        // The file is written on the message thread; the audio thread only asks for it.
        midiLearnFileWriter.beginLearn();
        if (midiLearn.learn (cc))
            midiLearnFileWriter.requestWrite();
        midiLearnFileWriter.endLearn();

        const int t = midiLearn.parameterOf (cc);
        if (t >= 0 && t < parameters.size() && parameters[t] != nullptr)
            parameters[t]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (float)v / 127.0f));
    }
}

void OpalProcessor::applyHostPosition()
{
    // Without a play head or a position the transport counts as stopped at position 0 at the fallback tempo.
    double bpm = fallbackTempo, ppq = 0.0, loopStart = 0.0, loopEnd = 0.0;
    bool playing = false;

    auto* playHead = getPlayHead();
    if (const auto position =
            playHead != nullptr ? playHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>())
    {
        const auto hostBpm = position->getBpm();
        if (hostBpm.hasValue() && isUsableTempo (*hostBpm))
            bpm = *hostBpm;
        const auto hostPpq = position->getPpqPosition();
        if (hostPpq.hasValue() && std::isfinite (*hostPpq))
            ppq = *hostPpq;
        playing = position->getIsPlaying();

        if (position->getIsLooping())
            if (const auto loop = position->getLoopPoints())
                if (std::isfinite (loop->ppqStart) && std::isfinite (loop->ppqEnd))
                {
                    loopStart = loop->ppqStart;
                    loopEnd = loop->ppqEnd;
                }
    }

    if (arpeggiatorEnable != nullptr && arpeggiatorEnable->isOn())
    {
        engine.arpeggiator.setHostPosition (loopStart, loopEnd);
        engine.arpeggiator.setHostTempo (playing, ppq, bpm);
    }

    if (lfoSync != nullptr && lfoSync->isOn())
        engine.lfo.syncToHost (playing, ppq, bpm);

    echo.setTempo (bpm);
}

void OpalProcessor::renderVoices (float* left, float* right, juce::MidiBuffer& midi, int numSamples)
{
    const auto handle = [this] (const juce::MidiMessageMetadata& metadata)
    {
        // The engine reads a status byte and two data bytes; short messages are padded.
        uint8_t message[3] = {0, 0, 0};
        for (int i = 0; i < juce::jmin (3, metadata.numBytes); ++i)
            message[i] = metadata.data[i];
        if (metadata.numBytes > 0)
            engine.handleMidi (message, true);
    };

    // Parameter changes made before this block (a loaded patch, a host's change at the block's start) take
    // effect before its first events: notes struck with them must not be played with the old mode and
    // voice count and then cut when the engine applies them at its next control block.
    engine.applyDeferredParameters();

    auto event = midi.cbegin();
    const auto end = midi.cend();
    int position = 0;
    int remaining = numSamples;

    while (remaining > 0)
    {
        int chunk = remaining;

        while (event != end && (*event).samplePosition <= position)
        {
            handle (*event);
            ++event;
        }

        if (event != end)
            chunk = juce::jmin ((*event).samplePosition - position, remaining);

        if (right != nullptr)
            engine.renderStereo (left + position, right + position, chunk);
        else
            engine.renderMono (left + position, chunk);

        position += chunk;
        remaining -= chunk;
    }

    // An event placed at or past the block's end still counts (a lost note-off would hang a note).
    for (; event != end; ++event)
        handle (*event);
}

void OpalProcessor::runOutputChain (float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return;

    // The parameters' ramps aim at their values when the audio thread advances them.
    age->ramp.followValue();
    volume->ramp.followValue();
    chorusNoise->ramp.followValue();
    driveMix->ramp.followValue();
    driveEnable->ramp.followValue();
    echoMix->ramp.followValue();
    echoEnable->ramp.followValue();
    phaserMix->ramp.followValue();
    phaserEnable->ramp.followValue();
    springMix->ramp.followValue();
    springEnable->ramp.followValue();

    OutputChain::addBackgroundNoise (left, numSamples, backgroundNoise.load (std::memory_order_relaxed),
                                     backgroundNoiseGenerator, age->ramp, volume->ramp);
    juce::FloatVectorOperations::clip (left, left, -2.0f, 2.0f, numSamples);
    juce::FloatVectorOperations::copy (right, left, numSamples);
    OutputChain::processChorusStage (left, right, numSamples, chorus, chorusGainRamp, chorusNoise->ramp,
                                     chorusNoiseGenerator);

    const auto order = moduleOrder.load();
    std::copy (order.begin(), order.end(), moduleOrderAudio);

    for (int position = 0; position < 4; ++position)
    {
        switch (moduleOrderAudio[position])
        {
        case 0:
            echo.process (left, right, numSamples, echoMix, echoEnable);
            break;
        case 1:
            drive.process (left, right, numSamples, driveMix->ramp, driveEnable->ramp);
            break;
        case 2:
            phaser.process (left, right, numSamples, phaserMix, phaserEnable);
            break;
        case 3:
            spring.process (left, right, numSamples, springMix, springEnable);
            break;
        default:
            break;
        }
    }

    if (softClip.load (std::memory_order_relaxed))
        OutputChain::softClip (left, right, numSamples);

    // Last line of defence for the host: a non-finite sample becomes silence.
    for (int i = 0; i < numSamples; ++i)
    {
        if (!std::isfinite (left[i]))
            left[i] = 0.0f;
        if (!std::isfinite (right[i]))
            right[i] = 0.0f;
    }
}

OpalProcessor::MidiLearnFileWriter::MidiLearnFileWriter (MidiLearnMap& mapToWrite) : map (mapToWrite)
{
    map.onLearnTargetSet = [this]
    {
        if (!isTimerRunning())
            startTimer (250);
    };
}

OpalProcessor::MidiLearnFileWriter::~MidiLearnFileWriter()
{
    map.onLearnTargetSet = nullptr;
    stopTimer();
    flush();
}

void OpalProcessor::MidiLearnFileWriter::timerCallback()
{
    // Read in this order: a learn that took the target was marked under way before, and asked for
    // its write before it was marked done, so no write is missed when the writer stops.
    const bool watching = map.pendingLearnParameter.load() >= 0 || learning.load();
    if (pending.exchange (false))
        map.save();
    else if (!watching)
        stopTimer();
}

void OpalProcessor::MidiLearnFileWriter::flush()
{
    timerCallback();
}
