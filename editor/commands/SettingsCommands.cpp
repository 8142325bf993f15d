// The options menu's commands on settings: the product's global settings (each change rewrites all
// of them at once), the maker-wide preferences (each rewrites only its own key), and the rest of
// the menu: the extended LFO range, preset copy and paste, about, the stand-alone audio settings and
// the product's web page.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "editor/commands/Links.h"
#include "strata/services/StrataStandalonePluginHolder.h"

namespace
{
// The maker-wide keys the processor reads at start-up.
constexpr const char* leftHandedMouseKey = "VL-LHMouse";
constexpr const char* accelerateGuiKey = "VL-AccelerateGUI";
} // namespace

void OpalPluginWindow::setBackgroundNoise (int level)
{
    processor->backgroundNoise = level;
    writeGlobalSettings (*processor);
}

void OpalPluginWindow::toggleLfoTriggerMomentary()
{
    processor->lfoTriggerMomentary = !processor->lfoTriggerMomentary;
    writeGlobalSettings (*processor);
    for (auto* button : buttonList)
        if (button->getParameter() == processor->lfoTrigger)
            button->setMomentary (processor->lfoTriggerMomentary);
}

void OpalPluginWindow::toggleVelocityToVcfEnvelope()
{
    processor->velocityToVcfEnvelope = !processor->velocityToVcfEnvelope;
    writeGlobalSettings (*processor);
    processor->engine.velocityToVcfEnvelope = processor->velocityToVcfEnvelope;
}

void OpalPluginWindow::toggleSoftClip()
{
    processor->softClip = !processor->softClip.load();
    writeGlobalSettings (*processor);
}

void OpalPluginWindow::setMidiChannel (int channel)
{
    processor->midiChannel = channel;
    writeGlobalSettings (*processor);
}

void OpalPluginWindow::setWindowScale (double scale, int width, int height)
{
    // Stored first, so that the save writes the chosen scale; the editor's resize agrees with it.
    processor->windowSize = scale;
    if (editor != nullptr)
        editor->setSize (width, height);
    writeGlobalSettings (*processor);
}

void OpalPluginWindow::setBrightness (float value)
{
    processor->brightness = value;
    writeGlobalSettings (*processor);
    updateGraphics();
}

void OpalPluginWindow::setContrast (float value)
{
    processor->contrast = value;
    writeGlobalSettings (*processor);
    updateGraphics();
}

void OpalPluginWindow::resetBrightnessContrast()
{
    processor->brightness = 0.0f;
    processor->contrast = 0.0f;
    writeGlobalSettings (*processor);
    // The first scheme shows until the schemes are next read with their stored current one.
    processor->currentColourScheme = 0;
    processor->loadColourSchemes (false);
    updateGraphics();
}

void OpalPluginWindow::toggleNotificationsPreference (bool shownTick)
{
    // Reloaded first, so a preference another product wrote meanwhile survives.
    settings.loadGlobalSettings (true);
    settings.setGlobalInt (strata::PluginNotifications::switchKey, shownTick ? 0 : 1, false);
    settings.saveGlobalSettings();
}

void OpalPluginWindow::toggleLeftHandedMouse()
{
    settings.loadGlobalSettings (true);
    processor->leftHandedMouse = !processor->leftHandedMouse;
    settings.setGlobalInt (leftHandedMouseKey, processor->leftHandedMouse ? 1 : 0, false);
    settings.saveGlobalSettings();

    for (auto* knob : knobList)
        knob->setLeftHandedMouse (processor->leftHandedMouse);
    for (auto* button : buttonList)
        button->setLeftHandedMouse (processor->leftHandedMouse);
}

void OpalPluginWindow::toggleGpuAcceleration()
{
    processor->accelerateGui = !processor->accelerateGui;
    settings.loadGlobalSettings (true);
    settings.setGlobalInt (accelerateGuiKey, processor->accelerateGui ? 1 : 0, false);
    settings.saveGlobalSettings();
    setGpuDrawing (processor->accelerateGui);
}

void OpalPluginWindow::toggleDcoLfoExtended()
{
    // A gesture of its own, as for every other change the user makes, so the host records it.
    auto* parameter = processor->dcoLfoExtended;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

void OpalPluginWindow::copyPreset()
{
    processor->copyPresetToClipboard();
}

void OpalPluginWindow::pastePreset()
{
    processor->pastePresetFromClipboard();
}

void OpalPluginWindow::showAbout()
{
    aboutPanel.show (1);
}

void OpalPluginWindow::showAudioMidiSettings()
{
    // Only a stand-alone application has devices of its own; elsewhere this does nothing.
    strata::StrataStandalonePluginHolder::showAudioSettingsIfStandalone();
}

void OpalPluginWindow::openStoredLink()
{
    openLinkMenuItem (juce::URL (nacre::links::productPage));
}
