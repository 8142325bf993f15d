// The top bar's preset commands: previous and next, save under a name, delete into the trash.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

namespace
{
constexpr const char* saveTitle = "Save Preset";
constexpr const char* presetPattern = "*.vlp";
constexpr const char* saveFailedTitle = "Save Failed";
constexpr const char* deleteFailedTitle = "Delete Failed";
} // namespace

void OpalPluginWindow::previousPreset()
{
    presetBox.selectPreviousPreset();
}

void OpalPluginWindow::nextPreset()
{
    presetBox.selectNextPreset();
}

void OpalPluginWindow::savePreset()
{
    const auto path = presetBox.getCurrentPresetPath();
    CommandDesktop::FileRequest request;
    request.title = saveTitle;
    request.initialFile = path.isNotEmpty() ? juce::File (path) : juce::File();
    request.pattern = presetPattern;
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting;

    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    desktop.chooseFile (request,
                        [safeThis] (const juce::File& chosen)
                        {
                            if (safeThis != nullptr)
                                safeThis->savePresetChosen (chosen);
                        });
}

void OpalPluginWindow::savePresetChosen (const juce::File& file)
{
    // Cancelled.
    if (file == juce::File())
        return;

    // Written under exactly the name and folder chosen; the box lists it when it is a preset there.
    const auto result = processor->savePresetFile (file);
    if (result.failed())
    {
        desktop.showMessage (juce::MessageBoxIconType::NoIcon, saveFailedTitle, result.getErrorMessage());
        return;
    }

    presetBox.setCurrentPreset (file.getFullPathName(), false, true);
    processor->setCurrentPresetPath (file.getFullPathName());
}

void OpalPluginWindow::deletePreset()
{
    // The question names a file, and OK deletes that file, even if another preset is chosen meanwhile.
    const juce::File file (presetBox.getCurrentPresetPath());
    const bool named = presetBox.getCurrentPresetPath().isNotEmpty();
    const auto name = named ? file.getFileNameWithoutExtension() : juce::String();

    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    desktop.confirm ("Delete Preset", "Are you sure you want to delete " + name + "?",
                     [safeThis, file, named]
                     {
                         if (safeThis != nullptr)
                             safeThis->deletePresetConfirmed (named ? file : juce::File());
                     });
}

void OpalPluginWindow::deletePresetConfirmed (const juce::File& file)
{
    // Only a preset file that is still where the question saw it goes, and only into the trash.
    if (file != juce::File() && file.existsAsFile() && file.isAChildOf (presetBox.getPresetsFolder()) &&
        !file.moveToTrash())
        desktop.showMessage (juce::MessageBoxIconType::WarningIcon, deleteFailedTitle,
                             "The preset " + file.getFileNameWithoutExtension() +
                                 " could not be moved to the trash, so it was kept.");

    presetBox.rebuildMenu (true);
}
