#pragma once

#include <atomic>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace strata
{

// The outline of a fade-in over the first round (width * fadeIn) pixels of a view of the given
// size (y grows downwards); empty when fadeIn <= 0.
juce::Path makeFadeInPath (int width, int height, float fadeIn, float curve, float rangeDb);

// The outline of a fade-out over the last round (width * (1 - fadeOut)) pixels; empty when
// fadeOut >= 1.
juce::Path makeFadeOutPath (int width, int height, float fadeOut, float curve, float rangeDb);

// The zoomable content of FadeAudioThumbnailComponent: a waveform with the fade curves over it.
class InternalFadeAudioThumbnailComponent : public juce::Component, public juce::AsyncUpdater
{
public:
    explicit InternalFadeAudioThumbnailComponent (int samplesPerThumbnailSample);
    ~InternalFadeAudioThumbnailComponent() override;

    void setAudio (const juce::AudioBuffer<float>& source, bool notify, double sampleRate, float gain);
    void paint (juce::Graphics& g) override;
    void handleAsyncUpdate() override { repaint(); }

    juce::AudioThumbnailCache thumbnailCache{5};
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnail thumbnail;
    juce::AudioBuffer<float> audio;
    std::atomic<float> fadeIn{0.0f};
    std::atomic<float> fadeOut{1.0f};
    std::atomic<float> fadeInCurve{0.5f};
    std::atomic<float> fadeOutCurve{0.5f};
    std::atomic<float> rangeDb{80.0f};
    bool showFades = true;
    juce::Colour fadeColour = juce::Colour (0xffbe5a22).darker (0.2f);
};

// A waveform view of an audio buffer with its fade-in and fade-out curves drawn over it,
// zoomable with Ctrl or Alt and the mouse wheel, scrolled horizontally. Message thread only.
class FadeAudioThumbnailComponent : public juce::Component, public juce::Timer
{
public:
    explicit FadeAudioThumbnailComponent (int samplesPerThumbnailSample);
    ~FadeAudioThumbnailComponent() override;

    void setAudio (const juce::AudioBuffer<float>& audio, bool notify, double sampleRate, float gain);
    void clearAudio();
    void setFadeParameters (float fadeIn, float fadeInCurve, float fadeOut, float fadeOutCurve, float rangeDb);

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void resized() override;
    void timerCallback() override;

    // The wheel zoom by deltaY around the view's x coordinate mouseX.
    void zoomAround (float deltaY, float mouseX);

    float getZoom() const noexcept { return zoom.load(); }
    float getViewPosition() const noexcept { return viewPosition.load(); }
    double getTotalLength() const noexcept { return totalLength; }
    void setPlayPosition (double samples) noexcept { playPosition = samples; }
    InternalFadeAudioThumbnailComponent& getInner() noexcept { return *inner; }
    const juce::DrawableRectangle& getPlayMarker() const noexcept { return playMarker; }

private:
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<InternalFadeAudioThumbnailComponent> inner;
    std::atomic<float> zoom{1.0f};
    std::atomic<float> viewPosition{0.0f};
    juce::DrawableRectangle playMarker;
    double playPosition = 1.0e-10;
    double sampleRate = 44100.0;
    double totalLength = 1.0;
};

} // namespace strata
