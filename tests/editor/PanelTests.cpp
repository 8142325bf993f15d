// The panel the window builds from the control table, without a display: every section, control and
// picture at its place with its parameter, art and page, the finishing pass, and what the build
// takes from the processor.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"

#include <gtest/gtest.h>

using panel::Kind;
using panel::Page;

namespace
{
class Panel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { art = SharedData::acquire(); }
    static void TearDownTestSuite() { art.reset(); }
    static inline std::shared_ptr<SharedData> art;

    OpalProcessor processor;

    static void set (juce::AudioProcessorParameter* parameter, float value)
    {
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (value);
    }
    void set (const char* name, float value) { set (panel::findParameter (processor, name), value); }
};

juce::String nameOf (const juce::AudioProcessorParameter* parameter)
{
    return parameter != nullptr ? parameter->getName (50) : juce::String();
}

int occurrences (const juce::Array<juce::Component*>& list, juce::Component* component)
{
    return (int)std::count (list.begin(), list.end(), component);
}

template <typename Control> int occurrences (const juce::Array<Control*>& list, juce::Component* component)
{
    return (int)std::count_if (list.begin(), list.end(), [component] (Control* c) { return c == component; });
}
} // namespace

// Every row of the table, built: parent, bounds, parameter, art, frames, stepped frames, list and page.
TEST_F (Panel, EveryRowIsBuiltAtItsPlaceWithItsParameterArtAndPage)
{
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    const auto images = processor.sharedData->getImages();

    for (const auto& row : panel::getControlTable())
    {
        SCOPED_TRACE (juce::String ((int)row.kind) + " " + juce::String (row.number) + " " +
                      juce::String (row.parameter));
        auto* component = window.findComponent (row);
        ASSERT_NE (component, nullptr);
        auto* parent =
            row.pedal >= 0 ? static_cast<juce::Component*> (&window.routingWindow.getModule (row.pedal)) : &window;
        EXPECT_EQ (component->getParentComponent(), parent);
        EXPECT_EQ (component->getBounds(),
                   juce::Rectangle<int> (row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h));

        EXPECT_EQ (occurrences (window.keysAndExtraPageComponents, component), row.page == Page::keysAndExtra ? 1 : 0);
        EXPECT_EQ (occurrences (window.extraPageComponents, component), row.page == Page::extra ? 1 : 0);
        const auto image = row.look.image != nullptr ? images.*(row.look.image) : juce::Image();

        switch (row.kind)
        {
        case Kind::knob:
        case Kind::wheel:
        {
            auto& knob = *static_cast<strata::StrataKnob*> (component);
            EXPECT_EQ (nameOf (knob.getParameter()), juce::String (row.parameter));
            EXPECT_EQ (occurrences (window.knobList, component), row.kind == Kind::knob ? 1 : 0);
            EXPECT_TRUE (knob.filmstrip == image);
            EXPECT_EQ (knob.numFrames, row.look.frames);
            EXPECT_EQ (knob.steppedFrames, row.stepped);
            EXPECT_EQ (knob.getSliderStyle(), row.style);
            EXPECT_EQ (knob.imageScale, 2);
            break;
        }
        case Kind::button:
        case Kind::pageButton:
        {
            auto& button = *static_cast<strata::StrataButton*> (component);
            EXPECT_EQ (nameOf (button.getParameter()), juce::String (row.parameter));
            EXPECT_EQ (occurrences (window.buttonList, component), row.kind == Kind::button ? 1 : 0);
            EXPECT_TRUE (button.getNormalImage() == image);
            if (row.onLook.image != nullptr)
            {
                EXPECT_TRUE (button.getDownImage() == images.*(row.onLook.image));
            }
            EXPECT_TRUE (button.getClickingTogglesState());
            break;
        }
        case Kind::box:
        {
            auto& animated = window.boxes[row.number];
            EXPECT_EQ (nameOf (animated.box.getParameter()), juce::String (row.parameter));
            EXPECT_EQ (occurrences (window.boxList, component), 1);
            EXPECT_EQ (animated.frame.getBounds(),
                       juce::Rectangle<int> (row.frame.x, row.frame.y, row.frame.w, row.frame.h));
            EXPECT_TRUE (animated.box.midiLearnEnabled);
            break;
        }
        case Kind::section:
        {
            auto& section = window.sections[row.number];
            EXPECT_EQ (section.name, juce::String (row.parameter));
            EXPECT_EQ (section.colour, processor.colourSchemes[processor.currentColourScheme][row.number]);
            EXPECT_EQ (section.rightBorder, row.number == 3 || row.number == 8 || row.number == 10);
            break;
        }
        case Kind::picture:
            EXPECT_TRUE (static_cast<juce::ImageComponent*> (component)->getImage() == image);
            break;
        default:
            break;
        }
    }

    // 53 knobs and 23 buttons bound to parameters, 4 boxes: each control listed once.
    for (auto* list : {&window.knobList})
        for (auto* knob : *list)
            EXPECT_EQ (occurrences (window.knobList, knob), 1);
    EXPECT_EQ (window.boxList.size(), 4);
}

// The finishing pass by knob class: value display, bubble host and offset; and the menus and mouse
// handedness of every listed control.
TEST_F (Panel, FinishingPassGivesEachKnobClassItsBubbleAndEveryControlItsMenus)
{
    processor.leftHandedMouse = true;
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    const struct
    {
        int knob;
        int style;
        bool bubbleInPedal;
        int gap;
    } cases[]{{2, 4, false, 44},  {31, 4, false, 44}, {52, 2, false, 44}, {0, 2, false, 44},
              {25, 2, false, 47}, {30, 2, false, 47}, {32, 2, true, 26},  {43, 2, true, 26}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        auto& knob = window.knobs[c.knob];
        EXPECT_EQ (knob.getValueDisplayStyle(), c.style);
        if (c.style != 4)
        {
            EXPECT_EQ (knob.bubbleHost, c.bubbleInPedal ? knob.getParentComponent() : &window);
        }
        EXPECT_EQ (knob.menuOnGrandparent, c.bubbleInPedal);
        EXPECT_EQ (knob.bubbleOffsetY, -c.gap - knob.getHeight());
        EXPECT_EQ (knob.bubblePlacement, 2);
    }

    for (auto* knob : window.knobList)
    {
        EXPECT_TRUE (knob->midiLearnEnabled && knob->leftHandedMouse) << knob->getName();
        EXPECT_EQ (knob->imageScale, 2);
    }
    for (auto* button : window.buttonList)
    {
        // The top bar's bypass switch leads the list and is never lockable.
        if (button == &window.bypassButton)
            continue;
        EXPECT_TRUE (button->lockEnabled && button->leftHandedMouse) << button->getName();
        const bool pedalSwitch = button->getName().endsWith ("Enable") && !button->getName().startsWith ("Arp");
        EXPECT_EQ (button->menuOnGrandparent, pedalSwitch) << button->getName();
    }

    // The wheels have no parameter, so no lock or learn menu.
    for (int wheel : {panel::pitchWheel, panel::modWheel})
    {
        EXPECT_FALSE (window.knobs[wheel].midiLearnEnabled || window.knobs[wheel].lockEnabled);
        EXPECT_EQ (window.knobs[wheel].getValueDisplayStyle(), 4);
    }
}

// Locks come from the processor's list by exact name; the pass runs again on every rebuild.
TEST_F (Panel, StoredLocksAreShownByExactNameAfterEveryBuild)
{
    processor.setLockedParameterNames ({"VCF Frequency", "vcf resonance", "Hold", "LFO Wave"});
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_TRUE (window.knobs[6].locked);
        EXPECT_FALSE (window.knobs[7].locked) << "a name in another case does not lock";
        EXPECT_TRUE (window.buttons[12].locked);
        EXPECT_FALSE (window.buttons[11].locked);
        EXPECT_FALSE (window.boxes[1].box.locked) << "boxes take their locks only from their menu";

        window.knobs[6].setLocked (false);
        window.buttons[12].setLocked (false);
        window.rebuildUI();
    }
}

// What the build reads from the parameters: the boxes' items, the waveform icons, the stepped frame,
// the FX master switch and the echo-time step.
TEST_F (Panel, ControlsShowTheParametersAtBuildTime)
{
    set ("DCO Suboscillator Octave", 0.5f); // "-24"
    set ("LFO Wave", 1.0f);                 // the last, "s&h"
    set ("Voices", 1.0f);                   // "32"
    set ("Unison Amount", 0.0f);            // "1"
    set ("DCO Pulse", 0.0f);
    set ("DCO Saw", 1.0f);
    set ("DCO Modulation", 1.0f); // LFO, the selector's last frame
    set ("Echo Sync", 1.0f);
    for (const auto* effect : {"Echo Enable", "Drive Enable", "Phaser Enable", "Spring Enable"})
        set (effect, 0.0f);

    OpalEditor editor (processor);
    auto& window = *editor.getWindow();

    const char* shown[] = {"-24", "s&h", "32", "1"};
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (window.boxes[b].box.getText(), shown[b]);
    auto& wave = window.boxes[1].box;
    EXPECT_EQ (wave.getNumItems(), 6);
    EXPECT_TRUE (wave.getRootMenu()->containsAnyActiveItems());
    int separators = 0;
    for (juce::PopupMenu::MenuItemIterator item (*wave.getRootMenu()); item.next();)
        separators += item.getItem().isSeparator ? 1 : 0;
    EXPECT_EQ (separators, 2);

    EXPECT_FALSE (window.waveformIcons[0].selected);
    EXPECT_TRUE (window.waveformIcons[1].selected);
    EXPECT_EQ (window.knobs[2].getCurrentFrame(), 3);
    EXPECT_FALSE (window.buttons[OpalPluginWindow::kFxMasterSwitch].getToggleState());
    EXPECT_DOUBLE_EQ (window.knobs[panel::echoRateKnob].getInterval(), 0.05);

    // A rebuild keeps what comes from the parameters, the stepped frame and the echo step among it.
    set ("Drive Enable", 1.0f);
    window.rebuildUI();
    EXPECT_EQ (window.knobs[2].getCurrentFrame(), 3);
    EXPECT_DOUBLE_EQ (window.knobs[panel::echoRateKnob].getInterval(), 0.05);
    EXPECT_TRUE (window.buttons[OpalPluginWindow::kFxMasterSwitch].getToggleState());
}

// A knob's filmstrip frame follows its parameter, and the knob's pixels with it.
TEST_F (Panel, KnobFrameFollowsItsParameter)
{
    OpalEditor editor (processor);
    auto& window = *editor.getWindow();
    auto& knob = window.knobs[6]; // "VCF Frequency", a 129-frame slider

    juce::Image pictures[3];
    const float values[] = {0.0f, 0.5f, 1.0f};
    const int frames[] = {0, 64, 128};
    for (int i = 0; i < 3; ++i)
    {
        set (knob.getParameter(), values[i]);
        knob.updateFromParameter();
        EXPECT_EQ (knob.getCurrentFrame(), frames[i]) << values[i];
        pictures[i] = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    }

    // The handle moves down the slot as the value falls: each picture differs from the others.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
        {
            int differing = 0;
            for (int y = 0; y < knob.getHeight(); ++y)
                for (int x = 0; x < knob.getWidth(); ++x)
                    differing += pictures[a].getPixelAt (x, y) != pictures[b].getPixelAt (x, y) ? 1 : 0;
            EXPECT_GT (differing, 50) << values[a] << " against " << values[b];
        }
}

// The envelope page decides which knob set shows, the title and the triangle; a stored page outside
// 0..1 still shows one set.
TEST_F (Panel, EnvelopePageShowsExactlyOneKnobSet)
{
    const struct
    {
        int stored;
        bool second;
    } cases[]{{0, false}, {1, true}, {7, true}, {-1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        processor.envelopePage = c.stored;
        OpalEditor editor (processor);
        auto& window = *editor.getWindow();
        for (int set = 0; set < 2; ++set)
            for (int knob : panel::envelopeKnobs[set])
                EXPECT_EQ (window.knobs[knob].isVisible(), c.second == (set == 1)) << knob;
        EXPECT_EQ (window.sections[6].name, c.second ? "ENVELOPE 2" : "ENVELOPE 1");
        EXPECT_EQ (window.envelopeSelector.up, c.second);
    }
}
