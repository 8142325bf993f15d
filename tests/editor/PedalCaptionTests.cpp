// The FX page as drawn, at scale 1 and 2: every pedal caption reads on the surface behind it.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"

#include <cmath>
#include <gtest/gtest.h>

using panel::LabelGroup;

namespace
{
// WCAG 2 relative luminance of an sRGB colour and the contrast ratio of two luminances.
double relativeLuminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

double contrastRatio (double a, double b)
{
    return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
}

// The pixels behind one caption's ink, as luminances.
struct CaptionSurface
{
    int inkPixels = 0;
    double darkest = 1.0, lightest = 0.0;

    void add (double luminance)
    {
        ++inkPixels;
        darkest = std::min (darkest, luminance);
        lightest = std::max (lightest, luminance);
    }
    // Against the caption's own colour: the pixel closest to it in luminance decides, and pixels on
    // both sides of it count as none at all.
    double lowestContrast (double ink) const
    {
        if (darkest <= ink && ink <= lightest)
            return 1.0;
        return std::min (contrastRatio (ink, darkest), contrastRatio (ink, lightest));
    }
    // Between its lightest and darkest pixel: the edge of a plate or foreign print shows here.
    double spread() const { return contrastRatio (darkest, lightest); }
};

class PedalCaptions : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;

    OpalProcessor processor;
};
} // namespace

// A caption's ink is what changes when the pedal captions are hidden; the pixels there with the
// captions hidden are its surface. Each caption keeps at least 3:1 against every one of them, and
// the surface is one plain face (no edge of a plate or other print runs under a caption).
TEST_F (PedalCaptions, EveryCaptionReadsOnThePlainSurfaceBehindItAtScalesOneAndTwo)
{
    for (const char* enable : {"Drive Enable", "Echo Enable", "Spring Enable", "Phaser Enable"})
        panel::findParameter (processor, enable)->setValueNotifyingHost (1.0f);
    processor.page = 2;
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    const LabelGroup pedals[] = {LabelGroup::drivePedal, LabelGroup::echoPedal, LabelGroup::springPedal,
                                 LabelGroup::phaserPedal};
    juce::Array<juce::Label*> captions;
    for (auto group : pedals)
        for (auto* label : window.getLabelGroup (group))
            captions.add (label);
    ASSERT_EQ (captions.size(), 12);

    for (int scale : {1, 2})
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        editor.setSize (OpalEditor::kLogicalWidth * scale, OpalEditor::kLogicalHeight * scale);
        ASSERT_TRUE (window.routingWindow.isVisible()) << "the FX page is shown";
        const auto area = editor.getLocalArea (&window.routingWindow, window.routingWindow.getLocalBounds());
        const auto shown = editor.createComponentSnapshot (area, true, 1.0f);
        for (auto* label : captions)
            label->setVisible (false);
        const auto bare = editor.createComponentSnapshot (area, true, 1.0f);
        for (auto* label : captions)
            label->setVisible (true);

        // Each ink pixel belongs to the caption whose box holds it, the nearest centre first where boxes overlap.
        std::vector<juce::Rectangle<float>> boxes;
        for (auto* label : captions)
            boxes.push_back (editor.getLocalArea (label, label->getLocalBounds().toFloat()) -
                             area.getPosition().toFloat());
        std::vector<CaptionSurface> surfaces ((size_t)captions.size());
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
            {
                if (shown.getPixelAt (x, y) == bare.getPixelAt (x, y))
                    continue;
                const juce::Point<float> centre (x + 0.5f, y + 0.5f);
                int owner = -1;
                for (int i = 0; i < (int)boxes.size(); ++i)
                    if (boxes[(size_t)i].contains (centre) &&
                        (owner < 0 || boxes[(size_t)i].getCentre().getDistanceFrom (centre) <
                                          boxes[(size_t)owner].getCentre().getDistanceFrom (centre)))
                        owner = i;
                ASSERT_GE (owner, 0) << "ink outside every caption at " << x << ", " << y;
                surfaces[(size_t)owner].add (relativeLuminance (bare.getPixelAt (x, y)));
            }

        for (int i = 0; i < captions.size(); ++i)
        {
            const auto& surface = surfaces[(size_t)i];
            SCOPED_TRACE (captions[i]->getParentComponent()->getName() + " " + captions[i]->getText());
            EXPECT_GT (surface.inkPixels, 20 * scale * scale);
            EXPECT_GE (surface.lowestContrast (relativeLuminance (captions[i]->findColour (juce::Label::textColourId))),
                       3.0);
            EXPECT_LT (surface.spread(), 1.5);
        }
    }
}
