/*
 * Shows a native OK/Cancel box that returns at once; the callback object handed to it runs
 * onConfirm later, after OK.
 */
#include "strata/gui/Dialogs.h"

namespace strata::Dialogs
{

ConfirmCallback::ConfirmCallback (juce::Component& associatedComponent, std::function<void()> onConfirm)
    : associated (&associatedComponent), action (std::move (onConfirm))
{
}

void ConfirmCallback::modalStateFinished (int result)
{
    // The safe pointer becomes null once the component is deleted, so an OK pressed after that
    // does nothing.
    if (result != 0 && action && associated != nullptr)
        action();
}

void confirm (juce::Component& associatedComponent, const juce::String& title, const juce::String& message,
              std::function<void()> onConfirm)
{
    juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message,
                                             &associatedComponent,
                                             new ConfirmCallback (associatedComponent, std::move (onConfirm)));
}

} // namespace strata::Dialogs
