/*
 * Implements the base processor's bus check and name, and keeps the locked-parameter list in two
 * forms under one mutex: the names and their "|"-joined text. Each setter builds both new values
 * outside the lock and swaps them in together, so a reader on another thread never sees names and
 * text that disagree.
 */
#include "core/StrataProcessor.h"

#include "core/ProductInfo.h"

StrataProcessor::StrataProcessor() : settings (nacre::pluginName, nacre::makerName) {}

bool StrataProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The framework default suits an effect: mono to mono, mono or stereo to stereo.
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;

    const auto in = layouts.inputBuses.getReference (0).size();
    const auto out = layouts.outputBuses.getReference (0).size();
    // Only the first input and output bus are checked: mono to stereo (1, 2) passes, stereo to
    // mono (2, 1) fails.
    return (in == 1 && out == 1) || ((in == 1 || in == 2) && out == 2);
}

const juce::String StrataProcessor::getName() const
{
    return nacre::pluginName;
}

juce::StringArray StrataProcessor::getLockedParameterNames() const
{
    const std::lock_guard<std::mutex> hold (lockListGuard);
    return lockedParameterNames;
}

juce::String StrataProcessor::getParameterLockText() const
{
    const std::lock_guard<std::mutex> hold (lockListGuard);
    return parameterLockText;
}

bool StrataProcessor::isParameterLocked (const juce::String& name) const
{
    const std::lock_guard<std::mutex> hold (lockListGuard);
    return lockedParameterNames.contains (name);
}

void StrataProcessor::setLockedParameterNames (const juce::StringArray& names)
{
    // Built outside the lock, swapped in under it: a saving thread waits only for the swap.
    auto newNames = names;
    auto newText = names.joinIntoString ("|");
    const std::lock_guard<std::mutex> hold (lockListGuard);
    // After the swaps the locals hold the old values; the guard, built last, is destroyed first,
    // so the old strings are freed outside the lock.
    std::swap (lockedParameterNames, newNames);
    std::swap (parameterLockText, newText);
}

void StrataProcessor::setParameterLockText (const juce::String& text)
{
    juce::StringArray newNames;
    if (text.isNotEmpty())
    {
        // Traced: "a||b" yields "a", "", "b"; "a|" yields "a", ""; empty text yields no names
        // rather than one empty name.
        for (int start = 0;;)
        {
            const int bar = text.indexOfChar (start, '|');
            newNames.add (bar < 0 ? text.substring (start) : text.substring (start, bar));
            if (bar < 0)
                break;
            start = bar + 1;
        }
    }
    auto newText = text;
    const std::lock_guard<std::mutex> hold (lockListGuard);
    std::swap (lockedParameterNames, newNames);
    std::swap (parameterLockText, newText);
}
