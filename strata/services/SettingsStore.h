#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace strata
{

// The per-product and the maker-wide settings documents: one root element each, whose attributes are
// the settings. Documents load lazily on first use; every reader and writer of the product reloads
// right before it reads or writes, so stores of other instances meet this one only on disk.
class SettingsStore
{
public:
    SettingsStore (const juce::String& product, const juce::String& maker);
    ~SettingsStore();

    juce::XmlElement* loadProductSettings (bool sortAttributes);
    bool saveProductSettings();
    juce::XmlElement* loadGlobalSettings (bool sortAttributes);
    void saveGlobalSettings();

    juce::String getProductString (const juce::String& key, const juce::String& defaultValue);
    bool getProductBool (const juce::String& key, bool defaultValue);
    int getProductInt (const juce::String& key, int defaultValue);
    double getProductDouble (const juce::String& key, double defaultValue);

    juce::String getGlobalString (const juce::String& key, const juce::String& defaultValue);
    bool getGlobalBool (const juce::String& key, bool defaultValue);
    int getGlobalInt (const juce::String& key, int defaultValue);
    double getGlobalDouble (const juce::String& key, double defaultValue);

    void setProductString (const juce::String& key, const juce::String& value, bool saveNow);
    void setProductInt (const juce::String& key, int value, bool saveNow);
    void setProductDouble (const juce::String& key, double value, bool saveNow);

    void setGlobalString (const juce::String& key, const juce::String& value, bool saveNow);
    void setGlobalInt (const juce::String& key, int value, bool saveNow);
    void setGlobalDouble (const juce::String& key, double value, bool saveNow);

    juce::String getCustomSamplesPath();
    juce::File getSamplesFolder();

    juce::String productName;
    juce::String makerName;
    std::unique_ptr<juce::XmlElement> productDocument;
    std::unique_ptr<juce::XmlElement> globalDocument;

private:
    juce::XmlElement& product();
    juce::XmlElement& global();

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};

} // namespace strata
