// TAL ".pjunoxl" files: an XML root "tal" whose "programs" hold one "program" element per sound, each
// with the sound as attributes. The current program becomes one preset.
#include "editor/commands/ForeignPresets.h"
#include "strata/services/CheckedXml.h"

#include <cmath>

namespace ForeignPresets
{

namespace
{
// A bank of programs is one element per program and a few more; the bounds leave room for large banks.
const strata::XmlLimits foreignXmlLimits{maximumSourceBytes, 1 << 16, 32};

// Copied texts longer than this are taken as missing: the loader reads neither as more than its
// default, and a long one would make the preset file too large to load at all.
constexpr int longestCopiedText = 64;

enum class Rule
{
    clamp,
    inverse,
    lfoWave,
    lfoTriggerMode,
    glideLegato,
    copiedText,
    dcoModulation
};

struct Row
{
    const char* source;
    const char* id;
    Rule rule;
    const char* fallback = nullptr; // for copied texts
};

// The source has one envelope: both envelopes of the product get its values.
const Row rows[]{
    {"dcosawenabled", "DCOSaw", Rule::clamp},
    {"dcopulseenabled", "DCOPulse", Rule::clamp},
    {"dcopwmvalue", "DCOPWM", Rule::clamp},
    {"dcolfovalue", "DCOLFO", Rule::clamp},
    {"dconoisevolume", "DCONoise", Rule::clamp},
    {"dcosuboscenabled", "DCOSuboscillator", Rule::clamp},
    {"dcosuboscvolume", "DCOSuboscillatorVolume", Rule::clamp},
    {"hpfvalue", "Highpass", Rule::clamp},
    {"filtercutoff", "VCFFrequency", Rule::clamp},
    {"filterresonance", "VCFResonance", Rule::clamp},
    {"filterenvelopevalue", "VCFEnvelope", Rule::clamp},
    {"filterenvelopemode", "VCFEnvelopeMode", Rule::inverse},
    {"filtermodulationvalue", "VCFLFO", Rule::clamp},
    {"filterkeyboardvalue", "VCFKeyboardTracking", Rule::clamp},
    {"controlvelocityenvelope", "VCFVelocity", Rule::clamp},
    {"vcamode", "VCAMode", Rule::clamp},
    {"volume", "VCALevel", Rule::inverse},
    {"adsrattack", "ENV1Attack", Rule::clamp},
    {"adsrdecay", "ENV1Decay", Rule::clamp},
    {"adsrsustain", "ENV1Sustain", Rule::clamp},
    {"adsrrelease", "ENV1Release", Rule::clamp},
    {"adsrattack", "ENV2Attack", Rule::clamp},
    {"adsrdecay", "ENV2Decay", Rule::clamp},
    {"adsrsustain", "ENV2Sustain", Rule::clamp},
    {"adsrrelease", "ENV2Release", Rule::clamp},
    {"lforate", "LFORate", Rule::clamp},
    {"lfodelaytime", "LFODelay", Rule::clamp},
    {"lfowaveform", "LFOWave", Rule::lfoWave},
    {"lfotriggermode", "LFOTriggerMode", Rule::lfoTriggerMode},
    {"chorus1enable", "ChorusI", Rule::clamp},
    {"chorus2enable", "ChorusII", Rule::clamp},
    {"portamentointensity", "Glide", Rule::clamp},
    {"portamentomode", "GlideLegato", Rule::glideLegato},
    {"controlbenderdco", "BendDCO", Rule::clamp},
    {"controlbenderfilter", "BendVCF", Rule::clamp},
    {"controlvelocityvolume", "Velocity", Rule::clamp},
    {"octavetranspose", "OctaveTranspose", Rule::copiedText, "0.5"},
    {"maxpoly", "Voices", Rule::copiedText, "6"},
    {"dcopwmmode", "DCOModulation", Rule::dcoModulation},
};

// A mode compared as text; missing or empty reads "0".
juce::String modeText (const juce::XmlElement& program, const char* name)
{
    const auto text = program.getStringAttribute (name);
    return text.isEmpty() ? juce::String ("0") : text;
}

juce::String textFor (const juce::String& mode, std::initializer_list<std::pair<const char*, const char*>> labels,
                      const char* otherwise)
{
    for (const auto& [source, label] : labels)
        if (mode == source)
            return label;
    return otherwise;
}

void writeRow (juce::XmlElement& out, const juce::XmlElement& program, const Row& row)
{
    const auto number = [&] { return clampToUnit (strata::readDoubleAttribute (program, row.source, 0.0)); };

    switch (row.rule)
    {
    case Rule::clamp:
        out.setAttribute (row.id, number());
        break;
    case Rule::inverse:
        out.setAttribute (row.id, 1.0 - number());
        break;
    case Rule::lfoWave:
        // The source's one sawtooth is a rising ramp.
        out.setAttribute (row.id,
                          textFor (modeText (program, row.source),
                                   {{"0", "SINE"}, {"1", "TRIANGLE"}, {"2", "SAW UP"}, {"3", "SQUARE"}}, "SINE"));
        break;
    case Rule::lfoTriggerMode:
        // Free-running and key-triggered both run the LFO by themselves, which the product calls AUTO.
        out.setAttribute (row.id, textFor (modeText (program, row.source), {{"2", "MOD WHEEL"}}, "AUTO"));
        break;
    case Rule::glideLegato:
        out.setAttribute (row.id, modeText (program, row.source) == "2" ? 1 : 0);
        break;
    case Rule::copiedText:
    {
        const auto text = program.getStringAttribute (row.source);
        out.setAttribute (row.id,
                          text.isEmpty() || text.length() > longestCopiedText ? juce::String (row.fallback) : text);
        break;
    }
    case Rule::dcoModulation:
        // The source's envelope is written to both of the product's envelopes; ENV1 is the main one.
        out.setAttribute (
            row.id, textFor (modeText (program, row.source), {{"0", "LFO"}, {"1", "MANUAL"}, {"2", "ENV1"}}, "LFO"));
        break;
    }
}

// "curprogram" to the nearest whole number, halves away from zero; negative and unreadable give 0.
int currentProgram (const juce::XmlElement& root)
{
    const double read = strata::readDoubleAttribute (root, "curprogram", 0.0);
    if (!(read > 0.0))
        return 0;
    return (int)juce::jmin (std::round (read), (double)std::numeric_limits<int>::max());
}

const juce::XmlElement* selectedProgram (const juce::XmlElement& root)
{
    const auto* programs = root.getChildByName ("programs");
    if (programs == nullptr)
        return nullptr;

    const int wanted = currentProgram (root);
    const juce::XmlElement* first = nullptr;
    int position = 0;
    for (const auto* program : programs->getChildWithTagNameIterator ("program"))
    {
        if (position++ == wanted)
            return program;
        if (first == nullptr)
            first = program;
    }
    return first;
}
} // namespace

std::unique_ptr<juce::XmlElement> readForeignXml (const juce::File& file)
{
    return strata::readCheckedXmlFile (file, foreignXmlLimits);
}

juce::File convertPjunoxlPreset (const juce::File& source, const juce::File& destination)
{
    if (!source.existsAsFile())
        return {};
    const auto root = readForeignXml (source);
    if (root == nullptr || root->getTagName() != "tal")
        return {};
    const auto* program = selectedProgram (*root);
    if (program == nullptr)
        return {};

    juce::XmlElement preset ("OPAL_SETTINGS");
    for (const auto& row : rows)
        writeRow (preset, *program, row);

    // Only the first source name that is not empty is filtered.
    auto name = program->getStringAttribute ("programname");
    if (name.isEmpty())
        name = root->getStringAttribute ("presetName");
    if (name.isEmpty())
        name = source.getFileNameWithoutExtension();
    name = filterPresetName (name);

    return writeConvertedPreset (preset, name.isNotEmpty() ? name : juce::String ("Converted"), destination);
}

} // namespace ForeignPresets
