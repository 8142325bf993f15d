#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <unordered_map>

// Presets of three other synthesizers turned into this product's preset files: TAL ".pjunoxl" XML,
// "Model 84" preset lists in ".softubepreset" JSON and plain-text serialization archives of a Juno-type
// emulation. Plain functions, a source file in and preset files written into a destination folder; no
// window, nothing loaded into a processor. Every source is outside input: its size is bounded, XML and
// JSON are checked before they are parsed and the archive is read by a scanner of its own.
namespace ForeignPresets
{
// Source files larger than this are not read at all.
inline constexpr size_t maximumSourceBytes = 4 << 20;
// Longer preset names are cut, so the name and its "_arturia_raw.txt" stay a valid file name.
inline constexpr int maximumNameLength = 128;

//==============================================================================
// Names to values, names compared ignoring case. A later value of an equal name replaces the earlier
// one; the name keeps its first spelling. Values are kept as the source's text.
class ValueTable
{
public:
    void set (const juce::String& name, const juce::String& value);
    bool contains (const juce::String& name) const;
    // The value's text, or "" when the name is absent.
    juce::String getValue (const juce::String& name) const;
    int size() const noexcept { return names.size(); }
    bool isEmpty() const noexcept { return names.isEmpty(); }
    // Every name in the order it first appeared.
    const juce::StringArray& getNames() const noexcept { return names; }

private:
    std::unordered_map<juce::String, int> positions; // by lower-case name
    juce::StringArray names, values;
};

// The value of the name as a number; 0 when absent.
double pairValueAsDouble (const ValueTable& table, const juce::String& name);
// The value of the first listed name that is present; the fallback when none is.
double firstPairValueAsDouble (const ValueTable& table, const juce::StringArray& names, double fallback);

// v limited to 0..1; NaN reads as 0.
double clampToUnit (double v) noexcept;

//==============================================================================
// The name with every character other than letters, digits, space and underscore dropped, cut to
// maximumNameLength. What remains always names a file inside the folder it is written to.
juce::String filterPresetName (const juce::String& name);

// The file text of a converted preset element, with an XML declaration in front.
juce::String createPresetXmlText (const juce::XmlElement& element);

// Writes the element as folder/<name>.vlp (name already filtered and not empty), creating the folder
// when missing and replacing an existing file; the written file, or File() when the write failed.
juce::File writeConvertedPreset (const juce::XmlElement& element, const juce::String& name, const juce::File& folder);

// A foreign XML file through the checked reader, within the import's bounds; null when it does not parse.
std::unique_ptr<juce::XmlElement> readForeignXml (const juce::File& file);

//==============================================================================
// A text archive: the file holds "22 serialization::archive" and one of the key prefixes "JunoDCO_",
// "JunoVCF_" or "Juno6Chorus_".
bool isArchivePreset (const juce::File& file);
// A ".softubepreset" JSON file whose "PresetList" holds at least one preset of "Model 84".
bool isModel84PresetFile (const juce::File& file);

// Each converter writes into the destination folder (created when missing) and returns what it wrote:
// File() or an empty list when nothing was written.
juce::File convertPjunoxlPreset (const juce::File& source, const juce::File& destination);
juce::File convertArchivePreset (const juce::File& source, const juce::File& destination);
juce::Array<juce::File> convertModel84Presets (const juce::File& source, const juce::File& destination);

// The archive's key/value pairs: each key of a known family, followed by white space and a decimal
// number. A pair whose key or number is longer than these caps is passed over.
inline constexpr size_t longestArchiveKey = 256;
inline constexpr size_t longestArchiveNumber = 64;
ValueTable scanArchiveText (const void* data, size_t size);

//==============================================================================
// What one chosen file or folder gave.
struct ImportOutcome
{
    enum class Kind
    {
        nothing, // nothing chosen, or a path that is neither a file nor a folder
        file,
        folder
    };
    Kind kind = Kind::nothing;
    juce::Array<juce::File> presets; // converted preset files that exist
};

// The folder inside the presets folder that every import writes into.
juce::File importFolder (const juce::File& presetsFolder);

// Converts the chosen file, or every recognised file below the chosen folder, into importFolder
// (a folder import into a sub-folder named like the chosen folder). Synchronous; touches no window.
ImportOutcome importChosen (const juce::File& chosen, const juce::File& presetsFolder);

// The alert's message for an outcome; "" when nothing was chosen.
juce::String outcomeMessage (const ImportOutcome& outcome);

// The whole import of what the chooser gave, for the window: converts it (importChosen), calls
// presetsWritten when any preset was written, so the preset menu is rebuilt before the alert, then
// report (alertTitle, outcomeMessage). Cancelled (nothing chosen): neither is called.
using ReportFunction = std::function<void (const juce::String& title, const juce::String& message)>;
ImportOutcome importAndReport (const juce::File& chosen, const juce::File& presetsFolder,
                               const std::function<void()>& presetsWritten, const ReportFunction& report);

// The texts and flags of the import's chooser and alert.
inline constexpr const char* chooserTitle = "Import presets";
inline constexpr const char* chooserPatterns = "*.pjunoxl;*.softubepreset;*";
inline constexpr int chooserFlags = 13; // open, files and folders
inline constexpr const char* alertTitle = "Import Presets";
} // namespace ForeignPresets
