#pragma once

#include "strata/dsp/BufferUtils.h"
#include "strata/services/SettingsStore.h"

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <mutex>

// The framework's processor base: fixed host answers, the bypass operation and the state every
// processor of the framework shares. The most-derived class constructs the virtual JUCE base and
// so chooses the buses.
class StrataProcessor : public virtual juce::AudioProcessor
{
public:
    StrataProcessor();
    ~StrataProcessor() override = default;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // The one program is the instance's current sound; hosts list it by this name.
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }

    // Restores a host state blob; false when the blob was refused and nothing changed. Format wrappers
    // that can report a refused state to the host call this instead of setStateInformation.
    virtual bool restoreState (const void* data, int sizeInBytes) = 0;

    // Switching the bypass on also asks for all notes off, so no note hangs when it ends.
    virtual void setBypassed (bool shouldBeBypassed) noexcept
    {
        if (shouldBeBypassed && !bypassed)
            allNotesOffRequested = true;
        bypassed = shouldBeBypassed;
    }

    // The current preset's path: the editor writes it on the message thread, the host reads it with
    // the state on a thread of its own, so both go through the lock.
    juce::String getCurrentPresetPath() const
    {
        const juce::SpinLock::ScopedLockType hold (presetPathLock);
        return currentPresetPath;
    }
    void setCurrentPresetPath (const juce::String& path)
    {
        const juce::SpinLock::ScopedLockType hold (presetPathLock);
        currentPresetPath = path;
    }

    // The locked parameters: their names (as getName (50) gives them), and the same names joined by
    // "|" as the host state keeps them. The window's lock menu and state loads replace them while the
    // host may save the state on a thread of its own, so they are reached only through these, under a
    // lock; the audio thread never reads them.
    juce::StringArray getLockedParameterNames() const;
    juce::String getParameterLockText() const;
    bool isParameterLocked (const juce::String& name) const;
    // Each replaces the names and the text together.
    void setLockedParameterNames (const juce::StringArray& names);
    // Split at every "|"; an empty piece between two bars is kept as an empty name.
    void setParameterLockText (const juce::String& text);

    bool bypassed = false;
    double windowSize = 1.0;
    float brightness = 0.0f;
    float contrast = 0.0f;
    // Written by the editor's options, read by the audio thread.
    std::atomic<int> midiChannel{-1};
    // Raised by the editor, taken by the audio thread.
    std::atomic<bool> allNotesOffRequested{false};
    bool runningStandalone = false;
    double currentSampleRate = 44100.0;
    int maximumBlockSize = 256;
    juce::AudioBuffer<float> internalBuffer;
    std::atomic<bool> parametersDirty{false};
    std::atomic<bool> softClip{true};
    int editorPollInterval = 55;
    bool leftHandedMouse = false;
    bool accelerateGui = false;
    strata::SettingsStore settings;
    strata::BufferUtils bufferUtils;

private:
    mutable juce::SpinLock presetPathLock;
    juce::String currentPresetPath;

    mutable std::mutex lockListGuard;
    juce::StringArray lockedParameterNames;
    juce::String parameterLockText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataProcessor)
};
