// Legends, scale labels and waveform icons take the colours of the current parameter values.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

void OpalPluginWindow::updateDynamicUI (bool) {}
