#pragma once

// What the foreign-preset targets share: a scratch folder, the import of one fuzzed file, and the checks
// on what an import writes.
#include "core/OpalParameterTable.h"
#include "core/OpalProcessor.h"
#include "editor/commands/ForeignPresets.h"
#include "fuzz/FuzzSupport.h"
#include "strata/services/CheckedXml.h"

namespace nacre::fuzz
{

// A folder inside the process's own folder (removed when the process ends).
inline juce::File importScratchFolder()
{
    static const juce::File folder = []
    {
        const auto made = processFolder().getChildFile ("import");
        if (!made.createDirectory())
            fail ("no scratch folder");
        return made;
    }();
    return folder;
}

// A name the converters may give: letters, digits, spaces and underscores, not empty.
inline bool isFilteredName (const juce::String& name)
{
    return name.isNotEmpty() && name.length() <= ForeignPresets::maximumNameLength &&
           name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _");
}

// A converted preset: directly inside the folder, named after a filtered name, loadable by the product's
// own preset reader, every attribute a parameter (or "OctaveTranspose") with a value it can take.
inline void checkConvertedPreset (const juce::File& file, const juce::File& folder)
{
    if (!file.existsAsFile() || file.getParentDirectory() != folder || file.getFileExtension() != ".vlp" ||
        !isFilteredName (file.getFileNameWithoutExtension()))
        fail ("a converted preset is not a filtered name inside its folder");

    const auto preset = OpalProcessor::readStateFile (file);
    if (preset == nullptr || preset->getTagName() != "OPAL_SETTINGS")
        fail ("the product's preset reader refuses a converted preset");

    for (int i = 0; i < preset->getNumAttributes(); ++i)
    {
        const auto id = preset->getAttributeName (i);
        const auto value = preset->getAttributeValue (i);
        if (id == "OctaveTranspose" || id == "Voices")
        {
            if (value.isEmpty() || value.length() > 64)
                fail ("a copied text is empty or long");
            continue;
        }
        const auto* spec = nacre::findParameterSpec (id);
        if (spec == nullptr)
            fail ("a converted preset names no parameter");
        if (spec->type == nacre::ParameterType::choice)
        {
            bool isLabel = false;
            for (const auto* label : spec->texts)
                isLabel = isLabel || value == label;
            if (!isLabel)
                fail ("a choice is not one of its labels");
        }
        else
        {
            const double number = strata::readDouble (value);
            if (!(number >= 0.0 && number <= 1.0))
                fail ("a value is outside 0..1");
        }
    }
}

// Every file below the folder: converted presets and dumps with filtered names, nothing else.
inline void checkWrittenFiles (const juce::File& folder)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
    {
        const auto name = file.getFileName();
        if (name.endsWith ("_arturia_raw.txt"))
        {
            if (file.getParentDirectory() != folder || !isFilteredName (name.dropLastCharacters (16)) ||
                !file.loadFileAsString().startsWith ("Source, "))
                fail ("a dump is misnamed or misplaced");
        }
        else
            checkConvertedPreset (file, folder);
    }
}

// Writes the input as one file with the given name and imports it as the window's import does; the
// import's results must be what it wrote.
inline void importOneFile (const uint8_t* data, size_t size, const char* fileName)
{
    const auto scratch = importScratchFolder();
    const auto source = scratch.getChildFile ("sources").getChildFile (fileName);
    if (size == 0)
    {
        // An empty file, not a missing one.
        source.deleteFile();
        source.create();
    }
    else
        writeFile (source, std::string (reinterpret_cast<const char*> (data), size));

    const auto presets = scratch.getChildFile ("presets");
    presets.deleteRecursively();
    const auto outcome = ForeignPresets::importChosen (source, presets);
    if (outcome.kind != ForeignPresets::ImportOutcome::Kind::file || outcome.presets.size() > 1)
        fail ("a single file's import is reported as something else");
    const auto folder = ForeignPresets::importFolder (presets);
    for (const auto& file : outcome.presets)
        checkConvertedPreset (file, folder);
    checkWrittenFiles (folder);
}

} // namespace nacre::fuzz
