// "Model 84" preset lists: a ".softubepreset" JSON file whose "PresetList" holds preset objects, each
// with "PluginName", "PresetName" and "ParameterData" / "Parameters", a list of [id, value, name]
// items. Every preset of "Model 84" becomes its own preset file.
#include "editor/commands/ForeignPresets.h"
#include "strata/services/CheckedJson.h"

#include <algorithm>
#include <cstring>

namespace ForeignPresets
{

namespace
{
// Shared by the quick check and the conversion, so both accept and reject the same files.
const strata::JsonLimits model84Limits{maximumSourceBytes, 64, 1 << 16, 4096, 1 << 20};

bool isModel84Preset (const juce::var& preset)
{
    return preset["PluginName"].toString().containsIgnoreCase ("Model 84");
}

// A scalar's text; objects and arrays have none.
juce::String scalarText (const juce::var& v)
{
    return v.isObject() || v.isArray() ? juce::String() : v.toString();
}

// Maps each item's third field, its name, to its second, its value; the id is ignored. Items
// shorter than three fields are skipped, and a preset lacking either key yields an empty table.
ValueTable parameterTable (const juce::var& preset)
{
    ValueTable table;
    if (const auto* items = preset["ParameterData"]["Parameters"].getArray())
        for (const auto& item : *items)
            if (const auto* fields = item.getArray(); fields != nullptr && fields->size() >= 3)
                table.set (scalarText (fields->getReference (2)), scalarText (fields->getReference (1)));
    return table;
}

juce::XmlElement presetElement (const ValueTable& table)
{
    const auto value = [&] (const juce::String& name) { return pairValueAsDouble (table, name); };
    const auto clampOf = [&] (const juce::String& name) { return clampToUnit (value (name)); };
    const auto oneIf = [] (bool condition) { return condition ? "1" : "0"; };

    juce::XmlElement preset ("OPAL_SETTINGS");
    preset.setAttribute ("DCOSaw", clampOf ("DCO Sawtooth"));
    preset.setAttribute ("DCOPulse", clampOf ("DCO Square"));
    preset.setAttribute ("DCOSuboscillator", clampOf ("DCO Sub"));
    preset.setAttribute ("DCOSuboscillatorVolume", clampOf ("DCO Sub"));
    preset.setAttribute ("DCONoise", clampOf ("DCO Noise"));
    preset.setAttribute ("DCOPWM", clampOf ("DCO PWM"));
    // LFO only when both values exceed 0.05 after clamping; for example LFO 0.3 with PWM 0.02
    // gives MANUAL.
    preset.setAttribute ("DCOModulation", clampOf ("DCO LFO") > 0.05 && clampOf ("DCO PWM") > 0.05 ? "LFO" : "MANUAL");
    preset.setAttribute ("Highpass", clampOf ("EQ Freq"));
    preset.setAttribute ("VCFFrequency", clampOf ("LPF Freq"));
    preset.setAttribute ("VCFResonance", clampOf ("LPF Res"));
    preset.setAttribute ("VCFEnvelope", clampOf ("LPF Env"));
    preset.setAttribute ("VCFLFO", clampOf ("LPF LFO"));
    preset.setAttribute ("VCFKeyboardTracking", clampOf ("LPF Track"));
    preset.setAttribute ("VCFEnvelopeMode", oneIf (value ("LPF Env Mode") > 0.5));
    // A missing mode counts as on, so "1"; a present value of 0.5 or less gives "0". A missing
    // level falls back to 0.5.
    preset.setAttribute ("VCAMode", oneIf (!table.contains ("VCA Mode") || value ("VCA Mode") > 0.5));
    preset.setAttribute ("VCALevel", table.contains ("VCA Level") ? clampOf ("VCA Level") : 0.5);
    // The source has one envelope: both envelopes of the product get its values.
    for (const auto* envelope : {"ENV1", "ENV2"})
        for (const auto* stage : {"Attack", "Decay", "Sustain", "Release"})
            preset.setAttribute (juce::String (envelope) + stage, clampOf (juce::String ("ENV ") + stage));
    preset.setAttribute ("LFORate", clampOf ("LFO Rate"));
    preset.setAttribute ("LFODelay", clampOf ("LFO Delay"));
    preset.setAttribute ("LFOWave", "TRIANGLE");
    // The source's LFO runs freely, which the product calls AUTO.
    preset.setAttribute ("LFOTriggerMode", "AUTO");
    const double chorusMode = value ("CHORUS Mode");
    // The mode value selects one chorus: below 0.33 both are off, 0.33 up to 0.66 sets I, and 0.66
    // or more sets II. For example, 0.5 gives ChorusI 1 and ChorusII 0.
    preset.setAttribute ("ChorusI", chorusMode >= 0.33 && chorusMode < 0.66 ? 1 : 0);
    preset.setAttribute ("ChorusII", chorusMode >= 0.66 ? 1 : 0);
    preset.setAttribute ("Glide", clampOf ("GLIDE Time"));
    preset.setAttribute ("GlideLegato", 0);
    preset.setAttribute ("BendDCO", clampOf ("PITCH DCO"));
    preset.setAttribute ("BendVCF", clampOf ("PITCH LPF"));
    preset.setAttribute ("Velocity", clampOf ("VELOCITY Amp"));
    preset.setAttribute ("VCFVelocity", clampOf ("VELOCITY Filter"));
    // These settings have no source value and are always written the same.
    preset.setAttribute ("OctaveTranspose", 0.5);
    preset.setAttribute ("Voices", "6");
    return preset;
}

// A raw byte search, so no terminator or parse is needed; empty bytes never match.
bool contains (const juce::MemoryBlock& bytes, const char* text)
{
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    return std::search (begin, end, text, text + std::strlen (text)) != end;
}
} // namespace

// Cheap checks run first: the extension, a bounded read and three keys in the raw bytes. Only then
// is the full JSON parse done. The file qualifies once any listed preset carries the expected
// plugin name.
bool isModel84PresetFile (const juce::File& file)
{
    if (!file.getFileExtension().equalsIgnoreCase (".softubepreset"))
        return false;

    juce::MemoryBlock bytes;
    if (!strata::readBoundedFile (file, model84Limits.maximumBytes, bytes))
        return false;
    for (const auto* key : {"\"AssetType\"", "\"SoftubePresetFile\"", "\"PresetList\""})
        if (!contains (bytes, key))
            return false;

    juce::var root;
    if (!strata::parseCheckedJson (bytes.getData(), bytes.getSize(), root, model84Limits))
        return false;
    if (const auto* presets = root["PresetList"].getArray())
        for (const auto& preset : *presets)
            if (isModel84Preset (preset))
                return true;
    return false;
}

// Returns only the files actually written; an unreadable file or a missing or empty list returns
// an empty array, and the folder is not created.
juce::Array<juce::File> convertModel84Presets (const juce::File& source, const juce::File& destination)
{
    juce::Array<juce::File> written;
    juce::var root;
    if (!strata::readCheckedJsonFile (source, root, model84Limits))
        return written;
    const auto* presets = root["PresetList"].getArray();
    if (presets == nullptr || presets->isEmpty())
        return written;
    destination.createDirectory();

    for (const auto& preset : *presets)
    {
        if (!isModel84Preset (preset))
            continue;
        const auto table = parameterTable (preset);
        if (table.isEmpty())
            continue;

        // The file's own name stands in for a name that filters to nothing; it is filtered too.
        auto name = filterPresetName (preset["PresetName"].toString());
        // Each fallback passes through the same filter, and the last one is a fixed name, so the
        // name is never empty.
        if (name.isEmpty())
            name = filterPresetName (source.getFileNameWithoutExtension());
        if (name.isEmpty())
            name = "Converted";

        // An empty File marks a preset that could not be written; it is left out of the result,
        // and the loop goes on.
        const auto file = writeConvertedPreset (presetElement (table), name, destination);
        if (file != juce::File())
            written.add (file);
    }
    return written;
}

} // namespace ForeignPresets
