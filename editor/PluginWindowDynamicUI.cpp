// Legends, scale labels and waveform icons take the colours of the current parameter values.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

namespace
{
using panel::LabelSet;

enum class Rule
{
    tint,    // a scale of three: each label glows as the value nears its place (0, 0.5, 1)
    pair,    // a knob's two end numbers: the low one at 0, the high one at 1
    fromTop, // a selector's legends, top first: legend k lights for choice n - 1 - k
    inOrder, // legend k lights for choice (or switch state) k
    whenOn   // one label, lit while its switch is on
};

struct Row
{
    const char* parameter;
    LabelSet set;
    Rule rule;
};

// In panel order; each row keeps the value it last showed.
constexpr Row rows[] = {
    {"DCO LFO", LabelSet::dcoLfoScale, Rule::tint},
    {"DCO PWM", LabelSet::dcoPwmScale, Rule::tint},
    {"DCO Modulation", LabelSet::dcoModulationLegends, Rule::fromTop},
    {"DCO Suboscillator", LabelSet::subLegend, Rule::whenOn},
    {"DCO Suboscillator Volume", LabelSet::subOscillatorScale, Rule::tint},
    {"DCO Noise", LabelSet::noiseScale, Rule::tint},
    {"Highpass", LabelSet::highpassLeftScale, Rule::tint},
    {"Highpass", LabelSet::highpassRightScale, Rule::tint},
    {"VCF Frequency", LabelSet::vcfFrequencyScale, Rule::tint},
    {"VCF Resonance", LabelSet::vcfResonanceScale, Rule::tint},
    {"VCF Envelope Source", LabelSet::envelopeSourceLegends, Rule::inOrder},
    {"VCF Envelope", LabelSet::vcfEnvelopeScale, Rule::tint},
    {"VCF Velocity", LabelSet::vcfVelocityScale, Rule::tint},
    {"LFO Rate", LabelSet::lfoRateScale, Rule::tint},
    {"LFO Delay", LabelSet::lfoDelayScale, Rule::tint},
    {"LFO Trigger Mode", LabelSet::lfoTriggerModeLegends, Rule::fromTop},
    {"Glide", LabelSet::glideEnds, Rule::pair},
    {"Glide Legato", LabelSet::glideLegatoLegends, Rule::inOrder},
    {"Volume", LabelSet::volumeEnds, Rule::pair},
    {"Bend DCO", LabelSet::bendDcoEnds, Rule::pair},
    {"Bend VCF", LabelSet::bendVcfEnds, Rule::pair},
    {"LFO Trigger", LabelSet::lfoTriggerCaption, Rule::whenOn},
    {"Arpeggiator Mode", LabelSet::arpeggiatorModeLegends, Rule::fromTop},
    {"Arpeggiator Range", LabelSet::arpeggiatorRangeLegends, Rule::fromTop},
    {"Arpeggiator Bar Reset", LabelSet::arpeggiatorBarResetLegends, Rule::fromTop},
    {"Arpeggiator Velocity", LabelSet::arpeggiatorVelocityLegends, Rule::inOrder},
    {"Arpeggiator Note Order", LabelSet::arpeggiatorNoteOrderLegends, Rule::fromTop},
    {"Arpeggiator Rate", LabelSet::arpeggiatorRateLeftScale, Rule::tint},
    {"Arpeggiator Rate", LabelSet::arpeggiatorRateRightScale, Rule::tint},
    {"Octave", LabelSet::octaveLegends, Rule::inOrder},
    {"Mod DCO", LabelSet::modDcoEnds, Rule::pair},
    {"Mod VCF", LabelSet::modVcfEnds, Rule::pair},
    {"Tune", LabelSet::tuneEnds, Rule::pair},
    {"Age", LabelSet::ageEnds, Rule::pair},
    {"Legato", LabelSet::legatoLegends, Rule::inOrder},
    {"Unison Fat", LabelSet::fatEnds, Rule::pair},
    {"Chorus Rate", LabelSet::chorusRateEnds, Rule::pair},
    {"Chorus Noise", LabelSet::chorusNoiseEnds, Rule::pair},
    {"Chorus Model", LabelSet::chorusModelLegends, Rule::inOrder},
    {"Chorus I", LabelSet::chorusOneCaption, Rule::whenOn},
    {"Chorus II", LabelSet::chorusTwoCaption, Rule::whenOn},
};
constexpr int numRows = (int)std::size (rows);

// Cache slots after the rows': the switches shown by icons, each envelope's attack and release,
// the page and the FX master switch.
enum Slot
{
    vcfEnvelopeModeSlot = numRows,
    vcaModeSlot,
    attackSlot, // + envelope 0 or 1
    releaseSlot = attackSlot + 2,
    pageSlot = releaseSlot + 2,
    fxMasterSlot,
    numSlots
};

// Parameters read besides the rows', after them in the window's parameter list.
constexpr const char* otherParameters[] = {"DCO Pulse",         "DCO Saw",      "DCO Suboscillator",
                                           "VCF Envelope Mode", "VCA Mode",     "ENV1 Attack",
                                           "ENV2 Attack",       "ENV1 Release", "ENV2 Release"};
enum Other
{
    pulse,
    saw,
    subOscillator,
    vcfEnvelopeMode,
    vcaMode,
    attack1,
    attack2,
    release1,
    release2
};

// A choice's index, or a switch's state as 0 or 1.
int stateOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* choice = dynamic_cast<strata::StrataParameterChoice*> (&parameter))
        return choice->getIndex();
    return parameter.getValue() >= 0.5f ? 1 : 0;
}

// Whether the value differs from the slot's last one (NaN always does); remembers it.
bool changed (std::vector<float>& cache, int slot, float value, bool force)
{
    auto& last = cache[(size_t)slot];
    if (!force && last == value)
        return false;
    last = value;
    return true;
}
} // namespace

juce::Colour OpalPluginWindow::dynamicUiColour (int index)
{
    static const juce::Colour colours[6] = {juce::Colour (activeLabelColour),   juce::Colour (inactiveLabelColour),
                                            juce::Colour (legendColour),        juce::Colour (dimLegendColour),
                                            juce::Colour (inactiveValueColour), juce::Colour (activeValueColour)};
    return colours[index];
}

void OpalPluginWindow::setTint (StrataLabel& label, float t)
{
    label.setColour (juce::Label::textColourId,
                     dynamicUiColour (4).interpolatedWith (dynamicUiColour (5), juce::jlimit (0.0f, 1.0f, t)));
}

void OpalPluginWindow::setSwitchLabelColours (StrataLabel& low, StrataLabel& high, float v)
{
    setTint (low, 1.0f - std::abs (2.0f * v));
    setTint (high, 1.0f - std::abs (2.0f * v - 2.0f));
}

void OpalPluginWindow::setScaleColours (const juce::Array<StrataLabel*>& scale, float v)
{
    for (int k = 0; k < scale.size(); ++k)
        setTint (*scale[k], 1.0f - 2.0f * std::abs (v - (float)k * 0.5f));
}

void OpalPluginWindow::setStateColours (const juce::Array<StrataLabel*>& labels, int litIndex)
{
    for (int k = 0; k < labels.size(); ++k)
        labels[k]->setColour (juce::Label::textColourId, dynamicUiColour (k == litIndex ? 0 : 1));
}

void OpalPluginWindow::updateDynamicUI (bool force)
{
    // The FX tab's label is the build's last: before it exists the labels are not all there.
    if (getLabelSet (LabelSet::tabLabels).size() < 3)
        return;
    if (dynamicUiCache.size() != (size_t)numSlots)
        dynamicUiCache.assign ((size_t)numSlots, -1.0f);
    // Looked up once: the processor's parameters live as long as the window.
    if (dynamicUiParameters.empty())
    {
        for (const auto& row : rows)
            dynamicUiParameters.push_back (panel::findParameter (*processor, row.parameter));
        for (auto* name : otherParameters)
            dynamicUiParameters.push_back (panel::findParameter (*processor, name));
    }
    auto other = [this] (Other o) { return dynamicUiParameters[(size_t)(numRows + o)]; };

    for (int r = 0; r < numRows; ++r)
    {
        const auto& row = rows[r];
        auto* parameter = dynamicUiParameters[(size_t)r];
        const auto& labels = getLabelSet (row.set);
        if (parameter == nullptr || labels.isEmpty())
            continue;

        const bool isValue = row.rule == Rule::tint || row.rule == Rule::pair;
        const float value = isValue ? parameter->getValue() : (float)stateOf (*parameter);
        if (!changed (dynamicUiCache, r, value, force))
            continue;

        switch (row.rule)
        {
        case Rule::tint:
            setScaleColours (labels, value);
            break;
        case Rule::pair:
            if (labels.size() == 2)
                setSwitchLabelColours (*labels[0], *labels[1], value);
            break;
        case Rule::fromTop:
            setStateColours (labels, labels.size() - 1 - (int)value);
            break;
        case Rule::inOrder:
            setStateColours (labels, (int)value);
            break;
        case Rule::whenOn:
            setStateColours (labels, value >= 1.0f ? 0 : -1);
            break;
        }
    }

    // The oscillator's wave icons follow their switches; an icon repaints only when it changes (a
    // still panel repaints nothing).
    for (int i = 0; i < 3; ++i)
        if (auto* parameter = other ((Other)(pulse + i)))
        {
            const bool selected = parameter->getValue() >= 0.5f;
            if (force || waveformIcons[i].selected != selected)
            {
                waveformIcons[i].selected = selected;
                waveformIcons[i].repaint();
            }
        }

    // Switches shown by a pair of icons: the upper icon while off, the lower one while on.
    auto selectIcons = [this] (int upper, bool on)
    {
        waveformIcons[upper].selected = !on;
        waveformIcons[upper + 1].selected = on;
        waveformIcons[upper].repaint();
        waveformIcons[upper + 1].repaint();
    };
    if (auto* mode = other (vcfEnvelopeMode))
    {
        const int on = stateOf (*mode);
        if (changed (dynamicUiCache, vcfEnvelopeModeSlot, (float)on, force))
            selectIcons (3, on == 1);
    }
    if (auto* mode = other (vcaMode))
    {
        const int on = stateOf (*mode);
        if (changed (dynamicUiCache, vcaModeSlot, (float)on, force))
        {
            selectIcons (5, on == 1);
            setStateColours (getLabelSet (LabelSet::vcaModeLegends), on);
        }
    }

    // One scale serves both envelopes: it shows the envelope on screen, each with its own cache.
    const int envelope = processor->envelopePage != 0 ? 1 : 0;
    for (auto [slot, first, set] : {std::tuple{(int)attackSlot, attack1, LabelSet::attackScale},
                                    std::tuple{(int)releaseSlot, release1, LabelSet::releaseScale}})
        if (auto* parameter = other ((Other)(first + envelope)))
        {
            const float value = parameter->getValue();
            if (changed (dynamicUiCache, slot + envelope, value, force))
                setScaleColours (getLabelSet (set), value);
        }

    const int page = processor->page;
    if (changed (dynamicUiCache, pageSlot, (float)page, force))
        setStateColours (getLabelSet (LabelSet::tabLabels), page);

    if (page == 2)
    {
        const int on = buttons[kFxMasterSwitch].getToggleState() ? 1 : 0;
        if (changed (dynamicUiCache, fxMasterSlot, (float)on, force))
            setStateColours (getLabelSet (LabelSet::fxOnLabel), on == 1 ? 0 : -1);
    }
}
