#pragma once

#include "strata/gui/LockAndLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace strata
{

class StrataParameterChoice;

// The framework's knob: a slider drawn from a filmstrip and bound to one parameter. It never writes
// the parameter while dragged: its changes reach the window's slider listener, which sets the
// parameter inside the drag's begin and end gestures, and the window's poll (updateFromParameter)
// brings automation back. It adds value bubbles, typed value entry and the lock and learn menu.
class StrataKnob : public juce::Slider,
                   public juce::ActionBroadcaster,
                   public juce::Label::Listener,
                   public juce::MultiTimer,
                   public LockAndLearn
{
public:
    enum class ValueDisplayStyle : int
    {
        valueLabel = 0,    // a label under the knob
        pointingPopup = 1, // a pointing bubble while pressed, dragged or wheeled
        valueBubble = 2,   // a rounded bubble while pressed, dragged, wheeled or double-clicked
        inactive = 3,      // nothing; the knob is disabled
        noDisplay = 4      // nothing; no bubbles and no "Edit Value"
    };

    static constexpr int editValueItem = 8;

    class PopupDisplayComponent;
    class StrataBubbleKnob;
    class StrataBubbleEditValueKnob;

    explicit StrataKnob (const juce::String& componentName = {});
    ~StrataKnob() override;

    // Binds the parameter (or none: a plain 0..1 slider), takes the filmstrip of `frames` frames
    // stacked top to bottom and places the knob at (x, y) with the frame's size over the image scale.
    void setup (juce::AudioProcessorParameter* parameterToUse, const juce::Image& image, int frames, int x, int y,
                juce::Slider::SliderStyle style);
    // The frame follows the choice parameter's index instead of the slider position.
    void setSteppedFrameParameter (bool shouldUse, StrataParameterChoice* choice);
    void addListeners (juce::Slider::Listener* sliderListener, juce::ActionListener* actionListener);

    void setValueDisplayStyle (int style, juce::Component* host);
    void setImageScale (int newScale);
    void setBubblePlacement (int placementFlags) { bubblePlacement = placementFlags; }
    void setBubbleAlpha (float alpha) { bubbleAlpha = alpha; }
    void setBubbleOffset (int x, int y)
    {
        bubbleOffsetX = x;
        bubbleOffsetY = y;
    }
    void setMenuOnGrandparent (bool shouldUse) { menuOnGrandparent = shouldUse; }
    void setLeftHandedMouse (bool shouldSwap) { leftHandedMouse = shouldSwap; }
    void setNameInValueText (bool shouldShow) { nameInValueText = shouldShow; }
    void setValueBubbleOnHover (bool shouldShow) { valueBubbleOnHover = shouldShow; }
    void setHideValueBubbleText (bool shouldHide) { hideValueBubbleText = shouldHide; }
    void setEditValueEnabled (bool shouldEnable) { editValueEnabled = shouldEnable; }
    void setEditBubbleWidth (int width) { editBubbleWidth = width; }

    void setRangeAndInterval (double minimum, double maximum, double interval);
    void setValueAndRefreshText (juce::NotificationType notification, double newValue);
    // The poll: copies the parameter's value in unless the mouse is down on the knob. False while
    // the knob keeps a value of its own (the mouse is down), true when it shows the parameter's.
    bool updateFromParameter();

    void setLocked (bool shouldBeLocked) override;
    void setMidiLearnCC (int cc);
    void buildPopupMenu();
    // Shows the right-click menu (rebuilt first); a subclass may show it elsewhere.
    virtual void showPopupMenu();
    void handleMenuResult (int result);

    void showPopupDisplay (bool extraRepaint);
    void showValueBubble (bool quick);
    void showEditValueBubble();
    // Closes an open value-entry bubble 100 ms later.
    void dismissEditValueBubble();

    PopupDisplayComponent* getPopupDisplay (bool create);
    StrataBubbleKnob* getValueBubble (bool create);
    StrataBubbleEditValueKnob* getEditValueBubble (bool create);
    void deletePopupDisplay();

    juce::AudioProcessorParameter* getParameter() const noexcept { return parameter; }
    juce::PopupMenu& getPopupMenu() noexcept { return popupMenu; }
    juce::Label& getValueLabel() noexcept { return valueLabel; }
    int getValueDisplayStyle() const noexcept { return valueDisplayStyle; }
    // The filmstrip frame the knob shows now.
    int getCurrentFrame();

    juce::String getTextFromValue (double value) override;

    int imageScale = 1;
    int imageWidth = 1, imageHeight = 1;
    bool menuOnGrandparent = false;
    bool bubblesOnHost = true;
    bool mouseIsDown = false;
    bool editValueEnabled = false;
    int editBubbleWidth = -1;
    bool nameInValueText = false;
    bool valueBubbleOnHover = false;
    int frameWidth = 0, frameHeight = 0;
    float imageOffsetX = 0.0f;
    float labelX = 0.0f;
    float labelGap = 10.0f;
    bool leftHandedMouse = false;
    juce::Image filmstrip;
    int numFrames = 0;
    int lastFrame = 0;
    bool horizontalStrip = true;
    double rangeLength = 1.0;
    int labelEditWidth = 70;
    bool labelShowsName = false;
    juce::String nameText;
    float bubbleAlpha = 0.95f;
    int popupDistance = 10, popupArrowLength = 15;
    bool hideValueBubbleText = false;
    int bubbleOffsetX = 0, bubbleOffsetY = 0;
    juce::Component* bubbleHost = nullptr;
    int bubblePlacement = 15;
    bool steppedFrames = false;
    StrataParameterChoice* steppedFrameParameter = nullptr;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;

    // Draws the frame for the value's proportion; paint calls it, a subclass may draw otherwise.
    virtual void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, double proportion);

private:
    void bindParameter (juce::AudioProcessorParameter* parameterToUse, juce::Slider::SliderStyle style);
    void updateFrameSize();
    void placeAt (int x, int y, float extraWidth, float newLabelX, float newLabelGap);
    void updateBounds();
    void showValueLabel();
    void showValueText();
    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;
    void timerCallback (int timerId) override;

    juce::PopupMenu popupMenu;
    juce::Label valueLabel;
    juce::Font labelFont{"StrataKnob", 14.0f, juce::Font::plain};
    juce::AudioProcessorParameter* parameter = nullptr;
    int valueDisplayStyle = (int)ValueDisplayStyle::pointingPopup;
    // The press went to the slider, so its drags and release belong to the slider's gesture.
    bool pressReachedSlider = false;

    std::unique_ptr<PopupDisplayComponent> popupDisplay;
    std::unique_ptr<StrataBubbleKnob> valueBubble;
    std::unique_ptr<StrataBubbleEditValueKnob> editValueBubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataKnob)
};

// The pointing popup: a bubble with an arrow towards the knob, deleted 500 ms after release or exit.
class StrataKnob::PopupDisplayComponent : public juce::BubbleComponent, public juce::Timer
{
public:
    explicit PopupDisplayComponent (StrataKnob& knob);

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics& g, int width, int height) override;
    void timerCallback() override;

    StrataKnob& owner;
    juce::Font font;
    juce::String text;
    float opacity;
};

// The rounded value bubble under the knob; fades out when its timer fires.
class StrataKnob::StrataBubbleKnob : public juce::Component, public juce::Timer
{
public:
    explicit StrataBubbleKnob (StrataKnob& knob);
    ~StrataBubbleKnob() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    void fadeOut (int milliseconds);

    juce::ComponentAnimator animator;
    StrataKnob& owner;
    juce::Font font;
    juce::String text;
    float opacity;
};

// The value-entry bubble: Return applies the typed value and keeps it open; Escape and focus loss close it.
class StrataKnob::StrataBubbleEditValueKnob : public juce::Component,
                                              public juce::Timer,
                                              public juce::TextEditor::Listener
{
public:
    explicit StrataBubbleEditValueKnob (StrataKnob& knob);
    ~StrataBubbleEditValueKnob() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    void fadeOut (int milliseconds);

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    StrataKnob& owner;
    juce::TextEditor editor;
    float opacity;
    juce::ComponentAnimator animator;
};

} // namespace strata
