#pragma once

#include "strata/gui/LockAndLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

// The framework's two-image button: the off image while its toggle state is off, the on image while
// it is on. Bound to a bool or choice parameter it follows the parameter through the window's poll
// and leaves writing it to the window's button listener, except as a momentary switch, which writes
// 1 on press and 0 after release itself. It carries the lock and learn menu and the padlock.
class StrataButton : public juce::ImageButton, public juce::ActionBroadcaster, public juce::Timer, public LockAndLearn
{
public:
    StrataButton();
    ~StrataButton() override;

    // A button bound to a parameter (or to none): clicking toggles it, and the toggle state follows
    // the parameter's value above 0.5.
    void setup (juce::AudioProcessorParameter* parameterToUse, const juce::Image& offImage, const juce::Image& onImage,
                int x, int y);
    // A command button without parameter: it flashes its on image from press until 80 ms after release.
    void setImages (const juce::Image& offImage, const juce::Image& onImage, int x, int y,
                    juce::Button::Listener* listener);
    void setButtonImages (const juce::Image& offImage, const juce::Image& onImage, bool resizeToScale, float opacity);
    void addListeners (juce::Button::Listener* buttonListener, juce::ActionListener* actionListener);

    void updateFromParameter();
    void buildPopupMenu();
    // Shows the right-click menu; a subclass may show it elsewhere.
    virtual void showPopupMenu();
    void handleMenuResult (int result);

    void setImageScale (int newScale);
    void setLocked (bool shouldBeLocked) override;
    void setLockEnabled (bool shouldEnable) { lockEnabled = shouldEnable; }
    void setMidiLearnEnabled (bool shouldEnable) { midiLearnEnabled = shouldEnable; }
    void setMenuOnGrandparent (bool shouldUse) { menuOnGrandparent = shouldUse; }
    void setLeftHandedMouse (bool shouldSwap) { leftHandedMouse = shouldSwap; }
    void setMomentary (bool shouldBeMomentary) { momentary = shouldBeMomentary; }
    void setMidiLearnCC (int cc) { storeLearnedCC (cc); }

    juce::AudioProcessorParameter* getParameter() const noexcept { return parameter; }
    juce::PopupMenu& getPopupMenu() noexcept { return popupMenu; }

    int imageScale = 1;
    int imageWidth = 1, imageHeight = 1;
    float imageOpacity = 1.0f;
    bool momentary = false;
    bool menuOnGrandparent = false;
    bool leftHandedMouse = false;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

protected:
    // The vector-drawn buttons: blank images of the drawing size stand in for the two pictures.
    void setupDrawn (juce::AudioProcessorParameter* parameterToUse, int x, int y, int width, int height);
    void setImagesDrawn (int x, int y, juce::Button::Listener* listener, int width, int height);
    void setDrawingSize (int width, int height, bool resizeToScale);

private:
    void setParameterInGesture (float value);

    juce::PopupMenu popupMenu;
    juce::AudioProcessorParameter* parameter = nullptr;
    // The press opened the menu, so its release is no click.
    bool pressOpenedMenu = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataButton)
};

} // namespace strata
