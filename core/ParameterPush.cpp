// Moves the host parameters' values to where the sound is made: the engine's numbered parameters,
// the chorus, the drive stage, the effect modules and the bypass state.
#include "core/OpalProcessor.h"

#include <cmath>
#include <optional>

using namespace EngineParameter;

namespace
{
float on (const strata::StrataParameterBool* p) noexcept
{
    return p->isOn() ? 1.0f : 0.0f;
}

float off (const strata::StrataParameterBool* p) noexcept
{
    return 1.0f - on (p);
}

float tenTimes (const strata::StrataParameterFloat* p) noexcept
{
    return 10.0f * p->getValue();
}

// The engine value of each item of a choice, in the host's item order.
constexpr float dcoModulationValues[]{3.0f, 0.0f, 1.0f, 2.0f};   // ENV2, ENV1, MANUAL, LFO
constexpr float arpeggiatorModeValues[]{3.0f, 0.0f, 1.0f, 2.0f}; // RANDOM, DOWN, UP & DOWN, UP
constexpr float lfoTriggerModeValues[]{2.0f, 0.0f, 1.0f};        // MOD WHEEL, MANUAL, AUTO
// The host lists the sine first and the engine the triangle; the other shapes share their places.
constexpr float lfoWaveValues[]{EngineLfo::sine,  EngineLfo::triangle, EngineLfo::square,
                                EngineLfo::sawUp, EngineLfo::sawDown,  EngineLfo::sampleAndHold};

template <size_t size>
std::optional<float> engineValueOf (const strata::StrataParameterChoice* choice, const float (&values)[size]) noexcept
{
    const int index = choice->getIndex();
    if (index < 0 || index >= (int)size)
        return std::nullopt;
    return values[index];
}
} // namespace

bool OpalProcessor::pushEngineValue (EngineParameter::Index index, float value, bool evenIfUnchanged) noexcept
{
    // Some engine values restart something whenever they are set (the LFO trigger restarts the LFO's
    // delay and fade), so a value the engine already holds is not sent again.
    const float clamped = clampEngineParameter (index, value);
    if (!evenIfUnchanged && clamped == engine.getParameter (index))
        return false;
    engine.setParameter (index, clamped);
    return true;
}

void OpalProcessor::updateEngineParameters()
{
    if (bypass == nullptr)
        return;

    engine.dcoLfoDepthScale = dcoLfoExtended->isOn() ? 1.2f : 0.2f;
    pushEngineValue (DCOLFO, tenTimes (dcoLfo));
    pushEngineValue (DCOPWM, tenTimes (dcoPwm));
    if (const auto value = engineValueOf (dcoModulation, dcoModulationValues))
        pushEngineValue (DCOMOD, *value);
    pushEngineValue (DCOPULSE, on (dcoPulse));
    pushEngineValue (DCOSAW, on (dcoSaw));
    pushEngineValue (DCOSUB, on (dcoSuboscillator));
    pushEngineValue (DCOSUBVOL, tenTimes (dcoSuboscillatorVolume));
    pushEngineValue (SUBDIV, (float)dcoSuboscillatorOctave->getIndex());
    pushEngineValue (DCONOISE, tenTimes (dcoNoise));
    pushEngineValue (HPF, 3.0f * highpass->getValue());
    pushEngineValue (VCFFREQ, tenTimes (vcfFrequency));
    pushEngineValue (VCFRES, tenTimes (vcfResonance));
    pushEngineValue (VCFMODE, off (vcfEnvelopeMode));
    pushEngineValue (VCFENV, tenTimes (vcfEnvelope));
    pushEngineValue (VCFENVSEL, on (vcfEnvelopeSource));
    pushEngineValue (VCFLFO, tenTimes (vcfLfo));
    pushEngineValue (VCFKYBD, tenTimes (vcfKeyboardTracking));
    pushEngineValue (VEL2VOL, tenTimes (velocity));
    pushEngineValue (VEL2CUT, tenTimes (vcfVelocity));
    pushEngineValue (LFODELAY, tenTimes (lfoDelay));
    if (const auto value = engineValueOf (lfoWave, lfoWaveValues))
        pushEngineValue (LFOSHAPE, *value);

    // What the rate means follows the sync switch, so a change of the switch sends the rate again.
    const bool lfoSynced = lfoSync->isOn();
    const bool lfoSyncSwitched = pushEngineValue (LFOSYNC, lfoSynced ? 1.0f : 0.0f);
    if (lfoSynced)
        pushEngineValue (LFOSTEP, 23.0f * lfoRate->getValue(), lfoSyncSwitched);
    else
        pushEngineValue (LFORATE, tenTimes (lfoRate), lfoSyncSwitched);

    pushEngineValue (VCAMODE, off (vcaMode));
    pushEngineValue (VCALEVEL, tenTimes (vcaLevel));
    pushEngineValue (ENVA, tenTimes (env1Attack));
    pushEngineValue (ENVD, tenTimes (env1Decay));
    pushEngineValue (ENVS, tenTimes (env1Sustain));
    pushEngineValue (ENVR, tenTimes (env1Release));
    pushEngineValue (ENV2A, tenTimes (env2Attack));
    pushEngineValue (ENV2D, tenTimes (env2Decay));
    pushEngineValue (ENV2S, tenTimes (env2Sustain));
    pushEngineValue (ENV2R, tenTimes (env2Release));
    pushEngineValue (GLIDEMODE, on (glideLegato));
    pushEngineValue (GLIDERATE, tenTimes (glide));
    pushEngineValue (LFOTRIG, on (lfoTrigger));
    pushEngineValue (BENDDCO, tenTimes (bendDco));
    pushEngineValue (BENDVCF, tenTimes (bendVcf));
    pushEngineValue (MODDCO, tenTimes (modDco));
    pushEngineValue (MODVCF, tenTimes (modVcf));
    pushEngineValue (VOLUME, tenTimes (volume));
    pushEngineValue (TUNE, tenTimes (tune));

    const bool chorusOne = chorusI->isOn();
    const bool chorusTwo = chorusII->isOn();
    if (chorusOne || chorusTwo)
    {
        chorus.setMode (chorusOne && chorusTwo ? 2 : (chorusOne ? 0 : 1));
        chorusGainRamp.setTarget (0.5f);
    }
    else
    {
        chorusGainRamp.setTarget (0.0f);
    }

    const float noise = chorusNoise->getValue();
    chorus.setNoiseLevel (0.25f * noise * noise * noise);
    chorus.setRate (chorusRate->getValue());
    chorus.setModel (chorusModel->isOn());

    const float amount = driveAmount->getValue();
    drive.driveRamp.setTarget (amount * amount);
    drive.tone.setCutoff (std::exp (2.3025846f * driveTone->getValue() + 6.2146082f));

    echo.setRate (echoRate->getValue(), echoSync->isOn());
    echo.setFeedback (echoFeedback->getValue());
    echo.setEnabled (echoEnable->isOn());
    spring.setPreDelay (springPreDelay->getValue());
    spring.setTone (springTone->getValue());
    phaser.setFeedback (phaserFeedback->getValue());
    phaser.setRate (phaserRate->value.load());

    setBypassed (!bypass->isOn());
}

void OpalProcessor::deferEngineValue (EngineParameter::Index index, float value) noexcept
{
    engine.setParameterDeferred (index, clampEngineParameter (index, value));
}

void OpalProcessor::parameterChanged (const juce::String& name, float)
{
    parameterChanges.fetch_add (1, std::memory_order_release);

    // Calls made while the parameters are being created are ignored; Bypass is made last.
    if (bypass == nullptr)
        return;

    // This may be a host or editor thread while the audio thread renders, so the engine values go
    // through the engine's deferred hand-over, applied at its next control block.
    if (name == "Arpeggiator Enable")
        deferEngineValue (ARPON, on (arpeggiatorEnable));
    else if (name == "Arpeggiator Mode")
    {
        if (const auto value = engineValueOf (arpeggiatorMode, arpeggiatorModeValues))
            deferEngineValue (ARPMODE, *value);
    }
    else if (name == "Arpeggiator Range")
        deferEngineValue (ARPRANGE, (float)arpeggiatorRange->getIndex());
    else if (name == "Arpeggiator Bar Reset")
        deferEngineValue (ARPRESET, 3.0f - (float)arpeggiatorBarReset->getIndex());
    else if (name == "Arpeggiator Velocity")
        deferEngineValue (ARPVELMODE, off (arpeggiatorVelocity));
    else if (name == "Arpeggiator Note Order")
        deferEngineValue (ARPORDER, 2.0f - (float)arpeggiatorNoteOrder->getIndex());
    else if (name == "Arpeggiator Sync" || name == "Arpeggiator Rate")
    {
        if (arpeggiatorSync->isOn())
        {
            deferEngineValue (ARPSYNC, 2.0f);
            deferEngineValue (ARPSTEP, 23.0f * arpeggiatorRate->getValue());
        }
        else
        {
            deferEngineValue (ARPSYNC, 0.0f);
            deferEngineValue (ARPRATE, 10.0f * arpeggiatorRate->getValue());
        }
    }
    else if (name == "Hold")
        deferEngineValue (HOLD, on (hold));
    else if (name == "LFO Trigger Mode")
    {
        if (const auto value = engineValueOf (lfoTriggerMode, lfoTriggerModeValues))
            deferEngineValue (LFOMODE, *value);
    }
    else if (name == "Voices")
        deferEngineValue (POLY, (float)voices->getIndex() + 6.0f);
    else if (name == "Octave")
        deferEngineValue (OCTAVE, (float)octave->getIndex());
    else if (name == "Monophonic")
        deferEngineValue (MODE, on (monophonic));
    else if (name == "Legato")
        deferEngineValue (TRIGOFF, off (legato));
    else if (name == "Unison Amount")
        deferEngineValue (UNISON, (float)unisonAmount->getIndex());
    else if (name == "Unison Fat")
        deferEngineValue (FATNESS, 10.0f * unisonFat->getValue());
    else if (name == "Age")
    {
        deferEngineValue (AGE, 10.0f * age->getValue());
        // The engine's pulse-width limits are plain fields that it reads while rendering.
        ageLimitsPending.store (true);
    }
    else
    {
        parametersDirty.store (true);
        std::atomic_thread_fence (std::memory_order_seq_cst);
    }
}

void OpalProcessor::applyPendingAgeLimits() noexcept
{
    if (!ageLimitsPending.exchange (false) || age == nullptr)
        return;

    const float v = age->getValue();
    engine.pulseWidthUpperLimit = 0.5f - 0.020000011f * v;
    engine.pulseWidthLowerLimit = 0.04f - 0.01f * v;
}
