/*
 * Builds the panel's label table once, as an ordered list of steps: text labels, connectors,
 * icons, tick marks and raise-to-front steps, each placed from the bounds of the control row that
 * findControl returns. A Builder appends the items. Its page field is stamped into each new item,
 * so any section that switches page must set it back to Page::always. makeLabelTable runs the
 * sections in a fixed order, and order matters within them too, because a toFront step raises its
 * control above the items made before it. The file also maps label groups to looks and gives the
 * click areas of five buttons and the envelope selector.
 */
#include "editor/LabelTable.h"

namespace panel
{
namespace
{

// Looks up the row of the given kind and number. A missing row trips the assertion in debug
// builds; otherwise it yields an empty Rect, so every position derived from it starts at the
// origin.
Rect boundsOf (Kind kind, int number)
{
    const auto* row = findControl (kind, number);
    jassert (row != nullptr);
    return row != nullptr ? row->bounds : Rect{};
}

// knob, button and boxAt only fix the kind, so the sections can read controls by number.
Rect knob (int number)
{
    return boundsOf (Kind::knob, number);
}

Rect button (int number)
{
    return boundsOf (Kind::button, number);
}

Rect boxAt (int number)
{
    return boundsOf (Kind::box, number);
}

// Slider scales sit at the same three heights; the upper two are pulled up a little.
constexpr const char* scaleTexts[3] = {"0", "5", "10"};
// Each entry is added to its level's y in scaleBounds, index 0 being the bottom "0". The bottom
// and middle numbers rise one pixel and the top one two, beyond the 44-pixel steps.
constexpr int scaleCorrections[3] = {-1, -1, -2};

// Collects items in build order. The page value is copied into each item as it is made, so a
// section that changes it must restore Page::always, or every later item joins that section's
// page.
struct Builder
{
    std::vector<LabelItem> items;
    Page page = Page::always;

    // Returns a reference into items, and the next push_back may reallocate the vector. A caller
    // must finish with the reference before adding again, as the tab loop does by setting rotated
    // at once.
    LabelItem& add (LabelStep step)
    {
        LabelItem item;
        item.step = step;
        item.page = page;
        items.push_back (item);
        return items.back();
    }

    // The base of every text item; set stays none for labels whose colour follows no parameter.
    LabelItem& label (const char* text, LabelGroup group, Rect bounds, LabelSet set = LabelSet::none)
    {
        auto& item = add (LabelStep::label);
        item.text = text;
        item.group = group;
        item.bounds = bounds;
        item.set = set;
        return item;
    }

    // A legend that selects its switch position when clicked.
    void legend (const char* text, LabelGroup group, Rect bounds, LabelSet set, const char* parameter, float value,
                 bool gesture = false)
    {
        auto& item = label (text, group, bounds, set);
        item.parameter = parameter;
        item.value = value;
        item.gesture = gesture;
    }

    // A column of legends beside a vertical selector, top to bottom: the top one is its last choice.
    void legendColumn (std::initializer_list<const char*> texts, Rect first, int pitch, LabelSet set,
                       const char* parameter, bool gesture = false)
    {
        // Values fall from 1 at the top to 0 at the bottom in steps of 1/(n-1), so the column
        // needs at least two texts. With four texts the values are 1, 2/3, 1/3 and 0, and with
        // pitch 17 the legends sit 0, 17, 34 and 51 pixels below first.
        const int n = (int)texts.size();
        int i = 0;
        for (auto* text : texts)
        {
            legend (text, LabelGroup::leftScale, {first.x, first.y + pitch * i, first.w, first.h}, set, parameter,
                    1.0f - (float)i / (float)(n - 1), gesture);
            ++i;
        }
    }

    // Two legends beside a two-position switch, off above on.
    void legendPair (const char* off, const char* on, Rect first, int pitch, LabelSet set, const char* parameter)
    {
        // Off gets 0 at first and on gets 1 one pitch lower; only y changes between them.
        legend (off, LabelGroup::leftScale, first, set, parameter, 0.0f);
        legend (on, LabelGroup::leftScale, {first.x, first.y + pitch, first.w, first.h}, set, parameter, 1.0f);
    }

    void sliderCaption (const char* text, Rect s, LabelSet set = LabelSet::none)
    {
        // The caption is 20 pixels wider than the slider, 10 on each side, with its top 17 pixels
        // above the slider's top.
        label (text, LabelGroup::caption, {s.x - 10, s.y - 17, s.w + 20, 20}, set);
    }

    void knobCaption (const char* text, Rect k)
    {
        // Placed like a slider caption but 21 pixels up, four more.
        label (text, LabelGroup::caption, {k.x - 10, k.y - 21, k.w + 20, 20});
    }

    static Rect scaleBounds (Rect s, bool right, int i)
    {
        // Left labels start 6 pixels left of the slider and right ones 38 pixels in from its x.
        // For a slider at y 100 and 150 high, the tops are 100+150-35-1 = 214 for "0", 214-44 =
        // 170 for "5", and 100+150-35-88-2 = 125 for "10".
        return {right ? s.x + 38 : s.x - 6, s.y + s.h - 35 - 44 * i + scaleCorrections[i], 20, 24};
    }

    void scaleColumn (Rect s, bool right, LabelSet set)
    {
        // Labels go bottom to top, "0" first, which is the order each scale set keeps its labels
        // in.
        for (int i = 0; i < 3; ++i)
            label (scaleTexts[i], right ? LabelGroup::rightScale : LabelGroup::leftScale, scaleBounds (s, right, i),
                   set);
    }

    // Scale numbers at a knob's lower corners: the left one starts `leftOutset` pixels left of the
    // knob, the right one `rightInset` pixels in from its right edge.
    void knobEnds (const char* low, const char* high, Rect k, LabelSet set, int rightInset = 11, int leftOutset = 5,
                   int width = 20)
    {
        // Both numbers share a top 8 pixels above the knob's bottom. With the defaults, a knob 40
        // wide at x 100 puts the low number at 95 to 115 and the high one at 129 to 149.
        label (low, LabelGroup::leftScale, {k.x - leftOutset, k.y + k.h - 8, width, 20}, set);
        label (high, LabelGroup::rightScale, {k.x + k.w - rightInset, k.y + k.h - 8, width, 20}, set);
    }

    void connector (Connector which, Rect bounds)
    {
        auto& item = add (LabelStep::connector);
        item.connector = which;
        item.bounds = bounds;
    }

    void icon (int number, int shape, Rect bounds, const char* parameter, float value)
    {
        // parameter and value are stored just as for a legend, so each icon stands for one switch
        // position.
        auto& item = add (LabelStep::icon);
        item.number = number;
        item.shape = shape;
        item.bounds = bounds;
        item.parameter = parameter;
        item.value = value;
    }

    void sliderTicks (int number, int span)
    {
        // span counts sliders from knob number onward; sliderTicks (15, 4), for instance, covers
        // knobs 15 to 18.
        auto& item = add (LabelStep::sliderTicks);
        item.number = number;
        item.span = span;
    }

    void knobTicks (int number) { add (LabelStep::knobTicks).number = number; }

    void toFront (Kind kind, int number)
    {
        // Raises a control above the items made earlier in the walk, which is why each call comes
        // after the connectors and labels its control must stay over.
        auto& item = add (LabelStep::toFront);
        item.control = kind;
        item.number = number;
    }
};

void addUpperRow (Builder& t)
{
    // OSCILLATOR
    const auto k0 = knob (0), k1 = knob (1), k2 = knob (2), k3 = knob (3), k4 = knob (4);
    const auto b2 = button (2), b3 = button (3), b4 = button (4);
    const Rect pwm{k1.x + 25, k1.y - 25, 143, 62};
    // All three connectors share the PWM connector's top. Knob 2 and buttons 3 and 4 are raised
    // after them so those controls stay above connector art that overlaps them.
    t.connector (Connector::pwm, pwm);
    t.toFront (Kind::knob, 2);
    t.connector (Connector::subOscillator, {b2.x + 24, pwm.y, 65, 32});
    t.connector (Connector::envelope, {b3.x + 14, pwm.y, 84, 130});
    t.toFront (Kind::button, 3);
    t.toFront (Kind::button, 4);
    t.sliderCaption ("LFO", k0);
    t.scaleColumn (k0, false, LabelSet::dcoLfoScale);
    // One step marks both knob 0 and knob 1, the LFO and PWM sliders.
    t.sliderTicks (0, 2);
    t.sliderCaption ("PWM", k1);
    t.scaleColumn (k1, true, LabelSet::dcoPwmScale);
    t.toFront (Kind::knob, 1);
    t.legendColumn ({"LFO", "MANUAL", "ENV1", "ENV2"}, {k2.x + 26, k2.y + 1, 52, 24}, 17,
                    LabelSet::dcoModulationLegends, "DCO Modulation", true);
    t.label ("SUB", LabelGroup::legend, {b2.x, b2.y - 5, b2.w, 16}, LabelSet::subLegend);
    // OCT takes button 2's x and width but box 0's y, sitting 23 pixels below the box's top.
    t.label ("OCT", LabelGroup::boldLegend, {b2.x, boxAt (0).y + 23, b2.w, 16});
    t.sliderCaption ("SUB OSC", k3);
    t.scaleColumn (k3, false, LabelSet::subOscillatorScale);
    t.sliderTicks (3, 2);
    t.sliderCaption ("NOISE", k4);
    t.scaleColumn (k4, true, LabelSet::noiseScale);
    t.toFront (Kind::knob, 4);

    // HPF: both scales, level by level.
    const auto k5 = knob (5);
    t.sliderCaption ("FREQ", k5);
    // Built level by level rather than by two scaleColumn calls, so left and right labels
    // interleave in the table while each set still holds its own labels bottom to top.
    for (int i = 0; i < 3; ++i)
    {
        t.label (scaleTexts[i], LabelGroup::leftScale, Builder::scaleBounds (k5, false, i),
                 LabelSet::highpassLeftScale);
        t.label (scaleTexts[i], LabelGroup::rightScale, Builder::scaleBounds (k5, true, i),
                 LabelSet::highpassRightScale);
    }
    // A span of 1 marks only this slider, as it stands apart from its neighbours.
    t.sliderTicks (5, 1);

    // FILTER
    const auto k6 = knob (6), k7 = knob (7), k8 = knob (8), k9 = knob (9), k10 = knob (10), k25 = knob (25);
    t.sliderCaption ("FREQ", k6);
    t.scaleColumn (k6, false, LabelSet::vcfFrequencyScale);
    t.sliderTicks (6, 2);
    t.sliderCaption ("RES", k7);
    t.scaleColumn (k7, true, LabelSet::vcfResonanceScale);
    t.toFront (Kind::knob, 7);
    // The two icons sit 22 pixels apart beside button 3 and set VCF Envelope Mode to 0 and 1.
    t.icon (3, 3, {b3.x + 30, b3.y + 13, 18, 10}, "VCF Envelope Mode", 0.0f);
    t.icon (4, 4, {b3.x + 30, b3.y + 35, 18, 10}, "VCF Envelope Mode", 1.0f);
    t.legendPair ("ENV1", "ENV2", {b4.x + 26, b4.y + 5, 40, 24}, 24, LabelSet::envelopeSourceLegends,
                  "VCF Envelope Source");
    t.sliderCaption ("ENV", k8);
    t.scaleColumn (k8, false, LabelSet::vcfEnvelopeScale);
    t.sliderTicks (8, 4);
    t.sliderCaption ("LFO", k9);
    t.toFront (Kind::knob, 9);
    t.sliderCaption ("KYBD", k10);
    t.toFront (Kind::knob, 10);
    t.sliderCaption ("VEL", k25);
    t.scaleColumn (k25, true, LabelSet::vcfVelocityScale);
    t.toFront (Kind::knob, 25);

    // VCA velocity knob
    const auto k24 = knob (24);
    t.knobCaption ("VEL", k24);
    // With LabelSet::none these end numbers join no set, so no parameter recolours them.
    t.knobEnds ("0", "10", k24, LabelSet::none);
    t.knobTicks (24);

    // CHORUS
    const auto b6 = button (6), b7 = button (7);
    // The chorus captions sit 11 pixels above their buttons at the buttons' own width.
    t.label ("I", LabelGroup::caption, {b6.x, b6.y - 11, b6.w, 16}, LabelSet::chorusOneCaption);
    t.label ("II", LabelGroup::caption, {b7.x, b7.y - 11, b7.w, 16}, LabelSet::chorusTwoCaption);
}

void addLfoAndVca (Builder& t)
{
    const auto k11 = knob (11), k12 = knob (12), k13 = knob (13), b8 = button (8), b9 = button (9);
    t.sliderCaption ("RATE", k11);
    t.scaleColumn (k11, false, LabelSet::lfoRateScale);
    t.sliderTicks (11, 2);
    t.connector (Connector::lfoSync, {b8.x + 18, b8.y + 8, 18, 6});
    // The two-line caption is 40 high and starts 32 above the knob so both lines fit over it.
    t.label ("DELAY\nTIME", LabelGroup::caption, {k12.x - 10, k12.y - 32, k12.w + 20, 40});
    t.scaleColumn (k12, true, LabelSet::lfoDelayScale);
    t.toFront (Kind::knob, 12);
    // Its top comes from knob 11, not 13, so TRIG MODE lines up with RATE at k11.y - 17.
    t.label ("TRIG MODE", LabelGroup::caption, {k13.x, k11.y - 17, k13.w + 50, 20});
    t.legendColumn ({"AUTO", "MANUAL", "MODWHEEL"}, {k13.x + 26, k13.y + 5, 63, 24}, 22,
                    LabelSet::lfoTriggerModeLegends, "LFO Trigger Mode", true);
    const auto box1 = boxAt (1);
    t.label ("WAVE", LabelGroup::boldLegend, {box1.x, box1.y + 24, box1.w, 16});

    // VCA mode: envelope above gate, each as an icon with its legend under it.
    const Rect envelopeIcon{b9.x + 34, b9.y + 2, 18, 10}, gateIcon{b9.x + 34, b9.y + 33, 18, 10};
    t.icon (5, 3, envelopeIcon, "VCA Mode", 0.0f);
    t.icon (6, 5, gateIcon, "VCA Mode", 1.0f);
    // Each legend's top is 11 pixels below its icon's top, and it is 16 pixels wider. ENV1 starts
    // 7 pixels and GATE 8 pixels left of the icon.
    t.legend ("ENV1", LabelGroup::legend, {envelopeIcon.x - 7, envelopeIcon.y + 11, envelopeIcon.w + 16, 16},
              LabelSet::vcaModeLegends, "VCA Mode", 0.0f);
    t.legend ("GATE", LabelGroup::legend, {gateIcon.x - 8, gateIcon.y + 11, gateIcon.w + 16, 16},
              LabelSet::vcaModeLegends, "VCA Mode", 1.0f);
}

void addEnvelopeAndGlide (Builder& t)
{
    // One set of captions and scales serves both envelopes: their sliders share the positions.
    const auto k15 = knob (15), k16 = knob (16), k17 = knob (17), k18 = knob (18);
    t.sliderCaption ("A", k15);
    t.scaleColumn (k15, false, LabelSet::attackScale);
    t.sliderTicks (15, 4);
    t.sliderCaption ("D", k16);
    t.toFront (Kind::knob, 16);
    t.sliderCaption ("S", k17);
    t.toFront (Kind::knob, 17);
    t.sliderCaption ("R", k18);
    t.scaleColumn (k18, true, LabelSet::releaseScale);
    // Runs after every caption and scale, knob by knob. A later raise puts its knob above the
    // earlier ones.
    for (int n : {18, 15, 16, 17, 18, 19, 20, 21, 22})
        t.toFront (Kind::knob, n);

    const auto b10 = button (10), k23 = knob (23);
    t.legendPair ("ALWAYS", "LEGATO", {b10.x + 26, b10.y + 5, 51, 24}, 24, LabelSet::glideLegatoLegends,
                  "Glide Legato");
    t.knobCaption ("GLIDE", k23);
    t.knobEnds ("0", "10", k23, LabelSet::glideEnds);
    t.knobTicks (23);
}

void addPerformanceArea (Builder& t)
{
    // Every item made until the page is set back below carries Page::keysAndExtra.
    t.page = Page::keysAndExtra;
    const auto b12 = button (12), b11 = button (11), k30 = knob (30), k26 = knob (26), k27 = knob (27);
    const auto pitch = boundsOf (Kind::wheel, pitchWheel);
    t.label ("HOLD", LabelGroup::caption, {b12.x - 10, b12.y - 11, b12.w + 20, 20});
    t.label ("LFO TRIG", LabelGroup::caption, {b11.x, b11.y - 21, b11.w, 20}, LabelSet::lfoTriggerCaption);
    t.knobCaption ("VOLUME", k30);
    // A right inset of 10 instead of 11 moves the "10" one pixel further right.
    t.knobEnds ("0", "10", k30, LabelSet::volumeEnds, 10);
    t.knobTicks (30);
    t.knobCaption ("DCO", k26);
    t.knobEnds ("0", "12", k26, LabelSet::bendDcoEnds);
    t.knobTicks (26);
    t.knobCaption ("VCF", k27);
    t.knobEnds ("0", "10", k27, LabelSet::bendVcfEnds);
    t.knobTicks (27);
    t.label ("PITCH", LabelGroup::caption, {pitch.x, pitch.y - 17, pitch.w, 20});
    t.page = Page::always;
}

void addArpeggiator (Builder& t)
{
    const auto b24 = button (24), b25 = button (25), b26 = button (26);
    const auto k48 = knob (48), k49 = knob (49), k50 = knob (50), k51 = knob (51), k52 = knob (52);
    // One caption top for the whole section, 21 pixels above button 24, so the captions line up
    // whatever the y of their own control.
    const int row = b24.y - 21;
    t.label ("ON/OFF", LabelGroup::caption, {b24.x - 10, row, b24.w + 20, 20});
    t.label ("MODE", LabelGroup::caption, {k50.x - 9, row, k50.w + 40, 20});
    // These columns pass no gesture flag, unlike DCO Modulation and LFO Trigger Mode.
    t.legendColumn ({"UP", "UP & DOWN", "DOWN", "RANDOM"}, {k50.x + 26, k50.y + 1, 65, 24}, 17,
                    LabelSet::arpeggiatorModeLegends, "Arpeggiator Mode");
    t.label ("RANGE", LabelGroup::caption, {k49.x - 14, row, k49.w + 40, 20});
    t.legendColumn ({"1", "2", "3", "4"}, {k49.x + 26, k49.y + 1, 40, 24}, 17, LabelSet::arpeggiatorRangeLegends,
                    "Arpeggiator Range");
    t.label ("BAR RESET", LabelGroup::caption, {k51.x - 10, row, k51.w + 40, 20});
    t.legendColumn ({"OFF", "1 BAR", "2 BARS", "4 BARS"}, {k51.x + 26, k51.y + 1, 40, 24}, 17,
                    LabelSet::arpeggiatorBarResetLegends, "Arpeggiator Bar Reset");
    t.sliderCaption ("RATE", k48);
    // Interleaved level by level for the same reason as the high-pass scales.
    for (int i = 0; i < 3; ++i)
    {
        t.label (scaleTexts[i], LabelGroup::leftScale, Builder::scaleBounds (k48, false, i),
                 LabelSet::arpeggiatorRateLeftScale);
        t.label (scaleTexts[i], LabelGroup::rightScale, Builder::scaleBounds (k48, true, i),
                 LabelSet::arpeggiatorRateRightScale);
    }
    t.sliderTicks (48, 1);
    t.connector (Connector::arpeggiatorSync, {b25.x + 18, b25.y + 8, 18, 6});
    t.label ("VELOCITY", LabelGroup::caption, {b26.x - 6, row, b26.w + 40, 20});
    // A pitch of 25 sets ON one pixel lower than in the other pairs.
    t.legendPair ("EACH", "LAST", {b26.x + 26, b26.y + 5, 40, 24}, 25, LabelSet::arpeggiatorVelocityLegends,
                  "Arpeggiator Velocity");
    t.label ("ORDER", LabelGroup::caption, {k52.x - 12, row, k52.w + 50, 20});
    t.legendColumn ({"PITCH", "PLAY", "CHORD"}, {k52.x + 26, k52.y + 5, 63, 24}, 22,
                    LabelSet::arpeggiatorNoteOrderLegends, "Arpeggiator Note Order");
}

void addExtraPage (Builder& t)
{
    t.page = Page::extra;
    const auto k55 = knob (55), k54 = knob (54), k31 = knob (31), k28 = knob (28), k29 = knob (29);
    const auto mod = boundsOf (Kind::wheel, modWheel);
    // Given in fixed window coordinates; it is the only connector not derived from a control row.
    t.connector (Connector::extraSeparator, {315, 446, 4, 162});
    t.knobCaption ("TUNE", k55);
    t.knobEnds ("-7", "+7", k55, LabelSet::tuneEnds);
    t.knobTicks (55);
    t.knobCaption ("AGE", k54);
    t.knobEnds ("0", "10", k54, LabelSet::ageEnds, 10);
    t.knobTicks (54);
    t.label ("MOD", LabelGroup::caption, {mod.x, mod.y - 17, mod.w, 20});

    t.label ("OCTAVE\nTRANSPOSE", LabelGroup::caption, {k31.x + 1, k31.y - 35, k31.w, 40});
    t.connector (Connector::octave, {k31.x + 13, k31.y + 20, k31.w - 24, 23});
    // DOWN and UP share this y while NORMAL sits 13 pixels higher between them. The values 0, 0.5
    // and 1 spread the three positions over the normalised range.
    const Rect down{k31.x - 8, k31.y + 39, 44, 16};
    t.legend ("DOWN", LabelGroup::legend, down, LabelSet::octaveLegends, "Octave", 0.0f);
    t.legend ("NORMAL", LabelGroup::legend, {k31.x + 1, k31.y + 26, k31.w, 16}, LabelSet::octaveLegends, "Octave",
              0.5f);
    t.legend ("UP", LabelGroup::legend, {k31.x + k31.w - 23, down.y, 22, 16}, LabelSet::octaveLegends, "Octave", 1.0f);

    // The modulation depths go below zero: their end numbers are wider.
    t.knobCaption ("DCO", k28);
    // With inset 14, outset 9 and width 24, the low number spans k.x-9 to k.x+15 and the high one
    // k.x+k.w-14 to k.x+k.w+10.
    t.knobEnds ("-12", "+12", k28, LabelSet::modDcoEnds, 14, 9, 24);
    t.knobTicks (28);
    t.knobCaption ("VCF", k29);
    t.knobEnds ("-10", "+10", k29, LabelSet::modVcfEnds, 14, 9, 24);
    t.knobTicks (29);

    // VOICE CONTROL and CHORUS+: one row of captions under the sections' titles.
    const auto b13 = button (13), b14 = button (14), b28 = button (28), box2 = boxAt (2), box3 = boxAt (3);
    const auto k53 = knob (53), k46 = knob (46), k47 = knob (47);
    // The shared caption top for this row sits two pixels below button 13's top; only MONO is
    // placed 11 pixels above its button.
    const int row = b13.y + 2;
    t.label ("MONO", LabelGroup::caption, {b13.x - 10, b13.y - 11, b13.w + 20, 20});
    t.label ("LEGATO", LabelGroup::caption, {b14.x - 2, row, b14.w + 23, 20});
    t.legendPair ("OFF", "ON", {b14.x + 26, b14.y + 5, 35, 24}, 24, LabelSet::legatoLegends, "Legato");
    t.connector (Connector::monoLegato, {b13.x + 47, b13.y - 2, 32, 8});
    t.label ("POLYPHONY", LabelGroup::caption, {box2.x - 15, row, box2.w + 30, 20});
    t.label ("MAX VOICES", LabelGroup::boldLegend, {box2.x - 10, box2.y + 25, box2.w + 20, 16});
    t.label ("UNISON", LabelGroup::caption, {box3.x - 10, row, box3.w + 20, 20});
    t.label ("AMOUNT", LabelGroup::boldLegend, {box3.x, box3.y + 25, box3.w, 16});
    t.label ("FAT", LabelGroup::caption, {k53.x - 10, row, k53.w + 20, 20});
    t.knobEnds ("0", "10", k53, LabelSet::fatEnds);
    t.knobTicks (53);
    t.connector (Connector::unison, {box3.x + 55, b13.y + 11, 34, 2});
    t.label ("MODEL", LabelGroup::caption, {b28.x - 2, row, b28.w + 23, 20});
    t.legendPair ("J6", "J60", {b28.x + 26, b28.y + 5, 35, 24}, 24, LabelSet::chorusModelLegends, "Chorus Model");
    t.label ("RATE", LabelGroup::caption, {k46.x - 10, row, k46.w + 20, 20});
    t.knobEnds ("0", "10", k46, LabelSet::chorusRateEnds);
    t.knobTicks (46);
    t.label ("NOISE", LabelGroup::caption, {k47.x - 10, row, k47.w + 20, 20});
    t.knobEnds ("0", "10", k47, LabelSet::chorusNoiseEnds);
    t.knobTicks (47);
    t.page = Page::always;
}

void addFxPageAndTabs (Builder& t)
{
    const auto master = boundsOf (Kind::pageButton, 23);
    t.page = Page::fx;
    // Both FX-page labels hang on page button 23: ON in a strip 18 pixels above it, FX in a strip
    // 40 high starting 9 pixels above its bottom.
    t.label ("ON", LabelGroup::fxPage, {master.x - 10, master.y - 18, master.w + 20, 20}, LabelSet::fxOnLabel);
    t.label ("FX", LabelGroup::fxPage, {master.x - 30, master.y + master.h - 9, master.w + 60, 40});

    // Pedal captions under their knobs, in pedal coordinates; each pedal's art sets its own gap.
    struct PedalCaptions
    {
        LabelGroup group;
        int gap;
        std::pair<int, const char*> knobs[3];
    };
    // A caption's top is the knob's bottom plus gap. The spring pedal leaves 8 pixels, while the
    // drive pedal's -4 overlaps the knob's last 4.
    const PedalCaptions pedalCaptions[] = {
        {LabelGroup::drivePedal, -4, {{32, "DRIVE"}, {34, "MIX"}, {33, "TONE"}}},
        {LabelGroup::echoPedal, -2, {{35, "RATE"}, {36, "FEEDBACK"}, {37, "MIX"}}},
        {LabelGroup::springPedal, 8, {{38, "PREDELAY"}, {39, "TONE"}, {40, "MIX"}}},
        {LabelGroup::phaserPedal, -2, {{41, "RATE"}, {42, "FEEDBACK"}, {43, "MIX"}}},
    };
    for (const auto& pedal : pedalCaptions)
        for (const auto& [number, text] : pedal.knobs)
        {
            const auto* row = findControl (Kind::knob, number);
            const auto k = row->bounds;
            auto& item = t.label (text, pedal.group, {k.x - 10, k.y + k.h + pedal.gap, k.w + 20, 20});
            // The pedal index comes from the knob's row, so the caption is placed and shown with
            // that pedal.
            item.pedal = row->pedal;
        }

    // The tabs are made after the reset, so they belong to every page.
    t.page = Page::always;
    for (auto [tab, text] : {std::pair{20, "KEYS"}, {22, "EXTRA"}, {21, "FX"}})
    {
        const auto b = boundsOf (Kind::pageButton, tab);
        // Each tab gets an 80 by 30 box starting 24 pixels left of and 12 below its page button.
        // rotated is set on the returned reference before any further add.
        t.label (text, LabelGroup::tab, {b.x - 24, b.y + 12, 80, 30}, LabelSet::tabLabels).rotated = true;
    }
}

std::vector<LabelItem> makeLabelTable()
{
    // The sections append in this order, which is the order the table is walked. Each one leaves
    // page at Page::always.
    Builder t;
    addUpperRow (t);
    addLfoAndVca (t);
    addEnvelopeAndGlide (t);
    addPerformanceArea (t);
    addArpeggiator (t);
    addExtraPage (t);
    addFxPageAndTabs (t);
    // Moves the vector out rather than copying it.
    return std::move (t.items);
}

} // namespace

bool isScaleNumber (const juce::String& text)
{
    // Matches the whole text exactly. The arpeggiator range numbers "1" to "4" are not listed, so
    // they take the 11.5 size of words.
    static const juce::StringArray numbers{"0", "5", "10", "+5", "-5", "+7", "-7", "12", "-10", "+10", "-12", "+12"};
    return numbers.contains (text);
}

LabelLook getLabelLook (LabelGroup group, const juce::String& text)
{
    using J = juce::Justification;
    // Fields in order: justification, height, bold, colour, ignoresMouse. Captions, tabs, FX-page
    // and pedal labels pass clicks through, while legends and scale labels keep them so a legend
    // can take its own click.
    switch (group)
    {
    case LabelGroup::legend:
        return {J::centred, 11.5f, false, 0xffc1c1c1, false};
    case LabelGroup::boldLegend:
        return {J::centred, 11.5f, true, 0xffc1c1c1, false};
    case LabelGroup::leftScale:
        return {J::left, isScaleNumber (text) ? 9.5f : 11.5f, false, 0xffc1c1c1, false};
    case LabelGroup::rightScale:
        return {J::right, isScaleNumber (text) ? 9.5f : 11.5f, false, 0xffc1c1c1, false};
    case LabelGroup::caption:
        return {J::centred, 13.0f, true, 0xffc1c1c1, true};
    case LabelGroup::tab:
        return {J::centred, 14.0f, false, 0xffd2d2d2, true};
    case LabelGroup::fxPage:
        // Only the exact text "FX" is bold at 14; the ON label is plain at 12.5.
        return text == "FX" ? LabelLook{J::centred, 14.0f, true, 0xffa9afb2, true}
                            : LabelLook{J::centred, 12.5f, false, 0xffa9afb2, true};
    case LabelGroup::drivePedal:
    case LabelGroup::springPedal:
        return {J::centred, 12.5f, true, 0xff373636, true};
    case LabelGroup::echoPedal:
        return {J::centred, 12.5f, true, 0xff9c9ea4, true};
    case LabelGroup::phaserPedal:
        return {J::centred, 12.5f, true, 0xffb8b8b8, true};
    }
    // Reached only for a value outside the enum, which gets LabelLook's defaults.
    return {};
}

const std::vector<LabelItem>& getLabelTable()
{
    // Built on the first call; later calls return the same vector.
    static const auto table = makeLabelTable();
    return table;
}

const std::array<ClickAreaPlace, numButtonClickAreas>& getButtonClickAreas()
{
    // Each area takes in the icon or caption over its button, from 15 pixels above it.
    static const auto areas = []
    {
        std::array<ClickAreaPlace, numButtonClickAreas> a{};
        const int buttons[numButtonClickAreas] = {0, 1, 2, 6, 7};
        for (int i = 0; i < numButtonClickAreas; ++i)
        {
            const auto b = button (buttons[i]);
            // A button at (100, 200, 30, 40) gets the area (104, 185, 20, 52). That area starts 15
            // pixels above the button and ends at 237, three pixels short of its bottom.
            a[(size_t)i] = {buttons[i], {b.x + 4, b.y - 15, b.w - 10, b.h + 12}};
        }
        return a;
    }();
    return areas;
}

Rect getEnvelopeSelectorClickArea()
{
    // Worked out again on each call from selector 0's row rather than kept.
    const auto t = boundsOf (Kind::selector, 0);
    return {t.x - 5, t.y - 5, t.w + 10, t.h + 10};
}

} // namespace panel
