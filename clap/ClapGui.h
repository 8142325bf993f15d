#pragma once

#include "clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace nacre::clap
{

class ClapPluginInstance;

// The processor's editor embedded in a window of the host (X11, never floating). Sizes at the
// host's side are physical pixels: the editor's own size times the host's scale.
//
// The window JUCE puts into the host's is a plain, unscaled component that holds the editor, and the
// host's scale is a transform of the editor inside it. JUCE finds the component under the mouse
// without undoing a transform of a window's own component (while it paints with it), so a scaled
// editor put straight onto the desktop would take every click at the unscaled place.
class ClapGui final : private juce::ComponentListener
{
public:
    explicit ClapGui (ClapPluginInstance& instance);
    ~ClapGui() override;

    static bool isApiSupported (const char* api, bool isFloating);

    bool create (const char* api, bool isFloating);
    void destroy();
    bool setScale (double scale);
    bool getSize (uint32_t* width, uint32_t* height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints_t* hints) const;
    bool adjustSize (uint32_t* width, uint32_t* height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t* window);
    bool show();
    bool hide();

    // The host timer that drains JUCE's queue while the editor is open, or CLAP_INVALID_ID.
    clap_id pollTimer() const noexcept { return pollTimerId; }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    double platformScale() const;
    double effectiveScale() const;
    void applyScale();
    // Gives the host's window the scaled editor's size.
    void sizeView();
    juce::Point<int> toPhysical (juce::Point<int> logical) const;
    juce::Point<int> toLogical (uint32_t width, uint32_t height) const;
    // The nearest size the editor accepts to a logical size, in logical pixels.
    juce::Point<int> constrain (juce::Point<int> logical) const;

    const clap_host_t* host = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    juce::AudioProcessor& processor;
    // The window inside the host's, and the editor inside it.
    std::unique_ptr<juce::Component> view;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double hostScale = 0.0; // 0 until the host gives one
    bool resizingForHost = false;
    bool hasParent = false;
    clap_id pollTimerId = CLAP_INVALID_ID;

    JUCE_DECLARE_NON_COPYABLE (ClapGui)
};

} // namespace nacre::clap
