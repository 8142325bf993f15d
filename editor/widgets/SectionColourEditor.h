#pragma once

#include <functional>
#include <juce_gui_extra/juce_gui_extra.h>
#include <memory>

// The small colour picker a section box opens in a call-out box: every change previews at once,
// "Apply" keeps the colour, "Cancel" or any other way of closing puts the earlier one back.
class SectionColourEditor : public juce::Component, public juce::ChangeListener, public juce::Button::Listener
{
public:
    using ColourCallback = std::function<void (juce::Colour)>;

    static std::unique_ptr<SectionColourEditor> create (juce::Colour initial, ColourCallback liveChange,
                                                        ColourCallback apply, std::function<void()> cancel);

    ~SectionColourEditor() override;

    void lookAndFeelChanged() override;
    // Made before it has a parent, the editor takes its colours again once it is placed.
    void parentHierarchyChanged() override { lookAndFeelChanged(); }
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

    // The look and feel's bubble colour, opaque; light grey when it has none.
    juce::Colour getBackgroundColour() const;

    juce::ColourSelector selector{juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop |
                                      juce::ColourSelector::editableColour | juce::ColourSelector::showColourspace,
                                  4, 7};
    juce::TextButton applyButton{"Apply"}, cancelButton{"Cancel"};
    ColourCallback onLiveChange, onApply;
    std::function<void()> onCancel;
    juce::Colour currentColour;
    bool applied = false;

    static constexpr int width = 360, height = 240;

private:
    SectionColourEditor() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionColourEditor)
};
