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
