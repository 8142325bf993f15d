/*
 * Shows the device manager's input level, polled 20 times a second through the level getter taken
 * at construction; the destructor stops the timer before dropping the getter.
 */
#include "strata/services/StrataSimpleDeviceManagerInputLevelMeter.h"

namespace strata
{

StrataSimpleDeviceManagerInputLevelMeter::StrataSimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& m)
    : deviceManager (m)
{
    startTimerHz (20);
    levelGetter = deviceManager.getInputLevelGetter();
}

StrataSimpleDeviceManagerInputLevelMeter::~StrataSimpleDeviceManagerInputLevelMeter()
{
    stopTimer();
    levelGetter = nullptr;
}

void StrataSimpleDeviceManagerInputLevelMeter::timerCallback()
{
    // While hidden, the level resets to 0 without a repaint, so the first shown reading above
    // 0.005 repaints.
    if (!isShowing())
    {
        level = 0.0f;
        return;
    }

    const auto newLevel = (float)levelGetter->getCurrentLevel();

    if (std::abs (level - newLevel) > repaintThreshold)
    {
        level = newLevel;
        repaint();
    }
}

void StrataSimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // The cube root lifts quiet input, so that it shows at all.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float)std::exp (std::log (level) / 3.0));
}

} // namespace strata
