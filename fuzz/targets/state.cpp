// The host state blob, as a host hands it back to setStateInformation. Inputs that begin with the
// binary XML container's magic number go in as they are; any other input is taken as the state text
// and wrapped in the container, so that mutations mostly reach the XML.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = nacre::fuzz::sharedProcessor();

    juce::MemoryBlock blob;
    if (size >= 4 && juce::ByteOrder::littleEndianInt (data) == 0x21324356)
        blob.append (data, size);
    else
    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (0x21324356);
        out.writeInt ((int)size);
        out.write (data, size);
        out.writeByte (0);
    }

    juce::MemoryBlock before;
    processor.getStateInformation (before);
    if (!processor.restoreState (blob.getData(), (int)blob.getSize()))
    {
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        if (after != before)
            nacre::fuzz::fail ("a refused state changed the processor");
    }
    if (processor.isSuspended())
        nacre::fuzz::fail ("a state load left processing suspended");
    nacre::fuzz::checkParametersInRange (processor);

    // The restored state must also play.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processor.processBlock (buffer, midi);
    nacre::fuzz::checkAudio (buffer.getReadPointer (0), 64);
    nacre::fuzz::checkAudio (buffer.getReadPointer (1), 64);
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    processor.processBlock (buffer, midi);
    return 0;
}
