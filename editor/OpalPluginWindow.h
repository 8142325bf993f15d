#pragma once

#include "core/StrataParameters.h"
#include "editor/ControlTable.h"
#include "editor/LabelTable.h"
#include "editor/RoutingWindow.h"
#include "editor/commands/CommandDesktop.h"
#include "editor/widgets/Connectors.h"
#include "editor/widgets/SectionBox.h"
#include "editor/widgets/SelectorTriangle.h"
#include "editor/widgets/Separators.h"
#include "editor/widgets/TextureOverlay.h"
#include "editor/widgets/TickMarks.h"
#include "editor/widgets/WaveformIcon.h"
#include "strata/gui/AboutWindow.h"
#include "strata/gui/ClickArea.h"
#include "strata/gui/ComboboxSubmenu.h"
#include "strata/gui/HoverTooltips.h"
#include "strata/gui/LoadingOverlay.h"
#include "strata/gui/NotificationWindow.h"
#include "strata/gui/RoundedBox.h"
#include "strata/gui/StrataBox.h"
#include "strata/gui/StrataButton.h"
#include "strata/gui/StrataKnob.h"
#include "strata/gui/StrataLabel.h"
#include "strata/gui/StrataMidiKeyboardComponent.h"
#include "strata/gui/StrataTopBox.h"
#include "strata/gui/StrataTopNotificationAmount.h"
#include "strata/services/SettingsStore.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>
#include <memory>

class OpalProcessor;
class OpalEditor;

// The one component the editor shows, always 1200 x 625 logical pixels (the editor scales it). It
// holds every section, control, label, overlay and menu as members, builds them in its constructor
// and again after a graphics change, reaches the processor through a plain pointer and keeps in
// step with it by polling.
//
// One class, its member functions in files by area: PluginWindowShell.cpp (construction, teardown,
// GPU drawing, graphics rebuild), PluginWindowSections.cpp (panel build), PluginWindowLabels.cpp
// (labels, scales, legends and their styling), PluginWindowListeners.cpp
// (control callbacks and window action messages), PluginWindowPoll.cpp (timers),
// commands/TopBar.cpp (top bar), commands/PresetCommands.cpp, commands/Randomizer.cpp and
// commands/OptionsMenu.cpp (options menu).
class OpalPluginWindow : public juce::Component,
                         public juce::MultiTimer,
                         public juce::Slider::Listener,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener,
                         public juce::ChangeListener,
                         public juce::ActionListener,
                         public juce::OpenGLRenderer
{
public:
    static constexpr int kPollTimerId = 0;
    static constexpr int kAfterBuildTimerId = 1;
    static constexpr int kAfterBuildDelayMs = 1000;
    static constexpr int kTextureTop = 45;
    static constexpr int kLoadingDotsIntervalMs = 350;
    static constexpr int kNotificationsPanelWidth = 300;

    OpalPluginWindow (OpalProcessor& processor, OpalEditor& editor);
    ~OpalPluginWindow() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // The GPU context only draws the component tree: these three do nothing.
    void newOpenGLContextCreated() override;
    void openGLContextClosing() override;
    void renderOpenGL() override;

    // Id 0 polls the processor; id 1 fires once a second after each build.
    void timerCallback (int timerId) override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // The build, run by the constructor and again by rebuildUI on the same members.
    void loadTopBarImages();
    void initTopBar();
    void initUI();
    void initMorePopupMenu();

    // Re-derives the panel art for the processor's brightness and contrast on the image cache's
    // thread, covering the window meanwhile, then rebuilds the interface on the message thread.
    void updateGraphics();
    // The rebuild after a graphics pass: top bar and panel built again with the new art.
    void rebuildUI();

    // GPU drawing of the component tree, on or off; the options menu's toggle calls it.
    void setGpuDrawing (bool shouldDrawOnGpu);
    bool isGpuDrawing() const;

    // Tick marks around a knob already placed, under it; the caller may add the result to a page.
    KnobIncrements* addKnobIncrements (juce::Component& knob);
    // Tick marks beside `count` sliders of the given one's size, 2 pixels apart, the given one first.
    void addSliderIncrements (juce::Component& slider, int count);

    int getRebuildCount() const noexcept { return rebuildCount; }

    // The panel below the top bar, row by row from panel::getControlTable(): each section followed
    // by its controls, then the bottom pages and the pedals' controls.
    void buildPanel();
    void buildSection (const panel::Control& row);
    void buildKnob (const panel::Control& row);
    void buildWheel (const panel::Control& row);
    void buildButton (const panel::Control& row);
    void buildPageButton (const panel::Control& row);
    void buildBox (const panel::Control& row);
    void buildWaveformIcon (const panel::Control& row);
    void buildPicture (const panel::Control& row);
    // Bubbles, listeners, image scale, menus, mouse handedness and stored locks of every listed control.
    void finishControls();
    void finishKnob (strata::StrataKnob& knob);
    void finishButton (strata::StrataButton& button);
    // The KEYS page's keyboard, under the panel's lower row.
    void placeKeyboard();
    // The component a row of the table is built into, or null.
    juce::Component* findComponent (const panel::Control& row);
    // The parent of a row's component: its pedal, or the window.
    juce::Component& parentFor (const panel::Control& row);
    // Gives the "Echo Rate" knob the step of the "Echo Sync" switch when that has changed.
    void updateEchoRateStep();
    // Gives a rate knob the step of its sync switch when the switch has changed since `lastSync`.
    void updateSyncedRateStep (strata::StrataKnob& knob, const juce::AudioProcessorParameter* sync, int& lastSync,
                               double syncedInterval);

    // Timer id 0: every control, wheel, pedal veil, the texture and the learn marks follow the
    // processor; only what changed is touched.
    void pollProcessor();
    // The poll's part that follows the parameters (and the page): controls, rate steps, label
    // colours, pedals and texture. False while a control keeps a value of its own (a knob under the
    // mouse, a box choosing), which it must be given once it lets go.
    bool followParameters();
    // Timer id 1, once a second after each build: stored locks, effects order and page.
    void applyStateAfterBuild();
    // After the processor loaded a state, preset or pasted patch: every control's padlock shows
    // exactly the processor's locked list, and the pedals its effects order (once none is held).
    void followLoadedState();
    // Every control's learn mark from the processor's MIDI-learn map.
    void showLearnedControllers();
    // Whether the processor's locked-parameter list holds the parameter's name.
    bool isLockedParameter (const juce::AudioProcessorParameter* parameter) const;

    // Section k's colour: slot k of the current scheme, stored and written to the scheme file.
    juce::Colour getSectionColour (int slot) const;
    void setSectionColour (int slot, juce::Colour colour);

    // Labels: the label steps of the table after the controls, then the styling pass that shows them.
    // Emptying the groups also forgets every label pointer held for the dynamic colours.
    void emptyLabels();
    void buildLabels();
    void buildLabel (const panel::LabelItem& item);
    void styleLabels();
    // The click areas over five buttons and around the envelope selector.
    void placeClickAreas();
    juce::OwnedArray<StrataLabel>& getLabelGroup (panel::LabelGroup group) { return labelGroups[(int)group]; }
    const juce::Array<StrataLabel*>& getLabelSet (panel::LabelSet set) const { return labelSets[(size_t)set]; }
    juce::Component& getConnector (panel::Connector connector);
    // A legend's or icon's click: writes the value to the parameter, looked up at each click, with or
    // without a change gesture around the write.
    std::function<void()> selectSwitchPosition (const char* parameterName, float value, bool inGesture);

    // The processor's locked-parameter list and its "ParameterLock" text from the controls' locks:
    // locked knobs that offer the lock, then locked buttons, then locked boxes.
    void storeLockedParameters();
    // Calls function (control, its parameter or null) for every knob, button and box of the lists.
    template <typename Function> void forEachControl (Function&& function)
    {
        for (auto* knob : knobList)
            function (static_cast<strata::LockAndLearn&> (*knob), knob->getParameter());
        for (auto* button : buttonList)
            function (static_cast<strata::LockAndLearn&> (*button), button->getParameter());
        for (auto* box : boxList)
            function (static_cast<strata::LockAndLearn&> (*box),
                      static_cast<juce::AudioProcessorParameter*> (box->getParameter()));
    }

    // Bottom pages: which components each page shows, and the tabs that choose it.
    void updateBottomPage();
    void showPage (int page);
    void showKeysPage() { showPage (0); }
    void showExtraPage() { showPage (1); }
    void showFxPage() { showPage (2); }
    // Half-size layout of the tabs and the master switch, with their lock indicators.
    void placeSmallButton (strata::StrataButton& button);
    // The ENVELOPE section shows one of the two envelope knob sets: the processor's envelope page.
    void applyEnvelopePage();
    void toggleEnvelopePage();
    // The FX page's master switch: all four effects off, or back to what they were.
    void toggleAllEffects();
    // Legends, scale labels and icons in the colours of the current values (force: all of them).
    void updateDynamicUI (bool force);
    // Colours of the dynamic labels: 0 lit, 1 unlit, 4 and 5 the ends of a scale's glow.
    static juce::Colour dynamicUiColour (int index);
    // A label between unlit (t = 0) and lit (t = 1).
    static void setTint (StrataLabel& label, float t);
    // A knob's end numbers for the normalised value v: the low one lit at 0, the high one at 1.
    static void setSwitchLabelColours (StrataLabel& low, StrataLabel& high, float v);
    // A scale of three, bottom first, for the normalised value v.
    static void setScaleColours (const juce::Array<StrataLabel*>& scale, float v);
    // One label lit, the others not (-1: none).
    static void setStateColours (const juce::Array<StrataLabel*>& labels, int litIndex);

    // A host-visible change inside its own begin/end gesture.
    static void setParameterInGesture (juce::AudioProcessorParameter& parameter, float value);

    static constexpr int kPresetPedalAnimationMs = 100;
    static constexpr int kKeysTab = 20, kFxTab = 21, kExtraTab = 22, kFxMasterSwitch = 23;

    // The top bar's commands (commands/TopBar.cpp, commands/PresetCommands.cpp, commands/Randomizer.cpp).
    void showLogoMenu();
    void openLinkMenuItem (const juce::URL& url);
    void toggleNotifications();
    void bypassClicked();
    void previousPreset();
    void nextPreset();
    void savePreset();
    // The save dialog's answer: the chosen file, or juce::File() when it was cancelled.
    void savePresetChosen (const juce::File& file);
    void deletePreset();
    // The confirmed delete of the file that the question named.
    void deletePresetConfirmed (const juce::File& file);
    void randomizerClicked();
    void randomizeParameters();
    void showOptionsMenu();

    // The options menu's commands: product settings, maker-wide preferences and the rest
    // (commands/SettingsCommands.cpp), colour schemes (commands/ColourSchemeCommands.cpp).
    void setBackgroundNoise (int level);
    void toggleLfoTriggerMomentary();
    void toggleVelocityToVcfEnvelope();
    void toggleSoftClip();
    void setMidiChannel (int channel);
    void setWindowScale (double scale, int width, int height);
    void setBrightness (float value);
    void setContrast (float value);
    void resetBrightnessContrast();
    // Writes the opposite of the tick the menu showed.
    void toggleNotificationsPreference (bool shownTick);
    void toggleLeftHandedMouse();
    void toggleGpuAcceleration();
    void toggleDcoLfoExtended();
    void copyPreset();
    void pastePreset();
    void showAbout();
    void showAudioMidiSettings();
    void openStoredLink();
    // A chooser for other synthesizers' presets, then their import (commands/ForeignPresetImport.cpp).
    void importForeignPresets();

    void selectColourScheme (int scheme);
    void randomizeColours();
    void randomizeColoursConfirmed();
    void randomizeColourScheme();
    void resetColourSchemes();
    void resetColourSchemesConfirmed();
    void importColourSchemes();
    // The import dialog's answer: the chosen file, or juce::File() when it was cancelled.
    void importColourSchemesChosen (const juce::File& chosen);
    void reloadColourSchemes();
    void exportColourSchemes();
    // The export dialog's answer, with the scheme file as it was when the command started.
    void exportColourSchemesChosen (const juce::File& chosen, const juce::File& source);

    // Members, in the order they are built; teardown runs the other way.
    strata::LoadingOverlay loadingOverlay;
    AboutWindow aboutPanel;
    strata::NotificationWindow notificationsPanel{kNotificationsPanelWidth};
    juce::ImageComponent backgroundPicture;
    juce::PopupMenu logoMenu, optionsMenu;
    juce::Image prevOnImage, prevOffImage, nextOnImage, nextOffImage, saveOnImage, saveOffImage, deleteOnImage,
        deleteOffImage, randomOnImage, randomOffImage, bellOnImage, bellOffImage, moreOnImage, moreOffImage,
        bypassOnImage, bypassOffImage;
    strata::StrataTopBox leftTopBox, rightTopBox;
    strata::StrataTopNotificationAmount notificationBadge;
    strata::ComboboxSubmenu presetBox;
    strata::StrataButton logoButton, previousButton, nextButton, saveButton, deleteButton, randomizerButton,
        notificationsButton, optionsButton, bypassButton;
    juce::Array<strata::StrataKnob*> knobList;
    // Knob n of the panel is knobs[n]; 44 and 45 are the pitch and mod wheels, 14 is never set up.
    strata::StrataKnob knobs[56];
    juce::Array<strata::StrataButton*> buttonList;
    // Button n of the panel is buttons[n]; 20 to 22 are the page tabs and 23 the FX-page master switch.
    strata::StrataButton buttons[29];
    // A parameter box with its rounded frame and its animator.
    struct AnimatedBox
    {
        strata::StrataBox box;
        strata::RoundedBox frame;
        juce::ComponentAnimator animator;
    };
    AnimatedBox boxes[4];
    TextureOverlay textureOverlay;
    LogoLines logoLines;
    SectionBox sections[11];
    SelectorTriangle envelopeSelector;
    PWMT pwmBracket;
    SUBOSCT subOscillatorBracket;
    ENVT envelopeBracket;
    PITCHT pitchBracket;
    MODT modBracket;
    OCTAVET octaveBracket;
    LEFTDOWNT leftDownBrackets[3];
    HORIZONTALT horizontalBracket;
    ExtraSeparator extraSeparators[3];
    WaveformIcon waveformIcons[7];
    juce::Array<juce::Component*> keysAndExtraPageComponents, extraPageComponents;
    juce::ImageComponent fxPagePicture;
    RoutingWindow routingWindow;
    AnimatedBox moreBoxes[2];
    int lastLfoSync = -1, lastEchoSync = -1, lastArpeggiatorSync = -1;
    // The processor's parameter-change count, page and envelope page the controls last followed; the
    // poll walks the controls only when one of them moved, after a build, or while a control held.
    juce::uint32 lastParameterChanges = 0;
    int lastPolledPage = -1, lastPolledEnvelopePage = -1;
    bool controlsNeedWalk = true;
    // The processor's state-load count the padlocks and pedals last followed, and whether the pedals
    // still have a loaded order to take (they wait while one is held).
    juce::uint32 lastStateLoads = 0;
    bool pedalsNeedOrder = false;
    // The "Age" value the texture shows.
    float lastAge = -1.0f;
    HorizontalSeparator horizontalSeparators[2];
    Link link;
    ModLink modLink;
    RoundedRectangleArp arpeggiatorPanel;
    juce::Array<strata::StrataBox*> boxList;
    strata::ClickArea clickAreas[6];
    // The eleven label groups of the panel build; each owns its labels.
    juce::OwnedArray<StrataLabel> labelGroups[panel::numLabelGroups];
    // Plain pointers to the labels of each panel::LabelSet; the groups own them.
    std::array<juce::Array<StrataLabel*>, panel::numLabelSets> labelSets;
    // The six colours of the dynamic labels, in dynamicUiColour's order.
    static constexpr juce::uint32 activeLabelColour = 0xffffac5c, inactiveLabelColour = 0xffc1c1c1,
                                  legendColour = 0xffb3b3b3, dimLegendColour = 0xff999999,
                                  inactiveValueColour = 0xffc1c1c1, activeValueColour = 0xffffac5c;
    // The value each dynamic colour row last showed (-1 until the first refresh), and its parameter.
    std::vector<float> dynamicUiCache;
    std::vector<juce::AudioProcessorParameter*> dynamicUiParameters;
    juce::OwnedArray<KnobIncrements> knobIncrements;
    juce::OwnedArray<SliderIncrements> sliderIncrements;
    strata::HoverTooltips tooltips{*this, 700};
    juce::ImageComponent pictures[3];
    // Its animator is the rounded box's own.
    strata::RoundedBox pictureFrame;
    juce::Random random;
    strata::SettingsStore settings;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // Links, questions, messages and file dialogs of the commands; tests answer them.
    CommandDesktop desktop{*this, fileChooser};
    OpalProcessor* processor = nullptr;
    OpalEditor* editor = nullptr;
    juce::OpenGLContext gpuContext;
    std::unique_ptr<strata::StrataMidiKeyboardComponent> keyboard;

    std::unique_ptr<juce::Drawable> logoDrawable, titleDrawable;

private:
    int rebuildCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpalPluginWindow)
};
