/*
 * Builds the fixed table of panel rows at compile time. Look constants describe the art strips,
 * and small constexpr helpers turn a position and art into a Control with its kind, size, page and
 * bubble. makeControlTable appends rows in build order through Builder, deriving most positions
 * from sections or earlier rows. The table is a constexpr global, so a wrong row count stops the
 * build. findControl and findParameter scan linearly, and pedals lists the four effect pedals by
 * id.
 */
#include "editor/ControlTable.h"

namespace panel
{
namespace
{

using Images = SharedData::Images;
// Short names for the slider styles passed to knob(); rotary is also Control's default style.
constexpr auto vertical = juce::Slider::LinearVertical;
constexpr auto horizontal = juce::Slider::LinearHorizontal;
constexpr auto rotary = juce::Slider::RotaryHorizontalVerticalDrag;

// The art, one frame's size in image pixels.
constexpr Look slider{&Images::slider, 129, 104, 240};
// One frame per switch position; 58 by 160 gives 29 by 80 pixels on screen.
constexpr Look fourWay{&Images::fourWaySwitch, 4, 58, 160};
constexpr Look threeWay{&Images::threeWaySwitch, 3, 58, 160};
// The horizontal switch swaps the vertical switch's width and height, giving 80 by 29.
constexpr Look threeWayHorizontal{&Images::threeWaySwitchSmallHoriz, 3, 160, 58};
// 94 by 94 gives knob bounds of 47 by 47; mainKnob2 below gives 55 by 55.
constexpr Look mainKnob{&Images::mainKnob, 129, 94, 94};
constexpr Look mainKnob2{&Images::mainKnob2, 129, 110, 110};
constexpr Look bender{&Images::bender, 129, 246, 62};
constexpr Look overdriveKnob{&Images::overdriveKnob, 129, 120, 128};
constexpr Look toneKnob{&Images::toneKnob, 129, 106, 104};
constexpr Look echoKnob{&Images::echoKnob, 129, 118, 118};
constexpr Look springKnob{&Images::springKnob, 129, 90, 88};
constexpr Look phaseKnob{&Images::phaseKnob, 129, 119, 118};
// Single-frame pictures for buttons; a button's size comes from its off look, so 100 by 166 gives
// 50 by 83.
constexpr Look whiteOff{&Images::whiteOff, 1, 100, 166}, whiteOn{&Images::whiteOn, 1, 100, 166};
constexpr Look white2Off{&Images::white2Off, 1, 100, 166}, white2On{&Images::white2On, 1, 100, 166};
constexpr Look white3Off{&Images::white3Off, 1, 100, 166}, white3On{&Images::white3On, 1, 100, 166};
// The two-position switches show 2way_on in their off state and 2way_off in their on state.
constexpr Look twoWayOff{&Images::twoWayOn, 1, 58, 120}, twoWayOn{&Images::twoWayOff, 1, 58, 120};
// Sync buttons come out 20 by 20 pixels.
constexpr Look syncOff{&Images::syncOff, 1, 40, 40}, syncOn{&Images::syncOn, 1, 40, 40};
constexpr Look lfoOff{&Images::lfoOff, 1, 132, 76}, lfoOn{&Images::lfoOn, 1, 132, 76};
constexpr Look keysOff{&Images::keysOff, 1, 67, 112}, keysOn{&Images::keysOn, 1, 67, 112};
constexpr Look fxOff{&Images::fxOff, 1, 54, 128}, fxOn{&Images::fxOn, 1, 54, 128};
constexpr Look stompOff{&Images::stompOff, 1, 70, 51}, stompOn{&Images::stompOn, 1, 70, 51};
// Used as a picture row, sized 106 by 15 through buttonWidth and buttonHeight.
constexpr Look screws{&Images::screws, 1, 212, 30};
constexpr Look indent{&Images::indent, 1, 1864, 358};

// The bounds take the look's half size rounded up. The row keeps page always and pedal -1. Callers
// change the standard bubble with withBubble or asStepped.
constexpr Control knob (int number, const char* parameter, int section, int x, int y, Look look,
                        juce::Slider::SliderStyle style)
{
    Control c;
    c.kind = Kind::knob;
    c.number = number;
    c.parameter = parameter;
    c.section = section;
    c.bounds = {x, y, look.knobWidth(), look.knobHeight()};
    c.look = look;
    c.style = style;
    c.bubble = Bubble::standard;
    return c;
}

// The size comes from the off look with halves truncated. The bubble stays none and the style
// keeps its default, since buttons use neither.
constexpr Control button (int number, const char* parameter, int section, int x, int y, Look off, Look on)
{
    Control c;
    c.kind = Kind::button;
    c.number = number;
    c.parameter = parameter;
    c.section = section;
    c.bounds = {x, y, off.buttonWidth(), off.buttonHeight()};
    c.look = off;
    c.onLook = on;
    return c;
}

// Pedal knobs have no panel section (-1). Their x and y are in the pedal's coordinates, and they
// carry the FX page and the pedal bubble.
constexpr Control pedalKnob (int number, const char* parameter, int pedal, int x, int y, Look look)
{
    auto c = knob (number, parameter, -1, x, y, look, rotary).onPage (Page::fx).withBubble (Bubble::pedal);
    c.pedal = pedal;
    return c;
}

constexpr Control pedalButton (int number, const char* parameter, int pedal, int x, int y, Look off, Look on)
{
    // The same shape as pedalKnob, but a button's bubble stays none.
    auto c = button (number, parameter, -1, x, y, off, on).onPage (Page::fx);
    c.pedal = pedal;
    return c;
}

// A box and its rounded frame; boxes are 22 pixels high.
constexpr Control box (int number, const char* parameter, int section, Rect frame, int x, int y, const char* items)
{
    Control c;
    c.kind = Kind::box;
    c.number = number;
    c.parameter = parameter;
    c.section = section;
    // The box takes its frame's width. The frame is passed apart so a caller can set the box one
    // pixel off it, as the rows below do.
    c.bounds = {x, y, frame.w, 22};
    c.frame = frame;
    c.items = items;
    return c;
}

// For rows with an explicit rectangle; the default Look has no image and one frame.
constexpr Control plain (Kind kind, int number, const char* parameter, int section, Rect bounds, Look look = {})
{
    Control c;
    c.kind = kind;
    c.number = number;
    c.parameter = parameter;
    c.section = section;
    c.bounds = bounds;
    c.look = look;
    return c;
}

// The sections are chained: each starts at its predecessor's right edge. The lower row starts under
// the first section, 196 pixels lower; the EXTRA page's two sections sit beside each other.
constexpr int upperRowTop = 54, rowHeight = 190, lowerRowOffset = 196;
// Indexed by section number; section() stores the title in the row's parameter field.
constexpr const char* sectionTitles[numSections] = {"OSCILLATOR",  "HPF",           "FILTER",     "CHORUS",
                                                    "LFO",         "VCA",           "ENVELOPE 1", "GLIDE",
                                                    "ARPEGGIATOR", "VOICE CONTROL", "CHORUS+"};

// Traced: the upper row starts at x 52, 520, 597 and 1026; the lower row at y 250 starts at 52,
// 276, 353, 592 and 669. The EXTRA pair starts at 570 and 942, so every row ends at x 1148.
constexpr std::array<Rect, numSections> makeSectionBounds()
{
    constexpr int widths[numSections] = {468, 77, 429, 122, 224, 77, 239, 77, 479, 372, 206};
    std::array<Rect, numSections> s{};
    s[0] = {52, upperRowTop, widths[0], rowHeight};
    for (int k = 1; k <= 3; ++k)
        s[k] = {s[k - 1].right(), s[0].y, widths[k], s[0].h};
    s[4] = {s[0].x, s[0].y + lowerRowOffset, widths[4], s[0].h};
    for (int k = 5; k <= 8; ++k)
        s[k] = {s[k - 1].right(), s[4].y, widths[k], s[4].h};
    s[9] = {570, 446, widths[9], 169};
    s[10] = {s[9].right(), s[9].y, widths[10], s[9].h};
    return s;
}

// Evaluated at compile time; the helpers and makeControlTable below read it.
constexpr auto sectionBounds = makeSectionBounds();

constexpr Control section (int k, Page page = Page::always)
{
    auto c = plain (Kind::section, k, sectionTitles[k], k, sectionBounds[k]).onPage (page);
    // Sections 3, 8 and 10 are the last of their rows, the ones ending at x 1148.
    c.rightBorder = k == 3 || k == 8 || k == 10;
    return c;
}

// rows fills in order and count is the next free slot. add returns its argument so later rows can
// take their position from it.
struct Builder
{
    ControlTable rows{};
    int count = 0;

    constexpr Control add (Control c)
    {
        rows[(size_t)count++] = c;
        return c;
    }
};

// Every position follows from its section or from the control before it, as the comments say.
constexpr ControlTable makeControlTable()
{
    Builder t;
    const auto& s = sectionBounds;

    // OSCILLATOR
    t.add (section (0));
    // s[0].x + 13 = 65; each following slider sits 54 pixels to the right, so k1 is at 119.
    const auto k0 = t.add (knob (0, "DCO LFO", 0, s[0].x + 13, 110, slider, vertical));
    const auto k1 = t.add (knob (1, "DCO PWM", 0, k0.bounds.x + 54, 110, slider, vertical));
    const auto k2 =
        t.add (knob (2, "DCO Modulation", 0, k1.bounds.x + 64, k1.bounds.y + 18, fourWay, vertical).asStepped());
    // k2 sits at (183, 128), so b0 lands at (261, 113); b1 and b2 follow 42 pixels apart on the
    // same y.
    const auto b0 = t.add (button (0, "DCO Pulse", 0, k2.bounds.x + 78, k2.bounds.y - 15, whiteOff, whiteOn));
    const auto b1 = t.add (button (1, "DCO Saw", 0, b0.bounds.x + 42, b0.bounds.y, white2Off, white2On));
    const auto b2 = t.add (button (2, "DCO Suboscillator", 0, b1.bounds.x + 42, b0.bounds.y, white3Off, white3On));
    // Each icon sits over its button and shows that button's parameter.
    t.add (plain (Kind::waveformIcon, 0, "DCO Pulse", 0, {b0.bounds.x + 16, b0.bounds.y - 13, 18, 10}));
    t.add (plain (Kind::waveformIcon, 1, "DCO Saw", 0, {b1.bounds.x + 16, b1.bounds.y - 13, 17, 10}));
    t.add (plain (Kind::waveformIcon, 2, "DCO Suboscillator", 0, {b2.bounds.x + 16, b2.bounds.y - 13, 18, 10}));
    // b2 is at x 345, so the frame is {352, 193, 36, 21} and the box sits one pixel up and left of
    // it.
    const Rect frame0{b2.bounds.x + 7, b2.bounds.y + 80, 36, 21};
    t.add (box (0, "DCO Suboscillator Octave", 0, frame0, frame0.x - 1, frame0.y - 1, "-12|-24|-36"));
    // 62 right of b2 gives x 407; the noise slider follows at 461.
    const auto k3 = t.add (knob (3, "DCO Suboscillator Volume", 0, b2.bounds.x + 62, 110, slider, vertical));
    t.add (knob (4, "DCO Noise", 0, k3.bounds.x + 54, 110, slider, vertical));

    // HPF
    t.add (section (1));
    // The HPF section starts at x 520, so the slider sits at 533.
    t.add (knob (5, "Highpass", 1, s[1].x + 13, 110, slider, vertical));

    // FILTER
    t.add (section (2));
    const auto k6 = t.add (knob (6, "VCF Frequency", 2, s[2].x + 13, 110, slider, vertical));
    const auto k7 = t.add (knob (7, "VCF Resonance", 2, k6.bounds.x + 54, 110, slider, vertical));
    // k7 is at x 664, so the two envelope switches sit at x 729, at y 107 and 59 below at 166.
    const auto b3 = t.add (button (3, "VCF Envelope Mode", 2, k7.bounds.x + 65, k7.bounds.y - 3, twoWayOff, twoWayOn));
    const auto b4 = t.add (button (4, "VCF Envelope Source", 2, b3.bounds.x, b3.bounds.y + 59, twoWayOff, twoWayOn));
    const auto k8 = t.add (knob (8, "VCF Envelope", 2, b4.bounds.x + 71, 110, slider, vertical));
    const auto k9 = t.add (knob (9, "VCF LFO", 2, k8.bounds.x + 54, 110, slider, vertical));
    const auto k10 = t.add (knob (10, "VCF Keyboard Tracking", 2, k9.bounds.x + 54, 110, slider, vertical));
    // Knob numbers need not follow table order: 25 comes after 10 here.
    t.add (knob (25, "VCF Velocity", 2, k10.bounds.x + 54, 110, slider, vertical).withBubble (Bubble::raised));

    // CHORUS
    t.add (section (3));
    // The chorus buttons share the oscillator buttons' y of 113; x is 1026 + 15 = 1041.
    const auto b6 = t.add (button (6, "Chorus I", 3, s[3].x + 15, b0.bounds.y, whiteOff, whiteOn));
    t.add (button (7, "Chorus II", 3, b6.bounds.x + 42, b6.bounds.y, white2Off, white2On));

    // LFO
    t.add (section (4));
    // The lower row's sliders sit at y 308. The sync button sits 9 left of and 30 above the LFO
    // rate slider, at (56, 278).
    const auto k11 = t.add (knob (11, "LFO Rate", 4, s[4].x + 13, 308, slider, vertical));
    t.add (button (8, "LFO Sync", 4, k11.bounds.x - 9, k11.bounds.y - 30, syncOff, syncOn));
    const auto k12 = t.add (knob (12, "LFO Delay", 4, k11.bounds.x + 54, 308, slider, vertical));
    const auto k13 =
        t.add (knob (13, "LFO Trigger Mode", 4, k12.bounds.x + 63, k12.bounds.y - 3, threeWay, vertical).asStepped());
    // k13 is at (182, 305), so the frame is at (186, 386) and the box one pixel above it.
    const Rect frame1{k13.bounds.x + 4, k13.bounds.y + 81, 76, 21};
    // The two empty items are separators, so the box shows six choices in three groups.
    t.add (box (1, "LFO Wave", 4, frame1, frame1.x, frame1.y - 1, "sine|triangle|square||saw up|saw down||s&h"));

    // VCA: the mode switch only; "VCA Level" has no control (knob 14 is never set up).
    t.add (section (5));
    // Lower-row switches take their y from the LFO rate slider, 308 - 21 = 287; x is 276 + 9 =
    // 285.
    t.add (button (9, "VCA Mode", 5, s[5].x + 9, k11.bounds.y - 21, twoWayOff, twoWayOn));
    t.add (knob (24, "Velocity", 5, s[5].x + 16, 372, mainKnob, rotary).withBubble (Bubble::raised));

    // ENVELOPE: both knob sets share the four positions; the envelope page shows one of them.
    t.add (section (6));
    // A selector has neither parameter nor art; it sits at (519, 56) in the envelope section.
    t.add (plain (Kind::selector, 0, nullptr, 6, {s[6].x + 166, s[6].y + 2, 16, 20}));
    constexpr const char* envelopeParameters[8] = {"ENV1 Attack", "ENV1 Decay", "ENV1 Sustain", "ENV1 Release",
                                                   "ENV2 Attack", "ENV2 Decay", "ENV2 Sustain", "ENV2 Release"};
    // i % 4 gives the same four x positions, 366, 420, 474 and 528, to ENV1 (knobs 15 to 18) and
    // ENV2 (knobs 19 to 22), matching envelopeKnobs.
    for (int i = 0; i < 8; ++i)
        t.add (knob (15 + i, envelopeParameters[i], 6, s[6].x + 13 + 54 * (i % 4), 308, slider, vertical));

    // GLIDE
    t.add (section (7));
    t.add (button (10, "Glide Legato", 7, s[7].x + 3, k11.bounds.y - 21, twoWayOff, twoWayOn));
    t.add (knob (23, "Glide", 7, s[7].x + 16, 372, mainKnob, rotary).withBubble (Bubble::raised));

    // ARPEGGIATOR
    t.add (section (8));
    // s[8].x + 8 gives x 677 and 308 + 4 gives y 312.
    const auto b24 = t.add (button (24, "Arpeggiator Enable", 8, s[8].x + 8, k11.bounds.y + 4, whiteOff, whiteOn));
    // The arpeggiator selectors sit at y 327 and x 731, 819 and 890; the rate slider follows at
    // 948.
    const auto k50 =
        t.add (knob (50, "Arpeggiator Mode", 8, b24.bounds.x + 54, b24.bounds.y + 15, fourWay, vertical).asStepped());
    const auto k51 =
        t.add (knob (51, "Arpeggiator Bar Reset", 8, k50.bounds.x + 88, k50.bounds.y, fourWay, vertical).asStepped());
    const auto k49 =
        t.add (knob (49, "Arpeggiator Range", 8, k51.bounds.x + 71, k50.bounds.y, fourWay, vertical).asStepped());
    const auto k48 = t.add (knob (48, "Arpeggiator Rate", 8, k49.bounds.x + 58, 308, slider, vertical));
    t.add (button (25, "Arpeggiator Sync", 8, k48.bounds.x - 9, k48.bounds.y - 30, syncOff, syncOn));
    const auto b26 =
        t.add (button (26, "Arpeggiator Velocity", 8, k48.bounds.x + 62, k49.bounds.y + 11, twoWayOff, twoWayOn));
    // A three-position selector that still shows a value bubble.
    auto k52 = knob (52, "Arpeggiator Note Order", 8, b26.bounds.x + 62, k50.bounds.y, threeWay, vertical);
    // Set directly rather than through asStepped, which would also replace the standard bubble
    // with the selector bubble.
    k52.stepped = true;
    t.add (k52);

    // The page tabs, one under the other.
    const auto keysTab = t.add (
        plain (Kind::pageButton, 20, nullptr, -1, {43, 448, keysOff.buttonWidth(), keysOff.buttonHeight()}, keysOff));
    // Each tab sits right under the one before, 56 pixels lower: y 448, 504 and 560. Built as 20,
    // 22 and 21, so tab 21 is lowest.
    const auto extraTab = t.add (
        plain (Kind::pageButton, 22, nullptr, -1,
               {keysTab.bounds.x, keysTab.bounds.y + keysTab.bounds.h, keysOff.buttonWidth(), keysOff.buttonHeight()},
               keysOff));
    t.add (plain (
        Kind::pageButton, 21, nullptr, -1,
        {extraTab.bounds.x, extraTab.bounds.y + extraTab.bounds.h, keysOff.buttonWidth(), keysOff.buttonHeight()},
        keysOff));

    // KEYS and EXTRA: hold, LFO trigger, volume, pitch-bend depths and the pitch wheel.
    const auto b12 = t.add (button (12, "Hold", -1, 78, 456, whiteOff, whiteOn).onPage (Page::keysAndExtra));
    // 70 right of and 35 below the Hold button, at (148, 491).
    const auto b11 = t.add (button (11, "LFO Trigger", -1, b12.bounds.x + 70, b12.bounds.y + 35, lfoOff, lfoOn)
                                .onPage (Page::keysAndExtra));
    // mainKnob2 gives a 55 by 55 knob at (240, 471); Tune and Age below reuse its y.
    const auto k30 = t.add (knob (30, "Volume", -1, b11.bounds.x + 92, 471, mainKnob2, rotary)
                                .onPage (Page::keysAndExtra)
                                .withBubble (Bubble::raised));
    const auto k26 = t.add (
        knob (26, "Bend DCO", -1, 80, 558, mainKnob, rotary).onPage (Page::keysAndExtra).withBubble (Bubble::raised));
    // Bend VCF sits 59 right of Bend DCO, at (139, 558).
    t.add (knob (27, "Bend VCF", -1, k26.bounds.x + 59, k26.bounds.y, mainKnob, rotary)
               .onPage (Page::keysAndExtra)
               .withBubble (Bubble::raised));
    // pitchWheel is 44. With no parameter name, findParameter returns null for this row.
    auto pitch = knob (pitchWheel, nullptr, -1, 192, 578, bender, rotary).onPage (Page::keysAndExtra);
    // Built through knob() for its bounds and style, then turned into a wheel, so it does not
    // count as one of the numbered knobs.
    pitch.kind = Kind::wheel;
    pitch.bubble = Bubble::none;
    t.add (pitch);
    // The screws sit 8 right of and 9 above the wheel, at (200, 569).
    t.add (plain (Kind::picture, 0, nullptr, -1,
                  {pitch.bounds.x + 8, pitch.bounds.y - 9, screws.buttonWidth(), screws.buttonHeight()}, screws)
               .onPage (Page::keysAndExtra));
    t.add (plain (Kind::connector, 0, nullptr, -1, {117, 546, 138, 17}).onPage (Page::keysAndExtra));

    // EXTRA: mod wheel, modulation depths, octave, tune, age, voice control and chorus extras.
    auto mod = pitch;
    // The mod wheel copies the pitch wheel row, number 45 and 125 pixels to the right at x 317,
    // and shows only on the EXTRA page.
    mod.number = modWheel;
    mod.bounds.x = pitch.bounds.x + 125;
    mod.page = Page::extra;
    t.add (mod);
    t.add (plain (Kind::picture, 1, nullptr, -1,
                  {mod.bounds.x + 8, mod.bounds.y - 9, screws.buttonWidth(), screws.buttonHeight()}, screws)
               .onPage (Page::extra));
    // Mod DCO sits at x 447 and Mod VCF at 506; Tune and Age below reuse these x positions.
    const auto k28 = t.add (knob (28, "Mod DCO", -1, mod.bounds.x + 130, 558, mainKnob, rotary)
                                .onPage (Page::extra)
                                .withBubble (Bubble::raised));
    const auto k29 = t.add (knob (29, "Mod VCF", -1, k28.bounds.x + 59, k28.bounds.y, mainKnob, rotary)
                                .onPage (Page::extra)
                                .withBubble (Bubble::raised));
    t.add (plain (Kind::connector, 1, nullptr, -1, {mod.bounds.x + 61, 546, 138, 17}).onPage (Page::extra));
    // 21 right of and 100 above the mod wheel, at (338, 478), sized 80 by 29.
    t.add (knob (31, "Octave", -1, mod.bounds.x + 21, mod.bounds.y - 100, threeWayHorizontal, horizontal)
               .asStepped()
               .onPage (Page::extra));
    t.add (knob (55, "Tune", -1, k28.bounds.x, k30.bounds.y, mainKnob, rotary)
               .onPage (Page::extra)
               .withBubble (Bubble::raised));
    t.add (knob (54, "Age", -1, k29.bounds.x, k30.bounds.y, mainKnob, rotary)
               .onPage (Page::extra)
               .withBubble (Bubble::raised));

    // This section and section 10 carry the EXTRA page, unlike the panel sections, which show
    // always.
    t.add (section (9, Page::extra));
    const auto b13 = t.add (button (13, "Monophonic", 9, s[9].x + 10, 496, whiteOff, whiteOn).onPage (Page::extra));
    // b13 is at x 580, so Legato sits at 642 and the voices frame at 717.
    const auto b14 = t.add (button (14, "Legato", 9, b13.bounds.x + 62, 521, twoWayOff, twoWayOn).onPage (Page::extra));
    const Rect frame2{b14.bounds.x + 75, 536, 55, 21};
    // 27 items, one per voice count from 6 to 32.
    t.add (box (2, "Voices", 9, frame2, frame2.x, frame2.y - 1,
                "6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|23|24|25|26|27|28|29|30|31|32")
               .onPage (Page::extra));
    // The unison frame repeats the voices frame's size, 80 pixels to the right at x 797.
    const Rect frame3{frame2.x + 80, frame2.y, frame2.w, frame2.h};
    const auto box3 =
        t.add (box (3, "Unison Amount", 9, frame3, frame3.x, frame3.y - 1, "1|2|3|4|5|6").onPage (Page::extra));
    // 80 right of the unison box at x 877, 10 above its frame at y 526; the chorus knobs reuse
    // this y.
    const auto k53 = t.add (knob (53, "Unison Fat", 9, box3.bounds.x + 80, frame3.y - 10, mainKnob, rotary)
                                .onPage (Page::extra)
                                .withBubble (Bubble::raised));

    t.add (section (10, Page::extra));
    // Section 10 starts at 942, so the knobs sit at 960 and 1019 and the switch at 1084.
    const auto k46 = t.add (knob (46, "Chorus Rate", 10, s[10].x + 18, k53.bounds.y, mainKnob, rotary)
                                .onPage (Page::extra)
                                .withBubble (Bubble::raised));
    const auto k47 = t.add (knob (47, "Chorus Noise", 10, k46.bounds.x + 59, k53.bounds.y, mainKnob, rotary)
                                .onPage (Page::extra)
                                .withBubble (Bubble::raised));
    t.add (
        button (28, "Chorus Model", 10, k47.bounds.x + 65, k46.bounds.y - 5, twoWayOff, twoWayOn).onPage (Page::extra));

    // The FX page's master switch, beside the EXTRA tab.
    t.add (plain (Kind::pageButton, 23, nullptr, -1,
                  {extraTab.bounds.x + 74, extraTab.bounds.y - 3, fxOff.buttonWidth(), fxOff.buttonHeight()}, fxOff)
               .onPage (Page::fx));

    // The pedals' controls, pedal by pedal, each pedal's on/off switch first.
    constexpr int echo = 0, drive = 1, phaser = 2, spring = 3;
    // Every pedal's switch sits at (32, 24), since each pedal has its own coordinates. Pedals are
    // built drive, echo, spring, phaser, not in id order.
    t.add (pedalButton (15, "Drive Enable", drive, 32, 24, stompOff, stompOn));
    // overdriveKnob gives 60 by 64; the tone knob, 68 right and 1 lower, sits at (95, 53), and the
    // mix knob at 156.
    const auto k32 = t.add (pedalKnob (32, "Drive Amount", drive, 27, 52, overdriveKnob));
    const auto k33 = t.add (pedalKnob (33, "Drive Tone", drive, k32.bounds.x + 68, k32.bounds.y + 1, toneKnob));
    t.add (pedalKnob (34, "Drive Mix", drive, k33.bounds.x + 61, k32.bounds.y, overdriveKnob));

    t.add (pedalButton (17, "Echo Enable", echo, 32, 24, stompOff, stompOn));
    // The echo knobs are 59 by 59, 63 pixels apart at x 28, 91 and 154.
    const auto k35 = t.add (pedalKnob (35, "Echo Rate", echo, 28, 47, echoKnob));
    const auto k36 = t.add (pedalKnob (36, "Echo Feedback", echo, k35.bounds.x + 63, k35.bounds.y, echoKnob));
    t.add (pedalKnob (37, "Echo Mix", echo, k36.bounds.x + 63, k35.bounds.y, echoKnob));
    // Added after the echo knobs though it sits 9 left of the rate knob, at (19, 48).
    t.add (pedalButton (16, "Echo Sync", echo, k35.bounds.x - 9, k35.bounds.y + 1, syncOff, syncOn));

    t.add (pedalButton (18, "Spring Enable", spring, 32, 24, stompOff, stompOn));
    // The spring knobs are 45 by 44, 60 pixels apart at x 38, 98 and 158.
    const auto k38 = t.add (pedalKnob (38, "Spring PreDelay", spring, 38, 52, springKnob));
    const auto k39 = t.add (pedalKnob (39, "Spring Tone", spring, k38.bounds.x + 60, k38.bounds.y, springKnob));
    t.add (pedalKnob (40, "Spring Mix", spring, k39.bounds.x + 60, k38.bounds.y, springKnob));

    t.add (pedalButton (19, "Phaser Enable", phaser, 32, 24, stompOff, stompOn));
    // Same positions as the echo knobs, with 60 by 59 art.
    const auto k41 = t.add (pedalKnob (41, "Phaser Rate", phaser, 28, 47, phaseKnob));
    const auto k42 = t.add (pedalKnob (42, "Phaser Feedback", phaser, k41.bounds.x + 63, k41.bounds.y, phaseKnob));
    t.add (pedalKnob (43, "Phaser Mix", phaser, k42.bounds.x + 63, k41.bounds.y, phaseKnob));

    // The FX page's recessed picture, and the routing window 6 right of and 8 below it.
    const auto picture = t.add (plain (Kind::picture, 2, nullptr, -1, {180, 443, 932, 178}, indent).onPage (Page::fx));
    // The routing window is at {186, 451, 919, 175}.
    t.add (plain (Kind::routing, 0, nullptr, -1, {picture.bounds.x + 6, picture.bounds.y + 8, 919, 175})
               .onPage (Page::fx));

    // A throw during constant evaluation is not allowed, so because controlTable is constexpr, a
    // count that differs from numControls stops the build.
    if (t.count != numControls)
        throw "numControls must match the rows";
    return t.rows;
}

// Built at compile time in static storage, so the reference from getControlTable and the pointers
// from findControl stay valid for the program's life.
constexpr ControlTable controlTable = makeControlTable();

} // namespace

const ControlTable& getControlTable()
{
    return controlTable;
}

// Returns the first row matching both kind and number. Numbers repeat across kinds, as knob 11 and
// button 11 do. A number with no row, such as knob 14, gives null.
const Control* findControl (Kind kind, int number)
{
    for (const auto& c : controlTable)
        if (c.kind == kind && c.number == number)
            return &c;
    return nullptr;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const char* name)
{
    // Rows without a parameter name, such as tabs, wheels and pictures, get null here.
    if (name == nullptr)
        return nullptr;
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (50) == name)
            return parameter;
    return nullptr;
}

// Ordered by pedal id, matching the echo, drive, phaser and spring constants in makeControlTable.
// Each enable name is the parameter of that pedal's switch row.
const std::array<Pedal, numPedals> pedals{{
    {"ECHO", &SharedData::Images::echo, "Echo Enable"},
    {"DRIVE", &SharedData::Images::overdrive, "Drive Enable"},
    {"PHASER", &SharedData::Images::phaser, "Phaser Enable"},
    {"SPRING", &SharedData::Images::spring, "Spring Enable"},
}};

} // namespace panel
