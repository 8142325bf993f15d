// The params extension: the processor's parameters as CLAP parameters, values from the host and
// changes of the plug-in's own reported back with their gestures.
#include "clap/ClapExtensions.h"
#include "core/OpalParameterTable.h"
#include "strata/services/CheckedXml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace nacre::clap
{
namespace
{
// The text after a number at the start of the given text (sign, digits with an optional fraction,
// an optional exponent), trimmed; nothing when the text does not start with a number.
std::optional<juce::String> textAfterNumber (const juce::String& text)
{
    // Scans from the first non-blank character, and p ends just past the number. For example, "2
    // dB" leaves "dB" and ".5" leaves an empty unit.
    auto p = text.trimStart().getCharPointer();
    const auto digits = [&p]
    {
        int count = 0;
        for (; juce::CharacterFunctions::isDigit (*p); ++p)
            ++count;
        return count;
    };

    if (*p == '+' || *p == '-')
        ++p;
    int mantissaDigits = digits();
    if (*p == '.')
    {
        ++p;
        mantissaDigits += digits();
    }
    // A sign or a point without any digits is not a number.
    if (mantissaDigits == 0)
        return std::nullopt;

    // The exponent is taken only when a digit follows it. So "3e2x" leaves "x", while "3em" leaves
    // "em".
    if (*p == 'e' || *p == 'E')
    {
        auto exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (juce::CharacterFunctions::isDigit (*exponent))
        {
            p = exponent;
            digits();
        }
    }
    // The rest of the text after the number, trimmed; it is empty for a bare number.
    return juce::String (p).trim();
}

// The proportion a typed text stands for when it is one of the parameter's labels ("off", "Center",
// a choice's item) or a number in the units the parameter shows; nothing for any other text, which
// the parameter's own reader would take for 0 or its first choice.
std::optional<float> readTypedText (const juce::AudioProcessorParameter& parameter, const juce::String& typed,
                                    bool labelsOnly)
{
    constexpr int longestText = 1024;
    // First a round trip: the reader's value is accepted when the parameter shows that value as
    // exactly the typed text, ignoring case.
    const float parsed = parameter.getValueForText (typed);
    if (parameter.getText (parsed, longestText).trim().equalsIgnoreCase (typed))
        return parsed;

    // The texts the parameter shows across its range give its labels and the units of its numbers.
    const int points = parameter.isDiscrete() ? juce::jlimit (2, longestText, parameter.getNumSteps()) : 101;
    juce::StringArray units;
    for (int i = 0; i < points; ++i)
    {
        // Discrete parameters are sampled once per step (2 to 1024 points), continuous ones at 101
        // points in steps of 0.01. For example, i = 50 of 101 points gives 0.5.
        const float proportion = (float)i / (float)(points - 1);
        const auto shown = parameter.getText (proportion, longestText).trim();
        // A sampled label that matches the typed text wins and gives that exact proportion.
        if (shown.equalsIgnoreCase (typed))
            return proportion;
        if (const auto unit = textAfterNumber (shown))
            units.addIfNotAlreadyThere (*unit, true);
    }

    // Enums accept only the texts they show themselves.
    if (labelsOnly)
        return std::nullopt;
    const auto unit = textAfterNumber (typed);
    // A typed number is accepted bare, or with a unit that some sampled text also ends in. So "3
    // dB" passes when the parameter shows "x dB" somewhere, and "3 apples" does not. The reader's
    // own value from the first step is then used.
    if (!unit.has_value() || (unit->isNotEmpty() && !units.contains (*unit, true)))
        return std::nullopt;
    return parsed;
}

// FNV-1a over the parameter's ID: a CLAP id that stays the same across versions as long as the
// parameter's ID does.
clap_id hashParameterId (const juce::String& text)
{
    // The 32-bit FNV-1a offset basis and prime, applied over the ID's UTF-8 bytes.
    uint32_t hash = 2166136261u;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (uint8_t)*p;
        hash *= 16777619u;
    }
    return hash;
}

// Host entry points: each finds the instance behind the plugin pointer, and answers 0 or false
// when there is none.
uint32_t paramsCount (const clap_plugin_t* plugin)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr ? self->parameterCount() : 0u;
}

bool paramsGetInfo (const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->parameterInfo (index, info);
}

bool paramsGetValue (const clap_plugin_t* plugin, clap_id id, double* value)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->parameterValue (id, value);
}

bool paramsValueToText (const clap_plugin_t* plugin, clap_id id, double value, char* buffer, uint32_t capacity)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->valueToText (id, value, buffer, capacity);
}

bool paramsTextToValue (const clap_plugin_t* plugin, clap_id id, const char* text, double* value)
{
    auto* self = ClapPluginInstance::from (plugin);
    return self != nullptr && self->textToValue (id, text, value);
}

void paramsFlush (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (auto* self = ClapPluginInstance::from (plugin))
        self->flushParameters (in, out);
}
} // namespace

// The aggregate order must match the fields of clap_plugin_params_t: count, get_info, get_value,
// value_to_text, text_to_value, flush.
const clap_plugin_params_t paramsExtension{paramsCount,       paramsGetInfo,     paramsGetValue,
                                           paramsValueToText, paramsTextToValue, paramsFlush};

// Rebuilds one entry per processor parameter, at the processor's index, along with the (id, index)
// pairs that findParameter searches. Calling it again replaces both.
void ClapPluginInstance::buildParameterTable()
{
    const auto& list = processor->getParameters();
    parameterCountValue = list.size();
    parameters = std::make_unique<HostParameter[]> ((size_t)parameterCountValue);
    parameterIndexById.clear();
    parameterIndexById.reserve ((size_t)parameterCountValue);

    auto* bypass = processor->getBypassParameter();
    std::vector<clap_id> taken;

    for (int i = 0; i < parameterCountValue; ++i)
    {
        auto& entry = parameters[(size_t)i];
        auto* parameter = list.getUnchecked (i);
        entry.parameter = parameter;
        entry.ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        // The product's parameters carry CLAP ids frozen in its parameter table; any other is named by
        // its ID's hash.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        // A parameter without an ID falls back to its index as its id.
        const auto* spec = withId != nullptr ? nacre::findParameterSpec (withId->getParameterID()) : nullptr;
        auto id = spec != nullptr ? (clap_id)spec->clapId
                                  : (withId != nullptr ? hashParameterId (withId->getParameterID()) : (clap_id)i);
        // Collisions are resolved in parameter order, so the result stays the same from run to run.
        while (id == CLAP_INVALID_ID || std::find (taken.begin(), taken.end(), id) != taken.end())
            ++id;
        // The probe above skips CLAP_INVALID_ID and every id already taken. If two IDs both hash
        // to 1000, the later parameter gets 1001, or the next free id above it.
        taken.push_back (id);
        entry.id = id;
        parameterIndexById.emplace_back (id, i);

        // Only ranged parameters set bounds here; any other keeps the minimum and maximum its
        // entry starts with.
        if (entry.ranged != nullptr)
        {
            const auto& range = entry.ranged->getNormalisableRange();
            entry.minimum = (double)range.start;
            entry.maximum = (double)range.end;
        }

        uint32_t flags = 0;
        if (parameter->isAutomatable())
            flags |= CLAP_PARAM_IS_AUTOMATABLE;
        // Booleans, choices and ints are stepped. Other ranged parameters are stepped when they
        // are discrete and their interval is at least 1.
        if (parameter->isBoolean() || dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr ||
            dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)
            flags |= CLAP_PARAM_IS_STEPPED;
        if (entry.ranged != nullptr && entry.ranged->getNormalisableRange().interval >= 1.0f &&
            (flags & CLAP_PARAM_IS_STEPPED) == 0 && parameter->isDiscrete())
            flags |= CLAP_PARAM_IS_STEPPED;
        // A stepped, non-boolean parameter with a list of value strings is reported as an enum,
        // which later makes textToValue accept its labels only.
        if ((flags & CLAP_PARAM_IS_STEPPED) != 0 && !parameter->isBoolean() &&
            !parameter->getAllValueStrings().isEmpty())
            flags |= CLAP_PARAM_IS_ENUM;
        // The bypass parameter is flagged stepped here in any case, but the whole-number check
        // below may still take that away.
        if (parameter == bypass)
            flags |= CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;
        // Stepped values need a range of whole numbers; anything else is offered normalised.
        if ((flags & CLAP_PARAM_IS_STEPPED) != 0 &&
            (entry.ranged == nullptr || entry.minimum != std::round (entry.minimum) ||
             entry.maximum != std::round (entry.maximum)))
        {
            // A non-ranged boolean gets bounds 0..1 and stays stepped. Any other parameter here
            // keeps its bounds and loses stepped and enum, for example a ranged parameter from 0.5
            // to 10.5.
            if (entry.ranged == nullptr && parameter->isBoolean())
                entry.minimum = 0.0, entry.maximum = 1.0;
            else
                flags &= ~(uint32_t)(CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM);
        }
        entry.flags = flags;
    }

    // The ids are unique, so the pairs end up ordered by id alone.
    std::sort (parameterIndexById.begin(), parameterIndexById.end());
}

const ClapPluginInstance::HostParameter* ClapPluginInstance::findParameter (clap_id id) const noexcept
{
    // Indices are never negative, so (id, 0) sorts at or before every pair with that id, and
    // lower_bound lands on that id's pair when it exists.
    auto found = std::lower_bound (parameterIndexById.begin(), parameterIndexById.end(), std::make_pair (id, 0));
    if (found == parameterIndexById.end() || found->first != id)
        return nullptr;
    return &parameters[(size_t)found->second];
}

ClapPluginInstance::HostParameter* ClapPluginInstance::findParameter (clap_id id) noexcept
{
    // Delegates to the const lookup and returns the same entry as mutable.
    return const_cast<HostParameter*> (static_cast<const ClapPluginInstance*> (this)->findParameter (id));
}

double ClapPluginInstance::toPlain (const HostParameter& entry, float normalised) const
{
    // Normalised input is clamped to 0..1 before conversion. Without a range, the plain value is
    // the normalised one.
    if (entry.ranged != nullptr)
        return (double)entry.ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    return (double)normalised;
}

float ClapPluginInstance::toNormalised (const HostParameter& entry, double plain) const
{
    // Host values are clamped to the reported bounds and rounded when stepped. A stepped 0..4
    // parameter sent 2.6 becomes 3, which a linear range maps to 0.75.
    plain = juce::jlimit (entry.minimum, entry.maximum, plain);
    if ((entry.flags & CLAP_PARAM_IS_STEPPED) != 0)
        plain = std::round (plain);
    if (entry.ranged != nullptr)
        return entry.ranged->convertTo0to1 ((float)plain);
    return (float)plain;
}

void ClapPluginInstance::applyHostValue (clap_id id, double value)
{
    auto* entry = findParameter (id);
    // Unknown ids and non-finite values are dropped silently.
    if (entry == nullptr || !std::isfinite (value))
        return;

    const auto normalised = toNormalised (*entry, value);
    // Exact equality skips the write, and with it every listener callback.
    if (entry->parameter->getValue() == normalised)
        return;

    // Marks this thread as the writer, so audioProcessorParameterChanged, called back on the same
    // thread, does not report the host's own value back to it.
    entry->hostWriter = juce::Thread::getCurrentThreadId();
    entry->parameter->setValueNotifyingHost (normalised);
    entry->hostWriter = nullptr;
}

void ClapPluginInstance::flushParameters (const clap_input_events_t* in, const clap_output_events_t* out)
{
    if (!initialised)
        return;

    // Records this thread in processOrFlushThread while the host's events are handled, and
    // restores the previous value afterwards.
    const auto previous = processOrFlushThread.exchange (juce::Thread::getCurrentThreadId());
    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto count = in->size (in);
        for (uint32_t i = 0; i < count; ++i)
            if (const auto* event = in->get (in, i))
                handleInputEvent (*event, 0, nullptr);
    }
    reportPluginChanges (out);
    processOrFlushThread = previous;
}

void ClapPluginInstance::reportPluginChanges (const clap_output_events_t* out)
{
    // Returning before the exchange keeps the pending flag set, so the changes wait for a call
    // whose out can take events.
    if (out == nullptr || out->try_push == nullptr)
        return;
    if (!pluginChangesPending.exchange (false))
        return;

    const auto push = [out] (const clap_event_header_t& event) { out->try_push (out, &event); };

    // For each parameter the order is begin, value, end, so a whole gesture raised between two
    // flushes still reaches the host in order. Every event is stamped at time 0.
    for (int i = 0; i < parameterCountValue; ++i)
    {
        auto& entry = parameters[(size_t)i];

        if (entry.gestureBegan.exchange (false))
        {
            const clap_event_param_gesture_t gesture{
                {sizeof (clap_event_param_gesture_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0},
                entry.id};
            push (gesture.header);
        }

        if (entry.valueChanged.exchange (false))
        {
            clap_event_param_value_t change{};
            change.header = {sizeof (clap_event_param_value_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            change.param_id = entry.id;
            change.cookie = nullptr;
            change.note_id = -1;
            change.port_index = -1;
            change.channel = -1;
            change.key = -1;
            // Only the latest value is kept, so several changes between flushes reach the host as
            // one.
            change.value = toPlain (entry, entry.changedValue.load());
            push (change.header);
        }

        if (entry.gestureEnded.exchange (false))
        {
            const clap_event_param_gesture_t gesture{
                {sizeof (clap_event_param_gesture_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_END, 0},
                entry.id};
            push (gesture.header);
        }
    }
}

void ClapPluginInstance::requestFlushFromHost()
{
    // The flag is set first, so a process or flush call already under way also sends these
    // changes.
    pluginChangesPending = true;
    // Inside process or flush the changes leave with the same call.
    if (isInsideProcessOrFlush())
        return;
    // Outside process and flush, the host is asked to call flush.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void ClapPluginInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // Indices outside the table are ignored.
    if (ignorePluginChanges.load() || !juce::isPositiveAndBelow (index, parameterCountValue))
        return;
    auto& entry = parameters[(size_t)index];
    // Skips the change that applyHostValue is writing for the host on this thread.
    if (entry.hostWriter.load() == juce::Thread::getCurrentThreadId())
        return;

    entry.changedValue = newValue;
    entry.valueChanged = true;
    requestFlushFromHost();
}

void ClapPluginInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (ignorePluginChanges.load() || !juce::isPositiveAndBelow (index, parameterCountValue))
        return;
    parameters[(size_t)index].gestureBegan = true;
    requestFlushFromHost();
}

void ClapPluginInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (ignorePluginChanges.load() || !juce::isPositiveAndBelow (index, parameterCountValue))
        return;
    parameters[(size_t)index].gestureEnded = true;
    requestFlushFromHost();
}

bool ClapPluginInstance::parameterInfo (uint32_t index, clap_param_info_t* info) const
{
    // index is checked against the count, so the array read below stays in range.
    if (info == nullptr || index >= (uint32_t)parameterCountValue)
        return false;

    const auto& entry = parameters[index];
    std::memset (info, 0, sizeof (*info));
    info->id = entry.id;
    info->flags = entry.flags;
    info->cookie = nullptr;
    // The name is asked for in at most CLAP_NAME_SIZE - 1 characters, leaving room for the
    // terminating zero.
    copyText (info->name, entry.parameter->getName ((int)CLAP_NAME_SIZE - 1));
    info->min_value = entry.minimum;
    info->max_value = entry.maximum;
    // The default is reported in plain units, like the bounds.
    info->default_value = toPlain (entry, entry.parameter->getDefaultValue());
    return true;
}

bool ClapPluginInstance::parameterValue (clap_id id, double* value) const
{
    const auto* entry = findParameter (id);
    if (entry == nullptr || value == nullptr)
        return false;
    *value = toPlain (*entry, entry->parameter->getValue());
    return true;
}

bool ClapPluginInstance::valueToText (clap_id id, double value, char* buffer, uint32_t capacity) const
{
    const auto* entry = findParameter (id);
    // A zero capacity leaves no room for the terminating zero.
    if (entry == nullptr || buffer == nullptr || capacity == 0 || !std::isfinite (value))
        return false;

    // The value first goes through the same clamping and rounding as host values. The text length
    // asked for is at most capacity - 1 and at most 1024.
    const auto text = entry->parameter->getText (toNormalised (*entry, value), (int)std::min (capacity - 1, 1024u));
    text.copyToUTF8 (buffer, capacity);
    return true;
}

bool ClapPluginInstance::textToValue (clap_id id, const char* text, double* value) const
{
    const auto* entry = findParameter (id);
    if (entry == nullptr || text == nullptr || value == nullptr)
        return false;

    // JUCE's string functions step over the end of a text that stops inside a UTF-8 sequence, so a
    // host's text is read only when it is whole UTF-8 of a length a typed value can have.
    constexpr size_t longestTypedText = 1024;
    // strnlen reads at most 1025 bytes, so a length of 1025 means the text is too long.
    const auto length = strnlen (text, longestTypedText + 1);
    if (length > longestTypedText || !strata::isStrictUtf8 (text, length))
        return false;
    // Surrounding blanks are trimmed, and a blank text is rejected.
    const auto typed = juce::String::fromUTF8 (text, (int)length).trim();
    if (typed.isEmpty())
        return false;
    // Enums take their labels only.
    const auto normalised = readTypedText (*entry->parameter, typed, (entry->flags & CLAP_PARAM_IS_ENUM) != 0);
    if (!normalised.has_value() || !std::isfinite (*normalised))
        return false;
    *value = toPlain (*entry, *normalised);
    return true;
}

} // namespace nacre::clap
