// MIDI byte streams into processBlock, mixed with parameter moves, host transports of any kind (tempo
// and positions included) and blocks of any length up to the prepared size. Every output sample must
// be finite and bounded.
#include "fuzz/FuzzSupport.h"

#include <cmath>

namespace
{
// Plays one fuzz input as a script against the shared processor: each step reads a choice and
// either queues a MIDI event, moves a parameter, rewrites the fake transport or renders a block
// and checks both channels. FuzzPlayHead is the processor's play head throughout, and
// moveTransport refills it between blocks. Before the script runs, the processor goes back to a
// state captured on the first call and is reset, so one input does not carry over into the next.
constexpr int maxBlock = 256;

class FuzzPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!present)
            return {};
        return info;
    }

    bool present = false;
    PositionInfo info;
};

double anyDouble (nacre::fuzz::FuzzInput& input, double low, double high)
{
    // One time in eight the input's raw bytes become the double, so NaN, infinities and huge
    // values reach the processor; otherwise the value is scaled into low..high.
    if (input.below (8) == 0)
        return input.take<double>();
    return low + (high - low) * input.unit();
}

void moveTransport (FuzzPlayHead& playHead, nacre::fuzz::FuzzInput& input)
{
    // The play head answers in three moves of four; each flag bit sets one field, and unset fields
    // stay empty.
    playHead.present = input.below (4) != 0;
    juce::AudioPlayHead::PositionInfo info;
    const auto flags = input.take<uint8_t>();
    if (flags & 1)
        info.setBpm (anyDouble (input, 20.0, 300.0));
    if (flags & 2)
        info.setPpqPosition (anyDouble (input, 0.0, 10000.0));
    if (flags & 4)
        info.setLoopPoints (
            juce::AudioPlayHead::LoopPoints{anyDouble (input, 0.0, 64.0), anyDouble (input, 0.0, 64.0)});
    if (flags & 8)
        info.setTimeInSamples (input.take<int64_t>());
    if (flags & 16)
        info.setPpqPositionOfLastBarStart (anyDouble (input, 0.0, 10000.0));
    info.setIsPlaying ((flags & 32) != 0);
    info.setIsLooping ((flags & 64) != 0);
    playHead.info = info;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = nacre::fuzz::sharedProcessor();
    static FuzzPlayHead playHead;
    // Captured once, on the first call, before any input has touched the processor.
    static const auto initialState = []
    {
        juce::MemoryBlock state;
        nacre::fuzz::sharedProcessor().getStateInformation (state);
        return state;
    }();

    // Each input starts from the same sound, silent.
    processor.setPlayHead (&playHead);
    playHead.present = false;
    processor.restoreState (initialState.getData(), (int)initialState.getSize());
    processor.releaseResources();
    processor.reset();

    nacre::fuzz::FuzzInput input (data, size);
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    const auto& parameters = processor.getParameters();

    for (int step = 0; step < 256 && input.remaining() > 0; ++step)
    {
        switch (input.below (5))
        {
        case 0:
        case 1:
        {
            // A short message, or now and then a longer run of bytes (system exclusive included).
            const auto length = input.below (4) == 0 ? 1 + input.below (32) : 1 + input.below (3);
            const auto bytes = input.takeBytes (length);
            if (!bytes.empty())
                midi.addEvent (bytes.data(), (int)bytes.size(), (int)input.below (maxBlock + 8));
            break;
        }
        case 2:
        {
            auto* parameter = parameters[(int)input.below ((uint32_t)parameters.size())];
            const auto value = input.below (8) == 0 ? input.take<float>() : input.unit();
            // Non-finite values become 0.5; others are clamped to the normalised 0..1 range.
            parameter->setValueNotifyingHost (std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.5f);
            break;
        }
        case 3:
            moveTransport (playHead, input);
            break;
        default:
        {
            const int samples = (int)input.below (maxBlock + 1);
            // A length of 0 is possible; avoidReallocating keeps the maxBlock storage.
            buffer.setSize (2, samples, false, false, true);
            processor.processBlock (buffer, midi);
            nacre::fuzz::checkAudio (buffer.getReadPointer (0), samples);
            nacre::fuzz::checkAudio (buffer.getReadPointer (1), samples);
            // Events are cleared only after a block, so everything queued since the last block
            // arrives in this one.
            midi.clear();
            break;
        }
        }
    }

    processor.setPlayHead (nullptr);
    return 0;
}
