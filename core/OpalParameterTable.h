#pragma once

#include "core/StrataParameters.h"

#include <array>
#include <cstdint>
#include <vector>

class OpalProcessor;

namespace nacre
{

enum class ParameterType
{
    floatByKind,  // float made by range kind
    floatByRange, // float made with a linear 0..1 range object and the processor's own texts
    choice,
    toggle
};

// The processor's own value-text pairs of the floats made with a range object.
enum class OwnText
{
    none,
    lfoRate,
    dcoLfo,
    chorusRate,
    echoRate,
    springPreDelay,
    arpeggiatorRate,
    bendDco,
    modDco,
    modVcf,
    tune
};

// One host parameter. Exactly one of the three member pointers is set, by the parameter's type.
struct ParameterSpec
{
    const char* name; // display name
    // What saved states, presets, the MIDI-learn map and automation know the parameter by. Both are
    // frozen: they never follow a change of the display name.
    const char* id;
    uint32_t clapId;
    int versionHint;
    ParameterType type;
    float defaultPassed; // proportion for floats and choices, 0 or 1 for switches
    int rangeKind;
    float rangeStart;
    float rangeEnd;
    OwnText ownText;
    std::vector<const char*> texts; // choice items, or a switch's off and on labels
    strata::StrataParameterFloat* OpalProcessor::*floatMember;
    strata::StrataParameterChoice* OpalProcessor::*choiceMember;
    strata::StrataParameterBool* OpalProcessor::*boolMember;
};

constexpr int numHostParameters = 83;

// The host parameters in the order they are made and published.
const std::array<ParameterSpec, numHostParameters>& getParameterTable();

// The row of the parameter with the given ID; null when there is none.
const ParameterSpec* findParameterSpec (const juce::String& id);

extern const std::array<const char*, 24> lfoSyncNames;
extern const std::array<const char*, 21> echoSyncNames;
extern const std::array<const char*, 24> arpeggiatorSyncNames;

// The processor's own value-text pair for a float made with a range object. The pair reads companion
// switches ("LFO Sync", "DCO LFO Extended", "Echo Sync", "Arpeggiator Sync") through the processor.
std::pair<strata::StrataParameterFloat::ValueToText, strata::StrataParameterFloat::TextToValue>
makeOwnTexts (OwnText which, const OpalProcessor& processor);

} // namespace nacre
