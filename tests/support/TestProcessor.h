#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace nacre::test
{

// The least a juce::AudioProcessor needs: the buses and MIDI output a test asks for, silence, no state and
// no editor. Tests derive from it and override only what they watch.
class TestProcessor : public juce::AudioProcessor
{
public:
    explicit TestProcessor (const BusesProperties& buses, bool makesMidi = false)
        : juce::AudioProcessor (buses), midiOut (makesMidi)
    {
    }

    // Buses with the given channel counts, 0 for none.
    static BusesProperties makeBuses (int inputChannels, int outputChannels)
    {
        BusesProperties buses;
        if (inputChannels > 0)
            buses = buses.withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (inputChannels));
        if (outputChannels > 0)
            buses = buses.withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (outputChannels));
        return buses;
    }

    const juce::String getName() const override { return "Stand-in"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return midiOut; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    bool midiOut;
};

} // namespace nacre::test
