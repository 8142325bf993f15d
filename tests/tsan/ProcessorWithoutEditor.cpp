// The threaded tests build the processor without its editor: the window's part in them is played by
// the test itself, through the same processor calls the window makes.
#include "core/OpalProcessor.h"

juce::AudioProcessorEditor* OpalProcessor::createEditor()
{
    return nullptr;
}
