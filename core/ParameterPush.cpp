// Moves the host parameters' values to where the sound is made: the engine's numbered parameters,
// the chorus, the drive stage, the effect modules and the bypass state.
#include "core/OpalProcessor.h"

#include <cmath>

namespace
{
float on (const strata::StrataParameterBool* p) noexcept
{
    return p->value.load() >= 0.5f ? 1.0f : 0.0f;
}

float off (const strata::StrataParameterBool* p) noexcept
{
    return 1.0f - on (p);
}
} // namespace

void OpalProcessor::pushEngineValue (int index, float value) noexcept
{
    engine.setParameter (index, clampEngineParameter (index, value));
}

void OpalProcessor::updateEngineParameters()
{
    if (bypass == nullptr)
        return;

    engine.dcoLfoDepthScale = dcoLfoExtended->value.load() >= 0.5f ? 1.2f : 0.2f;
    pushEngineValue (9, 10.0f * dcoLfo->getValue());
    pushEngineValue (10, 10.0f * dcoPwm->getValue());

    switch (dcoModulation->getIndex())
    {
    case 0:
        pushEngineValue (11, 3.0f);
        break;
    case 1:
        pushEngineValue (11, 0.0f);
        break;
    case 2:
        pushEngineValue (11, 1.0f);
        break;
    case 3:
        pushEngineValue (11, 2.0f);
        break;
    default:
        break;
    }

    pushEngineValue (12, on (dcoPulse));
    pushEngineValue (13, on (dcoSaw));
    pushEngineValue (14, on (dcoSuboscillator));
    pushEngineValue (15, 10.0f * dcoSuboscillatorVolume->getValue());
    pushEngineValue (41, (float)dcoSuboscillatorOctave->getIndex());
    pushEngineValue (16, 10.0f * dcoNoise->getValue());
    pushEngineValue (17, 3.0f * highpass->getValue());
    pushEngineValue (18, 10.0f * vcfFrequency->getValue());
    pushEngineValue (19, 10.0f * vcfResonance->getValue());
    pushEngineValue (20, off (vcfEnvelopeMode));
    pushEngineValue (21, 10.0f * vcfEnvelope->getValue());
    pushEngineValue (47, on (vcfEnvelopeSource));
    pushEngineValue (22, 10.0f * vcfLfo->getValue());
    pushEngineValue (23, 10.0f * vcfKeyboardTracking->getValue());
    pushEngineValue (45, 10.0f * velocity->getValue());
    pushEngineValue (46, 10.0f * vcfVelocity->getValue());
    pushEngineValue (7, 10.0f * lfoDelay->getValue());
    pushEngineValue (39, (float)lfoWave->getIndex());

    if (on (lfoSync) > 0.0f)
    {
        pushEngineValue (37, 1.0f);
        pushEngineValue (38, 23.0f * lfoRate->getValue());
    }
    else
    {
        pushEngineValue (37, 0.0f);
        pushEngineValue (6, 10.0f * lfoRate->getValue());
    }

    pushEngineValue (24, off (vcaMode));
    pushEngineValue (25, 10.0f * vcaLevel->getValue());
    pushEngineValue (26, 10.0f * env1Attack->getValue());
    pushEngineValue (27, 10.0f * env1Decay->getValue());
    pushEngineValue (28, 10.0f * env1Sustain->getValue());
    pushEngineValue (29, 10.0f * env1Release->getValue());
    pushEngineValue (49, 10.0f * env2Attack->getValue());
    pushEngineValue (50, 10.0f * env2Decay->getValue());
    pushEngineValue (51, 10.0f * env2Sustain->getValue());
    pushEngineValue (52, 10.0f * env2Release->getValue());
    pushEngineValue (53, on (glideLegato));
    pushEngineValue (54, 10.0f * glide->getValue());
    pushEngineValue (40, on (lfoTrigger));
    pushEngineValue (33, 10.0f * bendDco->getValue());
    pushEngineValue (34, 10.0f * bendVcf->getValue());
    pushEngineValue (63, 10.0f * modDco->getValue());
    pushEngineValue (64, 10.0f * modVcf->getValue());
    pushEngineValue (35, 10.0f * volume->getValue());
    pushEngineValue (65, 10.0f * tune->getValue());

    const bool chorusOne = on (chorusI) > 0.0f;
    const bool chorusTwo = on (chorusII) > 0.0f;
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
    chorus.setModel (on (chorusModel) > 0.0f);

    const float amount = driveAmount->getValue();
    drive.driveRamp.setTarget (amount * amount);
    drive.tone.setCutoff (std::exp (2.3025846f * driveTone->getValue() + 6.2146082f));

    echo.setRate (echoRate->getValue(), on (echoSync) > 0.0f);
    echo.setFeedback (echoFeedback->getValue());
    echo.setEnabled (on (echoEnable) > 0.0f);
    spring.setPreDelay (springPreDelay->getValue());
    spring.setTone (springTone->getValue());
    phaser.setFeedback (phaserFeedback->getValue());
    phaser.setRate (phaserRate->value.load());

    setBypassed (on (bypass) == 0.0f);
}

void OpalProcessor::deferEngineValue (int index, float value) noexcept
{
    engine.setParameterDeferred (index, clampEngineParameter (index, value));
}

void OpalProcessor::parameterChanged (const juce::String& name, float)
{
    // Calls made while the parameters are being created are ignored; Bypass is made last.
    if (bypass == nullptr)
        return;

    // This may be a host or editor thread while the audio thread renders, so the engine values go
    // through the engine's deferred hand-over, applied at its next control block.
    if (name == "Arpeggiator Enable")
        deferEngineValue (2, on (arpeggiatorEnable));
    else if (name == "Arpeggiator Mode")
    {
        switch (arpeggiatorMode->getIndex())
        {
        case 0:
            deferEngineValue (3, 3.0f);
            break;
        case 1:
            deferEngineValue (3, 0.0f);
            break;
        case 2:
            deferEngineValue (3, 1.0f);
            break;
        case 3:
            deferEngineValue (3, 2.0f);
            break;
        default:
            break;
        }
    }
    else if (name == "Arpeggiator Range")
        deferEngineValue (4, (float)arpeggiatorRange->getIndex());
    else if (name == "Arpeggiator Bar Reset")
        deferEngineValue (55, 3.0f - (float)arpeggiatorBarReset->getIndex());
    else if (name == "Arpeggiator Velocity")
        deferEngineValue (56, off (arpeggiatorVelocity));
    else if (name == "Arpeggiator Note Order")
        deferEngineValue (57, 2.0f - (float)arpeggiatorNoteOrder->getIndex());
    else if (name == "Arpeggiator Sync" || name == "Arpeggiator Rate")
    {
        if (on (arpeggiatorSync) > 0.0f)
        {
            deferEngineValue (58, 2.0f);
            deferEngineValue (59, 23.0f * arpeggiatorRate->getValue());
        }
        else
        {
            deferEngineValue (58, 0.0f);
            deferEngineValue (5, 10.0f * arpeggiatorRate->getValue());
        }
    }
    else if (name == "Hold")
        deferEngineValue (1, on (hold));
    else if (name == "LFO Trigger Mode")
    {
        switch (lfoTriggerMode->getIndex())
        {
        case 0:
            deferEngineValue (8, 2.0f);
            break;
        case 1:
            deferEngineValue (8, 0.0f);
            break;
        case 2:
            deferEngineValue (8, 1.0f);
            break;
        default:
            break;
        }
    }
    else if (name == "Voices")
        deferEngineValue (62, (float)voices->getIndex() + 6.0f);
    else if (name == "Octave")
        deferEngineValue (36, (float)octave->getIndex());
    else if (name == "Monophonic")
        deferEngineValue (42, on (monophonic));
    else if (name == "Legato")
        deferEngineValue (61, off (legato));
    else if (name == "Unison Amount")
        deferEngineValue (43, (float)unisonAmount->getIndex());
    else if (name == "Unison Fat")
        deferEngineValue (44, 10.0f * unisonFat->getValue());
    else if (name == "Age")
    {
        deferEngineValue (48, 10.0f * age->getValue());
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
