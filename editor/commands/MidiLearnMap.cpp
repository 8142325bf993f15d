/*
 * Keeps a one-to-one map between MIDI controller numbers and processor parameters in two tables of
 * atomic ints: controllerByParameter is indexed by parameter and parameterByController by
 * controller, and -1 means unbound. Message-thread calls (load, assign, remove) change both tables
 * through bind under tablesLock. They then rewrite the map file with save, which takes the lock
 * itself. On the audio thread, learn only tries the lock and consumes the target left by
 * setLearnTarget, while parameterOf reads one entry without locking.
 */
#include "editor/commands/MidiLearnMap.h"

#include "core/ProductInfo.h"
#include "strata/services/CheckedXml.h"
#include "strata/services/Paths.h"

namespace
{
bool isController (int number) noexcept
{
    return number >= 0 && number < MidiLearnMap::numControllers;
}
} // namespace

MidiLearnMap::MidiLearnMap (juce::AudioProcessor* owner)
    : processor (owner), settings (juce::String (nacre::pluginName).removeCharacters (" "),
                                   juce::String (nacre::makerName).removeCharacters (" "))
{
    for (auto& entry : parameterByController)
        entry.store (-1);
    resetParameterCount (0);
}

void MidiLearnMap::resetParameterCount (int count)
{
    // A fresh vector is swapped in because atomics cannot be moved, so the old one cannot be
    // resized; a negative count gives an empty table, and every earlier parameter binding is
    // dropped.
    std::vector<std::atomic<int>> entries ((size_t)juce::jmax (0, count));
    for (auto& entry : entries)
        entry.store (-1);
    controllerByParameter.swap (entries);
}

bool MidiLearnMap::load()
{
    const juce::File file (strata::Paths::getMidiLearnFile (settings));
    if (!file.existsAsFile())
        return false;
    return loadFromXml (strata::readCheckedXmlFile (file).get());
}

bool MidiLearnMap::loadFromText (const juce::String& text)
{
    return loadFromXml (strata::parseCheckedXml (text).get());
}

bool MidiLearnMap::loadFromXml (const juce::XmlElement* root)
{
    if (root == nullptr)
        return false;

    // save takes tablesLock itself, and the lock is not re-entrant, so the save only runs after
    // this scope has released it.
    bool boundAny = false;
    {
        const juce::SpinLock::ScopedLockType lock (tablesLock);
        boundAny = bindAll (*root);
    }

    // One rewrite leaves the file holding exactly the bindings that survived.
    if (boundAny)
        save();
    // True even when nothing bound: the tables were still cleared, but the file is then left as it
    // was.
    return true;
}

bool MidiLearnMap::bindAll (const juce::XmlElement& root)
{
    for (auto& entry : controllerByParameter)
        entry.store (-1);
    for (auto& entry : parameterByController)
        entry.store (-1);

    const int count =
        processor != nullptr ? juce::jmin (processor->getParameters().size(), (int)controllerByParameter.size()) : 0;
    bool boundAny = false;
    for (int p = 0; p < count; ++p)
    {
        auto* parameter = processor->getParameters()[p];
        if (parameter == nullptr)
            continue;

        // The ID first; the name without spaces only when no attribute carries the ID.
        const auto id = attributeName (p);
        const auto name = parameter->getName (64).removeCharacters (" ");
        const juce::String key = root.hasAttribute (id) ? id : name;
        // A missing attribute gives -1 and is skipped. A number of 128 or more still goes to bind,
        // which leaves that parameter unbound but counts as bound, so the rewrite drops it. When
        // two parameters name one controller, the later index keeps it.
        const int controller = strata::readIntAttribute (root, key, -1);
        if (controller < 0)
            continue;

        bind (p, controller);
        boundAny = true;
    }
    return boundAny;
}

// Callers hold tablesLock. Example: p=3 holds 10 and q=5 holds 20; bind(3, 20) frees controller
// 10, unbinds parameter 5 and links 3 with 20. Returns false only for an out-of-range p; an
// unbinding also counts as a change.
bool MidiLearnMap::bind (int p, int controller) noexcept
{
    if (p < 0 || p >= (int)controllerByParameter.size())
        return false;

    const int old = controllerByParameter[(size_t)p].load();
    if (isController (old))
        parameterByController[old].store (-1);

    if (!isController (controller))
        controllerByParameter[(size_t)p].store (-1);
    else
    {
        // The controller leaves the parameter that held it.
        const int q = parameterByController[controller].load();
        if (q >= 0 && q < (int)controllerByParameter.size())
            controllerByParameter[(size_t)q].store (-1);
        controllerByParameter[(size_t)p].store (controller);
        parameterByController[controller].store (p);
    }
    changed.store (true);
    return true;
}

// An out-of-range index makes bind fail, so nothing changes and nothing is written.
void MidiLearnMap::assign (int parameterIndex, int controller)
{
    bool bound = false;
    {
        const juce::SpinLock::ScopedLockType lock (tablesLock);
        bound = bind (parameterIndex, controller);
    }
    if (bound)
        save();
}

void MidiLearnMap::remove (int parameterIndex)
{
    if (parameterIndex < 0 || parameterIndex >= (int)controllerByParameter.size())
        return;

    {
        const juce::SpinLock::ScopedLockType lock (tablesLock);
        const int old = controllerByParameter[(size_t)parameterIndex].exchange (-1);
        if (isController (old))
            parameterByController[old].store (-1);
    }
    changed.store (true);
    save();
}

void MidiLearnMap::setLearnTarget (const juce::AudioProcessorParameter* parameter)
{
    int index = -1;
    if (parameter != nullptr && processor != nullptr)
        index = processor->getParameters().indexOf (const_cast<juce::AudioProcessorParameter*> (parameter));
    pendingLearnParameter.store (index);
    if (index >= 0 && onLearnTargetSet)
        onLearnTargetSet();
}

bool MidiLearnMap::learn (int controller) noexcept
{
    if (pendingLearnParameter.load() < 0)
        return false;
    // The message thread is changing the tables: the target stays for the next controller message.
    const juce::SpinLock::ScopedTryLockType lock (tablesLock);
    if (!lock.isLocked())
        return false;
    // exchange takes the target, so only one controller message binds it; a number outside 0..127
    // unbinds that parameter instead.
    const int p = pendingLearnParameter.exchange (-1);
    return p >= 0 && bind (p, controller);
}

int MidiLearnMap::parameterOf (int controller) const noexcept
{
    // Read without the lock: one atomic load, which may fall between the two table writes of a
    // bind.
    return isController (controller) ? parameterByController[controller].load() : -1;
}

juce::String MidiLearnMap::attributeName (int p) const
{
    auto* parameter = processor->getParameters()[p];
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        return ranged->getParameterID();
    return parameter->getName (64).removeCharacters (" ");
}

void MidiLearnMap::save()
{
    if (processor == nullptr)
        return;

    juce::XmlElement root (settings.productName + "_MidiLearn");
    const int count = juce::jmin (processor->getParameters().size(), (int)controllerByParameter.size());

    // A consistent picture of the tables, not one the audio thread is half-way through changing.
    std::vector<int> controllers ((size_t)count);
    {
        const juce::SpinLock::ScopedLockType lock (tablesLock);
        for (int p = 0; p < count; ++p)
            controllers[(size_t)p] = controllerByParameter[(size_t)p].load();
    }

    for (int p = 0; p < count; ++p)
    {
        const int controller = controllers[(size_t)p];
        if (controller < 0 || processor->getParameters()[p] == nullptr)
            continue;

        const auto id = attributeName (p);
        // A binding whose name is not a valid XML attribute name is left out of the file, so it is
        // gone after the next load.
        if (juce::XmlElement::isValidXmlName (id))
            root.setAttribute (id, controller);
    }

    const juce::File file (strata::Paths::getMidiLearnFile (settings));
    file.replaceWithText (root.toString(), false, false, "\r\n");
}
