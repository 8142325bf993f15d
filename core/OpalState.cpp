// Host state, preset files, the clipboard and the Init preset: one XML element holds the sound.
#include "core/OpalProcessor.h"
#include "core/ProductInfo.h"
#include "strata/services/CheckedXml.h"
#include "strata/services/Paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Every file the product writes, and every importer's file, carries one of the two accepted tags;
// both end in this text.
constexpr const char* presetMarker = "_SETTINGS";
constexpr const char* foreignTag = "OPAL_SETTINGS";
constexpr size_t markerSearchBytes = 4096;

// A state is one element without children, a few kilobytes long; the bounds leave generous room and
// keep a deep nest away from the recursive XML parser.
const strata::XmlLimits stateLimits{1 << 20, 64, 8};

constexpr juce::uint32 binaryXmlMagic = 0x21324356;

// Looks for the marker in the file's first bytes as bytes: a text cut at the limit may end inside a
// UTF-8 sequence, which JUCE's string functions would step past.
bool startsWithMarker (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() <= 0)
        return false;

    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return false;

    juce::MemoryBlock head;
    stream.readIntoMemoryBlock (head, (ssize_t)markerSearchBytes);
    const auto* begin = static_cast<const char*> (head.getData());
    const auto* end = begin + head.getSize();
    const auto* marker = presetMarker;
    return std::search (begin, end, marker, marker + std::strlen (marker)) != end;
}

OpalProcessor::StateVersion parseVersion (const juce::String& text)
{
    // Each part's leading digits count ("2.0.0-rc1" is 2.0.0); a part without any makes the whole unreadable.
    const auto parts = juce::StringArray::fromTokens (text.trim(), ".", "");
    if (parts.isEmpty() || parts.size() > 3)
        return {};
    OpalProcessor::StateVersion version{};
    for (int i = 0; i < parts.size(); ++i)
    {
        const auto digits = parts[i].initialSectionContainingOnly ("0123456789");
        if (digits.isEmpty() || digits.length() > 9)
            return {};
        version[(size_t)i] = digits.getIntValue();
    }
    return version;
}

// One step per version that changed what a state's attributes mean, oldest first: each rewrites a state
// written before `introducedIn` the way that version reads it. States of this version's format are the
// first there are, so no step exists yet.
struct MigrationStep
{
    OpalProcessor::StateVersion introducedIn;
    void (*apply) (juce::XmlElement& state);
};
const std::array<MigrationStep, 0> migrationSteps{};

// The suspension of processing lasts for the whole apply, whatever path it takes out.
struct ScopedSuspension
{
    explicit ScopedSuspension (juce::AudioProcessor& p) : processor (p) { processor.suspendProcessing (true); }
    ~ScopedSuspension() { processor.suspendProcessing (false); }
    juce::AudioProcessor& processor;
};
} // namespace

std::unique_ptr<juce::XmlElement> OpalProcessor::parseStateText (const void* data, size_t size)
{
    return strata::parseCheckedXml (data, size, stateLimits);
}

std::unique_ptr<juce::XmlElement> OpalProcessor::parseStateText (const juce::String& text)
{
    return strata::parseCheckedXml (text, stateLimits);
}

std::unique_ptr<juce::XmlElement> OpalProcessor::readStateFile (const juce::File& file)
{
    return strata::readCheckedXmlFile (file, stateLimits);
}

bool OpalProcessor::isStateTag (const juce::String& tag) const
{
    return tag.equalsIgnoreCase (settings.productName + "_SETTINGS") || tag.equalsIgnoreCase (foreignTag);
}

juce::XmlElement OpalProcessor::createStateXml() const
{
    juce::XmlElement state (settings.productName + "_SETTINGS");

    for (auto* parameter : getParameters())
    {
        if (parameter == nullptr)
            continue;
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged != nullptr ? ranged->getParameterID() : parameter->getName (50).removeCharacters (" ");

        if (auto* choice = dynamic_cast<strata::StrataParameterChoice*> (parameter))
            state.setAttribute (id, choice->choices[choice->getIndex()]);
        else
            state.setAttribute (id, (double)parameter->getValue());
    }

    state.setAttribute ("Version", nacre::versionString);
    const auto order = moduleOrder.load();
    for (int position = 0; position < ModuleOrder::numModules; ++position)
        state.setAttribute ("Module" + juce::String (position), order[(size_t)position]);
    return state;
}

OpalProcessor::StateVersion OpalProcessor::readStateVersion (const juce::XmlElement& state)
{
    return parseVersion (state.getStringAttribute ("Version"));
}

juce::XmlElement OpalProcessor::migrateState (const juce::XmlElement& state)
{
    juce::XmlElement migrated (state);
    const auto written = readStateVersion (state);
    if (written >= parseVersion (nacre::versionString))
        return migrated;

    for (const auto& step : migrationSteps)
        if (written < step.introducedIn)
            step.apply (migrated);
    migrated.setAttribute ("Version", nacre::versionString);
    return migrated;
}

void OpalProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = createStateXml();
    state.setAttribute ("Preset", getCurrentPresetPath());
    state.setAttribute ("ParameterLock", getParameterLockText());
    state.setAttribute ("Envelope", envelopePage.load());
    state.setAttribute ("Page", page.load());
    copyXmlToBinary (state, destData);
}

void OpalProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool OpalProcessor::restoreState (const void* data, int sizeInBytes)
{
    // The binary XML container: a magic number, the text's length, the UTF-8 text and a terminator.
    // A blob shorter than the length it declares was cut off and is refused whole.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return false;
    auto length = (size_t)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length == 0 || length > (size_t)sizeInBytes - 8)
        return false;

    // The terminator may be counted in the length, as some writers did.
    const auto* text = static_cast<const char*> (data) + 8;
    while (length > 0 && text[length - 1] == 0)
        --length;

    const auto state = parseStateText (text, length);
    if (state == nullptr || !isStateTag (state->getTagName()))
        return false;

    // The path later reaches the preset delete command: only a file inside the presets folder is kept.
    const auto presetText = state->getStringAttribute ("Preset");
    if (presetText.isEmpty() || presetText == initialPresetName)
        setCurrentPresetPath (presetText);
    else if (juce::File::isAbsolutePath (presetText) &&
             juce::File (presetText).isAChildOf (strata::Paths::getPresetsFolder (settings)))
        setCurrentPresetPath (juce::File (presetText).getFullPathName());

    setParameterLockText (state->getStringAttribute ("ParameterLock"));
    envelopePage = strata::readIntAttribute (*state, "Envelope", 0);
    page = strata::readIntAttribute (*state, "Page", 0);

    return applyStateXml (state.get(), false);
}

bool OpalProcessor::applyStateXml (const juce::XmlElement* given, bool respectLocks)
{
    const ScopedSuspension suspension (*this);

    if (given == nullptr || !isStateTag (given->getTagName()))
        return false;
    const auto migrated = migrateState (*given);
    const auto* state = &migrated;

    releaseResources();

    const auto locked = respectLocks ? getLockedParameterNames() : juce::StringArray();
    const auto& parameters = getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        if (parameter == nullptr)
            continue;
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged != nullptr ? ranged->getParameterID() : parameter->getName (50).removeCharacters (" ");

        if (respectLocks && (id == "Bypass" || locked.contains (parameter->getName (50))))
            continue;

        float value;
        if (auto* choice = dynamic_cast<strata::StrataParameterChoice*> (parameter))
        {
            const auto text = state->getStringAttribute (id);
            value = text.isEmpty() ? choice->getDefaultValue() : choice->getValueForText (text);
        }
        else
        {
            const double read = strata::readDoubleAttribute (*state, id, (double)parameter->getDefaultValue());
            value = (float)read;
            if (std::isnan (read) || std::abs (read) > (double)std::numeric_limits<float>::max())
                value = parameter->getDefaultValue();
        }

        // A switch stores what it is given; a state's 1e30 must not reach a crossfade gain.
        value = juce::jlimit (0.0f, 1.0f, value);

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    // Each effect exactly once: a repeated or unknown id would drop an effect from the chain or run
    // one twice, so such an order gives way to the default one.
    ModuleOrder::Order order{};
    for (int position = 0; position < ModuleOrder::numModules; ++position)
        order[(size_t)position] = strata::readIntAttribute (*state, "Module" + juce::String (position), position);
    if (!moduleOrder.store (order))
        moduleOrder.store (ModuleOrder::defaultOrder);

    echo.clear();
    // Last, so that a window seeing the count moved finds the new locks and order in place.
    stateLoads.fetch_add (1, std::memory_order_acq_rel);
    return true;
}

void OpalProcessor::copyPresetToClipboard()
{
    if (clipboard.write)
        clipboard.write (createStateXml().toString());
}

void OpalProcessor::pastePresetFromClipboard()
{
    const auto text = clipboard.read ? clipboard.read() : juce::String();
    const auto state = parseStateText (text);
    applyStateXml (state.get(), false);
}

juce::Result OpalProcessor::savePresetFile (const juce::File& file)
{
    const auto state = createStateXml();
    // Only the folders are made beforehand: a save that fails leaves no empty preset behind.
    file.getParentDirectory().createDirectory();

    // The write goes through a temporary file and leaves the target untouched when it fails, so an
    // old preset still standing there says nothing about this save.
    if (state.writeTo (file, juce::XmlElement::TextFormat()) && startsWithMarker (file))
        return juce::Result::ok();
    return juce::Result::fail ("The preset could not be saved to " + file.getFullPathName());
}

void OpalProcessor::loadPresetFile (const juce::String& fullPath)
{
    setCurrentPresetPath (fullPath);

    if (!juce::File::isAbsolutePath (fullPath))
        return;
    const juce::File file (fullPath);
    if (!startsWithMarker (file))
        return;

    const auto state = readStateFile (file);
    applyStateXml (state.get(), true);
}

void OpalProcessor::loadInitPreset()
{
    const auto file = strata::Paths::getPresetsFolder (settings).getChildFile ("Init.vlp");

    // An Init file that cannot be applied is treated as no file, so every value is still set.
    bool usable = false;
    if (startsWithMarker (file))
    {
        if (const auto state = readStateFile (file))
            usable = isStateTag (state->getTagName());
    }

    if (!usable)
    {
        for (auto* parameter : getParameters())
            if (parameter != nullptr)
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
        return;
    }

    loadPresetFile (file.getFullPathName());

    for (auto* parameter : getParameters())
    {
        if (auto* f = dynamic_cast<strata::StrataParameterFloat*> (parameter))
            f->defaultValue = f->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, f->getValue()));
        else if (auto* b = dynamic_cast<strata::StrataParameterBool*> (parameter))
            b->defaultValue = b->getValue();
        else if (auto* c = dynamic_cast<strata::StrataParameterChoice*> (parameter))
            c->defaultValue = c->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, c->getValue()));
    }
}
