// Labels, scales and legends of the panel, the connectors, icons and tick marks laid between them,
// the styling pass that shows them, and the click areas.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

namespace
{
// The pedal whose child a pedal group's labels are, or -1 for the window's groups.
int pedalOf (panel::LabelGroup group)
{
    switch (group)
    {
    case panel::LabelGroup::echoPedal:
        return 0;
    case panel::LabelGroup::drivePedal:
        return 1;
    case panel::LabelGroup::phaserPedal:
        return 2;
    case panel::LabelGroup::springPedal:
        return 3;
    default:
        return -1;
    }
}
} // namespace

void OpalPluginWindow::emptyLabels()
{
    // The pointers go first: nothing may read a label once its group has deleted it.
    for (auto& set : labelSets)
        set.clearQuick();
    for (auto& group : labelGroups)
        group.clear (true);
    sliderIncrements.clear (true);
}

void OpalPluginWindow::buildLabels()
{
    emptyLabels();
    for (const auto& item : panel::getLabelTable())
        buildLabel (item);
}

void OpalPluginWindow::buildLabel (const panel::LabelItem& item)
{
    const juce::Rectangle<int> bounds (item.bounds.x, item.bounds.y, item.bounds.w, item.bounds.h);
    auto* pageList = item.page == panel::Page::keysAndExtra ? &keysAndExtraPageComponents
                     : item.page == panel::Page::extra      ? &extraPageComponents
                                                            : nullptr;

    switch (item.step)
    {
    case panel::LabelStep::label:
    {
        // Not a child yet: the styling pass adds it, above every control.
        auto* label = getLabelGroup (item.group).add (new StrataLabel ({}, item.text));
        if (item.set != panel::LabelSet::none)
            labelSets[(size_t)item.set].add (label);
        label->setBounds (bounds);
        if (item.rotated)
            label->setTransform (juce::AffineTransform::rotation (-1.5707964f,
                                                                  (float)bounds.getX() + bounds.getWidth() * 0.5f,
                                                                  (float)bounds.getY() + bounds.getHeight() * 0.5f));
        if (item.parameter != nullptr)
            label->onClick = selectSwitchPosition (item.parameter, item.value, item.gesture);
        if (pageList != nullptr)
            pageList->add (label);
        break;
    }
    case panel::LabelStep::connector:
    {
        auto& connector = getConnector (item.connector);
        if (pageList != nullptr)
            pageList->add (&connector);
        addAndMakeVisible (connector);
        connector.setBounds (bounds);
        break;
    }
    case panel::LabelStep::icon:
    {
        auto& icon = waveformIcons[item.number];
        addAndMakeVisible (icon);
        icon.shape = item.shape;
        icon.repaint();
        icon.setBounds (bounds);
        icon.onClick = selectSwitchPosition (item.parameter, item.value, false);
        break;
    }
    case panel::LabelStep::sliderTicks:
        addSliderIncrements (knobs[item.number], item.span);
        break;
    case panel::LabelStep::knobTicks:
    {
        auto* ticks = addKnobIncrements (knobs[item.number]);
        if (pageList != nullptr)
            pageList->add (ticks);
        break;
    }
    case panel::LabelStep::toFront:
        if (item.control == panel::Kind::button)
            buttons[item.number].toFront (false);
        else
            knobs[item.number].toFront (false);
        break;
    }
}

juce::Component& OpalPluginWindow::getConnector (panel::Connector connector)
{
    switch (connector)
    {
    case panel::Connector::pwm:
        return pwmBracket;
    case panel::Connector::subOscillator:
        return subOscillatorBracket;
    case panel::Connector::envelope:
        return envelopeBracket;
    case panel::Connector::lfoSync:
        return leftDownBrackets[0];
    case panel::Connector::arpeggiatorSync:
        return leftDownBrackets[1];
    case panel::Connector::monoLegato:
        return leftDownBrackets[2];
    case panel::Connector::octave:
        return octaveBracket;
    case panel::Connector::unison:
        return horizontalBracket;
    case panel::Connector::extraSeparator:
        break;
    }
    return extraSeparators[0];
}

std::function<void()> OpalPluginWindow::selectSwitchPosition (const char* parameterName, float value, bool inGesture)
{
    // The switch itself follows at the next poll, like any other change of its parameter.
    return [this, parameterName, value, inGesture]
    {
        auto* parameter = panel::findParameter (*processor, parameterName);
        if (parameter == nullptr)
            return;
        if (inGesture)
            setParameterInGesture (*parameter, value);
        else
            parameter->setValueNotifyingHost (value);
    };
}

void OpalPluginWindow::styleLabels()
{
    for (int g = 0; g < panel::numLabelGroups; ++g)
    {
        const auto group = (panel::LabelGroup)g;
        const int pedal = pedalOf (group);
        auto& parent = pedal >= 0 ? static_cast<juce::Component&> (routingWindow.getModule (pedal)) : *this;

        for (auto* label : labelGroups[g])
        {
            const auto look = panel::getLabelLook (group, label->getText());
            parent.addAndMakeVisible (label);
            label->setJustificationType (look.justification);
            label->setFont (juce::Font (look.height, look.bold ? juce::Font::bold : juce::Font::plain));
            label->setColour (juce::Label::textColourId, juce::Colour (look.colour));
            if (look.ignoresMouse)
                label->setInterceptsMouseClicks (false, false);
        }
    }
}

void OpalPluginWindow::placeClickAreas()
{
    // Every mouse event on an area also reaches its button: a press toggles it, a right-click opens
    // its menu. JUCE keeps a listener once however often it is added.
    for (int i = 0; i < panel::numButtonClickAreas; ++i)
    {
        const auto& [number, bounds] = panel::getButtonClickAreas()[(size_t)i];
        auto& area = clickAreas[i];
        addAndMakeVisible (area);
        // Above the labels of this build, which may be new.
        area.toFront (false);
        area.setBounds (bounds.x, bounds.y, bounds.w, bounds.h);
        area.addMouseListener (&buttons[number], true);
    }

    auto& envelopeArea = clickAreas[panel::numButtonClickAreas];
    const auto bounds = panel::getEnvelopeSelectorClickArea();
    addAndMakeVisible (envelopeArea);
    envelopeArea.toFront (false);
    envelopeArea.setBounds (bounds.x, bounds.y, bounds.w, bounds.h);
    envelopeArea.onClick = [this] { toggleEnvelopePage(); };
}
