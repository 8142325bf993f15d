/*
 * Drives a plug-in editor window through the X server with a real pointer, then checks what the
 * host heard and what the screen shows. PointerSession turns logical panel coordinates into screen
 * pixels with its scale, moves and clicks through x11, and runs the host's loop turn by turn,
 * gathering each turn's host edits into `edits`. Each check clears `edits`, performs a gesture,
 * gathers edits until the parameter's gesture ends, then compares host values before and after and
 * waits for the control's pixels to change. Menus are found as new menu-background pixels between
 * a grab before and after, and their rows are chosen by offsets from the found top.
 * checkEveryScale runs the checks at several host scales and sizes, calling setScale after each
 * change so that toScreen and toWindowArea match the window.
 */
#include "hosts/PointerTestSupport.h"

#include "editor/ControlTable.h"
#include "editor/RoutingWindow.h"

#include <climits>
#include <gtest/gtest.h>

namespace nacre::test
{

namespace
{
// The menus draw a light background with a 1-pixel outline and 2 pixels of border inside it; the
// item under the pointer is drawn a little darker.
const juce::Colour menuBackground (0xffd2d2d2);
// chooseMenuRow counts pixels near this colour to tell a highlighted row from the plain menu
// background.
const juce::Colour menuHighlight = menuBackground.darker (0.06f);
// Row offsets are measured from the menu's outer top, so the first row starts this many logical
// pixels below it.
constexpr float menuBorder = 2.0f;
// "Lock" is the lock menu's first row, so checkLockMenu chooses the row whose top is menuBorder
// and whose height is this.
constexpr float lockMenuRowHeight = 24.0f;
// The options menu's items (21 pixels, the menu font's height of 16 times 1.3) and separators (10)
// above its "Window Size" item, which opens the sizes, one item each.
constexpr float optionsRowHeight = 21.0f;
// Nine items of 21 and four separators of 10 add up to 229; with menuBorder the "Window Size" row
// starts 231 logical pixels below the menu top, and its centre lies at 241.5.
constexpr float optionsRowsAboveWindowSize[]{21, 10, 21, 10, 21, 21, 10, 21, 21, 10, 21, 21, 21};
// The options button of the top bar.
const juce::Rectangle<int> optionsButton (1135, 12, 20, 20);

// Only the background finds a menu: a knob's value bubble is nearly as light as a highlighted row.
bool isMenuColour (juce::Colour c)
{
    // The tight tolerance of 2 leaves out the highlight colour as well, so only the plain
    // background marks where a menu is.
    return sameColour (c, menuBackground, 2);
}

// An unknown kind and number give an empty rectangle, not a failure.
juce::Rectangle<int> boundsOf (panel::Kind kind, int number)
{
    const auto* row = panel::findControl (kind, number);
    return row != nullptr ? juce::Rectangle<int> (row->bounds.x, row->bounds.y, row->bounds.w, row->bounds.h)
                          : juce::Rectangle<int>();
}

// The items of a box, separators left out.
int itemCount (panel::Kind kind, int number)
{
    const auto* row = panel::findControl (kind, number);
    if (row == nullptr || row->items == nullptr)
        return 0;
    // Each "|" splits off one token, and a separator shows up as an empty token between two bars:
    // "A|B||C" gives four tokens, and after removing the empty one three items remain.
    auto items = juce::StringArray::fromTokens (row->items, "|", "");
    items.removeEmptyStrings();
    return items.size();
}

int countChangedPixels (const juce::Image& a, const juce::Image& b)
{
    // Invalid pictures or pictures of different sizes return INT_MAX, so a size change reads as
    // everything changed: "at least 8" is then met, while "exactly 0" and "below a share" are not.
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
        return INT_MAX;
    int changed = 0;
    // A pixel counts only when it differs by more than 24 from its partner, so small anti-aliasing
    // shifts between grabs are ignored.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (!sameColour (a.getPixelAt (x, y), b.getPixelAt (x, y), 24))
                ++changed;
    return changed;
}

// Where the picture shows menu background that the one before did not, outside an area to ignore.
juce::Rectangle<int> newMenuArea (const juce::Image& now, const juce::Image& before, juce::Rectangle<int> ignored)
{
    // While the window changes size the two grabs cannot be compared pixel by pixel, so no menu is
    // reported.
    if (now.getBounds() != before.getBounds())
        return {};
    // The bounds start inverted, so that right staying at -1 afterwards means no pixel qualified.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < now.getHeight(); ++y)
        for (int x = 0; x < now.getWidth(); ++x)
        {
            const auto colour = now.getPixelAt (x, y);
            // A pixel counts when it is menu grey, lies outside the ignored area, and differs by
            // more than 8 from the earlier grab; grey that was already on screen before the menu
            // opened is therefore left out.
            if (isMenuColour (colour) && !ignored.contains (x, y) && !sameColour (colour, before.getPixelAt (x, y), 8))
            {
                left = std::min (left, x);
                top = std::min (top, y);
                right = std::max (right, x);
                bottom = std::max (bottom, y);
            }
        }
    // The right and bottom edges are exclusive, hence the +1: qualifying pixels in columns 10 to
    // 49 give a width of 40.
    return right < 0 ? juce::Rectangle<int>()
                     : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// Produces text such as "begin X; value X 0.5100; end X", with values shown to four decimals, for
// failure messages.
juce::String describe (const std::vector<HostEdit>& edits)
{
    juce::StringArray lines;
    for (const auto& edit : edits)
        lines.add ((edit.kind == HostEdit::Kind::begin ? "begin "
                    : edit.kind == HostEdit::Kind::end ? "end "
                                                       : "value ") +
                   edit.parameter + (edit.kind == HostEdit::Kind::value ? " " + juce::String (edit.value, 4) : ""));
    // An empty list prints "no edits", so a message never ends in nothing.
    return lines.isEmpty() ? juce::String ("no edits") : lines.joinIntoString ("; ");
}

// Keeps only value edits, in the order the host heard them, dropping begin and end markers.
std::vector<double> valuesIn (const std::vector<HostEdit>& edits)
{
    std::vector<double> values;
    for (const auto& edit : edits)
        if (edit.kind == HostEdit::Kind::value)
            values.push_back (edit.value);
    return values;
}

// One gesture on the parameter and nothing else: begin, at least the given number of values, end.
void expectOneGesture (const std::vector<HostEdit>& edits, const juce::String& parameter, size_t minimumValues)
{
    const auto text = describe (edits);
    int begins = 0, ends = 0;
    for (const auto& edit : edits)
    {
        // Each edit is checked on its own, so a failure prints the stray edit together with the
        // whole sequence.
        EXPECT_EQ (edit.parameter, parameter) << "an edit of another parameter: " << text;
        begins += edit.kind == HostEdit::Kind::begin ? 1 : 0;
        ends += edit.kind == HostEdit::Kind::end ? 1 : 0;
    }
    // This assertion returns before front() and back() are read, so an empty list stops here
    // rather than reading past its end.
    ASSERT_FALSE (edits.empty()) << "the host heard nothing";
    EXPECT_EQ (begins, 1) << text;
    EXPECT_EQ (ends, 1) << text;
    EXPECT_EQ (edits.front().kind, HostEdit::Kind::begin) << text;
    EXPECT_EQ (edits.back().kind, HostEdit::Kind::end) << text;
    // Besides exactly one begin first and one end last, the gesture must hold at least
    // minimumValues value edits.
    EXPECT_GE (valuesIn (edits).size(), minimumValues) << text;
}

juce::StringArray lockedNamesIn (const juce::XmlElement* state)
{
    // Locked parameter names are kept in the state's "ParameterLock" attribute separated by "|"; a
    // null state counts as nothing locked.
    return juce::StringArray::fromTokens (state != nullptr ? state->getStringAttribute ("ParameterLock") : "", "|", "");
}

std::array<int, 4> orderIn (const juce::XmlElement* state)
{
    // Slots missing from the state, or every slot when the state is null, stay -1, which no valid
    // order holds.
    std::array<int, 4> order{-1, -1, -1, -1};
    for (int position = 0; state != nullptr && position < 4; ++position)
        order[(size_t)position] = state->getIntAttribute ("Module" + juce::String (position), -1);
    return order;
}

juce::String describe (const std::array<int, 4>& order)
{
    // Four slot numbers separated by spaces, such as "2 3 0 1", for failure messages.
    return juce::String (order[0]) + " " + juce::String (order[1]) + " " + juce::String (order[2]) + " " +
           juce::String (order[3]);
}

void expectOthersUnchanged (const std::map<juce::String, double>& before, const std::map<juce::String, double>& after,
                            const juce::String& parameter)
{
    // Only names present in both maps are compared, within 1e-6; the parameter under test is
    // skipped because it is meant to move.
    for (const auto& [name, value] : before)
    {
        if (name != parameter && after.count (name) == 1)
        {
            EXPECT_NEAR (after.at (name), value, 1e-6) << name << " moved too";
        }
    }
}
} // namespace

// The session keeps references to the X session and the host, so both must outlive it.
PointerSession::PointerSession (X11Session& session, EditorHost& editorHost) : x11 (session), host (editorHost)
{
    // The keyboard focus follows the pointer, as on a fresh server: a window that another test
    // focused and closed may have left it elsewhere.
    x11.focusFollowsPointer();
}

// The logical point is scaled, rounded and offset by the window's screen origin: at scale 1.5,
// (100, 40) becomes (150, 60) past the window's top left.
juce::Point<int> PointerSession::toScreen (juce::Point<float> logical) const
{
    return x11.screenBounds (host.window()).getPosition() + (logical * (float)scale).roundToInt();
}

juce::Rectangle<int> PointerSession::toWindowArea (juce::Rectangle<int> logical) const
{
    // Fractional edges round outwards: (10, 10, 5, 5) at scale 1.5 is 15, 15, 7.5, 7.5 and becomes
    // 15, 15, 8, 8, so no grabbed area cuts off part of a control.
    return (logical.toFloat() * (float)scale).getSmallestIntegerContainer();
}

void PointerSession::pumpTurns (int turns, int unservedFd)
{
    // Every turn moves the host's new edits into `edits` straight away, so waits and later
    // gathering see all edits in the order they came.
    for (int i = 0; i < turns; ++i)
    {
        // The fd is handed to runLoop unchanged; runUntilPluginReadsItsConnection passes the X
        // connection here.
        host.runLoop (unservedFd);
        for (auto& edit : host.takeEdits())
            edits.push_back (edit);
    }
}

bool PointerSession::pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // One host turn per step, so edits keep flowing into `edits` while the condition is tested.
    return nacre::test::pumpUntil (
        condition, [this] { pumpTurns (1); }, timeoutMs);
}

bool PointerSession::waitForWindowSize (juce::Rectangle<int> size)
{
    // Only the size is compared; where the window sits on screen does not matter.
    return pumpUntil ([&] { return x11.screenBounds (host.window()).withZeroOrigin() == size.withZeroOrigin(); });
}

void PointerSession::movePointer (juce::Point<int> onScreen)
{
    x11.movePointer (onScreen);
}

bool PointerSession::runUntilPluginReadsItsConnection()
{
    int connection = -1;
    // The host's watched fds are searched for the one that is the X connection; if several match,
    // the last one wins.
    for (auto fd : host.watchedFds())
        if (x11.isConnectionToServer (fd))
            connection = fd;
    // A host that does not watch the connection leaves nothing to wait for, so the check reports
    // failure.
    if (connection < 0)
        return false;
    // The server has sent what the test did before the plug-in reads it.
    x11.sync();
    bool arrived = false;
    return nacre::test::pumpUntil (
        [&]
        {
            // arrived latches once data is waiting, and the wait ends only after it has been
            // readable and then stops being readable, that is once the plug-in has read it; this
            // gives up after 20 seconds.
            const bool waiting = isReadable (connection);
            arrived = arrived || waiting;
            return arrived && !waiting;
        },
        [&] { pumpTurns (1, connection); }, 20000);
}

juce::String PointerSession::waitForPicture (double pictureScale)
{
    juce::String problem;
    // The pumpUntil result is not checked here: on timeout the last problem text comes back, and
    // callers compare it with "" so that it is printed.
    pumpUntil (
        [&]
        {
            problem = checkEditorPicture (grabAll(), pictureScale);
            return problem.isEmpty();
        });
    return problem;
}

void PointerSession::click (juce::Point<int> onScreen, int button)
{
    movePointer (onScreen);
    // One host turn between the move and the press, so the press arrives after the pointer has
    // been handled at its new place.
    pumpTurns (1);
    x11.pressButton (button);
    x11.releaseButton (button);
}

juce::Image PointerSession::grab (juce::Rectangle<int> area)
{
    return x11.grab (host.window(), area);
}

juce::Image PointerSession::grabAll()
{
    return x11.grab (host.window());
}

// Passes as soon as 8 or more pixels of the area differ from the earlier picture.
bool PointerSession::waitForChange (juce::Rectangle<int> area, const juce::Image& before)
{
    // A few pixels are the least a moved control changes, even at half size.
    return pumpUntil ([&] { return countChangedPixels (grab (area), before) >= 8; });
}

juce::Rectangle<int> PointerSession::waitForMenu (const juce::Image& before, juce::Rectangle<int> ignored)
{
    juce::Rectangle<int> found;
    const auto menuShows = [&]
    {
        found = newMenuArea (grabAll(), before, ignored);
        // Smaller than two items is no menu.
        return found.getWidth() >= 30 * scale && found.getHeight() >= 30 * scale;
    };
    if (!pumpUntil (menuShows))
        return {};
    // The time the menu was found starts chooseMenuRow's quarter-second delay.
    menuFoundAt = juce::Time::getMillisecondCounter();
    return found;
}

void PointerSession::chooseMenuRow (juce::Rectangle<int> menu, float rowTop, float rowHeight, const juce::String& what)
{
    SCOPED_TRACE (what);
    // The found area starts inside the menu's outline.
    const float top = (float)menu.getY() - (float)scale;
    // The row spans the whole menu width: at scale 2 with the outline at 98, the lock row starts
    // at 98 + 2 × 2 = 102, is 48 high, and the pointer goes to y 126.
    const auto row = juce::Rectangle<float> ((float)menu.getX(), top + rowTop * (float)scale, (float)menu.getWidth(),
                                             rowHeight * (float)scale);
    const auto onScreen = x11.screenBounds (host.window()).getPosition() + row.getCentre().roundToInt();
    movePointer (onScreen);

    // Between the text and the row's ends, the highlight outweighs the menu's own background.
    const auto band = row.reduced (8.0f * (float)scale, 4.0f * (float)scale).getSmallestIntegerContainer();
    const auto highlighted = [&]
    {
        const auto picture = grab (band);
        int highlight = 0, background = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                highlight += sameColour (picture.getPixelAt (x, y), menuHighlight, 3) ? 1 : 0;
                background += sameColour (picture.getPixelAt (x, y), menuBackground, 3) ? 1 : 0;
            }
        // The row counts as highlighted when more of the band matches the highlight colour than
        // the plain background.
        return highlight > background;
    };
    EXPECT_TRUE (pumpUntil (highlighted)) << "the row under the pointer is not drawn highlighted: " << band.toString()
                                          << " in the menu " << menu.toString();
    // A menu takes a release in its first quarter second for that of the press that opened it; a
    // hand is never that quick.
    pumpUntil ([this] { return juce::Time::getMillisecondCounter() > menuFoundAt + 300; });
    // Checked again after the delay, because a menu that closed in the meantime would swallow no
    // click.
    EXPECT_TRUE (highlighted()) << "the menu closed before the click";
    x11.pressButton (1);
    x11.releaseButton (1);
}

std::vector<HostEdit> PointerSession::collectGesture (const juce::String& parameter)
{
    const auto ended = [&]
    {
        // Edits are searched for an end of this parameter; edits of other parameters do not end
        // the wait.
        for (const auto& edit : edits)
            if (edit.kind == HostEdit::Kind::end && edit.parameter == parameter)
                return true;
        return false;
    };
    EXPECT_TRUE (pumpUntil (ended)) << "no gesture end for " << parameter << ": " << describe (edits);
    // Whatever else the press moved would reach the host by now.
    pumpTurns (3);
    // Hands back every gathered edit and leaves `edits` empty for the next check.
    return std::exchange (edits, {});
}

//==============================================================================
void PointerSession::checkDrag (const juce::String& parameter, juce::Rectangle<int> bounds, bool releaseReadAhead)
{
    const auto before = host.values();
    ASSERT_EQ (before.count (parameter), 1u) << parameter;
    // Each drag starts from the host's own value, which the checks that follow compare against.
    const double start = before.at (parameter);
    // Towards the far end, so that the value has room to move.
    const bool up = start < 0.5;
    const auto area = toWindowArea (bounds);
    const auto picture = grab (area);

    const auto centre = toScreen (bounds.toFloat().getCentre());
    movePointer (centre);
    pumpTurns (2);
    edits.clear();
    x11.pressButton (1);
    // The press should start a gesture; the wait ends at the first edit or after 2 seconds.
    pumpUntil ([&] { return !edits.empty(); }, 2000);
    for (int step = 1; step <= 4; ++step)
    {
        const auto heard = edits.size();
        // Each step is 8 logical pixels further, with negative y being up on screen: at scale 2
        // the pointer ends 64 screen pixels from the centre after four steps.
        movePointer (centre + juce::Point<int> (0, juce::roundToInt ((up ? -8.0 : 8.0) * step * scale)));
        // Waiting for one more edit per step gives the plug-in time to handle each move before the
        // next.
        pumpUntil ([&] { return edits.size() > heard; }, 2000);
    }
    // In the read-ahead case the release is sent while the host loop is idle, and the plug-in must
    // still read it from its X connection on its own.
    if (releaseReadAhead)
    {
        // What the drag set off is drawn by now, so no later event from the server wakes the
        // host's loop for the release.
        pumpTurns (10);
        x11.releaseButton (1);
        ASSERT_TRUE (runUntilPluginReadsItsConnection()) << "the plug-in never read its connection to the X server";
    }
    else
        x11.releaseButton (1);

    const auto gesture = collectGesture (parameter);
    expectOneGesture (gesture, parameter, 2);
    const auto values = valuesIn (gesture);
    // Each value may not step back against the drag by more than 1e-9.
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_TRUE (up ? values[i] >= values[i - 1] - 1e-9 : values[i] <= values[i - 1] + 1e-9)
            << "against the drag: " << describe (gesture);

    const auto after = host.values();
    if (!values.empty())
    {
        // The host's stored value must match the last value the gesture reported, within 1e-3.
        EXPECT_NEAR (after.at (parameter), values.back(), 1e-3);
    }
    EXPECT_TRUE (up ? after.at (parameter) > start : after.at (parameter) < start)
        << (up ? "dragged up from " : "dragged down from ") << start << " to " << after.at (parameter);
    expectOthersUnchanged (before, after, parameter);
    EXPECT_TRUE (waitForChange (area, picture)) << "the control looks as before";
}

void PointerSession::checkClick (const juce::String& parameter, juce::Rectangle<int> bounds)
{
    const auto before = host.values();
    ASSERT_EQ (before.count (parameter), 1u) << parameter;
    // A button flips: a value below 0.5 should become 1.0, any other value 0.0.
    const double expected = before.at (parameter) < 0.5 ? 1.0 : 0.0;
    const auto area = toWindowArea (bounds);
    const auto picture = grab (area);

    edits.clear();
    click (toScreen (bounds.toFloat().getCentre()));
    const auto gesture = collectGesture (parameter);
    expectOneGesture (gesture, parameter, 1);
    for (auto value : valuesIn (gesture))
        EXPECT_NEAR (value, expected, 1e-6);

    const auto after = host.values();
    EXPECT_NEAR (after.at (parameter), expected, 1e-6);
    expectOthersUnchanged (before, after, parameter);
    EXPECT_TRUE (waitForChange (area, picture)) << "the button looks as before";
}

void PointerSession::checkListChoice (const juce::String& parameter, int boxNumber)
{
    const auto bounds = boundsOf (panel::Kind::box, boxNumber);
    const int items = itemCount (panel::Kind::box, boxNumber);
    ASSERT_GE (items, 3);
    const auto before = host.values();
    ASSERT_EQ (before.count (parameter), 1u) << parameter;
    // The normalised value is mapped to an item index: 0.5 in a list of 5 items gives index 2.
    const int index = juce::roundToInt (before.at (parameter) * (items - 1));
    // One of the first three items, which come before the list's first separator.
    const int target = index < 2 ? index + 1 : 0;
    const auto area = toWindowArea (bounds);
    const auto picture = grab (area);

    const auto whole = grabAll();
    edits.clear();
    click (toScreen (bounds.toFloat().getCentre()));
    const auto menu = waitForMenu (whole);
    ASSERT_FALSE (menu.isEmpty()) << "no list opened";
    // The list opens at the box's left edge, under it (or over it, where there is no room below).
    const auto slack = juce::roundToInt (3 * scale) + 2;
    EXPECT_NEAR (menu.getX(), area.getX(), slack) << menu.toString() << " for the box at " << area.toString();
    EXPECT_TRUE (std::abs (menu.getY() - area.getBottom()) <= slack ||
                 std::abs (menu.getBottom() - area.getY()) <= slack)
        << menu.toString() << " for the box at " << area.toString();

    // The list's items are as high as the box's text.
    const float itemHeight = (float)bounds.getHeight() - 2.0f;
    chooseMenuRow (menu, menuBorder + itemHeight * (float)target, itemHeight, "item " + juce::String (target));

    const auto gesture = collectGesture (parameter);
    expectOneGesture (gesture, parameter, 1);
    // The chosen item's normalised value: item 1 of 5 is 1 / 4 = 0.25.
    const double expected = target / (double)(items - 1);
    for (auto value : valuesIn (gesture))
        EXPECT_NEAR (value, expected, 1e-6);
    const auto after = host.values();
    EXPECT_NEAR (after.at (parameter), expected, 1e-6);
    expectOthersUnchanged (before, after, parameter);
    EXPECT_TRUE (waitForChange (area, picture)) << "the box shows the same item";
}

void PointerSession::checkPageTab()
{
    const auto pageOf = [this]
    {
        const auto state = host.state();
        // The page is read from the state's "Page" attribute, with -1 when there is no state.
        return state != nullptr ? state->getIntAttribute ("Page", -1) : -1;
    };
    const int page = pageOf();
    ASSERT_GE (page, 0);
    // The EXTRA tab from the KEYS page, else the KEYS tab.
    constexpr int keysTab = 20, extraTab = 22;
    const int expected = page == 0 ? 1 : 0;
    // The case's number is not used here: the tab follows from the current page, 22 from page 0
    // and 20 otherwise.
    const auto bounds = boundsOf (panel::Kind::pageButton, page == 0 ? extraTab : keysTab);
    const auto area = toWindowArea (bounds);
    const auto picture = grab (area);

    edits.clear();
    click (toScreen (bounds.toFloat().getCentre()));
    EXPECT_TRUE (pumpUntil ([&] { return pageOf() == expected; })) << "still on page " << pageOf();
    pumpTurns (3);
    // A page tab only changes the view, so the host may hear no edit at all.
    EXPECT_TRUE (edits.empty()) << "a page tab moved a parameter: " << describe (edits);
    EXPECT_TRUE (waitForChange (area, picture)) << "the tab looks as before";
}

void PointerSession::checkControls()
{
    enum class Gesture
    {
        drag,
        click,
        list,
        pageTab
    };
    struct Case
    {
        const char* what;
        Gesture gesture;
        const char* parameter;
        panel::Kind kind;
        int number;
    };
    // The number is a control-table number for boundsOf, or the box number for list cases.
    const Case cases[]{{"fader", Gesture::drag, "VCF Frequency", panel::Kind::knob, 6},
                       {"knob", Gesture::drag, "Velocity", panel::Kind::knob, 24},
                       {"button", Gesture::click, "Chorus I", panel::Kind::button, 6},
                       {"box", Gesture::list, "LFO Wave", panel::Kind::box, 1},
                       {"page tab", Gesture::pageTab, nullptr, panel::Kind::pageButton, 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + " at scale " + juce::String (scale));
        switch (c.gesture)
        {
        case Gesture::drag:
            checkDrag (c.parameter, boundsOf (c.kind, c.number));
            break;
        case Gesture::click:
            checkClick (c.parameter, boundsOf (c.kind, c.number));
            break;
        case Gesture::list:
            checkListChoice (c.parameter, c.number);
            break;
        case Gesture::pageTab:
            checkPageTab();
            break;
        }
    }
}

void PointerSession::checkWheel()
{
    SCOPED_TRACE ("wheel at scale " + juce::String (scale));
    const juce::String parameter ("VCF Frequency");
    const auto bounds = boundsOf (panel::Kind::knob, 6);
    const auto before = host.values();
    const double start = before.at (parameter);
    // The wheel turns towards the far end, as a drag does.
    const bool up = start < 0.5;

    movePointer (toScreen (bounds.toFloat().getCentre()));
    pumpTurns (2);
    edits.clear();
    // X11's buttons 4 and 5 turn the wheel up and down.
    x11.pressButton (up ? 4 : 5);
    x11.releaseButton (up ? 4 : 5);
    const auto gesture = collectGesture (parameter);
    expectOneGesture (gesture, parameter, 1);
    const auto after = host.values();
    EXPECT_TRUE (up ? after.at (parameter) > start : after.at (parameter) < start)
        << (up ? "wheel up from " : "wheel down from ") << start << " to " << after.at (parameter);
    expectOthersUnchanged (before, after, parameter);
}

void PointerSession::checkReleaseReadAhead()
{
    SCOPED_TRACE ("release read ahead at scale " + juce::String (scale));
    checkDrag ("VCF Frequency", boundsOf (panel::Kind::knob, 6), true);
}

void PointerSession::checkDoubleClickReset()
{
    SCOPED_TRACE ("double-click at scale " + juce::String (scale));
    const juce::String parameter ("VCF Frequency");
    const auto bounds = boundsOf (panel::Kind::knob, 6);
    const double reset = host.defaultValue (parameter);
    // Away from the default first, so that the reset shows.
    if (std::abs (host.values().at (parameter) - reset) < 0.1)
        checkDrag (parameter, bounds);
    const auto before = host.values();
    ASSERT_GT (std::abs (before.at (parameter) - reset), 0.01);

    movePointer (toScreen (bounds.toFloat().getCentre()));
    pumpTurns (2);
    edits.clear();
    // Two presses without pumping in between, so both land within the double-click time.
    for (int press = 0; press < 2; ++press)
    {
        x11.pressButton (1);
        x11.releaseButton (1);
    }
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (host.values().at (parameter) - reset) < 1e-4; }))
        << "not reset: " << host.values().at (parameter) << ", default " << reset;
    const auto gestures = collectGesture (parameter);
    int begins = 0, ends = 0;
    for (const auto& edit : gestures)
    {
        EXPECT_EQ (edit.parameter, parameter) << describe (gestures);
        begins += edit.kind == HostEdit::Kind::begin ? 1 : 0;
        ends += edit.kind == HostEdit::Kind::end ? 1 : 0;
    }
    // Unlike the other checks, a double-click may produce several gestures, so only a begin for
    // every end is required.
    EXPECT_GE (begins, 1) << describe (gestures);
    EXPECT_EQ (begins, ends) << describe (gestures);
    expectOthersUnchanged (before, host.values(), parameter);
}

void PointerSession::checkLockMenu()
{
    SCOPED_TRACE ("lock menu at scale " + juce::String (scale));
    const juce::String parameter ("Chorus I");
    const auto bounds = boundsOf (panel::Kind::button, 6);
    const auto lockedNames = [this] { return lockedNamesIn (host.state().get()); };
    ASSERT_FALSE (lockedNames().contains (parameter));
    const auto before = host.values();
    const auto area = toWindowArea (bounds);
    const auto picture = grab (area);

    const auto whole = grabAll();
    const auto pointer = toScreen (bounds.toFloat().getCentre());
    edits.clear();
    // Button 3 is the right button, which opens the lock menu.
    click (pointer, 3);
    const auto menu = waitForMenu (whole);
    ASSERT_FALSE (menu.isEmpty()) << "no menu opened";
    const auto inWindow = pointer - x11.screenBounds (host.window()).getPosition();
    // The menu must open within 4 logical pixels plus 2 of the pointer; at scale 2 that is 10
    // screen pixels.
    EXPECT_TRUE (menu.expanded (juce::roundToInt (4 * scale) + 2).contains (inWindow))
        << "the menu " << menu.toString() << " is not at the pointer " << inWindow.toString();

    chooseMenuRow (menu, menuBorder, lockMenuRowHeight, "Lock");
    EXPECT_TRUE (pumpUntil ([&] { return lockedNames().contains (parameter); }))
        << "locked: " << lockedNames().joinIntoString ("|");
    pumpTurns (3);
    // Locking is kept in the state, not as a parameter, so the host must hear no edits.
    EXPECT_TRUE (edits.empty()) << describe (edits);
    expectOthersUnchanged (before, host.values(), {});
    EXPECT_TRUE (waitForChange (area, picture)) << "no padlock on the button";
}

void PointerSession::loadState (const juce::String& lockedNames, const std::array<int, 4>& order, int page)
{
    // The host's current state is taken as the base, so attributes other than the ones set here
    // carry over.
    auto state = host.state();
    ASSERT_NE (state, nullptr);
    state->setAttribute ("ParameterLock", lockedNames);
    for (int position = 0; position < 4; ++position)
        state->setAttribute ("Module" + juce::String (position), order[(size_t)position]);
    state->setAttribute ("Page", page);
    ASSERT_TRUE (host.loadState (*state));
}

void PointerSession::dragPedalOneSlotRight (int slot)
{
    const auto routing = boundsOf (panel::Kind::routing, 0);
    // Below the pedal's knobs, on its picture, which the pedal itself answers.
    const juce::Point<float> grip ((float)(routing.getX() + RoutingWindow::restBounds (slot).getX() + 115),
                                   (float)(routing.getY() + RoutingWindow::restBounds (slot).getY() + 128));
    movePointer (toScreen (grip));
    pumpTurns (2);
    x11.pressButton (1);
    pumpTurns (2);
    for (int step = 1; step <= 10; ++step)
    {
        // Ten steps of a tenth of a slot each, in integer logical pixels, with two host turns per
        // step so every move gets handled.
        movePointer (toScreen (grip.translated ((float)(RoutingWindow::slotWidth * step / 10), 0.0f)));
        pumpTurns (2);
    }
    // The pedal's timer takes the slot under it before the release.
    pumpTurns (6);
    x11.releaseButton (1);
    pumpTurns (2);
}

void PointerSession::checkStateLoadsAreFollowed()
{
    SCOPED_TRACE ("state loads");
    ASSERT_TRUE (host.setHostScale (1.0));
    setScale (1.0);
    ASSERT_EQ (waitForPicture (1.0), "");

    // Where a control's padlock shows: the control's top left corner.
    const auto padlockArea = [this] (panel::Kind kind, int number)
    { return toWindowArea (boundsOf (kind, number).withSize (18, 18)); };
    struct Padlock
    {
        const char* parameter;
        juce::Rectangle<int> area;
        juce::Image unlocked;
    };
    Padlock padlocks[]{{"VCF Resonance", padlockArea (panel::Kind::knob, 7), {}},
                       {"VCF Frequency", padlockArea (panel::Kind::knob, 6), {}},
                       {"LFO Wave", padlockArea (panel::Kind::box, 1), {}}};
    for (auto& padlock : padlocks)
    {
        ASSERT_FALSE (lockedNamesIn (host.state().get()).contains (padlock.parameter));
        // Unlocked pictures are grabbed first; a padlock then shows as 8 or more changed pixels.
        padlock.unlocked = grab (padlock.area);
    }
    const auto shows = [&] (const Padlock& padlock, bool locked)
    { return (countChangedPixels (grab (padlock.area), padlock.unlocked) >= 8) == locked; };

    // Where each pedal stands: the part of it inside the routing window, whatever the slot.
    const auto routing = boundsOf (panel::Kind::routing, 0);
    // Each slot's area sits slotWidth apart at restY, 12 logical pixels narrower than a slot.
    const auto slotArea = [&] (int slot)
    {
        return toWindowArea ({routing.getX() + slot * RoutingWindow::slotWidth, routing.getY() + RoutingWindow::restY,
                              RoutingWindow::slotWidth - 12, RoutingWindow::moduleHeight});
    };
    std::array<juce::Image, 4> pedalPictures;
    // These are grabbed before the FX page is shown, so fxPageShows can tell that every slot has
    // changed.
    for (int slot = 0; slot < 4; ++slot)
        pedalPictures[(size_t)slot] = grab (slotArea (slot));

    // The window's own lock first, with the FX page and the default order.
    const std::array<int, 4> defaultOrder{0, 1, 2, 3};
    loadState ("VCF Resonance", defaultOrder, 2);
    EXPECT_TRUE (pumpUntil ([&] { return shows (padlocks[0], true); })) << "no padlock on VCF Resonance";
    const auto fxPageShows = [&]
    {
        for (int slot = 0; slot < 4; ++slot)
            if (countChangedPixels (grab (slotArea (slot)), pedalPictures[(size_t)slot]) < 8)
                return false;
        return true;
    };
    EXPECT_TRUE (pumpUntil (fxPageShows)) << "the FX page does not show";

    // Each pedal's picture in its default slot, once the FX page stands still.
    const auto pedalsStill = [&]
    {
        bool still = true;
        for (int slot = 0; slot < 4; ++slot)
        {
            auto now = grab (slotArea (slot));
            still = still && countChangedPixels (now, pedalPictures[(size_t)slot]) == 0;
            pedalPictures[(size_t)slot] = now;
        }
        return still;
    };
    EXPECT_TRUE (pumpUntil (pedalsStill)) << "the FX page never stood still";
    const auto pedalsShow = [&] (const std::array<int, 4>& order)
    {
        for (int slot = 0; slot < 4; ++slot)
        {
            // Slot s should show the picture pedal order[s] showed in its default slot, with up to
            // 1% of its pixels allowed to differ.
            const auto& picture = pedalPictures[(size_t)order[(size_t)slot]];
            // The picture the pedal showed in its default slot (its id's), now in this slot.
            if (countChangedPixels (grab (slotArea (slot)), picture) > picture.getWidth() * picture.getHeight() / 100)
                return false;
        }
        return true;
    };

    // The host loads another state: two other locks and another order.
    const std::array<int, 4> loadedOrder{2, 3, 0, 1};
    loadState ("VCF Frequency|LFO Wave", loadedOrder, 2);
    // VCF Resonance's padlock must go and the two newly loaded ones must appear, so the load
    // replaces the locks rather than adding to them.
    EXPECT_TRUE (pumpUntil ([&] { return shows (padlocks[0], false) && shows (padlocks[1], true) && shows (padlocks[2], true); }))
        << "the padlocks show the locks the window had";
    EXPECT_TRUE (pumpUntil ([&] { return pedalsShow (loadedOrder); })) << "the pedals stand as before";

    // A lock from a menu adds to the loaded locks.
    pumpTurns (3);
    edits.clear();
    checkLockMenu();
    const auto names = lockedNamesIn (host.state().get());
    for (const char* name : {"VCF Frequency", "LFO Wave", "Chorus I"})
        EXPECT_TRUE (names.contains (name)) << name << " is not in " << names.joinIntoString ("|");
    EXPECT_FALSE (names.contains ("VCF Resonance")) << names.joinIntoString ("|");

    // A pedal dragged one slot moves within the loaded order.
    edits.clear();
    dragPedalOneSlotRight (0);
    // Dragging the pedal in slot 0 one slot right swaps the first two entries: {2, 3, 0, 1}
    // becomes {3, 2, 0, 1}.
    const std::array<int, 4> moved{loadedOrder[1], loadedOrder[0], loadedOrder[2], loadedOrder[3]};
    EXPECT_TRUE (pumpUntil ([&] { return orderIn (host.state().get()) == moved; }))
        << "the order is " << describe (orderIn (host.state().get())) << ", not " << describe (moved);
    EXPECT_TRUE (pumpUntil ([&] { return pedalsShow (moved); })) << "the pedals do not show the order";
    // Moving a pedal changes the state's order only, so the host must hear no edits.
    EXPECT_TRUE (edits.empty()) << describe (edits);
}

void PointerSession::chooseWindowSize (int row)
{
    SCOPED_TRACE ("window size menu at scale " + juce::String (scale));
    const auto whole = grabAll();
    const auto buttonArea = toWindowArea (optionsButton);
    click (toScreen (optionsButton.toFloat().getCentre()));
    const auto menu = waitForMenu (whole);
    ASSERT_FALSE (menu.isEmpty()) << "no options menu";
    // Under the button, reaching across under it.
    const auto slack = juce::roundToInt (3 * scale) + 2;
    // The options menu opens just under the button, within the same scaled slack as a list.
    EXPECT_NEAR (menu.getY(), buttonArea.getBottom(), slack) << menu.toString() << " " << buttonArea.toString();
    EXPECT_TRUE (menu.getHorizontalRange().intersects (buttonArea.getHorizontalRange()))
        << menu.toString() << " " << buttonArea.toString();

    // Hovering "Window Size" opens its sizes beside the menu.
    float windowSizeTop = menuBorder;
    for (auto height : optionsRowsAboveWindowSize)
        windowSizeTop += height;
    // Grabbed after the options menu is showing, so only the sizes submenu appears new against it.
    const auto withMenu = grabAll();
    const float top = (float)menu.getY() - (float)scale;
    const auto rowCentre =
        juce::Point<float> ((float)menu.getCentreX(), top + (windowSizeTop + optionsRowHeight / 2) * (float)scale);
    movePointer (x11.screenBounds (host.window()).getPosition() + rowCentre.roundToInt());

    // Only what lies beside the first menu counts: its own rows change as the pointer moves.
    const auto sizes = waitForMenu (withMenu, menu.expanded (2));
    ASSERT_FALSE (sizes.isEmpty()) << "no sizes beside the menu " << menu.toString();
    // Size rows are 21 logical pixels high from the submenu's outline; row 0 is centred 12.5
    // logical pixels below it.
    chooseMenuRow (sizes, menuBorder + optionsRowHeight * (float)row, optionsRowHeight, "size " + juce::String (row));
    pumpTurns (3);
}

void PointerSession::checkEveryScale()
{
    const auto showAtHostScale = [this] (double hostScale)
    {
        ASSERT_TRUE (host.setHostScale (hostScale));
        setScale (hostScale);
        ASSERT_EQ (waitForPicture (hostScale), "");
    };

    // The host scale changes from 2 to 1, 1.5 and 0.5 in turn; the one-off checks run only at 2.
    for (double hostScale : {2.0, 1.0, 1.5, 0.5})
    {
        SCOPED_TRACE ("host scale " + juce::String (hostScale));
        showAtHostScale (hostScale);
        checkControls();
        if (hostScale == 2.0)
        {
            checkWheel();
            checkReleaseReadAhead();
            checkDoubleClickReset();
            checkLockMenu();
        }
    }

    {
        SCOPED_TRACE ("resized by the host");
        showAtHostScale (1.0);
        // 1800 is 1.5 times the panel's width of 1200, so after this resize the session's scale
        // must be set to 1.5.
        ASSERT_TRUE (host.resizeWindow (1800, 937));
        setScale (1.5);
        ASSERT_EQ (waitForPicture (1.5), "");
        checkControls();
    }

    {
        SCOPED_TRACE ("resized by the editor's size menu");
        ASSERT_TRUE (host.resizeWindow (1200, 625));
        showAtHostScale (2.0);
        chooseWindowSize (0);
        // Size row 0 must give a window of 1800 by 936, checked once the host sees the resize.
        ASSERT_TRUE (waitForWindowSize ({1800, 936})) << x11.screenBounds (host.window()).toString();
        setScale (1.5);
        checkControls();
    }
}

} // namespace nacre::test
