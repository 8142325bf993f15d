/*
 * Builds the preset menu by scanning one or more root folders. Sub-folders become nested sub-menus
 * first, then each folder's own .vlp files become items numbered from 1 in the order they are
 * added, and presetPaths holds each item's path at index id - 1. Every rescan clears both lists
 * and renumbers, so an id only means something for the build that made it. The current item id
 * drives the label, the menu tick, next and previous stepping, and getCurrentPresetPath. Choices
 * from the asynchronous menu come back through a static callback, and each accepted choice is
 * announced with a change message.
 */
#include "strata/gui/ComboboxSubmenu.h"

#include "core/ProductInfo.h"
#include "strata/services/DetachedProcess.h"
#include "strata/services/Paths.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace strata
{

namespace
{
constexpr const char* presetPattern = "*.vlp";
constexpr int deferredRebuildMilliseconds = 1000;

// Natural order by file name, letters without regard to case: "Pad 2" before "Pad 10".
void sortNaturally (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareNatural (b.getFileName(), false) < 0; });
}

// The folder's one real path, whatever links lead to it.
juce::String canonicalPath (const juce::File& folder)
{
    char resolved[PATH_MAX];
    if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);
    // When realpath fails, as it does for a missing folder, the path is used as given, so the loop
    // guard still gets a key.
    return folder.getFullPathName();
}

// '\' becomes '/', and a drive prefix "C:" to "Z:" goes, but only at the very start: a name such as
// "BASS: Sub" keeps its colon.
juce::String normalisedPath (const juce::String& path)
{
    auto text = path.replaceCharacter ('\\', '/');
    // Example: "D:/Presets/a.vlp" becomes "/Presets/a.vlp", while "A:" and "B:" stay because only
    // C to Z are matched.
    if (text.length() >= 2 && text[0] >= 'C' && text[0] <= 'Z' && text[1] == ':')
        text = text.substring (2);
    return text;
}
} // namespace

ComboboxSubmenu::ComboboxSubmenu() : settings (nacre::pluginName, nacre::makerName)
{
    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setFont (juce::Font (14.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (0xffd2d2d2));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The menu follows the box's look until setMenuLookAndFeel or lookAndFeelChanged replaces it.
    menu.setLookAndFeel (&getLookAndFeel());
}

ComboboxSubmenu::~ComboboxSubmenu()
{
    // Detaches any look and feel set through setMenuLookAndFeel before the label and menu are
    // destroyed.
    label.setLookAndFeel (nullptr);
    menu.setLookAndFeel (nullptr);
}

juce::File ComboboxSubmenu::getPresetsFolder() const
{
    return customFolder.isNotEmpty() ? juce::File (customFolder) : Paths::getPresetsFolder (settings);
}

//==============================================================================
void ComboboxSubmenu::rebuildMenu (bool deferred)
{
    if (!deferred)
    {
        buildMenu();
        return;
    }

    // The deleted file may have been the current one: nothing is current until the rescan.
    currentItemId = -1;
    // Starting the timer while it already runs restarts the wait, so several quick calls lead to
    // one rescan.
    startTimer (deferredRebuildMilliseconds);
}

void ComboboxSubmenu::timerCallback()
{
    buildMenu();
    // The timer is one-shot: it stops after the first rescan.
    stopTimer();
}

void ComboboxSubmenu::buildMenu()
{
    // Ids restart at 1 as presetPaths empties, which keeps presetPaths[id - 1] the path of item
    // id.
    menu.clear();
    presetPaths.clear();
    nextItemId = 1;

    juce::Array<juce::File> roots;
    // An explicit folder list replaces the single presets folder entirely.
    if (!folderList.isEmpty())
        for (const auto& folder : folderList)
            roots.add (juce::File (folder));
    else
        roots.add (getPresetsFolder());

    for (const auto& root : roots)
    {
        // Seeding the set with the root itself stops a link inside the root that leads back to it
        // from being listed.
        std::set<juce::String> visited{canonicalPath (root)};
        scanFolder (menu, root, 0, visited);
        addPresetFiles (menu, root);
    }

    // The separator appears only when there is something above it, and the open-folder item always
    // ends the menu.
    if (menu.getNumItems() > 0)
        menu.addSeparator();
    menu.addItem (openFolderItemId, "Open presets folder");
    menuBuilt = true;
}

void ComboboxSubmenu::scanFolder (juce::PopupMenu& into, const juce::File& folder, int depth,
                                  std::set<juce::String>& visited)
{
    // Children of a root are scanned at depth 0, and a sub-folder is skipped at depth 16 or more,
    // so at most 16 levels of sub-menus appear.
    auto subFolders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    sortNaturally (subFolders);

    for (auto subFolder : subFolders)
    {
        // A link to a folder is followed, so the target's name and contents are listed; a link to
        // a file fails the next test.
        if (subFolder.isSymbolicLink() && subFolder.getLinkedTarget().isDirectory())
            subFolder = subFolder.getLinkedTarget();
        if (!subFolder.isDirectory())
            continue;
        // Exclusion matches the bare folder name, at any depth.
        if (excludedFolders.contains (subFolder.getFileName()))
            continue;
        // Only direct children matching *.vlp count, so a folder whose presets all sit deeper down
        // is hidden as empty.
        if (hideEmptyFolders &&
            subFolder.findChildFiles (juce::File::findFilesAndDirectories, false, presetPattern).isEmpty())
            continue;

        // A link back to a folder already listed (its own parent, say) would recurse forever.
        if (depth >= maximumFolderDepth || !visited.insert (canonicalPath (subFolder)).second)
            continue;

        // The sub-menu is filled before it is added, sub-folders first and files after, so ids
        // grow in menu order from top to bottom.
        juce::PopupMenu subMenu;
        scanFolder (subMenu, subFolder, depth + 1, visited);
        addPresetFiles (subMenu, subFolder);
        into.addSubMenu (subFolder.getFileName(), subMenu, true);
    }
}

void ComboboxSubmenu::addPresetFiles (juce::PopupMenu& into, const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, presetPattern);
    sortNaturally (files);

    for (const auto& file : files)
    {
        // The tick comes from currentItemId as it stands during the build, which chooseItem sets
        // before rebuilding.
        const int id = nextItemId++;
        into.addItem (id, file.getFileNameWithoutExtension(), true, id == currentItemId);
        presetPaths.add (file.getFullPathName());
    }
}

//==============================================================================
void ComboboxSubmenu::setCurrentPreset (const juce::String& preset, bool asName, bool rebuildFirst)
{
    if (rebuildFirst)
        buildMenu();

    if (asName)
    {
        label.setText (preset, juce::dontSendNotification);
        // 0 is never an item id, so nothing is ticked and getCurrentPresetPath returns an empty
        // string.
        currentItemId = 0;
    }
    else if (preset == "Init")
    {
        if (!menuBuilt)
            buildMenu();
        label.setText ("Init", juce::dontSendNotification);
        // findInitItem gives 0 when no Init.vlp is listed, which leaves the label "Init" with no
        // current item.
        currentItemId = findInitItem();
    }
    else
    {
        const auto path = normalisedPath (preset);
        const juce::File file (path);
        // For a missing file, the label still shows the name taken from the path text.
        label.setText (file.existsAsFile()
                           ? file.getFileNameWithoutExtension()
                           : juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension(),
                       juce::dontSendNotification);
        // indexOf then finds the path among the fresh ids; an unlisted path gives -1 + 1 = 0,
        // meaning no current item.
        if (!menuBuilt)
            buildMenu();

        // Only a listed file is current, so save and delete never act on another one than the label shows.
        currentItemId = file.existsAsFile() ? presetPaths.indexOf (path) + 1 : 0;
    }

    // This covers the asName branch, which builds nothing itself.
    if (!menuBuilt)
        buildMenu();
}

int ComboboxSubmenu::findInitItem() const
{
    // Init.vlp in the presets folder itself, else the first listed one anywhere.
    const auto root = getPresetsFolder();
    // Ids are index + 1, so 0 means none was found. Example: Init.vlp listed at index 2 in a
    // sub-folder and at index 7 in the root gives 8.
    int anywhere = 0;
    for (int i = 0; i < presetPaths.size(); ++i)
    {
        const juce::File file (presetPaths[i]);
        if (file.getFileName() != "Init.vlp")
            continue;
        if (file.getParentDirectory() == root)
            return i + 1;
        if (anywhere == 0)
            anywhere = i + 1;
    }
    return anywhere;
}

juce::String ComboboxSubmenu::getCurrentPresetPath() const
{
    // The bounds reject 0, -1 and any id beyond this build's items.
    return currentItemId > 0 && currentItemId < nextItemId ? presetPaths[currentItemId - 1] : juce::String();
}

void ComboboxSubmenu::chooseItem (int itemId)
{
    // Set before the rebuild inside setCurrentPreset, so the new menu ticks this item.
    currentItemId = itemId;
    if (itemId == openFolderItemId)
    {
        revealFolder (getPresetsFolder());
        return;
    }

    // An id outside this build's range gives an empty path, which ends with no current item.
    const auto path = itemId >= 1 && itemId < nextItemId ? presetPaths[itemId - 1] : juce::String();
    setCurrentPreset (path, false, true);
    sendChangeMessage();
}

void ComboboxSubmenu::selectNextPreset()
{
    // Example with items 1 to 5 (nextItemId 6): from 5 it wraps to 1, and from 0 it goes to 1.
    int itemId = currentItemId + 1;
    if (itemId >= nextItemId)
        itemId = 1;
    chooseItem (itemId);
}

void ComboboxSubmenu::selectPreviousPreset()
{
    // From 1, 0 or -1 it wraps to the last item, nextItemId - 1; from 3 it goes to 2.
    int itemId = currentItemId - 1;
    if (currentItemId == 1 || itemId < 0)
        itemId = nextItemId - 1;
    chooseItem (itemId);
}

void ComboboxSubmenu::handleMenuResult (int result)
{
    // Opening the folder neither changes the current item nor announces anything.
    if (result == openFolderItemId)
        revealFolder (getPresetsFolder());
    else
        chooseItem (result);
}

void ComboboxSubmenu::menuResultCallback (int result, ComboboxSubmenu* box)
{
    // A result of 0 means the menu was dismissed; box is null if the component was deleted while
    // the menu was open.
    if (box != nullptr && result != 0)
        box->handleMenuResult (result);
}

//==============================================================================
void ComboboxSubmenu::mouseDown (const juce::MouseEvent&)
{
    // A set clickAction replaces the menu entirely.
    if (clickAction)
    {
        clickAction();
        return;
    }
    showMenu();
}

void ComboboxSubmenu::showMenu()
{
    // The menu is at least as wide as the box, uses up to two columns, and returns through
    // menuResultCallback without blocking.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withMinimumWidth (getWidth())
                            .withMaximumNumColumns (2)
                            .withStandardItemHeight (24),
                        juce::ModalCallbackFunction::forComponent (menuResultCallback, this));
}

void ComboboxSubmenu::revealFolder (const juce::File& folder)
{
    // The desktop's opener is started with the path as its one argument, never through a shell:
    // the folder's path comes from the environment and may hold any character. It runs detached,
    // so no finished opener is left waiting in the host to be reaped.
    auto command = folderOpener;
    // The path goes last, after any arguments already in folderOpener.
    command.add (folder.getFullPathName());
    strata::startDetachedProcess (command);
}

void ComboboxSubmenu::setMenuLookAndFeel (juce::LookAndFeel* lookAndFeel)
{
    // A later lookAndFeelChanged puts the menu back on the component's own look, while the label
    // keeps this one.
    label.setLookAndFeel (lookAndFeel);
    menu.setLookAndFeel (lookAndFeel);
}

void ComboboxSubmenu::setPresetsFolder (const juce::String& path)
{
    customFolder = path;
    // Each of these setters rescans at once, so the menu stops listing the old folders straight
    // away.
    buildMenu();
}

void ComboboxSubmenu::setFolderList (const juce::StringArray& folders)
{
    folderList = folders;
    buildMenu();
}

void ComboboxSubmenu::setExcludedFolders (const juce::StringArray& names)
{
    excludedFolders = names;
    buildMenu();
}

void ComboboxSubmenu::setLabelFont (const juce::Font& font)
{
    label.setFont (font);
    repaint();
}

void ComboboxSubmenu::setModified (bool isModified)
{
    if (isModified == modified)
        return;
    modified = isModified;
    // The marker is appended once, and a name that already holds a '*' gets none.
    if (!label.getText().contains ("*"))
        label.setText (label.getText() + " *", juce::dontSendNotification);
}

void ComboboxSubmenu::lookAndFeelChanged()
{
    menu.setLookAndFeel (&getLookAndFeel());
}

void ComboboxSubmenu::resized()
{
    label.setBounds (getLocalBounds());
}

} // namespace strata
