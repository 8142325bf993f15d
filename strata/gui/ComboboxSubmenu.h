#pragma once

#include "strata/services/SettingsStore.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <set>

namespace strata
{

// The preset selector: shows the current preset's name and opens a menu of every preset file
// (".vlp") in the presets folder, each sub-folder a sub-menu, ending with an item that opens the
// folder. It knows the current item, steps to the next and previous preset with wrap-around, and
// announces every choice with a change message; it never reads or writes a preset itself.
class ComboboxSubmenu : public juce::Component, public juce::ChangeBroadcaster, private juce::Timer
{
public:
    static constexpr int openFolderItemId = 99999;
    // Folders nested deeper than this are not listed.
    static constexpr int maximumFolderDepth = 16;

    ComboboxSubmenu();
    ~ComboboxSubmenu() override;

    // Shows a preset given by its full path, or the name "Init", and makes its item current. With
    // asName the text is shown as it is and no item is current.
    void setCurrentPreset (const juce::String& preset, bool asName, bool rebuildFirst);
    void setCurrentPreset (const juce::String& preset, bool rebuildFirst)
    {
        setCurrentPreset (preset, false, rebuildFirst);
    }
    // The current item's full path, or "" when no listed file is current.
    juce::String getCurrentPresetPath() const;

    void selectNextPreset();
    void selectPreviousPreset();
    // Rescans now; or, deferred, forgets the current item now and rescans 1000 ms later.
    void rebuildMenu (bool deferred);
    void setMenuLookAndFeel (juce::LookAndFeel* lookAndFeel);

    void setPresetsFolder (const juce::String& path);
    void setFolderList (const juce::StringArray& folders);
    void setExcludedFolders (const juce::StringArray& names);
    void setHideEmptyFolders (bool shouldHide) { hideEmptyFolders = shouldHide; }
    void setLabelFont (const juce::Font& font);
    void setModified (bool isModified);
    void handleMenuResult (int result);

    // The folder listed when no other is given; made when missing.
    juce::File getPresetsFolder() const;
    juce::PopupMenu& getMenu() noexcept { return menu; }
    juce::String getLabelText() const { return label.getText(); }

    std::function<void()> clickAction;
    bool menuBuilt = false;
    bool modified = false;
    juce::StringArray presetPaths;
    juce::String customFolder;
    juce::StringArray excludedFolders;
    bool hideEmptyFolders = false;
    juce::StringArray folderList;
    int nextItemId = 1;
    int currentItemId = 0;
    // The program, with any leading arguments, that shows a folder; the folder's path is appended.
    juce::StringArray folderOpener{"xdg-open"};

    void mouseDown (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void resized() override;

protected:
    // Shows the menu at the box; a subclass may show it elsewhere.
    virtual void showMenu();
    // Hands the folder to the desktop's file manager (`folderOpener`); a subclass may do otherwise.
    virtual void revealFolder (const juce::File& folder);

private:
    void timerCallback() override;
    void buildMenu();
    void scanFolder (juce::PopupMenu& into, const juce::File& folder, int depth, std::set<juce::String>& visited);
    void addPresetFiles (juce::PopupMenu& into, const juce::File& folder);
    void chooseItem (int itemId);
    int findInitItem() const;
    static void menuResultCallback (int result, ComboboxSubmenu* box);

    juce::Label label;
    juce::PopupMenu menu;
    mutable SettingsStore settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboboxSubmenu)
};

} // namespace strata
