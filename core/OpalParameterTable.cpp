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

ParameterSpec unitFloat (const char* name, float defaultProportion, FloatMember member, int versionHint = 1)
{
    return {name,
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

ParameterSpec kindFloat (const char* name, int versionHint, int kind, float defaultProportion, float start, float end,
                         FloatMember member)
{
    return {name,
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

ParameterSpec ownFloat (const char* name, float defaultProportion, OwnText texts, FloatMember member)
{
    return {name,    1,      ParameterType::floatByRange, defaultProportion, -1, 0.0f, 1.0f, texts, {}, member,
            nullptr, nullptr};
}

ParameterSpec choice (const char* name, float defaultProportion, std::vector<const char*> items, ChoiceMember member)
{
    return {name,   1,      ParameterType::choice, defaultProportion, -1,
            0.0f,   1.0f,   OwnText::none,         std::move (items), nullptr,
            member, nullptr};
}

ParameterSpec toggle (const char* name, bool defaultOn, std::vector<const char*> labels, BoolMember member,
                      int versionHint = 1)
{
    return {name,    versionHint, ParameterType::toggle, defaultOn ? 1.0f : 0.0f, -1,
            0.0f,    1.0f,        OwnText::none,         std::move (labels),      nullptr,
            nullptr, member};
}

const std::vector<const char*> offOn{"off", "on"};
} // namespace

const std::array<const char*, 24> lfoSyncNames{
    "1/64", "1/64T", "1/64D", "1/32", "1/32T", "1/32D", "1/16",  "1/16T",  "1/16D",  "1/8",    "1/8T",   "1/8D",
    "1/4",  "1/4T",  "1/4D",  "1/2",  "1/2T",  "1/2D",  "1 BAR", "2 BARS", "3 BARS", "4 BARS", "6 BARS", "8 BARS"};

const std::array<const char*, 21> echoSyncNames{"2 BAR", "1 BAR", "1/2D", "1/1T",  "1/2",   "1/4D", "1/2T",
                                                "1/4",   "1/8D",  "1/4T", "1/8",   "1/16D", "1/8T", "1/16",
                                                "1/32D", "1/16T", "1/32", "1/64D", "1/32T", "1/64", "1/64T"};

// Entries 13 and 19, and 16 and 22, read alike: two steps show the same text.
const std::array<const char*, 24> arpeggiatorSyncNames{
    "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8", "1/4T", "1/8D",
    "1/4",  "1/2T",  "1/4D",  "1/2",  "1/1T",  "1/2D",  "1/1",  "1/2T", "1/1D",  "2/1", "1/1T", "2/1D"};

const std::array<ParameterSpec, numHostParameters>& getParameterTable()
{
    static const std::array<ParameterSpec, numHostParameters> table{
        ownFloat ("LFO Rate", 0.5f, OwnText::lfoRate, &P::lfoRate),
        choice ("LFO Wave", 0.0f, {"SINE", "TRIANGLE", "SQUARE", "SAW UP", "SAW DOWN", "S&H"}, &P::lfoWave),
        toggle ("LFO Sync", false, offOn, &P::lfoSync),
        unitFloat ("LFO Delay", 0.0f, &P::lfoDelay),
        choice ("LFO Trigger Mode", 0.0f, {"MOD WHEEL", "MANUAL", "AUTO"}, &P::lfoTriggerMode),
        toggle ("LFO Trigger", false, offOn, &P::lfoTrigger),
        ownFloat ("DCO LFO", 0.0f, OwnText::dcoLfo, &P::dcoLfo),
        toggle ("DCO LFO Extended", false, offOn, &P::dcoLfoExtended),
        unitFloat ("DCO PWM", 0.0f, &P::dcoPwm),
        choice ("DCO Modulation", 1.0f, {"ENV2", "ENV1", "MANUAL", "LFO"}, &P::dcoModulation),
        toggle ("DCO Pulse", true, offOn, &P::dcoPulse),
        toggle ("DCO Saw", true, offOn, &P::dcoSaw),
        toggle ("DCO Suboscillator", false, offOn, &P::dcoSuboscillator),
        choice ("DCO Suboscillator Octave", 0.0f, {"-12", "-24", "-36"}, &P::dcoSuboscillatorOctave),
        unitFloat ("DCO Suboscillator Volume", 0.0f, &P::dcoSuboscillatorVolume),
        unitFloat ("DCO Noise", 0.0f, &P::dcoNoise),
        unitFloat ("Highpass", 0.0f, &P::highpass),
        unitFloat ("VCF Frequency", 0.66f, &P::vcfFrequency),
        unitFloat ("VCF Resonance", 0.1f, &P::vcfResonance),
        toggle ("VCF Envelope Mode", false, {"POSITIVE", "NEGATIVE"}, &P::vcfEnvelopeMode),
        toggle ("VCF Envelope Source", false, {"ENV1", "ENV2"}, &P::vcfEnvelopeSource),
        unitFloat ("VCF Envelope", 0.0f, &P::vcfEnvelope),
        unitFloat ("VCF LFO", 0.0f, &P::vcfLfo),
        unitFloat ("VCF Keyboard Tracking", 0.0f, &P::vcfKeyboardTracking),
        unitFloat ("VCF Velocity", 0.0f, &P::vcfVelocity),
        toggle ("VCA Mode", false, {"ENVELOPE", "GATE"}, &P::vcaMode),
        unitFloat ("VCA Level", 0.5f, &P::vcaLevel),
        unitFloat ("Velocity", 0.0f, &P::velocity),
        unitFloat ("ENV1 Attack", 0.0f, &P::env1Attack),
        unitFloat ("ENV1 Decay", 0.0f, &P::env1Decay),
        unitFloat ("ENV1 Sustain", 1.0f, &P::env1Sustain),
        unitFloat ("ENV1 Release", 0.1f, &P::env1Release),
        unitFloat ("ENV2 Attack", 0.0f, &P::env2Attack),
        unitFloat ("ENV2 Decay", 0.0f, &P::env2Decay),
        unitFloat ("ENV2 Sustain", 1.0f, &P::env2Sustain),
        unitFloat ("ENV2 Release", 0.1f, &P::env2Release),
        toggle ("Glide Legato", false, {"ALWAYS", "LEGATO"}, &P::glideLegato),
        unitFloat ("Glide", 0.0f, &P::glide),
        toggle ("Chorus I", false, offOn, &P::chorusI),
        toggle ("Chorus II", false, offOn, &P::chorusII),
        ownFloat ("Chorus Rate", 0.5f, OwnText::chorusRate, &P::chorusRate),
        unitFloat ("Chorus Noise", 0.15f, &P::chorusNoise),
        toggle ("Chorus Model", false, {"J6", "J60"}, &P::chorusModel),
        unitFloat ("Drive Amount", 0.5f, &P::driveAmount, 2),
        unitFloat ("Drive Mix", 0.5f, &P::driveMix, 2),
        unitFloat ("Drive Tone", 1.0f, &P::driveTone, 2),
        toggle ("Drive Enable", false, offOn, &P::driveEnable, 2),
        ownFloat ("Echo Rate", 0.5f, OwnText::echoRate, &P::echoRate),
        unitFloat ("Echo Feedback", 0.5f, &P::echoFeedback),
        unitFloat ("Echo Mix", 0.5f, &P::echoMix),
        toggle ("Echo Sync", true, offOn, &P::echoSync),
        toggle ("Echo Enable", false, offOn, &P::echoEnable),
        ownFloat ("Spring PreDelay", 0.0f, OwnText::springPreDelay, &P::springPreDelay),
        unitFloat ("Spring Tone", 0.5f, &P::springTone),
        unitFloat ("Spring Mix", 0.5f, &P::springMix),
        toggle ("Spring Enable", false, offOn, &P::springEnable),
        kindFloat ("Phaser Rate", 2, strata::rangeKindFrequency, 0.5f, 0.01f, 20.0f, &P::phaserRate),
        kindFloat ("Phaser Feedback", 2, strata::rangeKindBipolarPercent, 0.5f, 0.0f, 1.0f, &P::phaserFeedback),
        unitFloat ("Phaser Mix", 0.5f, &P::phaserMix, 2),
        toggle ("Phaser Enable", false, offOn, &P::phaserEnable, 2),
        choice ("Arpeggiator Mode", 1.0f, {"RANDOM", "DOWN", "UP & DOWN", "UP"}, &P::arpeggiatorMode),
        choice ("Arpeggiator Range", 1.0f, {"4 OCT", "3 OCT", "2 OCT", "1 OCT"}, &P::arpeggiatorRange),
        choice ("Arpeggiator Bar Reset", 1.0f, {"4 BARS", "2 BARS", "1 BAR", "OFF"}, &P::arpeggiatorBarReset),
        ownFloat ("Arpeggiator Rate", 0.5f, OwnText::arpeggiatorRate, &P::arpeggiatorRate),
        toggle ("Arpeggiator Sync", true, offOn, &P::arpeggiatorSync),
        toggle ("Arpeggiator Enable", false, offOn, &P::arpeggiatorEnable),
        choice ("Arpeggiator Note Order", 0.0f, {"CHORD", "PLAY", "PITCH"}, &P::arpeggiatorNoteOrder),
        toggle ("Arpeggiator Velocity", false, {"EACH", "LAST"}, &P::arpeggiatorVelocity),
        ownFloat ("Bend DCO", 0.0f, OwnText::bendDco, &P::bendDco),
        unitFloat ("Bend VCF", 0.0f, &P::bendVcf),
        ownFloat ("Mod DCO", 0.5f, OwnText::modDco, &P::modDco),
        ownFloat ("Mod VCF", 0.5f, OwnText::modVcf, &P::modVcf),
        toggle ("Hold", false, offOn, &P::hold),
        unitFloat ("Volume", 0.5f, &P::volume),
        ownFloat ("Tune", 0.5f, OwnText::tune, &P::tune),
        choice ("Octave", 0.0f, {"DOWN", "NORMAL", "UP"}, &P::octave),
        choice ("Voices", 0.0f, {"6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
                                 "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"},
                &P::voices),
        unitFloat ("Age", 0.0f, &P::age),
        toggle ("Monophonic", true, offOn, &P::monophonic),
        toggle ("Legato", false, offOn, &P::legato),
        unitFloat ("Unison Fat", 0.0f, &P::unisonFat),
        choice ("Unison Amount", 0.0f, {"1", "2", "3", "4", "5", "6"}, &P::unisonAmount),
        toggle ("Bypass", true, offOn, &P::bypass),
    };
    return table;
}

//==============================================================================
namespace
{
using ValueToText = strata::StrataParameterFloat::ValueToText;
using TextToValue = strata::StrataParameterFloat::TextToValue;

bool isMadeAndOn (const strata::StrataParameterBool* companion)
{
    return companion != nullptr && companion->value.load() >= 0.5f;
}

// x with its fraction dropped toward zero.
int truncated (float x)
{
    if (std::isnan (x))
        return 0;
    return (int)juce::jlimit (-1.0e9f, 1.0e9f, x);
}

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
    const auto trimmed = text.trim();
    for (size_t i = 0; i < size; ++i)
        if (trimmed.equalsIgnoreCase (names[i]))
            return (int)i;
    return -1;
}

// The smallest proportion whose step, the whole part of steps * v, is the given step.
float proportionOfStep (int step, float steps)
{
    float v = (float)step / steps;
    while (truncated (steps * v) < step)
        v = std::nextafter (v, 2.0f);
    return limitedToUnit (v);
}

std::pair<ValueToText, TextToValue> lfoRateTexts (const OpalProcessor& processor)
{
    return {
        [&processor] (float v, float, int) -> juce::String
        {
            if (processor.lfoSync == nullptr)
                return {};
            if (isMadeAndOn (processor.lfoSync))
                return lfoSyncNames[(size_t)(23 - juce::jlimit (0, 23, truncated (23.0f * v)))];

            const float hz = 23.875f * (v * v * v * v) + 0.125f;
            const int places = hz >= 10.0f ? 1 : (hz >= 1.0f ? 2 : 3);
            return juce::String (hz, places) + "Hz";
        },
        // Reads back what the text function shows: a sync name, or a rate in Hz.
        [&processor] (const juce::String& text)
        {
            if (isMadeAndOn (processor.lfoSync))
            {
                const int entry = findSyncName (lfoSyncNames, text);
                return entry < 0 ? 0.5f : proportionOfStep (23 - entry, 23.0f);
            }
            const float hz = strata::readNumber (text);
            const float fourthPower = (hz - 0.125f) / 23.875f;
            return fourthPower > 0.0f ? limitedToUnit (std::pow (fourthPower, 0.25f)) : 0.0f;
        },
    };
}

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
            const float x = strata::readNumber (text);
            return limitedToUnit (isMadeAndOn (processor.dcoLfoExtended) ? x / 12.0f : x / 2.0f);
        },
    };
}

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
            return limitedToUnit (x > 1.0f ? (x - 1.0f) * (1.0f / 6.0f) + 0.5f : (x - 0.1f) * (1.0f / 1.8f));
        },
    };
}

std::pair<ValueToText, TextToValue> echoRateTexts (const OpalProcessor& processor)
{
    return {
        [&processor] (float v, float, int) -> juce::String
        {
            if (isMadeAndOn (processor.echoSync))
            {
                const int step = truncated (20.0f * v);
                if (step >= 0 && step <= 20)
                    return echoSyncNames[(size_t)step];
            }
            const float seconds = 1.0f - 0.999f * v;
            if (seconds < 1.0f)
                return wholeNumber (1000.0f * seconds) + "ms";
            return juce::String (seconds, 1) + "sec";
        },
        [&processor] (const juce::String& text)
        {
            if (isMadeAndOn (processor.echoSync))
            {
                const int entry = findSyncName (echoSyncNames, text);
                return entry < 0 ? 0.5f : (float)entry * 0.05f;
            }
            // A time shown in seconds reads back as seconds; any other number is milliseconds.
            float milliseconds = strata::readNumber (text);
            if (text.containsIgnoreCase ("sec"))
                milliseconds *= 1000.0f;
            float value = (milliseconds - 1000.0f) * -0.001001001f;

            // The smallest step back that shows the typed whole milliseconds again.
            const float shown = std::trunc (milliseconds);
            if (shown >= 0.0f && shown < 1000.0f)
                for (int step = 0; step < 8 && std::trunc (1000.0f * (1.0f - 0.999f * value)) < shown; ++step)
                    value = std::nextafter (value, -INFINITY);
            return value;
        },
    };
}

std::pair<ValueToText, TextToValue> arpeggiatorRateTexts (const OpalProcessor& processor)
{
    return {
        [&processor] (float v, float, int) -> juce::String
        {
            if (processor.arpeggiatorSync == nullptr)
                return {};
            if (isMadeAndOn (processor.arpeggiatorSync))
            {
                const int step = truncated (23.0f * v) & 31;
                return step <= 23 ? arpeggiatorSyncNames[(size_t)(23 - step)] : "2/1D";
            }
            return juce::String (24.0f * v * v + 1.0f, 1) + " Hz";
        },
        // Reads back what the text function shows: a sync name (the first of two alike), or a rate in Hz.
        [&processor] (const juce::String& text)
        {
            if (isMadeAndOn (processor.arpeggiatorSync))
            {
                const int entry = findSyncName (arpeggiatorSyncNames, text);
                return entry < 0 ? 0.5f : proportionOfStep (23 - entry, 23.0f);
            }
            const float square = (strata::readNumber (text) - 1.0f) / 24.0f;
            return square > 0.0f ? limitedToUnit (std::sqrt (square)) : 0.0f;
        },
    };
}

std::pair<ValueToText, TextToValue> springPreDelayTexts()
{
    return {
        [] (float v, float, int) { return wholeNumber (500.0f * v) + " ms"; },
        [] (const juce::String& text) { return strata::readNumber (text) / 500.0f; },
    };
}

std::pair<ValueToText, TextToValue> bendDcoTexts()
{
    return {
        [] (float v, float, int) { return juce::String (12.0f * v, 1) + "st"; },
        [] (const juce::String& text) { return limitedToUnit (strata::readNumber (text) / 12.0f); },
    };
}

std::pair<ValueToText, TextToValue> modDcoTexts()
{
    return {
        [] (float v, float, int) { return juce::String ((v - 0.5f) * 24.0f, 1) + "st"; },
        [] (const juce::String& text) { return limitedToUnit (strata::readNumber (text) / 24.0f + 0.5f); },
    };
}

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
            const float semitones = 14.0f * v - 7.0f;
            if (semitones == 0.0f)
                return "0 st";
            return (semitones > 0.0f ? "+" : "") + juce::String (semitones, 1) + " st";
        },
        [] (const juce::String& text) { return limitedToUnit ((strata::readNumber (text) + 7.0f) * 0.071428575f); },
    };
}
} // namespace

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

    const strata::ParameterListener listener = [this] (const juce::String& name, float value)
    { parameterChanged (name, value); };

    for (auto& row : getParameterTable())
    {
        const juce::ParameterID id (row.name, row.versionHint);
        juce::StringArray texts;
        for (auto* text : row.texts)
            texts.add (text);

        switch (row.type)
        {
        case ParameterType::floatByKind:
        {
            auto* parameter = new strata::StrataParameterFloat (id, listener, row.rangeKind, false, row.defaultPassed,
                                                                row.rangeStart, row.rangeEnd);
            this->*row.floatMember = parameter;
            addParameter (parameter);
            break;
        }
        case ParameterType::floatByRange:
        {
            auto ownTexts = makeOwnTexts (row.ownText, *this);
            auto* parameter = new strata::StrataParameterFloat (
                id, row.defaultPassed, juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false),
                std::move (ownTexts.first), std::move (ownTexts.second), listener, false);
            this->*row.floatMember = parameter;
            addParameter (parameter);
            break;
        }
        case ParameterType::choice:
        {
            auto* parameter = new strata::StrataParameterChoice (id, row.defaultPassed, listener, texts, true);
            this->*row.choiceMember = parameter;
            addParameter (parameter);
            break;
        }
        case ParameterType::toggle:
        {
            auto* parameter = new strata::StrataParameterBool (id, row.defaultPassed >= 0.5f, listener, texts);
            this->*row.boolMember = parameter;
            addParameter (parameter);
            break;
        }
        }
    }
}
