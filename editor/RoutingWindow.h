#pragma once

#include "editor/widgets/SelectorTriangle.h"

#include <array>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class OpalProcessor;

// The FX page's four effect pedals side by side, in the order the audio thread runs the effects.
// Dragging a pedal sideways moves the pedals in between out of its way; on release the new order
// goes to the processor, which uses it from its next block. A pedal whose effect is off is veiled.
class RoutingWindow : public juce::Component, public juce::ChangeBroadcaster, public juce::ActionBroadcaster
{
public:
    static constexpr int numModules = 4;
    static constexpr int slotWidth = 230;
    static constexpr int moduleHeight = 152;
    static constexpr int restY = 5;
    static constexpr int dragTimerMs = 30;
    static constexpr int shiftAnimationMs = 90;

    class Module;

    explicit RoutingWindow (OpalProcessor& processor);
    ~RoutingWindow() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}

    // Every pedal jumps to the slot of the processor's order; nothing is written back.
    void layoutFromProcessorOrder();
    // Follows a changed processor order with an animation, unless a pedal is held.
    void syncFromProcessor (int durationMs);
    // Reads whether each effect is on; a pedal whose state changed repaints.
    void updateModuleStates();
    // Veils each pedal exactly while its effect is off.
    void updateVeils();

    // Glides the pedals that are not held into their slots; with commit the order goes to the processor.
    void animateModulesToSlots (bool commit, int durationMs);
    // Moves the pedals between the held pedal's last slot and its new one by one slot.
    void shiftModules (Module* dragged, bool commit);

    // The slot under a pedal whose left edge is at x.
    static int slotAt (int x);
    // Where a pedal rests in a slot.
    static juce::Rectangle<int> restBounds (int slot);

    Module& getModule (int id) { return *moduleObjects[(size_t)id]; }
    // The effect id at each slot, as the pedals stand on screen.
    const int* getOrder() const noexcept { return moduleOrder; }
    bool isAnyModuleDragging() const;

    juce::Array<Module*> modules;
    Indicator indicator;

private:
    void rebuildOrder();
    void readProcessorOrder (int (&order)[numModules]) const;
    void takeSlotsFromProcessor();

    OpalProcessor* processor;
    std::array<std::unique_ptr<Module>, numModules> moduleObjects;
    int moduleOrder[numModules]{0, 1, 2, 3};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingWindow)
};

// One pedal: its picture, the effect's own controls (added by the editor window) and its veil.
class RoutingWindow::Module : public juce::Component, private juce::Timer
{
public:
    // The dark veil over a pedal whose effect is off; it lets the mouse through.
    class DisabledLayer : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    Module (RoutingWindow& owner, int id, const juce::String& name, const juce::Image& picture,
            juce::AudioProcessorParameter* enableParameter);
    ~Module() override;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    const int id;
    const juce::String name;
    int slot;
    int previousSlot;
    bool dragging = false;
    juce::ImageComponent pedalImage;
    DisabledLayer disabledLayer;
    juce::ComponentAnimator animator;
    juce::AudioProcessorParameter* const enableParameter;
    bool effectOn = false;

private:
    void timerCallback() override;

    RoutingWindow& owner;
    juce::ComponentDragger dragger;
    // Only a press without ctrl starts a drag; the drag is then followed to its release, ctrl or not.
    bool pressStartedDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Module)
};
