#pragma once

#include <atomic>
#include <functional>
#include <juce_audio_utils/juce_audio_utils.h>

namespace strata
{

// The on-screen piano keyboard: JUCE's keyboard behaviour (mouse, computer keys, note display) on
// the processor's keyboard state, with the product's drawing and a black line along its top edge.
class StrataMidiKeyboardComponent : public juce::KeyboardComponentBase,
                                    private juce::MidiKeyboardState::Listener,
                                    private juce::AsyncUpdater
{
public:
    enum ColourIds
    {
        whiteNoteColourId = 0x1005000,
        blackNoteColourId = 0x1005001,
        keySeparatorLineColourId = 0x1005002,
        mouseOverKeyOverlayColourId = 0x1005003,
        keyDownOverlayColourId = 0x1005004,
        textLabelColourId = 0x1005005,
        shadowColourId = 0x1005006
    };

    StrataMidiKeyboardComponent (juce::MidiKeyboardState& state, Orientation orientation);
    ~StrataMidiKeyboardComponent() override;

    void setVelocity (float velocity, bool useMousePositionForVelocity);
    // 1..16; a change first releases every note this keyboard holds.
    void setMidiChannel (int midiChannelNumber);
    int getMidiChannel() const noexcept { return midiChannel; }
    void setMidiChannelsToDisplay (int midiChannelMask);
    void clearKeyMappings();
    void setKeyPressForNote (const juce::KeyPress& key, int midiNoteOffsetFromC);
    void removeKeyPressForNote (int midiNoteOffsetFromC);
    void setKeyPressBaseOctave (int newOctaveNumber);
    int getKeyPressBaseOctave() const noexcept { return keyMappingOctave; }

    // The note a mapped computer key plays, or -1.
    int getNoteForKeyPress (const juce::KeyPress& key) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    // Releases the notes held by computer keys: their key-up events go elsewhere once focus has gone.
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    void visibilityChanged() override;
    void colourChanged() override;

    void drawKeyboardBackground (juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawWhiteKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawBlackKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonPressed,
                           bool movesOctavesUp) override;

    virtual void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                bool isOver, juce::Colour lineColour, juce::Colour textColour);
    virtual void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                bool isOver, juce::Colour noteFillColour);
    virtual bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent& e);
    virtual bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& e);
    virtual void mouseUpOnKey (int midiNoteNumber, const juce::MouseEvent& e);
    virtual juce::String getWhiteNoteText (int midiNoteNumber);

    // Whether a computer key is down; the desktop's key state unless replaced.
    std::function<bool (const juce::KeyPress&)> isComputerKeyDown = [] (const juce::KeyPress& key)
    { return key.isCurrentlyDown(); };

    static constexpr const char* computerKeys = "awsedftgyhujkolp;";
    static constexpr juce::uint32 keyDownColour = 0xffffa500;

private:
    // The one-pixel black line along the top edge.
    struct BlackLine : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff000000)); }
    };

    // A change of the state asks for one redraw of the keys that changed; changes that arrive together
    // are drawn together, and nothing runs while the state stands still.
    void handleAsyncUpdate() override;
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override { noteStateChanged(); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override { noteStateChanged(); }
    void noteStateChanged();

    void releaseComputerKeys();
    void resetAnyKeysInUse();
    void updateNoteUnderMouse (const juce::MouseEvent& e, bool isDown);
    void repaintNote (int midiNoteNumber);

    juce::MidiKeyboardState& state;
    int midiChannel = 1;
    int midiInChannelMask = 0xffff;
    int keyMappingOctave = 6;
    float velocity = 1.0f;
    bool useMousePositionForVelocity = true;
    juce::Array<int> mouseOverNotes, mouseDownNotes;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    juce::BigInteger keysPressed, keysCurrentlyDrawnDown;
    std::atomic<bool> noPendingUpdates{true};
    BlackLine topLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataMidiKeyboardComponent)
};

} // namespace strata
