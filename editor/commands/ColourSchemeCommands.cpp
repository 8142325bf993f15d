// The options menu's colour-scheme commands: select, randomize, reset, import and export. Those that
// change colours end by rebuilding the panels, so every section takes its colour again.
#include "core/OpalProcessor.h"
#include "editor/OpalPluginWindow.h"
#include "strata/services/CheckedXml.h"
#include "strata/services/Paths.h"

namespace
{
constexpr const char* schemePattern = "*.vcs";
constexpr const char* schemeExtension = ".vcs";
constexpr int reloadDelayMs = 200;

// Copies a file over another through a temporary file beside the target and a rename, so the target
// is either the old file or a complete copy, never a part of one. The replaced target goes to the
// trash first when asked (and when there is one).
bool copyIntoPlace (const juce::File& source, const juce::File& target, bool trashReplaced)
{
    juce::TemporaryFile copy (target);
    if (!source.copyFileTo (copy.getFile()))
        return false;
    if (trashReplaced && target.existsAsFile())
        target.moveToTrash();
    return copy.overwriteTargetFileWithTemporary();
}

juce::Colour randomColour (juce::Random& random)
{
    const auto blue = (juce::uint8)random.nextInt (256);
    const auto green = (juce::uint8)random.nextInt (256);
    const auto red = (juce::uint8)random.nextInt (256);
    return juce::Colour (red, green, blue);
}
} // namespace

void OpalPluginWindow::selectColourScheme (int scheme)
{
    processor->currentColourScheme = scheme;
    processor->loadColourSchemes (false);
    processor->saveColourSchemes();
    updateGraphics();
}

void OpalPluginWindow::randomizeColours()
{
    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    desktop.confirm ("Randomize Colors", "Are you sure you want to randomize the colors?",
                     [safeThis]
                     {
                         if (safeThis != nullptr)
                             safeThis->randomizeColoursConfirmed();
                     });
}

void OpalPluginWindow::randomizeColoursConfirmed()
{
    randomizeColourScheme();
    processor->saveColourSchemes();
    updateGraphics();
}

void OpalPluginWindow::randomizeColourScheme()
{
    auto& schemes = processor->colourSchemes;
    if (!juce::isPositiveAndBelow (processor->currentColourScheme, schemes.size()))
        return;
    auto& scheme = schemes.getReference (processor->currentColourScheme);

    // One time in four every section gets a colour of its own; otherwise four colours, by group.
    if (random.nextBool() && random.nextBool())
    {
        for (int slot = 0; slot < OpalProcessor::coloursPerScheme; ++slot)
            scheme.set (slot, randomColour (random));
        return;
    }

    const juce::Colour groups[] = {randomColour (random), randomColour (random), randomColour (random),
                                   randomColour (random)};
    // The group of each slot: the upper row and the envelope, VCA and glide, the arpeggiator, the rest.
    constexpr int groupOfSlot[] = {0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 3};
    for (int slot = 0; slot < OpalProcessor::coloursPerScheme; ++slot)
        scheme.set (slot, groups[groupOfSlot[slot]]);
}

void OpalPluginWindow::resetColourSchemes()
{
    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    desktop.confirm ("Reset Color Schemes", "Are you sure you want to reset the color schemes?",
                     [safeThis]
                     {
                         if (safeThis != nullptr)
                             safeThis->resetColourSchemesConfirmed();
                     });
}

void OpalPluginWindow::resetColourSchemesConfirmed()
{
    // The user's schemes are kept in the trash; the current index stays.
    const juce::File file (strata::Paths::getColourSchemesFile (settings));
    if (file.existsAsFile())
        file.moveToTrash();
    processor->resetColourSchemes (true);
    processor->loadColourSchemes (false);
    updateGraphics();
}

void OpalPluginWindow::importColourSchemes()
{
    CommandDesktop::FileRequest request;
    request.title = "Import Color Schemes";
    request.initialFile = juce::File::getCurrentWorkingDirectory();
    request.pattern = schemePattern;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    desktop.chooseFile (request,
                        [safeThis] (const juce::File& chosen)
                        {
                            if (safeThis != nullptr)
                                safeThis->importColourSchemesChosen (chosen);
                        });
}

void OpalPluginWindow::importColourSchemesChosen (const juce::File& chosen)
{
    const juce::File target (strata::Paths::getColourSchemesFile (settings));
    // Cancelled, or the scheme file itself: nothing to do, and nothing to lose.
    if (!chosen.existsAsFile() || chosen == target)
        return;

    // Only a file that holds schemes replaces the user's; a failed copy leaves the old file in place.
    if (!ColourSchemeFile::holdsSchemes (strata::readCheckedXmlFile (chosen).get()))
    {
        desktop.showMessage (juce::MessageBoxIconType::WarningIcon, "Import Failed",
                             chosen.getFileName() + " is not a color scheme file that can be read.");
        return;
    }
    if (!copyIntoPlace (chosen, target, true))
    {
        desktop.showMessage (juce::MessageBoxIconType::WarningIcon, "Import Failed",
                             "Could not import the color scheme file.");
        return;
    }

    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    juce::Timer::callAfterDelay (reloadDelayMs,
                                 [safeThis]
                                 {
                                     if (safeThis != nullptr)
                                         safeThis->reloadColourSchemes();
                                 });
}

void OpalPluginWindow::reloadColourSchemes()
{
    // The imported file's current scheme is not taken: this window's stays, and the next save writes it.
    processor->loadColourSchemes (false);
    updateGraphics();
}

void OpalPluginWindow::exportColourSchemes()
{
    const juce::File source (strata::Paths::getColourSchemesFile (settings));
    CommandDesktop::FileRequest request;
    request.title = "Export Color Schemes";
    request.initialFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                              .getChildFile (juce::String (processor->getName()) + "_Colors.vcs");
    request.pattern = schemePattern;
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting;

    const auto safeThis = juce::Component::SafePointer<OpalPluginWindow> (this);
    desktop.chooseFile (request,
                        [safeThis, source] (const juce::File& chosen)
                        {
                            if (safeThis != nullptr)
                                safeThis->exportColourSchemesChosen (chosen, source);
                        });
}

void OpalPluginWindow::exportColourSchemesChosen (const juce::File& chosen, const juce::File& source)
{
    if (chosen == juce::File())
        return;

    const auto target =
        chosen.getFileExtension() == schemeExtension ? chosen : chosen.withFileExtension (schemeExtension);
    // Onto itself it is already there.
    if (target == source)
        return;

    if (!source.existsAsFile() || !copyIntoPlace (source, target, false))
        desktop.showMessage (juce::MessageBoxIconType::WarningIcon, "Export Failed",
                             "Could not export the color scheme file.");
}
