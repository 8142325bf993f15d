/*
 * Holds two settings documents: one per product and one shared by every product of the maker. Each
 * is loaded lazily through product() or global(), and getters and setters work on that copy in
 * memory. A setter with saveNow writes the whole document. A load reads the file again and
 * replaces the copy in memory, so changes that were not saved are lost, and element pointers or
 * references handed out earlier no longer hold.
 */
#include "strata/services/SettingsStore.h"

#include "strata/services/CheckedXml.h"
#include "strata/services/Paths.h"

namespace strata
{

namespace
{
constexpr const char* globalRootName = "VELMORA_GLOBAL_SETTINGS";

std::unique_ptr<juce::XmlElement> loadDocument (const juce::File& file, const juce::String& rootName,
                                                bool sortAttributes)
{
    // A missing file is created empty. An empty or unparsable file gives a fresh element named
    // rootName.
    if (!file.existsAsFile())
        file.create();

    std::unique_ptr<juce::XmlElement> root;
    if (file.existsAsFile())
        root = readCheckedXmlFile (file);

    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> (rootName);

    // The attributes are copied in case-insensitive order of their names onto a new element that
    // keeps the file's tag. Only the top element's attributes are copied, not its children.
    if (sortAttributes)
    {
        juce::StringArray names;
        for (int i = 0; i < root->getNumAttributes(); ++i)
            names.add (root->getAttributeName (i));
        names.sort (true);

        auto sorted = std::make_unique<juce::XmlElement> (root->getTagName());
        for (const auto& name : names)
            sorted->setAttribute (name, root->getStringAttribute (name));
        root = std::move (sorted);
    }
    return root;
}

bool writeDocument (const juce::XmlElement& root, const juce::File& file)
{
    // The default text format: declaration, 60-column attribute wrap and CR LF line ends.
    return root.writeTo (file, juce::XmlElement::TextFormat());
}

bool readBool (const juce::XmlElement& root, const juce::String& key, bool defaultValue)
{
    // A present attribute is read by JUCE's rules, so an empty value reads as false rather than as
    // the default.
    return root.hasAttribute (key) ? root.getBoolAttribute (key) : defaultValue;
}
} // namespace

// The spaces are removed because the names become file and folder names, so "My Product" gives
// "MyProduct.vls".
SettingsStore::SettingsStore (const juce::String& product, const juce::String& maker)
    : productName (product.removeCharacters (" ")), makerName (maker.removeCharacters (" "))
{
}

SettingsStore::~SettingsStore()
{
    // Deleted without writing, maker-wide document first.
    globalDocument.reset();
    productDocument.reset();
}

juce::XmlElement* SettingsStore::loadProductSettings (bool sortAttributes)
{
    // The root name is built from the name without spaces, for example
    // "MyProduct_GLOBAL_SETTINGS".
    productDocument = loadDocument (juce::File (Paths::getProductSettingsFile (*this)),
                                    productName + "_GLOBAL_SETTINGS", sortAttributes);
    return productDocument.get();
}

bool SettingsStore::saveProductSettings()
{
    if (productDocument == nullptr)
        loadProductSettings (true);
    if (productDocument == nullptr)
        return false;
    return writeDocument (*productDocument, juce::File (Paths::getProductSettingsFile (*this)));
}

juce::XmlElement* SettingsStore::loadGlobalSettings (bool sortAttributes)
{
    // The path is built here in the same way as Paths::getGlobalSettingsFile.
    globalDocument = loadDocument (juce::File (Paths::getSettingsFolder (*this).getFullPathName() + "/Velmora.vls"),
                                   globalRootName, sortAttributes);
    return globalDocument.get();
}

void SettingsStore::saveGlobalSettings()
{
    if (globalDocument == nullptr)
        loadGlobalSettings (true);
    if (globalDocument == nullptr)
        return;
    // A failed write is not reported to the caller.
    writeDocument (*globalDocument, juce::File (Paths::getSettingsFolder (*this).getFullPathName() + "/Velmora.vls"));
}

juce::XmlElement& SettingsStore::product()
{
    // Loads with sorting on first use only. Later calls return the same element until a load
    // replaces it.
    if (productDocument == nullptr)
        loadProductSettings (true);
    return *productDocument;
}

juce::XmlElement& SettingsStore::global()
{
    if (globalDocument == nullptr)
        loadGlobalSettings (true);
    return *globalDocument;
}

juce::String SettingsStore::getProductString (const juce::String& key, const juce::String& defaultValue)
{
    // A read sees the copy in memory, not the file, once the document has been loaded.
    return product().getStringAttribute (key, defaultValue);
}

bool SettingsStore::getProductBool (const juce::String& key, bool defaultValue)
{
    return readBool (product(), key, defaultValue);
}

int SettingsStore::getProductInt (const juce::String& key, int defaultValue)
{
    return readIntAttribute (product(), key, defaultValue);
}

double SettingsStore::getProductDouble (const juce::String& key, double defaultValue)
{
    return readDoubleAttribute (product(), key, defaultValue);
}

juce::String SettingsStore::getGlobalString (const juce::String& key, const juce::String& defaultValue)
{
    return global().getStringAttribute (key, defaultValue);
}

bool SettingsStore::getGlobalBool (const juce::String& key, bool defaultValue)
{
    return readBool (global(), key, defaultValue);
}

int SettingsStore::getGlobalInt (const juce::String& key, int defaultValue)
{
    return readIntAttribute (global(), key, defaultValue);
}

double SettingsStore::getGlobalDouble (const juce::String& key, double defaultValue)
{
    return readDoubleAttribute (global(), key, defaultValue);
}

void SettingsStore::setProductString (const juce::String& key, const juce::String& value, bool saveNow)
{
    // The change stays in memory unless saveNow is set or the document is saved later.
    product().setAttribute (key, value);
    if (saveNow)
        saveProductSettings();
}

void SettingsStore::setProductInt (const juce::String& key, int value, bool saveNow)
{
    product().setAttribute (key, value);
    if (saveNow)
        saveProductSettings();
}

void SettingsStore::setProductDouble (const juce::String& key, double value, bool saveNow)
{
    product().setAttribute (key, value);
    if (saveNow)
        saveProductSettings();
}

void SettingsStore::setGlobalString (const juce::String& key, const juce::String& value, bool saveNow)
{
    global().setAttribute (key, value);
    if (saveNow)
        saveGlobalSettings();
}

void SettingsStore::setGlobalInt (const juce::String& key, int value, bool saveNow)
{
    global().setAttribute (key, value);
    if (saveNow)
        saveGlobalSettings();
}

void SettingsStore::setGlobalDouble (const juce::String& key, double value, bool saveNow)
{
    global().setAttribute (key, value);
    if (saveNow)
        saveGlobalSettings();
}

juce::String SettingsStore::getCustomSamplesPath()
{
    // Reads the product file again, which drops any product change not yet saved.
    loadProductSettings (true);
    auto value = getProductString ("CustomSamplesPath", {});
    // Only the text before the first "||" is kept and saved back, so "/a||/b" becomes "/a".
    if (value.contains ("||"))
    {
        value = value.upToFirstOccurrenceOf ("||", false, false);
        setProductString ("CustomSamplesPath", value, true);
    }
    return value;
}

juce::File SettingsStore::getSamplesFolder()
{
    // getCustomSamplesPath is called twice, so the file is read twice. A custom folder is only
    // resolved, never created; only the default folder is created.
    if (getCustomSamplesPath().isNotEmpty())
    {
        juce::File folder (getCustomSamplesPath());
        if (folder.isSymbolicLink())
            folder = folder.getLinkedTarget();
        return folder;
    }

    juce::File folder (Paths::getDefaultSamplesFolder (*this));
    if (folder.isSymbolicLink())
        folder = folder.getLinkedTarget();
    if (!folder.exists())
        folder.createDirectory();
    return folder;
}

} // namespace strata
