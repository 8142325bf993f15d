/*
 * Implements the lock-and-learn image button: setup binds a parameter and sizes the button from
 * its off image divided by imageScale, while the drawn variants pass blank images of the drawing
 * size. Mouse handling sorts presses into menu clicks, which open the lock and learn menu, and
 * normal clicks. Command buttons flash their on image with an 80 ms timer, and momentary buttons
 * write the parameter themselves inside a change gesture. Painting picks the picture from the
 * toggle state alone.
 */
#include "strata/gui/StrataButton.h"

namespace strata
{

namespace
{
// Longest parameter name taken for the button's name and accessible title.
constexpr int maximumNameLength = 50;
constexpr int flashMilliseconds = 80;
// Delay after release before a momentary switch turns off and writes 0.
constexpr int momentaryReleaseMilliseconds = 100;

// The right button or Ctrl asks for the menu, on every platform.
bool isMenuClick (juce::ModifierKeys mods)
{
    return mods.isRightButtonDown() || mods.isCtrlDown();
}

} // namespace

StrataButton::StrataButton() : juce::ImageButton (juce::String())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The menu is drawn with the button's look and feel; lookAndFeelChanged keeps the two in step.
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

StrataButton::~StrataButton()
{
    // The menu's look and feel is detached before the button goes away.
    popupMenu.setLookAndFeel (nullptr);
}

void StrataButton::setup (juce::AudioProcessorParameter* parameterToUse, const juce::Image& offImage,
                          const juce::Image& onImage, int x, int y)
{
    // The 50 by 50 bounds only fix the position; setSize below replaces the size.
    setBounds (x, y, 50, 50);
    setButtonImages (offImage, onImage, false, 1.0f);
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);

    parameter = parameterToUse;
    if (parameter != nullptr)
    {
        // Any bound parameter can be locked; an unbound button keeps whatever lockEnabled already
        // held.
        lockEnabled = true;
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
        const auto name = parameter->getName (maximumNameLength);
        setName (name);
        setTitle (name);
    }

    // Scales outside 1..3 fall back to 1; the size uses integer division, so a 60 by 40 image at
    // scale 2 gives a 30 by 20 button.
    if (imageScale < 1 || imageScale > 3)
        imageScale = 1;
    setSize (imageWidth / imageScale, imageHeight / imageScale);
    placeLockIndicator (*this);
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

void StrataButton::setImages (const juce::Image& offImage, const juce::Image& onImage, int x, int y,
                              juce::Button::Listener* listener)
{
    setBounds (x, y, 50, 50);
    setButtonImages (offImage, onImage, false, 1.0f);
    if (listener != nullptr)
        addListener (listener);
    setTriggeredOnMouseDown (true);
}

void StrataButton::setButtonImages (const juce::Image& offImage, const juce::Image& onImage, bool resizeToScale,
                                    float opacity)
{
    const juce::Colour none;
    // The default Colour is transparent, so no overlay tints either picture; the hover image is
    // left empty and a minimum hit alpha of 0 makes the whole area clickable.
    juce::ImageButton::setImages (true, true, true, offImage, opacity, none, {}, opacity, none, onImage, opacity, none,
                                  0.0f);
    imageOpacity = opacity;
    // An invalid off image counts as 1 by 1.
    imageWidth = offImage.isValid() ? offImage.getWidth() : 1;
    imageHeight = offImage.isValid() ? offImage.getHeight() : 1;

    if (resizeToScale)
    {
        if (imageScale < 1 || imageScale > 3)
            imageScale = 1;
        setSize (imageWidth / imageScale, imageHeight / imageScale);
        placeLockIndicator (*this);
    }
}

namespace
{
juce::Image blankImage (int width, int height)
{
    // The last argument clears the pixels, so the picture is fully transparent.
    return juce::Image (juce::Image::ARGB, width, height, true);
}
} // namespace

void StrataButton::setupDrawn (juce::AudioProcessorParameter* parameterToUse, int x, int y, int width, int height)
{
    setup (parameterToUse, blankImage (width, height), blankImage (width, height), x, y);
}

void StrataButton::setImagesDrawn (int x, int y, juce::Button::Listener* listener, int width, int height)
{
    setImages (blankImage (width, height), blankImage (width, height), x, y, listener);
}

void StrataButton::setDrawingSize (int width, int height, bool resizeToScale)
{
    setButtonImages (blankImage (width, height), blankImage (width, height), resizeToScale, imageOpacity);
}

void StrataButton::addListeners (juce::Button::Listener* buttonListener, juce::ActionListener* actionListener)
{
    if (buttonListener != nullptr)
        addListener (buttonListener);
    if (actionListener != nullptr)
        addActionListener (actionListener);
}

void StrataButton::setImageScale (int newScale)
{
    // Out-of-range scales are clamped here, e.g. 5 becomes 3, and the padlock is moved and
    // refreshed for the new size.
    imageScale = juce::jlimit (1, 3, newScale);
    setSize (imageWidth / imageScale, imageHeight / imageScale);
    placeLockIndicator (*this);
    updateLockIndicator (*this);
}

void StrataButton::updateFromParameter()
{
    if (parameter != nullptr)
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
}

void StrataButton::setLocked (bool shouldBeLocked)
{
    // A switch that cannot be unlocked (the bypass) only ever becomes locked.
    if (!lockEnabled)
    {
        locked = true;
        return;
    }

    locked = shouldBeLocked;
    // The padlock shows only while the button is locked and is brought to the front so the images
    // do not hide it.
    lockIndicator.setVisible (shouldBeLocked);
    lockIndicator.toFront (false);
    updateLockIndicator (*this);
}

//==============================================================================
void StrataButton::buildPopupMenu()
{
    popupMenu.clear();
    const auto iconColour = findColour (juce::Label::textColourId, false);

    // With learn enabled the menu holds the lock items (if allowed) and then the learn items, each
    // followed by a separator; otherwise it holds only the lock items, and it stays empty when
    // neither is enabled.
    if (midiLearnEnabled)
    {
        if (lockEnabled)
        {
            addParameterLockMenu (popupMenu, true, iconColour);
            popupMenu.addSeparator();
        }
        addMidiLearnMenu (popupMenu, true);
        popupMenu.addSeparator();
    }
    else if (lockEnabled)
    {
        addParameterLockMenu (popupMenu, false, iconColour);
    }
}

void StrataButton::showPopupMenu()
{
    buildPopupMenu();
    juce::Component* target = this;
    if (menuOnGrandparent && getParentComponent() != nullptr)
        target = getParentComponent()->getParentComponent();
    showMenu (popupMenu, target, *this);
}

void StrataButton::handleMenuResult (int result)
{
    // Only a choice that yields a message is passed on to the action listeners.
    if (const auto* message = applyProtocolChoice (result))
        sendActionMessage (message);
}

//==============================================================================
void StrataButton::setParameterInGesture (float value)
{
    if (parameter == nullptr)
        return;
    // The gesture brackets the single write so the host sees one complete change.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
}

void StrataButton::mouseDown (const juce::MouseEvent& e)
{
    // For left-handed use the buttons are swapped before the menu test, so the physical left
    // button opens the menu.
    const auto mods = leftHandedMouse ? withButtonsSwapped (e.mods) : e.mods;
    pressOpenedMenu = isMenuClick (mods);

    if (pressOpenedMenu)
    {
        // A menu click returns without calling the base class, so it never toggles or clicks the
        // button, even when no menu is shown.
        if (lockEnabled || midiLearnEnabled)
            showPopupMenu();
        return;
    }

    // A command button shows its on image from the press; the timer started in mouseUp turns it
    // off again.
    if (!getClickingTogglesState())
        setToggleState (true, juce::dontSendNotification);

    if (momentary)
    {
        // A momentary switch turns on and writes 1 at once, before the base class reports the
        // click.
        setToggleState (true, juce::dontSendNotification);
        setParameterInGesture (1.0f);
    }

    // Because the button triggers on mouse down, the base class sends the click here.
    juce::ImageButton::mouseDown (e);
}

void StrataButton::mouseUp (const juce::MouseEvent& e)
{
    // The release of a press that opened the menu, or a release with the right button or Ctrl,
    // skips the flash and the momentary release; the flag is cleared for the next press.
    if (pressOpenedMenu || isMenuClick (e.mods))
    {
        pressOpenedMenu = false;
        juce::ImageButton::mouseUp (e);
        return;
    }

    // Keeps the on image for 80 ms after release.
    if (!getClickingTogglesState())
        startTimer (flashMilliseconds);

    if (momentary)
    {
        // The safe pointer turns the delayed release into a no-op if the button is deleted within
        // the 100 ms.
        juce::Component::SafePointer<StrataButton> safe (this);
        juce::Timer::callAfterDelay (momentaryReleaseMilliseconds,
                                     [safe]
                                     {
                                         if (safe == nullptr)
                                             return;
                                         // Unlike the press, the release notifies the listeners of
                                         // the change to off.
                                         safe->setToggleState (false, juce::sendNotification);
                                         safe->setParameterInGesture (0.0f);
                                     });
    }

    juce::ImageButton::mouseUp (e);
}

void StrataButton::timerCallback()
{
    // Ends the command button's flash; the timer runs only once.
    setToggleState (false, juce::dontSendNotification);
    stopTimer();
}

void StrataButton::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Never passed on: the wheel over a button does not scroll what lies behind it.
    if (wheel.deltaY > 0.01f || wheel.deltaX < -0.01f)
        setToggleState (true, juce::sendNotification);
    else if (wheel.deltaY < -0.01f || wheel.deltaX > 0.01f)
        setToggleState (false, juce::sendNotification);
}

bool StrataButton::keyPressed (const juce::KeyPress&)
{
    // Returns false without acting, so keys never click the button and pass on to other
    // components.
    return false;
}

void StrataButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Only the toggle state picks the picture: no hover picture, and a press alone shows the off one.
    auto image = getToggleState() ? getDownImage() : getNormalImage();
    if (!image.isValid())
        return;

    // The picture is scaled to fit the bounds with its proportions kept and centred in them.
    const auto area = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                          .appliedTo (image.getBounds().toFloat(), getLocalBounds().toFloat())
                          .toNearestInt();
    // A transparent overlay colour leaves the picture untinted.
    getLookAndFeel().drawImageButton (g, &image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                      juce::Colour(), imageOpacity, *this);
}

void StrataButton::visibilityChanged()
{
    // The padlock is shown or hidden to match the button.
    updateLockIndicator (*this);
}

void StrataButton::lookAndFeelChanged()
{
    // The base class goes first, then the menu takes the new look and feel.
    juce::ImageButton::lookAndFeelChanged();
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

} // namespace strata
