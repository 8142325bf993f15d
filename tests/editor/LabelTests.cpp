// The panel's labels, scales and legends without a display: every label at its place with its text,
// group and font, the looks of the groups, the legends' clicks, the pages they show on, and rebuilds.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"

#include <gtest/gtest.h>
#include <map>

using panel::LabelGroup;
using panel::LabelSet;

namespace
{
// Fixture for the label tests: it holds one shared art object for the whole suite and a fresh
// processor for each test. Each test builds its own editor from that processor, so no window state
// carries over between tests.
class Labels : public ::testing::Test
{
protected:
    // Acquired once before the suite's first test and reset after its last, so every editor built
    // in the suite uses the same shared data.
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    // static inline gives one pointer for all tests of the fixture, with no separate definition
    // needed.
    static inline std::shared_ptr<SharedData> art;

    // gtest constructs the fixture anew for each test, so every test starts from a processor with
    // its initial parameter values.
    OpalProcessor processor;
};

// One expected label: its text, the group that must hold it, its bounds as returned by getBounds,
// and its font height.
struct Expected
{
    // Compared with getText exactly, so a two-line caption carries its "\n" here.
    const char* text;
    LabelGroup group;
    // Compared with getBounds, so these are in the parent's coordinates, not the window's,
    // whenever the parent is a pedal.
    int x, y, w, h;
    float font;
};

// Short aliases keep the rows on one line. The left and right scale groups also hold legends such
// as "MANUAL" and "ALWAYS", not only numbers.
constexpr auto legend = LabelGroup::legend, boldLegend = LabelGroup::boldLegend, left = LabelGroup::leftScale,
               right = LabelGroup::rightScale, caption = LabelGroup::caption;

// A slider's scale column, "0" at the bottom: the upper row's sliders and the lower row's.
void scale (std::vector<Expected>& rows, LabelGroup side, int x, bool upper)
{
    // The y of "0", "5" and "10" in that order, bottom first. The lower row is the upper row moved
    // down by 198 pixels: 194+198=392, 150+198=348, 105+198=303.
    const int y[3] = {upper ? 194 : 392, upper ? 150 : 348, upper ? 105 : 303};
    // Every scale row is 20 wide, 24 high and in a 9.5-point font, whatever the side or row.
    const char* texts[3] = {"0", "5", "10"};
    for (int i = 0; i < 3; ++i)
        rows.push_back ({texts[i], side, x, y[i], 20, 24, 9.5f});
}

// Builds the whole expected panel as a map from area name to rows. std::map visits areas in key
// order, so traces appear alphabetically, not in panel order. The sum of all rows is the label
// total the first test checks.
std::map<std::string, std::vector<Expected>> expectedAreas()
{
    std::map<std::string, std::vector<Expected>> areas;

    // 21 listed rows plus ten scale columns of three give this area 51 labels.
    auto& upper = areas["upper row"];
    upper = {{"LFO", caption, 55, 93, 72, 20, 13},      {"PWM", caption, 109, 93, 72, 20, 13},
             {"LFO", left, 209, 129, 52, 24, 11.5f},    {"MANUAL", left, 209, 146, 52, 24, 11.5f},
             {"ENV1", left, 209, 163, 52, 24, 11.5f},   {"ENV2", left, 209, 180, 52, 24, 11.5f},
             {"SUB", legend, 345, 108, 50, 16, 11.5f},  {"OCT", boldLegend, 345, 215, 50, 16, 11.5f},
             {"SUB OSC", caption, 397, 93, 72, 20, 13}, {"NOISE", caption, 451, 93, 72, 20, 13},
             {"FREQ", caption, 523, 93, 72, 20, 13},    {"FREQ", caption, 600, 93, 72, 20, 13},
             {"RES", caption, 654, 93, 72, 20, 13},     {"ENV1", left, 755, 171, 40, 24, 11.5f},
             {"ENV2", left, 755, 195, 40, 24, 11.5f},   {"ENV", caption, 790, 93, 72, 20, 13},
             {"LFO", caption, 844, 93, 72, 20, 13},     {"KYBD", caption, 898, 93, 72, 20, 13},
             {"VEL", caption, 952, 93, 72, 20, 13},     {"I", caption, 1041, 102, 50, 16, 13},
             {"II", caption, 1083, 102, 50, 16, 13}};
    // Ten slider columns, each adding "0", "5" and "10" at the upper row's heights. The left
    // column at x 59 holds the "5" at (59, 150) that the later tests look up.
    for (auto [side, x] : {std::pair{left, 59},
                           {right, 157},
                           {left, 401},
                           {right, 499},
                           {left, 527},
                           {right, 571},
                           {left, 604},
                           {right, 702},
                           {left, 794},
                           {right, 1000}})
        scale (upper, side, x, true);

    // 21 listed rows plus four scale columns of three give 33 labels.
    auto& lower = areas["LFO, VCA, envelope and glide"];
    // "DELAY\nTIME" is 40 high rather than 20 so both lines fit; the painting test checks the ink
    // stays inside.
    lower = {{"VEL", caption, 282, 351, 67, 20, 13},         {"0", left, 287, 411, 20, 20, 9.5f},
             {"10", right, 328, 411, 20, 20, 9.5f},          {"RATE", caption, 55, 291, 72, 20, 13},
             {"DELAY\nTIME", caption, 109, 276, 72, 40, 13}, {"TRIG MODE", caption, 182, 291, 79, 20, 13},
             {"AUTO", left, 208, 310, 63, 24, 11.5f},        {"MANUAL", left, 208, 332, 63, 24, 11.5f},
             {"MODWHEEL", left, 208, 354, 63, 24, 11.5f},    {"WAVE", boldLegend, 186, 409, 76, 16, 11.5f},
             {"ENV1", legend, 312, 300, 34, 16, 11.5f},      {"GATE", legend, 311, 331, 34, 16, 11.5f},
             {"A", caption, 356, 291, 72, 20, 13},           {"D", caption, 410, 291, 72, 20, 13},
             {"S", caption, 464, 291, 72, 20, 13},           {"R", caption, 518, 291, 72, 20, 13},
             {"ALWAYS", left, 621, 292, 51, 24, 11.5f},      {"LEGATO", left, 621, 316, 51, 24, 11.5f},
             {"GLIDE", caption, 598, 351, 67, 20, 13},       {"0", left, 603, 411, 20, 20, 9.5f},
             {"10", right, 644, 411, 20, 20, 9.5f}};
    // Four columns at the lower row's heights, from 392 for "0" up to 303 for "10".
    for (auto [side, x] : {std::pair{left, 59}, {right, 157}, {left, 360}, {right, 566}})
        scale (lower, side, x, false);

    // These captions show on pages 0 and 1 but not on the FX page, as the page test checks for
    // "HOLD" and "PITCH".
    areas["performance area"] = {{"HOLD", caption, 68, 445, 70, 20, 13},    {"LFO TRIG", caption, 148, 470, 66, 20, 13},
                                 {"VOLUME", caption, 230, 450, 75, 20, 13}, {"0", left, 235, 518, 20, 20, 9.5f},
                                 {"10", right, 285, 518, 20, 20, 9.5f},     {"DCO", caption, 70, 537, 67, 20, 13},
                                 {"0", left, 75, 597, 20, 20, 9.5f},        {"12", right, 116, 597, 20, 20, 9.5f},
                                 {"VCF", caption, 129, 537, 67, 20, 13},    {"0", left, 134, 597, 20, 20, 9.5f},
                                 {"10", right, 175, 597, 20, 20, 9.5f},     {"PITCH", caption, 192, 561, 123, 20, 13}};

    // 12 listed rows, 12 added by the loop and two scale columns of three give 30 labels.
    auto& arpeggiator = areas["arpeggiator"];
    arpeggiator = {{"ON/OFF", caption, 667, 291, 70, 20, 13}, {"MODE", caption, 722, 291, 69, 20, 13},
                   {"RANGE", caption, 876, 291, 69, 20, 13},  {"BAR RESET", caption, 809, 291, 69, 20, 13},
                   {"RATE", caption, 938, 291, 72, 20, 13},   {"VELOCITY", caption, 1004, 291, 69, 20, 13},
                   {"EACH", left, 1036, 343, 40, 24, 11.5f},  {"LAST", left, 1036, 368, 40, 24, 11.5f},
                   {"ORDER", caption, 1060, 291, 79, 20, 13}, {"PITCH", left, 1098, 332, 63, 24, 11.5f},
                   {"PLAY", left, 1098, 354, 63, 24, 11.5f},  {"CHORD", left, 1098, 376, 63, 24, 11.5f}};
    // Legend rows 17 pixels apart, top first.
    const int legendY[4] = {328, 345, 362, 379};
    // Listed top to bottom. The click test expects "UP", the top one, to write 1.0 and "RANDOM",
    // the bottom one, to write 0.0.
    const char* modes[4] = {"UP", "UP & DOWN", "DOWN", "RANDOM"};
    const char* ranges[4] = {"1", "2", "3", "4"};
    const char* resets[4] = {"OFF", "1 BAR", "2 BARS", "4 BARS"};
    // One row per legend column per step, so each of the four heights gets a mode, a range and a
    // reset legend.
    for (int i = 0; i < 4; ++i)
    {
        arpeggiator.push_back ({modes[i], left, 757, legendY[i], 65, 24, 11.5f});
        arpeggiator.push_back ({ranges[i], left, 916, legendY[i], 40, 24, 11.5f});
        arpeggiator.push_back ({resets[i], left, 845, legendY[i], 40, 24, 11.5f});
    }
    // Arpeggiator rate scale, laid out like the lower row's sliders.
    scale (arpeggiator, left, 942, false);
    scale (arpeggiator, right, 986, false);

    // Every row here is distinct in text, group and bounds. This matters because a duplicate would
    // make the count of matches 2 and fail the first test. Three-character numbers such as "-12"
    // get 24 pixels of width instead of 20.
    areas["EXTRA page"] = {{"TUNE", caption, 437, 450, 67, 20, 13},
                           {"-7", left, 442, 510, 20, 20, 9.5f},
                           {"+7", right, 483, 510, 20, 20, 9.5f},
                           {"AGE", caption, 496, 450, 67, 20, 13},
                           {"0", left, 501, 510, 20, 20, 9.5f},
                           {"10", right, 543, 510, 20, 20, 9.5f},
                           {"MOD", caption, 317, 561, 123, 20, 13},
                           {"OCTAVE\nTRANSPOSE", caption, 339, 443, 80, 40, 13},
                           {"DOWN", legend, 330, 517, 44, 16, 11.5f},
                           {"NORMAL", legend, 339, 504, 80, 16, 11.5f},
                           {"UP", legend, 395, 517, 22, 16, 11.5f},
                           {"DCO", caption, 437, 537, 67, 20, 13},
                           {"-12", left, 438, 597, 24, 20, 9.5f},
                           {"+12", right, 480, 597, 24, 20, 9.5f},
                           {"VCF", caption, 496, 537, 67, 20, 13},
                           {"-10", left, 497, 597, 24, 20, 9.5f},
                           {"+10", right, 539, 597, 24, 20, 9.5f},
                           {"MONO", caption, 570, 485, 70, 20, 13},
                           {"LEGATO", caption, 640, 498, 52, 20, 13},
                           {"OFF", left, 668, 526, 35, 24, 11.5f},
                           {"ON", left, 668, 550, 35, 24, 11.5f},
                           {"POLYPHONY", caption, 702, 498, 85, 20, 13},
                           {"MAX VOICES", boldLegend, 707, 560, 75, 16, 11.5f},
                           {"UNISON", caption, 787, 498, 75, 20, 13},
                           {"AMOUNT", boldLegend, 797, 560, 55, 16, 11.5f},
                           {"FAT", caption, 867, 498, 67, 20, 13},
                           {"0", left, 872, 565, 20, 20, 9.5f},
                           {"10", right, 913, 565, 20, 20, 9.5f},
                           {"MODEL", caption, 1082, 498, 52, 20, 13},
                           {"J6", left, 1110, 526, 35, 24, 11.5f},
                           {"J60", left, 1110, 550, 35, 24, 11.5f},
                           {"RATE", caption, 950, 498, 67, 20, 13},
                           {"0", left, 955, 565, 20, 20, 9.5f},
                           {"10", right, 996, 565, 20, 20, 9.5f},
                           {"NOISE", caption, 1009, 498, 67, 20, 13},
                           {"0", left, 1014, 565, 20, 20, 9.5f},
                           {"10", right, 1055, 565, 20, 20, 9.5f}};

    // Pedal captions are in their pedal's coordinates.
    areas["FX page and tabs"] = {{"ON", LabelGroup::fxPage, 107, 483, 47, 20, 12.5f},
                                 {"FX", LabelGroup::fxPage, 87, 556, 87, 40, 14},
                                 {"DRIVE", LabelGroup::drivePedal, 17, 112, 80, 20, 12.5f},
                                 {"MIX", LabelGroup::drivePedal, 146, 112, 80, 20, 12.5f},
                                 {"TONE", LabelGroup::drivePedal, 85, 101, 73, 20, 12.5f},
                                 {"RATE", LabelGroup::echoPedal, 18, 104, 79, 20, 12.5f},
                                 {"FEEDBACK", LabelGroup::echoPedal, 81, 104, 79, 20, 12.5f},
                                 {"MIX", LabelGroup::echoPedal, 144, 104, 79, 20, 12.5f},
                                 {"PREDELAY", LabelGroup::springPedal, 28, 104, 65, 20, 12.5f},
                                 {"TONE", LabelGroup::springPedal, 88, 104, 65, 20, 12.5f},
                                 {"MIX", LabelGroup::springPedal, 148, 104, 65, 20, 12.5f},
                                 {"RATE", LabelGroup::phaserPedal, 18, 104, 80, 20, 12.5f},
                                 {"FEEDBACK", LabelGroup::phaserPedal, 81, 104, 80, 20, 12.5f},
                                 {"MIX", LabelGroup::phaserPedal, 144, 104, 80, 20, 12.5f},
                                 {"KEYS", LabelGroup::tab, 19, 460, 80, 30, 14},
                                 {"EXTRA", LabelGroup::tab, 19, 516, 80, 30, 14},
                                 {"FX", LabelGroup::tab, 19, 572, 80, 30, 14}};
    // Returned by value and rebuilt on each call, so tests cannot alter one another's table.
    return areas;
}

// Sums the sizes of every group in labelGroups. It is compared with the table total and with
// itself before and after rebuilds, so a label added to a group twice would show up here.
int countLabels (const OpalPluginWindow& window)
{
    int count = 0;
    for (const auto& group : window.labelGroups)
        count += group.size();
    return count;
}

// The label of a set with the given text.
StrataLabel* findInSet (const OpalPluginWindow& window, LabelSet set, const char* text)
{
    // Returns the first label in the set whose text matches exactly, or null when none does.
    for (auto* label : window.getLabelSet (set))
        if (label->getText() == text)
            return label;
    // Callers assert on null, except the scale lookup at the end of the click test.
    return nullptr;
}

// True when the label is held by any label set. The cast assumes the sets are numbered 0 to
// numLabelSets - 1.
bool isDynamic (const OpalPluginWindow& window, StrataLabel* label)
{
    for (int s = 0; s < panel::numLabelSets; ++s)
        if (window.getLabelSet ((LabelSet)s).contains (label))
            return true;
    return false;
}

// Records what a click does to a parameter: the values written and the gestures around them.
struct ParameterRecorder : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so it records only what happens during its own
    // lifetime and must not outlive the parameter.
    explicit ParameterRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    // The value is formatted with four decimals so events compare as strings; for example 2/3
    // becomes "0.6667", matching the expected string built the same way.
    void parameterValueChanged (int, float value) override { events.push_back ("value " + juce::String (value, 4)); }
    // Gesture starts and ends are logged in order between the value events, so their placement is
    // checked too.
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    // Held by reference so the destructor can remove the same listener it added.
    juce::AudioProcessorParameter& parameter;
    // Every callback appends one entry, in call order.
    std::vector<juce::String> events;
};
} // namespace

// Area by area: every label of the table stands once at its bounds, in its group, in its font.
TEST_F (Labels, EveryLabelStandsWithItsTextGroupBoundsAndFont)
{
    // The editor owns the window, so the window reference is valid only while the editor lives in
    // this scope.
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    // Accumulates the row count over all areas for the final total check.
    int expectedCount = 0;
    for (const auto& [area, rows] : expectedAreas())
    {
        // Failures inside the loop report the area name, which narrows a bad row to one table.
        SCOPED_TRACE (area);
        expectedCount += (int)rows.size();
        for (const auto& row : rows)
        {
            // Built from the row's numbers to compare with getBounds, so the bounds are in the
            // parent's coordinates.
            const juce::Rectangle<int> bounds (row.x, row.y, row.w, row.h);
            // Only labels in the row's own group are searched. A label with the right text and
            // bounds but in the wrong group therefore counts 0 matches.
            int matches = 0;
            for (auto* label : window.getLabelGroup (row.group))
                if (label->getText() == row.text && label->getBounds() == bounds)
                {
                    ++matches;
                    // Font height is checked only on labels that match both text and bounds.
                    EXPECT_FLOAT_EQ (label->getFont().getHeight(), row.font) << row.text;
                }
            // Exactly one: 0 means the label is missing or misplaced, and 2 means a duplicate
            // stands at the same bounds.
            EXPECT_EQ (matches, 1) << row.text << " in group " << (int)row.group << " at " << bounds.toString();
        }
    }
    // With each row matched once, equal totals mean no label exists outside the table. Upper row
    // 51, lower 33 and arpeggiator 30 are three parts of the sum.
    EXPECT_EQ (countLabels (window), expectedCount) << "no label beyond the table";
}

// The styling pass: each group's parent, justification, style, colour and whether it takes the mouse.
TEST_F (Labels, EachGroupHasItsLook)
{
    // A fresh window for each test, styled as after construction.
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    using J = juce::Justification;

    // One expected look per group. Every group must appear here for its labels to be checked at
    // all.
    const struct
    {
        LabelGroup group;
        // The pedal ids used below are: echo 0, drive 1, phaser 2, spring 3.
        int pedal; // parent: the pedal with this id, or the window for -1
        // Compared as raw flags against getJustificationType().getFlags().
        int justification;
        bool bold;
        // ARGB value compared with getARGB, only on labels outside every label set.
        juce::uint32 colour;
        // Legends and scales take clicks; captions, tabs, FX and pedal labels let them through.
        bool takesMouse;
    } looks[] = {
        {LabelGroup::legend, -1, J::centred, false, 0xffc1c1c1, true},
        {LabelGroup::boldLegend, -1, J::centred, true, 0xffc1c1c1, true},
        {LabelGroup::leftScale, -1, J::left, false, 0xffc1c1c1, true},
        {LabelGroup::rightScale, -1, J::right, false, 0xffc1c1c1, true},
        {LabelGroup::caption, -1, J::centred, true, 0xffc1c1c1, false},
        {LabelGroup::tab, -1, J::centred, false, 0xffd2d2d2, false},
        {LabelGroup::fxPage, -1, J::centred, false, 0xffa9afb2, false}, // "FX" alone is bold
        {LabelGroup::drivePedal, 1, J::centred, true, 0xff373636, false},
        {LabelGroup::echoPedal, 0, J::centred, true, 0xff9c9ea4, false},
        {LabelGroup::springPedal, 3, J::centred, true, 0xff373636, false},
        {LabelGroup::phaserPedal, 2, J::centred, true, 0xffb8b8b8, false},
    };
    // Each group's labels are checked against its row.
    for (const auto& look : looks)
    {
        // The group number tags failures from this group.
        SCOPED_TRACE ((int)look.group);
        // Pedal labels must be children of their pedal module inside the routing window; every
        // other label must be a direct child of the window.
        auto* parent =
            look.pedal >= 0 ? static_cast<juce::Component*> (&window.routingWindow.getModule (look.pedal)) : &window;
        // ASSERT ends the test on an empty group, so a group that lost all its labels cannot pass
        // by having nothing to check.
        ASSERT_FALSE (window.getLabelGroup (look.group).isEmpty());
        for (auto* label : window.getLabelGroup (look.group))
        {
            EXPECT_EQ (label->getParentComponent(), parent) << label->getText();
            EXPECT_EQ (label->getJustificationType().getFlags(), look.justification);
            // "FX" on the FX page is bold while the group's other label, "ON", is not.
            const bool bold = look.bold || (look.group == LabelGroup::fxPage && label->getText() == "FX");
            EXPECT_EQ (label->getFont().isBold(), bold) << label->getText();
            // Labels whose colour follows a parameter take it right after the styling pass.
            if (!isDynamic (window, label))
                EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), look.colour);
            // The label's own flag and its children's flag are both read.
            bool takes = false, childrenTake = false;
            label->getInterceptsMouseClicks (takes, childrenTake);
            EXPECT_EQ (takes, look.takesMouse) << label->getText();
            // Children's clicks are checked only where the label ignores clicks itself, so nothing
            // beneath it takes them either.
            if (!look.takesMouse)
                EXPECT_FALSE (childrenTake);
        }
    }
}

// Legends and icons select their switch position: the value written, and a gesture only around the
// two multi-position legends of the oscillator and the LFO. A second click writes again.
TEST_F (Labels, LegendAndIconClicksSelectTheirPosition)
{
    // The window's handlers are taken from its labels and icons as built.
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    // One click per row: what to click, the parameter it must write, the normalised value and
    // whether a gesture wraps the write.
    const struct
    {
        // LabelSet::none marks a row that clicks a waveform icon instead of a legend.
        LabelSet set;
        const char* legend; // or null for waveform icon `icon`
        int icon;
        const char* parameter;
        // The top legend of a selector writes the highest value. For example, the three DCO
        // Modulation legends write 1 for "LFO", 2/3 for "MANUAL" and 0 for "ENV2".
        float value;
        // Only the DCO Modulation and LFO Trigger Mode legends expect begin and end around the
        // write.
        bool gesture;
    } clicks[] = {
        {LabelSet::dcoModulationLegends, "LFO", 0, "DCO Modulation", 1.0f, true},
        {LabelSet::dcoModulationLegends, "MANUAL", 0, "DCO Modulation", 1.0f - 1.0f / 3.0f, true},
        {LabelSet::dcoModulationLegends, "ENV2", 0, "DCO Modulation", 0.0f, true},
        {LabelSet::none, nullptr, 3, "VCF Envelope Mode", 0.0f, false},
        {LabelSet::none, nullptr, 4, "VCF Envelope Mode", 1.0f, false},
        {LabelSet::envelopeSourceLegends, "ENV1", 0, "VCF Envelope Source", 0.0f, false},
        {LabelSet::envelopeSourceLegends, "ENV2", 0, "VCF Envelope Source", 1.0f, false},
        {LabelSet::lfoTriggerModeLegends, "AUTO", 0, "LFO Trigger Mode", 1.0f, true},
        {LabelSet::lfoTriggerModeLegends, "MANUAL", 0, "LFO Trigger Mode", 0.5f, true},
        {LabelSet::lfoTriggerModeLegends, "MODWHEEL", 0, "LFO Trigger Mode", 0.0f, true},
        {LabelSet::none, nullptr, 5, "VCA Mode", 0.0f, false},
        {LabelSet::none, nullptr, 6, "VCA Mode", 1.0f, false},
        {LabelSet::vcaModeLegends, "ENV1", 0, "VCA Mode", 0.0f, false},
        {LabelSet::vcaModeLegends, "GATE", 0, "VCA Mode", 1.0f, false},
        {LabelSet::glideLegatoLegends, "ALWAYS", 0, "Glide Legato", 0.0f, false},
        {LabelSet::glideLegatoLegends, "LEGATO", 0, "Glide Legato", 1.0f, false},
        {LabelSet::arpeggiatorModeLegends, "UP", 0, "Arpeggiator Mode", 1.0f, false},
        {LabelSet::arpeggiatorModeLegends, "DOWN", 0, "Arpeggiator Mode", 1.0f / 3.0f, false},
        {LabelSet::arpeggiatorModeLegends, "RANDOM", 0, "Arpeggiator Mode", 0.0f, false},
        {LabelSet::arpeggiatorRangeLegends, "1", 0, "Arpeggiator Range", 1.0f, false},
        {LabelSet::arpeggiatorRangeLegends, "4", 0, "Arpeggiator Range", 0.0f, false},
        {LabelSet::arpeggiatorBarResetLegends, "OFF", 0, "Arpeggiator Bar Reset", 1.0f, false},
        {LabelSet::arpeggiatorBarResetLegends, "4 BARS", 0, "Arpeggiator Bar Reset", 0.0f, false},
        {LabelSet::arpeggiatorVelocityLegends, "EACH", 0, "Arpeggiator Velocity", 0.0f, false},
        {LabelSet::arpeggiatorVelocityLegends, "LAST", 0, "Arpeggiator Velocity", 1.0f, false},
        {LabelSet::arpeggiatorNoteOrderLegends, "PITCH", 0, "Arpeggiator Note Order", 1.0f, false},
        {LabelSet::arpeggiatorNoteOrderLegends, "PLAY", 0, "Arpeggiator Note Order", 0.5f, false},
        {LabelSet::arpeggiatorNoteOrderLegends, "CHORD", 0, "Arpeggiator Note Order", 0.0f, false},
        {LabelSet::octaveLegends, "DOWN", 0, "Octave", 0.0f, false},
        {LabelSet::octaveLegends, "NORMAL", 0, "Octave", 0.5f, false},
        {LabelSet::octaveLegends, "UP", 0, "Octave", 1.0f, false},
        {LabelSet::legatoLegends, "OFF", 0, "Legato", 0.0f, false},
        {LabelSet::legatoLegends, "ON", 0, "Legato", 1.0f, false},
        {LabelSet::chorusModelLegends, "J6", 0, "Chorus Model", 0.0f, false},
        {LabelSet::chorusModelLegends, "J60", 0, "Chorus Model", 1.0f, false},
    };
    // Each click is checked independently; the recorder below starts empty for each row.
    for (const auto& click : clicks)
    {
        // The trace reads, for example, "Octave NORMAL" or "VCA Mode icon".
        SCOPED_TRACE (juce::String (click.parameter) + " " + (click.legend ? click.legend : "icon"));
        auto* parameter = panel::findParameter (processor, click.parameter);
        ASSERT_NE (parameter, nullptr);
        // The handler is copied out of the label or icon and then called directly, with no mouse
        // event.
        std::function<void()> onClick;
        if (click.legend != nullptr)
        {
            auto* label = findInSet (window, click.set, click.legend);
            ASSERT_NE (label, nullptr);
            onClick = label->onClick;
        }
        else
            onClick = window.waveformIcons[click.icon].onClick;
        // Guards against calling an empty std::function.
        ASSERT_TRUE (onClick != nullptr);

        // Created after the handler is found, so only the two clicks' events are recorded.
        ParameterRecorder recorder (*parameter);
        // Two clicks on the same position: the second finds the value already set and must still
        // write it and repeat any gesture.
        onClick();
        onClick();
        // Formatted exactly as the recorder formats values, so the strings match.
        const auto write = "value " + juce::String (click.value, 4);
        // The events of one click: the bare write, or begin, write, end.
        const std::vector<juce::String> once =
            click.gesture ? std::vector<juce::String>{"begin", write, "end"} : std::vector<juce::String>{write};
        // The expected log is one click's events followed by the same events again.
        auto twice = once;
        twice.insert (twice.end(), once.begin(), once.end());
        EXPECT_EQ (recorder.events, twice);
        // The parameter must end at the clicked position, within 1e-6.
        EXPECT_NEAR (parameter->getValue(), click.value, 1.0e-6f);
    }

    // Captions, the unlisted legends and the scale numbers do nothing when clicked.
    for (int g = 0; g < panel::numLabelGroups; ++g)
        for (auto* label : window.labelGroups[g])
            if (label->onClick != nullptr)
                EXPECT_TRUE (g == (int)LabelGroup::leftScale || g == (int)LabelGroup::legend) << label->getText();
    // Left scale labels may have clicks, because legends such as "MANUAL" share that group, so
    // this scale number is checked directly.
    EXPECT_FALSE (findInSet (window, LabelSet::dcoLfoScale, "5")->onClick);
}

// Two rebuilds: each label exists once, the held pointers name the new labels, and the connectors,
// icons, tick marks and click areas are laid out again rather than added twice.
TEST_F (Labels, RebuildsLeaveEachLabelOnce)
{
    // Counts are taken after the first build, to compare after rebuilding.
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    // Labels, slider and knob tick marks, and all window children are counted.
    const int labels = countLabels (window), sliderTicks = window.sliderIncrements.size();
    const int knobTicks = window.knobIncrements.size(), children = window.getNumChildComponents();
    // The size of each label set, indexed by set number.
    std::array<int, panel::numLabelSets> setSizes{};
    for (int s = 0; s < panel::numLabelSets; ++s)
        setSizes[(size_t)s] = window.getLabelSet ((LabelSet)s).size();
    // Held weakly: a new label may well be allocated at the old one's address.
    juce::Component::SafePointer<juce::Component> firstScale (window.getLabelSet (LabelSet::dcoLfoScale)[0]);

    // Rebuilding twice also catches state a first rebuild leaves behind that only a second one
    // would duplicate.
    window.rebuildUI();
    window.rebuildUI();

    // Equal counts mean old labels, ticks and children were replaced rather than added.
    EXPECT_EQ (countLabels (window), labels);
    EXPECT_EQ (window.sliderIncrements.size(), sliderTicks);
    EXPECT_EQ (window.knobIncrements.size(), knobTicks);
    EXPECT_EQ (window.getNumChildComponents(), children);
    for (int s = 0; s < panel::numLabelSets; ++s)
    {
        // Each set must keep its size through the rebuilds.
        const auto& set = window.getLabelSet ((LabelSet)s);
        EXPECT_EQ (set.size(), setSizes[(size_t)s]) << s;
        // Every held pointer is a label of this build.
        for (auto* label : set)
            EXPECT_TRUE (std::any_of (std::begin (window.labelGroups), std::end (window.labelGroups),
                                      [label] (const auto& group) { return group.contains (label); }));
    }
    // A null SafePointer shows the first build's label was deleted, not kept alongside the new
    // one.
    EXPECT_EQ (firstScale.getComponent(), nullptr);

    // Stacked as after the first build: labels over the controls, under the click areas, the texture
    // and the panels that cover the window.
    for (auto* label : window.getLabelGroup (LabelGroup::legend))
    {
        // A higher child index paints above a lower one.
        const int index = window.getIndexOfChildComponent (label);
        // Legends sit above this knob and below the click areas, texture and panels listed next.
        EXPECT_GT (index, window.getIndexOfChildComponent (&window.knobs[2]));
        for (auto* above : std::initializer_list<juce::Component*>{&window.clickAreas[2], &window.textureOverlay,
                                                                   &window.aboutPanel, &window.notificationsPanel})
            EXPECT_LT (index, window.getIndexOfChildComponent (above)) << label->getText();
    }

    // Each scale number of the first slider once among the window's children.
    int fives = 0;
    // A label surviving from an earlier build at (59, 150) would push the count above 1.
    for (auto* child : window.getChildren())
        if (auto* label = dynamic_cast<StrataLabel*> (child))
            fives += label->getText() == "5" && label->getPosition() == juce::Point<int> (59, 150) ? 1 : 0;
    EXPECT_EQ (fives, 1);
}

// Labels of a page show only with it; the pedal captions with the routing window; the tabs always.
TEST_F (Labels, LabelsShowWithTheirPage)
{
    // The editor is built with the initial page shown; each page is then shown in turn.
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    // Visible itself and through every parent up to the window.
    auto visibleInWindow = [&window] (juce::Component* c)
    {
        // Walks up from the component to the window; any hidden component on the way hides it.
        for (; c != nullptr && c != &window; c = c->getParentComponent())
            if (!c->isVisible())
                return false;
        // False when the chain ends without reaching the window, meaning the component is not in
        // this window at all.
        return c == &window;
    };
    // Uses the first label in the group with this text; a missing text fails the test and counts
    // as not showing.
    auto showing = [&] (LabelGroup group, const char* text)
    {
        // Several captions read "LFO", and the first one found decides.
        for (auto* label : window.getLabelGroup (group))
            if (label->getText() == text)
                return visibleInWindow (label);
        ADD_FAILURE() << text;
        return false;
    };

    // Pages 0, 1 and 2 are the KEYS, EXTRA and FX tabs; the tab lighting test shows page 1
    // lighting the middle tab.
    for (int page : {0, 1, 2})
    {
        // Failures report the page number.
        SCOPED_TRACE (page);
        // Visibility is checked immediately after showPage, with no refresh call.
        window.showPage (page);
        // Performance captions show on the KEYS and EXTRA pages but not on FX.
        EXPECT_EQ (showing (caption, "HOLD"), page <= 1);
        EXPECT_EQ (showing (caption, "PITCH"), page <= 1);
        EXPECT_EQ (showing (caption, "TUNE"), page == 1);
        EXPECT_EQ (showing (legend, "NORMAL"), page == 1);
        EXPECT_EQ (showing (LabelGroup::fxPage, "ON"), page == 2);
        EXPECT_EQ (showing (LabelGroup::fxPage, "FX"), page == 2);
        EXPECT_EQ (showing (LabelGroup::drivePedal, "DRIVE"), page == 2);
        EXPECT_TRUE (showing (LabelGroup::tab, "EXTRA"));
        // Arpeggiator legends show on every page, including FX.
        EXPECT_TRUE (showing (left, "RANDOM"));
        EXPECT_TRUE (showing (caption, "LFO"));
        // The tune knob's tick marks are picked out by their bounds, next to the "TUNE" caption,
        // and show only on page 1.
        for (auto* ticks : window.knobIncrements)
            if (ticks->getBounds() == juce::Rectangle<int> (447, 471, 47, 47))
                EXPECT_EQ (ticks->isVisible(), page == 1) << "tune tick marks";
    }
}

// The tab labels read from bottom to top over their tabs; click areas lie over their buttons.
TEST_F (Labels, TabLabelsTurnAndClickAreasCoverTheirButtons)
{
    // The tab labels' transforms and the click areas are read as built.
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    // Every tab label is listed at 80 wide and 30 high.
    for (auto* label : window.getLabelGroup (LabelGroup::tab))
    {
        // A quarter turn about its centre: 30 wide and 80 high, centred where it was.
        const auto turned = label->getBoundsInParent();
        // getBounds ignores the transform, while getBoundsInParent above applies it; the two
        // differ by the turn.
        const auto original = label->getBounds();
        EXPECT_NEAR (turned.getWidth(), 30, 1) << label->getText();
        EXPECT_NEAR (turned.getHeight(), 80, 1);
        EXPECT_NEAR (turned.getCentreX(), original.getCentreX(), 1);
        EXPECT_NEAR (turned.getCentreY(), original.getCentreY(), 1);
        // Bottom to top: the label's left end lies at the bottom.
        float x = (float)original.getX(), y = (float)original.getCentreY();
        label->getTransform().transformPoint (x, y);
        // After the turn that point lies 40 pixels, half the width, below the centre. For "EXTRA"
        // at (19, 516, 80, 30) the centre y is 531, so the point lands near y 571.
        EXPECT_NEAR (y, (float)original.getCentreY() + 40.0f, 1.0f);
    }

    // Expected bounds for click areas 0 to 5, all direct children of the window.
    const struct
    {
        int area;
        juce::Rectangle<int> bounds;
    } areas[] = {{0, {265, 98, 40, 95}},  {1, {307, 98, 40, 95}},  {2, {349, 98, 40, 95}},
                 {3, {1045, 98, 40, 95}}, {4, {1087, 98, 40, 95}}, {5, {514, 247, 26, 30}}};
    for (const auto& area : areas)
    {
        // Bounds are in the window's coordinates because the parent is the window.
        EXPECT_EQ (window.clickAreas[area.area].getBounds(), area.bounds) << area.area;
        EXPECT_EQ (window.clickAreas[area.area].getParentComponent(), &window);
    }
    // The envelope triangle lies above its area, so a click on it flips the page once.
    EXPECT_GT (window.getIndexOfChildComponent (&window.envelopeSelector),
               window.getIndexOfChildComponent (&window.clickAreas[5]));
    // The page before the click; the test checks only that it changed, not what it became.
    const int page = processor.envelopePage;
    // Calls the area's handler directly, as a click on it would.
    window.clickAreas[5].onClick();
    EXPECT_NE (processor.envelopePage, page);
}

// Painted: a two-line caption draws both lines inside its 40 pixels, a tab label draws upright, and
// a scale number is smaller than a legend. Each label's ink: what changes when it is hidden.
TEST_F (Labels, CaptionsTabsAndScalesArePainted)
{
    // The window is painted as built, without being put on screen.
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    // Renders the whole window and its children at scale 1, so pixel coordinates equal component
    // coordinates.
    const auto snapshot = [&window] { return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f); };
    // The baseline every hidden-label snapshot is compared against.
    const auto shown = snapshot();

    // Ink of a label: the bounding box of every pixel that changes when it is hidden. The result
    // is empty if no label matches or nothing changes, and a union if several labels match.
    auto inkOf = [&] (LabelGroup group, const char* text, juce::Point<int> position)
    {
        juce::Rectangle<int> extent;
        for (auto* label : window.getLabelGroup (group))
            if (label->getText() == text && label->getPosition() == position)
            {
                // Hidden only for one snapshot and shown again before the comparison.
                label->setVisible (false);
                const auto hidden = snapshot();
                label->setVisible (true);
                for (int py = 0; py < shown.getHeight(); ++py)
                    for (int px = 0; px < shown.getWidth(); ++px)
                        if (shown.getPixelAt (px, py) != hidden.getPixelAt (px, py))
                        {
                            // A one-pixel rectangle for each differing pixel, merged into the
                            // extent.
                            const juce::Rectangle<int> dot (px, py, 1, 1);
                            extent = extent.isEmpty() ? dot : extent.getUnion (dot);
                        }
            }
        return extent;
    };

    // "DELAY" above "TIME", inside the caption's 40 pixels.
    const auto delayTime = inkOf (caption, "DELAY\nTIME", {109, 276});
    // The ink must stay inside the caption's own 72 by 40 bounds.
    EXPECT_TRUE (juce::Rectangle<int> (109, 276, 72, 40).contains (delayTime)) << delayTime.toString();
    // At least 18 pixels of ink height is taken as two lines of 13-point text.
    EXPECT_GE (delayTime.getHeight(), 18) << "two lines";

    // "EXTRA" reads upwards: its ink is tall and narrow, over its tab.
    const auto extra = inkOf (LabelGroup::tab, "EXTRA", {19, 516});
    // Text drawn upwards is taller than it is wide; horizontal text of this length would be the
    // other way round.
    EXPECT_GT (extra.getHeight(), 2 * extra.getWidth()) << extra.toString();
    // The ink must lie over the EXTRA tab button, allowing 4 pixels of slack.
    EXPECT_TRUE (window.buttons[OpalPluginWindow::kExtraTab].getBounds().expanded (4).contains (extra))
        << extra.toString();

    // The 9.5-point "5" beside a slider against the 11.5-point "MANUAL" legend.
    const auto five = inkOf (left, "5", {59, 150});
    // Same left scale group and same row height as the "5", so only the font sizes differ.
    const auto manual = inkOf (left, "MANUAL", {209, 146});
    // The "5" must paint something at all before the two heights are compared.
    EXPECT_GT (five.getHeight(), 4);
    EXPECT_GT (manual.getHeight(), five.getHeight());
}
