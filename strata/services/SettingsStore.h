#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace strata
{

// Per-product and maker-wide settings documents, loaded lazily. Until the settings files are
// read, every getter answers its default.
class SettingsStore
{
public:
    SettingsStore (const juce::String& product, const juce::String& maker)
        : productName (product.removeCharacters (" ")), makerName (maker.removeCharacters (" "))
    {
    }

    ~SettingsStore()
    {
        // Deleted without writing, maker-wide document first.
        globalDocument.reset();
        productDocument.reset();
    }

    bool getGlobalBool (const juce::String&, bool defaultValue) { return defaultValue; }
    bool getProductBool (const juce::String&, bool defaultValue) { return defaultValue; }
    int getProductInt (const juce::String&, int defaultValue) { return defaultValue; }
    double getProductDouble (const juce::String&, double defaultValue) { return defaultValue; }

    juce::String productName;
    juce::String makerName;
    std::unique_ptr<juce::XmlElement> productDocument;
    std::unique_ptr<juce::XmlElement> globalDocument;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};

} // namespace strata
