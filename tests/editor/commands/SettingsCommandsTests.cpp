// The options commands against the files they must change: product settings rewrite all nine keys,
// a maker-wide preference only its own, and each toggle switches both ways.
#include "WindowCommandsFixture.h"

#include <functional>

namespace
{
using nacre::test::WindowCommands;

// Every product command must leave all nine of these keys in the product file, whichever single
// key it changed.
const char* const productKeys[] = {
    "WindowSize",          "MIDIchannel",           "GainBoost",  "SoftClip", "BackgroundNoise",
    "LfoTriggerMomentary", "VelocityToVCFEnvelope", "Brightness", "Contrast"};

// Resolves the product settings path through a fresh store built with the two names used for
// settings throughout these tests.
juce::File productFile()
{
    strata::SettingsStore store ("NACRE", "Velmora");
    return juce::File (strata::Paths::getProductSettingsFile (store));
}

// Resolves the maker-wide settings path the same way, for the same two names.
juce::File makerWideFile()
{
    strata::SettingsStore store ("NACRE", "Velmora");
    return juce::File (strata::Paths::getGlobalSettingsFile (store));
}

// parseXML yields nullptr for a missing or unparsable file; most callers assert on that before
// reading attributes.
std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    return juce::parseXML (file);
}
} // namespace

TEST_F (WindowCommands, ProductSettingCommandsRewriteAllNineKeys)
{
    auto& w = window();
    auto& p = theProcessor();
    // Looks up, on each call, the button bound to the LFO trigger parameter; the applied checks
    // require such a button to exist and then read its momentary flag.
    const auto lfoTriggerButton = [&]() -> strata::StrataButton*
    {
        for (auto* button : w.buttonList)
            if (button->getParameter() == p.lfoTrigger)
                return button;
        return nullptr;
    };

    // Each entry holds a trace name, the command, the key and the value it must store, and a check
    // of its live effect. The entries run in order, and each "back" entry relies on the one before
    // it, so the soft clip, velocity and LFO trigger toggles must start off for their first toggle
    // to store "1".
    const struct
    {
        const char* name;
        std::function<void()> run;
        const char* key;
        const char* stored;
        std::function<bool()> applied;
    } commands[] = {
        {"noise", [&] { w.setBackgroundNoise (3); }, "BackgroundNoise", "3", [&] { return p.backgroundNoise == 3; }},
        {"noise again", [&] { w.setBackgroundNoise (3); }, "BackgroundNoise", "3", [] { return true; }},
        {"soft clip", [&] { w.toggleSoftClip(); }, "SoftClip", "1", [&] { return p.softClip.load(); }},
        {"soft clip back", [&] { w.toggleSoftClip(); }, "SoftClip", "0", [&] { return !p.softClip.load(); }},
        {"velocity", [&] { w.toggleVelocityToVcfEnvelope(); }, "VelocityToVCFEnvelope", "1",
         [&] { return p.engine.velocityToVcfEnvelope.load(); }},
        {"velocity back", [&] { w.toggleVelocityToVcfEnvelope(); }, "VelocityToVCFEnvelope", "0",
         [&] { return !p.engine.velocityToVcfEnvelope.load(); }},
        {"lfo trigger", [&] { w.toggleLfoTriggerMomentary(); }, "LfoTriggerMomentary", "1",
         [&] { return p.lfoTriggerMomentary && lfoTriggerButton() != nullptr && lfoTriggerButton()->momentary; }},
        {"lfo trigger back", [&] { w.toggleLfoTriggerMomentary(); }, "LfoTriggerMomentary", "0",
         [&] { return !p.lfoTriggerMomentary && lfoTriggerButton() != nullptr && !lfoTriggerButton()->momentary; }},
        {"channel", [&] { w.setMidiChannel (7); }, "MIDIchannel", "7", [&] { return p.midiChannel == 7; }},
        {"all channels", [&] { w.setMidiChannel (-1); }, "MIDIchannel", "-1", [&] { return p.midiChannel == -1; }},
        {"75%", [&] { w.setWindowScale (0.75, 900, 468); }, "WindowSize", "0.75",
         [&] { return editor->getWidth() == 900 && editor->getHeight() == 468; }},
        {"125%", [&] { w.setWindowScale (1.25, 1500, 781); }, "WindowSize", "1.25",
         [&] { return editor->getWidth() == 1500 && p.windowSize == 1.25; }},
        {"100%", [&] { w.setWindowScale (1.0, 1200, 625); }, "WindowSize", "1.0",
         [&] { return editor->getWidth() == 1200; }},
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.name);
        // A key of another version of the product survives; the maker-wide file is not touched.
        ASSERT_TRUE (productFile().replaceWithText ("<NACRE_GLOBAL_SETTINGS FromElsewhere=\"5\"/>"));
        ASSERT_TRUE (makerWideFile().replaceWithText ("<VELMORA_GLOBAL_SETTINGS VL-Other=\"7\"/>"));
        command.run();
        const auto product = read (productFile());
        ASSERT_NE (product, nullptr);
        // The file was just cut down to one foreign key, so even "noise again", which sets an
        // unchanged value, must write all nine keys back.
        for (const auto* key : productKeys)
            EXPECT_TRUE (product->hasAttribute (key)) << key;
        EXPECT_EQ (product->getStringAttribute ("FromElsewhere"), "5");
        // Compared as numbers, so "1" and "1.0", or "0.75" written in another form, still match.
        EXPECT_EQ (product->getStringAttribute (command.key).getDoubleValue(),
                   juce::String (command.stored).getDoubleValue());
        EXPECT_TRUE (command.applied());
        EXPECT_EQ (makerWideFile().loadFileAsString(), "<VELMORA_GLOBAL_SETTINGS VL-Other=\"7\"/>");
    }
}

// Each pass toggles left-handed mouse and GPU acceleration from the previous pass's state, so both
// must start off for the first pass to store 1. The notifications call is given the opposite of
// the value it should write.
TEST_F (WindowCommands, MakerWidePreferencesWriteTheKeysTheirReadersRead)
{
    auto& w = window();
    auto& p = theProcessor();
    const auto productBefore = productFile().loadFileAsString();

    for (bool expected : {true, false})
    {
        SCOPED_TRACE (expected);
        ASSERT_TRUE (makerWideFile().replaceWithText ("<VELMORA_GLOBAL_SETTINGS VL-Other=\"7\"/>"));

        w.toggleLeftHandedMouse();
        w.toggleGpuAcceleration();
        w.toggleNotificationsPreference (!expected);

        const auto stored = read (makerWideFile());
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->getIntAttribute ("VL-LHMouse", -1), expected ? 1 : 0);
        EXPECT_EQ (stored->getIntAttribute ("VL-AccelerateGUI", -1), expected ? 1 : 0);
        EXPECT_EQ (stored->getIntAttribute ("VL-pn1", -1), expected ? 1 : 0);
        EXPECT_EQ (stored->getStringAttribute ("VL-Other"), "7");
        // Three written keys plus VL-Other: the commands add no other attribute to the maker-wide
        // file.
        EXPECT_EQ (stored->getNumAttributes(), 4);

        // What a new processor, the window's build and the notifications service read back.
        OpalProcessor reader;
        EXPECT_EQ (reader.leftHandedMouse, expected);
        EXPECT_EQ (reader.accelerateGui, expected);
        strata::SettingsStore store ("NACRE", "Velmora");
        // A default of !expected means a missing key fails the check instead of passing by chance.
        EXPECT_EQ (store.getGlobalBool (strata::PluginNotifications::switchKey, !expected), expected);

        EXPECT_EQ (p.leftHandedMouse, expected);
        EXPECT_EQ (w.isGpuDrawing(), expected);
        for (auto* knob : w.knobList)
            EXPECT_EQ (knob->leftHandedMouse, expected);
        for (auto* button : w.buttonList)
            EXPECT_EQ (button->leftHandedMouse, expected);
        // Maker-wide toggles must leave the product file byte for byte as it was before the test.
        EXPECT_EQ (productFile().loadFileAsString(), productBefore);
    }

    // The notifications item writes the opposite of the tick it showed, whatever the file says now.
    w.toggleNotificationsPreference (true);
    // Both calls pass true and both write 0. A command that flipped the value stored in the file
    // would have turned the first call's 0 back into 1.
    w.toggleNotificationsPreference (true);
    EXPECT_EQ (read (makerWideFile())->getIntAttribute ("VL-pn1", -1), 0);
}

TEST_F (WindowCommands, BrightnessAndContrastReachTheImageCacheAndTheirReset)
{
    auto& w = window();
    auto& p = theProcessor();
    auto& cache = *p.sharedData;

    w.setBrightness (-0.05f);
    // The image rebuild runs asynchronously, so the test pumps messages until the count rises by
    // one for this command.
    ASSERT_TRUE (pumpUntil ([&] { return w.getRebuildCount() == 1; }));
    EXPECT_EQ (cache.getBrightness(), -0.05f);
    EXPECT_EQ (p.brightness, -0.05f);
    w.setContrast (0.2f);
    ASSERT_TRUE (pumpUntil ([&] { return w.getRebuildCount() == 2; }));
    EXPECT_EQ (cache.getContrast(), 0.2f);

    // Read back from the file, the value ticks its step again.
    OpalProcessor reader;
    // A new processor reads the values back from the product file when it is constructed.
    EXPECT_EQ (reader.brightness, -0.05f);
    EXPECT_EQ (reader.contrast, 0.2f);

    // The reset also shows the first colour scheme, without forgetting the stored one.
    p.currentColourScheme = 2;
    // Stores scheme 2 so that the check at the end can show the reset left the stored choice
    // alone.
    p.saveColourSchemes();
    w.resetBrightnessContrast();
    ASSERT_TRUE (pumpUntil ([&] { return w.getRebuildCount() == 3; }));
    EXPECT_EQ (cache.getBrightness(), 0.0f);
    EXPECT_EQ (cache.getContrast(), 0.0f);
    EXPECT_EQ (p.currentColourScheme, 0);
    const auto stored = read (productFile());
    // A default of 1.0 makes a missing key fail rather than pass as 0.
    EXPECT_EQ (stored->getDoubleAttribute ("Brightness", 1.0), 0.0);
    EXPECT_EQ (stored->getDoubleAttribute ("Contrast", 1.0), 0.0);
    OpalProcessor later;
    // The reset shows scheme 0 now, but a later processor still reads the stored scheme 2.
    EXPECT_EQ (later.currentColourScheme, 2);
}

TEST_F (WindowCommands, CopyThenPasteReappliesEveryParameter)
{
    auto& w = window();
    auto& p = theProcessor();
    juce::String clipboard;
    // The clipboard is swapped for a pair of functions that write and read a local string.
    p.clipboard = {[&] (const juce::String& text) { clipboard = text; }, [&] { return clipboard; }};
    // Volume and VCF Frequency are marked locked, yet the comparison below expects paste to
    // restore them as well.
    p.setLockedParameterNames ({"Volume", "VCF Frequency"});

    juce::Random random (11);
    const auto setAll = [&]
    {
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
    };
    setAll();
    p.bypass->setValueNotifyingHost (0.0f);
    // Values are kept in parameter order and compared by index after the paste.
    std::vector<float> copied;
    for (auto* parameter : p.getParameters())
        copied.push_back (parameter->getValue());
    w.copyPreset();

    setAll();
    p.bypass->setValueNotifyingHost (1.0f);
    w.pastePreset();
    for (int i = 0; i < p.getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (p.getParameters()[i]->getValue(), copied[(size_t)i]) << p.getParameters()[i]->getName (50);
    EXPECT_FALSE (p.bypass->isOn()) << "the pasted bypass switch too";

    // Text that is no state changes nothing.
    clipboard = "not a preset";
    w.pastePreset();
    // Volume still holds the value restored by the valid paste before this one.
    EXPECT_FLOAT_EQ (p.volume->getValue(), copied[(size_t)p.getParameters().indexOf (p.volume)]);
}

TEST_F (WindowCommands, OtherOptionsCommands)
{
    auto& w = window();
    auto& p = theProcessor();

    // The extended LFO range switches both ways, each in a gesture of its own.
    nacre::test::GestureLog log (*p.dcoLfoExtended);
    // A value of 0.5 or more is read as on.
    const bool before = p.dcoLfoExtended->getValue() >= 0.5f;
    w.toggleDcoLfoExtended();
    EXPECT_NE (p.dcoLfoExtended->getValue() >= 0.5f, before);
    w.toggleDcoLfoExtended();
    EXPECT_EQ (p.dcoLfoExtended->getValue() >= 0.5f, before);
    EXPECT_TRUE (log.wellNested()) << log.text();
    // Two toggles log six events in all.
    EXPECT_EQ (log.events.size(), 6u);

    w.showAbout();
    EXPECT_TRUE (w.aboutPanel.isVisible());

    // Outside a stand-alone application there are no audio settings to open.
    w.showAudioMidiSettings();
    // The call must open no message, dialog or question.
    EXPECT_TRUE (messages.empty() && dialogs.empty() && questions.empty());

    // The opened link is recorded in the fixture's links list instead of being opened.
    w.openStoredLink();
    ASSERT_EQ (links.size(), 1u);
    EXPECT_TRUE (links[0].startsWith ("https://"));
}
