// The user's preferences that outlive a project, read once while the processor is made.
#include "core/OpalProcessor.h"

#include <cmath>

namespace
{
// A stored double that is not a number gives the default; a number is limited to the range.
double limitedOrDefault (double value, double low, double high, double fallback) noexcept
{
    if (!std::isfinite (value))
        return fallback;
    return juce::jlimit (low, high, value);
}
} // namespace

void OpalProcessor::loadGlobalSettings()
{
    settings.loadGlobalSettings (true);
    leftHandedMouse = settings.getGlobalBool ("VL-LHMouse", false);
    accelerateGui = settings.getGlobalBool ("VL-AccelerateGUI", false);

    settings.loadProductSettings (true);
    windowSize = limitedOrDefault (settings.getProductDouble ("WindowSize", 1.0), 0.5, 2.0, 1.0);

    // A channel outside 1..16 would let no note through in a stand-alone run.
    const int channel = settings.getProductInt ("MIDIchannel", -1);
    midiChannel = channel == -1 || (channel >= 1 && channel <= 16) ? channel : -1;

    gainBoost = settings.getProductInt ("GainBoost", 0);
    softClip = settings.getProductBool ("SoftClip", false);

    // The options menu offers 0 to 6; far larger multipliers would only bury the sound in hiss.
    const int noise = settings.getProductInt ("BackgroundNoise", 1);
    backgroundNoise = noise >= 0 && noise <= maximumBackgroundNoise ? noise : 1;

    lfoTriggerMomentary = settings.getProductBool ("LfoTriggerMomentary", false);
    velocityToVcfEnvelope = settings.getProductBool ("VelocityToVCFEnvelope", false);
    engine.velocityToVcfEnvelope = velocityToVcfEnvelope;

    brightness = (float)limitedOrDefault (settings.getProductDouble ("Brightness", 0.0), -0.5, 0.5, 0.0);
    contrast = (float)limitedOrDefault (settings.getProductDouble ("Contrast", 0.0), -0.5, 0.5, 0.0);

    if (sharedData != nullptr && (brightness != 0.0f || contrast != 0.0f))
        sharedData->update (brightness, contrast);
}
