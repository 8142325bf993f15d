/*
 * Gives window tests their own connection to the X server: it creates override-redirect windows
 * the way a host would, reads geometry and the window tree back, grabs screen pixels into JUCE
 * images and injects pointer events through XTest. Each X11Session method that changes server
 * state ends in XSync or XFlush, so the server has the request before the test looks again. grab
 * syncs first, so the picture includes earlier drawing. Every method but the destructor uses the
 * display unchecked, so isOpen must hold before any call. The free functions wait on conditions,
 * poll descriptors, count threads, save screenshots, compare colours, store the settings an editor
 * reads, and check an editor picture against its size and sample pixels.
 */
#include "hosts/WindowTestSupport.h"

#include "strata/services/SettingsStore.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace nacre::test
{

namespace
{
::Display* asDisplay (void* display)
{
    // The header keeps the connection as void* so Xlib types stay out of it; every use is cast
    // back here.
    return static_cast<::Display*> (display);
}

// Position of a colour channel in a pixel, from its mask (0x00ff0000 gives 16).
int shiftOf (unsigned long mask)
{
    // Counts trailing zero bits. A zero mask stops at once and gives 0.
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The address at the other end of a socket; empty for one of a socket pair.
std::string peerAddress (int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof (address);
    // An unnamed peer, as with a socket pair, fills in no more than the address family. That case
    // and a failed call both give an empty string, which isConnectionToServer never counts as a
    // match.
    if (::getpeername (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0 || length <= sizeof (sa_family_t))
        return {};
    // The whole raw address, family included, so two peers compare byte for byte.
    return std::string (reinterpret_cast<const char*> (&address), length);
}
} // namespace

// XOpenDisplay with nullptr uses the DISPLAY environment variable and gives null when it cannot
// connect, which isOpen reports.
X11Session::X11Session() : display (XOpenDisplay (nullptr)) {}

X11Session::~X11Session()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

XWindowId X11Session::rootWindow() const
{
    return DefaultRootWindow (asDisplay (display));
}

XWindowId X11Session::createWindow (juce::Rectangle<int> bounds)
{
    auto* d = asDisplay (display);
    const auto screen = DefaultScreen (d);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps a window manager from reparenting, decorating or moving the window,
    // so it stays at the bounds given.
    attributes.override_redirect = True;
    // A black background gives the window a known colour before anything draws into it.
    attributes.background_pixel = BlackPixel (d, screen);
    const auto window = XCreateWindow (d, RootWindow (d, screen), bounds.getX(), bounds.getY(),
                                       (unsigned)bounds.getWidth(), (unsigned)bounds.getHeight(), 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow (d, window);
    // The sync returns only after the server has created and mapped the window, so the caller can
    // query or grab it at once.
    XSync (d, False);
    return window;
}

void X11Session::resizeWindow (XWindowId window, int width, int height)
{
    XResizeWindow (asDisplay (display), window, (unsigned)width, (unsigned)height);
    XSync (asDisplay (display), False);
}

void X11Session::destroyWindow (XWindowId window)
{
    XDestroyWindow (asDisplay (display), window);
    XSync (asDisplay (display), False);
}

juce::Rectangle<int> X11Session::screenBounds (XWindowId window)
{
    auto* d = asDisplay (display);
    XWindowAttributes attributes{};
    // A zero status from the attributes query gives an empty rectangle.
    if (XGetWindowAttributes (d, window, &attributes) == 0)
        return {};
    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes hold a position relative to the parent, so the window's origin is translated
    // into root coordinates instead.
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

std::vector<XWindowId> X11Session::children (XWindowId window)
{
    ::Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<XWindowId> result;
    // A successful query may still return a null list when there are no children; the list is
    // freed only when present.
    if (XQueryTree (asDisplay (display), window, &root, &parent, &list, &count) != 0 && list != nullptr)
    {
        result.assign (list, list + count);
        XFree (list);
    }
    return result;
}

int X11Session::countMappedChildren (XWindowId window)
{
    int mapped = 0;
    for (auto child : children (window))
    {
        XWindowAttributes attributes{};
        // Both viewable and unviewable states count, so a mapped child under an unmapped ancestor
        // is still counted.
        if (XGetWindowAttributes (asDisplay (display), child, &attributes) != 0 && attributes.map_state != IsUnmapped)
            ++mapped;
    }
    return mapped;
}

juce::Image X11Session::grab (XWindowId window)
{
    // The zero-origin bounds cover the whole window in its own coordinates.
    return grab (window, screenBounds (window).withZeroOrigin());
}

juce::Image X11Session::grab (XWindowId window, juce::Rectangle<int> area)
{
    auto* d = asDisplay (display);
    // Syncing first makes the server finish earlier drawing requests before the pixels are read.
    XSync (d, False);
    const auto windowBounds = screenBounds (window);
    // The area is window-relative, moved to the screen and clipped to the window. For a window at
    // (200, 50) sized 80 x 80, area (10, 10, 100, 100) becomes (210, 60, 100, 100) and is clipped
    // to (210, 60, 70, 70).
    const auto bounds = (area + windowBounds.getPosition()).getIntersection (windowBounds);
    if (bounds.isEmpty())
        return {};

    // The root window holds what the screen shows, children and all.
    auto* pixels = XGetImage (d, DefaultRootWindow (d), bounds.getX(), bounds.getY(), (unsigned)bounds.getWidth(),
                              (unsigned)bounds.getHeight(), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};

    // Each channel is masked and shifted down to its low bits. With a red mask of 0x00ff0000,
    // pixel 0x00336699 gives red 0x33.
    const int redShift = shiftOf (pixels->red_mask), greenShift = shiftOf (pixels->green_mask),
              blueShift = shiftOf (pixels->blue_mask);
    juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
    {
        // The bitmap data is scoped so it is released before the image is returned.
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (pixels, x, y);
                out.setPixelColour (x, y,
                                    juce::Colour ((juce::uint8) ((pixel & pixels->red_mask) >> redShift),
                                                  (juce::uint8) ((pixel & pixels->green_mask) >> greenShift),
                                                  (juce::uint8) ((pixel & pixels->blue_mask) >> blueShift)));
            }
    }
    XDestroyImage (pixels);
    return image;
}

void X11Session::movePointer (juce::Point<int> onScreen)
{
    // Screen -1 moves the pointer on its current screen. XFlush sends the event without waiting
    // for a reply.
    XTestFakeMotionEvent (asDisplay (display), -1, onScreen.x, onScreen.y, CurrentTime);
    XFlush (asDisplay (display));
}

void X11Session::pressButton (int button)
{
    XTestFakeButtonEvent (asDisplay (display), (unsigned)button, True, CurrentTime);
    XFlush (asDisplay (display));
}

void X11Session::releaseButton (int button)
{
    XTestFakeButtonEvent (asDisplay (display), (unsigned)button, False, CurrentTime);
    XFlush (asDisplay (display));
}

void X11Session::focusFollowsPointer()
{
    // PointerRoot makes the focus follow the pointer, and the focus reverts to the same state if
    // its window goes away.
    XSetInputFocus (asDisplay (display), PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync (asDisplay (display), False);
}

void X11Session::sync()
{
    XSync (asDisplay (display), False);
}

bool X11Session::isConnectionToServer (int fd) const
{
    // ConnectionNumber is this session's own socket, so its peer is the X server. A matching peer
    // on another descriptor means that descriptor reaches the same server.
    const auto server = peerAddress (ConnectionNumber (asDisplay (display)));
    return !server.empty() && peerAddress (fd) == server;
}

//==============================================================================
bool pumpUntil (const std::function<bool()>& condition, const std::function<void()>& pump, int timeoutMs)
{
    // The deadline is in milliseconds on JUCE's millisecond counter.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        pump();
    }
    return true;
}

bool isReadable (int fd)
{
    // A zero timeout makes poll return at once instead of blocking.
    pollfd watched{fd, POLLIN, 0};
    return ::poll (&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

int countThreads()
{
    // Each thread has its own directory under /proc/self/task, so counting subdirectories counts
    // threads.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    // The folder comes from a compile-time macro and is created if missing.
    const juce::File folder (NACRE_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // JUCE's FileOutputStream writes after any existing content, so the old file is deleted first
    // to avoid appending to a previous PNG.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

bool sameColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int)a.getRed() - (int)b.getRed()) <= tolerance &&
           std::abs ((int)a.getGreen() - (int)b.getGreen()) <= tolerance &&
           std::abs ((int)a.getBlue() - (int)b.getBlue()) <= tolerance;
}

void storeWindowScale (double scale)
{
    strata::SettingsStore store ("NACRE", "Velmora");
    store.loadProductSettings (true);
    store.setProductDouble ("WindowSize", scale, true);
}

void storeGpuDrawing (bool on)
{
    strata::SettingsStore store ("NACRE", "Velmora");
    store.loadGlobalSettings (true);
    store.setGlobalInt ("VL-AccelerateGUI", on ? 1 : 0, true);
}

juce::Rectangle<int> editorBoundsAtScale (double scale)
{
    // Each side is truncated: at 0.75 the size is 900 x 468, because 625 × 0.75 is 468.75.
    return {(int)(1200 * scale), (int)(625 * scale)};
}

bool isEditorSizeAtScale (juce::Rectangle<int> bounds, double scale)
{
    const auto expected = editorBoundsAtScale (scale);
    // The height may also be one more than truncated. At 0.5 both 600 x 312 and 600 x 313 pass.
    return bounds.getWidth() == expected.getWidth() &&
           (bounds.getHeight() == expected.getHeight() || bounds.getHeight() == expected.getHeight() + 1);
}

juce::String checkEditorPicture (const juce::Image& picture, double scale)
{
    // An empty result means the picture passed; any other string names the first mismatch.
    if (!picture.isValid())
        return "no picture";
    if (!isEditorSizeAtScale (picture.getBounds(), scale))
        return "size " + picture.getBounds().toString();

    // What the panel art shows at points of the editor's own 1200 x 625 layout: the wooden cheeks
    // left and right, the dark top bar, and the panel between the cheeks.
    const auto isWood = [] (juce::Colour c) { return c.getRed() > c.getBlue() + 20 && c.getRed() > 0x28; };
    const auto isTopBar = [] (juce::Colour c) {
        return c.getRed() < 0x30 && c.getGreen() < 0x30 && c.getBlue() < 0x30 &&
               std::abs (c.getRed() - c.getBlue()) < 10;
    };
    // Panel pixels are dark and must not be wood-coloured, so this check fails when a cheek shows
    // where the panel should be.
    const auto isPanel = [&] (juce::Colour c) { return !isWood (c) && c.getRed() < 0x50; };
    struct Point
    {
        int x, y;
        const char* what;
        std::function<bool (juce::Colour)> matches;
    };
    const Point points[]{{18, 400, "left cheek", isWood}, {1181, 400, "right cheek", isWood},
                         {18, 150, "left cheek", isWood}, {300, 22, "top bar", isTopBar},
                         {1000, 20, "top bar", isTopBar}, {1150, 400, "panel", isPanel},
                         {60, 300, "panel", isPanel}};
    for (const auto& point : points)
    {
        // Layout points are scaled into picture pixels. At 0.5 the right-cheek point (1181, 400)
        // is read at (590, 200).
        const auto seen = picture.getPixelAt ((int)(point.x * scale), (int)(point.y * scale));
        if (!point.matches (seen))
            return juce::String (point.what) + " at " + juce::String (point.x) + ", " + juce::String (point.y) + ": " +
                   seen.toDisplayString (false);
    }
    return {};
}

} // namespace nacre::test
