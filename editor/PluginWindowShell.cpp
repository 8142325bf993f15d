// The window's shell: construction and teardown in their fixed order.
#include "core/OpalProcessor.h"
#include "editor/OpalEditor.h"
#include "editor/OpalPluginWindow.h"

OpalPluginWindow::OpalPluginWindow (OpalProcessor& processorToUse, OpalEditor& editorToUse)
    : processor (&processorToUse), editor (&editorToUse)
{
    setLookAndFeel (processor->lookAndFeel.get());
    setSize (OpalEditor::kLogicalWidth, OpalEditor::kLogicalHeight);
    setOpaque (true);
}

OpalPluginWindow::~OpalPluginWindow()
{
    setLookAndFeel (nullptr);
}

void OpalPluginWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (OpalEditor::kBackgroundColour));
}
