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

namespace
{
// The parameters whose changes reach the engine on their own, without the full push; bit i of the
// pending mask stands for entry i.
const char* const immediateParameterNames[] = {
    "Arpeggiator Enable",
    "Arpeggiator Mode",
    "Arpeggiator Range",
    "Arpeggiator Bar Reset",
    "Arpeggiator Velocity",
    "Arpeggiator Note Order",
    "Arpeggiator Sync",
    "Arpeggiator Rate",
    "Hold",
    "LFO Trigger Mode",
    "Voices",
    "Octave",
    "Monophonic",
    "Legato",
    "Unison Amount",
    "Unison Fat",
    "Age",
};

enum ImmediateBit : uint32_t
{
    arpEnableBit = 1u << 0,
    arpModeBit = 1u << 1,
    arpRangeBit = 1u << 2,
    arpBarResetBit = 1u << 3,
    arpVelocityBit = 1u << 4,
    arpNoteOrderBit = 1u << 5,
    arpSyncBit = 1u << 6,
    arpRateBit = 1u << 7,
    holdBit = 1u << 8,
    lfoTriggerModeBit = 1u << 9,
    voicesBit = 1u << 10,
    octaveBit = 1u << 11,
    monophonicBit = 1u << 12,
    legatoBit = 1u << 13,
    unisonAmountBit = 1u << 14,
    unisonFatBit = 1u << 15,
    ageBit = 1u << 16,
};
} // namespace

void OpalProcessor::parameterChanged (const juce::String& name, float)
{
    // Calls made while the parameters are being created are ignored; Bypass is made last.
    if (bypass == nullptr)
        return;

    // The engine is not called from here: this may be a host or editor thread while the audio thread
    // renders. The audio thread pushes the marked parameters before its next render.
    for (uint32_t i = 0; i < (uint32_t)std::size (immediateParameterNames); ++i)
        if (name == immediateParameterNames[i])
        {
            pendingImmediateParameters.fetch_or (1u << i);
            return;
        }

    parametersDirty.store (true);
    std::atomic_thread_fence (std::memory_order_seq_cst);
}

void OpalProcessor::pushImmediateParameters() noexcept
{
    const uint32_t pending = pendingImmediateParameters.exchange (0);
    if (pending == 0 || bypass == nullptr)
        return;

    if (pending & arpEnableBit)
        pushEngineValue (2, on (arpeggiatorEnable));

    if (pending & arpModeBit)
    {
        switch (arpeggiatorMode->getIndex())
        {
        case 0:
            pushEngineValue (3, 3.0f);
            break;
        case 1:
            pushEngineValue (3, 0.0f);
            break;
        case 2:
            pushEngineValue (3, 1.0f);
            break;
        case 3:
            pushEngineValue (3, 2.0f);
            break;
        default:
            break;
        }
    }

    if (pending & arpRangeBit)
        pushEngineValue (4, (float)arpeggiatorRange->getIndex());
    if (pending & arpBarResetBit)
        pushEngineValue (55, 3.0f - (float)arpeggiatorBarReset->getIndex());
    if (pending & arpVelocityBit)
        pushEngineValue (56, off (arpeggiatorVelocity));
    if (pending & arpNoteOrderBit)
        pushEngineValue (57, 2.0f - (float)arpeggiatorNoteOrder->getIndex());

    if (pending & (arpSyncBit | arpRateBit))
    {
        if (on (arpeggiatorSync) > 0.0f)
        {
            pushEngineValue (58, 2.0f);
            pushEngineValue (59, 23.0f * arpeggiatorRate->getValue());
        }
        else
        {
            pushEngineValue (58, 0.0f);
            pushEngineValue (5, 10.0f * arpeggiatorRate->getValue());
        }
    }

    if (pending & holdBit)
        pushEngineValue (1, on (hold));

    if (pending & lfoTriggerModeBit)
    {
        switch (lfoTriggerMode->getIndex())
        {
        case 0:
            pushEngineValue (8, 2.0f);
            break;
        case 1:
            pushEngineValue (8, 0.0f);
            break;
        case 2:
            pushEngineValue (8, 1.0f);
            break;
        default:
            break;
        }
    }

    if (pending & voicesBit)
        pushEngineValue (62, (float)voices->getIndex() + 6.0f);
    if (pending & octaveBit)
        pushEngineValue (36, (float)octave->getIndex());
    if (pending & monophonicBit)
        pushEngineValue (42, on (monophonic));
    if (pending & legatoBit)
        pushEngineValue (61, off (legato));
    if (pending & unisonAmountBit)
        pushEngineValue (43, (float)unisonAmount->getIndex());
    if (pending & unisonFatBit)
        pushEngineValue (44, 10.0f * unisonFat->getValue());

    if (pending & ageBit)
    {
        const float v = age->getValue();
        pushEngineValue (48, 10.0f * v);
        engine.driftSpread = 0.5f - 0.020000011f * v;
        engine.driftRate = 0.04f - 0.01f * v;
    }
}
