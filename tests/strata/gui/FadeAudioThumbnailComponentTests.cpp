/*
 * Checks three things about the fade thumbnail view: the fade-in and fade-out outline paths built
 * from shares of the width, wheel zoom with its clamps and view position, and how loaded audio is
 * scaled, painted and marked. Each test builds its own view, sets a size, then reads back geometry
 * or paints into an offscreen image.
 */
#include "strata/gui/FadeAudioThumbnailComponent.h"

#include <gtest/gtest.h>

using strata::FadeAudioThumbnailComponent;

TEST (FadeView, PathsFollowTheFadeCurves)
{
    // A fade share of 0 for the fade-in, or 1 for the fade-out, leaves no width to cover, so both
    // paths are empty.
    EXPECT_TRUE (strata::makeFadeInPath (200, 100, 0.0f, 0.5f, 80.0f).isEmpty());
    EXPECT_TRUE (strata::makeFadeOutPath (200, 100, 1.0f, 0.5f, 80.0f).isEmpty());

    // A fade-in over a quarter of the width rises from the bottom edge to the top at x = n - 1.
    const auto in = strata::makeFadeInPath (200, 100, 0.25f, 0.5f, 80.0f);
    const auto inBounds = in.getBounds();
    EXPECT_FLOAT_EQ (inBounds.getX(), 0.0f);
    // The right edge is 0.25 × 200 − 1 = 49.
    EXPECT_FLOAT_EQ (inBounds.getRight(), 49.0f);
    EXPECT_FLOAT_EQ (inBounds.getY(), 0.0f);
    EXPECT_FLOAT_EQ (inBounds.getBottom(), 101.0f);

    const auto out = strata::makeFadeOutPath (200, 100, 0.75f, 0.5f, 80.0f);
    const auto outBounds = out.getBounds();
    EXPECT_FLOAT_EQ (outBounds.getRight(), 200.0f);
    // The fade-out begins at 0.75 × 200 + 1 = 151 and runs to the right edge.
    EXPECT_FLOAT_EQ (outBounds.getX(), 151.0f);
    EXPECT_FLOAT_EQ (outBounds.getY(), 0.0f);
}

TEST (FadeView, WheelZoomStaysWithinItsLimits)
{
    FadeAudioThumbnailComponent view (64);
    view.setSize (400, 120);
    EXPECT_EQ (view.getZoom(), 1.0f);

    // The inner component grows with the zoom: 400 × 10 = 4000 wide. The view position is a share
    // of that width: 0.5 − 200 / 4000 = 0.45.
    view.zoomAround (10.0f, 200.0f); // x10
    EXPECT_NEAR (view.getZoom(), 10.0f, 1.0e-3f);
    EXPECT_EQ (view.getInner().getWidth(), 4000);
    // The point under the mouse stays put: it was at 200 of 400, it is at 2000 of 4000.
    EXPECT_NEAR (view.getViewPosition(), 0.5f - 200.0f / 4000.0f, 1.0e-4f);

    for (int i = 0; i < 10; ++i)
        view.zoomAround (10.0f, 100.0f);
    // Ten more ×10 steps would pass the cap, so the zoom stops at 2000.
    EXPECT_EQ (view.getZoom(), 2000.0f);

    view.zoomAround (-100.0f, 100.0f);
    // A large negative step clamps at the lower limit of 1, and the view returns to the start.
    EXPECT_EQ (view.getZoom(), 1.0f);
    EXPECT_EQ (view.getViewPosition(), 0.0f);
}

TEST (FadeView, ShowsAudioAndFades)
{
    FadeAudioThumbnailComponent view (16);
    view.setSize (300, 80);
    view.clearAudio();
    EXPECT_EQ (view.getTotalLength(), 500.0);

    juce::AudioBuffer<float> audio (2, 3000);
    for (int i = 0; i < 3000; ++i)
        audio.setSample (0, i, std::sin (i * 0.05f)), audio.setSample (1, i, 0.5f);
    view.setAudio (audio, true, 48000.0, 0.5f);
    EXPECT_EQ (view.getTotalLength(), 3000.0);
    // The last argument scales the samples: channel 1 holds 0.5 and reads back 0.25.
    EXPECT_FLOAT_EQ (view.getInner().audio.getSample (1, 10), 0.25f);

    view.setFadeParameters (0.3f, 0.5f, 0.7f, 0.5f, 80.0f);
    juce::Image image (juce::Image::ARGB, 300, 80, true);
    {
        juce::Graphics g (image);
        // The fade-in top is at 0.3 × 300 − 1 = 89, the same rule as the path test.
        view.getInner().paint (g);
    }
    // The fade-in curve reaches the top edge near x = 89.
    bool curveNearTop = false;
    for (int x = 80; x < 95; ++x)
    {
        const auto pixel = image.getPixelAt (x, 1);
        curveNearTop = curveNearTop || (pixel.getAlpha() > 0 && pixel.getRed() > pixel.getBlue()); // orange
    }
    EXPECT_TRUE (curveNearTop);

    view.setPlayPosition (1500.0);
    // Calling the timer directly moves the marker without waiting for the timer. Position 1500 of
    // 3000 samples is x = 150 of 300, and the marker's left edge sits 0.75 before it.
    view.timerCallback();
    EXPECT_NEAR (view.getPlayMarker().getRectangle().topLeft.x, 150.0f - 0.75f, 1.0e-3f);

    // Fewer than two samples clear the waveform.
    view.setAudio (juce::AudioBuffer<float> (1, 1), false, 44100.0, 1.0f);
    EXPECT_EQ (view.getInner().thumbnail.getTotalLength(), 0.0);
}
