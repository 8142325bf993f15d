// What the controls tell the window: gestures into parameter changes, and the lock and MIDI-learn
// action messages of their menus.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

void OpalPluginWindow::mouseDown (const juce::MouseEvent&) {}

void OpalPluginWindow::sliderValueChanged (juce::Slider*) {}

void OpalPluginWindow::sliderDragStarted (juce::Slider*) {}

void OpalPluginWindow::sliderDragEnded (juce::Slider*) {}

void OpalPluginWindow::buttonClicked (juce::Button*) {}

void OpalPluginWindow::changeListenerCallback (juce::ChangeBroadcaster*) {}

void OpalPluginWindow::comboBoxChanged (juce::ComboBox*) {}

void OpalPluginWindow::actionListenerCallback (const juce::String&) {}
