#pragma once

#include "strata/gui/SharedData.h"

#include <array>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The panel below the top bar as data: every section, control and picture the window builds, in the
// order it builds them, with its parameter, bounds, art and page. The window's build and the tests
// both walk this one table.
namespace panel
{

struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;

    constexpr int right() const { return x + w; }
    constexpr bool operator== (const Rect& other) const
    {
        return x == other.x && y == other.y && w == other.w && h == other.h;
    }
};

// A picture of the shared art: a vertical strip of `frames` equal frames of width x height pixels.
// The art is drawn at double resolution, so a control shows it at half size.
struct Look
{
    juce::Image SharedData::Images::*image = nullptr;
    int frames = 1;
    int width = 0, height = 0;

    // Knobs round a half pixel up (59.5 becomes 60), buttons truncate it (25.5 becomes 25).
    constexpr int knobWidth() const { return (width + 1) / 2; }
    constexpr int knobHeight() const { return (height + 1) / 2; }
    constexpr int buttonWidth() const { return width / 2; }
    constexpr int buttonHeight() const { return height / 2; }
};

enum class Kind
{
    section,      // a SectionBox; number = section 0..10, its colour slot
    knob,         // a StrataKnob bound to its parameter; number = knob 0..55
    wheel,        // the pitch (44) or mod (45) wheel: a knob without parameter, outside the knob list
    button,       // a StrataButton bound to its parameter; number = button 0..28
    pageButton,   // a page tab (20..22) or the FX master switch (23): no parameter, outside the list
    box,          // a StrataBox with its rounded frame; number = position in the box list
    waveformIcon, // number = icon 0..6, its shape
    selector,     // the envelope page's triangle
    picture,      // a still picture
    connector,    // a painted bracket; number: 0 pitch (PITCHT), 1 modulation (MODT)
    routing       // the effects routing window
};

// Which bottom page shows a component. The pedal controls belong to the FX page through their pedal.
enum class Page
{
    always,
    keysAndExtra,
    extra,
    fx
};

// How a knob shows its value, and where its bubble sits above it.
enum class Bubble
{
    none,     // not a knob
    selector, // stepped selector: no value display
    pedal,    // inside an effect pedal: bubble in the pedal, menus on the routing window
    raised,   // bubble 47 pixels above the knob
    standard  // bubble 44 pixels above the knob
};

struct Control
{
    Kind kind = Kind::knob;
    int number = 0;
    // The parameter's name, or the section's title; null for components without either.
    const char* parameter = nullptr;
    // The section the component sits in (-1: none); for pedal controls the section of the FX page.
    int section = -1;
    // The effect pedal (0 echo, 1 drive, 2 phaser, 3 spring) whose child the control is, with
    // `bounds` in the pedal's coordinates; -1 for children of the window.
    int pedal = -1;
    Rect bounds;
    Look look;   // the filmstrip, the picture, or a button's off image
    Look onLook; // a button's on image
    juce::Slider::SliderStyle style = juce::Slider::RotaryHorizontalVerticalDrag;
    // The filmstrip frame is the choice parameter's index, not the slider position.
    bool stepped = false;
    Page page = Page::always;
    Bubble bubble = Bubble::none;
    // A box's items joined by "|", an empty item standing for a separator; a box's rounded frame.
    const char* items = nullptr;
    Rect frame;
    // A section with a line on its right edge.
    bool rightBorder = false;

    constexpr Control onPage (Page p) const
    {
        auto copy = *this;
        copy.page = p;
        return copy;
    }
    constexpr Control withBubble (Bubble b) const
    {
        auto copy = *this;
        copy.bubble = b;
        return copy;
    }
    constexpr Control asStepped() const
    {
        auto copy = *this;
        copy.stepped = true;
        copy.bubble = Bubble::selector;
        return copy;
    }
};

inline constexpr int numKnobs = 56;
inline constexpr int numButtons = 29;
inline constexpr int numSections = 11;
inline constexpr int pitchWheel = 44;
inline constexpr int modWheel = 45;
// Knobs and buttons the window treats apart.
inline constexpr int lfoRateKnob = 11, echoRateKnob = 35, arpeggiatorRateKnob = 48;
inline constexpr int lfoTriggerButton = 11;
inline constexpr int envelopeKnobs[2][4] = {{15, 16, 17, 18}, {19, 20, 21, 22}};
// The bubble of a knob sits this far above its top edge, by class.
inline constexpr int bubbleGap (Bubble b)
{
    return b == Bubble::pedal ? 26 : b == Bubble::raised ? 47 : 44;
}

inline constexpr int numControls = 107;
using ControlTable = std::array<Control, numControls>;

// The whole panel, in build order.
const ControlTable& getControlTable();

// The row of a component, or null.
const Control* findControl (Kind kind, int number);

// The processor's parameter a row names (compared by its name of at most 50 characters), or null.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const char* name);

// The effect pedals by id: name, picture and the parameter that switches the effect.
struct Pedal
{
    const char* name;
    juce::Image SharedData::Images::*image;
    const char* enableParameter;
};
inline constexpr int numPedals = 4;
extern const std::array<Pedal, numPedals> pedals;

} // namespace panel
