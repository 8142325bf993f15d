/*
 * Scatters faint white one-pixel dots, alpha times the area in number, from a fixed seed.
 */
#include "editor/widgets/TextureOverlay.h"

void TextureOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);

    const int w = getWidth(), h = getHeight();
    const int dots = (int)((float)(w * h) * alpha);
    if (dots <= 0)
        return;

    // A fixed seed gives the same dots at each repaint; 100 by 23 at 0.03 gives 69 dots.
    juce::Random random (0xa11ce5ed);
    for (int i = 0; i < dots; ++i)
    {
        const int x = random.nextInt (w);
        const int y = random.nextInt (h);
        // Each dot's alpha lies between 0.01 and 0.04.
        const float dotAlpha = random.nextFloat() * 0.03f + 0.01f;
        g.setColour (juce::Colours::white.withAlpha (dotAlpha));
        g.fillRect (x, y, 1, 1);
    }
}
