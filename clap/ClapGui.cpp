// The gui extension: the processor's editor embedded into a window of the host.
#include "clap/ClapGui.h"

#include "clap/ClapExtensions.h"

#include <cmath>
#include <cstring>

namespace nacre::clap
{

namespace
{
// While the editor is open the host's timer also drains JUCE's queue, so window events that Xlib
// has already buffered (and that no longer wake the display's file descriptor) are not left waiting.
constexpr uint32_t pollPeriodMs = 15;

// Every call of the extension comes from the host's main thread; anything else is refused.
ClapGui* guiOf (const clap_plugin_t* plugin)
{
    auto* instance = ClapPluginInstance::from (plugin);
    if (instance == nullptr || !instance->isMainThread())
        return nullptr;
    return instance->gui();
}

bool guiIsApiSupported (const clap_plugin_t* plugin, const char* api, bool isFloating)
{
    return guiOf (plugin) != nullptr && ClapGui::isApiSupported (api, isFloating);
}

bool guiGetPreferredApi (const clap_plugin_t* plugin, const char** api, bool* isFloating)
{
    if (guiOf (plugin) == nullptr || api == nullptr || isFloating == nullptr)
        return false;
    *api = CLAP_WINDOW_API_X11;
    *isFloating = false;
    return true;
}

bool guiCreate (const clap_plugin_t* plugin, const char* api, bool isFloating)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->create (api, isFloating);
}

void guiDestroy (const clap_plugin_t* plugin)
{
    if (auto* gui = guiOf (plugin))
        gui->destroy();
}

bool guiSetScale (const clap_plugin_t* plugin, double scale)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->setScale (scale);
}

bool guiGetSize (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->getSize (width, height);
}

bool guiCanResize (const clap_plugin_t* plugin)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->canResize();
}

bool guiGetResizeHints (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->getResizeHints (hints);
}

bool guiAdjustSize (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->adjustSize (width, height);
}

bool guiSetSize (const clap_plugin_t* plugin, uint32_t width, uint32_t height)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->setSize (width, height);
}

bool guiSetParent (const clap_plugin_t* plugin, const clap_window_t* window)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->setParent (window);
}

// Floating windows are not offered, so there is never a transient parent or a title to take.
bool guiSetTransient (const clap_plugin_t*, const clap_window_t*)
{
    return false;
}

void guiSuggestTitle (const clap_plugin_t*, const char*) {}

bool guiShow (const clap_plugin_t* plugin)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->show();
}

bool guiHide (const clap_plugin_t* plugin)
{
    auto* gui = guiOf (plugin);
    return gui != nullptr && gui->hide();
}

} // namespace

const clap_plugin_gui_t guiExtension{
    guiIsApiSupported, guiGetPreferredApi, guiCreate,         guiDestroy,    guiSetScale,
    guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
    guiSetParent,      guiSetTransient,    guiSuggestTitle,   guiShow,       guiHide};

namespace
{
// Sizes a host may ask for are kept well inside what X11 and JUCE can take.
constexpr uint32_t largestSide = 16384;

class HostView final : public juce::Component
{
public:
    HostView() { setOpaque (true); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

//==============================================================================
ClapGui::ClapGui (ClapPluginInstance& instance) : host (instance.getHost()), processor (*instance.getProcessor())
{
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostTimers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
}

ClapGui::~ClapGui()
{
    destroy();
}

bool ClapGui::isApiSupported (const char* api, bool isFloating)
{
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && !isFloating;
}

bool ClapGui::create (const char* api, bool isFloating)
{
    // One editor per processor: one that something else still holds is not taken over.
    if (editor != nullptr || !isApiSupported (api, isFloating) || !processor.hasEditor() ||
        processor.getActiveEditor() != nullptr)
        return false;

    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;

    editor->setOpaque (true);
    view = std::make_unique<HostView>();
    view->addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);
    editor->addComponentListener (this);
    applyScale();

    if (hostTimers != nullptr && hostTimers->register_timer != nullptr && hostTimers->unregister_timer != nullptr)
    {
        clap_id timer = CLAP_INVALID_ID;
        if (hostTimers->register_timer (host, pollPeriodMs, &timer))
            pollTimerId = timer;
    }
    return true;
}

void ClapGui::destroy()
{
    if (pollTimerId != CLAP_INVALID_ID)
    {
        hostTimers->unregister_timer (host, pollTimerId);
        pollTimerId = CLAP_INVALID_ID;
    }

    if (editor == nullptr)
        return;

    editor->removeComponentListener (this);
    view->setVisible (false);
    if (view->isOnDesktop())
        view->removeFromDesktop();
    // The editor tells the processor itself that it is going.
    editor.reset();
    view.reset();
    hasParent = false;
}

double ClapGui::platformScale() const
{
    if (editor != nullptr)
        if (auto* peer = editor->getPeer())
            if (peer->getPlatformScaleFactor() > 0.0)
                return peer->getPlatformScaleFactor();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        if (display->scale > 0.0)
            return display->scale;
    return 1.0;
}

double ClapGui::effectiveScale() const
{
    return hostScale > 0.0 ? hostScale : platformScale();
}

void ClapGui::applyScale()
{
    // JUCE already scales a window by its display's factor; the editor's transform adds the rest.
    if (editor == nullptr)
        return;
    editor->setScaleFactor ((float)(effectiveScale() / platformScale()));
    sizeView();
}

void ClapGui::sizeView()
{
    // The host's size for the editor, so the two windows agree to the pixel.
    const auto physical = toPhysical ({editor->getWidth(), editor->getHeight()});
    const auto platform = platformScale();
    view->setSize (juce::roundToInt (physical.x / platform), juce::roundToInt (physical.y / platform));
}

bool ClapGui::setScale (double scale)
{
    if (!std::isfinite (scale) || scale < 0.25 || scale > 8.0)
        return false;
    hostScale = scale;
    applyScale();
    return true;
}

juce::Point<int> ClapGui::toPhysical (juce::Point<int> logical) const
{
    const auto scale = effectiveScale();
    return {juce::roundToInt (logical.x * scale), juce::roundToInt (logical.y * scale)};
}

juce::Point<int> ClapGui::toLogical (uint32_t width, uint32_t height) const
{
    const auto scale = effectiveScale();
    return {juce::roundToInt (std::min (width, largestSide) / scale),
            juce::roundToInt (std::min (height, largestSide) / scale)};
}

bool ClapGui::getSize (uint32_t* width, uint32_t* height) const
{
    if (editor == nullptr || width == nullptr || height == nullptr)
        return false;
    const auto size = toPhysical ({editor->getWidth(), editor->getHeight()});
    *width = (uint32_t)size.x;
    *height = (uint32_t)size.y;
    return true;
}

bool ClapGui::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

bool ClapGui::getResizeHints (clap_gui_resize_hints_t* hints) const
{
    if (!canResize() || hints == nullptr)
        return false;

    const auto* constrainer = editor->getConstrainer();
    const auto ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = ratio > 0.0;
    hints->aspect_ratio_width = 0;
    hints->aspect_ratio_height = 0;
    if (ratio > 0.0)
    {
        // The ratio as the smallest whole numbers that state it (48 x 25 for 1.92).
        uint32_t height = 1;
        while (height < 10000 && std::abs (ratio * height - std::round (ratio * height)) > 1e-6)
            ++height;
        hints->aspect_ratio_width = (uint32_t)std::llround (ratio * height);
        hints->aspect_ratio_height = height;
    }
    return true;
}

juce::Point<int> ClapGui::constrain (juce::Point<int> logical) const
{
    const auto* constrainer = editor->getConstrainer();
    if (constrainer == nullptr)
        return logical;

    const int minW = constrainer->getMinimumWidth(), maxW = constrainer->getMaximumWidth();
    const int minH = constrainer->getMinimumHeight(), maxH = constrainer->getMaximumHeight();
    const auto ratio = constrainer->getFixedAspectRatio();
    if (ratio <= 0.0)
        return {juce::jlimit (minW, maxW, logical.x), juce::jlimit (minH, maxH, logical.y)};

    // The editor's sizes are a width and the height it gives, truncated (1800 x 937 at 1.5); the
    // largest of them that fits into the size asked for.
    const int widestForHeight = (int)std::ceil (ratio * (logical.y + 1) - 1e-9) - 1;
    const int width = juce::jlimit (minW, maxW, std::min (logical.x, widestForHeight));
    return {width, juce::jlimit (minH, maxH, (int)(width / ratio))};
}

bool ClapGui::adjustSize (uint32_t* width, uint32_t* height) const
{
    if (!canResize() || width == nullptr || height == nullptr)
        return false;
    const auto size = toPhysical (constrain (toLogical (*width, *height)));
    *width = (uint32_t)size.x;
    *height = (uint32_t)size.y;
    return true;
}

bool ClapGui::setSize (uint32_t width, uint32_t height)
{
    if (!canResize())
        return false;

    const auto logical = constrain (toLogical (width, height));
    {
        const juce::ScopedValueSetter<bool> forHost (resizingForHost, true);
        editor->setSize (logical.x, logical.y);
    }
    const auto physical = toPhysical (logical);
    return (uint32_t)physical.x == width && (uint32_t)physical.y == height;
}

bool ClapGui::setParent (const clap_window_t* window)
{
    if (editor == nullptr || window == nullptr || window->api == nullptr ||
        std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;

    view->setVisible (false);
    if (view->isOnDesktop())
        view->removeFromDesktop();
    view->addToDesktop (0, (void*)(juce::pointer_sized_uint)window->x11);
    view->setTopLeftPosition (0, 0);
    hasParent = true;
    // The display's factor is known only once the window exists.
    applyScale();
    return true;
}

bool ClapGui::show()
{
    if (editor == nullptr || !hasParent)
        return false;
    view->setVisible (true);
    return true;
}

bool ClapGui::hide()
{
    if (editor == nullptr)
        return false;
    view->setVisible (false);
    return true;
}

void ClapGui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (!wasResized)
        return;
    sizeView();
    // A size the editor took by itself (its corner, a window-size command) is asked of the host.
    if (resizingForHost || hostGui == nullptr || hostGui->request_resize == nullptr)
        return;
    const auto physical = toPhysical ({editor->getWidth(), editor->getHeight()});
    hostGui->request_resize (host, (uint32_t)physical.x, (uint32_t)physical.y);
}

} // namespace nacre::clap
