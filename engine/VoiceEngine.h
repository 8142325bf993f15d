#pragma once

#include "engine/Arpeggiator.h"
#include "engine/Decimator.h"
#include "engine/EngineParameters.h"
#include "engine/HeldNotes.h"
#include "engine/VoiceRender.h"

#include <atomic>
#include <cstdint>

// The polyphonic synthesizer: 32 voices rendered in 16-sample control blocks at an oversampled internal rate,
// summed, high-passed, scaled by the volume and decimated to the host rate. A plain object: all its memory is
// inside it and nothing it does on the audio thread allocates, locks or waits.
//
// Its member functions live in three files by job: VoiceEngine.cpp (construction, parameters and the render
// frame), VoiceEngineNotes.cpp (MIDI, held notes and voice allocation) and VoiceEngineArpeggiator.cpp (what
// passes between the engine and its arpeggiator).
class VoiceEngine
{
public:
    static constexpr int numParameters = numEngineParameters;
    static constexpr int maxVoices = 32;
    static constexpr int blockSize = 16;
    static constexpr int maxOversampling = 8;

    using EnvelopeCoefficients = Envelope::Coefficients;

    VoiceEngine();

    // Host thread, processing stopped.
    void prepare (float sampleRate);

    // Stores a clamped value and applies its side effects at once; indices outside 0..65 are ignored.
    // Audio thread, or any thread while processing is stopped.
    void setParameter (int index, float value) noexcept;

    // Callable from any thread while the audio thread renders: the latest value per index is handed over
    // lock-free and applied through setParameter at the start of the next control block, unless the engine
    // already holds it.
    void setParameterDeferred (int index, float value) noexcept;

    // Applies the values handed over by setParameterDeferred; run by the audio thread before each control block.
    void applyDeferredParameters() noexcept;

    float getParameter (int index) const noexcept
    {
        return (index >= 0 && index < numParameters) ? parameters[index] : 0.0f;
    }
    float getInternalSampleRate() const noexcept { return internalRate; }
    int getOversamplingFactor() const noexcept { return oversampling; }
    int getVoiceCount() const noexcept { return voiceCount; }

    //==============================================================================
    // MIDI, held notes and voice allocation.
    void handleMidi (const uint8_t* message, bool fromInput) noexcept;
    void handleController (const uint8_t* message) noexcept;
    void noteOn (const uint8_t* message) noexcept;
    void noteOff (const uint8_t* message) noexcept;
    void allNotesOff (bool hard) noexcept;
    int chooseVoice (int note, uint64_t excluded) noexcept;
    // Every voice of the note still above its fast damp damps fast with its gate closed; returns how many.
    // ENV2 keeps its stage.
    int chokeNote (int note) noexcept;

    // Whether a voice is rendered. A voice whose sound has died is still rendered for 100 control blocks;
    // the test keeps that countdown.
    bool isSounding (Voice& voice) noexcept;

    // One bit per MIDI key that a rendered voice still sounds; read between blocks on the audio thread.
    void getSoundingNotes (uint64_t (&notes)[2]) noexcept
    {
        notes[0] = notes[1] = 0;
        for (int i = 0; i < voiceCount; ++i)
            if (isSounding (voices[i]))
            {
                const int note = voices[i].note & 127;
                notes[note >> 6] |= uint64_t (1) << (note & 63);
            }
    }

    // Hands the keys the arpeggiator holds to the voices when it is switched off.
    void handOverArpeggiatorNotes() noexcept;

    //==============================================================================
    void renderStereo (float* left, float* right, int numSamples) noexcept;
    void renderMono (float* out, int numSamples) noexcept;

    // Renders a voice's control block in place of the built-in sound path; lets offline tools and tests drive
    // the frame with a known signal. Null in normal use.
    using VoiceRenderOverride = void (*) (VoiceEngine& engine, Voice& voice, float* out, void* context);
    VoiceRenderOverride voiceRenderOverride = nullptr;
    void* voiceRenderContext = nullptr;

    // Fed by the owner each audio block.
    Arpeggiator arpeggiator;
    EngineLfo lfo;

    // Written directly by the owner; the wheels and the velocity flag also by the editor on the
    // message thread (MIDI writes the wheels on the audio thread).
    std::atomic<float> modWheel{0.0f};
    std::atomic<float> pitchBend{0.0f};
    float dcoLfoDepthScale = 0.2f;
    std::atomic<bool> velocityToVcfEnvelope{false};
    float pulseWidthUpperLimit = 0.5f;
    float pulseWidthLowerLimit = 0.04f;

    Voice voices[maxVoices];
    float parameters[numParameters]{};
    uint8_t parameterInts[numParameters]{};
    EnvelopeCoefficients env1, env2;
    DriftTable driftTable;
    VoiceRenderer renderer;

    bool sustainPedal = false;
    int pedalHeldCount = 0;
    float glideSource = 60.0f;
    float lastNote = 60.0f;
    int transposeAmount = 0;
    int captureCounter = 0;
    int capturedNote = -1;
    HeldNotes heldNotes;
    int voiceCount = maxVoices;
    int rotationIndex = 0;
    int lastMonoGroupSize = 0;
    int driftRowIndex = 0;

private:
    // Frame (VoiceEngine.cpp).
    template <typename Writer> void render (int numSamples, Writer&& write) noexcept;
    void renderControlBlock (float* out) noexcept;
    void renderBlock (float* out) noexcept;
    VoiceModulation currentModulation() const noexcept;
    void updateEnvelope (int index) noexcept;
    void updateLfoRate() noexcept;
    void updateHighPass() noexcept;
    void setVoiceCount (int count) noexcept;

    // Notes and allocation (VoiceEngineNotes.cpp).
    // Notes, controllers and pitch bend, by status with the channel bits cleared.
    void dispatchVoiceMessage (uint8_t status, const uint8_t* message) noexcept;
    bool captureTranspose (int status, const uint8_t* message) noexcept;
    void setSustain (bool down) noexcept;
    float noteStartPitch (int note) noexcept;
    bool isCertainlyActive (const Voice& voice) const noexcept;
    void setVelocity (Voice& voice, int velocityByte) noexcept;
    void startVoice (Voice& voice, int note, int velocityByte, float startPitch, float unisonOffset,
                     int driftRow) noexcept;
    void retriggerVoice (Voice& voice, int note, int velocityByte, float startPitch) noexcept;
    void holdBySustain (Voice& voice) noexcept;
    void releaseOrHold (Voice& voice) noexcept;
    void releaseVoicesNotPlaying (int note) noexcept;
    void chokeVoicesFrom (int first) noexcept;
    void polyNoteOn (int note, int velocityByte, float startPitch) noexcept;
    void monoNoteOn (int note, int velocityByte, float startPitch) noexcept;
    void monoNoteOff (int note, int velocityByte) noexcept;
    int monoGroupSize() const noexcept;
    void keepLastKeyPlayingInMono() noexcept;

    // Arpeggiator glue (VoiceEngineArpeggiator.cpp).
    void setArpeggiatorParameter (int index, float value) noexcept;
    void playArpeggiatorEvents() noexcept;

    Decimator decimator;
    float internalRate = 176400.0f;
    int oversampling = 4;
    float oversampledBlock[blockSize * maxOversampling]{};
    float outputBlock[blockSize]{};
    alignas (16) float voiceScratch[blockSize]{};
    int readPosition = blockSize;

    float highPassCoefficient = 0.0015237331f;
    float highPassSetting = 0.0f;
    float highPassState = 0.0f;
    float highPassExponent = 48000.0f / 44100.0f;
    float volumeGain = 0.0f;
    float volumeStep = 64.0f / 176400.0f;
    float previousHighPassed = 0.0f;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);
    std::atomic<float> pendingValues[numParameters];
    std::atomic<uint64_t> pendingMask[2]{};
};
