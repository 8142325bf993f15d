#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The module-wide GUI image cache, shared by every processor and editor of the module.
class SharedData : public juce::Thread
{
public:
    static constexpr int numImages = 40;

    SharedData();
    ~SharedData() override;

    void setBrightnessContrast (float newBrightness, float newContrast, std::function<void()> completion);

    // The module-wide instance: shared while anyone holds it, rebuilt once everyone has let go.
    static std::shared_ptr<SharedData> getInstance();

    juce::Image images[numImages];
    float brightness = 0.0f;
    float contrast = 0.0f;

private:
    void run() override;
    void updateImages();

    std::function<void()> onUpdated;
};
