#pragma once

#include "editor/commands/ForeignPresets.h"
#include "strata/services/CheckedXml.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace nacre::test
{

// A fresh folder for one test's sources and converted presets, removed afterwards.
class ImportScratch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = temporaryDataFolder().getNonexistentChildFile (
            juce::String ("import-") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), "", false);
        sources = root.getChildFile ("sources");
        destination = root.getChildFile ("out");
        ASSERT_TRUE (sources.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File write (const juce::String& name, const std::string& bytes) const
    {
        // Not getChildFile: it takes a name starting with '~' for a home folder.
        const juce::File file (sources.getFullPathName() + "/" + name);
        file.getParentDirectory().createDirectory();
        if (bytes.empty())
            file.deleteFile() && file.create(); // replaceWithData deletes the file for no bytes
        else
            file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // The files below the destination, sorted and joined by "|".
    std::string writtenNames() const
    {
        juce::StringArray names;
        for (const auto& file : destination.findChildFiles (juce::File::findFiles, true))
            names.add (file.getRelativePathFrom (destination));
        names.sort (false);
        return names.joinIntoString ("|").toStdString();
    }

    juce::File root, sources, destination;
};

// One expected attribute of a converted preset: a number (compared as a number) or a label's text.
struct Expected
{
    const char* id;
    std::variant<double, const char*> value;
};

// The file is a converted preset whose attributes are exactly these, in this order.
inline void expectPreset (const juce::File& file, const std::vector<Expected>& expected)
{
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    const auto preset = strata::parseCheckedXml (text);
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getTagName(), "OPAL_SETTINGS");
    EXPECT_EQ (preset->getNumChildElements(), 0);
    ASSERT_EQ (preset->getNumAttributes(), (int)expected.size());

    for (int i = 0; i < (int)expected.size(); ++i)
    {
        const auto& want = expected[(size_t)i];
        EXPECT_EQ (preset->getAttributeName (i), want.id) << "attribute " << i;
        const auto got = preset->getAttributeValue (i);
        if (const auto* number = std::get_if<double> (&want.value))
            EXPECT_NEAR (strata::readDouble (got), *number, 1e-12) << want.id << " = " << got;
        else
            EXPECT_EQ (got, std::get<const char*> (want.value)) << want.id;
    }
}

// The attribute's text in a converted preset.
inline juce::String attributeOf (const juce::File& file, const char* id)
{
    const auto preset = strata::readCheckedXmlFile (file);
    return preset != nullptr ? preset->getStringAttribute (id) : juce::String ("<no preset>");
}

} // namespace nacre::test
