// What the converters share (the value table, names, the written file) and the import of one chosen file
// or folder.
#include "editor/commands/ForeignPresets.h"

#include "strata/services/CheckedXml.h"

#include <cmath>

namespace ForeignPresets
{

void ValueTable::set (const juce::String& name, const juce::String& value)
{
    // The key is lower-cased, but the stored name keeps its spelling. set ("Cutoff", "1") then set
    // ("CUTOFF", "2") leaves one entry named "Cutoff" with value "2".
    const auto key = name.toLowerCase();
    const auto found = positions.find (key);
    if (found != positions.end())
    {
        values.set (found->second, value);
        return;
    }
    // The position is taken before the append, so it is the index the name and value are about to
    // get.
    positions.emplace (key, names.size());
    names.add (name);
    values.add (value);
}

bool ValueTable::contains (const juce::String& name) const
{
    return positions.count (name.toLowerCase()) != 0;
}

juce::String ValueTable::getValue (const juce::String& name) const
{
    const auto found = positions.find (name.toLowerCase());
    return found != positions.end() ? values[found->second] : juce::String();
}

double pairValueAsDouble (const ValueTable& table, const juce::String& name)
{
    return strata::readDouble (table.getValue (name).toRawUTF8());
}

double firstPairValueAsDouble (const ValueTable& table, const juce::StringArray& names, double fallback)
{
    // The first name that is present wins even if its value is not a number. With names {"a", "b"}
    // and only "b" present, b's value is returned.
    for (const auto& name : names)
        if (table.contains (name))
            return pairValueAsDouble (table, name);
    return fallback;
}

double clampToUnit (double v) noexcept
{
    // NaN needs its own test because both comparisons inside jlimit are false for NaN, which would
    // let it through unchanged.
    return std::isnan (v) ? 0.0 : juce::jlimit (0.0, 1.0, v);
}

//==============================================================================
juce::String filterPresetName (const juce::String& name)
{
    // Only ASCII letters and digits stay, so "Brass/Pad #2" becomes "BrassPad 2". Slashes, dots
    // and tildes are dropped before the 128-character cut.
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _")
        .substring (0, maximumNameLength);
}

juce::String createPresetXmlText (const juce::XmlElement& element)
{
    const auto text = element.toString();
    // A text that already starts with a declaration is returned as it is, so a second declaration
    // is never added.
    if (text.trimStart().startsWith ("<?xml"))
        return text;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n" + text;
}

namespace
{
// The folder's child of exactly that name, or File() when the name would reach anywhere else ("", ".",
// "..", "~...", "/...", "a/b").
juce::File childNamed (const juce::File& folder, const juce::String& name)
{
    // These names are refused before getChildFile can read them as the folder itself, its parent,
    // a home-relative path or an absolute path.
    if (name.isEmpty() || name == "." || name == ".." || name.containsChar ('/') || name.startsWithChar ('~'))
        return {};
    const auto child = folder.getChildFile (name);
    // The resolved child must sit directly in the folder and keep exactly the given name. Anything
    // getChildFile read as a path rather than a plain name is refused.
    return child.getParentDirectory() == folder && child.getFileName() == name ? child : juce::File();
}
} // namespace

juce::File writeConvertedPreset (const juce::XmlElement& element, const juce::String& name, const juce::File& folder)
{
    const auto named = childNamed (folder, name);
    if (named == juce::File())
        return {};
    // Any existing extension is replaced, so "Pad.v2" is written as "Pad.vlp". Two names that
    // differ only after their last dot end up in the same file.
    const auto file = named.withFileExtension (".vlp");
    folder.createDirectory();
    return file.replaceWithText (createPresetXmlText (element)) ? file : juce::File();
}

//==============================================================================
juce::File importFolder (const juce::File& presetsFolder)
{
    return presetsFolder.getChildFile ("Imported Presets");
}

namespace
{
void addIfFile (juce::Array<juce::File>& presets, const juce::File& file)
{
    // File() and files that no longer exist are dropped, so presets lists only files that exist.
    if (file != juce::File() && file.existsAsFile())
        presets.add (file);
}

// A folder's own name when it is a plain name, else its filtered name.
juce::File folderFor (const juce::File& importRoot, const juce::String& chosenName)
{
    // A folder with a plain name keeps it. Otherwise the name is filtered, e.g. "~Old" becomes
    // "Old", and a name that filters to nothing becomes "Imported".
    const auto exact = childNamed (importRoot, chosenName);
    if (exact != juce::File())
        return exact;
    const auto filtered = filterPresetName (chosenName);
    return importRoot.getChildFile (filtered.isNotEmpty() ? filtered : juce::String ("Imported"));
}

ImportOutcome importFolderTree (const juce::File& chosen, const juce::File& presetsFolder)
{
    ImportOutcome outcome;
    outcome.kind = ImportOutcome::Kind::folder;
    const auto root = importFolder (presetsFolder);
    // The import folder is created first, since the destination is a child of it.
    root.createDirectory();
    const auto destination = folderFor (root, chosen.getFileName());
    destination.createDirectory();

    // The whole list first: the import may write into the tree it walks when that tree holds the
    // presets folder.
    juce::Array<juce::File> sources;
    // Walks the tree recursively and lists files only; symbolic links are followed without going
    // round a cycle.
    for (const auto& entry :
         juce::RangedDirectoryIterator (chosen, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
        sources.add (entry.getFile());

    for (const auto& source : sources)
    {
        // The first match decides: the extension, compared ignoring case, then the archive test,
        // then the Model 84 test. A file that matches more than one is converted only once.
        if (source.getFileExtension().equalsIgnoreCase (".pjunoxl"))
            addIfFile (outcome.presets, convertPjunoxlPreset (source, destination));
        else if (isArchivePreset (source))
            addIfFile (outcome.presets, convertArchivePreset (source, destination));
        else if (isModel84PresetFile (source))
            for (const auto& file : convertModel84Presets (source, destination))
                addIfFile (outcome.presets, file);
    }
    return outcome;
}

ImportOutcome importFile (const juce::File& chosen, const juce::File& presetsFolder)
{
    ImportOutcome outcome;
    outcome.kind = ImportOutcome::Kind::file;
    const auto destination = importFolder (presetsFolder);
    destination.createDirectory();

    juce::File out;
    const auto xml = readForeignXml (chosen);
    // Unlike the folder import, a single file counts as TAL by its root tag "tal", whatever its
    // extension.
    if (xml != nullptr && xml->getTagName() == "tal")
        out = convertPjunoxlPreset (chosen, destination);
    else if (isArchivePreset (chosen))
        out = convertArchivePreset (chosen, destination);
    else if (isModel84PresetFile (chosen))
    {
        // Every preset of the list is written, but only the first written file goes into the
        // outcome.
        for (const auto& file : convertModel84Presets (chosen, destination))
            if (file.existsAsFile())
            {
                out = file;
                break;
            }
    }
    addIfFile (outcome.presets, out);
    return outcome;
}
} // namespace

ImportOutcome importChosen (const juce::File& chosen, const juce::File& presetsFolder)
{
    if (chosen == juce::File())
        return {};
    // A path that is neither a folder nor a file, such as one deleted after it was chosen, gives
    // Kind::nothing.
    if (chosen.isDirectory())
        return importFolderTree (chosen, presetsFolder);
    if (chosen.existsAsFile())
        return importFile (chosen, presetsFolder);
    return {};
}

juce::String outcomeMessage (const ImportOutcome& outcome)
{
    switch (outcome.kind)
    {
    case ImportOutcome::Kind::folder:
        // "Error!" means no file in the tree was converted.
        return outcome.presets.isEmpty() ? "Error!" : "You can find the presets in the Imported Presets folder";
    case ImportOutcome::Kind::file:
        return outcome.presets.isEmpty() ? "Error!" : "You can find the preset in the Imported Presets folder";
    case ImportOutcome::Kind::nothing:
        break;
    }
    return {};
}

ImportOutcome importAndReport (const juce::File& chosen, const juce::File& presetsFolder,
                               const std::function<void()>& presetsWritten, const ReportFunction& report)
{
    auto outcome = importChosen (chosen, presetsFolder);
    if (outcome.kind == ImportOutcome::Kind::nothing)
        return outcome;
    // presetsWritten runs before report, so the preset menu is rebuilt before the alert shows.
    if (!outcome.presets.isEmpty() && presetsWritten)
        presetsWritten();
    if (report)
        report (alertTitle, outcomeMessage (outcome));
    return outcome;
}

} // namespace ForeignPresets
