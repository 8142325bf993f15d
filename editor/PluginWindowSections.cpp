// The panel build: sections, controls and their painted marks.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"

#include <cmath>

void OpalPluginWindow::initUI()
{
    buildPanel();
    finishControls();
    // Every build marks the learned controllers itself: the map's changed mark may have been
    // taken by another window, or before this one existed.
    showLearnedControllers();
    presetBox.addChangeListener (this);

    // Labels, scales, connectors and legends come after the controls they are placed against.
    buildLabels();
    styleLabels();

    updateDynamicUI (true);
    // The new controls follow their parameters at the next poll, whether or not any changed.
    controlsNeedWalk = true;
    // Locks, the effects order and the bottom page are applied a second after every build.
    startTimer (kAfterBuildTimerId, kAfterBuildDelayMs);
    placeClickAreas();
    placeKeyboard();
    envelopeSelector.toFront (false);
    routingWindow.layoutFromProcessorOrder();
    routingWindow.updateVeils();
    updateBottomPage();
}

void OpalPluginWindow::buildPanel()
{
    for (const auto& row : panel::getControlTable())
    {
        switch (row.kind)
        {
        case panel::Kind::section:
            buildSection (row);
            break;
        case panel::Kind::knob:
            buildKnob (row);
            break;
        case panel::Kind::wheel:
            buildWheel (row);
            break;
        case panel::Kind::button:
            buildButton (row);
            break;
        case panel::Kind::pageButton:
            buildPageButton (row);
            break;
        case panel::Kind::box:
            buildBox (row);
            break;
        case panel::Kind::waveformIcon:
            buildWaveformIcon (row);
            break;
        case panel::Kind::picture:
            buildPicture (row);
            break;
        case panel::Kind::selector:
            addAndMakeVisible (envelopeSelector);
            envelopeSelector.setBounds (row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
            envelopeSelector.onClick = [this] { toggleEnvelopePage(); };
            break;
        case panel::Kind::connector:
        {
            auto& connector = row.number == 0 ? static_cast<juce::Component&> (pitchBracket) : modBracket;
            (row.page == panel::Page::extra ? extraPageComponents : keysAndExtraPageComponents).add (&connector);
            addAndMakeVisible (connector);
            connector.setBounds (row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
            break;
        }
        case panel::Kind::routing:
            addChildComponent (routingWindow);
            routingWindow.setBounds (row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
            break;
        }

        // The envelope page decides which of the two knob sets shows, once both exist.
        if (row.kind == panel::Kind::knob && row.number == 22)
            applyEnvelopePage();
    }
}

void OpalPluginWindow::buildSection (const panel::Control& row)
{
    auto& section = sections[row.number];
    if (row.page == panel::Page::extra)
        extraPageComponents.add (&section);
    addAndMakeVisible (section);
    section.setBounds (row.bounds.x, row.bounds.y, row.bounds.w, row.bounds.h);
    section.name = row.parameter;
    section.colour = getSectionColour (row.number);
    section.rightBorder = row.rightBorder;
    section.repaint();
    section.onColourChanged = [this, slot = row.number] (juce::Colour colour) { setSectionColour (slot, colour); };
}

juce::Colour OpalPluginWindow::getSectionColour (int slot) const
{
    // The scheme set is normalised when read, but a section never reads outside it.
    const auto& schemes = processor->colourSchemes;
    const int current = processor->currentColourScheme;
    if (current >= 0 && current < schemes.size() && slot >= 0 && slot < schemes.getReference (current).size())
        return schemes.getReference (current)[slot];
    return ColourSchemeFile::fallbackScheme()[slot];
}

void OpalPluginWindow::setSectionColour (int slot, juce::Colour colour)
{
    ColourSchemeFile::normalise (processor->colourSchemes, processor->currentColourScheme);
    processor->colourSchemes.getReference (processor->currentColourScheme).set (slot, colour);
    processor->saveColourSchemes();
}

void OpalPluginWindow::placeKeyboard()
{
    addChildComponent (*keyboard);
    keyboard->setKeyWidth (42.0f);
    keyboard->setScrollButtonWidth (14);
    keyboard->setBounds (317, getHeight() - 178, getWidth() - 360, 168);
    keyboard->setBlackNoteLengthProportion (0.6f);
    keyboard->setLowestVisibleKey (36);
}

KnobIncrements* OpalPluginWindow::addKnobIncrements (juce::Component& knob)
{
    auto* ticks = knobIncrements.add (
        new KnobIncrements (11, -1.25f * juce::MathConstants<float>::pi, 0.25f * juce::MathConstants<float>::pi));
    ticks->setBufferedToImage (true);
    ticks->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (ticks);
    ticks->setBounds (knob.getBounds());
    knob.toFront (false);
    return ticks;
}

void OpalPluginWindow::addSliderIncrements (juce::Component& slider, int count)
{
    auto* ticks = sliderIncrements.add (new SliderIncrements());
    ticks->setInterceptsMouseClicks (false, false);
    ticks->setBufferedToImage (true);
    addAndMakeVisible (ticks);
    const auto bounds = slider.getBounds();
    ticks->setBounds (bounds.getX() - 5, bounds.getY() - 1, count * (bounds.getWidth() + 2) + 9, bounds.getHeight());
    slider.toFront (false);
}
