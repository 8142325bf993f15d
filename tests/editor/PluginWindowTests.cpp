// The plug-in window's shell without a display: build order, GPU drawing, tick marks and the rebuild
// after a graphics change.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/services/SettingsStore.h"
#include "support/MessageLoop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Pumps the message loop in 10 ms steps until the condition holds, giving up after 6000 steps,
// about a minute; the final check is returned, so a condition met on the last step still counts.
template <typename Condition> bool pumpUntil (Condition condition)
{
    for (int i = 0; i < 6000 && !condition(); ++i)
        nacre::test::runMessageLoopFor (10);
    return condition();
}

// Writes the VL-AccelerateGUI attribute into the global settings and saves them, or removes it
// when given null, so an editor made afterwards reads that value; a failed ASSERT_NE here ends
// only this helper, not the calling test.
void storeAccelerateGui (const char* value)
{
    strata::SettingsStore store ("NACRE", "Velmora");
    store.loadGlobalSettings (true);
    auto* document = store.globalDocument.get();
    ASSERT_NE (document, nullptr);
    if (value == nullptr)
        document->removeAttribute ("VL-AccelerateGUI");
    else
        document->setAttribute ("VL-AccelerateGUI", value);
    store.saveGlobalSettings();
}

// getInterceptsMouseClicks reports two flags, one for the component and one for its children; a
// component counts as clickable when either is set.
bool takesClicks (juce::Component& component)
{
    bool itself = false, children = false;
    component.getInterceptsMouseClicks (itself, children);
    return itself || children;
}

// The panel art is decoded once for all the processors these tests make.
class PluginWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;
};

// Snapshot of the whole window at scale 1, with children drawn.
juce::Image snapshot (OpalPluginWindow& window)
{
    return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
}

// Average of a square of pixels, so the panel's fine grain does not decide a comparison.
float brightnessAround (const juce::Image& image, int x, int y)
{
    float sum = 0.0f;
    // A 7 by 7 square from -3 to 3 around the point, so 49 pixels; the points passed in lie well
    // inside the image.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            sum += image.getPixelAt (x + dx, y + dy).getBrightness();
    return sum / 49.0f;
}
} // namespace

TEST_F (PluginWindow, BuildsItsShellInOrder)
{
    // With the preference absent the window starts drawing in software, which the isGpuDrawing
    // check below relies on.
    storeAccelerateGui (nullptr);
    OpalProcessor processor;
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 1200, 625));
    EXPECT_TRUE (window.isOpaque());
    EXPECT_EQ (&window.getLookAndFeel(), processor.lookAndFeel.get());
    // Both timers run from construction: the poll at 55 ms and the after-build timer at 1000 ms.
    EXPECT_EQ (window.getTimerInterval (OpalPluginWindow::kPollTimerId), 55);
    EXPECT_EQ (window.getTimerInterval (OpalPluginWindow::kAfterBuildTimerId), 1000);
    EXPECT_FALSE (window.isGpuDrawing());

    // The panel art lies under everything, the texture over what the build added.
    EXPECT_EQ (window.getIndexOfChildComponent (&window.backgroundPicture), 0);
    EXPECT_GT (window.getIndexOfChildComponent (&window.textureOverlay), 0);
    // The overlay starts 45 below the top, and its 580 height reaches the window's 625 bottom,
    // leaving the top bar uncovered.
    EXPECT_EQ (window.textureOverlay.getBounds(), juce::Rectangle<int> (0, 45, 1200, 580));
    EXPECT_EQ (window.textureOverlay.alpha, 0.03f);
    EXPECT_FALSE (takesClicks (window.textureOverlay));
    EXPECT_EQ (window.backgroundPicture.getBounds(), window.getLocalBounds());

    // The about, notifications and loading panels lie over everything, hidden, each the window's size.
    const int children = window.getNumChildComponents();
    // The three panels are checked by index from the end, so at least three children must exist
    // before indexing.
    ASSERT_GE (children, 3);
    EXPECT_EQ (window.getChildComponent (children - 3), &window.aboutPanel);
    EXPECT_EQ (window.getChildComponent (children - 2), &window.notificationsPanel);
    EXPECT_EQ (window.getChildComponent (children - 1), &window.loadingOverlay);
    for (auto* panel : std::initializer_list<juce::Component*>{&window.aboutPanel, &window.notificationsPanel,
                                                               &window.loadingOverlay})
    {
        EXPECT_FALSE (panel->isVisible());
        EXPECT_EQ (panel->getBounds(), window.getLocalBounds());
    }
    EXPECT_TRUE (window.loadingOverlay.isAlwaysOnTop());
    ASSERT_NE (window.keyboard, nullptr);
    EXPECT_EQ (window.keyboard->getOrientation(), juce::KeyboardComponentBase::horizontalKeyboard);

    // The art shows: wooden cheeks left and right, the dark top bar.
    const auto picture = snapshot (window);
    // One point in each cheek; wood passes when red beats blue by more than 20, and at (300, 22)
    // the top bar must stay under 0.15 brightness.
    for (auto point : {juce::Point<int> (18, 400), juce::Point<int> (1181, 300)})
    {
        const auto wood = picture.getPixelAt (point.x, point.y);
        EXPECT_GT (wood.getRed(), wood.getBlue() + 20) << point.toString() << " " << wood.toDisplayString (false);
    }
    EXPECT_LT (picture.getPixelAt (300, 22).getBrightness(), 0.15f);
}

TEST_F (PluginWindow, DrawsOnTheGpuOnlyWhenTheMakerWidePreferenceAsks)
{
    const struct
    {
        const char* stored;
        bool attached;
    } cases[]{{nullptr, false}, {"0", false}, {"junk", false}, {"1", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "absent");
        storeAccelerateGui (c.stored);
        OpalProcessor processor;
        OpalEditor editor (processor);
        auto& window = *editor.getWindow();
        EXPECT_EQ (window.isGpuDrawing(), c.attached);
        // Flips the mode against the preference, then asks for the same mode again to check that
        // the second call changes nothing.
        window.setGpuDrawing (!c.attached);
        EXPECT_EQ (window.isGpuDrawing(), !c.attached);
        window.setGpuDrawing (!c.attached);
        EXPECT_EQ (window.isGpuDrawing(), !c.attached) << "switching on twice keeps one attachment";
    }
    // Removes the preference again so editors made by later tests start without it.
    storeAccelerateGui (nullptr);
}

TEST_F (PluginWindow, TickMarksSitUnderTheirControls)
{
    OpalProcessor processor;
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    juce::Slider knob, slider;
    window.addAndMakeVisible (knob);
    window.addAndMakeVisible (slider);
    knob.setBounds (100, 200, 60, 60);
    slider.setBounds (300, 80, 52, 131);
    // Counts taken after the build and before the extra marks, which the rebuild check at the end
    // compares against.
    const int builtKnobTicks = window.knobIncrements.size(), builtSliderTicks = window.sliderIncrements.size();

    auto* ticks = window.addKnobIncrements (knob);
    ASSERT_NE (ticks, nullptr);
    EXPECT_EQ (ticks->getBounds(), knob.getBounds());
    EXPECT_EQ (ticks->tickCount, 11);
    // The arc runs from -1.25π to 0.25π, a sweep of 1.5π (270 degrees) over 11 marks.
    EXPECT_FLOAT_EQ (ticks->startAngle, -1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (ticks->endAngle, 0.25f * juce::MathConstants<float>::pi);
    // A lower child index paints first, so the marks lie under the knob; the same check follows
    // for the strip.
    EXPECT_GT (window.getIndexOfChildComponent (&knob), window.getIndexOfChildComponent (ticks));

    // Four sliders 52 wide, 2 apart: a strip 225 wide from 5 left of the first.
    window.addSliderIncrements (slider, 4);
    ASSERT_EQ (window.sliderIncrements.size(), builtSliderTicks + 1);
    auto* strip = window.sliderIncrements.getLast();
    // The strip starts one pixel above the slider, at 79, and keeps its 131 height; the four
    // sliders span 4 × 52 + 3 × 2 = 214 of its 225 width.
    EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (295, 79, 225, 131));
    EXPECT_GT (window.getIndexOfChildComponent (&slider), window.getIndexOfChildComponent (strip));
    for (auto* marks : std::initializer_list<juce::Component*>{ticks, strip})
        EXPECT_FALSE (takesClicks (*marks));

    // A rebuild makes the marks again from scratch: the extra ones are gone.
    window.rebuildUI();
    EXPECT_EQ (window.knobIncrements.size(), builtKnobTicks);
    EXPECT_EQ (window.sliderIncrements.size(), builtSliderTicks);
}

TEST_F (PluginWindow, BrightnessChangeRebuildsOnceWithTheFilteredArt)
{
    OpalProcessor processor;
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    // Baseline taken before the change for the brightness comparison.
    const auto before = snapshot (window);

    processor.brightness = 0.3f;
    // Starts a pass over the art; the loading overlay shows at once and runs a 350 ms timer while
    // the pass lasts.
    window.updateGraphics();
    EXPECT_TRUE (window.loadingOverlay.isVisible()) << "the overlay covers the window during the pass";
    EXPECT_EQ (window.loadingOverlay.getTimerInterval(), 350);
    // The rebuild and the stop of the shared data's thread are awaited separately; the 50 ms after
    // them lets any further queued rebuild run, so a second one would show in the count.
    ASSERT_TRUE (pumpUntil ([&] { return window.getRebuildCount() == 1; }));
    ASSERT_TRUE (pumpUntil ([&] { return !processor.sharedData->isThreadRunning(); }));
    nacre::test::runMessageLoopFor (50);
    EXPECT_EQ (window.getRebuildCount(), 1);
    EXPECT_FALSE (window.loadingOverlay.isVisible());
    EXPECT_FALSE (window.loadingOverlay.isTimerRunning());

    const auto after = snapshot (window);
    // With brightness 0.3 the average around (600, 300) must rise by more than 0.1.
    EXPECT_GT (brightnessAround (after, 600, 300), brightnessAround (before, 600, 300) + 0.1f);
    EXPECT_EQ (window.getIndexOfChildComponent (&window.backgroundPicture), 0);
    EXPECT_EQ (window.getTimerInterval (OpalPluginWindow::kAfterBuildTimerId), 1000);

    // Asking for brightness 0 again must start a second pass that completes, bringing the count to
    // 2.
    processor.brightness = 0.0f;
    window.updateGraphics();
    ASSERT_TRUE (pumpUntil ([&] { return window.getRebuildCount() == 2; }));
}

TEST_F (PluginWindow, ClosingTheEditorWhileAnImagePassRunsIsSafe)
{
    OpalProcessor processor;
    for (int round = 0; round < 5; ++round)
    {
        auto editor = std::make_unique<OpalEditor> (processor);
        // Alternating 0.2 and -0.2 makes each round ask for a brightness different from the last.
        processor.brightness = round % 2 == 0 ? 0.2f : -0.2f;
        editor->getWindow()->updateGraphics();
        // The editor is destroyed right after its pass starts, while the shared data's thread may
        // still be running.
        editor.reset();
        // The pass ends with nobody to tell; nothing of the closed window may be touched.
        ASSERT_TRUE (pumpUntil ([&] { return !processor.sharedData->isThreadRunning(); }));
        nacre::test::runMessageLoopFor (20);
    }
    processor.brightness = 0.0f;
    // After five cut-short passes, a new editor on the same processor still reaches its first
    // rebuild.
    OpalEditor editor (processor);
    editor.getWindow()->updateGraphics();
    EXPECT_TRUE (pumpUntil ([&] { return editor.getWindow()->getRebuildCount() == 1; }));
}
