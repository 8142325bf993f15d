#include "strata/gui/SharedData.h"

#include "core/ProductInfo.h"

SharedData::SharedData() : juce::Thread (juce::String (nacre::pluginName) + "GraphicUpdate")
{
    updateImages();
}

SharedData::~SharedData()
{
    stopThread (4000);
}

void SharedData::setBrightnessContrast (float newBrightness, float newContrast, std::function<void()> completion)
{
    brightness = newBrightness;
    contrast = newContrast;
    onUpdated = std::move (completion);

    if (onUpdated)
        startThread();
    else
        updateImages();
}

void SharedData::run()
{
    updateImages();
    if (onUpdated)
        onUpdated();
}

void SharedData::updateImages()
{
}

std::shared_ptr<SharedData> SharedData::getInstance()
{
    // The holder lives for the whole time the module is loaded.
    static juce::SpinLock lock;
    static std::weak_ptr<SharedData> current;

    const juce::SpinLock::ScopedLockType guard (lock);

    if (auto existing = current.lock())
        return existing;

    // If the control block cannot be allocated, the unique_ptr destroys the new cache.
    auto fresh = std::unique_ptr<SharedData> (new SharedData());
    std::shared_ptr<SharedData> shared (std::move (fresh));
    current = shared;
    return shared;
}
