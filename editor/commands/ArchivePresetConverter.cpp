// Plain-text serialization archives of a Juno-type emulation. The archive's structure is not parsed: the
// text is scanned for known keys, each followed by white space and a decimal number. A plain-text dump of
// every pair found is written beside the preset.
#include "editor/commands/ForeignPresets.h"
#include "strata/services/CheckedJson.h"

#include <algorithm>
#include <cstring>

namespace ForeignPresets
{

namespace
{
using Byte = unsigned char;

bool isWordByte (Byte c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSpaceByte (Byte c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigitByte (Byte c) noexcept
{
    return c >= '0' && c <= '9';
}

// The pairs are what the pattern
//   (?:Juno\w+|Env[0-9]?_\w+|ADSR_\w+|HPF_\w+|Portamento_\w+|Octave\w*|Key\w*)\s+([-+]?\d+(?:\.\d+)?)
// finds when searched repeatedly from left to right (\w being [A-Za-z0-9_]). A key's word characters
// always run to the end of the word, so every start inside one word shares that word's end and what
// follows it; the scanner works that out once per word, which keeps it linear in the text.
class ArchiveScanner
{
public:
    ArchiveScanner (const Byte* data, size_t length) : text (data), size (length) {}

    ValueTable scan()
    {
        ValueTable table;
        size_t p = 0;
        while (p < size)
        {
            if (!isWordByte (text[p]))
            {
                ++p;
                continue;
            }
            if (p >= wordEnd)
                readWord (p);
            if (!numberFollows)
            {
                p = wordEnd;
                continue;
            }
            if (!keyStartsAt (p))
            {
                ++p;
                continue;
            }
            add (table, p);
            p = numberEnd;
        }
        return table;
    }

private:
    // The word from p to its end, and whether white space and a number follow it.
    void readWord (size_t p)
    {
        wordEnd = p;
        while (wordEnd < size && isWordByte (text[wordEnd]))
            ++wordEnd;

        numberFollows = false;
        size_t q = wordEnd;
        while (q < size && isSpaceByte (text[q]))
            ++q;
        if (q == wordEnd)
            return;
        numberStart = q;
        if (q < size && (text[q] == '+' || text[q] == '-'))
            ++q;
        const size_t digits = q;
        while (q < size && isDigitByte (text[q]))
            ++q;
        if (q == digits)
            return;
        if (q + 1 < size && text[q] == '.' && isDigitByte (text[q + 1]))
            for (++q; q < size && isDigitByte (text[q]);)
                ++q;
        numberEnd = q;
        numberFollows = true;
    }

    // Length of the literal when the text at p starts with it, else 0.
    size_t literalAt (size_t p, const char* literal) const noexcept
    {
        const auto length = std::strlen (literal);
        return length <= wordEnd - p && std::memcmp (text + p, literal, length) == 0 ? length : 0;
    }

    // Whether one of the key families starts at p and the word holds enough characters after its prefix.
    bool keyStartsAt (size_t p) const noexcept
    {
        const size_t left = wordEnd - p;
        if (literalAt (p, "Juno") != 0)
            return left > 4;
        if (literalAt (p, "Env") != 0)
        {
            const size_t q = p + 3;
            if (left > 4 && isDigitByte (text[q]) && text[q + 1] == '_')
                return left > 5;
            return left > 4 && text[q] == '_';
        }
        for (const auto* prefix : {"ADSR_", "HPF_", "Portamento_"})
            if (const auto length = literalAt (p, prefix))
                return left > length;
        return literalAt (p, "Octave") != 0 || literalAt (p, "Key") != 0;
    }

    // The key runs from p to the match's first space (the whole match when it holds none).
    void add (ValueTable& table, size_t p) const
    {
        const auto* start = text + p;
        const auto* space = std::find (start, text + numberEnd, (Byte)' ');
        const auto keyLength = (size_t)(space - start);
        const auto numberLength = numberEnd - numberStart;
        if (keyLength > longestArchiveKey || numberLength > longestArchiveNumber)
            return;
        table.set (juce::String (reinterpret_cast<const char*> (start), keyLength),
                   juce::String (reinterpret_cast<const char*> (text + numberStart), numberLength));
    }

    const Byte* text;
    size_t size;
    size_t wordEnd = 0, numberStart = 0, numberEnd = 0;
    bool numberFollows = false;
};

bool containsBytes (const juce::MemoryBlock& bytes, const char* part)
{
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    return std::search (begin, end, part, part + std::strlen (part)) != end;
}

juce::XmlElement presetElement (const ValueTable& table)
{
    const auto present = [&] (const char* name) { return table.contains (name); };
    const auto value = [&] (const char* name) { return pairValueAsDouble (table, name); };
    const auto clampOf = [&] (const char* name) { return clampToUnit (value (name)); };
    const auto oneIf = [] (bool condition) { return condition ? "1" : "0"; };

    juce::XmlElement preset ("OPAL_SETTINGS");
    preset.setAttribute ("DCOSaw", clampOf ("JunoDCO_SawOn"));
    preset.setAttribute ("DCOPulse", clampOf ("JunoDCO_SquareOn"));
    preset.setAttribute ("DCOSuboscillator", clampOf ("JunoDCO_SubOn"));
    preset.setAttribute ("DCOSuboscillatorVolume", clampOf ("JunoDCO_SubVol"));
    preset.setAttribute ("DCONoise", clampOf ("JunoDCO_NoiseVol"));
    double pwm = value ("JunoDCO_PWMManual");
    if (present ("JunoDCO_LFOModAmount"))
        pwm = juce::jmax (pwm, value ("JunoDCO_LFOModAmount"));
    preset.setAttribute ("DCOPWM", clampToUnit (pwm));
    // Pulse width by the envelope: ENV1 is the product's main envelope.
    const char* modulation = "MANUAL";
    if (present ("JunoDCO_PWMMode"))
    {
        const double mode = value ("JunoDCO_PWMMode");
        modulation = mode >= 0.66 ? "ENV1" : mode >= 0.33 ? "LFO" : "MANUAL";
    }
    preset.setAttribute ("DCOModulation", modulation);
    preset.setAttribute ("Highpass",
                         clampToUnit (firstPairValueAsDouble (table, {"HPF_Cutoff", "HPF_DiscreteCutoff"}, 0.0)));
    preset.setAttribute ("VCFFrequency", clampOf ("JunoVCF_Freq"));
    preset.setAttribute ("VCFResonance", clampOf ("JunoVCF_Res"));
    preset.setAttribute ("VCFEnvelope", clampOf ("JunoVCF_EnvAmt"));
    preset.setAttribute ("VCFLFO", clampOf ("JunoVCF_LFOAmt"));
    preset.setAttribute ("VCFKeyboardTracking", clampOf ("JunoVCF_KeyAmt"));
    preset.setAttribute ("BendVCF", clampOf ("JunoVCF_BendAmt"));
    preset.setAttribute ("VCAMode", oneIf (!present ("JunoVCA_EnvMode") || value ("JunoVCA_EnvMode") > 0.5));
    preset.setAttribute ("VCALevel", 0.5);

    // Envelope 1 from the first source present; envelope 2 from its own keys when the archive has any,
    // each missing one (and all of them when it has none) taking envelope 1's value.
    const char* stages[]{"Attack", "Decay", "Sustain", "Release"};
    const auto envelope1 = [] (const juce::String& stage) {
        return juce::StringArray{"JunoADSR_" + stage, "Env1_ADSR_" + stage, "ADSR_" + stage};
    };
    for (const auto* stage : stages)
        preset.setAttribute (juce::String ("ENV1") + stage,
                             clampToUnit (firstPairValueAsDouble (table, envelope1 (stage), 0.0)));
    for (const auto* stage : stages)
    {
        auto names = envelope1 (stage);
        names.insert (0, juce::String ("Env2_ADSR_") + stage);
        preset.setAttribute (juce::String ("ENV2") + stage, clampToUnit (firstPairValueAsDouble (table, names, 0.0)));
    }

    preset.setAttribute ("VCFEnvelopeMode", oneIf (value ("JunoVCF_EnvPol") > 0.5));
    const bool synced = value ("JunoLFO_MidiSync") > 0.5;
    const double freeRate = firstPairValueAsDouble (table, {"JunoLFO_RateUnSynced", "JunoLFO_Man"}, 0.0);
    double rate = synced ? 0.0 : clampToUnit (freeRate);
    if (present ("JunoLFO_RateSynced"))
        rate = clampToUnit (synced ? value ("JunoLFO_RateSynced") : freeRate);
    preset.setAttribute ("LFORate", rate);
    preset.setAttribute ("LFODelay", 0.0);
    // The source's LFO runs freely, which the product calls AUTO.
    preset.setAttribute ("LFOTriggerMode", "AUTO");
    preset.setAttribute ("LFOWave", "SINE");
    preset.setAttribute ("ChorusI", clampOf ("Juno6Chorus_ModeSwitch1"));
    preset.setAttribute ("ChorusII", clampOf ("Juno6Chorus_ModeSwitch2"));
    preset.setAttribute ("Glide", clampOf ("Portamento_Time"));
    preset.setAttribute ("GlideLegato", 0.0);
    preset.setAttribute ("BendDCO", clampOf ("JunoDCO_BendAmt"));
    preset.setAttribute ("Velocity", 0.0);
    preset.setAttribute ("OctaveTranspose", 0.5);
    preset.setAttribute ("Voices", "6");
    return preset;
}

juce::String dumpText (const ValueTable& table, const juce::File& source, const juce::String& name)
{
    auto keys = table.getNames();
    for (int i = keys.size(); --i >= 0;)
        if (keys[i].trim().isEmpty())
            keys.remove (i);
    keys.removeDuplicates (true);
    keys.sort (true);

    juce::String text;
    text << "Source, " << source.getFullPathName() << "\n"
         << "Preset, " << name << "\n"
         << "Count, " << keys.size() << "\n\n";
    for (const auto& key : keys)
        text << key << ", " << table.getValue (key) << "\n";
    return text;
}
} // namespace

ValueTable scanArchiveText (const void* data, size_t size)
{
    if (data == nullptr)
        return {};
    return ArchiveScanner (static_cast<const Byte*> (data), size).scan();
}

bool isArchivePreset (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!strata::readBoundedFile (file, maximumSourceBytes, bytes) ||
        !containsBytes (bytes, "22 serialization::archive"))
        return false;
    for (const auto* prefix : {"JunoDCO_", "JunoVCF_", "Juno6Chorus_"})
        if (containsBytes (bytes, prefix))
            return true;
    return false;
}

juce::File convertArchivePreset (const juce::File& source, const juce::File& destination)
{
    juce::MemoryBlock bytes;
    if (!strata::readBoundedFile (source, maximumSourceBytes, bytes))
        return {};
    const auto table = scanArchiveText (bytes.getData(), bytes.getSize());
    if (table.isEmpty())
        return {};

    auto name = filterPresetName (source.getFileNameWithoutExtension());
    if (name.isEmpty())
        name = "Converted";

    destination.createDirectory();
    // The dump is a by-product: the preset is written whether or not it could be.
    destination.getChildFile (name + "_arturia_raw.txt").replaceWithText (dumpText (table, source, name));
    return writeConvertedPreset (presetElement (table), name, destination);
}

} // namespace ForeignPresets
