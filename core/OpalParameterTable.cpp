/*
 * Describes each host parameter once, as a row of a static table, and turns those rows into the
 * processor's parameters. createParameters walks the rows in order and builds a float, choice or
 * switch for each row by its type. It stores each one through the row's member pointer and adds it
 * to the processor, so the table order is the publishing order. Floats made with a range object
 * get a value-to-text and text-to-value pair from makeOwnTexts. Several of those pairs read a
 * companion switch through the processor at each call, so their text changes when that switch
 * flips.
 */
#include "core/OpalParameterTable.h"

#include "core/OpalProcessor.h"

#include <cmath>

namespace nacre
{
namespace
{
using P = OpalProcessor;
using FloatMember = strata::StrataParameterFloat* OpalProcessor::*;
using ChoiceMember = strata::StrataParameterChoice* OpalProcessor::*;
using BoolMember = strata::StrataParameterBool* OpalProcessor::*;

// A float row on the unit range kind over 0 to 1. The braced list follows ParameterSpec's field
// order, so only floatMember of the three member pointers is set. versionHint defaults to 1; the
// drive and phaser rows pass 2.
ParameterSpec unitFloat (const char* name, const char* id, uint32_t clapId, float defaultProportion, FloatMember member,
                         int versionHint = 1)
{
    return {name,
            id,
            clapId,
            versionHint,
            ParameterType::floatByKind,
            defaultProportion,
            strata::rangeKindUnit,
            0.0f,
            1.0f,
            OwnText::none,
            {},
            member,
            nullptr,
            nullptr};
}

// A float row with a caller-chosen range kind and range ends, as the phaser rows use: frequency
// over 0.01 to 20, and bipolar percent over 0 to 1.
ParameterSpec kindFloat (const char* name, const char* id, uint32_t clapId, int versionHint, int kind,
                         float defaultProportion, float start, float end, FloatMember member)
{
    return {name,
            id,
            clapId,
            versionHint,
            ParameterType::floatByKind,
            defaultProportion,
            kind,
            start,
            end,
            OwnText::none,
            {},
            member,
            nullptr,
            nullptr};
}

// A float row later built with a linear 0 to 1 range and the text pair that texts selects.
// createParameters never reads rangeKind -1 or these ends for this type.
ParameterSpec ownFloat (const char* name, const char* id, uint32_t clapId, float defaultProportion, OwnText texts,
                        FloatMember member)
{
    return {name, id,     clapId,  1,      ParameterType::floatByRange, defaultProportion, -1, 0.0f, 1.0f, texts,
            {},   member, nullptr, nullptr};
}

// A choice row: items become the choice's entries in order, the default is given as a proportion,
// and only choiceMember is set.
ParameterSpec choice (const char* name, const char* id, uint32_t clapId, float defaultProportion,
                      std::vector<const char*> items, ChoiceMember member)
{
    return {name,
            id,
            clapId,
            1,
            ParameterType::choice,
            defaultProportion,
            -1,
            0.0f,
            1.0f,
            OwnText::none,
            std::move (items),
            nullptr,
            member,
            nullptr};
}

// A switch row: defaultOn is stored as 1 or 0, which createParameters compares with 0.5, and
// labels give the off and on texts.
ParameterSpec toggle (const char* name, const char* id, uint32_t clapId, bool defaultOn,
                      std::vector<const char*> labels, BoolMember member, int versionHint = 1)
{
    return {name,    id,    clapId, versionHint,   ParameterType::toggle, defaultOn ? 1.0f : 0.0f,
            -1,      0.0f,  1.0f,   OwnText::none, std::move (labels),    nullptr,
            nullptr, member};
}

// The shared label pair of most switch rows; toggle takes its labels by value, so each row gets
// its own copy.
const std::vector<const char*> offOn{"off", "on"};
} // namespace

// Read backwards by the LFO rate text: proportion 0 shows the last entry and proportion 1 shows
// the first.
const std::array<const char*, 24> lfoSyncNames{
    "1/64", "1/64T", "1/64D", "1/32", "1/32T", "1/32D", "1/16",  "1/16T",  "1/16D",  "1/8",    "1/8T",   "1/8D",
    "1/4",  "1/4T",  "1/4D",  "1/2",  "1/2T",  "1/2D",  "1 BAR", "2 BARS", "3 BARS", "4 BARS", "6 BARS", "8 BARS"};

// Read forwards by the echo rate text, one entry per 0.05: proportion 0 shows entry 0 and
// proportion 1 shows entry 20.
const std::array<const char*, 21> echoSyncNames{"2 BAR", "1 BAR", "1/2D", "1/1T",  "1/2",   "1/4D", "1/2T",
                                                "1/4",   "1/8D",  "1/4T", "1/8",   "1/16D", "1/8T", "1/16",
                                                "1/32D", "1/16T", "1/32", "1/64D", "1/32T", "1/64", "1/64T"};

// Entries 13 and 19, and 16 and 22, read alike: two steps show the same text.
const std::array<const char*, 24> arpeggiatorSyncNames{
    "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8", "1/4T", "1/8D",
    "1/4",  "1/2T",  "1/4D",  "1/2",  "1/1T",  "1/2D",  "1/1",  "1/2T", "1/1D",  "2/1", "1/1T", "2/1D"};

// A function-local static, so the language builds it once, on the first call, even with several
// threads calling. Every call returns the same array.
const std::array<ParameterSpec, numHostParameters>& getParameterTable()
{
    // Moving a row changes the index at which each later parameter is added. lfoRate, dcoLfo,
    // echoRate and arpeggiatorRate come before the switches their texts read, so those switches
    // are still null while the earlier rows are made.
    static const std::array<ParameterSpec, numHostParameters> table{
        ownFloat ("LFO Rate", "LFORate", 0x7534e6aau, 0.5f, OwnText::lfoRate, &P::lfoRate),
        choice ("LFO Wave", "LFOWave", 0x8981cce9u, 0.0f, {"SINE", "TRIANGLE", "SQUARE", "SAW UP", "SAW DOWN", "S&H"},
                &P::lfoWave),
        toggle ("LFO Sync", "LFOSync", 0x5c528603u, false, offOn, &P::lfoSync),
        unitFloat ("LFO Delay", "LFODelay", 0x0b9e73e7u, 0.0f, &P::lfoDelay),
        choice ("LFO Trigger Mode", "LFOTriggerMode", 0x59c62467u, 0.0f, {"MOD WHEEL", "MANUAL", "AUTO"},
                &P::lfoTriggerMode),
        toggle ("LFO Trigger", "LFOTrigger", 0x3dd60ac4u, false, offOn, &P::lfoTrigger),
        ownFloat ("DCO LFO", "DCOLFO", 0xba85f820u, 0.0f, OwnText::dcoLfo, &P::dcoLfo),
        toggle ("DCO LFO Extended", "DCOLFOExtended", 0x18fb2e51u, false, offOn, &P::dcoLfoExtended),
        unitFloat ("DCO PWM", "DCOPWM", 0xc095e4c7u, 0.0f, &P::dcoPwm),
        choice ("DCO Modulation", "DCOModulation", 0xcfe31063u, 1.0f, {"ENV2", "ENV1", "MANUAL", "LFO"},
                &P::dcoModulation),
        toggle ("DCO Pulse", "DCOPulse", 0xe8712f26u, true, offOn, &P::dcoPulse),
        toggle ("DCO Saw", "DCOSaw", 0xf7b722a2u, true, offOn, &P::dcoSaw),
        toggle ("DCO Suboscillator", "DCOSuboscillator", 0xbd84ed3fu, false, offOn, &P::dcoSuboscillator),
        choice ("DCO Suboscillator Octave", "DCOSuboscillatorOctave", 0x0bf30eabu, 0.0f, {"-12", "-24", "-36"},
                &P::dcoSuboscillatorOctave),
        unitFloat ("DCO Suboscillator Volume", "DCOSuboscillatorVolume", 0x81399379u, 0.0f, &P::dcoSuboscillatorVolume),
        unitFloat ("DCO Noise", "DCONoise", 0x59b00579u, 0.0f, &P::dcoNoise),
        unitFloat ("Highpass", "Highpass", 0x3f6deef0u, 0.0f, &P::highpass),
        unitFloat ("VCF Frequency", "VCFFrequency", 0xcdc9d236u, 0.66f, &P::vcfFrequency),
        unitFloat ("VCF Resonance", "VCFResonance", 0x776fea38u, 0.1f, &P::vcfResonance),
        toggle ("VCF Envelope Mode", "VCFEnvelopeMode", 0x63caee17u, false, {"POSITIVE", "NEGATIVE"},
                &P::vcfEnvelopeMode),
        toggle ("VCF Envelope Source", "VCFEnvelopeSource", 0x0d049f31u, false, {"ENV1", "ENV2"},
                &P::vcfEnvelopeSource),
        unitFloat ("VCF Envelope", "VCFEnvelope", 0x91d276f4u, 0.0f, &P::vcfEnvelope),
        unitFloat ("VCF LFO", "VCFLFO", 0xa333eba3u, 0.0f, &P::vcfLfo),
        unitFloat ("VCF Keyboard Tracking", "VCFKeyboardTracking", 0xc769642cu, 0.0f, &P::vcfKeyboardTracking),
        unitFloat ("VCF Velocity", "VCFVelocity", 0xd5cc857bu, 0.0f, &P::vcfVelocity),
        toggle ("VCA Mode", "VCAMode", 0xba562f1au, false, {"ENVELOPE", "GATE"}, &P::vcaMode),
        unitFloat ("VCA Level", "VCALevel", 0x42481235u, 0.5f, &P::vcaLevel),
        unitFloat ("Velocity", "Velocity", 0xba408252u, 0.0f, &P::velocity),
        unitFloat ("ENV1 Attack", "ENV1Attack", 0x49c20c17u, 0.0f, &P::env1Attack),
        unitFloat ("ENV1 Decay", "ENV1Decay", 0xea189b57u, 0.0f, &P::env1Decay),
        unitFloat ("ENV1 Sustain", "ENV1Sustain", 0xa160f1dcu, 1.0f, &P::env1Sustain),
        unitFloat ("ENV1 Release", "ENV1Release", 0x76df7a74u, 0.1f, &P::env1Release),
        unitFloat ("ENV2 Attack", "ENV2Attack", 0x1bd2573eu, 0.0f, &P::env2Attack),
        unitFloat ("ENV2 Decay", "ENV2Decay", 0x509cd290u, 0.0f, &P::env2Decay),
        unitFloat ("ENV2 Sustain", "ENV2Sustain", 0x43f72c63u, 1.0f, &P::env2Sustain),
        unitFloat ("ENV2 Release", "ENV2Release", 0xd4578173u, 0.1f, &P::env2Release),
        toggle ("Glide Legato", "GlideLegato", 0xd1db21dcu, false, {"ALWAYS", "LEGATO"}, &P::glideLegato),
        unitFloat ("Glide", "Glide", 0x16f5c292u, 0.0f, &P::glide),
        toggle ("Chorus I", "ChorusI", 0xac2126eeu, false, offOn, &P::chorusI),
        toggle ("Chorus II", "ChorusII", 0x9f2fd8e5u, false, offOn, &P::chorusII),
        ownFloat ("Chorus Rate", "ChorusRate", 0xa0ede7f9u, 0.5f, OwnText::chorusRate, &P::chorusRate),
        unitFloat ("Chorus Noise", "ChorusNoise", 0x8fa3c50fu, 0.15f, &P::chorusNoise),
        toggle ("Chorus Model", "ChorusModel", 0xa4dd92f0u, false, {"J6", "J60"}, &P::chorusModel),
        unitFloat ("Drive Amount", "DriveAmount", 0xee702d13u, 0.5f, &P::driveAmount, 2),
        unitFloat ("Drive Mix", "DriveMix", 0x8ea4c407u, 0.5f, &P::driveMix, 2),
        unitFloat ("Drive Tone", "DriveTone", 0x72242a53u, 1.0f, &P::driveTone, 2),
        toggle ("Drive Enable", "DriveEnable", 0xb4ac5c20u, false, offOn, &P::driveEnable, 2),
        ownFloat ("Echo Rate", "EchoRate", 0x750eb8f6u, 0.5f, OwnText::echoRate, &P::echoRate),
        unitFloat ("Echo Feedback", "EchoFeedback", 0x98762a8bu, 0.5f, &P::echoFeedback),
        unitFloat ("Echo Mix", "EchoMix", 0xe323aa5au, 0.5f, &P::echoMix),
        toggle ("Echo Sync", "EchoSync", 0xff276447u, true, offOn, &P::echoSync),
        toggle ("Echo Enable", "EchoEnable", 0xb59315a3u, false, offOn, &P::echoEnable),
        ownFloat ("Spring PreDelay", "SpringPreDelay", 0x31daf548u, 0.0f, OwnText::springPreDelay, &P::springPreDelay),
        unitFloat ("Spring Tone", "SpringTone", 0x9292249cu, 0.5f, &P::springTone),
        unitFloat ("Spring Mix", "SpringMix", 0x7561bb82u, 0.5f, &P::springMix),
        toggle ("Spring Enable", "SpringEnable", 0x9a18950bu, false, offOn, &P::springEnable),
        kindFloat ("Phaser Rate", "PhaserRate", 0x615e4cbcu, 2, strata::rangeKindFrequency, 0.5f, 0.01f, 20.0f,
                   &P::phaserRate),
        kindFloat ("Phaser Feedback", "PhaserFeedback", 0xec7b9bc5u, 2, strata::rangeKindBipolarPercent, 0.5f, 0.0f,
                   1.0f, &P::phaserFeedback),
        unitFloat ("Phaser Mix", "PhaserMix", 0x97419368u, 0.5f, &P::phaserMix, 2),
        toggle ("Phaser Enable", "PhaserEnable", 0xf285daddu, false, offOn, &P::phaserEnable, 2),
        choice ("Arpeggiator Mode", "ArpeggiatorMode", 0x80193b65u, 1.0f, {"RANDOM", "DOWN", "UP & DOWN", "UP"},
                &P::arpeggiatorMode),
        choice ("Arpeggiator Range", "ArpeggiatorRange", 0x4a8db66bu, 1.0f, {"4 OCT", "3 OCT", "2 OCT", "1 OCT"},
                &P::arpeggiatorRange),
        choice ("Arpeggiator Bar Reset", "ArpeggiatorBarReset", 0x0dba7fa6u, 1.0f, {"4 BARS", "2 BARS", "1 BAR", "OFF"},
                &P::arpeggiatorBarReset),
        ownFloat ("Arpeggiator Rate", "ArpeggiatorRate", 0x3667035cu, 0.5f, OwnText::arpeggiatorRate,
                  &P::arpeggiatorRate),
        toggle ("Arpeggiator Sync", "ArpeggiatorSync", 0xa6f0f13du, true, offOn, &P::arpeggiatorSync),
        toggle ("Arpeggiator Enable", "ArpeggiatorEnable", 0x3f7a407du, false, offOn, &P::arpeggiatorEnable),
        choice ("Arpeggiator Note Order", "ArpeggiatorNoteOrder", 0x7ff7d1b2u, 0.0f, {"CHORD", "PLAY", "PITCH"},
                &P::arpeggiatorNoteOrder),
        toggle ("Arpeggiator Velocity", "ArpeggiatorVelocity", 0xafd7616du, false, {"EACH", "LAST"},
                &P::arpeggiatorVelocity),
        ownFloat ("Bend DCO", "BendDCO", 0x0d925b8cu, 0.0f, OwnText::bendDco, &P::bendDco),
        unitFloat ("Bend VCF", "BendVCF", 0x1b3a1b29u, 0.0f, &P::bendVcf),
        ownFloat ("Mod DCO", "ModDCO", 0xf7bf5ee7u, 0.5f, OwnText::modDco, &P::modDco),
        ownFloat ("Mod VCF", "ModVCF", 0xc3532ee6u, 0.5f, OwnText::modVcf, &P::modVcf),
        toggle ("Hold", "Hold", 0x2df295d8u, false, offOn, &P::hold),
        unitFloat ("Volume", "Volume", 0x74f576afu, 0.5f, &P::volume),
        ownFloat ("Tune", "Tune", 0xeae94cb3u, 0.5f, OwnText::tune, &P::tune),
        choice ("Octave", "Octave", 0xabcfca5du, 0.0f, {"DOWN", "NORMAL", "UP"}, &P::octave),
        choice ("Voices", "Voices", 0x99069c5eu, 0.0f,
                {"6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
                 "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"},
                &P::voices),
        unitFloat ("Age", "Age", 0x8ecbe13cu, 0.0f, &P::age),
        toggle ("Monophonic", "Monophonic", 0xaacbf03fu, true, offOn, &P::monophonic),
        toggle ("Legato", "Legato", 0xf78f4dd7u, false, offOn, &P::legato),
        unitFloat ("Unison Fat", "UnisonFat", 0x5062f7a6u, 0.0f, &P::unisonFat),
        choice ("Unison Amount", "UnisonAmount", 0x066b1c83u, 0.0f, {"1", "2", "3", "4", "5", "6"}, &P::unisonAmount),
        toggle ("Bypass", "Bypass", 0x34540dcdu, true, offOn, &P::bypass),
    };
    return table;
}

// Linear search by exact, case-sensitive ID; the first matching row wins.
const ParameterSpec* findParameterSpec (const juce::String& id)
{
    for (const auto& row : getParameterTable())
        if (id == row.id)
            return &row;
    return nullptr;
}

//==============================================================================
namespace
{
using ValueToText = strata::StrataParameterFloat::ValueToText;
using TextToValue = strata::StrataParameterFloat::TextToValue;

// A switch counts as on from 0.5 up. A null pointer, as seen while later rows are not yet made,
// counts as off.
bool isMadeAndOn (const strata::StrataParameterBool* companion)
{
    return companion != nullptr && companion->value.load() >= 0.5f;
}

// x with its fraction dropped toward zero.
int truncated (float x)
{
    // NaN gives 0, and other values are clamped to plus or minus 1e9 before the cast so the result
    // fits an int; 3.9 gives 3 and -3.9 gives -3.
    if (std::isnan (x))
        return 0;
    return (int)juce::jlimit (-1.0e9f, 1.0e9f, x);
}

// Text of x truncated toward zero, so 500.9 shows as 500.
juce::String wholeNumber (float x)
{
    return juce::String (truncated (x));
}

float limitedToUnit (float x)
{
    return juce::jlimit (0.0f, 1.0f, x);
}

// Index of the first name equal to text, letter case ignored; -1 when none is.
template <size_t size> int findSyncName (const std::array<const char*, size>& names, const juce::String& text)
{
    // Whitespace around the typed text is ignored, so " 1/4 " finds "1/4".
    const auto trimmed = text.trim();
    for (size_t i = 0; i < size; ++i)
        if (trimmed.equalsIgnoreCase (names[i]))
            return (int)i;
    return -1;
}

// The smallest proportion whose step, the whole part of steps * v, is the given step.
float proportionOfStep (int step, float steps)
{
    // The plain quotient can land a hair under the step once it is multiplied back, so v is raised
    // one float at a time until truncation gives the step. Step 0 gives 0, and step 23 of 23
    // starts at 1.
    float v = (float)step / steps;
    while (truncated (steps * v) < step)
        v = std::nextafter (v, 2.0f);
    return limitedToUnit (v);
}

// Both lambdas hold the processor by reference and read lfoSync at each call, so the shown text
// follows the switch.
std::pair<ValueToText, TextToValue> lfoRateTexts (const OpalProcessor& processor)
{
    return {
        [&processor] (float v, float, int) -> juce::String
        {
            // lfoSync is made after this parameter, so a text asked for during construction is
            // empty.
            if (processor.lfoSync == nullptr)
                return {};
            if (isMadeAndOn (processor.lfoSync))
                return lfoSyncNames[(size_t)(23 - juce::jlimit (0, 23, truncated (23.0f * v)))];

            // A fourth-power curve from 0.125 Hz at v = 0 to 24 Hz at v = 1. For example, v = 0.5
            // gives 23.875 * 0.0625 + 0.125 = 1.6171875 Hz.
            const float hz = 23.875f * (v * v * v * v) + 0.125f;
            // Fewer decimals as the rate grows: 1.6171875 Hz gets two places and shows as 1.62Hz,
            // while 12 Hz shows as 12.0Hz.
            const int places = hz >= 10.0f ? 1 : (hz >= 1.0f ? 2 : 3);
            return juce::String (hz, places) + "Hz";
        },
        // Reads back what the text function shows: a sync name, or a rate in Hz.
        [&processor] (const juce::String& text)
        {
            if (isMadeAndOn (processor.lfoSync))
            {
                const int entry = findSyncName (lfoSyncNames, text);
                // An unknown name falls back to the middle, 0.5. A known entry e gives the
                // smallest v whose step is 23 - e, so entry 0 (1/64) reads back as 1.
                return entry < 0 ? 0.5f : proportionOfStep (23 - entry, 23.0f);
            }
            const float hz = strata::readNumber (text);
            // Inverts the curve: 1.6171875 Hz gives 0.0625, whose fourth root is 0.5. Rates at or
            // below 0.125 Hz give 0, and rates above 24 Hz are clamped to 1.
            const float fourthPower = (hz - 0.125f) / 23.875f;
            return fourthPower > 0.0f ? limitedToUnit (std::pow (fourthPower, 0.25f)) : 0.0f;
        },
    };
}

// Depth in semitones on a 0 to 2 scale, or 0 to 12 while DCO LFO Extended is on, so v = 0.5 shows
// 1.0st or 6.0st. The switch is made after this parameter and counts as off until then.
std::pair<ValueToText, TextToValue> dcoLfoTexts (const OpalProcessor& processor)
{
    return {
        [&processor] (float v, float, int)
        {
            const float semitones = isMadeAndOn (processor.dcoLfoExtended) ? 12.0f * v : 2.0f * v;
            return juce::String (semitones, 1) + "st";
        },
        [&processor] (const juce::String& text)
        {
            // Typed semitones are divided by the scale in force now: "6" reads back as 0.5 when
            // extended, and is clamped to 1 when not.
            const float x = strata::readNumber (text);
            return limitedToUnit (isMadeAndOn (processor.dcoLfoExtended) ? x / 12.0f : x / 2.0f);
        },
    };
}

// Two straight segments that meet at v = 0.5 with factor 1: 0.10x to 1.00x below it, and 1.00x to
// 4.00x above it.
std::pair<ValueToText, TextToValue> chorusRateTexts()
{
    return {
        [] (float v, float, int)
        {
            const float factor = v > 0.5f ? (v - 0.5f) * 6.0f + 1.0f : v * 1.8f + 0.1f;
            return juce::String (factor, 2) + "x";
        },
        [] (const juce::String& text)
        {
            const float x = strata::readNumber (text);
            // Inverts each segment: 2.5x gives (2.5 - 1) / 6 + 0.5 = 0.75, and 0.55x gives (0.55 -
            // 0.1) / 1.8 = 0.25.
            return limitedToUnit (x > 1.0f ? (x - 1.0f) * (1.0f / 6.0f) + 0.5f : (x - 0.1f) * (1.0f / 1.8f));
        },
    };
}

// Reads Echo Sync at each call. The unsynced time runs from 1 second at v = 0 down to 1
// millisecond at v = 1.
std::pair<ValueToText, TextToValue> echoRateTexts (const OpalProcessor& processor)
{
    return {
        [&processor] (float v, float, int) -> juce::String
        {
            if (isMadeAndOn (processor.echoSync))
            {
                // One name per 0.05: v = 0 shows 2 BAR and v = 1 shows 1/64T. A step outside 0..20
                // falls through to the time text.
                const int step = truncated (20.0f * v);
                if (step >= 0 && step <= 20)
                    return echoSyncNames[(size_t)step];
            }
            const float seconds = 1.0f - 0.999f * v;
            // Times under a second show in whole milliseconds, truncated: v = 0.5 gives 0.5005
            // seconds, shown as 500ms, while v = 0 shows 1.0sec.
            if (seconds < 1.0f)
                return wholeNumber (1000.0f * seconds) + "ms";
            return juce::String (seconds, 1) + "sec";
        },
        [&processor] (const juce::String& text)
        {
            if (isMadeAndOn (processor.echoSync))
            {
                const int entry = findSyncName (echoSyncNames, text);
                // Entry e reads back as e * 0.05, the start of its step; an unknown name gives
                // 0.5.
                return entry < 0 ? 0.5f : (float)entry * 0.05f;
            }
            // A time shown in seconds reads back as seconds; any other number is milliseconds.
            float milliseconds = strata::readNumber (text);
            if (text.containsIgnoreCase ("sec"))
                milliseconds *= 1000.0f;
            // The inverse of the time line, about (1000 - ms) / 999; 500 ms gives about 0.5005.
            float value = (milliseconds - 1000.0f) * -0.001001001f;

            // The smallest step back that shows the typed whole milliseconds again.
            const float shown = std::trunc (milliseconds);
            // Lowering v lengthens the time, so the nudge moves downward, at most eight floats. It
            // is skipped for typed times below 0 or at 1000 ms and above.
            if (shown >= 0.0f && shown < 1000.0f)
                for (int step = 0; step < 8 && std::trunc (1000.0f * (1.0f - 0.999f * value)) < shown; ++step)
                    value = std::nextafter (value, -INFINITY);
            return value;
        },
    };
}

// Reads Arpeggiator Sync at each call. That switch is made after this parameter, so until then the
// text is empty.
std::pair<ValueToText, TextToValue> arpeggiatorRateTexts (const OpalProcessor& processor)
{
    return {
        [&processor] (float v, float, int) -> juce::String
        {
            if (processor.arpeggiatorSync == nullptr)
                return {};
            if (isMadeAndOn (processor.arpeggiatorSync))
            {
                // Names run backwards as the LFO's do: v = 0 shows 2/1D and v = 1 shows 1/64. The
                // mask keeps the step in 0..31, and steps 24 to 31 show 2/1D.
                const int step = truncated (23.0f * v) & 31;
                return step <= 23 ? arpeggiatorSyncNames[(size_t)(23 - step)] : "2/1D";
            }
            // The free rate follows a square curve from 1.0 Hz at v = 0 to 25.0 Hz at v = 1; v =
            // 0.5 gives 7.0 Hz.
            return juce::String (24.0f * v * v + 1.0f, 1) + " Hz";
        },
        // Reads back what the text function shows: a sync name (the first of two alike), or a rate in Hz.
        [&processor] (const juce::String& text)
        {
            if (isMadeAndOn (processor.arpeggiatorSync))
            {
                const int entry = findSyncName (arpeggiatorSyncNames, text);
                // Matching stops at the first equal name, so typing 1/2T gives entry 13 and step
                // 10, never step 4, which also shows 1/2T.
                return entry < 0 ? 0.5f : proportionOfStep (23 - entry, 23.0f);
            }
            const float square = (strata::readNumber (text) - 1.0f) / 24.0f;
            // For 7 Hz, (7 - 1) / 24 = 0.25, whose root 0.5 is the v that shows 7.0 Hz. Rates at
            // or below 1 Hz give 0.
            return square > 0.0f ? limitedToUnit (std::sqrt (square)) : 0.0f;
        },
    };
}

// Pre-delay in whole milliseconds over 0 to 500, so v = 0.5 shows 250 ms. Typed text is read back
// by dividing by 500.
std::pair<ValueToText, TextToValue> springPreDelayTexts()
{
    return {
        [] (float v, float, int) { return wholeNumber (500.0f * v) + " ms"; },
        [] (const juce::String& text) { return strata::readNumber (text) / 500.0f; },
    };
}

// Bend depth from 0 to 12 semitones. Typing 6 reads back as 0.5, and the quotient is clamped to
// 0..1.
std::pair<ValueToText, TextToValue> bendDcoTexts()
{
    return {
        [] (float v, float, int) { return juce::String (12.0f * v, 1) + "st"; },
        [] (const juce::String& text) { return limitedToUnit (strata::readNumber (text) / 12.0f); },
    };
}

// Centred at v = 0.5, which shows 0.0st; the ends show -12.0st and 12.0st.
std::pair<ValueToText, TextToValue> modDcoTexts()
{
    return {
        [] (float v, float, int) { return juce::String ((v - 0.5f) * 24.0f, 1) + "st"; },
        [] (const juce::String& text) { return limitedToUnit (strata::readNumber (text) / 24.0f + 0.5f); },
    };
}

// Centred the same way on a -100% to 100% span; typing 50 gives 50 / 200 + 0.5 = 0.75.
std::pair<ValueToText, TextToValue> modVcfTexts()
{
    return {
        [] (float v, float, int) { return juce::String ((v - 0.5f) * 200.0f, 1) + "%"; },
        [] (const juce::String& text) { return limitedToUnit (strata::readNumber (text) / 200.0f + 0.5f); },
    };
}

std::pair<ValueToText, TextToValue> tuneTexts()
{
    return {
        [] (float v, float, int) -> juce::String
        {
            // 14v - 7 spans -7 to +7, so v = 0.75 shows +3.5 st. The reverse adds 7 and scales by
            // about 1/14, so 3.5 reads back as 0.75.
            const float semitones = 14.0f * v - 7.0f;
            // Only an exact zero, as at v = 0.5, takes this form, with no decimal and no sign.
            if (semitones == 0.0f)
                return "0 st";
            return (semitones > 0.0f ? "+" : "") + juce::String (semitones, 1) + " st";
        },
        [] (const juce::String& text) { return limitedToUnit ((strata::readNumber (text) + 7.0f) * 0.071428575f); },
    };
}
} // namespace

// Picks the pair for a row's OwnText. OwnText::none gives a pair of empty functions; in this
// table, no floatByRange row carries it.
std::pair<ValueToText, TextToValue> makeOwnTexts (OwnText which, const OpalProcessor& processor)
{
    switch (which)
    {
    case OwnText::lfoRate:
        return lfoRateTexts (processor);
    case OwnText::dcoLfo:
        return dcoLfoTexts (processor);
    case OwnText::chorusRate:
        return chorusRateTexts();
    case OwnText::echoRate:
        return echoRateTexts (processor);
    case OwnText::springPreDelay:
        return springPreDelayTexts();
    case OwnText::arpeggiatorRate:
        return arpeggiatorRateTexts (processor);
    case OwnText::bendDco:
        return bendDcoTexts();
    case OwnText::modDco:
        return modDcoTexts();
    case OwnText::modVcf:
        return modVcfTexts();
    case OwnText::tune:
        return tuneTexts();
    case OwnText::none:
        break;
    }
    return {};
}

} // namespace nacre

//==============================================================================
void OpalProcessor::createParameters()
{
    using namespace nacre;

    // Every parameter gets this one listener, which forwards the name and value to
    // parameterChanged.
    const strata::ParameterListener listener = [this] (const juce::String& name, float value)
    { parameterChanged (name, value); };

    for (auto& row : getParameterTable())
    {
        // The row's ID together with its version hint forms the ID that hosts store; the display
        // name goes alongside.
        const strata::ParameterIdentity id (juce::ParameterID (row.id, row.versionHint), row.name);
        // Choice items or switch labels are copied in row order; float rows have none, so this
        // stays empty for them.
        juce::StringArray texts;
        for (auto* text : row.texts)
            texts.add (text);

        switch (row.type)
        {
        case ParameterType::floatByKind:
        {
            // Built from the row's range kind, range ends and default proportion.
            auto* parameter = new strata::StrataParameterFloat (id, listener, row.rangeKind, false, row.defaultPassed,
                                                                row.rangeStart, row.rangeEnd);
            // Writes through the row's member pointer, so the processor's named field points at
            // this parameter. addParameter then places it in the processor's list at the next
            // index.
            this->*row.floatMember = parameter;
            addParameter (parameter);
            break;
        }
        case ParameterType::floatByRange:
        {
            // The pair is made first and moved into the parameter; its lambdas keep a reference to
            // this processor for reading companion switches.
            auto ownTexts = makeOwnTexts (row.ownText, *this);
            // A linear 0 to 1 range with no step and skew 1, so the stored value is the very
            // proportion the text pair maps.
            auto* parameter = new strata::StrataParameterFloat (
                id, row.defaultPassed, juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false),
                std::move (ownTexts.first), std::move (ownTexts.second), listener, false);
            this->*row.floatMember = parameter;
            addParameter (parameter);
            break;
        }
        case ParameterType::choice:
        {
            // The choice gets the row's default proportion and the copied item texts.
            auto* parameter = new strata::StrataParameterChoice (id, row.defaultPassed, listener, texts, true);
            this->*row.choiceMember = parameter;
            addParameter (parameter);
            break;
        }
        case ParameterType::toggle:
        {
            // The switch starts on when the row's stored 0 or 1 is at least 0.5.
            auto* parameter = new strata::StrataParameterBool (id, row.defaultPassed >= 0.5f, listener, texts);
            this->*row.boolMember = parameter;
            addParameter (parameter);
            break;
        }
        }
    }
}
