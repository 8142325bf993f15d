// A small VST3 host of the project's own: loads the built NACRE.vst3 from the build tree the way
// a DAW does, without a display.
#include "core/OpalParameterTable.h"
#include "core/OpalProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace
{
juce::PluginDescription describeModule()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, NACRE_VST3_PATH);
    if (found.isEmpty())
        return {};
    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describeModule(), rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// The plug-in's own parameters, without the hidden MIDI-controller parameters and the host bypass switch that
// JUCE's VST3 client adds.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> own;
    for (auto* parameter : instance.getParameters())
        if (!parameter->getName (64).startsWith ("MIDI CC ") && parameter != instance.getBypassParameter())
            own.add (parameter);
    return own;
}

// JUCE's VST3 host keeps the component's own state base64-encoded inside its wrapper element.
std::unique_ptr<juce::XmlElement> processorStateInside (const juce::MemoryBlock& hostState)
{
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    if (wrapper == nullptr)
        return nullptr;
    auto* component = wrapper->getChildByName ("IComponent");
    if (component == nullptr)
        return nullptr;
    juce::MemoryBlock inner;
    inner.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int)inner.getSize());
}

int countOwnParameters (juce::AudioPluginInstance& instance)
{
    return ownParameters (instance).size();
}
} // namespace

TEST (Vst3Host, DescriptionMatchesTheProduct)
{
    const auto description = describeModule();
    EXPECT_EQ (description.name, "NACRE");
    EXPECT_EQ (description.manufacturerName, "Velmora");
    EXPECT_EQ (description.version, "1.2.1");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Instrument"));
    EXPECT_TRUE (description.category.contains ("Synth"));
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (Vst3Host, BusesAndMidiFlags)
{
    auto instance = createInstance (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "NACRE");
    EXPECT_EQ (instance->getBusCount (true), 0);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    auto monoLayout = instance->getBusesLayout();
    monoLayout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (instance->setBusesLayout (monoLayout));

    auto wideLayout = instance->getBusesLayout();
    wideLayout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (instance->setBusesLayout (wideLayout));
}

TEST (Vst3Host, TwoInstancesRenderFiniteAudioAtEveryRateAndBlockSize)
{
    auto first = createInstance (44100.0, 512);
    auto second = createInstance (48000.0, 512);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (countOwnParameters (*first), countOwnParameters (*second));

    for (auto* instance : {first.get(), second.get()})
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (int block : {1, 7, 64, 256, 2048})
            {
                instance->releaseResources();
                instance->setRateAndBufferSizeDetails (rate, block);
                instance->prepareToPlay (rate, block);

                juce::AudioBuffer<float> buffer (2, block);
                for (int repeat = 0; repeat < 4; ++repeat)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block; ++i)
                            buffer.setSample (ch, i, 0.5f);
                    juce::MidiBuffer midi;
                    if (repeat == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
                    if (repeat == 3)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 60), block - 1);
                    instance->processBlock (buffer, midi);
                    ASSERT_TRUE (nacre::test::allFinite (buffer)) << rate << " " << block;
                }
            }
}

namespace
{
// Renders the given number of samples in host blocks of 256 and returns the peak level.
float renderPeak (juce::AudioPluginInstance& instance, int numSamples, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer (2, 256);
    float peak = 0.0f;
    for (int done = 0; done < numSamples; done += 256)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        midi.clear();
        EXPECT_TRUE (nacre::test::allFinite (buffer));
        peak = std::max (peak, nacre::test::peakLevel (buffer));
    }
    return peak;
}

juce::MidiBuffer oneMessage (const juce::MidiMessage& message)
{
    juce::MidiBuffer midi;
    midi.addEvent (message, 0);
    return midi;
}
} // namespace

TEST (Vst3Host, NotesSoundAndTheSustainPedalHoldsThemThroughTheModule)
{
    auto instance = createInstance (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    const float playing = renderPeak (*instance, 24000, oneMessage (juce::MidiMessage::noteOn (1, 57, 1.0f)));
    EXPECT_GT (playing, 0.01f);

    // The pedal reaches the processor through the module's MIDI-controller mapping.
    renderPeak (*instance, 256, oneMessage (juce::MidiMessage::controllerEvent (1, 64, 127)));
    renderPeak (*instance, 256, oneMessage (juce::MidiMessage::noteOff (1, 57)));
    EXPECT_GT (renderPeak (*instance, 48000), playing * 0.3f) << "held by the pedal";

    renderPeak (*instance, 256, oneMessage (juce::MidiMessage::controllerEvent (1, 64, 0)));
    renderPeak (*instance, 96000);
    EXPECT_LT (renderPeak (*instance, 24000), playing * 0.05f) << "released with the pedal";
}

TEST (Vst3Host, EditorCanBeCreatedWithoutADisplay)
{
    auto instance = createInstance (44100.0, 256);
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->hasEditor());
}

TEST (Vst3Host, PublishesTheParametersWithTheirNamesAndDefaultTexts)
{
    auto instance = createInstance (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    const auto own = ownParameters (*instance);
    ASSERT_EQ (own.size(), nacre::numHostParameters);

    // The host must see what the processor itself publishes, in table order.
    OpalProcessor reference;
    const auto& table = nacre::getParameterTable();
    for (int i = 0; i < own.size(); ++i)
    {
        auto* seen = own[i];
        auto* made = reference.getParameters()[i];
        const juce::String name (table[(size_t)i].name);
        EXPECT_EQ (seen->getParameterIndex(), i);
        EXPECT_EQ (seen->getName (100), name);
        EXPECT_EQ (seen->getText (seen->getDefaultValue(), 1024), made->getText (made->getDefaultValue(), 1024))
            << name;
        EXPECT_EQ (seen->getCurrentValueAsText(), made->getCurrentValueAsText()) << name;
        EXPECT_FLOAT_EQ (seen->getDefaultValue(), made->getDefaultValue()) << name;
        EXPECT_EQ (seen->isDiscrete(), made->isDiscrete()) << name;
    }
    EXPECT_EQ (own[17]->getCurrentValueAsText(), "66%");
    EXPECT_EQ (own[47]->getCurrentValueAsText(), "1/8");
    EXPECT_EQ (own[82]->getCurrentValueAsText(), "on");
}

TEST (Vst3Host, StateRoundTripThroughTheModule)
{
    auto source = createInstance (48000.0, 256);
    auto target = createInstance (48000.0, 256);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    const auto sourceOwn = ownParameters (*source);
    const auto targetOwn = ownParameters (*target);
    ASSERT_EQ (sourceOwn.size(), nacre::numHostParameters);

    juce::Random random (21);
    for (auto* parameter : sourceOwn)
    {
        float proportion = random.nextFloat();
        if (parameter->isDiscrete())
        {
            const int steps = juce::jmax (2, parameter->getNumSteps());
            proportion = (float)random.nextInt (steps) / (float)(steps - 1);
        }
        parameter->setValueNotifyingHost (proportion);
    }

    juce::MemoryBlock state;
    source->getStateInformation (state);
    auto xml = processorStateInside (state);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "NACRE_SETTINGS");
    EXPECT_TRUE (xml->hasAttribute ("Module3"));

    target->setStateInformation (state.getData(), (int)state.getSize());
    for (int i = 0; i < sourceOwn.size(); ++i)
        EXPECT_NEAR (targetOwn[i]->getValue(), sourceOwn[i]->getValue(), 1e-6f) << sourceOwn[i]->getName (50);

    // The state the target gives back holds the same values.
    juce::MemoryBlock again;
    target->getStateInformation (again);
    auto xmlAgain = processorStateInside (again);
    ASSERT_NE (xmlAgain, nullptr);
    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        const auto name = xml->getAttributeName (i);
        if (xml->getStringAttribute (name).containsOnly ("0123456789.-e"))
            EXPECT_NEAR (xmlAgain->getDoubleAttribute (name), xml->getDoubleAttribute (name), 1e-6) << name;
        else
            EXPECT_EQ (xmlAgain->getStringAttribute (name), xml->getStringAttribute (name)) << name;
    }
}
