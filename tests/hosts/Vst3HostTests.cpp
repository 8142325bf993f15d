// The built NACRE.vst3 loaded from the build tree and driven through the VST3 interfaces the way a DAW
// does, without a display.
#include "core/OpalParameterTable.h"
#include "core/OpalProcessor.h"
#include "hosts/Vst3TestHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace nacre::test;
using namespace Steinberg;

namespace
{
// Every test loads its own module from this path, which the build supplies; nothing here falls
// back if the bundle is missing, so the first ASSERT on isLoaded or isValid stops the test.
const juce::File bundle{NACRE_VST3_PATH};

// The component's own state: the processor's binary XML, followed by what the VST3 client keeps itself.
std::unique_ptr<juce::XmlElement> processorStateInside (const juce::MemoryBlock& componentState)
{
    // Only the leading binary XML is parsed and the bytes the client appends after it are ignored;
    // a block that does not start with the processor's XML gives null, which the callers assert
    // against.
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int)componentState.getSize());
}

vst::BusInfo busInfo (vst::IComponent& component, vst::MediaType type, vst::BusDirection direction, int32 index)
{
    vst::BusInfo info{};
    // EXPECT rather than ASSERT because the helper returns a value; on failure the zeroed info is
    // returned, so the caller's channel count check fails as well.
    EXPECT_EQ (component.getBusInfo (type, direction, index, info), kResultOk);
    return info;
}

// Renders the given number of samples in host blocks of 256 and returns the peak level.
float renderPeak (Vst3Instance& instance, int numSamples, juce::MidiBuffer midi = {})
{
    // One stereo buffer of 256 samples is reused for every block; it is cleared first because the
    // instrument has no audio input and processes in place.
    juce::AudioBuffer<float> buffer (2, 256);
    float peak = 0.0f;
    // The count is rounded up to whole blocks: 24000 samples run 94 blocks, that is 24064 samples.
    for (int done = 0; done < numSamples; done += 256)
    {
        buffer.clear();
        EXPECT_TRUE (instance.process (buffer, midi));
        // Clearing after the first block delivers the given message exactly once, at sample 0 of
        // the first block.
        midi.clear();
        EXPECT_TRUE (nacre::test::allFinite (buffer));
        peak = std::max (peak, nacre::test::peakLevel (buffer));
    }
    return peak;
}

juce::MidiBuffer oneMessage (const juce::MidiMessage& message)
{
    juce::MidiBuffer midi;
    // At offset 0, so the event lands on the first sample of the block it is sent with.
    midi.addEvent (message, 0);
    return midi;
}
} // namespace

TEST (Vst3Host, FactoryListsTheProductsClasses)
{
    Vst3Module module (bundle);
    ASSERT_TRUE (module.isLoaded());
    EXPECT_EQ (module.getFactoryVendor(), "Velmora");

    juce::StringArray categories;
    for (const auto& info : module.getClasses())
    {
        categories.add (info.category);
        // Only the audio effect class carries the product's name, version and subcategories; the
        // controller class is only collected into the list.
        if (info.category != kVstAudioEffectClass)
            continue;
        EXPECT_EQ (info.name, "NACRE");
        EXPECT_EQ (info.vendor, "Velmora");
        EXPECT_EQ (info.version, "1.2.1");
        EXPECT_EQ (info.subCategories, "Instrument|Synth");
    }
    // The module must list both the processing component and its separate edit controller.
    EXPECT_TRUE (categories.contains (kVstAudioEffectClass));
    EXPECT_TRUE (categories.contains (kVstComponentControllerClass));
}

TEST (Vst3Host, BusesMidiTailAndLayouts)
{
    Vst3Module module (bundle);
    Vst3Instance instance (module, 44100.0, 512);
    ASSERT_TRUE (instance.isValid());
    auto& component = instance.getComponent();

    // An instrument: no audio input bus and a single stereo output.
    EXPECT_EQ (component.getBusCount (vst::kAudio, vst::kInput), 0);
    ASSERT_EQ (component.getBusCount (vst::kAudio, vst::kOutput), 1);
    EXPECT_EQ (busInfo (component, vst::kAudio, vst::kOutput, 0).channelCount, 2);
    EXPECT_EQ (component.getBusCount (vst::kEvent, vst::kInput), 1) << "takes MIDI";
    EXPECT_EQ (component.getBusCount (vst::kEvent, vst::kOutput), 0) << "makes no MIDI";
    EXPECT_EQ (instance.getProcessor().getTailSamples(), vst::kNoTail);

    // Arrangements may only change while the instance is inactive, so it is deactivated first and
    // prepared again at the end.
    ASSERT_TRUE (instance.deactivate());
    vst::SpeakerArrangement mono = vst::SpeakerArr::kMono, surround = vst::SpeakerArr::k51;
    // The 5.1 request is refused with kResultFalse; the mono one is accepted and the output bus
    // then reports one channel.
    EXPECT_EQ (instance.getProcessor().setBusArrangements (nullptr, 0, &surround, 1), kResultFalse);
    EXPECT_EQ (instance.getProcessor().setBusArrangements (nullptr, 0, &mono, 1), kResultTrue);
    EXPECT_EQ (busInfo (component, vst::kAudio, vst::kOutput, 0).channelCount, 1);
    EXPECT_TRUE (instance.prepare (44100.0, 512));
}

TEST (Vst3Host, OneProgramWithAName)
{
    Vst3Module module (bundle);
    Vst3Instance instance (module, 44100.0, 512);
    ASSERT_TRUE (instance.isValid());
    // Null when the controller does not offer IUnitInfo.
    const auto units = instance.queryController<vst::IUnitInfo>();
    ASSERT_NE (units, nullptr);

    // What Steinberg's validator checks of every program list.
    ASSERT_EQ (units->getProgramListCount(), 1);
    vst::ProgramListInfo list{};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    ASSERT_EQ (list.programCount, 1);
    vst::String128 name{};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    // Trimmed so that a name of only spaces also counts as empty.
    EXPECT_FALSE (fromString128 (name).trim().isEmpty()) << "Programlist 000->Program 000 has no name";
}

TEST (Vst3Host, TwoInstancesRenderFiniteAudioAtEveryRateAndBlockSize)
{
    Vst3Module module (bundle);
    Vst3Instance first (module, 44100.0, 512);
    Vst3Instance second (module, 48000.0, 512);
    ASSERT_TRUE (first.isValid());
    ASSERT_TRUE (second.isValid());
    // Both instances come from the same module at different rates and must publish the same number
    // of parameters.
    EXPECT_EQ (first.getOwnParameters().size(), second.getOwnParameters().size());

    for (auto* instance : {&first, &second})
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (int block : {1, 7, 64, 256, 2048})
            {
                // Every instance is prepared again for every rate and block size, including the
                // odd sizes 1 and 7.
                ASSERT_TRUE (instance->prepare (rate, block));
                juce::AudioBuffer<float> buffer (2, block);
                for (int repeat = 0; repeat < 4; ++repeat)
                {
                    // The buffer is refilled with 0.5 before each block, so anything the plug-in
                    // leaves unwritten would show in the output check.
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block; ++i)
                            buffer.setSample (ch, i, 0.5f);
                    juce::MidiBuffer midi;
                    // Note on at the first sample of the first block, note off at the last sample
                    // of the fourth, so each run crosses a whole note.
                    if (repeat == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
                    if (repeat == 3)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 60), block - 1);
                    ASSERT_TRUE (instance->process (buffer, midi));
                    ASSERT_TRUE (nacre::test::allFinite (buffer)) << rate << " " << block;
                }
            }
}

TEST (Vst3Host, NotesSoundAndTheSustainPedalHoldsThemThroughTheModule)
{
    Vst3Module module (bundle);
    Vst3Instance instance (module, 48000.0, 256);
    ASSERT_TRUE (instance.isValid());

    // 24000 samples at 48 kHz is half a second of the note struck at sample 0.
    const float playing = renderPeak (instance, 24000, oneMessage (juce::MidiMessage::noteOn (1, 57, 1.0f)));
    EXPECT_GT (playing, 0.01f);

    // The pedal reaches the processor through the module's MIDI-controller mapping.
    renderPeak (instance, 256, oneMessage (juce::MidiMessage::controllerEvent (1, 64, 127)));
    renderPeak (instance, 256, oneMessage (juce::MidiMessage::noteOff (1, 57)));
    // A full second after the note off, the level must still reach 30 % of the played peak.
    EXPECT_GT (renderPeak (instance, 48000), playing * 0.3f) << "held by the pedal";

    // Pedal up, then two seconds (96000 samples) for the release before the final quarter second
    // is measured below 5 %.
    renderPeak (instance, 256, oneMessage (juce::MidiMessage::controllerEvent (1, 64, 0)));
    renderPeak (instance, 96000);
    EXPECT_LT (renderPeak (instance, 24000), playing * 0.05f) << "released with the pedal";
}

TEST (Vst3Host, EditorViewCanBeCreatedWithoutADisplay)
{
    Vst3Module module (bundle);
    Vst3Instance instance (module, 44100.0, 256);
    ASSERT_TRUE (instance.isValid());
    // The raw view holds one reference, released below; neither creating it nor asking for the X11
    // platform needs a display.
    auto* view = instance.getController().createView (vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    view->release();
}

TEST (Vst3Host, PublishesTheParametersWithTheirNamesAndDefaultTexts)
{
    Vst3Module module (bundle);
    Vst3Instance instance (module, 44100.0, 512);
    ASSERT_TRUE (instance.isValid());
    const auto own = instance.getOwnParameters();
    ASSERT_EQ ((int)own.size(), nacre::numHostParameters);

    // The host must see what the processor itself publishes, in table order.
    OpalProcessor reference;
    const auto& table = nacre::getParameterTable();
    for (size_t i = 0; i < own.size(); ++i)
    {
        const auto& seen = own[i];
        auto* made = reference.getParameters()[(int)i];
        const juce::String name (table[i].name);
        EXPECT_EQ (fromString128 (seen.title), name);
        EXPECT_EQ (instance.getParameterText (seen.id, seen.defaultNormalizedValue),
                   made->getText (made->getDefaultValue(), 128))
            << name;
        EXPECT_EQ (instance.getParameterText (seen.id, instance.getController().getParamNormalized (seen.id)),
                   made->getCurrentValueAsText())
            << name;
        EXPECT_FLOAT_EQ ((float)seen.defaultNormalizedValue, made->getDefaultValue()) << name;
        // A host parameter counts as stepped exactly when the processor's parameter is discrete.
        EXPECT_EQ (seen.stepCount > 0, made->isDiscrete()) << name;
    }
    const auto currentText = [&] (size_t index)
    { return instance.getParameterText (own[index].id, instance.getController().getParamNormalized (own[index].id)); };
    // Fixed texts for three parameters at their initial values, beyond the comparison with the
    // reference.
    EXPECT_EQ (currentText (17), "66%");
    EXPECT_EQ (currentText (47), "1/8");
    EXPECT_EQ (currentText (82), "on");
}

TEST (Vst3Host, StateRoundTripThroughTheModule)
{
    Vst3Module module (bundle);
    Vst3Instance source (module, 48000.0, 256);
    Vst3Instance target (module, 48000.0, 256);
    ASSERT_TRUE (source.isValid());
    ASSERT_TRUE (target.isValid());

    const auto own = source.getOwnParameters();
    ASSERT_EQ ((int)own.size(), nacre::numHostParameters);

    // A fixed seed keeps the random values the same on every run.
    juce::Random random (21);
    for (const auto& info : own)
    {
        double proportion = random.nextDouble();
        if (info.stepCount > 0)
            proportion = random.nextInt (info.stepCount + 1) / (double)info.stepCount;
        source.setParameter (info.id, proportion);
    }
    // Automation reaches the processor with a block, as in a host.
    renderPeak (source, 256);

    // Taken after the block, so the state holds the values the processor has applied.
    const auto state = source.getState();
    auto xml = processorStateInside (state);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "NACRE_SETTINGS");
    EXPECT_TRUE (xml->hasAttribute ("Module3"));

    // The target's controller must read back every value the source holds, within 1e-6.
    ASSERT_TRUE (target.setState (state));
    for (const auto& info : own)
        EXPECT_NEAR (target.getController().getParamNormalized (info.id),
                     source.getController().getParamNormalized (info.id), 1e-6)
            << fromString128 (info.title);

    // The state the target gives back holds the same values.
    auto xmlAgain = processorStateInside (target.getState());
    ASSERT_NE (xmlAgain, nullptr);
    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        const auto name = xml->getAttributeName (i);
        // Attributes that read as numbers are compared with a tolerance because their text may be
        // formatted differently; any other text, such as "on", must match exactly.
        if (xml->getStringAttribute (name).containsOnly ("0123456789.-e"))
            EXPECT_NEAR (xmlAgain->getDoubleAttribute (name), xml->getDoubleAttribute (name), 1e-6) << name;
        else
            EXPECT_EQ (xmlAgain->getStringAttribute (name), xml->getStringAttribute (name)) << name;
    }
}
