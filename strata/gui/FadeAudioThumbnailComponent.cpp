/*
 * Draws a waveform with fade curves in two layers. The inner component copies the buffer, builds
 * its thumbnail and paints the curves from atomic fade settings. The outer component places it in
 * a horizontally scrolling viewport, sizes it to zoom times its own width, and moves a play marker
 * over it on each timer tick. Zoom is kept as a factor and view position as a fraction of the
 * inner width, so resized can rebuild the layout from those two values alone.
 */
#include "strata/gui/FadeAudioThumbnailComponent.h"

#include "strata/dsp/FadeParameters.h"

#include <cmath>

namespace strata
{

namespace
{
// The gains g(1) .. g(n) of a fade of n steps, for drawing.
std::vector<float> fadeGains (int n, float curve, float rangeDb)
{
    std::vector<float> gains ((size_t)std::max (0, n));
    const FadeCurve fade (n, curve, rangeDb);
    double g = 0.0;
    for (auto& v : gains)
    {
        // Each step is g = g * r + k, starting from 0; silentUntilEnd keeps every step at 0.
        g = fade.silentUntilEnd ? 0.0 : g * fade.r + fade.k;
        v = (float)g;
    }
    // The last step is forced to full gain so the curve always reaches the top; with n = 1 the
    // single point is 1.
    if (!gains.empty())
        gains.back() = 1.0f;
    return gains;
}
} // namespace

juce::Path makeFadeInPath (int width, int height, float fadeIn, float curve, float rangeDb)
{
    juce::Path path;
    // Also empty for NaN, which fails the comparison.
    if (!(fadeIn > 0.0f))
        return path;

    path.startNewSubPath (0.0f, (float)height + 1.0f);
    // Example: width 200 and fadeIn 0.25 give n = 50 points at x 0 to 49; a fadeIn above 1 is held
    // to 1.
    const int n = juce::roundToInt ((float)width * std::min (fadeIn, 1.0f));
    const auto gains = fadeGains (n, curve, rangeDb);
    for (int i = 0; i < n; ++i)
        path.lineTo ((float)i, (float)(height + 2) * (1.0f - gains[(size_t)i]));
    return path;
}

juce::Path makeFadeOutPath (int width, int height, float fadeOut, float curve, float rangeDb)
{
    juce::Path path;
    if (!(fadeOut < 1.0f))
        return path;

    path.startNewSubPath ((float)width, (float)height + 1.0f);
    // Example: width 200 and fadeOut 0.75 give n = 50 points, with x running from 200 down to 151.
    const int n = juce::roundToInt ((float)width * (1.0f - std::max (fadeOut, 0.0f)));
    const auto gains = fadeGains (n, curve, rangeDb);
    for (int i = 0; i < n; ++i)
        path.lineTo ((float)(width - i), (float)(height + 2) * (1.0f - gains[(size_t)i]));
    return path;
}

//==============================================================================
InternalFadeAudioThumbnailComponent::InternalFadeAudioThumbnailComponent (int samplesPerThumbnailSample)
    : thumbnail (std::max (1, samplesPerThumbnailSample), formatManager, thumbnailCache)
{
}

InternalFadeAudioThumbnailComponent::~InternalFadeAudioThumbnailComponent()
{
    // Drops a queued repaint so that handleAsyncUpdate cannot run on a destroyed component.
    cancelPendingUpdate();
}

void InternalFadeAudioThumbnailComponent::setAudio (const juce::AudioBuffer<float>& source, bool notify,
                                                    double sampleRate, float gain)
{
    // The gain is applied to a private copy, leaving the caller's buffer untouched.
    audio.makeCopyOf (source);
    audio.applyGain (gain);

    // With fewer than two samples or no channels, the thumbnail is emptied and paint draws no
    // waveform.
    if (audio.getNumSamples() < 2 || audio.getNumChannels() < 1)
    {
        thumbnail.clear();
        return;
    }

    // A zero or negative rate falls back to 44100 Hz so the thumbnail length stays positive.
    thumbnail.reset (audio.getNumChannels(), sampleRate > 0.0 ? sampleRate : 44100.0, audio.getNumSamples());
    thumbnail.addBlock (0, audio, 0, audio.getNumSamples());
    if (notify)
        triggerAsyncUpdate();
}

void InternalFadeAudioThumbnailComponent::paint (juce::Graphics& g)
{
    if (thumbnail.getTotalLength() > 0.0)
    {
        auto area = getLocalBounds().reduced (1);
        area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
        g.setColour (juce::Colour (0xff828486));
        thumbnail.drawChannels (g, area, 0.0, thumbnail.getTotalLength(), 1.0f);
    }

    if (showFades)
    {
        const int w = getWidth(), h = getHeight() - 2;
        const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
        g.setColour (fadeColour);
        g.strokePath (makeFadeInPath (w, h, fadeIn.load(), fadeInCurve.load(), rangeDb.load()), stroke);
        g.strokePath (makeFadeOutPath (w, h, fadeOut.load(), fadeOutCurve.load(), rangeDb.load()), stroke);
    }
}

//==============================================================================
FadeAudioThumbnailComponent::FadeAudioThumbnailComponent (int samplesPerThumbnailSample)
    : viewport (std::make_unique<juce::Viewport>()),
      inner (std::make_unique<InternalFadeAudioThumbnailComponent> (samplesPerThumbnailSample))
{
    viewport->setScrollBarsShown (false, true);
    viewport->setScrollBarThickness (8);
    viewport->getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                                  juce::Colour (0xffabb9c4).withAlpha (0.35f));
    // The viewport does not own inner; the unique_ptr does, and the destructor detaches it before
    // it is deleted.
    viewport->setViewedComponent (inner.get(), false);
    playMarker.setFill (juce::Colours::white.withAlpha (0.65f));
    addAndMakeVisible (*viewport);
    addAndMakeVisible (playMarker);
}

FadeAudioThumbnailComponent::~FadeAudioThumbnailComponent()
{
    stopTimer();
    viewport->setViewedComponent (nullptr, false);
}

void FadeAudioThumbnailComponent::setAudio (const juce::AudioBuffer<float>& audio, bool notify, double rate, float gain)
{
    inner->setAudio (audio, notify, rate, gain);
    sampleRate = rate;
    totalLength = audio.getNumSamples();
}

void FadeAudioThumbnailComponent::clearAudio()
{
    // 500 silent samples give a drawable flat line instead of an empty thumbnail, and totalLength
    // matches them.
    juce::AudioBuffer<float> silence (1, 500);
    silence.clear();
    inner->setAudio (silence, true, 44100.0, 1.0f);
    sampleRate = 44100.0;
    totalLength = 500.0;
}

void FadeAudioThumbnailComponent::setFadeParameters (float fadeIn, float fadeInCurve, float fadeOut, float fadeOutCurve,
                                                     float rangeDb)
{
    inner->fadeIn.store (fadeIn);
    inner->fadeInCurve.store (fadeInCurve);
    inner->fadeOut.store (fadeOut);
    inner->fadeOutCurve.store (fadeOutCurve);
    inner->rangeDb.store (rangeDb);
    inner->repaint();
}

void FadeAudioThumbnailComponent::resized()
{
    const auto bounds = getLocalBounds();
    // Example: zoom 4 at width 300 makes inner 1200 wide; a viewPosition of 0.25 then scrolls to x
    // 300.
    inner->setBounds (bounds.getX(), bounds.getY(), std::max (0, juce::roundToInt (zoom.load() * bounds.getWidth())),
                      bounds.getHeight());
    viewport->setBounds (bounds);
    viewport->setViewPosition (juce::roundToInt (viewPosition.load() * (float)inner->getWidth()), 0);
}

void FadeAudioThumbnailComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (event.mods.isCtrlDown() || event.mods.isAltDown())
        zoomAround (wheel.deltaY, event.getEventRelativeTo (this).position.x);
}

void FadeAudioThumbnailComponent::zoomAround (float deltaY, float mouseX)
{
    if (!std::isfinite (deltaY))
        return;

    // Each wheel unit multiplies zoom by 10^0.1, about 1.26; a NaN result or one below 1 resets to
    // the unzoomed view.
    const float newZoom = std::pow (10.0f, std::log10 (zoom.load()) + 0.1f * deltaY);
    // The widths are read before resized, so innerWidth is the width at the old zoom, which the
    // view position refers to.
    const float innerWidth = (float)inner->getWidth();
    const float viewportWidth = (float)viewport->getWidth();

    if (!(newZoom >= 1.0f))
    {
        zoom.store (1.0f);
        viewPosition.store (0.0f);
    }
    else
    {
        zoom.store (std::min (newZoom, 2000.0f));
        if (zoom.load() == 1.0f)
            viewPosition.store (0.0f);
        else if (innerWidth > 0.0f && viewportWidth > 0.0f)
            // Keeps the point under the mouse where it is.
            viewPosition.store (juce::jlimit (0.0f, 1.0f,
                                              ((float)viewport->getViewPositionX() + mouseX) / innerWidth -
                                                  mouseX / (zoom.load() * viewportWidth)));
    }
    resized();
}

void FadeAudioThumbnailComponent::timerCallback()
{
    // No marker update happens until a positive position is set.
    if (!(playPosition > 0.0))
        return;

    // x is inner's left edge, which the viewport shifts while scrolling, plus the played fraction
    // of its width, less 0.75 to centre the 1.5-pixel bar.
    const float px =
        totalLength <= 0.0 ? -0.75f : (float)(inner->getX() + inner->getWidth() * playPosition / totalLength) - 0.75f;
    // The corners are top-left, top-right and bottom-left, spanning y from 1 to height - 2.
    playMarker.setRectangle (
        juce::Parallelogram<float> ({px, 1.0f}, {px + 1.5f, 1.0f}, {px, (float)getHeight() - 2.0f}));
}

} // namespace strata
