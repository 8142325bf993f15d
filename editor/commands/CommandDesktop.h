#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// What the window's commands ask of the desktop: a web page, a yes-or-no question, a message and a
// file. Each is a function object, so that tests answer in place of the user and no browser, dialog
// or chooser ever opens there. The defaults are the desktop's own, all asynchronous.
struct CommandDesktop
{
    // A file dialog as juce::FileChooser takes it; flags are juce::FileBrowserComponent flags.
    struct FileRequest
    {
        juce::String title;
        juce::File initialFile;
        juce::String pattern;
        int flags = 0;
    };

    using OpenLink = std::function<void (const juce::URL&)>;
    using Confirm =
        std::function<void (const juce::String& title, const juce::String& message, std::function<void()> onConfirm)>;
    using ShowMessage =
        std::function<void (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)>;
    // onChosen gets the chosen file, or juce::File() when the dialog was cancelled.
    using ChooseFile =
        std::function<void (const FileRequest& request, std::function<void (const juce::File&)> onChosen)>;

    // The defaults: questions and messages belong to the owner, and the chooser lives in the owner's
    // one chooser slot (the previous chooser is deleted) until the next dialog or the owner's end.
    CommandDesktop (juce::Component& owner, std::unique_ptr<juce::FileChooser>& chooserSlot);

    OpenLink openLink;
    Confirm confirm;
    ShowMessage showMessage;
    ChooseFile chooseFile;
};
