#pragma once

// What the window tests need of the X server beyond JUCE: a host's own windows, screenshots and
// a look at which windows exist. Xlib stays inside the .cpp, so its macros never meet JUCE's names.
#include <functional>
#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace nacre::test
{

using XWindowId = unsigned long;

// A connection of the test's own to the X server named by DISPLAY.
class X11Session
{
public:
    X11Session();
    ~X11Session();

    bool isOpen() const noexcept { return display != nullptr; }
    XWindowId rootWindow() const;

    // A mapped, undecorated top-level window, as a host makes for a plug-in's editor.
    XWindowId createWindow (juce::Rectangle<int> bounds);
    void resizeWindow (XWindowId window, int width, int height);
    void destroyWindow (XWindowId window);

    // The window's size, and its place on the screen.
    juce::Rectangle<int> screenBounds (XWindowId window);
    std::vector<XWindowId> children (XWindowId window);
    // The windows that are mapped (shown) among the window's children.
    int countMappedChildren (XWindowId window);

    // What the screen shows of the window, its children included; or of an area of it.
    juce::Image grab (XWindowId window);
    juce::Image grab (XWindowId window, juce::Rectangle<int> area);

    // The pointer as a user moves it (XTest): a place on the screen, a button (1 left, 3 right,
    // 4 and 5 the wheel) pressed or released. The events are sent at once, in order.
    void movePointer (juce::Point<int> onScreen);
    void pressButton (int button);
    void releaseButton (int button);
    // The keyboard focus goes to whichever window the pointer is in.
    void focusFollowsPointer();

    void sync();

    // Whether the file descriptor is a connection to the same X server (a plug-in's own, say).
    bool isConnectionToServer (int fd) const;

private:
    void* display = nullptr;
};

// Calls pump until the condition holds or about the given time has passed; the condition's last answer.
bool pumpUntil (const std::function<bool()>& condition, const std::function<void()>& pump, int timeoutMs = 20000);

// Whether something waits to be read on the file descriptor.
bool isReadable (int fd);

// Threads of this process (each has an entry in /proc/self/task).
int countThreads();

// Writes a screenshot as a PNG into the build tree's screenshot folder, for people to look at.
void saveScreenshot (const juce::Image& image, const juce::String& name);

// True when the two colours differ by at most the tolerance in each of red, green and blue.
bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 3);

// Stores the window scale that the next processor made reads from the product settings.
void storeWindowScale (double scale);

// Stores the maker-wide preference for GPU drawing that the next editor opened reads.
void storeGpuDrawing (bool on);

// The editor's size at a scale: 1200 x 625 times the scale, each side truncated.
juce::Rectangle<int> editorBoundsAtScale (double scale);

// Whether a size is the editor's at the scale. The editor opens with both sides truncated; a host
// that resizes it through JUCE's constrainer gets the height rounded instead (600 x 313 at 0.5).
bool isEditorSizeAtScale (juce::Rectangle<int> bounds, double scale);

// Whether a screenshot shows the editor at the scale: its size and chosen pixels. Says what differs.
juce::String checkEditorPicture (const juce::Image& picture, double scale);

} // namespace nacre::test
