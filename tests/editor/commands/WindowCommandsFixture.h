/*
 * Gives each test a fresh OpalProcessor and editor window that live in a folder of their own.
 * SetUp points XDG_DATA_HOME and HOME into a per-test folder. window() builds the processor and
 * editor on first use and replaces the window's desktop callbacks with recorders. TearDown
 * destroys both and restores the environment. Tests then inspect links, questions, messages and
 * dialogs, and can call the stored callbacks to play the user's answer.
 */
#pragma once

// The editor window of a fresh processor, with its own data folder and home (so its trash), and the
// desktop's answers given by the test: links, questions, messages and file dialogs are recorded.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/gui/WidgetTestSupport.h"
#include "strata/services/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace nacre::test
{

class WindowCommands : public ::testing::Test
{
protected:
    struct Question
    {
        juce::String title, message;
        std::function<void()> onConfirm;
    };
    struct Message
    {
        juce::MessageBoxIconType icon;
        juce::String title, message;
    };
    struct FileDialog
    {
        CommandDesktop::FileRequest request;
        std::function<void (const juce::File&)> onChosen;
    };

    // The shared data is acquired once for the whole suite and released after its last test, not
    // once per test.
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }

    void SetUp() override
    {
        previousData = std::getenv ("XDG_DATA_HOME");
        previousHome = std::getenv ("HOME");
        // The folder is named after the current test and wiped first, so leftovers from an earlier
        // run cannot leak in. If either folder cannot be made, the ASSERT returns before the
        // environment is changed.
        root = temporaryDataFolder().getChildFile (juce::String ("commands-") +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        root.deleteRecursively();
        ASSERT_TRUE (root.getChildFile ("data").createDirectory());
        ASSERT_TRUE (trashFolder().createDirectory());
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The editor is destroyed first because it was built on the processor it refers to.
        editor.reset();
        processor.reset();
        ::setenv ("XDG_DATA_HOME", previousData.toRawUTF8(), 1);
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    }

    // Made on demand, so a test can lay out files and settings first.
    OpalPluginWindow& window()
    {
        // The desktop hooks are installed only when the editor is first made. A processor already
        // built through theProcessor() is reused, so a test can set it up before the window
        // exists.
        if (editor == nullptr)
        {
            if (processor == nullptr)
                processor = std::make_unique<OpalProcessor>();
            editor = std::make_unique<OpalEditor> (*processor);
            auto& desktop = editor->getWindow()->desktop;
            // Links are recorded as text, with their parameters, instead of being opened.
            desktop.openLink = [this] (const juce::URL& url) { links.push_back (url.toString (true)); };
            // Confirmations and file dialogs keep their callbacks, so a test answers later by
            // calling onConfirm or onChosen itself.
            desktop.confirm = [this] (const juce::String& title, const juce::String& message,
                                      std::function<void()> onConfirm) {
                questions.push_back ({title, message, std::move (onConfirm)});
            };
            desktop.showMessage = [this] (juce::MessageBoxIconType icon, const juce::String& title,
                                          const juce::String& message) {
                messages.push_back ({icon, title, message});
            };
            desktop.chooseFile = [this] (const CommandDesktop::FileRequest& request,
                                         std::function<void (const juce::File&)> onChosen) {
                dialogs.push_back ({request, std::move (onChosen)});
            };
        }
        return *editor->getWindow();
    }

    OpalProcessor& theProcessor()
    {
        if (processor == nullptr)
            processor = std::make_unique<OpalProcessor>();
        return *processor;
    }

    juce::File trashFolder() const { return root.getChildFile ("home/.local/share/Trash/files"); }
    juce::File dataFolder() const { return root.getChildFile ("data/Velmora"); }

    static juce::File presetsFolder()
    {
        strata::SettingsStore store ("NACRE", "Velmora");
        return strata::Paths::getPresetsFolder (store);
    }

    // A preset whose "Volume" tells it apart.
    juce::File writePreset (const juce::String& relativePath, float volume)
    {
        // The volume is changed only for the save and then put back, so writing presets leaves the
        // processor as the test had it. EXPECT is used instead of ASSERT because ASSERT macros
        // only work in functions returning void.
        auto& p = theProcessor();
        const float before = p.volume->getValue();
        p.volume->setValueNotifyingHost (volume);
        const auto file = presetsFolder().getChildFile (relativePath);
        // Makes the parent folder so relative paths that include subfolders can be saved.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (p.savePresetFile (file).wasOk());
        p.volume->setValueNotifyingHost (before);
        return file;
    }

    static void pumpFor (int milliseconds) { nacre::test::pumpFor (milliseconds); }
    template <typename Condition> static bool pumpUntil (Condition condition)
    {
        return nacre::test::pumpUntil (condition);
    }

    static inline std::shared_ptr<SharedData> art;
    juce::File root;
    juce::String previousData, previousHome;
    std::unique_ptr<OpalProcessor> processor;
    std::unique_ptr<OpalEditor> editor;
    std::vector<juce::String> links;
    std::vector<Question> questions;
    std::vector<Message> messages;
    std::vector<FileDialog> dialogs;
};

} // namespace nacre::test
