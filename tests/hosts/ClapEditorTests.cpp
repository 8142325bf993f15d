// The editor embedded into a window of the project's CLAP host on the virtual X server.
#include "hosts/ClapTestHost.h"
#include "hosts/PointerTestSupport.h"
#include "hosts/WindowTestSupport.h"
#include "strata/services/SettingsStore.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

using namespace nacre::test;

namespace
{
// One instance of the module with its own host, and the host's window for the editor.
struct HostedGui
{
    HostedGui (const ClapModule& module, X11Session& session) : x11 (session), instance (module, host)
    {
        if (instance.initialised)
            gui =
                static_cast<const clap_plugin_gui_t*> (instance.plugin->get_extension (instance.plugin, CLAP_EXT_GUI));
    }

    ~HostedGui()
    {
        close();
        if (parent != 0)
            x11.destroyWindow (parent);
    }

    // The host's steps for an embedded editor: create, scale, size, parent, show.
    bool open (juce::Point<int> topLeft, double hostScale = 1.0)
    {
        if (gui == nullptr || !gui->create (instance.plugin, CLAP_WINDOW_API_X11, false))
            return false;
        created = true;
        uint32_t width = 0, height = 0;
        if (!gui->set_scale (instance.plugin, hostScale) || !gui->get_size (instance.plugin, &width, &height))
            return false;
        if (parent == 0)
            parent = x11.createWindow ({topLeft.x, topLeft.y, (int)width, (int)height});
        else
            x11.resizeWindow (parent, (int)width, (int)height);
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        return gui->set_parent (instance.plugin, &window) && gui->show (instance.plugin);
    }

    void close()
    {
        if (created)
            gui->destroy (instance.plugin);
        created = false;
    }

    // The host takes a new size for its window as the plug-in adjusts it, and hands it over.
    bool resize (uint32_t width, uint32_t height)
    {
        if (!gui->adjust_size (instance.plugin, &width, &height))
            return false;
        x11.resizeWindow (parent, (int)width, (int)height);
        return gui->set_size (instance.plugin, width, height);
    }

    juce::Rectangle<int> size() const
    {
        uint32_t width = 0, height = 0;
        gui->get_size (instance.plugin, &width, &height);
        return {(int)width, (int)height};
    }

    void runMainLoop() { host.runMainLoop (instance.plugin, 10); }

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
            [this] { runMainLoop(); });
        return problem;
    }

    X11Session& x11;
    TestHost host;
    Instance instance;
    const clap_plugin_gui_t* gui = nullptr;
    XWindowId parent = 0;
    bool created = false;
    juce::Image picture;
};

// The host's side of the pointer tests: it takes the plug-in's parameter events when asked to
// flush, and gives its window the size the plug-in asks for.
class ClapEditorHost final : public EditorHost
{
public:
    explicit ClapEditorHost (HostedGui& gui) : hosted (gui)
    {
        for (const auto& info : hosted.instance.parameterInfos())
            parameters[info.id] = info;
        resizesServed = hosted.host.resizeRequests.size();
    }

    void runLoop (int unservedFd) override
    {
        hosted.host.runMainLoop (hosted.instance.plugin, 10, unservedFd);
        if (hosted.host.flushRequests != flushesServed)
        {
            flushesServed = hosted.host.flushRequests;
            OutputEvents out;
            hosted.instance.params->flush (hosted.instance.plugin, nullptr, &out.list);
            for (const auto& event : out.parameterEvents)
            {
                const auto found = parameters.find (event.id);
                const juce::String name = found != parameters.end() ? found->second.name : "unknown";
                const auto kind = event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? HostEdit::Kind::begin
                                  : event.type == CLAP_EVENT_PARAM_GESTURE_END ? HostEdit::Kind::end
                                                                               : HostEdit::Kind::value;
                edits.push_back (
                    {kind, name, found != parameters.end() ? normalised (found->second, event.value) : 0.0});
            }
        }
        if (hosted.host.resizeRequests.size() != resizesServed)
        {
            resizesServed = hosted.host.resizeRequests.size();
            const auto [width, height] = hosted.host.resizeRequests.back();
            hosted.x11.resizeWindow (hosted.parent, (int)width, (int)height);
        }
    }

    std::vector<int> watchedFds() override { return hosted.host.fds; }
    XWindowId window() const override { return hosted.parent; }
    std::vector<HostEdit> takeEdits() override { return std::exchange (edits, {}); }

    std::map<juce::String, double> values() override
    {
        std::map<juce::String, double> result;
        for (const auto& [id, info] : parameters)
            result[info.name] = normalised (info, hosted.instance.value (id));
        return result;
    }

    double defaultValue (const juce::String& parameter) override
    {
        for (const auto& [id, info] : parameters)
            if (parameter == info.name)
                return normalised (info, info.default_value);
        return -1.0;
    }

    std::unique_ptr<juce::XmlElement> state() override
    {
        const auto bytes = hosted.instance.save();
        return juce::AudioProcessor::getXmlFromBinary (bytes.data(), (int)bytes.size());
    }

    bool loadState (const juce::XmlElement& state) override
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        const auto* bytes = static_cast<const char*> (block.getData());
        return hosted.instance.load (std::vector<char> (bytes, bytes + block.getSize()));
    }

    bool setHostScale (double scale) override
    {
        if (!hosted.gui->set_scale (hosted.instance.plugin, scale))
            return false;
        const auto size = hosted.size();
        hosted.x11.resizeWindow (hosted.parent, size.getWidth(), size.getHeight());
        return true;
    }

    bool resizeWindow (int width, int height) override { return hosted.resize ((uint32_t)width, (uint32_t)height); }

private:
    static double normalised (const clap_param_info_t& info, double plain)
    {
        return info.max_value > info.min_value ? (plain - info.min_value) / (info.max_value - info.min_value) : 0.0;
    }

    HostedGui& hosted;
    std::map<clap_id, clap_param_info_t> parameters;
    std::vector<HostEdit> edits;
    int flushesServed = 0;
    size_t resizesServed = 0;
};
} // namespace

TEST (ClapEditor, OpensEmbeddedAtEveryScale)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    // While one instance lives, the module keeps its decoded panel art for the others.
    HostedGui keeper (module, x11);
    for (double scale : {0.5, 1.0, 1.5, 2.0})
    {
        SCOPED_TRACE (scale);
        storeWindowScale (scale);
        HostedGui hosted (module, x11);
        ASSERT_TRUE (hosted.open ({0, 0}));
        EXPECT_EQ (hosted.size(), editorBoundsAtScale (scale));
        EXPECT_EQ (hosted.waitForPicture (scale), "");
        saveScreenshot (hosted.picture, "clap-scale-" + juce::String (scale));
    }
    storeWindowScale (1.0);
}

TEST (ClapEditor, HostResizesKeepTheAspectRatioAndLimits)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    storeWindowScale (1.0);
    HostedGui hosted (module, x11);
    ASSERT_TRUE (hosted.open ({0, 0}));

    ASSERT_TRUE (hosted.gui->can_resize (hosted.instance.plugin));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE (hosted.gui->get_resize_hints (hosted.instance.plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally);
    EXPECT_TRUE (hints.can_resize_vertically);
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width * 625, hints.aspect_ratio_height * 1200);

    // What the host asks for, and the size the editor takes instead.
    struct Case
    {
        uint32_t width, height, adjustedWidth, adjustedHeight;
    };
    const Case cases[]{{1200, 625, 1200, 625},   {1800, 937, 1800, 937}, {1800, 2000, 1800, 937},
                       {3000, 900, 1729, 900},   {100, 100, 600, 312},   {5000, 5000, 2400, 1250},
                       {2400, 1250, 2400, 1250}, {900, 468, 900, 468}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        uint32_t width = c.width, height = c.height;
        ASSERT_TRUE (hosted.gui->adjust_size (hosted.instance.plugin, &width, &height));
        EXPECT_EQ (width, c.adjustedWidth);
        EXPECT_EQ (height, c.adjustedHeight);
        EXPECT_EQ (hosted.gui->set_size (hosted.instance.plugin, c.width, c.height),
                   c.width == c.adjustedWidth && c.height == c.adjustedHeight);
        EXPECT_EQ (hosted.size(), juce::Rectangle<int> ((int)c.adjustedWidth, (int)c.adjustedHeight));
    }

    // Sizes at the host's scale of 2 are twice the editor's own.
    ASSERT_TRUE (hosted.resize (1200, 625));
    ASSERT_TRUE (hosted.gui->set_scale (hosted.instance.plugin, 2.0));
    EXPECT_EQ (hosted.size(), juce::Rectangle<int> (2400, 1250));
    EXPECT_TRUE (hosted.host.resizeRequests.empty()) << "the host's own changes are not asked back of it";
}

TEST (ClapEditor, TwoInstancesWithBothEditorsOpen)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    storeWindowScale (1.0);
    HostedGui left (module, x11), right (module, x11);
    ASSERT_TRUE (left.open ({0, 0}));
    ASSERT_TRUE (right.open ({1250, 300}));
    EXPECT_EQ (left.waitForPicture (1.0), "");
    EXPECT_EQ (right.waitForPicture (1.0), "");
}

TEST (ClapEditor, FiftyOpenCloseCyclesLeaveNoWindowAndNoThreadBehind)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    storeWindowScale (0.5);
    HostedGui hosted (module, x11);

    // The first opening starts what lives as long as the module (JUCE's own threads and windows).
    ASSERT_TRUE (hosted.open ({0, 0}));
    EXPECT_EQ (hosted.waitForPicture (0.5), "");
    hosted.close();
    hosted.runMainLoop();
    const int threads = countThreads();
    const auto topLevelWindows = x11.children (x11.rootWindow()).size();

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        ASSERT_TRUE (hosted.open ({0, 0})) << cycle;
        EXPECT_TRUE (
            pumpUntil ([&] { return x11.countMappedChildren (hosted.parent) == 1; }, [&] { hosted.runMainLoop(); }))
            << cycle;
        hosted.close();
        hosted.runMainLoop();
    }
    x11.sync();
    EXPECT_EQ (x11.children (hosted.parent).size(), 0u);
    EXPECT_TRUE (pumpUntil ([&] { return x11.children (x11.rootWindow()).size() <= topLevelWindows; },
                            [&] { hosted.runMainLoop(); }))
        << x11.children (x11.rootWindow()).size() << " top-level windows, " << topLevelWindows << " before";
    EXPECT_TRUE (pumpUntil ([&] { return countThreads() <= threads; }, [&] { hosted.runMainLoop(); }))
        << countThreads() << " threads, " << threads << " before";
    storeWindowScale (1.0);
}

TEST (ClapEditor, SettingsFileFollowsAResizeByTheHost)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    storeWindowScale (1.0);
    HostedGui hosted (module, x11);
    ASSERT_TRUE (hosted.open ({0, 0}));
    ASSERT_TRUE (hosted.resize (1800, 937));

    const auto savedScale = []
    {
        strata::SettingsStore store ("NACRE", "Velmora");
        store.loadProductSettings (true);
        return store.getProductDouble ("WindowSize", 0.0);
    };
    EXPECT_TRUE (pumpUntil ([&] { return savedScale() == 1.5; }, [&] { hosted.runMainLoop(); })) << savedScale();
    EXPECT_EQ (hosted.waitForPicture (1.5), "");
}

TEST (ClapEditor, DrawsTheSamePictureOnTheGpu)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    storeWindowScale (1.0);
    storeGpuDrawing (true);
    {
        HostedGui hosted (module, x11);
        ASSERT_TRUE (hosted.open ({0, 0}));
        EXPECT_EQ (hosted.waitForPicture (1.0), "");
        saveScreenshot (hosted.picture, "clap-gpu-scale-1");
    }
    storeGpuDrawing (false);
}

TEST (ClapEditor, DoubleClickOnTheCornerAsksTheHostForFullSize)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    storeWindowScale (1.5);
    HostedGui hosted (module, x11);
    ASSERT_TRUE (hosted.open ({100, 50}));
    ASSERT_EQ (hosted.waitForPicture (1.5), "");

    // The pointer double-clicks the resize corner at the bottom right of the host's window.
    const auto corner = x11.screenBounds (hosted.parent).getBottomRight() - juce::Point<int> (4, 4);
    const auto command = "xdotool mousemove " + juce::String (corner.x) + " " + juce::String (corner.y) +
                         " click --repeat 2 --delay 80 1";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;

    EXPECT_TRUE (pumpUntil ([&] { return !hosted.host.resizeRequests.empty(); }, [&] { hosted.runMainLoop(); }));
    ASSERT_FALSE (hosted.host.resizeRequests.empty());
    EXPECT_EQ (hosted.host.resizeRequests.back(), std::make_pair (1200u, 625u));
    EXPECT_EQ (hosted.size(), juce::Rectangle<int> (1200, 625));
    storeWindowScale (1.0);
}

// The mouse, moved by xdotool, drags the "VCF Frequency" slider of the embedded editor: the host
// sees the gesture begin, the values, and the gesture end, in that order.
TEST (ClapEditor, MouseDragOnAKnobReachesTheHostAsOneGesture)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    storeWindowScale (1.0);
    HostedGui hosted (module, x11);
    ASSERT_TRUE (hosted.open ({0, 0}));
    ASSERT_EQ (hosted.waitForPicture (1.0), "");

    std::vector<uint16_t> seen;
    int flushesServed = hosted.host.flushRequests;
    const auto pumpAndFlush = [&]
    {
        hosted.runMainLoop();
        if (hosted.host.flushRequests != flushesServed)
        {
            flushesServed = hosted.host.flushRequests;
            hosted.instance.out.types.clear();
            hosted.instance.params->flush (hosted.instance.plugin, nullptr, &hosted.instance.out.list);
            seen.insert (seen.end(), hosted.instance.out.types.begin(), hosted.instance.out.types.end());
        }
    };
    const auto xdotool = [&] (const juce::String& arguments)
    {
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start ("xdotool " + arguments));
        EXPECT_TRUE (tool.waitForProcessToFinish (60000));
        for (int i = 0; i < 5; ++i)
            pumpAndFlush();
    };

    // The slider sits at (610, 110), 52 x 120, in the window at the screen's corner.
    xdotool ("mousemove 636 200");
    xdotool ("mousedown 1");
    for (int y : {190, 170, 150, 130})
        xdotool ("mousemove 636 " + juce::String (y));
    xdotool ("mouseup 1");
    pumpUntil ([&] { return !seen.empty() && seen.back() == CLAP_EVENT_PARAM_GESTURE_END; }, pumpAndFlush);

    ASSERT_GE (seen.size(), 3u);
    EXPECT_EQ (seen.front(), CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (seen.back(), CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ (std::count (seen.begin(), seen.end(), CLAP_EVENT_PARAM_GESTURE_BEGIN), 1);
    EXPECT_EQ (std::count (seen.begin(), seen.end(), CLAP_EVENT_PARAM_GESTURE_END), 1);
    EXPECT_GE (std::count (seen.begin(), seen.end(), CLAP_EVENT_PARAM_VALUE), 2) << "values while dragging";
}

// The real pointer on the embedded editor at each of the host's scales, after the host resizes its
// window and after the editor's own size menu: every control takes the press where it is drawn.
TEST (ClapEditor, PointerReachesTheControlsWhereTheyAreDrawnAtEveryScale)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    storeWindowScale (1.0);
    HostedGui hosted (module, x11);
    // Away from the screen's corner, so that the window's place on the screen counts too; opened at
    // the host's scale of 2, as on a HiDPI screen, then scaled while it shows.
    ASSERT_TRUE (hosted.open ({40, 30}, 2.0));
    ClapEditorHost host (hosted);
    PointerSession (x11, host).checkEveryScale();
    storeWindowScale (1.0);
}

// States the host loads while the editor shows (an undo, its preset browser): the padlocks and the
// pedals follow them, and the next lock and pedal drag start from what was loaded.
TEST (ClapEditor, LocksAndEffectsOrderFollowAStateTheHostLoads)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen());
    ClapModule module;
    ASSERT_NE (module.factory, nullptr);
    storeWindowScale (1.0);
    HostedGui hosted (module, x11);
    ASSERT_TRUE (hosted.open ({40, 30}));
    ClapEditorHost host (hosted);
    PointerSession (x11, host).checkStateLoadsAreFollowed();
}
