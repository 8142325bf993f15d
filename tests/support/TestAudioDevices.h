#pragma once

#include "support/TestProcessor.h"

#include <functional>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

namespace nacre::test
{

// The machines that run the tests have no sound card: this audio device type stands in for ALSA.
// Its devices open at once and play only when a test runs their callback.
struct TestDeviceSpec
{
    juce::String name;
    juce::StringArray inputs, outputs;
    juce::String openError; // not empty: opening fails with this text
    bool hasControlPanel = false;
    bool reportsNoSampleRate = false;
    std::vector<double> sampleRates{44100.0, 48000.0, 96000.0};
    std::vector<int> bufferSizes{48, 64, 100, 128, 256, 4096};
    // The device's own control panel; true when it changed the device's settings.
    std::function<bool()> showControlPanel;
};

inline TestDeviceSpec testDevice (const juce::String& name, const juce::StringArray& inputs,
                                  const juce::StringArray& outputs, const juce::String& openError = {})
{
    TestDeviceSpec spec;
    spec.name = name;
    spec.inputs = inputs;
    spec.outputs = outputs;
    spec.openError = openError;
    return spec;
}

// The three devices every test type offers: two inputs and two outputs, no channels at all, and one
// that fails to open.
inline std::vector<TestDeviceSpec> standardTestDevices()
{
    auto stereo = testDevice ("Stereo Device", {"Input 1", "Input 2"}, {"Output 1", "Output 2"});
    stereo.hasControlPanel = true;
    return {stereo, testDevice ("Silent Device", {}, {}),
            testDevice ("Broken Device", {"In"}, {"Out"}, "The device is busy")};
}

class TestAudioDevice : public juce::AudioIODevice
{
public:
    TestAudioDevice (const juce::String& typeName, const TestDeviceSpec& outputSpec, const TestDeviceSpec& inputSpec)
        : juce::AudioIODevice (outputSpec.name.isNotEmpty() ? outputSpec.name : inputSpec.name, typeName),
          output (outputSpec), input (inputSpec)
    {
    }

    ~TestAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return output.outputs; }
    juce::StringArray getInputChannelNames() override { return input.inputs; }
    juce::Array<double> getAvailableSampleRates() override
    {
        return juce::Array<double> (output.sampleRates.data(), (int)output.sampleRates.size());
    }
    juce::Array<int> getAvailableBufferSizes() override
    {
        return juce::Array<int> (output.bufferSizes.data(), (int)output.bufferSizes.size());
    }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSize) override
    {
        if (output.openError.isNotEmpty() || input.openError.isNotEmpty())
            return output.openError.isNotEmpty() ? output.openError : input.openError;

        activeInputs = inputChannels;
        activeInputs.setRange (input.inputs.size(), 256, false);
        activeOutputs = outputChannels;
        activeOutputs.setRange (output.outputs.size(), 256, false);
        rate = sampleRate > 0.0 ? sampleRate : output.sampleRates[0];
        blockSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr && callback == nullptr)
        {
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return output.reportsNoSampleRate ? 0.0 : rate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool hasControlPanel() const override { return output.hasControlPanel; }
    bool showControlPanel() override { return output.showControlPanel ? output.showControlPanel() : false; }

    // One block through the running callback, every active input carrying the constant value; the
    // peak of what the callback wrote to the outputs.
    float runBlock (float inputValue, int numSamples = 256)
    {
        if (callback == nullptr)
            return 0.0f;

        juce::AudioBuffer<float> ins (juce::jmax (1, activeInputs.countNumberOfSetBits()), numSamples);
        juce::AudioBuffer<float> outs (juce::jmax (1, activeOutputs.countNumberOfSetBits()), numSamples);
        for (int c = 0; c < ins.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (ins.getWritePointer (c), inputValue, numSamples);
        outs.clear();

        callback->audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), activeInputs.countNumberOfSetBits(),
                                                    outs.getArrayOfWritePointers(),
                                                    activeOutputs.countNumberOfSetBits(), numSamples, {});
        return outs.getMagnitude (0, numSamples);
    }

    // The names the manager asked for (either may be empty).
    juce::String outputName, inputName;

private:
    TestDeviceSpec output, input;
    juce::BigInteger activeInputs, activeOutputs;
    double rate = 0.0;
    int blockSize = 0;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class TestAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit TestAudioDeviceType (const juce::String& name = "Test Audio",
                                  std::vector<TestDeviceSpec> deviceSpecs = standardTestDevices(),
                                  bool separateInputsAndOutputs = true)
        : juce::AudioIODeviceType (name), specs (std::move (deviceSpecs)), separate (separateInputsAndOutputs)
    {
    }

    void scanForDevices() override {}

    juce::StringArray getDeviceNames (bool) const override
    {
        juce::StringArray names;
        for (const auto& spec : specs)
            names.add (spec.name);
        return names;
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        auto* testDevice = dynamic_cast<TestAudioDevice*> (device);
        if (testDevice == nullptr)
            return -1;
        return getDeviceNames (asInput).indexOf (asInput ? testDevice->inputName : testDevice->outputName);
    }

    bool hasSeparateInputsAndOutputs() const override { return separate; }

    // How many devices the manager has had this type make (each open of a device makes one).
    int devicesMade = 0;

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto* out = find (outputName);
        const auto* in = find (inputName);
        if (out == nullptr && in == nullptr)
            return nullptr;

        ++devicesMade;
        static const TestDeviceSpec none;
        auto* device = new TestAudioDevice (getTypeName(), out != nullptr ? *out : none, in != nullptr ? *in : none);
        device->outputName = outputName;
        device->inputName = inputName;
        return device;
    }

private:
    const TestDeviceSpec* find (const juce::String& name) const
    {
        for (const auto& spec : specs)
            if (spec.name == name)
                return &spec;
        return nullptr;
    }

    std::vector<TestDeviceSpec> specs;
    bool separate;
};

// Gives a device manager the test type before it looks for the system's own, so it never makes one.
inline void useTestAudioDevices (juce::AudioDeviceManager& manager,
                                 std::vector<TestDeviceSpec> devices = standardTestDevices())
{
    manager.addAudioDeviceType (std::make_unique<TestAudioDeviceType> ("Test Audio", std::move (devices)));
}

// The device the manager has open, as a test device.
inline TestAudioDevice* currentTestDevice (juce::AudioDeviceManager& manager)
{
    return dynamic_cast<TestAudioDevice*> (manager.getCurrentAudioDevice());
}

// Opens a device for input and output, with the default channels; the manager's error text.
inline juce::String openDevice (juce::AudioDeviceManager& manager, const juce::String& name)
{
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = name;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    return manager.setAudioDeviceSetup (setup, true);
}

// Pretends the code runs in another plug-in wrapper (the stand-alone one, say) until it goes.
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type)
        : previous (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    }
    ~ScopedWrapperType() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous; }
    juce::AudioProcessor::WrapperType previous;
};

// A processor for a stand-alone holder: the buses (0 for none) and MIDI output a test asks for.
struct StandInProcessor : TestProcessor
{
    StandInProcessor (int inputChannels, int outputChannels, bool makesMidi)
        : TestProcessor (makeBuses (inputChannels, outputChannels), makesMidi)
    {
    }
};

} // namespace nacre::test
