#include "editor/OpalEditor.h"

#include "core/OpalProcessor.h"

OpalEditor::OpalEditor (OpalProcessor& processor) : juce::AudioProcessorEditor (processor), opalProcessor (processor)
{
    const auto scale = juce::jlimit (0.5, 2.0, processor.windowSize);
    setLookAndFeel (processor.lookAndFeel.get());
    setSize (juce::roundToInt (baseWidth * scale), juce::roundToInt (baseHeight * scale));
}

OpalEditor::~OpalEditor()
{
    setLookAndFeel (nullptr);
}

void OpalEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}
