// The options menu walked as a host user would see it: its order, its submenus and its ticks.
#include "WindowCommandsFixture.h"
#include "editor/commands/ForeignPresets.h"

namespace
{
using nacre::test::WindowCommands;

// A menu as text: items by their text, "-" for separators, "*" before a ticked item and "[...]" after
// a submenu.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            parts.add ("-");
        else if (item.subMenu != nullptr)
            parts.add (item.text + "[" + describe (*item.subMenu) + "]");
        else
            parts.add ((item.isTicked ? "*" : "") + item.text);
    }
    return parts.joinIntoString ("|");
}

const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.text != path[0])
            continue;
        if (path.size() == 1)
            return &item;
        return item.subMenu != nullptr ? findItem (*item.subMenu, {path.begin() + 1, path.size() - 1}) : nullptr;
    }
    return nullptr;
}

// The items of a submenu that carry a tick.
juce::StringArray ticked (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    juce::StringArray texts;
    const auto* submenu = findItem (menu, path);
    if (submenu != nullptr && submenu->subMenu != nullptr)
        for (juce::PopupMenu::MenuItemIterator it (*submenu->subMenu); it.next();)
            if (it.getItem().isTicked)
                texts.add (it.getItem().text);
    return texts;
}

void storeMakerWide (const juce::String& key, const juce::String& value)
{
    strata::SettingsStore store ("NACRE", "Velmora");
    store.loadGlobalSettings (true);
    store.globalDocument->setAttribute (key, value);
    store.saveGlobalSettings();
}
} // namespace

TEST_F (WindowCommands, OptionsMenuOrderAndSubmenus)
{
    auto& w = window();
    auto& p = theProcessor();
    p.backgroundNoise = 1;
    p.softClip = false;
    p.brightness = 0.0f;
    p.contrast = 0.0f;
    p.currentColourScheme = 0;

    const juce::String steps = "-30%|-25%|-20%|-15%|-10%|-5%|*0%|+5%|+10%|+15%|+20%|+25%|+30%";
    const juce::String expected =
        "Global Settings[Background Noise[Off|-|*Low|Medium|High]|LFO Trigger Momentary|"
        "Velocity to Filter Envelope|Soft Clip|-]|-|"
        "Extended DCO LFO Range|-|"
        "Import Presets...|Copy/Paste[Copy Preset|Paste Preset]|-|"
        "*Show Notifications|Left-Handed Mouse|-|"
        "GPU Acceleration|Color Schemes[*1|2|3|4|5|-|Randomize|-|Reset|-|Import Schemes|Export Schemes]|"
        "Display[Brightness[" +
        steps + "]|Contrast[" + steps +
        "]|-|Reset]|"
        "Window Size[75%|*100%|125%]|-|"
        "Visit Website|About NACRE";

    // Built with the window, and the same again before every show.
    for (int build = 0; build < 2; ++build)
    {
        EXPECT_EQ (describe (w.optionsMenu), expected) << "build " << build;
        w.initMorePopupMenu();
    }

    // Only "Global Settings" has an icon; every entry is enabled and carries its action, never an id.
    for (juce::PopupMenu::MenuItemIterator it (w.optionsMenu, true); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.image != nullptr, item.text == "Global Settings") << item.text;
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_LE (item.itemID, 0) << item.text;
        if (!item.isSeparator && item.subMenu == nullptr)
            EXPECT_TRUE (item.action != nullptr) << item.text;
    }
}

TEST_F (WindowCommands, OptionsMenuTicksFollowTheStoredValues)
{
    auto& w = window();
    auto& p = theProcessor();

    // Window sizes by the scale's range; a scale outside 0.5 to 2 ticks none.
    const std::pair<double, const char*> scales[] = {{0.99, "100%"}, {1.01, "100%"}, {1.0100001, "125%"}, {0.5, "75%"},
                                                     {0.75, "75%"},  {2.0, "125%"},  {0.4, ""},           {2.5, ""}};
    for (const auto& [scale, item] : scales)
    {
        p.windowSize = scale;
        w.initMorePopupMenu();
        EXPECT_EQ (ticked (w.optionsMenu, {"Window Size"}).joinIntoString (","), item) << scale;
    }

    // Brightness and contrast by exact value; a hand-edited 0.12 ticks no step.
    const std::pair<float, const char*> levels[] = {{-0.3f, "-30%"}, {-0.05f, "-5%"}, {0.25f, "+25%"}, {0.12f, ""}};
    for (const auto& [level, item] : levels)
    {
        p.brightness = level;
        p.contrast = -level;
        w.initMorePopupMenu();
        EXPECT_EQ (ticked (w.optionsMenu, {"Display", "Brightness"}).joinIntoString (","), item) << level;
        EXPECT_EQ (ticked (w.optionsMenu, {"Display", "Contrast"}).size(), juce::String (item).isEmpty() ? 0 : 1);
    }

    // Background noise: the four levels, and nothing for a level the menu does not offer.
    const std::pair<int, const char*> noises[] = {{0, "Off"}, {1, "Low"}, {3, "Medium"}, {6, "High"}, {2, ""}};
    for (const auto& [level, item] : noises)
    {
        p.backgroundNoise = level;
        w.initMorePopupMenu();
        EXPECT_EQ (ticked (w.optionsMenu, {"Global Settings", "Background Noise"}).joinIntoString (","), item);
    }

    // The three product toggles, the extended LFO range and the colour slot.
    p.lfoTriggerMomentary = true;
    p.softClip = true;
    p.velocityToVcfEnvelope = false;
    p.dcoLfoExtended->setValueNotifyingHost (1.0f);
    p.currentColourScheme = 3;
    w.initMorePopupMenu();
    EXPECT_EQ (ticked (w.optionsMenu, {"Global Settings"}), juce::StringArray ({"LFO Trigger Momentary", "Soft Clip"}));
    EXPECT_TRUE (findItem (w.optionsMenu, {"Extended DCO LFO Range"})->isTicked);
    EXPECT_EQ (ticked (w.optionsMenu, {"Color Schemes"}), juce::StringArray ({"4"}));

    // Maker-wide ticks are read from the file at every build: another instance may have changed them.
    const struct
    {
        const char *key, *stored, *item;
        bool tick;
    } preferences[] = {{"VL-pn1", nullptr, "Show Notifications", true},
                       {"VL-pn1", "0", "Show Notifications", false},
                       {"VL-pn1", "1", "Show Notifications", true},
                       {"VL-AccelerateGUI", "1", "GPU Acceleration", true},
                       {"VL-AccelerateGUI", "0", "GPU Acceleration", false}};
    for (const auto& preference : preferences)
    {
        strata::SettingsStore store ("NACRE", "Velmora");
        store.loadGlobalSettings (true);
        if (preference.stored == nullptr)
            store.globalDocument->removeAttribute (preference.key);
        else
            store.globalDocument->setAttribute (preference.key, preference.stored);
        store.saveGlobalSettings();
        w.initMorePopupMenu();
        EXPECT_EQ (findItem (w.optionsMenu, {preference.item})->isTicked, preference.tick)
            << preference.key << "=" << (preference.stored != nullptr ? preference.stored : "absent");
    }

    // A GPU preference switched on elsewhere is taken into the processor, but draws nothing yet.
    storeMakerWide ("VL-AccelerateGUI", "1");
    w.initMorePopupMenu();
    EXPECT_TRUE (p.accelerateGui);
    EXPECT_FALSE (w.isGpuDrawing());

    // In a plug-in there are neither audio settings nor a MIDI channel submenu.
    EXPECT_EQ (findItem (w.optionsMenu, {"MIDI Channel"}), nullptr);
    EXPECT_EQ (findItem (w.optionsMenu, {"Audio/MIDI Settings..."}), nullptr);
}

TEST_F (WindowCommands, OptionsMenuItemsRunTheirCommands)
{
    auto& w = window();
    auto& p = theProcessor();
    p.backgroundNoise = 1;
    w.initMorePopupMenu();

    findItem (w.optionsMenu, {"Global Settings", "Background Noise", "High"})->action();
    EXPECT_EQ (p.backgroundNoise.load(), 6);
    const bool softClip = p.softClip;
    findItem (w.optionsMenu, {"Global Settings", "Soft Clip"})->action();
    EXPECT_NE (p.softClip.load(), softClip);
    findItem (w.optionsMenu, {"Visit Website"})->action();
    EXPECT_EQ (links.size(), 1u);
    findItem (w.optionsMenu, {"About NACRE"})->action();
    EXPECT_TRUE (w.aboutPanel.isVisible());
    // The import asks for a file or folder; cancelled, it reports nothing.
    findItem (w.optionsMenu, {"Import Presets..."})->action();
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].request.title, ForeignPresets::chooserTitle);
    EXPECT_EQ (dialogs[0].request.initialFile, w.presetBox.getPresetsFolder());
    dialogs[0].onChosen (juce::File());
    EXPECT_TRUE (messages.empty());

    // An item chosen after its window has gone does nothing.
    const auto menu = w.optionsMenu;
    editor.reset();
    findItem (menu, {"Global Settings", "Background Noise", "Off"})->action();
    EXPECT_EQ (p.backgroundNoise.load(), 6);
}
