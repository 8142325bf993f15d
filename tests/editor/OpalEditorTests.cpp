// The editor without a display: its size at each scale, the debounced save and the corner reset.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/services/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Each test gets its own data folder, so the settings file it reads is its own.
class EditorTest : public ::testing::Test
{
protected:
    // The panel art is decoded once for all the processors these tests make.
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    // Drops the suite's shared art after its last test; every processor made in between uses the
    // same copy.
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;

    void SetUp() override
    {
        // Kept so TearDown can put back the variable under which the processor looks for its
        // settings file.
        previous = std::getenv ("XDG_DATA_HOME");
        // The folder is named after the running test and emptied before use, so a settings file
        // left by an earlier run of the same test is never read.
        folder = nacre::test::temporaryDataFolder().getChildFile (
            juce::String ("editor-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder.deleteRecursively();
        folder.createDirectory();
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1); }

    // The file the processor reads its global settings from and the editor writes them to, inside
    // this test's own folder.
    juce::File productSettingsFile() const { return folder.getChildFile ("Velmora/Settings/NACRE.vls"); }

    std::unique_ptr<juce::XmlElement> productSettings() const { return juce::parseXML (productSettingsFile()); }

    // Writes one root element carrying the given attribute text as it stands, so callers quote
    // each value themselves; the parent folders are made first because the test's folder starts
    // empty.
    void storeProductSettings (const juce::String& attributes) const
    {
        productSettingsFile().getParentDirectory().createDirectory();
        productSettingsFile().replaceWithText ("<NACRE_GLOBAL_SETTINGS " + attributes + "/>");
    }

    // Builds a mouse-down of the given click count aimed at the target and hands it straight to
    // the editor, so no window on screen is needed; event time and mouse-down time are both the
    // current time.
    static void click (OpalEditor& editor, juce::Component& target, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (
            juce::Desktop::getInstance().getMainMouseSource(), {}, {}, juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &target, &target, now, {}, now,
            clicks, false);
        editor.mouseDown (event);
    }

    juce::File folder;
    juce::String previous;
};
} // namespace

// The saved scale is clamped to 0.5..2 and an unreadable one falls back to 1; width and height are
// 1200 and 625 times the scale, cut to whole pixels, e.g. 1.25 gives 1500 by 781.25, so 781, and
// 0.1 becomes 0.5, giving 600 by 312.
TEST_F (EditorTest, OpensAtTheSavedScaleWithBothSidesTruncated)
{
    struct Case
    {
        const char* saved;
        int width, height;
        float scale;
    };
    const Case cases[]{{"1", 1200, 625, 1.0f},  {"1.25", 1500, 781, 1.25f}, {"0.75", 900, 468, 0.75f},
                       {"0.5", 600, 312, 0.5f}, {"2", 2400, 1250, 2.0f},    {"7", 2400, 1250, 2.0f},
                       {"0.1", 600, 312, 0.5f}, {"nan", 1200, 625, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        storeProductSettings (juce::String ("WindowSize=\"") + c.saved + "\"");
        OpalProcessor processor;
        OpalEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        auto* window = editor.getWindow();
        ASSERT_NE (window, nullptr);
        // Only the editor changes size: the window stays at 1200 by 625 and is drawn through a
        // scale transform, which is why its bounds in the parent carry the scaled width.
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 1200, 625)) << "the window keeps its own size";
        EXPECT_EQ (window->getTransform(), juce::AffineTransform::scale (c.scale));
        EXPECT_EQ (window->getBoundsInParent().getWidth(), c.width);
        EXPECT_TRUE (editor.isResizable());
        // 1.92 is 1200 / 625; the minimum width 600 and the maximum height 1250 are the full size
        // at scales 0.5 and 2.
        EXPECT_EQ (editor.getConstrainer()->getFixedAspectRatio(), 1.92);
        EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 600);
        EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 1250);
    }
}

TEST_F (EditorTest, ResizingSetsTheScaleFromTheWidthAndClampsIt)
{
    OpalProcessor processor;
    OpalEditor editor (processor);
    const struct
    {
        int width;
        double scale;
    } cases[]{{600, 0.5}, {2400, 2.0}, {1800, 1.5}, {300, 0.5}, {4800, 2.0}};
    for (const auto& c : cases)
    {
        editor.setSize (c.width, (int)(c.width / 1.92));
        EXPECT_EQ (processor.windowSize, c.scale) << c.width;
        EXPECT_EQ (editor.getWindow()->getTransform(), juce::AffineTransform::scale ((float)c.scale));
    }
}

// Opening starts the save timer, and a resize while it runs keeps its delay rather than starting
// it again.
TEST_F (EditorTest, OpeningSavesTheNineSettingsOnceTheTimerFires)
{
    storeProductSettings ("Colour=\"kept\" WindowSize=\"1.5\" MIDIchannel=\"3\" SoftClip=\"1\"");
    OpalProcessor processor;
    OpalEditor editor (processor);
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), OpalEditor::kSettingsSaveDelayMs);

    // Later resizes leave the running save alone.
    editor.setSize (1200, 625);
    EXPECT_EQ (editor.getTimerInterval(), OpalEditor::kSettingsSaveDelayMs);

    processor.brightness = 0.25f;
    // Replacing the file before the timer fires shows that the save reads the file anew: keys the
    // editor does not own survive, while its own nine come from the processor, so MIDIchannel 3
    // and SoftClip 1 read at opening are written back.
    productSettingsFile().replaceWithText ("<NACRE_GLOBAL_SETTINGS Colour=\"kept\" Other=\"2\"/>");
    editor.timerCallback();
    EXPECT_FALSE (editor.isTimerRunning());

    auto saved = productSettings();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("Colour"), "kept") << "keys the editor does not own survive";
    EXPECT_EQ (saved->getStringAttribute ("Other"), "2");
    EXPECT_EQ (saved->getDoubleAttribute ("WindowSize"), 1.0);
    EXPECT_EQ (saved->getIntAttribute ("MIDIchannel"), 3);
    // A fallback of -5 makes the check fail when the key is missing, so these lines prove a zero
    // was written.
    EXPECT_EQ (saved->getIntAttribute ("GainBoost", -5), 0);
    EXPECT_EQ (saved->getIntAttribute ("SoftClip"), 1);
    EXPECT_EQ (saved->getIntAttribute ("BackgroundNoise"), 1);
    EXPECT_EQ (saved->getIntAttribute ("LfoTriggerMomentary", -5), 0);
    EXPECT_EQ (saved->getIntAttribute ("VelocityToVCFEnvelope", -5), 0);
    EXPECT_EQ (saved->getDoubleAttribute ("Brightness"), 0.25);
    EXPECT_EQ (saved->getDoubleAttribute ("Contrast", -5.0), 0.0);
    // Eleven is the two foreign keys plus the nine the editor owns.
    EXPECT_EQ (saved->getNumAttributes(), 11);
}

// Writing clamps the scale, so 3.5 is stored as 2; the other values are stored as set, and a new
// processor reads them all back when it is constructed.
TEST_F (EditorTest, WrittenScaleIsClampedAndAnotherProcessorReadsTheSameValues)
{
    OpalProcessor processor;
    processor.windowSize = 3.5;
    processor.midiChannel = 16;
    processor.gainBoost = 2;
    processor.softClip = true;
    processor.backgroundNoise = 4;
    processor.lfoTriggerMomentary = true;
    processor.velocityToVcfEnvelope = true;
    processor.brightness = -0.5f;
    processor.contrast = 0.125f;
    writeGlobalSettings (processor);
    EXPECT_EQ (productSettings()->getDoubleAttribute ("WindowSize"), 2.0);

    OpalProcessor reader;
    EXPECT_EQ (reader.windowSize, 2.0);
    EXPECT_EQ (reader.midiChannel, 16);
    EXPECT_EQ (reader.gainBoost, 2);
    EXPECT_TRUE (reader.softClip);
    EXPECT_EQ (reader.backgroundNoise, 4);
    EXPECT_TRUE (reader.lfoTriggerMomentary);
    EXPECT_TRUE (reader.velocityToVcfEnvelope);
    EXPECT_EQ (reader.brightness, -0.5f);
    EXPECT_EQ (reader.contrast, 0.125f);
}

// Resizing to 1800 starts the ordinary debounced save.
TEST_F (EditorTest, DoubleClickOnTheCornerResetsToFullSizeAndSaves)
{
    OpalProcessor processor;
    OpalEditor editor (processor);
    editor.setSize (1800, 937);
    auto* corner = editor.getResizeCorner();
    ASSERT_NE (corner, nullptr);

    // A single click on the corner and a double click elsewhere leave the pending save alone.
    click (editor, *corner, 1);
    click (editor, *editor.getWindow(), 2);
    EXPECT_EQ (editor.getTimerInterval(), OpalEditor::kSettingsSaveDelayMs);

    // A double click replaces the pending save by the reset, which saves in its turn.
    click (editor, *corner, 2);
    // The reset runs from the timer: one callback sets 1200 by 625 and scale 1, stops the timer
    // and writes WindowSize 1 to the file.
    EXPECT_EQ (editor.getTimerInterval(), OpalEditor::kSizeResetDelayMs);
    editor.timerCallback();
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (1200, 625));
    EXPECT_EQ (processor.windowSize, 1.0);
    EXPECT_FALSE (editor.isTimerRunning());
    EXPECT_EQ (productSettings()->getDoubleAttribute ("WindowSize"), 1.0);
}

// The editor is destroyed while its save is still pending; the file staying byte for byte the same
// shows that closing writes nothing.
TEST_F (EditorTest, ClosingBeforeTheSaveLeavesTheFileAsItWas)
{
    storeProductSettings ("WindowSize=\"1.5\"");
    const auto before = productSettingsFile().loadFileAsString();
    {
        OpalProcessor processor;
        OpalEditor editor (processor);
        editor.setSize (600, 312);
        EXPECT_TRUE (editor.isTimerRunning());
    }
    EXPECT_EQ (productSettingsFile().loadFileAsString(), before);
}
