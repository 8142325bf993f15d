// The top bar: logo and title with the links menu, preset navigation, save, delete and the
// randomizer, and the notifications, options and bypass buttons.
#include "BinaryData.h"
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"
#include "editor/commands/Links.h"

namespace
{
constexpr juce::uint32 logoColour = 0xffd2d2d2;
constexpr juce::uint32 linkIconColour = 0xff202020;
constexpr juce::uint32 topBoxFill = 0xff232323;
constexpr juce::uint32 topBoxInnerOutline = 0xff0a0a0b;
constexpr juce::uint32 topBoxOuterOutline = 0xff333535;

// The left box around the preset controls, centred in the window.
constexpr int presetAreaWidth = 322;

// The data is parsed as an image. Only exact black in the result is recoloured, so art drawn in
// any other colour keeps it. The result is null when the data does not parse, and callers check
// for that.
std::unique_ptr<juce::Drawable> drawableFrom (const char* svg, int size, juce::uint32 colour)
{
    auto drawable = juce::Drawable::createFromImageData (svg, (size_t)size);
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, juce::Colour (colour));
    return drawable;
}

// Both top boxes share these colours. The lower edge is the outer outline at 70 percent alpha, and
// the repaint makes the new colours show at once.
void colourTopBox (strata::StrataTopBox& box)
{
    box.fillColour = juce::Colour (topBoxFill);
    box.outlineColour = juce::Colour (topBoxInnerOutline);
    box.lowerEdgeColour = juce::Colour (topBoxOuterOutline).withAlpha (0.7f);
    box.repaint();
}

// The placeholder entries of the notifications panel.
constexpr const char* notificationsOffTitle = "Notifications are off";
constexpr const char* notificationsOffText = "Switch them on in the options menu to hear about updates.";
constexpr const char* noNotificationsTitle = "No new notifications";
constexpr const char* noNotificationsText = "You are up to date.";
} // namespace

// Each pair is the off and on image of one top-bar button. The art is double size, which is why
// initTopBar gives every button an image scale of 2. The image cache hands back the same image
// when a rebuild loads it again.
void OpalPluginWindow::loadTopBarImages()
{
    const auto load = [] (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); };
    prevOnImage = load (BinaryData::prev_on_2x_png, BinaryData::prev_on_2x_pngSize);
    prevOffImage = load (BinaryData::prev_off_2x_png, BinaryData::prev_off_2x_pngSize);
    nextOnImage = load (BinaryData::next_on_2x_png, BinaryData::next_on_2x_pngSize);
    nextOffImage = load (BinaryData::next_off_2x_png, BinaryData::next_off_2x_pngSize);
    saveOnImage = load (BinaryData::save_on_2x_png, BinaryData::save_on_2x_pngSize);
    saveOffImage = load (BinaryData::save_off_2x_png, BinaryData::save_off_2x_pngSize);
    deleteOnImage = load (BinaryData::delete_on_2x_png, BinaryData::delete_on_2x_pngSize);
    deleteOffImage = load (BinaryData::delete_off_2x_png, BinaryData::delete_off_2x_pngSize);
    randomOnImage = load (BinaryData::random_on_2x_png, BinaryData::random_on_2x_pngSize);
    randomOffImage = load (BinaryData::random_off_2x_png, BinaryData::random_off_2x_pngSize);
    bellOnImage = load (BinaryData::bell_on_2x_png, BinaryData::bell_on_2x_pngSize);
    bellOffImage = load (BinaryData::bell_off_2x_png, BinaryData::bell_off_2x_pngSize);
    moreOnImage = load (BinaryData::more_on_2x_png, BinaryData::more_on_2x_pngSize);
    moreOffImage = load (BinaryData::more_off_2x_png, BinaryData::more_off_2x_pngSize);
    bypassOnImage = load (BinaryData::bypass_on_2x_png, BinaryData::bypass_on_2x_pngSize);
    bypassOffImage = load (BinaryData::bypass_off_2x_png, BinaryData::bypass_off_2x_pngSize);
}

void OpalPluginWindow::initTopBar()
{
    // Every build starts from empty control lists; the build refills them.
    knobList.clear();
    buttonList.clear();
    boxList.clear();
    keysAndExtraPageComponents.clear();
    extraPageComponents.clear();
    // The loop removes entries from the end until none are left.
    while (!knobIncrements.isEmpty())
        knobIncrements.removeLast();

    // The panel art, with the user's brightness and contrast, under everything.
    addAndMakeVisible (backgroundPicture);
    backgroundPicture.setImage (processor->sharedData->getImages().background);
    backgroundPicture.setBounds (getLocalBounds());
    // The picture takes no clicks, so clicks on bare panel reach the window instead.
    backgroundPicture.setInterceptsMouseClicks (false, false);

    // The buttons are the window's own children, so their actions never outlive it.
    const auto run = [this] (void (OpalPluginWindow::*command)()) { return [this, command] { (this->*command)(); }; };

    logoDrawable = drawableFrom (BinaryData::velmoralogo_svg, BinaryData::velmoralogo_svgSize, logoColour);
    if (logoDrawable != nullptr)
    {
        addAndMakeVisible (*logoDrawable);
        // The logo is fitted into a 35-pixel square at (7, 5), centred and keeping its
        // proportions.
        logoDrawable->setTransformToFit ({7.0f, 5.0f, 35.0f, 35.0f}, juce::RectanglePlacement::centred);
    }
    titleDrawable = drawableFrom (BinaryData::nacre_title_svg, BinaryData::nacre_title_svgSize, logoColour);
    if (titleDrawable != nullptr)
    {
        addAndMakeVisible (*titleDrawable);
        // The title is fitted into an 80 by 15 box and pinned to its left edge.
        titleDrawable->setTransformToFit ({44.0f, 16.0f, 80.0f, 15.0f}, juce::RectanglePlacement::xLeft);
    }

    // A transparent click area over the logo and the title.
    addAndMakeVisible (logoButton);
    // The click area spans the title's width plus 35 pixels, or 80 plus 35 (115) if the title did
    // not load, and is 46 pixels tall.
    logoButton.setBounds (0, 0, (titleDrawable != nullptr ? titleDrawable->getWidth() : 80) + 35, 46);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.onClick = run (&OpalPluginWindow::showLogoMenu);

    // This centres the preset area. For example, a 1200-pixel-wide window gives x0 = (1200 - 322)
    // / 2 = 439, and the box then starts one pixel left of that.
    const int x0 = (getWidth() - presetAreaWidth) / 2;
    addAndMakeVisible (leftTopBox);
    leftTopBox.setBounds (x0 - 1, 8, presetAreaWidth, 29);
    colourTopBox (leftTopBox);

    // All plain command buttons share this setup: images, double-size art, an accessible title and
    // a click action.
    const auto placeCommandButton = [this] (strata::StrataButton& button, const juce::Image& off, const juce::Image& on,
                                            int x, int y, const char* title, std::function<void()> action)
    {
        addAndMakeVisible (button);
        button.setImages (off, on, x, y, this);
        button.setImageScale (2);
        button.setTitle (title);
        button.onClick = std::move (action);
    };

    // Previous and next share one column, with previous at y 9 and next at y 23 below it.
    placeCommandButton (previousButton, prevOffImage, prevOnImage, x0 + 1, 9, "Prev Preset",
                        run (&OpalPluginWindow::previousPreset));
    placeCommandButton (nextButton, nextOffImage, nextOnImage, x0 + 1, 23, "Next Preset",
                        run (&OpalPluginWindow::nextPreset));

    addAndMakeVisible (presetBox);
    // The preset box starts at the arrow column's right edge, so moving the arrows moves the box
    // too.
    presetBox.setBounds (nextButton.getRight(), 9, 202, 25);
    // The window hears of preset box changes through its change listener.
    presetBox.addChangeListener (this);
    presetBox.setCurrentPreset (processor->getCurrentPresetPath(), false, false);
    presetBox.setTitle ("Preset Box");
    presetBox.setMenuLookAndFeel (processor->lookAndFeel.get());

    // Save, delete and the randomizer follow the preset box, 32 pixels apart.
    const int x1 = presetBox.getRight() + 1;
    placeCommandButton (saveButton, saveOffImage, saveOnImage, x1, 9, "Save Preset",
                        run (&OpalPluginWindow::savePreset));
    placeCommandButton (deleteButton, deleteOffImage, deleteOnImage, x1 + 32, 9, "Delete Preset",
                        run (&OpalPluginWindow::deletePreset));
    placeCommandButton (randomizerButton, randomOffImage, randomOnImage, x1 + 64, 9, "Randomizer",
                        run (&OpalPluginWindow::randomizerClicked));

    addAndMakeVisible (rightTopBox);
    // The right box sits at a fixed x of 1100 and is not centred. The bell, options and bypass
    // buttons inside it are placed at 1105, 1135 and options + 30.
    rightTopBox.setBounds (1100, 8, 92, 29);
    colourTopBox (rightTopBox);

    addAndMakeVisible (notificationsButton);
    notificationsButton.setImages (bellOffImage, bellOnImage, 1105, 12, this);
    // The bell toggles its own state on each click, and toggleNotifications runs on every click.
    notificationsButton.setClickingTogglesState (true);
    notificationsButton.setImageScale (2);
    notificationsButton.setTitle ("Notifications");
    notificationsButton.onClick = run (&OpalPluginWindow::toggleNotifications);

    addAndMakeVisible (notificationBadge);
    // setBounds places the badge at (bell x + 12, bell y - 3). The setSize on the next line then
    // replaces only its size, with 11 by 16.
    notificationBadge.setBounds (notificationsButton.getX() + 12, notificationsButton.getY() - 3, 10, 20);
    notificationBadge.setSize (11, 16);
    // The badge takes whether any new notifications exist, not how many there are.
    notificationBadge.count = processor->notifications.hasNewNotifications();
    notificationBadge.repaint();

    notificationsPanel.setTopRight (notificationsButton.getX() + 19, notificationsButton.getY() + 3);

    placeCommandButton (optionsButton, moreOffImage, moreOnImage, 1135, 12, "Options",
                        run (&OpalPluginWindow::showOptionsMenu));

    // The bypass switch heads the button list; it is locked for good (no padlock), so parameter
    // locks and the randomizer never move it.
    buttonList.add (&bypassButton);
    addAndMakeVisible (bypassButton);
    bypassButton.setup (processor->bypass, bypassOffImage, bypassOnImage, optionsButton.getX() + 30, 12);
    bypassButton.addListeners (this, nullptr);
    bypassButton.lockEnabled = false;
    bypassButton.locked = true;
    bypassButton.lockIndicator.setVisible (false);
    bypassButton.setImageScale (2);
    bypassButton.setTitle ("Bypass");
    bypassButton.onClick = run (&OpalPluginWindow::bypassClicked);

    // A shown menu may outlast the window: its actions check that it is still there.
    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    // initTopBar can run more than once, so without this clear each build would append the links
    // again.
    logoMenu.clear();
    for (int i = 0; i < (int)std::size (nacre::links::logoMenu); ++i)
    {
        const auto& link = nacre::links::logoMenu[i];
        juce::PopupMenu::Item item (link.text);
        item.setImage (drawableFrom (link.icon, link.iconSize, linkIconColour));
        // The URL is built once per entry and copied into its action.
        const juce::URL url (link.address);
        item.setAction (
            [safeThis, url]
            {
                if (safeThis != nullptr)
                    safeThis->openLinkMenuItem (url);
            });
        logoMenu.addItem (std::move (item));
        // Only the first link is set apart, by a separator placed after it.
        if (i == 0)
            logoMenu.addSeparator();
    }
}

void OpalPluginWindow::showLogoMenu()
{
    // The menu returns at once and runs the chosen item's action later, which is why the actions
    // go through the safe pointer.
    logoMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&logoButton).withStandardItemHeight (24));
}

void OpalPluginWindow::openLinkMenuItem (const juce::URL& url)
{
    // If no opener has been set, the link is silently not opened.
    if (desktop.openLink)
        desktop.openLink (url);
}

void OpalPluginWindow::toggleNotifications()
{
    auto& list = notificationsPanel.list;
    // The list is rebuilt on every click, so repeated clicks never stack entries.
    list.clear();

    // Read afresh: another instance or product may have switched the preference meanwhile.
    settings.loadGlobalSettings (true);
    // A missing key counts as allowed.
    const bool allowed = settings.getGlobalBool (strata::PluginNotifications::switchKey, true);
    if (!allowed)
    {
        // The badge and the service's has-new flag wait until notifications are allowed again.
        list.addNotification (notificationsOffTitle, notificationsOffText, "#", strata::PluginNotifications::quietKind);
        notificationsPanel.show (1);
        return;
    }

    const auto notifications = processor->notifications.getNotifications();
    // An empty service list still shows one quiet entry saying there is nothing new.
    if (notifications.isEmpty())
        list.addNotification (noNotificationsTitle, noNotificationsText, "#", strata::PluginNotifications::quietKind);
    for (const auto& entry : notifications)
        list.addNotification (entry.title, entry.text, entry.link, entry.kind);

    // Their links open through the window's one opener too.
    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    // This loop covers every entry, including the quiet one added above.
    for (int i = 0; i < list.size(); ++i)
        list.getEntry (i)->openLink = [safeThis] (const juce::URL& url)
        {
            if (safeThis != nullptr)
                safeThis->openLinkMenuItem (url);
        };

    notificationsPanel.show (1);
    notificationBadge.setSize (11, 16);
    notificationBadge.count = 0;
    notificationBadge.repaint();
    // The badge is cleared and the service is told, so the next build's badge starts at 0 until
    // something new arrives.
    processor->notifications.clearNewNotifications();
}

void OpalPluginWindow::bypassClicked()
{
    // The button listener has already written "Bypass"; either way no note may hang across the switch.
    processor->allNotesOffRequested = true;
}
