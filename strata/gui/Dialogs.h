#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace strata::Dialogs
{

// Asks an OK/Cancel question without waiting; onConfirm runs on the message thread after OK, and
// only while the associated component still exists.
void confirm (juce::Component& associatedComponent, const juce::String& title, const juce::String& message,
              std::function<void()> onConfirm);

// What the box calls when it closes: OK (a result other than 0) runs the function.
class ConfirmCallback : public juce::ModalComponentManager::Callback
{
public:
    ConfirmCallback (juce::Component& associatedComponent, std::function<void()> onConfirm);
    void modalStateFinished (int result) override;

private:
    juce::Component::SafePointer<juce::Component> associated;
    std::function<void()> action;
};

} // namespace strata::Dialogs
