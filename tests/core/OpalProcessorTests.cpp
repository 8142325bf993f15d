/*
 * Tests the fixed answers, construction state and bus-layout rules of OpalProcessor, and how
 * instances share one SharedData object. Each test builds its own processors; the only thing that
 * can outlive a test is the shared cache, and one test shows it lives only while some instance
 * holds it. makeLayout and the named channel sets let the layout cases read as tables of inputs,
 * outputs and the expected answer.
 */
#include "core/OpalProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Adds each input set, then each output set, in order, so bus 0 gets the first set given; an empty
// list leaves that side with no bus at all.
Layout makeLayout (std::initializer_list<juce::AudioChannelSet> ins, std::initializer_list<juce::AudioChannelSet> outs)
{
    Layout layout;
    for (auto& set : ins)
        layout.inputBuses.add (set);
    for (auto& set : outs)
        layout.outputBuses.add (set);
    return layout;
}

// A disabled set is a bus that is present but has no channels, unlike an empty list in makeLayout,
// which gives no bus.
const auto none = juce::AudioChannelSet::disabled();
const auto mono = juce::AudioChannelSet::mono();
const auto stereo = juce::AudioChannelSet::stereo();
const auto threeChannels = juce::AudioChannelSet::discreteChannels (3);
} // namespace

TEST (OpalProcessor, FixedAnswers)
{
    OpalProcessor processor;
    EXPECT_EQ (processor.getName(), "NACRE");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Both calls are made only to show they change nothing: the single program stays 0 and keeps
    // its name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "changed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // Any index other than the one program, whether negative or past it, gives an empty name.
    for (int index : {-1, 1, 99})
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());
    EXPECT_TRUE (processor.hasEditor());
}

TEST (OpalProcessor, ShippedBuildCarriesNoHostingOrModalLoops)
{
    // The test hosts bring their own hosting; the product and its tests share one JUCE build.
#if JUCE_PLUGINHOST_VST3 || JUCE_PLUGINHOST_VST || JUCE_PLUGINHOST_LV2 || JUCE_MODAL_LOOPS_PERMITTED
    FAIL() << "JUCE's plug-in hosting or modal loops are switched on for the product";
#endif
}

TEST (OpalProcessor, ConstructionState)
{
    OpalProcessor processor;
    // Both order members start as the identity order 0, 1, 2, 3.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (processor.moduleOrderAudio[i], i);
        EXPECT_EQ (processor.moduleOrder[i], i);
    }
    EXPECT_FALSE (processor.bypassed);
    // The values the processor holds before any host calls prepareToPlay.
    EXPECT_EQ (processor.editorPollInterval, 55);
    EXPECT_EQ (processor.midiChannel, -1);
    EXPECT_EQ (processor.currentSampleRate, 44100.0);
    EXPECT_EQ (processor.maximumBlockSize, 256);
    EXPECT_EQ (processor.backgroundNoise, 1);
    EXPECT_EQ (processor.colourSchemes.size(), 5);
    for (auto& scheme : processor.colourSchemes)
        EXPECT_EQ (scheme.size(), 11);
    EXPECT_EQ (processor.settings.productName, "NACRE");
    EXPECT_EQ (processor.settings.makerName, "Velmora");
    ASSERT_NE (processor.lookAndFeel, nullptr);
    EXPECT_EQ (processor.lookAndFeel->findColour (juce::ComboBox::textColourId), juce::Colour (0xffffac5c));
    // All 128 controller slots start unassigned (-1), as does the pending learn, and the reverse
    // map has exactly one entry per parameter.
    for (int controller = 0; controller < 128; ++controller)
        EXPECT_EQ (processor.midiLearn.parameterByController[controller].load(), -1);
    EXPECT_EQ (processor.midiLearn.pendingLearnParameter.load(), -1);
    EXPECT_EQ ((int)processor.midiLearn.controllerByParameter.size(), processor.getParameters().size());
}

TEST (OpalProcessor, BusLayouts)
{
    OpalProcessor processor;
    struct Case
    {
        Layout layout;
        bool accepted;
    };
    // Only a single mono or stereo output is accepted, with no input bus or a disabled one. Any
    // live input, no output, a disabled output or three channels is refused.
    const Case cases[] = {
        {makeLayout ({}, {mono}), true},
        {makeLayout ({}, {stereo}), true},
        {makeLayout ({none}, {stereo}), true},
        {makeLayout ({none}, {mono}), true},
        {makeLayout ({mono}, {stereo}), false},
        {makeLayout ({stereo}, {stereo}), false},
        {makeLayout ({}, {}), false},
        {makeLayout ({none}, {}), false},
        {makeLayout ({}, {threeChannels}), false},
        {makeLayout ({}, {none}), false},
    };
    // The case index in the message points at the failing row.
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (processor.isBusesLayoutSupported (cases[i].layout), cases[i].accepted) << "case " << i;
}

TEST (OpalProcessor, FrameworkDefaultLayoutTestSuitsAnEffect)
{
    OpalProcessor processor;
    auto& base = static_cast<StrataProcessor&> (processor);
    // The qualified calls skip OpalProcessor's override. They show the base rule needs an input
    // bus and refuses an output narrower than the input, the opposite of what OpalProcessor
    // accepts.
    EXPECT_TRUE (base.StrataProcessor::isBusesLayoutSupported (makeLayout ({mono}, {stereo})));
    EXPECT_TRUE (base.StrataProcessor::isBusesLayoutSupported (makeLayout ({mono}, {mono})));
    EXPECT_TRUE (base.StrataProcessor::isBusesLayoutSupported (makeLayout ({stereo}, {stereo})));
    EXPECT_FALSE (base.StrataProcessor::isBusesLayoutSupported (makeLayout ({}, {stereo})));
    EXPECT_FALSE (base.StrataProcessor::isBusesLayoutSupported (makeLayout ({stereo}, {mono})));
}

TEST (OpalProcessor, InstancesShareOneImageCacheUntilAllAreGone)
{
    // A weak pointer watches the cache without keeping it alive, so its expiry shows when the last
    // owner is gone.
    std::weak_ptr<SharedData> firstCache;
    {
        auto a = std::make_unique<OpalProcessor>();
        auto b = std::make_unique<OpalProcessor>();
        EXPECT_EQ (a->sharedData.get(), b->sharedData.get());
        firstCache = a->sharedData;
        // Destroying one instance must leave the cache alive for the other one.
        a.reset();
        EXPECT_FALSE (firstCache.expired());
        EXPECT_EQ (b->sharedData.get(), firstCache.lock().get());
    }
    // Both instances are gone at the end of the scope, so the cache has been released.
    EXPECT_TRUE (firstCache.expired());
    // An instance made afterwards gets a new cache, whose graphics thread is named but not
    // started.
    OpalProcessor fresh;
    EXPECT_NE (fresh.sharedData, nullptr);
    EXPECT_EQ (fresh.sharedData->getThreadName(), "NACREGraphicUpdate");
    EXPECT_FALSE (fresh.sharedData->isThreadRunning());
}

TEST (OpalProcessor, CreationHookMakesAnOpalProcessor)
{
    // createPluginFilter is the entry a JUCE plug-in wrapper calls; the unique_ptr takes ownership
    // of what it returns.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<OpalProcessor*> (processor.get()), nullptr);
    EXPECT_EQ (processor->getName(), "NACRE");
}
