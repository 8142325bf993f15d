#pragma once

#include "editor/ControlTable.h"

#include <vector>

// The panel's labels as data: every caption, scale number and legend the window writes beside its
// controls, with the connectors, waveform icons and tick marks laid between them, in the order the
// window makes them. Every position is derived from the row of the control it belongs to, so the
// labels follow the controls. The window's build and the tests both walk this one table.
namespace panel
{

// The label groups in the order the styling pass walks them; a group gives its labels one look.
enum class LabelGroup
{
    legend,
    boldLegend,
    leftScale,
    rightScale,
    caption,
    tab,
    fxPage,
    drivePedal,
    echoPedal,
    springPedal,
    phaserPedal
};
inline constexpr int numLabelGroups = 11;

// How the styling pass draws a label of a group.
struct LabelLook
{
    juce::Justification justification = juce::Justification::centred;
    float height = 11.5f;
    bool bold = false;
    juce::uint32 colour = 0xffc1c1c1;
    // The label lets every click through to what lies below it.
    bool ignoresMouse = false;
};

// A scale number beside a slider or at a knob's end, drawn smaller than the words of a legend.
bool isScaleNumber (const juce::String& text);
LabelLook getLabelLook (LabelGroup group, const juce::String& text);

// The labels whose colours follow a parameter, set by set; each set keeps its labels in the order
// they are made (a scale bottom to top, a legend column top to bottom, a pair low end first).
enum class LabelSet
{
    none = -1,
    dcoLfoScale,
    dcoPwmScale,
    dcoModulationLegends,
    subLegend,
    subOscillatorScale,
    noiseScale,
    highpassLeftScale,
    highpassRightScale,
    vcfFrequencyScale,
    vcfResonanceScale,
    envelopeSourceLegends,
    vcfEnvelopeScale,
    vcfVelocityScale,
    lfoRateScale,
    lfoDelayScale,
    lfoTriggerModeLegends,
    vcaModeLegends,
    attackScale,
    releaseScale,
    glideEnds,
    glideLegatoLegends,
    volumeEnds,
    bendDcoEnds,
    bendVcfEnds,
    lfoTriggerCaption,
    arpeggiatorModeLegends,
    arpeggiatorRangeLegends,
    arpeggiatorBarResetLegends,
    arpeggiatorVelocityLegends,
    arpeggiatorNoteOrderLegends,
    arpeggiatorRateLeftScale,
    arpeggiatorRateRightScale,
    octaveLegends,
    modDcoEnds,
    modVcfEnds,
    tuneEnds,
    ageEnds,
    legatoLegends,
    fatEnds,
    chorusRateEnds,
    chorusNoiseEnds,
    chorusModelLegends,
    chorusOneCaption,
    chorusTwoCaption,
    tabLabels,
    fxOnLabel
};
inline constexpr int numLabelSets = (int)LabelSet::fxOnLabel + 1;

// The painted pieces the label phase lays out; all are window members.
enum class Connector
{
    pwm,             // PWMT
    subOscillator,   // SUBOSCT
    envelope,        // ENVT
    lfoSync,         // first LEFTDOWNT
    arpeggiatorSync, // second LEFTDOWNT
    monoLegato,      // third LEFTDOWNT
    octave,          // OCTAVET
    unison,          // HORIZONTALT
    extraSeparator   // the EXTRA page's vertical separator
};

enum class LabelStep
{
    label,       // a StrataLabel of `group` with `text`
    connector,   // `connector` at `bounds`, a visible child of the window
    icon,        // waveform icon `number` with shape `shape`, a visible child of the window
    sliderTicks, // tick marks beside `span` sliders from knob `number`
    knobTicks,   // tick marks around knob `number`
    toFront      // control `number` of kind `control` above what lies over it
};

struct LabelItem
{
    LabelStep step = LabelStep::label;
    const char* text = nullptr;
    LabelGroup group = LabelGroup::caption;
    // In the window, or in the pedal `pedal` (0 echo, 1 drive, 2 phaser, 3 spring) for its captions.
    Rect bounds;
    int pedal = -1;
    // The page list the label, connector or tick marks join; pedal captions show with their pedal.
    Page page = Page::always;
    LabelSet set = LabelSet::none;
    Kind control = Kind::knob;
    int number = -1;
    int shape = 0;
    int span = 1;
    Connector connector = Connector::pwm;
    // A click selects a switch position: the parameter gets this normalised value, with or without a
    // begin/end gesture around the write. No parameter: the click does nothing.
    const char* parameter = nullptr;
    float value = 0.0f;
    bool gesture = false;
    // A page tab's label reads from bottom to top.
    bool rotated = false;
};

// Every label step of a build, in order.
const std::vector<LabelItem>& getLabelTable();

// Where a control's click area lies, for the five buttons whose area takes in the marks above them.
struct ClickAreaPlace
{
    int button;
    Rect bounds;
};
inline constexpr int numButtonClickAreas = 5;
const std::array<ClickAreaPlace, numButtonClickAreas>& getButtonClickAreas();
// The envelope selector's click area, 5 pixels wider on every side.
Rect getEnvelopeSelectorClickArea();

} // namespace panel
