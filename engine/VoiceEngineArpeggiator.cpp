// What passes between the voice engine and its arpeggiator: the arpeggiator's settings, the events it plays
// into the voices each control block, and the hand-over of its held keys when it is switched off.
#include "engine/VoiceEngine.h"

using namespace EngineParameter;

namespace
{
// Engine index to arpeggiator setting; the setting receives offset + scale × value.
struct ArpeggiatorLink
{
    int index;
    Arpeggiator::Setting setting;
    float scale, offset;
};

constexpr ArpeggiatorLink arpeggiatorLinks[] = {
    {ARPMODE, Arpeggiator::mode, 1.0f, 0.0f},
    {ARPRANGE, Arpeggiator::range, -1.0f, 3.0f},
    {ARPRATE, Arpeggiator::freeRate, 2.5f, 0.0f},
    {ARPRESET, Arpeggiator::barReset, 1.0f, 0.0f},
    {ARPVELMODE, Arpeggiator::velocityMode, 1.0f, 0.0f},
    {ARPORDER, Arpeggiator::order, 1.0f, 0.0f},
    {ARPSYNC, Arpeggiator::clockSource, 1.0f, 0.0f},
    {ARPSTEP, Arpeggiator::syncedStep, 1.0f, 0.0f},
    {ARPBPM, Arpeggiator::internalTempo, 1.0f, 0.0f},
};
} // namespace

void VoiceEngine::setArpeggiatorParameter (int index, float v) noexcept
{
    if (index != ARPON)
    {
        for (const auto& link : arpeggiatorLinks)
            if (link.index == index)
                arpeggiator.set (link.setting, link.offset + link.scale * v);
        return;
    }

    allNotesOff (true);
    arpeggiator.set (Arpeggiator::on, v);
    if (v == 0.0f)
    {
        sustainPedal = arpeggiator.pedalDown();
        handOverArpeggiatorNotes();
    }
    else
    {
        sustainPedal = false;
    }
}

// The queued events go straight to the voices: they do not pass the arpeggiator or transpose capture again.
void VoiceEngine::playArpeggiatorEvents() noexcept
{
    arpeggiator.clock();
    while (const auto* event = arpeggiator.nextEvent())
    {
        const uint8_t message[3]{event->status, (uint8_t)(event->data1 & 0x7f), (uint8_t)(event->data2 & 0x7f)};
        dispatchVoiceMessage ((uint8_t)(event->status & 0xf0), message);
    }
}

void VoiceEngine::handOverArpeggiatorNotes() noexcept
{
    const HeldNotes before = heldNotes;

    const int count = arpeggiator.numHeld();
    for (int i = 0; i < count; ++i)
    {
        const int note = arpeggiator.heldNote (i) & 0x7f;
        const uint8_t message[3]{0x90, (uint8_t)note, (uint8_t)(arpeggiator.velocityOf (note) & 0x7f)};
        noteOn (message);
    }

    // Keys released while the arpeggiator played stay sounding as if held by the pedal until their note off.
    for (int i = 0; i < voiceCount; ++i)
    {
        auto& voice = voices[i];
        if (!isSounding (voice))
            continue;
        if (voice.env1Stage > Envelope::jumpToSustain)
            voice.env1Stage = Envelope::jumpToSustain;
        if (voice.env2Stage > Envelope::jumpToSustain)
            voice.env2Stage = Envelope::jumpToSustain;
        if (before.contains (voice.note))
            continue;
        heldNotes.remove (voice.note);
        holdBySustain (voice);
    }
}
