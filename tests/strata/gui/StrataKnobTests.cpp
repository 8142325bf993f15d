#include "core/StrataParameters.h"
#include "strata/gui/StrataKnob.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/gui/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using strata::MidiLearnState;
using strata::StrataKnob;

namespace
{
// A knob that records its menu instead of opening a window for it.
struct TestKnob : StrataKnob
{
    // Builds the same menu a real right-click would, so getPopupMenu can be inspected, and counts
    // how many menus each gesture asked for.
    void showPopupMenu() override
    {
        buildPopupMenu();
        ++menusShown;
    }
    int menusShown = 0;
};

// With 129 frames the index runs from 0 to 128, so a value p shows frame floor(128 p).
constexpr int frames = 129;

// A knob on a 1200 x 625 window, bound like the editor binds its knobs.
struct KnobFixture
{
    explicit KnobFixture (juce::AudioProcessorParameter* p,
                          juce::Slider::SliderStyle style = juce::Slider::RotaryHorizontalVerticalDrag)
        : parameter (p), window (p)
    {
        host.setSize (1200, 625);
        host.addAndMakeVisible (knob);
        knob.setLookAndFeel (&lnf);
        // Placed at (100, 200) with a 40 × 40 strip; after setImageScale(2) the test below expects
        // 20 × 20 bounds.
        knob.setup (parameter, frameCodedStrip (40, 40, frames), frames, 100, 200, style);
        knob.setValueDisplayStyle ((int)StrataKnob::ValueDisplayStyle::valueBubble, &host);
        knob.addListeners (&window, &window);
        knob.setBubblePlacement (2);
        knob.setBubbleAlpha (0.95f);
        knob.setImageScale (2);
        knob.midiLearnEnabled = true;
    }
    ~KnobFixture() { knob.setLookAndFeel (nullptr); }

    // Builds an event on the knob that also carries the position where the press began and the
    // click count, as drag and double-click handling read them.
    juce::MouseEvent at (juce::Point<float> position, juce::ModifierKeys mods, juce::Point<float> down, int clicks = 1)
    {
        return mouseEvent (knob, position, mods, down, clicks);
    }

    strata::StrataLookAndFeel lnf;
    juce::AudioProcessorParameter* parameter;
    WindowStandIn window;
    juce::Component host;
    TestKnob knob;
};

// JUCE's own parameter classes keep these private; the interface has them.
float valueOf (const juce::AudioProcessorParameter& p)
{
    return p.getValue();
}
juce::String textOf (const juce::AudioProcessorParameter& p, float value, int length)
{
    return p.getText (value, length);
}

// A 0..1 parameter with default 0.25, standing at the given value.
struct Cutoff : juce::AudioParameterFloat
{
    // The range is 0..1, so the normalised value passed here is also the real value; the default
    // of 0.25 is what resets return to.
    explicit Cutoff (float value)
        : juce::AudioParameterFloat (juce::ParameterID ("cutoff", 1), "VCF Frequency",
                                     juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f)
    {
        setValueNotifyingHost (value);
    }
};
} // namespace

TEST (StrataKnob, SetupBindsNamesSizeAndLockAndShowsTheValuesFrame)
{
    Cutoff cutoff (0.25f);
    KnobFixture f (&cutoff);
    auto& knob = f.knob;

    EXPECT_EQ (knob.getName(), "VCF Frequency");
    EXPECT_EQ (knob.getTitle(), "VCF Frequency");
    // The 40-pixel strip frame shown at image scale 2 gives a 20 × 20 knob.
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (100, 200, 20, 20));
    // The double-click target is the parameter's default.
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.25);
    EXPECT_TRUE (knob.lockEnabled && knob.editValueEnabled && knob.randomExclusionEnabled);
    // A continuous float parameter gets interval 0; compare 0.001 when unbound, 0.5 for a 3-way
    // choice and 1/3 for a 4-way choice below.
    EXPECT_EQ (knob.getInterval(), 0.0);

    // The frame is floor (128 p + 1e-6): a value a hair below a boundary still reaches that frame.
    const struct
    {
        double value;
        int frame;
    } framesByValue[] = {{0.0, 0}, {0.5, 64}, {1.0, 128}, {3.0 / 128.0 - 1.0e-9, 3}, {0.999, 127}};
    for (const auto& c : framesByValue)
    {
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.getCurrentFrame(), c.frame) << c.value;
        // frameShown reads the frame back from the painted picture, so this checks that painting
        // and getCurrentFrame agree.
        EXPECT_EQ (frameShown (knob), c.frame) << c.value;
    }

    // The poll copies the parameter in, except while the mouse is down on the knob.
    cutoff.setValueNotifyingHost (0.75f);
    knob.updateFromParameter();
    EXPECT_EQ (knob.getValue(), 0.75);
    // While the mouse is down, polling must not overwrite the value being dragged.
    knob.mouseIsDown = true;
    cutoff.setValueNotifyingHost (0.1f);
    knob.updateFromParameter();
    EXPECT_EQ (knob.getValue(), 0.75);
    knob.mouseIsDown = false;

    // The padlock sits at (x + 2, y + 2) in the parent, only while locked, and stays when the knob moves.
    EXPECT_EQ (knob.lockIndicator.getParentComponent(), &f.host);
    // A 13 × 13 padlock, offset by 2 from the knob's corner and placed in the knob's parent rather
    // than inside the knob.
    EXPECT_EQ (knob.lockIndicator.getBounds(), juce::Rectangle<int> (102, 202, 13, 13));
    EXPECT_FALSE (knob.lockIndicator.isVisible());
    knob.setLocked (true);
    EXPECT_TRUE (knob.lockIndicator.isVisible());
    // Locking also excludes the knob from randomisation.
    EXPECT_TRUE (knob.randomExcluded);
    knob.setVisible (false);
    EXPECT_FALSE (knob.lockIndicator.isVisible());
    knob.setVisible (true);
    knob.setTopLeftPosition (300, 300);
    // The padlock keeps its place after the move, so only setup positions it.
    EXPECT_EQ (knob.lockIndicator.getPosition(), juce::Point<int> (102, 202));
    knob.setLocked (false);
    EXPECT_FALSE (knob.lockIndicator.isVisible());
}

TEST (StrataKnob, UnboundKnobsAndSteppedSelectors)
{
    {
        // With no parameter, the knob sits at 0.5 with interval 0.001, shows "na", offers no menu
        // options and shows no padlock even when locked.
        KnobFixture wheel (nullptr);
        EXPECT_EQ (wheel.knob.getValue(), 0.5);
        EXPECT_EQ (wheel.knob.getInterval(), 0.001);
        EXPECT_EQ (wheel.knob.getTextFromValue (0.3), "na");
        EXPECT_FALSE (wheel.knob.lockEnabled || wheel.knob.editValueEnabled || wheel.knob.randomExclusionEnabled);
        wheel.knob.setLocked (true);
        EXPECT_FALSE (wheel.knob.lockIndicator.isVisible());
    }

    // A selector's picture follows its choice parameter's index, not the slider.
    strata::StrataParameterChoice mode (juce::ParameterID ("Arpeggiator Mode", 1), 0.0f, {}, {"Up", "Down", "Up/Down"},
                                        true);
    KnobFixture selector (&mode, juce::Slider::LinearVertical);
    // Set up a second time with a 3-frame strip; three choices give normalised steps 0, 0.5 and 1,
    // hence interval 0.5.
    selector.knob.setup (&mode, frameCodedStrip (40, 40, 3), 3, 10, 10, juce::Slider::LinearVertical);
    selector.knob.setSteppedFrameParameter (true, &mode);
    EXPECT_EQ (selector.knob.getInterval(), 0.5);
    selector.knob.setValue (1.0, juce::dontSendNotification);
    // The slider is at 1, but the parameter is still at index 0, so frame 0 shows.
    EXPECT_EQ (frameShown (selector.knob), 0);
    mode.setValueNotifyingHost (0.5f);
    EXPECT_EQ (frameShown (selector.knob), 1);
    // Writing the value field directly sets an index past the last choice, and the frame is
    // expected to clamp to 2.
    mode.value = 7.0f; // out of the strip: the last frame
    EXPECT_EQ (selector.knob.getCurrentFrame(), 2);
}

TEST (StrataKnob, MouseGesturesSetTheParameterInsideOneGestureEach)
{
    using M = juce::ModifierKeys;
    const M left (M::leftButtonModifier), right (M::rightButtonModifier);
    const juce::Point<float> centre (10.0f, 10.0f);

    enum Kind
    {
        down,
        drag,
        up,
        doubleClick,
        wheelMove
    };
    struct Step
    {
        Kind kind;
        juce::Point<float> offset; // from the centre; for the wheel, the deltas
        M mods;
        int clicks = 1;
    };
    struct Case
    {
        const char* name;
        bool leftHanded;
        bool menuOffered;
        std::vector<Step> steps;
        // A range rather than a point, so the fine ctrl drag only has to land strictly between 0.5
        // and 0.6.
        double minimum, maximum; // the value afterwards
        // GestureLog text: b for a begin, s with the value set, e for an end; for example "b
        // s0.600 e" is one gesture that set 0.6.
        const char* log;         // "" when any well-nested log will do
        int menus;
    };
    // Worked from the rows: 25 px up adds 0.1 (0.5 → 0.6), horizontal distance counts too (25
    // right and 25 up gives 0.7), 400 px down clamps at 0, alt-click and double-click reset to
    // 0.25, and a wheel delta of 0.5 moves the value by 0.075.
    const Case cases[] = {
        {"drag up 25 px",
         false,
         true,
         {{down, {}, left}, {drag, {0, -25}, left}, {up, {0, -25}, left}},
         0.6,
         0.6,
         "b s0.600 e",
         0},
        {"drag right and up",
         false,
         true,
         {{down, {}, left}, {drag, {25, -25}, left}, {up, {25, -25}, left}},
         0.7,
         0.7,
         "b s0.700 e",
         0},
        {"drag down past the end",
         false,
         true,
         {{down, {}, left}, {drag, {0, 400}, left}, {up, {0, 400}, left}},
         0.0,
         0.0,
         "b s0.000 e",
         0},
        {"ctrl drag is finer",
         false,
         true,
         {{down, {}, left.withFlags (M::ctrlModifier)},
          {drag, {0, -25}, left.withFlags (M::ctrlModifier)},
          {up, {0, -25}, left}},
         0.5001,
         0.5999,
         "",
         0},
        {"alt click resets; its drag moves nothing",
         false,
         true,
         {{down, {}, left.withFlags (M::altModifier)}, {drag, {0, -40}, left}, {up, {0, -40}, left}},
         0.25,
         0.25,
         "b s0.250 e",
         0},
        {"double click resets",
         false,
         true,
         {{down, {}, left},
          {up, {}, left},
          {down, {}, left, 2},
          {doubleClick, {}, left, 2},
          {drag, {0, -30}, left, 2},
          {up, {0, -30}, left, 2}},
         0.25,
         0.25,
         "b e b s0.250 e",
         0},
        {"right click opens the menu",
         false,
         true,
         {{down, {}, right}, {drag, {0, -25}, right}, {up, {0, -25}, right}},
         0.5,
         0.5,
         "",
         1},
        {"right press without a menu drags",
         false,
         false,
         {{down, {}, right}, {drag, {0, -25}, right}, {up, {0, -25}, right}},
         0.6,
         0.6,
         "b s0.600 e",
         0},
        {"left-handed: left click opens the menu", true, true, {{down, {}, left}, {up, {}, left}}, 0.5, 0.5, "", 1},
        {"left-handed: right press drags",
         true,
         true,
         {{down, {}, right}, {drag, {0, -25}, right}, {up, {0, -25}, right}},
         0.6,
         0.6,
         "b s0.600 e",
         0},
        {"shift click opens the value entry",
         false,
         true,
         {{down, {}, left.withFlags (M::shiftModifier)}, {drag, {0, -25}, left}, {up, {0, -25}, left}},
         0.5,
         0.5,
         "",
         0},
        {"wheel up", false, true, {{wheelMove, {0.0f, 0.5f}, {}}}, 0.575, 0.575, "b s0.575 e", 0},
        {"wheel down, reversed", false, true, {{wheelMove, {0.0f, -0.5f}, {}}}, 0.425, 0.425, "", 0},
    };

    for (const auto& c : cases)
    {
        Cutoff cutoff (0.5f);
        GestureLog log (cutoff);
        KnobFixture f (&cutoff);
        f.knob.setLeftHandedMouse (c.leftHanded);
        // With all four menu options off there is nothing to offer, so a right press drags like a
        // left one.
        if (!c.menuOffered)
            f.knob.lockEnabled = f.knob.editValueEnabled = f.knob.randomExclusionEnabled = f.knob.midiLearnEnabled =
                false;
        // Drops anything the fixture's setup logged, so only the gesture itself is checked.
        log.clear();

        // Remembers the latest press, so drags and releases report their distance from it.
        juce::Point<float> downAt = centre;
        for (const auto& step : c.steps)
        {
            const auto position = centre + step.offset;
            switch (step.kind)
            {
            case down:
                downAt = position;
                f.knob.mouseDown (f.at (position, step.mods, downAt, step.clicks));
                break;
            case drag:
                f.knob.mouseDrag (f.at (position, step.mods, downAt, step.clicks));
                break;
            case up:
                // A real release carries no buttons, and the knob must still end the gesture.
                f.knob.mouseUp (f.at (position, step.mods.withoutMouseButtons(), downAt, step.clicks));
                break;
            case doubleClick:
                f.knob.mouseDoubleClick (f.at (position, step.mods, downAt, step.clicks));
                break;
            case wheelMove:
            {
                // The flag comes from the case name; the y delta is negated together with it, so
                // "wheel down, reversed" passes +0.5 marked reversed and expects the value to fall
                // to 0.425.
                const bool reversed = juce::String (c.name).contains ("reversed");
                f.knob.mouseWheelMove (f.at (centre, {}, centre),
                                       wheel (step.offset.x, reversed ? -step.offset.y : step.offset.y, reversed));
                break;
            }
            }
        }

        EXPECT_GE (f.knob.getValue(), c.minimum - 1.0e-6) << c.name;
        EXPECT_LE (f.knob.getValue(), c.maximum + 1.0e-6) << c.name;
        // Whatever the gesture did, the parameter must end up equal to the knob's value.
        EXPECT_NEAR (cutoff.get(), f.knob.getValue(), 1.0e-6) << c.name;
        // An empty expected log skips the exact comparison; nesting is checked for every case.
        if (*c.log != 0)
            EXPECT_EQ (log.text(), c.log) << c.name;
        EXPECT_TRUE (log.wellNested()) << c.name << ": " << log.text();
        EXPECT_EQ (f.knob.menusShown, c.menus) << c.name;
        // Every gesture must leave mouseIsDown cleared, otherwise updateFromParameter would keep
        // ignoring the parameter.
        EXPECT_FALSE (f.knob.mouseIsDown) << c.name;
    }
}

TEST (StrataKnob, WheelStepsSelectorsAroundTheEnds)
{
    juce::AudioParameterChoice range (juce::ParameterID ("range", 1), "Arpeggiator Range", {"1", "2", "3", "4"}, 0);
    GestureLog log (range);
    KnobFixture f (&range, juce::Slider::LinearVertical);
    // Four choices give normalised steps of 1/3.
    EXPECT_NEAR (f.knob.getInterval(), 1.0 / 3.0, 1.0e-9);

    const struct
    {
        double from;
        float dx, dy;
        bool reversed;
        double to;
    } steps[] = {
        {1.0, 0.0f, 0.2f, false, 0.0},
        {0.0, 0.0f, -0.2f, false, 1.0},
        {1.0 / 3.0, 0.0f, 0.01f, false, 2.0 / 3.0},
        {1.0 / 3.0, 0.0f, 0.2f, true, 0.0},
        {1.0 / 3.0, -0.3f, 0.1f, false, 2.0 / 3.0},
        {1.0 / 3.0, 0.0f, 0.0f, false, 1.0 / 3.0},
    };
    for (const auto& s : steps)
    {
        f.knob.setValue (s.from, juce::dontSendNotification);
        // The parameter is set to match the knob, so each step starts with both in agreement.
        range.setValueNotifyingHost ((float)s.from);
        log.clear();
        f.knob.mouseWheelMove (f.at ({10, 10}, {}, {10, 10}), wheel (s.dx, s.dy, s.reversed));
        EXPECT_NEAR (f.knob.getValue(), s.to, 1.0e-9) << s.from << " " << s.dy;
        EXPECT_NEAR (valueOf (range), s.to, 1.0e-6);
        // A gesture is logged exactly when the value changes.
        EXPECT_EQ (log.events.empty(), s.to == s.from);
        EXPECT_TRUE (log.wellNested()) << log.text();
    }
}

TEST (StrataKnob, MenuFollowsLockAndLearnState)
{
    Cutoff cutoff (0.5f);
    KnobFixture f (&cutoff);
    auto& knob = f.knob;

    const struct
    {
        bool edit, learn, lock, locked;
        MidiLearnState state;
        int cc;
        const char* menu;
    } cases[] = {
        {true, true, true, false, MidiLearnState::none, -1,
         "8:Edit Value|-|MIDI Learn>[5:Learn...]|-|Parameter Lock>[1:Lock*|-|3:Lock All|4:Unlock All]"},
        {true, true, true, true, MidiLearnState::learning, -1,
         "8:Edit Value|-|MIDI Learn>[5:Learning...!|6:Stop Learning]|-|Parameter Lock>[2:Unlock*|-|3:Lock All|4:Unlock "
         "All]"},
        {false, true, false, false, MidiLearnState::learned, 74, "MIDI Learn>[7:Remove CC(74)]|-"},
        {true, false, false, false, MidiLearnState::none, -1, "8:Edit Value"},
        {false, false, true, false, MidiLearnState::none, -1, "Parameter Lock>[1:Lock*|-|3:Lock All|4:Unlock All]"},
    };
    // Each case sets the four option flags and the learn state directly, then rebuilds the menu.
    // Sections appear only for enabled options, item 1 becomes item 2 when locked, item 5 gives
    // way to 5 and 6 while learning, and a learned CC shows as item 7 with its number.
    for (const auto& c : cases)
    {
        knob.editValueEnabled = c.edit;
        knob.midiLearnEnabled = c.learn;
        knob.lockEnabled = c.lock;
        knob.locked = c.locked;
        knob.midiLearnState = c.state;
        knob.learnedCC = c.cc;
        knob.buildPopupMenu();
        EXPECT_EQ (describeMenu (knob.getPopupMenu()), c.menu);
    }
}

TEST (StrataKnob, MenuChoicesChangeTheKnobThenSendTheirMessage)
{
    Cutoff cutoff (0.5f);
    const struct
    {
        int id;
        const char* message;
        bool locked, randomExcluded, removeRequested;
        MidiLearnState state;
    } cases[] = {
        {1, "LockParameterUpdate", true, true, false, MidiLearnState::learned},
        {2, "LockParameterUpdate", false, false, false, MidiLearnState::learned},
        {3, "LockParameterAll", false, false, false, MidiLearnState::learned},
        {4, "unLockParameterAll", false, false, false, MidiLearnState::learned},
        {5, "midiLearning", false, false, false, MidiLearnState::learning},
        {6, "midiLearnCancel", false, false, false, MidiLearnState::none},
        {7, "removeMidiLearned", false, false, true, MidiLearnState::none},
        {0, nullptr, false, false, false, MidiLearnState::learned},
        {99, nullptr, false, false, false, MidiLearnState::learned},
    };
    for (const auto& c : cases)
    {
        KnobFixture f (&cutoff);
        // Every fixture starts with CC 20 learned, so each case begins from the learned state.
        f.knob.setMidiLearnCC (20);
        // Item 2 unlocks, so the knob has to be locked first for it to have an effect.
        if (c.id == 2)
            f.knob.setLocked (true);
        f.knob.handleMenuResult (c.id);

        // The change is in place before the message arrives.
        EXPECT_EQ (f.knob.locked, c.locked) << c.id;
        EXPECT_EQ (f.knob.randomExcluded, c.randomExcluded) << c.id;
        EXPECT_EQ (f.knob.lockIndicator.isVisible(), c.locked) << c.id;
        EXPECT_EQ (f.knob.removeLearnedRequested, c.removeRequested) << c.id;
        EXPECT_EQ (f.knob.midiLearnState, c.state) << c.id;
        // Removal only sets removeLearnedRequested; learnedCC keeps its value.
        EXPECT_EQ (f.knob.learnedCC, 20) << c.id;
        if (c.message != nullptr)
            EXPECT_TRUE (pumpUntil ([&] { return f.window.messages.size() == 1; })) << c.id;
        else
            pumpFor (20);
        EXPECT_EQ (f.window.messages.joinIntoString (","), c.message != nullptr ? c.message : "") << c.id;
    }

    // "Edit Value" opens the value entry and sends nothing.
    KnobFixture f (&cutoff);
    // Edit Value is expected to open the value entry bubble and send no message.
    f.knob.handleMenuResult (StrataKnob::editValueItem);
    ASSERT_NE (f.knob.getEditValueBubble (false), nullptr);
    EXPECT_TRUE (f.knob.getEditValueBubble (false)->isVisible());
}

TEST (StrataKnob, LearnedControllerStateMachine)
{
    KnobFixture f (nullptr);
    auto& knob = f.knob;
    const struct
    {
        MidiLearnState before;
        int ccBefore, cc;
        MidiLearnState after;
        int ccAfter;
    } steps[] = {
        {MidiLearnState::none, -1, 74, MidiLearnState::learned, 74},
        {MidiLearnState::learning, -1, 74, MidiLearnState::learned, 74},
        {MidiLearnState::learning, -1, -1, MidiLearnState::learning, -1}, // unchanged value: stays learning
        {MidiLearnState::learned, 74, -1, MidiLearnState::none, -1},
        {MidiLearnState::learned, 74, 74, MidiLearnState::learned, 74},
        {MidiLearnState::learned, 74, 11, MidiLearnState::learned, 11},
    };
    // From none or learning, a CC of 0 or more becomes the learned one. While learning, -1 changes
    // nothing. While learned, -1 clears back to none and a different CC replaces the old one.
    for (const auto& s : steps)
    {
        knob.midiLearnState = s.before;
        knob.learnedCC = s.ccBefore;
        knob.setMidiLearnCC (s.cc);
        EXPECT_EQ (knob.midiLearnState, s.after);
        EXPECT_EQ (knob.learnedCC, s.ccAfter);
    }
}

TEST (StrataKnob, ValueEntryAppliesTypedTextInsideAGesture)
{
    juce::AudioParameterFloat level (juce::ParameterID ("level", 1), "VCA Level",
                                     juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f);
    GestureLog log (level);
    KnobFixture f (&level);
    // A shift-click opens the value entry rather than starting a drag.
    f.knob.mouseDown (
        f.at ({10, 10}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier),
              {10, 10}));
    f.knob.mouseUp (f.at ({10, 10}, {}, {10, 10}));
    auto* bubble = f.knob.getEditValueBubble (false);
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), &f.host);
    // A 50-wide bubble centred on the 20-wide knob at x 100 starts at 100 + 10 − 25 = 85; 225 is 5
    // below the knob's bottom edge at 220.
    EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (100 - 15, 225, 50, 28));
    EXPECT_EQ (bubble->editor.getText(), textOf (level, valueOf (level), 12));

    const struct
    {
        const char* typed;
        float value;
        const char* log;
    } cases[] = {
        {"7.5", 7.5f, "b s0.750 e"}, {"  2 ", 2.0f, "b s0.200 e"},     {"250", 10.0f, "b s1.000 e"},
        {"-3", 0.0f, "b s0.000 e"},  {"nonsense", 0.0f, "b s0.000 e"}, {"", 0.0f, ""},
        {"   ", 0.0f, ""},
    };
    for (const auto& c : cases)
    {
        log.clear();
        bubble->editor.setText (c.typed);
        bubble->textEditorReturnKeyPressed (bubble->editor);
        EXPECT_FLOAT_EQ (level.get(), c.value) << '"' << c.typed << '"';
        EXPECT_EQ (log.text(), c.log) << '"' << c.typed << '"';
        // After each entry the field is rewritten with the parameter's own text for the value
        // actually applied.
        EXPECT_EQ (bubble->editor.getText(), textOf (level, valueOf (level), 12)) << "shows what was applied";
        EXPECT_TRUE (bubble->isVisible()) << "stays open";
    }

    // Escape closes it after 250 ms; a click on the window after 100 ms.
    bubble->textEditorEscapeKeyPressed (bubble->editor);
    // The bubble hides on a timer, so the test pumps the message loop until it is gone.
    EXPECT_TRUE (pumpUntil ([&] { return !bubble->isVisible(); }));
    // The same bubble object is reused when the entry is reopened.
    f.knob.showEditValueBubble();
    EXPECT_TRUE (bubble->isVisible());
    f.knob.dismissEditValueBubble();
    EXPECT_TRUE (pumpUntil ([&] { return !bubble->isVisible(); }));
}

TEST (StrataKnob, ValueBubbleFollowsPressAndRelease)
{
    Cutoff cutoff (0.5f);
    KnobFixture f (&cutoff);
    // The offset moves the bubble by (3, −4) from its normal place.
    f.knob.setBubbleOffset (3, -4);
    f.knob.mouseDown (f.at ({10, 10}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), {10, 10}));

    auto* bubble = f.knob.getValueBubble (false);
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), &f.host);
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->text, textOf (cutoff, 0.5f, 4));
    const int textWidth = bubble->font.getStringWidth (bubble->text);
    // Worked from the expectation: the bubble is textWidth + 21 wide, and its left edge is the
    // offset 3 plus the knob's x of 100 plus (20 − textWidth − 20) / 2. Its top is −4 + 200 + 20 +
    // 5, just below the knob, and its height is 1.6 font heights plus 3.
    EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (3 + 100 + (20 - textWidth - 20) / 2, -4 + 200 + 20 + 5,
                                                          textWidth + 21, (int)(bubble->font.getHeight() * 1.6f) + 3));
    // The bubble fades in, so the loop is pumped until it is almost opaque.
    EXPECT_TRUE (pumpUntil ([&] { return bubble->getAlpha() > 0.9f; }));

    f.knob.mouseUp (f.at ({10, 10}, {}, {10, 10}));
    EXPECT_TRUE (pumpUntil ([&] { return !bubble->isVisible(); }));
    // On release it fades all the way to transparent before hiding.
    EXPECT_EQ (bubble->getAlpha(), 0.0f);

    // No host, no bubble on screen.
    KnobFixture hidden (&cutoff);
    // No display style with a null host also turns off value editing.
    hidden.knob.setValueDisplayStyle ((int)StrataKnob::ValueDisplayStyle::noDisplay, nullptr);
    EXPECT_FALSE (hidden.knob.editValueEnabled);
    hidden.knob.showValueBubble (false);
    // The bubble object still exists but is never added to any parent.
    EXPECT_EQ (hidden.knob.getValueBubble (false)->getParentComponent(), nullptr);
}
