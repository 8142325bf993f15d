// The options menu behind the top bar's options button: rebuilt from the processor and the settings
// documents before every show, so that its ticks are those of the moment it opens.
#include "BinaryData.h"
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/services/StrataStandalonePluginHolder.h"

namespace
{
// One step of the brightness or contrast table: its menu text and the offset it stores.
struct Step
{
    const char* label;
    float value;
};

// One table for both the brightness and the contrast submenu.
constexpr Step displaySteps[] = {{"-30%", -0.3f}, {"-25%", -0.25f}, {"-20%", -0.2f}, {"-15%", -0.15f}, {"-10%", -0.1f},
                                 {"-5%", -0.05f}, {"0%", 0.0f},     {"+5%", 0.05f},  {"+10%", 0.1f},   {"+15%", 0.15f},
                                 {"+20%", 0.2f},  {"+25%", 0.25f},  {"+30%", 0.3f}};

// One window size item: the scale and window size it passes to setWindowScale, plus a test of
// which stored scales tick it.
struct Size
{
    const char* label;
    double scale;
    int width, height;
    // The stored scales this item ticks.
    bool (*ticks) (double scale);
};

// The ranges tick 75% for 0.5 up to 0.99, 100% for 0.99 to 1.01, and 125% above 1.01 up to 2.0. A
// stored 1.1 ticks 125%, while values below 0.5 or above 2.0 tick none.
const Size windowSizes[] = {
    {"75%", 0.75, 900, 468, [] (double s) { return s >= 0.5 && s < 0.99; }},
    {"100%", 1.0, OpalEditor::kLogicalWidth, OpalEditor::kLogicalHeight,
     [] (double s) { return s >= 0.99 && s <= 1.01; }},
    {"125%", 1.25, 1500, 781, [] (double s) { return s > 1.01 && s <= 2.0; }},
};

struct NoiseLevel
{
    const char* label;
    int level;
};

// An item is ticked only when backgroundNoise equals its level exactly; any other stored level
// ticks none.
constexpr NoiseLevel noiseLevels[] = {{"Off", 0}, {"Low", 1}, {"Medium", 3}, {"High", 6}};
} // namespace

// Builds optionsMenu afresh from the processor's current state and the global settings.
void OpalPluginWindow::initMorePopupMenu()
{
    // Items carry their actions; a menu shown earlier may outlive the window, so they check it is there.
    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    // Wraps an action in a callback that holds only a SafePointer; once the window is gone,
    // choosing the item does nothing.
    const auto command = [safeThis] (auto&& action)
    {
        return [safeThis, action]
        {
            if (auto* window = safeThis.getComponent())
                action (*window);
        };
    };

    // Cleared first, so items from the previous build do not pile up.
    optionsMenu.clear();

    // The icon's black is recoloured to the label text colour; when the data cannot be read, the
    // submenu simply has no icon.
    auto icon = juce::Drawable::createFromImageData (BinaryData::settings_svg, BinaryData::settings_svgSize);
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::black, findColour (juce::Label::textColourId));

    juce::PopupMenu noise;
    for (const auto& step : noiseLevels)
    {
        noise.addItem (step.label, true, processor->backgroundNoise.load() == step.level,
                       command ([level = step.level] (OpalPluginWindow& w) { w.setBackgroundNoise (level); }));
        if (step.level == 0)
            noise.addSeparator();
    }

    juce::PopupMenu global;
    global.addSubMenu ("Background Noise", noise);
    global.addItem ("LFO Trigger Momentary", true, processor->lfoTriggerMomentary,
                    command ([] (OpalPluginWindow& w) { w.toggleLfoTriggerMomentary(); }));
    global.addItem ("Velocity to Filter Envelope", true, processor->velocityToVcfEnvelope,
                    command ([] (OpalPluginWindow& w) { w.toggleVelocityToVcfEnvelope(); }));
    global.addItem ("Soft Clip", true, processor->softClip.load(),
                    command ([] (OpalPluginWindow& w) { w.toggleSoftClip(); }));
    global.addSeparator();

    optionsMenu.addSubMenu ("Global Settings", global, true, std::move (icon));
    optionsMenu.addSeparator();

    // The audio settings and the channel choice exist only in the standalone application; channel
    // -1 means All, and 1 to 16 pick one channel.
    if (strata::StrataStandalonePluginHolder::isInsideStandaloneApplication())
    {
        optionsMenu.addItem ("Audio/MIDI Settings...", true, false,
                             command ([] (OpalPluginWindow& w) { w.showAudioMidiSettings(); }));
        juce::PopupMenu channels;
        const int channel = processor->midiChannel.load();
        channels.addItem ("All", true, channel == -1, command ([] (OpalPluginWindow& w) { w.setMidiChannel (-1); }));
        channels.addSeparator();
        for (int n = 1; n <= 16; ++n)
            channels.addItem (juce::String (n), true, channel == n,
                              command ([n] (OpalPluginWindow& w) { w.setMidiChannel (n); }));
        optionsMenu.addSubMenu ("MIDI Channel", channels);
        optionsMenu.addSeparator();
    }

    // The extended range item appears only when the processor has this parameter, and is ticked
    // from 0.5 upward.
    if (processor->dcoLfoExtended != nullptr)
    {
        optionsMenu.addItem ("Extended DCO LFO Range", true, processor->dcoLfoExtended->getValue() >= 0.5f,
                             command ([] (OpalPluginWindow& w) { w.toggleDcoLfoExtended(); }));
        optionsMenu.addSeparator();
    }

    optionsMenu.addItem ("Import Presets...", true, false,
                         command ([] (OpalPluginWindow& w) { w.importForeignPresets(); }));

    juce::PopupMenu clipboard;
    clipboard.addItem ("Copy Preset", true, false, command ([] (OpalPluginWindow& w) { w.copyPreset(); }));
    clipboard.addItem ("Paste Preset", true, false, command ([] (OpalPluginWindow& w) { w.pastePreset(); }));
    optionsMenu.addSubMenu ("Copy/Paste", clipboard);
    optionsMenu.addSeparator();

    // Read afresh, so a change made by another instance or product shows and is acted on.
    settings.loadGlobalSettings (true);
    const bool notificationsOn = settings.getGlobalBool (strata::PluginNotifications::switchKey, true);
    optionsMenu.addItem (
        "Show Notifications", true, notificationsOn,
        command ([notificationsOn] (OpalPluginWindow& w) { w.toggleNotificationsPreference (notificationsOn); }));
    optionsMenu.addItem ("Left-Handed Mouse", true, processor->leftHandedMouse,
                         command ([] (OpalPluginWindow& w) { w.toggleLeftHandedMouse(); }));
    optionsMenu.addSeparator();

    // Copies the stored preference into the processor on every build, so the tick and the
    // processor agree.
    processor->accelerateGui = settings.getGlobalBool ("VL-AccelerateGUI", false);
    optionsMenu.addItem ("GPU Acceleration", true, processor->accelerateGui,
                         command ([] (OpalPluginWindow& w) { w.toggleGpuAcceleration(); }));

    juce::PopupMenu colours;
    // Labels count from 1 while scheme indices start at 0.
    for (int n = 0; n < OpalProcessor::numColourSchemes; ++n)
        colours.addItem (juce::String (n + 1), true, processor->currentColourScheme == n,
                         command ([n] (OpalPluginWindow& w) { w.selectColourScheme (n); }));
    colours.addSeparator();
    colours.addItem ("Randomize", true, false, command ([] (OpalPluginWindow& w) { w.randomizeColours(); }));
    colours.addSeparator();
    colours.addItem ("Reset", true, false, command ([] (OpalPluginWindow& w) { w.resetColourSchemes(); }));
    colours.addSeparator();
    colours.addItem ("Import Schemes", true, false, command ([] (OpalPluginWindow& w) { w.importColourSchemes(); }));
    colours.addItem ("Export Schemes", true, false, command ([] (OpalPluginWindow& w) { w.exportColourSchemes(); }));
    optionsMenu.addSubMenu ("Color Schemes", colours);

    juce::PopupMenu brightness, contrast;
    for (const auto& step : displaySteps)
    {
        // Ticks use exact float equality, so a stored value that matches none of the table's
        // constants leaves the whole submenu unticked.
        brightness.addItem (step.label, true, processor->brightness == step.value,
                            command ([v = step.value] (OpalPluginWindow& w) { w.setBrightness (v); }));
        contrast.addItem (step.label, true, processor->contrast == step.value,
                          command ([v = step.value] (OpalPluginWindow& w) { w.setContrast (v); }));
    }
    juce::PopupMenu display;
    display.addSubMenu ("Brightness", brightness);
    display.addSubMenu ("Contrast", contrast);
    display.addSeparator();
    display.addItem ("Reset", true, false, command ([] (OpalPluginWindow& w) { w.resetBrightnessContrast(); }));
    optionsMenu.addSubMenu ("Display", display);

    juce::PopupMenu sizes;
    for (const auto& size : windowSizes)
        sizes.addItem (
            size.label, true, size.ticks (processor->windowSize),
            command ([size] (OpalPluginWindow& w) { w.setWindowScale (size.scale, size.width, size.height); }));
    optionsMenu.addSubMenu ("Window Size", sizes);
    optionsMenu.addSeparator();

    optionsMenu.addItem ("Visit Website", true, false, command ([] (OpalPluginWindow& w) { w.openStoredLink(); }));
    optionsMenu.addItem ("About NACRE", true, false, command ([] (OpalPluginWindow& w) { w.showAbout(); }));
}

void OpalPluginWindow::showOptionsMenu()
{
    // Rebuilt before every show, so its ticks are those of this moment.
    initMorePopupMenu();
    // Shown asynchronously next to the options button; the items' actions run later through their
    // SafePointer checks.
    optionsMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton));
}
