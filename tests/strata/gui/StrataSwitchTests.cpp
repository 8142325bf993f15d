/*
 * Tests StrataSwitch, a toggle button drawn as a lever inside a body. One test runs a table of
 * setup calls (with a bool parameter, without one, with an image scale and with resize) and checks
 * bounds, click toggling, lock enabling and the toggle state. It then clicks a switch that has no
 * parameter. The other test samples colours at shares of the width and height, at two scales, for
 * the on, off and disabled states, and then exercises each colour setter.
 */
#include "core/StrataParameters.h"
#include "strata/gui/GuiEvents.h"
#include "strata/gui/StrataSwitch.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nacre::test;
using strata::StrataSwitch;

namespace
{
struct SwitchClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};
} // namespace

TEST (StrataSwitch, SizesComeFromTheDrawingSizeWithSidesOfAtLeast12)
{
    // The default is true, so every bound switch is expected to show on.
    strata::StrataParameterBool sync (juce::ParameterID ("LFO Sync", 1), true, {}, {"Off", "On"});
    SwitchClickCounter listener;

    // Sides below 12 are raised to 12; for example setup (3, 4, &listener, 8, -2) yields a 12 by
    // 12 box.
    const struct
    {
        const char* name;
        std::function<void (StrataSwitch&)> apply;
        juce::Rectangle<int> bounds;
        bool bound;
    } cases[] = {
        {"constructed", [] (StrataSwitch&) {}, {0, 0, 76, 42}, false},
        {"with a parameter", [&] (StrataSwitch& s) { s.setup (&sync, 5, 6, 100, 50); }, {5, 6, 100, 50}, true},
        {"narrow sides grow to 12", [&] (StrataSwitch& s) { s.setup (&sync, 0, 0, 4, 30); }, {0, 0, 12, 30}, true},
        {"without a parameter", [&] (StrataSwitch& s) { s.setup (3, 4, &listener, 8, -2); }, {3, 4, 12, 12}, false},
        {"image scale halves the drawing size",
         [&] (StrataSwitch& s)
         {
             s.setup (&sync, 10, 10, 76, 42);
             s.setImageScale (2);
         },
         {10, 10, 38, 21},
         true},
        {"resize to scale",
         [&] (StrataSwitch& s)
         {
             s.setup (&sync, 10, 10, 76, 42);
             s.setImageScale (2);
             // The sides are raised to the minimum first and then halved by the scale: 60 becomes
             // 30, and 10 becomes 12 and then 6.
             s.resize (60, 10, true);
         },
         {10, 10, 30, 6},
         true},
        {"resize without scale",
         [&] (StrataSwitch& s)
         {
             s.setup (&sync, 10, 10, 76, 42);
             s.setImageScale (2);
             // Without scaling, only the minimum applies: 60 stays 60 and 10 becomes 12.
             s.resize (60, 10, false);
         },
         {10, 10, 60, 12},
         true},
    };

    for (const auto& c : cases)
    {
        // A fresh panel and switch for each case, so no setup carries over into the next one.
        juce::Component panel;
        StrataSwitch toggle;
        panel.addAndMakeVisible (toggle);
        c.apply (toggle);
        EXPECT_EQ (toggle.getBounds(), c.bounds) << c.name;
        EXPECT_TRUE (toggle.getClickingTogglesState()) << c.name;
        EXPECT_EQ (toggle.lockEnabled, c.bound) << c.name;
        // An unbound switch stays off; a bound one takes the parameter's default of true.
        EXPECT_EQ (toggle.getToggleState(), c.bound) << c.name << ": follows the parameter when bound";
    }

    // Without a parameter a click reaches the listener and toggles.
    StrataSwitch command;
    command.setVisible (true);
    command.setup (0, 0, &listener, 76, 42);
    // The press alone produces the click, so no mouseUp is sent.
    command.mouseDown (
        mouseEvent (command, {5, 5}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), {5, 5}));
    EXPECT_EQ (listener.clicks, 1);
    EXPECT_TRUE (command.getToggleState());
}

TEST (StrataSwitch, LeverSideAndColourShowTheStateAtEveryScale)
{
    StrataSwitch toggle;
    // The default colours, checked before any setter runs.
    const juce::Colour leverOff (0xffc7bcab), leverOn (0xff8f9f6e), body (0xff181914);
    EXPECT_EQ (toggle.leverOffColour, leverOff);
    EXPECT_EQ (toggle.leverOnColour, leverOn);
    EXPECT_EQ (toggle.bodyColour, body);
    EXPECT_EQ (toggle.outlineColour, juce::Colour (0xff050505));

    const struct
    {
        bool on, enabled;
        juce::Colour left, middle, right;
    } cases[] = {
        {false, true, leverOff, body, body},
        {true, true, body, body, leverOn},
        {true, false, body.withAlpha (0.5f), body.withAlpha (0.5f), leverOn.withAlpha (0.5f)},
    };
    // At 0.28 of the width the sample falls on the off side of the lever, at 0.5 on the body
    // between, and at 0.72 on the on side.
    for (const float scale : {1.0f, 2.0f})
        for (const auto& c : cases)
        {
            toggle.setToggleState (c.on, juce::dontSendNotification);
            // A disabled switch draws every colour at half alpha.
            toggle.setEnabled (c.enabled);
            const auto where =
                "scale " + std::to_string (scale) + (c.on ? " on" : " off") + (c.enabled ? "" : " disabled");
            EXPECT_TRUE (near (colourAtShare (toggle, scale, 0.28f, 0.5f), c.left)) << where;
            EXPECT_TRUE (near (colourAtShare (toggle, scale, 0.5f, 0.5f), c.middle)) << where;
            EXPECT_TRUE (near (colourAtShare (toggle, scale, 0.72f, 0.5f), c.right)) << where;
            // The top-left corner is rounded away and left transparent.
            EXPECT_EQ (colourAtShare (toggle, scale, 0.0f, 0.0f).getAlpha(), 0) << where << ": rounded corner";
        }

    // The setters recolour the drawing.
    toggle.setEnabled (true);
    toggle.setToggleState (false, juce::dontSendNotification);
    // The arguments are lever off, lever on and body, as the following checks on red and blue
    // show.
    toggle.setColours (juce::Colours::red, juce::Colours::lime, juce::Colours::blue);
    EXPECT_TRUE (near (colourAtShare (toggle, 1.0f, 0.28f, 0.5f), juce::Colours::red));
    EXPECT_TRUE (near (colourAtShare (toggle, 1.0f, 0.5f, 0.5f), juce::Colours::blue));
    toggle.setLeverOffColour (juce::Colours::yellow);
    toggle.setBodyColour (juce::Colours::white);
    toggle.setOutlineColour (juce::Colours::magenta);
    EXPECT_TRUE (near (colourAtShare (toggle, 1.0f, 0.28f, 0.5f), juce::Colours::yellow));
    EXPECT_TRUE (near (colourAtShare (toggle, 1.0f, 0.5f, 0.5f), juce::Colours::white));
    // A quarter pixel down a 42 pixel height falls within the top row, where the outline is drawn.
    EXPECT_TRUE (near (colourAtShare (toggle, 2.0f, 0.5f, 0.25f / 42.0f), juce::Colours::magenta))
        << "the outline at the top edge";
    toggle.setLeverOnColour (juce::Colours::cyan);
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (colourAtShare (toggle, 1.0f, 0.72f, 0.5f), juce::Colours::cyan));
}
