#pragma once

#include "strata/services/SettingsStore.h"

#include <atomic>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

// The processor's MIDI-learn map: at most one controller per parameter and one parameter per
// controller, kept in the product's map file. The audio thread learns controllers and looks
// parameters up without waiting; it never touches the file, which the caller of learn has rewritten
// elsewhere.
class MidiLearnMap
{
public:
    static constexpr int numControllers = 128;

    explicit MidiLearnMap (juce::AudioProcessor* owner);

    // Sizes the per-parameter table to the owner's parameter count, every entry unbound.
    void resetParameterCount (int count);

    // Reads the map file; false when it is missing or holds no document (nothing changes then).
    bool load();
    // The same from a file's text or checked document. Rewrites the file when it bound anything.
    bool loadFromText (const juce::String& text);
    bool loadFromXml (const juce::XmlElement* root);

    // Binds controller to the parameter (a controller outside 0..127 unbinds it) and rewrites the file.
    void assign (int parameterIndex, int controller);
    // Drops the parameter's binding and rewrites the file.
    void remove (int parameterIndex);
    // The parameter the next controller message binds to; null or a parameter not in the list clears it.
    void setLearnTarget (const juce::AudioProcessorParameter* parameter);
    // Rewrites the map file from the tables; a write failure leaves the tables as they are.
    void save();

    // Audio thread: binds the pending learn target, if any, to this controller number without
    // writing the file. True when a binding changed.
    bool learn (int controller) noexcept;
    // Audio thread: the parameter index bound to a controller number, -1 for none.
    int parameterOf (int controller) const noexcept;

    juce::AudioProcessor* processor = nullptr;
    strata::SettingsStore settings;
    // Raised by every binding change; lowered by the editor once its controls show the bindings.
    std::atomic<bool> changed{false};
    std::vector<std::atomic<int>> controllerByParameter;
    std::atomic<int> parameterByController[numControllers];
    std::atomic<int> pendingLearnParameter{-1};
    // Message thread: called whenever setLearnTarget leaves a target pending.
    std::function<void()> onLearnTargetSet;

private:
    // Held while the two tables change together. The message thread waits for it; the audio thread
    // only tries it and otherwise leaves the learn target for the next controller message.
    juce::SpinLock tablesLock;

    bool bind (int parameterIndex, int controller) noexcept;
    // Clears the tables and binds what the document names; true when it bound anything.
    bool bindAll (const juce::XmlElement& root);
    juce::String attributeName (int parameterIndex) const;
};
