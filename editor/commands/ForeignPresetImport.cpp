// The options menu's import of other synthesizers' presets: a chooser for a file or a folder, then the
// import into the presets folder and its report.
#include "editor/OpalPluginWindow.h"
#include "editor/commands/ForeignPresets.h"

void OpalPluginWindow::importForeignPresets()
{
    CommandDesktop::FileRequest request;
    request.title = ForeignPresets::chooserTitle;
    request.initialFile = presetBox.getPresetsFolder();
    request.pattern = ForeignPresets::chooserPatterns;
    request.flags = ForeignPresets::chooserFlags;

    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    desktop.chooseFile (request,
                        [safeThis] (const juce::File& chosen)
                        {
                            if (safeThis == nullptr)
                                return;
                            auto& w = *safeThis;
                            ForeignPresets::importAndReport (
                                chosen, w.presetBox.getPresetsFolder(), [&w] { w.presetBox.rebuildMenu (false); },
                                [&w] (const juce::String& title, const juce::String& message)
                                { w.desktop.showMessage (juce::MessageBoxIconType::NoIcon, title, message); });
                        });
}
