/*
 * Fills the four function objects with the desktop's real behaviour. The lambdas hold the owner
 * and the chooser slot by reference, so both must outlive every call made through them.
 */
#include "editor/commands/CommandDesktop.h"

#include "strata/gui/Dialogs.h"

CommandDesktop::CommandDesktop (juce::Component& owner, std::unique_ptr<juce::FileChooser>& chooserSlot)
{
    openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    confirm = [&owner] (const juce::String& title, const juce::String& message, std::function<void()> onConfirm)
    { strata::Dialogs::confirm (owner, title, message, std::move (onConfirm)); };

    showMessage = [&owner] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    { juce::NativeMessageBox::showMessageBoxAsync (icon, title, message, &owner, nullptr); };

    chooseFile = [&chooserSlot] (const FileRequest& request, std::function<void (const juce::File&)> onChosen)
    {
        // Assigning the slot deletes any previous chooser. The new one stays in the slot, alive
        // through its asynchronous dialog. It uses the native dialog, does not browse file
        // packages and has no parent component.
        chooserSlot = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.pattern, true,
                                                           false, nullptr);
        chooserSlot->launchAsync (request.flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                                  { onChosen (chooser.getResult()); });
    };
}
