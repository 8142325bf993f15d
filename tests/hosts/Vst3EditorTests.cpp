// The editor opened inside the project's VST3 host (JUCE's hosting code) on the virtual X server.
#include "hosts/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

using namespace nacre::test;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> createInstance()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, NACRE_VST3_PATH);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*found[0], 44100.0, 512, error);
}

void runMessageLoop()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// One instance with its editor in a window of the host's own at the given place on the screen.
struct HostedEditor
{
    explicit HostedEditor (juce::Point<int> topLeft) : instance (createInstance())
    {
        if (instance == nullptr)
            return;
        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (topLeft);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~HostedEditor()
    {
        editor.reset();
        runMessageLoop();
    }

    XWindowId window() const
    {
        auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
        return peer != nullptr ? (XWindowId)peer->getNativeHandle() : 0;
    }

    // Runs the message loop until the screen shows the editor at the scale; what differs otherwise.
    juce::String waitForPicture (X11Session& x11, double scale)
    {
        juce::String problem = "no window";
        pumpUntil (
            [&]
            {
                picture = window() != 0 ? x11.grab (window()) : juce::Image();
                problem = checkEditorPicture (picture, scale);
                return problem.isEmpty();
            },
            runMessageLoop);
        return problem;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Image picture;
};
} // namespace

TEST (Vst3Editor, OpensAtEveryScale)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    // While one instance lives, the module keeps its decoded panel art for the others.
    const auto keeper = createInstance();
    for (double scale : {0.5, 1.0, 1.5, 2.0})
    {
        SCOPED_TRACE (scale);
        storeWindowScale (scale);
        HostedEditor hosted ({0, 0});
        ASSERT_NE (hosted.editor, nullptr);
        EXPECT_TRUE (isEditorSizeAtScale (hosted.editor->getBounds(), scale)) << hosted.editor->getBounds().toString();
        EXPECT_EQ (hosted.waitForPicture (x11, scale), "");
        saveScreenshot (hosted.picture, "vst3-scale-" + juce::String (scale));
    }
    storeWindowScale (1.0);
}

TEST (Vst3Editor, TwoInstancesWithBothEditorsOpen)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    storeWindowScale (1.0);
    HostedEditor left ({0, 0});
    HostedEditor right ({1250, 300});
    ASSERT_NE (left.editor, nullptr);
    ASSERT_NE (right.editor, nullptr);
    EXPECT_EQ (left.waitForPicture (x11, 1.0), "");
    EXPECT_EQ (right.waitForPicture (x11, 1.0), "");
}

TEST (Vst3Editor, FiftyOpenCloseCyclesLeaveNoWindowAndNoThreadBehind)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    storeWindowScale (0.5);
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    // The first editor starts what lives as long as the module (JUCE's own threads and windows).
    const auto openAndClose = [&] (int cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << cycle;
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto window = (XWindowId)peer->getNativeHandle();
        // The plug-in's own window appears inside the host's.
        EXPECT_TRUE (pumpUntil ([&] { return !x11.children (window).empty(); }, runMessageLoop)) << cycle;
        editor.reset();
        runMessageLoop();
    };
    openAndClose (-1);
    const int threads = countThreads();
    const auto topLevelWindows = x11.children (x11.rootWindow()).size();

    for (int cycle = 0; cycle < 50; ++cycle)
        openAndClose (cycle);
    EXPECT_TRUE (pumpUntil ([&] { return x11.children (x11.rootWindow()).size() <= topLevelWindows; }, runMessageLoop))
        << x11.children (x11.rootWindow()).size() << " top-level windows, " << topLevelWindows << " before";
    EXPECT_TRUE (pumpUntil ([&] { return countThreads() <= threads; }, runMessageLoop))
        << countThreads() << " threads, " << threads << " before";
    storeWindowScale (1.0);
}
