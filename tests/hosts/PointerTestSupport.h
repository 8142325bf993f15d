#pragma once

// The real pointer (XTest) on the editor inside a host's window: presses, drags, clicks, the wheel
// and menu choices where the editor draws them at the scale the host shows it, checked against what
// the host hears of the parameters and what the screen shows. Shared by the CLAP and VST3 hosts.
#include "hosts/WindowTestSupport.h"

#include <array>
#include <juce_core/juce_core.h>
#include <map>
#include <memory>
#include <vector>

namespace nacre::test
{

// A parameter edit as the host heard of it: gesture begin, a value (normalised), gesture end.
struct HostEdit
{
    enum class Kind
    {
        begin,
        value,
        end
    };
    Kind kind;
    juce::String parameter;
    double value = 0.0;
};

// What the pointer tests need of a host that shows the editor in a window of its own.
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    // One turn of the host's main loop; the edits the plug-in reported meanwhile are collected. A
    // file descriptor to leave unserved (-1 for none) is left as by a loop whose poll has not yet
    // seen it readable.
    virtual void runLoop (int unservedFd) = 0;
    // The file descriptors the plug-in asked the host to watch.
    virtual std::vector<int> watchedFds() = 0;
    virtual XWindowId window() const = 0;
    // The edits collected since the last call.
    virtual std::vector<HostEdit> takeEdits() = 0;
    // The plug-in's own parameters by name, normalised, as the host reads them.
    virtual std::map<juce::String, double> values() = 0;
    virtual double defaultValue (const juce::String& parameter) = 0;
    // The plug-in's state as the host stores it.
    virtual std::unique_ptr<juce::XmlElement> state() = 0;
    // The host restores a state, as an undo or its preset browser does, on its main thread.
    virtual bool loadState (const juce::XmlElement& state) = 0;
    // The host's scale for the editor; its window takes the size the plug-in then has.
    virtual bool setHostScale (double scale) = 0;
    // The host's own resize of its window, to a size the plug-in accepts.
    virtual bool resizeWindow (int width, int height) = 0;
};

// Drives the pointer over one open editor. `scale` is the editor's size on the screen against its
// own 1200 x 625 layout: the host's scale times the editor's own.
class PointerSession
{
public:
    PointerSession (X11Session& x11, EditorHost& host);

    // The whole tour in one window: the host's scales 2, 1, 1.5 and 0.5 (at 2 also the wheel, the
    // double-click and a lock menu), a resize by the host (the editor's own scale 1.5) and the
    // editor's size menu at the host's scale of 2 (75 %, so 1.5 on the screen), each with every
    // control of the table.
    void checkEveryScale();
    // At the host's scale of 1: states the host loads while the window shows bring their locks to the
    // padlocks and their effects order to the pedals; a lock chosen from a menu then adds to the
    // loaded locks, and a pedal dragged one slot moves within the loaded order.
    void checkStateLoadsAreFollowed();

private:
    // Every control of the table (a fader, a knob, a button, a box and a page tab), each pressed,
    // dragged or chosen where it is drawn.
    void checkControls();
    // The wheel over the fader moves it, one gesture per turn.
    void checkWheel();
    // A drag on the fader ends even when the plug-in's own round trip to the X server (a timer
    // asking where the pointer is) reads the release before the host's loop sees it arrive.
    void checkReleaseReadAhead();
    // A double-click on the fader sets it back to its default.
    void checkDoubleClickReset();
    // A button's lock menu opens at the pointer and its "Lock" item locks the button's parameter.
    void checkLockMenu();
    // The host's state with other locks, effects order and page, loaded by the host.
    void loadState (const juce::String& lockedNames, const std::array<int, 4>& order, int page);
    // Drags the pedal standing in a slot to the next slot on the right with the real pointer.
    void dragPedalOneSlotRight (int slot);
    // Options menu, "Window Size", and the item of the given row (0: 75%, 1: 100%, 2: 125%).
    void chooseWindowSize (int row);

    void setScale (double newScale) { scale = newScale; }
    // Runs the host's loop until the window has the size, or shows the editor at the scale.
    bool waitForWindowSize (juce::Rectangle<int> size);
    juce::String waitForPicture (double pictureScale);

    juce::Point<int> toScreen (juce::Point<float> logical) const;
    juce::Rectangle<int> toWindowArea (juce::Rectangle<int> logical) const;
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000);
    void pumpTurns (int turns, int unservedFd = -1);
    // Runs the host's loop without serving the plug-in's connection to the X server until what
    // waits there has been read by the plug-in itself; false if it never is.
    bool runUntilPluginReadsItsConnection();
    void movePointer (juce::Point<int> onScreen);
    void click (juce::Point<int> onScreen, int button = 1);
    // What the window shows now, of an area or whole.
    juce::Image grab (juce::Rectangle<int> area);
    juce::Image grabAll();
    // Runs the loop until the area shows something else than the picture did.
    bool waitForChange (juce::Rectangle<int> area, const juce::Image& before);
    // Runs the loop until a menu shows that the picture did not (outside an area to ignore); its
    // bounds in the window.
    juce::Rectangle<int> waitForMenu (const juce::Image& before, juce::Rectangle<int> ignored = {});
    // Moves the pointer onto a row of a menu, checks that the row is drawn highlighted there, clicks.
    void chooseMenuRow (juce::Rectangle<int> menu, float rowTop, float rowHeight, const juce::String& what);
    // Runs the loop until the host has heard a gesture end, or any edit when none is expected.
    std::vector<HostEdit> collectGesture (const juce::String& parameter);

    // With the release read ahead, it comes while the plug-in's display is left unserved and only
    // after everything the drag set off has settled.
    void checkDrag (const juce::String& parameter, juce::Rectangle<int> bounds, bool releaseReadAhead = false);
    void checkClick (const juce::String& parameter, juce::Rectangle<int> bounds);
    void checkListChoice (const juce::String& parameter, int boxNumber);
    void checkPageTab();

    X11Session& x11;
    EditorHost& host;
    double scale = 1.0;
    std::vector<HostEdit> edits;
    juce::uint32 menuFoundAt = 0;
};

} // namespace nacre::test
