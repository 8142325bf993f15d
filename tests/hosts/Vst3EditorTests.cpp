// The editor embedded into a window of the project's VST3 host on the virtual X server.
#include "hosts/PointerTestSupport.h"
#include "hosts/Vst3TestHost.h"
#include "hosts/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#pragma GCC diagnostic pop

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

    // The host's content scale, as for a HiDPI screen; the view asks for its new size itself.
    bool setContentScale (double scale)
    {
        IPlugViewContentScaleSupport* scaling = nullptr;
        if (view->queryInterface (IPlugViewContentScaleSupport::iid, (void**)&scaling) != kResultOk ||
            scaling == nullptr)
            return false;
        const bool applied =
            scaling->setContentScaleFactor ((IPlugViewContentScaleSupport::ScaleFactor)scale) == kResultOk;
        scaling->release();
        return applied;
    }

    // The host's own resize of its window: the size the view accepts, then the window, then the view.
    bool resize (int width, int height)
    {
        ViewRect rect (0, 0, width, height);
        if (view->checkSizeConstraint (&rect) != kResultOk)
            return false;
        x11.resizeWindow (parent, rect.getWidth(), rect.getHeight());
        return view->onSize (&rect) == kResultOk;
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

// The host's side of the pointer tests: the edits its component handler hears, by name.
class Vst3EditorHost final : public EditorHost
{
public:
    Vst3EditorHost (Vst3Instance& plugin, HostedView& hostedView) : instance (plugin), hosted (hostedView)
    {
        for (const auto& info : instance.getOwnParameters())
            parameters[info.id] = info;
        takeHostEdits();
    }

    void runLoop (int unservedFd) override
    {
        Vst3RunLoop::get().runFor (10, unservedFd);
        for (const auto& edit : takeHostEdits())
        {
            const auto found = parameters.find (edit.id);
            const auto kind = edit.kind == Vst3HostEdit::Kind::begin ? HostEdit::Kind::begin
                              : edit.kind == Vst3HostEdit::Kind::end ? HostEdit::Kind::end
                                                                     : HostEdit::Kind::value;
            edits.push_back (
                {kind, found != parameters.end() ? fromString128 (found->second.title) : "unknown", edit.value});
        }
    }

    std::vector<int> watchedFds() override { return Vst3RunLoop::get().watchedFds(); }
    XWindowId window() const override { return hosted.parent; }
    std::vector<HostEdit> takeEdits() override { return std::exchange (edits, {}); }

    std::map<juce::String, double> values() override
    {
        std::map<juce::String, double> result;
        for (const auto& [id, info] : parameters)
            result[fromString128 (info.title)] = instance.getController().getParamNormalized (id);
        return result;
    }

    double defaultValue (const juce::String& parameter) override
    {
        for (const auto& [id, info] : parameters)
            if (parameter == fromString128 (info.title))
                return info.defaultNormalizedValue;
        return -1.0;
    }

    std::unique_ptr<juce::XmlElement> state() override
    {
        const auto block = instance.getState();
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    }

    bool loadState (const juce::XmlElement& state) override
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return instance.setState (block);
    }

    bool setHostScale (double scale) override { return hosted.setContentScale (scale); }
    bool resizeWindow (int width, int height) override { return hosted.resize (width, height); }

private:
    Vst3Instance& instance;
    HostedView& hosted;
    std::map<vst::ParamID, vst::ParameterInfo> parameters;
    std::vector<HostEdit> edits;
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

// The real pointer on the embedded editor at each of the host's content scales, after the host
// resizes its window and after the editor's own size menu: every control takes the press where it
// is drawn.
TEST (Vst3Editor, PointerReachesTheControlsWhereTheyAreDrawnAtEveryScale)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    Vst3Module module (bundle);
    ASSERT_TRUE (module.isLoaded());
    storeWindowScale (1.0);
    Vst3Instance instance (module, 44100.0, 512);
    // Away from the screen's corner, so that the window's place on the screen counts too.
    HostedView hosted (instance, x11, {40, 30});
    ASSERT_TRUE (hosted.attached);
    Vst3EditorHost host (instance, hosted);
    PointerSession (x11, host).checkEveryScale();
    storeWindowScale (1.0);
}

// States the host loads while the editor shows (an undo, its preset browser): the padlocks and the
// pedals follow them, and the next lock and pedal drag start from what was loaded.
TEST (Vst3Editor, LocksAndEffectsOrderFollowAStateTheHostLoads)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    Vst3Module module (bundle);
    ASSERT_TRUE (module.isLoaded());
    storeWindowScale (1.0);
    Vst3Instance instance (module, 44100.0, 512);
    HostedView hosted (instance, x11, {40, 30});
    ASSERT_TRUE (hosted.attached);
    Vst3EditorHost host (instance, hosted);
    PointerSession (x11, host).checkStateLoadsAreFollowed();
}
