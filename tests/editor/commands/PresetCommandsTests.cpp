// The top bar's preset commands over a temporary data folder, with the trash in a temporary home.
#include "WindowCommandsFixture.h"

namespace
{
using nacre::test::WindowCommands;

juce::String savedPresetAttribute (OpalProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    return state != nullptr ? state->getStringAttribute ("Preset") : juce::String ("unreadable");
}

float volumeOf (const juce::File& preset)
{
    OpalProcessor reader;
    reader.loadPresetFile (preset.getFullPathName());
    return reader.volume->getValue();
}
} // namespace

TEST_F (WindowCommands, SaveWritesTheChosenFileAndShowsItAsCurrent)
{
    const auto first = writePreset ("A.vlp", 0.1f);
    theProcessor().setCurrentPresetPath (first.getFullPathName());
    auto& w = window();
    auto& p = theProcessor();

    w.savePreset();
    ASSERT_EQ (dialogs.size(), 1u);
    const auto& request = dialogs[0].request;
    EXPECT_EQ (request.flags, 134) << "save mode, files, and a question before overwriting";
    EXPECT_EQ (request.pattern, "*.vlp");
    EXPECT_TRUE (request.title.isNotEmpty());
    EXPECT_EQ (request.initialFile, first);

    // Cancelled: nothing changes.
    dialogs[0].onChosen (juce::File());
    EXPECT_EQ (w.presetBox.getCurrentPresetPath(), first.getFullPathName());
    EXPECT_EQ (p.getCurrentPresetPath(), first.getFullPathName());

    // Saved into a sub-folder: the box lists and shows it, and the host state names it.
    p.volume->setValueNotifyingHost (0.77f);
    w.savePreset();
    const auto saved = presetsFolder().getChildFile ("Pads/Warm.vlp");
    saved.getParentDirectory().createDirectory();
    dialogs.back().onChosen (saved);
    EXPECT_TRUE (messages.empty());
    EXPECT_FLOAT_EQ (volumeOf (saved), 0.77f);
    EXPECT_EQ (w.presetBox.getCurrentPresetPath(), saved.getFullPathName());
    EXPECT_EQ (w.presetBox.getLabelText(), "Warm");
    EXPECT_EQ (p.getCurrentPresetPath(), saved.getFullPathName());
    EXPECT_EQ (savedPresetAttribute (p), saved.getFullPathName());
    EXPECT_FLOAT_EQ (volumeOf (first), 0.1f) << "the preset shown before is left as it was";
}

TEST_F (WindowCommands, FailedSaveReportsTheErrorAndLosesNothing)
{
    const auto first = writePreset ("A.vlp", 0.1f);
    theProcessor().setCurrentPresetPath (first.getFullPathName());
    auto& w = window();
    auto& p = theProcessor();
    p.volume->setValueNotifyingHost (0.9f);

    // A folder that is a file, and an existing preset whose temporary file's name would pass the
    // system's limit: both stop root too. The second leaves the old preset in place.
    const auto notAFolder = presetsFolder().getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    const auto longName = presetsFolder().getChildFile (juce::String::repeatedString ("n", 246) + ".vlp");
    ASSERT_TRUE (first.copyFileTo (longName));
    const std::vector<juce::File> targets{notAFolder.getChildFile ("B.vlp"), longName};

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getFullPathName());
        messages.clear();
        w.savePreset();
        dialogs.back().onChosen (target);
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_TRUE (messages[0].title.isNotEmpty());
        EXPECT_TRUE (messages[0].message.isNotEmpty());
        EXPECT_EQ (w.presetBox.getCurrentPresetPath(), first.getFullPathName());
        EXPECT_EQ (p.getCurrentPresetPath(), first.getFullPathName());
        if (target.existsAsFile())
            EXPECT_FLOAT_EQ (volumeOf (target), 0.1f) << "the file it tried to replace is intact";
    }
    EXPECT_FLOAT_EQ (volumeOf (first), 0.1f);
}

TEST_F (WindowCommands, PreviousAndNextWrapAroundAndLoadTheirPreset)
{
    const auto a = writePreset ("A.vlp", 0.1f);
    writePreset ("B.vlp", 0.2f);
    const auto c = writePreset ("C.vlp", 0.3f);
    theProcessor().setCurrentPresetPath (a.getFullPathName());
    auto& w = window();
    auto& p = theProcessor();

    const struct
    {
        void (OpalPluginWindow::*step)();
        const char* shown;
        float volume;
    } steps[] = {{&OpalPluginWindow::previousPreset, "C", 0.3f},
                 {&OpalPluginWindow::nextPreset, "A", 0.1f},
                 {&OpalPluginWindow::nextPreset, "B", 0.2f},
                 {&OpalPluginWindow::nextPreset, "C", 0.3f},
                 {&OpalPluginWindow::nextPreset, "A", 0.1f}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.shown);
        (w.*step.step)();
        EXPECT_EQ (w.presetBox.getLabelText(), step.shown);
        // The box announces its choice with an asynchronous change message; the window then loads it.
        EXPECT_TRUE (pumpUntil ([&] { return p.volume->getValue() == step.volume; }));
        EXPECT_FLOAT_EQ (p.volume->getValue(), step.volume);
        EXPECT_EQ (juce::File (p.getCurrentPresetPath()).getFileNameWithoutExtension(), step.shown);
    }
    EXPECT_TRUE (c.existsAsFile());
}

TEST_F (WindowCommands, DeleteTrashesTheFileItsQuestionNamedAndNothingElse)
{
    const auto a = writePreset ("A.vlp", 0.1f);
    const auto b = writePreset ("B.vlp", 0.2f);
    const auto c = writePreset ("C.vlp", 0.3f);
    theProcessor().setCurrentPresetPath (b.getFullPathName());
    auto& w = window();
    auto& p = theProcessor();
    p.volume->setValueNotifyingHost (0.5f);

    // Asked about B; C is chosen before the answer; OK still deletes B.
    w.deletePreset();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Delete Preset");
    EXPECT_EQ (questions[0].message, "Are you sure you want to delete B?");
    w.presetBox.setCurrentPreset (c.getFullPathName(), false, false);
    questions[0].onConfirm();

    EXPECT_FALSE (b.exists());
    EXPECT_TRUE (trashFolder().getChildFile ("B.vlp").existsAsFile());
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_TRUE (c.existsAsFile());
    EXPECT_EQ (trashFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (w.presetBox.getCurrentPresetPath(), "") << "nothing is current until the rescan";
    EXPECT_FLOAT_EQ (p.volume->getValue(), 0.5f) << "the sound stays";
    ASSERT_TRUE (pumpUntil ([&] { return w.presetBox.presetPaths.size() == 2; }));
    EXPECT_FALSE (w.presetBox.presetPaths.contains (b.getFullPathName()));

    // Asked about A, which leaves the presets folder before the answer: nothing goes to the trash.
    w.presetBox.setCurrentPreset (a.getFullPathName(), false, true);
    w.deletePreset();
    const auto moved = root.getChildFile ("elsewhere/A.vlp");
    moved.getParentDirectory().createDirectory();
    ASSERT_TRUE (a.moveFileTo (moved));
    questions.back().onConfirm();
    EXPECT_TRUE (moved.existsAsFile());
    EXPECT_EQ (trashFolder().getNumberOfChildFiles (juce::File::findFiles), 1);

    // No current preset: the question names none and OK deletes nothing.
    w.presetBox.setCurrentPreset ("Unsaved", true, true);
    w.deletePreset();
    EXPECT_EQ (questions.back().message, "Are you sure you want to delete ?");
    questions.back().onConfirm();
    EXPECT_TRUE (c.existsAsFile());

    // No trash on the machine: the file is kept and the user is told.
    ASSERT_TRUE (root.getChildFile ("home/.local").deleteRecursively());
    w.presetBox.setCurrentPreset (c.getFullPathName(), false, true);
    w.deletePreset();
    questions.back().onConfirm();
    EXPECT_TRUE (c.existsAsFile());
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].icon, juce::MessageBoxIconType::WarningIcon);
}
