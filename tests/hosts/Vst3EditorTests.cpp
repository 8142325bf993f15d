// The editor embedded into a window of the project's VST3 host on the virtual X server.
#include "hosts/Vst3TestHost.h"
#include "hosts/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using namespace Steinberg;

namespace
{
const juce::File bundle{NACRE_VST3_PATH};

void runMainLoop()
{
    Vst3RunLoop::get().runFor (10);
}

// An instance's editor view attached to a window of the host's own, as a DAW embeds it.
struct HostedView
{
    HostedView (Vst3Instance& instance, X11Session& session, juce::Point<int> topLeft)
        : x11 (session), frame ([this] (int width, int height) { x11.resizeWindow (parent, width, height); })
    {
        if (!instance.isValid())
            return;
        view = owned (instance.getController().createView (vst::ViewType::kEditor));
        if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return;
        parent = x11.createWindow (size().withPosition (topLeft));
        view->setFrame (&frame);
        attached = view->attached ((void*)parent, kPlatformTypeX11EmbedWindowID) == kResultOk;
    }

    ~HostedView()
    {
        if (attached)
            view->removed();
        if (view != nullptr)
            view->setFrame (nullptr);
        view = nullptr;
        runMainLoop();
        if (parent != 0)
            x11.destroyWindow (parent);
    }

    juce::Rectangle<int> size() const
    {
        ViewRect rect;
        view->getSize (&rect);
        return {rect.getWidth(), rect.getHeight()};
    }

    // Runs the host's loop until its window shows the editor at the scale; what differs otherwise.
    juce::String waitForPicture (double scale)
    {
        juce::String problem;
        pumpUntil (
            [&]
            {
                picture = x11.grab (parent);
                problem = checkEditorPicture (picture, scale);
                return problem.isEmpty();
            },
            runMainLoop);
        return problem;
    }

    X11Session& x11;
    Vst3ViewFrame frame;
    IPtr<IPlugView> view;
    XWindowId parent = 0;
    bool attached = false;
    juce::Image picture;
};
} // namespace

TEST (Vst3Editor, OpensAtEveryScale)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    Vst3Module module (bundle);
    ASSERT_TRUE (module.isLoaded());
    // While one instance lives, the module keeps its decoded panel art for the others.
    Vst3Instance keeper (module, 44100.0, 512);
    for (double scale : {0.5, 1.0, 1.5, 2.0})
    {
        SCOPED_TRACE (scale);
        storeWindowScale (scale);
        Vst3Instance instance (module, 44100.0, 512);
        HostedView hosted (instance, x11, {0, 0});
        ASSERT_TRUE (hosted.attached);
        EXPECT_TRUE (isEditorSizeAtScale (hosted.size(), scale)) << hosted.size().toString();
        EXPECT_EQ (hosted.waitForPicture (scale), "");
        saveScreenshot (hosted.picture, "vst3-scale-" + juce::String (scale));
    }
    storeWindowScale (1.0);
}

TEST (Vst3Editor, TwoInstancesWithBothEditorsOpen)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    Vst3Module module (bundle);
    ASSERT_TRUE (module.isLoaded());
    storeWindowScale (1.0);
    Vst3Instance first (module, 44100.0, 512), second (module, 44100.0, 512);
    HostedView left (first, x11, {0, 0});
    HostedView right (second, x11, {1250, 300});
    ASSERT_TRUE (left.attached);
    ASSERT_TRUE (right.attached);
    EXPECT_EQ (left.waitForPicture (1.0), "");
    EXPECT_EQ (right.waitForPicture (1.0), "");
}

TEST (Vst3Editor, FiftyOpenCloseCyclesLeaveNoWindowAndNoThreadBehind)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    storeWindowScale (0.5);
    Vst3Module module (bundle);
    Vst3Instance instance (module, 44100.0, 512);
    ASSERT_TRUE (instance.isValid());

    // The first editor starts what lives as long as the module (JUCE's own threads and windows).
    const auto openAndClose = [&] (int cycle)
    {
        HostedView hosted (instance, x11, {0, 0});
        ASSERT_TRUE (hosted.attached) << cycle;
        // The plug-in's own window appears inside the host's.
        EXPECT_TRUE (pumpUntil ([&] { return !x11.children (hosted.parent).empty(); }, runMainLoop)) << cycle;
    };
    openAndClose (-1);
    const int threads = countThreads();
    const auto topLevelWindows = x11.children (x11.rootWindow()).size();

    for (int cycle = 0; cycle < 50; ++cycle)
        openAndClose (cycle);
    EXPECT_TRUE (pumpUntil ([&] { return x11.children (x11.rootWindow()).size() <= topLevelWindows; }, runMainLoop))
        << x11.children (x11.rootWindow()).size() << " top-level windows, " << topLevelWindows << " before";
    EXPECT_TRUE (pumpUntil ([&] { return countThreads() <= threads; }, runMainLoop))
        << countThreads() << " threads, " << threads << " before";
    storeWindowScale (1.0);
}
