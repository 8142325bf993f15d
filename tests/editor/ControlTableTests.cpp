// The panel's control table against the published layout: every position, picture and page, the art
// it names, and the parameters it binds.
#include "core/OpalProcessor.h"
#include "editor/ControlTable.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using panel::Kind;
using panel::Page;

namespace
{

// One row of the expected layout, in the same order and with the same fields as a control table
// row.
struct Expected
{
    Kind kind;
    int number;
    const char* parameter;
    panel::Rect bounds;
    // The on image is only set for buttons; every other row leaves it null.
    const char* image; // resource name of the filmstrip, picture or off image; null for painted parts
    const char* onImage;
    int frames;
    Page page;
    bool stepped;
    // Index of the pedal a control sits on, or -1 for controls not on a pedal.
    int pedal;
};

// Short names for the pages so the layout rows below stay on one line each.
constexpr Page A = Page::always, KE = Page::keysAndExtra, X = Page::extra, FX = Page::fx;

// Knob row: 129 frames and not stepped unless told otherwise, always shown, on no pedal.
Expected k (int n, const char* p, int x, int y, int w, int h, const char* image, Page page = A, bool stepped = false,
            int frames = 129)
{
    return {Kind::knob, n, p, {x, y, w, h}, image, nullptr, frames, page, stepped, -1};
}
// Selector switch row: a knob whose frames are stepped, with its own frame count, e.g. 4 for a
// four-way switch.
Expected sel (int n, const char* p, int x, int y, int w, int h, const char* image, int frames, Page page = A)
{
    return k (n, p, x, y, w, h, image, page, true, frames);
}
// Pedal knob row: always on the fx page with 129 frames, placed on the given pedal.
Expected pk (int n, const char* p, int pedal, int x, int y, int w, int h, const char* image)
{
    return {Kind::knob, n, p, {x, y, w, h}, image, nullptr, 129, FX, false, pedal};
}
// Button row: a single frame each for the off and on images.
Expected b (int n, const char* p, int x, int y, int w, int h, const char* off, const char* on, Page page = A,
            int pedal = -1)
{
    return {Kind::button, n, p, {x, y, w, h}, off, on, 1, page, false, pedal};
}
// Row for sections, icons, boxes, pictures and other parts that bind no knob or button behaviour;
// the image is null for painted parts.
Expected other (Kind kind, int n, const char* p, int x, int y, int w, int h, const char* image = nullptr, Page page = A)
{
    return {kind, n, p, {x, y, w, h}, image, nullptr, 1, page, false, -1};
}

const std::vector<Expected>& publishedLayout()
{
    // Built once and kept for the whole run. The ENV1 and ENV2 sliders share the same bounds, as
    // do the four pedal enable buttons, which differ only by pedal.
    static const std::vector<Expected> rows{
        other (Kind::section, 0, "OSCILLATOR", 52, 54, 468, 190),
        k (0, "DCO LFO", 65, 110, 52, 120, "slider_png"),
        k (1, "DCO PWM", 119, 110, 52, 120, "slider_png"),
        sel (2, "DCO Modulation", 183, 128, 29, 80, "_4way_switch_png", 4),
        b (0, "DCO Pulse", 261, 113, 50, 83, "white_off_png", "white_on_png"),
        b (1, "DCO Saw", 303, 113, 50, 83, "white2_off_png", "white2_on_png"),
        b (2, "DCO Suboscillator", 345, 113, 50, 83, "white3_off_png", "white3_on_png"),
        other (Kind::waveformIcon, 0, "DCO Pulse", 277, 100, 18, 10),
        other (Kind::waveformIcon, 1, "DCO Saw", 319, 100, 17, 10),
        other (Kind::waveformIcon, 2, "DCO Suboscillator", 361, 100, 18, 10),
        other (Kind::box, 0, "DCO Suboscillator Octave", 351, 192, 36, 22),
        k (3, "DCO Suboscillator Volume", 407, 110, 52, 120, "slider_png"),
        k (4, "DCO Noise", 461, 110, 52, 120, "slider_png"),
        other (Kind::section, 1, "HPF", 520, 54, 77, 190),
        k (5, "Highpass", 533, 110, 52, 120, "slider_png"),
        other (Kind::section, 2, "FILTER", 597, 54, 429, 190),
        k (6, "VCF Frequency", 610, 110, 52, 120, "slider_png"),
        k (7, "VCF Resonance", 664, 110, 52, 120, "slider_png"),
        b (3, "VCF Envelope Mode", 729, 107, 29, 60, "_2way_on_png", "_2way_off_png"),
        b (4, "VCF Envelope Source", 729, 166, 29, 60, "_2way_on_png", "_2way_off_png"),
        k (8, "VCF Envelope", 800, 110, 52, 120, "slider_png"),
        k (9, "VCF LFO", 854, 110, 52, 120, "slider_png"),
        k (10, "VCF Keyboard Tracking", 908, 110, 52, 120, "slider_png"),
        k (25, "VCF Velocity", 962, 110, 52, 120, "slider_png"),
        other (Kind::section, 3, "CHORUS", 1026, 54, 122, 190),
        b (6, "Chorus I", 1041, 113, 50, 83, "white_off_png", "white_on_png"),
        b (7, "Chorus II", 1083, 113, 50, 83, "white2_off_png", "white2_on_png"),

        other (Kind::section, 4, "LFO", 52, 250, 224, 190),
        k (11, "LFO Rate", 65, 308, 52, 120, "slider_png"),
        b (8, "LFO Sync", 56, 278, 20, 20, "sync_off_png", "sync_on_png"),
        k (12, "LFO Delay", 119, 308, 52, 120, "slider_png"),
        sel (13, "LFO Trigger Mode", 182, 305, 29, 80, "_3way_switch_png", 3),
        other (Kind::box, 1, "LFO Wave", 186, 385, 76, 22),
        other (Kind::section, 5, "VCA", 276, 250, 77, 190),
        b (9, "VCA Mode", 285, 287, 29, 60, "_2way_on_png", "_2way_off_png"),
        k (24, "Velocity", 292, 372, 47, 47, "main_knob_png"),
        other (Kind::section, 6, "ENVELOPE 1", 353, 250, 239, 190),
        other (Kind::selector, 0, nullptr, 519, 252, 16, 20),
        k (15, "ENV1 Attack", 366, 308, 52, 120, "slider_png"),
        k (16, "ENV1 Decay", 420, 308, 52, 120, "slider_png"),
        k (17, "ENV1 Sustain", 474, 308, 52, 120, "slider_png"),
        k (18, "ENV1 Release", 528, 308, 52, 120, "slider_png"),
        k (19, "ENV2 Attack", 366, 308, 52, 120, "slider_png"),
        k (20, "ENV2 Decay", 420, 308, 52, 120, "slider_png"),
        k (21, "ENV2 Sustain", 474, 308, 52, 120, "slider_png"),
        k (22, "ENV2 Release", 528, 308, 52, 120, "slider_png"),
        other (Kind::section, 7, "GLIDE", 592, 250, 77, 190),
        b (10, "Glide Legato", 595, 287, 29, 60, "_2way_on_png", "_2way_off_png"),
        k (23, "Glide", 608, 372, 47, 47, "main_knob_png"),
        other (Kind::section, 8, "ARPEGGIATOR", 669, 250, 479, 190),
        b (24, "Arpeggiator Enable", 677, 312, 50, 83, "white_off_png", "white_on_png"),
        sel (50, "Arpeggiator Mode", 731, 327, 29, 80, "_4way_switch_png", 4),
        sel (51, "Arpeggiator Bar Reset", 819, 327, 29, 80, "_4way_switch_png", 4),
        sel (49, "Arpeggiator Range", 890, 327, 29, 80, "_4way_switch_png", 4),
        k (48, "Arpeggiator Rate", 948, 308, 52, 120, "slider_png"),
        b (25, "Arpeggiator Sync", 939, 278, 20, 20, "sync_off_png", "sync_on_png"),
        b (26, "Arpeggiator Velocity", 1010, 338, 29, 60, "_2way_on_png", "_2way_off_png"),
        sel (52, "Arpeggiator Note Order", 1072, 327, 29, 80, "_3way_switch_png", 3),

        other (Kind::pageButton, 20, nullptr, 43, 448, 33, 56, "keys_off_png"),
        other (Kind::pageButton, 22, nullptr, 43, 504, 33, 56, "keys_off_png"),
        other (Kind::pageButton, 21, nullptr, 43, 560, 33, 56, "keys_off_png"),

        b (12, "Hold", 78, 456, 50, 83, "white_off_png", "white_on_png", KE),
        b (11, "LFO Trigger", 148, 491, 66, 38, "lfo_off_png", "lfo_on_png", KE),
        k (30, "Volume", 240, 471, 55, 55, "main_knob2_png", KE),
        k (26, "Bend DCO", 80, 558, 47, 47, "main_knob_png", KE),
        k (27, "Bend VCF", 139, 558, 47, 47, "main_knob_png", KE),
        {Kind::wheel, 44, nullptr, {192, 578, 123, 31}, "bender_png", nullptr, 129, KE, false, -1},
        other (Kind::picture, 0, nullptr, 200, 569, 106, 15, "scews_x2_png", KE),
        other (Kind::connector, 0, nullptr, 117, 546, 138, 17, nullptr, KE),

        {Kind::wheel, 45, nullptr, {317, 578, 123, 31}, "bender_png", nullptr, 129, X, false, -1},
        other (Kind::picture, 1, nullptr, 325, 569, 106, 15, "scews_x2_png", X),
        k (28, "Mod DCO", 447, 558, 47, 47, "main_knob_png", X),
        k (29, "Mod VCF", 506, 558, 47, 47, "main_knob_png", X),
        other (Kind::connector, 1, nullptr, 378, 546, 138, 17, nullptr, X),
        sel (31, "Octave", 338, 478, 80, 29, "_3way_switch_small_horiz_png", 3, X),
        k (55, "Tune", 447, 471, 47, 47, "main_knob_png", X),
        k (54, "Age", 506, 471, 47, 47, "main_knob_png", X),
        other (Kind::section, 9, "VOICE CONTROL", 570, 446, 372, 169, nullptr, X),
        b (13, "Monophonic", 580, 496, 50, 83, "white_off_png", "white_on_png", X),
        b (14, "Legato", 642, 521, 29, 60, "_2way_on_png", "_2way_off_png", X),
        other (Kind::box, 2, "Voices", 717, 535, 55, 22, nullptr, X),
        other (Kind::box, 3, "Unison Amount", 797, 535, 55, 22, nullptr, X),
        k (53, "Unison Fat", 877, 526, 47, 47, "main_knob_png", X),
        other (Kind::section, 10, "CHORUS+", 942, 446, 206, 169, nullptr, X),
        k (46, "Chorus Rate", 960, 526, 47, 47, "main_knob_png", X),
        k (47, "Chorus Noise", 1019, 526, 47, 47, "main_knob_png", X),
        b (28, "Chorus Model", 1084, 521, 29, 60, "_2way_on_png", "_2way_off_png", X),

        other (Kind::pageButton, 23, nullptr, 117, 501, 27, 64, "fx_off_png", FX),

        b (15, "Drive Enable", 32, 24, 35, 25, "stomp_off_png", "stomp_on_png", FX, 1),
        pk (32, "Drive Amount", 1, 27, 52, 60, 64, "overdrive_knob_png"),
        pk (33, "Drive Tone", 1, 95, 53, 53, 52, "tone_knob_png"),
        pk (34, "Drive Mix", 1, 156, 52, 60, 64, "overdrive_knob_png"),
        b (17, "Echo Enable", 32, 24, 35, 25, "stomp_off_png", "stomp_on_png", FX, 0),
        pk (35, "Echo Rate", 0, 28, 47, 59, 59, "echo_knob_png"),
        pk (36, "Echo Feedback", 0, 91, 47, 59, 59, "echo_knob_png"),
        pk (37, "Echo Mix", 0, 154, 47, 59, 59, "echo_knob_png"),
        b (16, "Echo Sync", 19, 48, 20, 20, "sync_off_png", "sync_on_png", FX, 0),
        b (18, "Spring Enable", 32, 24, 35, 25, "stomp_off_png", "stomp_on_png", FX, 3),
        pk (38, "Spring PreDelay", 3, 38, 52, 45, 44, "spring_knob_png"),
        pk (39, "Spring Tone", 3, 98, 52, 45, 44, "spring_knob_png"),
        pk (40, "Spring Mix", 3, 158, 52, 45, 44, "spring_knob_png"),
        b (19, "Phaser Enable", 32, 24, 35, 25, "stomp_off_png", "stomp_on_png", FX, 2),
        pk (41, "Phaser Rate", 2, 28, 47, 60, 59, "phase_knob_png"),
        pk (42, "Phaser Feedback", 2, 91, 47, 60, 59, "phase_knob_png"),
        pk (43, "Phaser Mix", 2, 154, 47, 60, 59, "phase_knob_png"),

        other (Kind::picture, 2, nullptr, 180, 443, 932, 178, "indent_png", FX),
        other (Kind::routing, 0, nullptr, 186, 451, 919, 175, nullptr, FX),
    };
    return rows;
}

// Finds which of the cache's images a member pointer names by comparing addresses against each
// indexed image. Returns an empty string when none matches, which then fails the comparison with
// the expected name.
juce::String resourceNameOf (SharedData::Images& images, juce::Image SharedData::Images::*member)
{
    for (int i = 0; i < SharedData::numImages; ++i)
        if (&images[i] == &(images.*member))
            return SharedData::getResourceName (i);
    return {};
}

} // namespace

// The table, row by row in build order, is the published layout: kind, parameter, bounds, art, frames,
// page, stepped frames and pedal.
TEST (ControlTable, MatchesThePublishedLayoutInBuildOrder)
{
    // The shared cache supplies the loaded images so each row's image member can be traced back to
    // its resource name.
    auto cache = SharedData::acquire();
    auto images = cache->getImages();
    const auto& table = panel::getControlTable();
    const auto& expected = publishedLayout();
    // Stops here on a size mismatch so the loop below never indexes past the shorter list.
    ASSERT_EQ (table.size(), expected.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        const auto& want = expected[i];
        SCOPED_TRACE ("row " + std::to_string (i) + ": " + (want.parameter != nullptr ? want.parameter : "") +
                      " number " + std::to_string (want.number));
        EXPECT_EQ (row.kind, want.kind);
        EXPECT_EQ (row.number, want.number);
        EXPECT_EQ (juce::String (row.parameter), juce::String (want.parameter));
        // The bounds are streamed by hand so a failure shows the actual position and size.
        EXPECT_TRUE (row.bounds == want.bounds)
            << row.bounds.x << "," << row.bounds.y << " " << row.bounds.w << "x" << row.bounds.h;
        EXPECT_EQ (row.page, want.page);
        EXPECT_EQ (row.stepped, want.stepped);
        EXPECT_EQ (row.pedal, want.pedal);
        // Painted parts carry no art, so their image and frame checks are skipped.
        if (want.image == nullptr)
            continue;
        EXPECT_EQ (resourceNameOf (images, row.look.image), want.image);
        EXPECT_EQ (row.look.frames, want.frames);
        // Only rows with an expected on image check the second image.
        if (want.onImage != nullptr)
        {
            EXPECT_EQ (resourceNameOf (images, row.onLook.image), want.onImage);
        }
    }
}

// The frame sizes the layout is computed from are those of the art itself.
TEST (ControlTable, FrameSizesAreThoseOfTheArt)
{
    auto cache = SharedData::acquire();
    auto images = cache->getImages();
    for (const auto& row : panel::getControlTable())
        for (const auto* look : {&row.look, &row.onLook})
            if (look->image != nullptr)
            {
                // A look stores a pointer to an images member, so the image is reached through the
                // cache's images.
                const auto& image = images.*(look->image);
                SCOPED_TRACE (resourceNameOf (images, look->image).toStdString());
                EXPECT_EQ (image.getWidth(), look->width);
                // The frames are stacked down the image, so its height must be the frame height
                // times the frame count.
                EXPECT_EQ (image.getHeight(), look->height * look->frames);
            }
}

// Boxes list the published items, separators included; every parameter the table binds exists, and
// together the controls bind every parameter but the three without a panel control.
TEST (ControlTable, BindsEveryParameterOnceAndBoxesListTheirItems)
{
    // A live processor provides the full parameter list the table is checked against.
    OpalProcessor processor;
    std::set<juce::String> names;
    // Names are taken at fifty characters, the same length the table's parameter names are
    // compared at.
    for (auto* p : processor.getParameters())
        names.insert (p->getName (50));

    // A multiset keeps duplicates, so a parameter bound by two controls counts 2 and fails the
    // check for exactly one.
    std::multiset<juce::String> bound;
    std::map<int, juce::String> boxItems;
    for (const auto& row : panel::getControlTable())
    {
        // Only knobs, buttons and boxes bind a parameter; sections and icons name one only as a
        // label.
        if (row.kind == Kind::knob || row.kind == Kind::button || row.kind == Kind::box)
        {
            EXPECT_TRUE (names.count (row.parameter) == 1) << row.parameter;
            bound.insert (row.parameter);
        }
        if (row.kind == Kind::box)
            boxItems[row.number] = row.items;
    }
    for (const auto& name : names)
    {
        // These three names alone are expected to have no control; every other parameter must be
        // bound exactly once.
        const bool withoutControl = name == "VCA Level" || name == "DCO LFO Extended" || name == "Bypass";
        EXPECT_EQ (bound.count (name), withoutControl ? 0u : 1u) << name;
    }

    EXPECT_EQ (boxItems[0], "-12|-24|-36");
    // The empty entries between double separators are the separators the published items include.
    EXPECT_EQ (boxItems[1], "sine|triangle|square||saw up|saw down||s&h");
    EXPECT_EQ (boxItems[3], "1|2|3|4|5|6");
    juce::StringArray voices;
    // The voices box lists every count from 6 to 32.
    for (int n = 6; n <= 32; ++n)
        voices.add (juce::String (n));
    EXPECT_EQ (boxItems[2], voices.joinIntoString ("|"));
}
