// The window keeps in step with the processor by polling.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

void OpalPluginWindow::timerCallback (int timerId)
{
    if (timerId == kAfterBuildTimerId)
        stopTimer (kAfterBuildTimerId);
}
