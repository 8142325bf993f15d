// The options menu behind the top bar's options button.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

void OpalPluginWindow::initMorePopupMenu() {}
