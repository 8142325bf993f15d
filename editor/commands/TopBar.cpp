// The top bar: logo and title, preset navigation, and the notifications, options and bypass buttons.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

void OpalPluginWindow::loadTopBarImages() {}

void OpalPluginWindow::initTopBar()
{
    // Every build starts from empty control lists; the build refills them.
    knobList.clear();
    buttonList.clear();
    boxList.clear();
    keysAndExtraPageComponents.clear();
    extraPageComponents.clear();
    while (!knobIncrements.isEmpty())
        knobIncrements.removeLast();

    // The panel art, with the user's brightness and contrast, under everything.
    addAndMakeVisible (backgroundPicture);
    backgroundPicture.setImage (processor->sharedData->getImages().background);
    backgroundPicture.setBounds (getLocalBounds());
    backgroundPicture.setInterceptsMouseClicks (false, false);
}
