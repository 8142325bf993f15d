/*
 * Implements float, choice and bool host parameters on juce::RangedAudioParameter, plus the texts
 * that show and read their values. Each parameter keeps its real value in an atomic. setValue
 * turns the host's proportion into that value through the range, which may snap it, stores it and
 * calls the listener with the proportion. getText and getValueForText go through the valueToText
 * and textToValue functions set at construction. For floats these come from the range kind or from
 * defaults built on the range's interval, and readNumber is the shared parser behind most of them.
 */
#include "core/StrataParameters.h"

#include "strata/services/CheckedXml.h"

#include <cmath>
#include <limits>

namespace strata
{
namespace
{
// Listener names are cut to this many characters.
constexpr int listenerNameLength = 50;

juce::ParameterID withoutSpaces (const juce::ParameterID& parameterId)
{
    // Only the spaces go; the version hint is kept, so "Dry Level" becomes "DryLevel".
    return juce::ParameterID (parameterId.getParamID().removeCharacters (" "), parameterId.getVersionHint());
}

float clampedProportion (float proportion)
{
    // NaN becomes 0, and anything else is held to 0..1.
    return std::isnan (proportion) ? 0.0f : juce::jlimit (0.0f, 1.0f, proportion);
}

// x with its fraction dropped toward zero, as a whole number.
juce::String wholeNumber (double x)
{
    if (std::isnan (x))
        return "0";
    // Just under the int64 limit, so the cast stays defined even for infinities. -2.7 gives "-2".
    constexpr double limit = 9.0e18;
    return juce::String ((juce::int64)std::trunc (juce::jlimit (-limit, limit, x)));
}

juce::String decibelText (float value, bool zeroIsMinusInfinity)
{
    // Only ranges that ask for it show silence as "-inf"; otherwise zero and negatives show the
    // -100 dB floor. A value of 0.5 shows "-6.0 dB".
    if (value == 0.0f && zeroIsMinusInfinity)
        return "-inf";

    float decibels = -100.0f;
    if (value > 0.0f)
        decibels = juce::jmax (-100.0f, 20.0f * std::log10 (value));
    return juce::String (decibels, 1) + " dB";
}

float decibelValue (const juce::String& text)
{
    const float x = readNumber (text);
    // -100 dB and below read as zero gain, so the floor's own text returns to 0. "-6" gives about
    // 0.501.
    return x > -100.0f ? std::pow (10.0f, 0.05f * x) : 0.0f;
}

juce::String frequencyText (float value)
{
    // 1500 shows as "1.5kHz". Values below 0.1 get three decimals and values below 20 get two. The
    // rest are truncated to whole hertz, so 440.7 shows "440Hz".
    if (value > 999.0f)
        return juce::String (value / 1000.0f, 1) + "kHz";
    if ((double)value < 0.1)
        return juce::String (value, 3) + "Hz";
    if (value < 20.0f)
        return juce::String (value, 2) + "Hz";
    return wholeNumber (value) + "Hz";
}

float frequencyValue (const juce::String& text)
{
    const float x = readNumber (text);
    // Any "k" in the text scales by 1000, so "1.5k" reads as 1500.
    return text.containsIgnoreCase ("k") ? x * 1000.0f : x;
}

juce::String bipolarText (float value)
{
    // Values within 0.001 of zero show as "off", and only positives carry a sign.
    if ((double)value > 0.001)
        return "+" + wholeNumber (value);
    if ((double)value < -0.001)
        return wholeNumber (value);
    return "off";
}

float bipolarValue (const juce::String& text)
{
    // Nudges the typed number away from zero. A whole number that rounding through the proportion
    // pushes just below itself would otherwise show one lower, because the text truncates.
    const float x = readNumber (text);
    if (x > 0.0f)
        return x + 0.0001f;
    if (x < 0.0f)
        return x - 0.0001f;
    return 0.0f;
}

int decimalPlacesForInterval (float interval)
{
    // An interval of zero means a continuous range, shown with seven decimals.
    if (interval == 0.0f)
        return 7;

    if (juce::approximatelyEqual (interval - std::floor (interval), 0.0f))
        return 0;

    // Scales to seven decimals and strips trailing zeros. 0.25 gives 2500000, which loses five
    // zeros and leaves 2 places.
    auto scaled = (juce::int64)std::llround (std::abs ((double)interval) * 1.0e7);
    int places = 7;
    while (places > 0 && scaled % 10 == 0)
    {
        --places;
        scaled /= 10;
    }
    return places;
}

// lowerText must already be lower case; each word is lowered before the comparison.
bool matchesAnyLowerCase (const juce::String& lowerText, const juce::StringArray& words)
{
    for (auto& word : words)
        if (lowerText == word.toLowerCase())
            return true;
    return false;
}
} // namespace

float readNumber (const juce::String& text) noexcept
{
    // Host text: read without JUCE's exponent overflow, and narrowed to float without leaving its range.
    const double number = strata::readDouble (text);
    if (std::isnan (number))
        return 0.0f;
    if (std::abs (number) > (double)std::numeric_limits<float>::max())
        return number > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return (float)number;
}

std::pair<StrataParameterFloat::ValueToText, StrataParameterFloat::TextToValue> makeRangeKindTexts (int kind)
{
    using Text = StrataParameterFloat::ValueToText;
    using Value = StrataParameterFloat::TextToValue;

    // A typed whole percentage reads as the smallest value that shows it again (53 / 100 alone shows 52%).
    const auto percentOfHundred = [] (const juce::String& text)
    {
        const float percent = readNumber (text);
        float value = percent / 100.0f;
        const float shown = std::trunc (percent);
        // At most four one-ulp steps upward, stopping as soon as the truncated percentage reaches
        // the typed one.
        for (int step = 0; step < 4 && std::trunc (100.0f * value) < shown; ++step)
            value = std::nextafter (value, INFINITY);
        return value;
    };
    const auto plainNumber = [] (const juce::String& text) { return readNumber (text); };

    switch (kind)
    {
    case rangeKindUnit:
        return {Text ([] (float v, float, int) { return wholeNumber (100.0f * v) + "%"; }), Value (percentOfHundred)};

    case rangeKindUnitAlternate:
        return {Text (
                    [] (float v, float, int) -> juce::String
                    {
                        // 0.5 is the centre. 0.75 shows "+50%" and 0.25 shows "-50%".
                        if (v > 0.5f)
                            return "+" + wholeNumber ((v - 0.5f) * 2.0f * 100.0f) + "%";
                        if (v < 0.5f)
                            return "-" + wholeNumber ((1.0f - 2.0f * v) * 100.0f) + "%";
                        return "off";
                    }),
                Value (
                    [] (const juce::String& text)
                    {
                        const float x = readNumber (text);
                        // The inverse of the text above: "-50" gives 0.25.
                        return x != 0.0f ? x / 100.0f * 0.5f + 0.5f : 0.5f;
                    })};

    case rangeKindGain:
        // Gain shows zero as "-inf"; the logarithmic kind below never does.
        return {Text ([] (float v, float, int) { return decibelText (v, true); }), Value (decibelValue)};

    case rangeKindLogarithmic:
        return {Text ([] (float v, float, int) { return decibelText (v, false); }), Value (decibelValue)};

    case rangeKindFrequency:
    case rangeKindQuartic:
        return {Text ([] (float v, float, int) { return frequencyText (v); }), Value (frequencyValue)};

    case rangeKindLinear:
        return {Text ([] (float v, float, int) { return (v > 0.0f ? "+" : "") + juce::String (v, 1); }),
                Value (plainNumber)};

    case rangeKindSquare:
        return {Text ([] (float v, float, int) { return juce::String (v, 1); }), Value (plainNumber)};

    case rangeKindPan:
        return {Text (
                    [] (float v, float, int) -> juce::String
                    {
                        if (v > 0.0f)
                            return wholeNumber (v) + "R";
                        if (v < 0.0f)
                            return wholeNumber (-v) + "L";
                        return "Center";
                    }),
                Value (
                    [] (const juce::String& text)
                    {
                        const float x = readNumber (text);
                        // An "L" anywhere makes the number negative, so "30L" reads -30. "Center"
                        // has no number and reads 0.
                        return text.containsIgnoreCase ("L") ? -x : x;
                    })};

    case rangeKindWidth:
        return {Text (
                    [] (float v, float, int) -> juce::String
                    {
                        if (v == 0.0f)
                            return "mono";
                        if (v == 0.5f)
                            return "off";
                        if (v == 1.0f)
                            return "wide";
                        return wholeNumber (100.0f * v) + "%";
                    }),
                Value (percentOfHundred)};

    case rangeKindBipolarPercent:
    case rangeKindNegative:
        return {Text ([] (float v, float, int) { return bipolarText (v); }), Value (bipolarValue)};

    default:
        // An unknown kind gets the default texts with seven decimals.
        return makeDefaultTexts (0.0f);
    }
}

std::pair<StrataParameterFloat::ValueToText, StrataParameterFloat::TextToValue> makeDefaultTexts (float interval)
{
    const int places = decimalPlacesForInterval (interval);
    return {[places] (float v, float, int maximumLength)
            {
                auto text = juce::String (v, places);
                // A positive maximumLength cuts the text; zero or less leaves it whole.
                return maximumLength > 0 ? text.substring (0, maximumLength) : text;
            },
            [] (const juce::String& text) { return readNumber (text); }};
}

//==============================================================================
ParameterIdentity::ParameterIdentity (const juce::ParameterID& displayName)
    : id (withoutSpaces (displayName)), name (displayName.getParamID())
{
}

// ID and name are used exactly as given, so a later change of name does not change the ID.
ParameterIdentity::ParameterIdentity (const juce::ParameterID& idToUse, const juce::String& nameToShow)
    : id (idToUse), name (nameToShow)
{
}

//==============================================================================
StrataParameterFloat::StrataParameterFloat (const ParameterIdentity& identity, ParameterListener listenerToUse,
                                            int rangeKind, bool isMeta, float defaultProportion, float rangeStart,
                                            float rangeEnd)
    : juce::RangedAudioParameter (identity.id, identity.name),
      range (makeParameterRange (rangeKind, rangeStart, rangeEnd)), listener (std::move (listenerToUse)),
      metaParameter (isMeta), listenerName (identity.name.substring (0, listenerNameLength))
{
    // The default is kept as a real value; getDefaultValue converts it back to a proportion.
    defaultValue = convertFrom0to1 (clampedProportion (defaultProportion));
    value.store (defaultValue);

    // The kind selects both the range and its text pair, so the two always match.
    auto texts = makeRangeKindTexts (rangeKind);
    valueToText = std::move (texts.first);
    textToValue = std::move (texts.second);

    notifyListener();
    // Going through setValue records the default as the given proportion, so getValue reports that
    // exact proportion when the range does not snap it.
    setValue (clampedProportion (defaultProportion));
}

StrataParameterFloat::StrataParameterFloat (const ParameterIdentity& identity, float defaultProportion,
                                            juce::NormalisableRange<float> rangeToUse, ValueToText valueToTextToUse,
                                            TextToValue textToValueToUse, ParameterListener listenerToUse, bool isMeta)
    : juce::RangedAudioParameter (identity.id, identity.name), range (std::move (rangeToUse)),
      valueToText (std::move (valueToTextToUse)), textToValue (std::move (textToValueToUse)),
      listener (std::move (listenerToUse)), metaParameter (isMeta),
      listenerName (identity.name.substring (0, listenerNameLength))
{
    defaultValue = convertFrom0to1 (clampedProportion (defaultProportion));
    value.store (defaultValue);

    if (!valueToText || !textToValue)
    {
        // Only the missing function is replaced. The defaults follow the range's interval, so an
        // interval of 0.01 shows two decimals.
        auto defaults = makeDefaultTexts (range.interval);
        if (!valueToText)
            valueToText = std::move (defaults.first);
        if (!textToValue)
            textToValue = std::move (defaults.second);
    }

    notifyListener();
    setValue (clampedProportion (defaultProportion));
}

float StrataParameterFloat::getValue() const
{
    const float current = value.load();
    // While the stored value is still the one the last given proportion produced, that proportion
    // is returned instead of a recomputed one.
    if (current == valueOfGivenProportion.load())
        return givenProportion.load();
    return convertTo0to1 (current);
}

void StrataParameterFloat::setValue (float proportion)
{
    // A NaN from a host or a corrupt state leaves the value as it was.
    if (std::isnan (proportion))
        return;

    const float newValue = convertFrom0to1 (proportion);

    // A range that snaps reports where its value snapped to; otherwise only the mapping's rounding
    // stands between the two, and the proportion given is the truer answer.
    if (proportion >= 0.0f && proportion <= 1.0f && newValue == range.convertFrom0to1 (proportion))
    {
        // NaN equals nothing, so a getValue running during this update falls back to converting
        // the value rather than pairing the new value with the old proportion.
        valueOfGivenProportion.store (std::numeric_limits<float>::quiet_NaN());
        givenProportion.store (proportion);
        valueOfGivenProportion.store (newValue);
    }
    // Out-of-range proportions are still stored, clamped by the range's mapping; they are just not
    // recorded for read-back.
    value.store (newValue);
    notifyListener();
}

void StrataParameterFloat::notifyListener()
{
    if (listener)
        listener (listenerName, getValue());
}

float StrataParameterFloat::getDefaultValue() const
{
    return convertTo0to1 (defaultValue);
}

int StrataParameterFloat::getNumSteps() const
{
    // JUCE's default step count, so hosts treat the parameter as continuous.
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String StrataParameterFloat::getText (float proportion, int maximumLength) const
{
    const float p = clampedProportion (proportion);
    // The text function gets both the real value and the proportion it came from.
    return valueToText (convertFrom0to1 (p), p, maximumLength);
}

float StrataParameterFloat::getValueForText (const juce::String& text) const
{
    const float parsed = textToValue (text);
    // Only a custom textToValue can return NaN, since readNumber turns NaN into 0; such text
    // resets to the default.
    if (std::isnan (parsed))
        return getDefaultValue();
    return convertTo0to1 (parsed);
}

//==============================================================================
StrataParameterChoice::StrataParameterChoice (const ParameterIdentity& identity, float defaultProportion,
                                              ParameterListener listenerToUse, const juce::StringArray& items,
                                              bool isAutomatable)
    : juce::RangedAudioParameter (identity.id, identity.name), choices (items), range (makeChoiceRange (items.size())),
      listener (std::move (listenerToUse)), automatable (isAutomatable),
      listenerName (identity.name.substring (0, listenerNameLength))
{
    // The default index, after snapping to a whole item.
    defaultValue = convertFrom0to1 (clampedProportion (defaultProportion));
    value.store (defaultValue);

    valueToText = [items] (int index, int)
    { return juce::isPositiveAndBelow (index, items.size()) ? items[index] : juce::String(); };
    // Matching is case-sensitive; unknown text gives -1.
    textToValue = [items] (const juce::String& text) { return items.indexOf (text); };
}

float StrataParameterChoice::getValue() const
{
    // Computed from the snapped index, so setting 0.4 on four items reads back as 1/3.
    return convertTo0to1 (value.load());
}

void StrataParameterChoice::setValue (float proportion)
{
    if (std::isnan (proportion))
        return;

    value.store (convertFrom0to1 (proportion));
    if (listener)
        listener (listenerName, getValue());
}

float StrataParameterChoice::getDefaultValue() const
{
    return convertTo0to1 (defaultValue);
}

juce::String StrataParameterChoice::getText (float proportion, int maximumLength) const
{
    return valueToText (juce::roundToInt (convertFrom0to1 (clampedProportion (proportion))), maximumLength);
}

float StrataParameterChoice::getValueForText (const juce::String& text) const
{
    // A -1 from unknown text is clamped by the snap to index 0, so it selects the first item.
    return convertTo0to1 ((float)textToValue (text));
}

//==============================================================================
StrataParameterBool::StrataParameterBool (const ParameterIdentity& identity, bool defaultOn,
                                          ParameterListener listenerToUse, const juce::StringArray& labels)
    : juce::RangedAudioParameter (identity.id, identity.name), defaultValue (defaultOn ? 1.0f : 0.0f),
      listener (std::move (listenerToUse)), listenerName (identity.name.substring (0, listenerNameLength))
{
    value.store (defaultValue);

    // labels[1] is the on text and labels[0] the off text.
    valueToText = [labels] (bool on, int) { return labels[on ? 1 : 0]; };

    juce::StringArray onWords, offWords;
    for (auto* word : {"on", "yes", "true", "enable", "enabled"})
        onWords.add (juce::translate (word));
    for (auto* word : {"off", "no", "false", "disable", "disabled"})
        offWords.add (juce::translate (word));
    onWords.add (labels[1]);
    offWords.add (labels[0]);

    // Matches, ignoring case, the translated common words or the parameter's own labels. Any other
    // text counts as on when it reads as a nonzero integer.
    textToValue = [onWords, offWords] (const juce::String& text)
    {
        const auto lower = text.toLowerCase();
        if (matchesAnyLowerCase (lower, onWords))
            return true;
        if (matchesAnyLowerCase (lower, offWords))
            return false;
        return strata::readInt (text) != 0;
    };
}

// Spaces are stripped from the given ID, while the name is shown as given.
StrataParameterBool::StrataParameterBool (const juce::ParameterID& parameterId, const juce::String& name,
                                          bool defaultOn, ParameterListener listenerToUse,
                                          const juce::StringArray& labels)
    : StrataParameterBool (ParameterIdentity (withoutSpaces (parameterId), name), defaultOn, std::move (listenerToUse),
                           labels)
{
}

void StrataParameterBool::setValue (float proportion)
{
    // Kept as passed within 0..1 (a host's 0.7 stays 0.7); NaN is ignored so the ramp never carries it.
    if (std::isnan (proportion))
        return;

    value.store (juce::jlimit (0.0f, 1.0f, proportion));
    if (listener)
        listener (listenerName, value.load());
}

juce::String StrataParameterBool::getText (float proportion, int maximumLength) const
{
    // 0.5 and above counts as on, as in isOn.
    return valueToText (proportion >= 0.5f, maximumLength);
}

float StrataParameterBool::getValueForText (const juce::String& text) const
{
    // Always stores exactly 0 or 1, whatever text was matched.
    return textToValue (text) ? 1.0f : 0.0f;
}

} // namespace strata
