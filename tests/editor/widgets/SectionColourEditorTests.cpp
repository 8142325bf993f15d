// The section colour editor: where a double-click opens it, its layout, the preview, "Apply" that
// stores the colour in the scheme file, every other way of closing that restores it, and an editor
// closed while the picker is open.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"
#include "editor/widgets/SectionBox.h"
#include "editor/widgets/SectionColourEditor.h"
#include "strata/gui/StrataLookAndFeel.h"
#include "strata/services/Paths.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
void doubleClick (juce::Component& component, int x, int y)
{
    const juce::Point<float> position ((float)x, (float)y);
    const auto now = juce::Time::getCurrentTime();
    component.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                                  &component, &component, now, position, now, 2, false));
}

int openPickers()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// Closes the picker as a click outside it would, and lets it go.
void closePicker (SectionBox& box)
{
    ASSERT_NE (box.picker, nullptr);
    box.picker->exitModalState (0);
    nacre::test::runMessageLoopFor (50);
    EXPECT_EQ (openPickers(), 0);
}

SectionColourEditor& editorOf (SectionBox& box)
{
    jassert (box.picker != nullptr);
    return *dynamic_cast<SectionColourEditor*> (box.picker->getChildComponent (0));
}

juce::String schemeFileText (OpalProcessor& processor)
{
    return juce::File (strata::Paths::getColourSchemesFile (processor.settings)).loadFileAsString();
}
} // namespace

TEST (SectionColourEditor, OpensOnlyFromTheTitleAndBottomStrips)
{
    juce::Component top;
    SectionBox box;
    top.setBounds (0, 0, 400, 200);
    top.addAndMakeVisible (box);
    box.setBounds (10, 10, 300, 100);

    for (auto [y, opens] :
         {std::pair{0, true}, {25, true}, {26, false}, {50, false}, {85, false}, {86, true}, {99, true}})
    {
        SCOPED_TRACE (y);
        doubleClick (box, 150, y);
        EXPECT_EQ (openPickers(), opens ? 1 : 0);
        if (opens)
        {
            // It points at the whole section.
            EXPECT_EQ (box.picker->getParentComponent(), &top);
            closePicker (box);
        }
    }
}

TEST (SectionColourEditor, LaysOutAtItsSizeOnTheBubbleColour)
{
    strata::StrataLookAndFeel lookAndFeel;
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    auto editor = SectionColourEditor::create (juce::Colours::red, {}, {}, {});
    parent.addAndMakeVisible (*editor);

    EXPECT_EQ (editor->getBounds().getWidth(), 360);
    EXPECT_EQ (editor->getBounds().getHeight(), 240);
    EXPECT_EQ (editor->selector.getBounds(), juce::Rectangle<int> (10, 18, 340, 180));
    EXPECT_EQ (editor->applyButton.getBounds(), juce::Rectangle<int> (74, 198, 100, 32));
    EXPECT_EQ (editor->cancelButton.getBounds(), juce::Rectangle<int> (186, 198, 100, 32));
    EXPECT_EQ (editor->getBackgroundColour(), juce::Colour (0xffd2d2d2));
    EXPECT_EQ (editor->selector.findColour (juce::ColourSelector::backgroundColourId), juce::Colour (0xffd2d2d2));
    EXPECT_EQ (editor->selector.getCurrentColour(), juce::Colours::red);
    parent.removeChildComponent (editor.get());
    parent.setLookAndFeel (nullptr);
}

// In the product's window: the preview, escape, "Cancel" and "Apply", and the scheme file.
TEST (SectionColourEditor, PreviewsRestoresAndAppliesIntoTheSchemeFile)
{
    OpalProcessor processor;
    ASSERT_TRUE (processor.saveColourSchemes());
    OpalEditor editor (processor);
    auto& box = editor.getWindow()->sections[2];
    const auto original = box.colour;
    const auto fileBefore = schemeFileText (processor);
    const auto picked = juce::Colour (0x80123456); // translucent: the alpha channel is offered

    // Each step right after opening: a call-out box closes itself after 200 ms in a process without
    // a focused window, which a test process is.
    auto openAndPick = [&] (int y)
    {
        doubleClick (box, 20, y);
        EXPECT_EQ (openPickers(), 1);
        editorOf (box).selector.setCurrentColour (picked, juce::sendNotificationSync);
        EXPECT_EQ (box.colour, picked) << "previewed";
    };

    // Closed without a button (a click outside, escape): the earlier colour is back, nothing stored.
    openAndPick (10);
    box.picker->dismiss();
    nacre::test::runMessageLoopFor (50);
    EXPECT_EQ (openPickers(), 0);
    EXPECT_EQ (box.colour, original);
    EXPECT_EQ (schemeFileText (processor), fileBefore);

    // "Cancel" restores as well.
    openAndPick (box.getHeight() - 1);
    editorOf (box).buttonClicked (&editorOf (box).cancelButton);
    EXPECT_EQ (box.colour, original);
    nacre::test::runMessageLoopFor (50);
    EXPECT_EQ (openPickers(), 0);
    EXPECT_EQ (box.colour, original);

    // "Apply" keeps the colour, alpha included, in the current scheme and its file.
    openAndPick (10);
    editorOf (box).buttonClicked (&editorOf (box).applyButton);
    nacre::test::runMessageLoopFor (50);
    EXPECT_EQ (openPickers(), 0);
    EXPECT_EQ (box.colour, picked);
    EXPECT_EQ (processor.colourSchemes[processor.currentColourScheme][2], picked);
    EXPECT_NE (schemeFileText (processor), fileBefore);
    OpalProcessor reread;
    EXPECT_EQ (reread.colourSchemes[reread.currentColourScheme][2], picked);

    processor.resetColourSchemes (true);
}

// The editor closes while the picker is open: the picker goes with it and touches nothing freed.
TEST (SectionColourEditor, ClosingTheEditorWithThePickerOpenIsSafe)
{
    OpalProcessor processor;
    const auto fileBefore = schemeFileText (processor);
    {
        OpalEditor editor (processor);
        doubleClick (editor.getWindow()->sections[0], 20, 10);
        ASSERT_EQ (openPickers(), 1);
        editorOf (editor.getWindow()->sections[0])
            .selector.setCurrentColour (juce::Colours::green, juce::sendNotification);
    }
    nacre::test::runMessageLoopFor (100);
    EXPECT_EQ (openPickers(), 0);
    EXPECT_EQ (schemeFileText (processor), fileBefore);
}
