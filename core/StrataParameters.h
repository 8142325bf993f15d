#pragma once

#include "core/ParameterRanges.h"
#include "strata/dsp/LinearRamp.h"

#include <atomic>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <limits>

namespace strata
{

// Receives every value change: the parameter's name (at most 50 characters) and its new proportion 0..1.
// Called on the thread that set the value, the audio thread included.
using ParameterListener = std::function<void (const juce::String& name, float proportion)>;

// The ramp a float or bool parameter keeps. setValue may run on any thread, so it only stores the parameter's
// atomic value; the audio thread, the ramp's only user, aims the ramp at that value whenever it advances it.
// Code that reads `current`, `target` or isRunning() without advancing calls followValue() first.
struct ParameterRamp : LinearRamp
{
    explicit ParameterRamp (const std::atomic<float>& valueToFollow) noexcept : source (valueToFollow) {}

    void followValue() noexcept { setTarget (source.load (std::memory_order_relaxed)); }

    float getNextValue() noexcept
    {
        followValue();
        return LinearRamp::getNextValue();
    }

    // Stands still at the parameter's value, with a ramp length of floor (seconds * sampleRate) samples.
    void reset (double newSampleRate, double seconds) noexcept
    {
        target = source.load();
        LinearRamp::reset (newSampleRate, seconds);
    }

private:
    const std::atomic<float>& source;
};

// What states, presets, the MIDI-learn map and hosts know a parameter by (its ID and version hint), and the
// name it shows. Made from one ParameterID, the ID is the display name with its spaces removed; a product
// that must keep its IDs however names change gives both.
struct ParameterIdentity
{
    ParameterIdentity (const juce::ParameterID& displayName);
    ParameterIdentity (const juce::ParameterID& idToUse, const juce::String& nameToShow);

    juce::ParameterID id;
    juce::String name;
};

// Host parameter with a real value in the units of its range.
class StrataParameterFloat : public juce::RangedAudioParameter
{
public:
    using ValueToText = std::function<juce::String (float value, float proportion, int maximumLength)>;
    using TextToValue = std::function<float (const juce::String& text)>;

    // By range kind: range and texts come from the kind (see makeParameterRange).
    StrataParameterFloat (const ParameterIdentity& identity, ParameterListener listener, int rangeKind, bool isMeta,
                          float defaultProportion, float rangeStart, float rangeEnd);

    // By range object; empty text functions are replaced by the default ones.
    StrataParameterFloat (const ParameterIdentity& identity, float defaultProportion,
                          juce::NormalisableRange<float> range, ValueToText valueToText, TextToValue textToValue,
                          ParameterListener listener, bool isMeta);

    float getValue() const override;
    void setValue (float proportion) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override { return false; }
    juce::String getText (float proportion, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override { return metaParameter; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // Call once per prepareToPlay, before the audio thread reads the ramp.
    void resetRamp (double sampleRate) noexcept { ramp.reset (sampleRate, 0.01); }

    juce::NormalisableRange<float> range;
    std::atomic<float> value{0.0f};
    float defaultValue = 0.0f;
    ValueToText valueToText;
    TextToValue textToValue;
    ParameterListener listener;
    bool metaParameter = false;
    ParameterRamp ramp{value};

private:
    // The proportion a host or a stored state gave last, and the value it became. Skewed ranges do
    // not map a float back to the very proportion it came from, so reading the value back gives that
    // proportion again while the value stands; host automation and saved states then round-trip exactly.
    std::atomic<float> givenProportion{-1.0f};
    std::atomic<float> valueOfGivenProportion{std::numeric_limits<float>::quiet_NaN()};

public:
private:
    void notifyListener();

    const juce::String listenerName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataParameterFloat)
};

// Host parameter choosing one of a list of items; its value is the item's index.
class StrataParameterChoice : public juce::RangedAudioParameter
{
public:
    using ValueToText = std::function<juce::String (int index, int maximumLength)>;
    using TextToValue = std::function<int (const juce::String& text)>;

    StrataParameterChoice (const ParameterIdentity& identity, float defaultProportion, ParameterListener listener,
                           const juce::StringArray& items, bool isAutomatable);

    float getValue() const override;
    void setValue (float proportion) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return choices.size(); }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return false; }
    juce::String getText (float proportion, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override { return automatable; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // The chosen item's index.
    int getIndex() const noexcept { return juce::roundToInt (value.load()); }

    juce::StringArray choices;
    juce::NormalisableRange<float> range;
    std::atomic<float> value{0.0f};
    float defaultValue = 0.0f;
    ValueToText valueToText;
    TextToValue textToValue;
    ParameterListener listener;
    bool automatable = true;

private:
    const juce::String listenerName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataParameterChoice)
};

// Host switch. Its value is the proportion last set (0 or 1 in practice); 0.5 and above is on.
class StrataParameterBool : public juce::RangedAudioParameter
{
public:
    using ValueToText = std::function<juce::String (bool on, int maximumLength)>;
    using TextToValue = std::function<bool (const juce::String& text)>;

    // labels[0] is the off text, labels[1] the on text.
    StrataParameterBool (const juce::ParameterID& parameterId, const juce::String& name, bool defaultOn,
                         ParameterListener listener, const juce::StringArray& labels);
    StrataParameterBool (const ParameterIdentity& identity, bool defaultOn, ParameterListener listener,
                         const juce::StringArray& labels);

    float getValue() const override { return value.load(); }
    void setValue (float proportion) override;
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float proportion, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    bool isOn() const noexcept { return value.load() >= 0.5f; }

    // Call once per prepareToPlay, before the audio thread reads the ramp.
    void resetRamp (double sampleRate) noexcept { ramp.reset (sampleRate, 0.01); }

    juce::NormalisableRange<float> range{0.0f, 1.0f, 1.0f, 1.0f};
    std::atomic<float> value{0.0f};
    float defaultValue = 0.0f;
    ValueToText valueToText;
    TextToValue textToValue;
    ParameterListener listener;
    ParameterRamp ramp{value};

private:
    const juce::String listenerName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrataParameterBool)
};

// A text's number the JUCE way (a text that does not begin with a number reads as 0); "nan" reads as 0 too.
float readNumber (const juce::String& text) noexcept;

// The value-text pair that a float parameter of the given range kind uses.
std::pair<StrataParameterFloat::ValueToText, StrataParameterFloat::TextToValue> makeRangeKindTexts (int kind);

// The default value-text pair of a float parameter whose range has the given interval.
std::pair<StrataParameterFloat::ValueToText, StrataParameterFloat::TextToValue> makeDefaultTexts (float interval);

} // namespace strata
