/*
 * Stacks fixed-height notification rows in a column that grows with each row added. Each row draws
 * a bold title and a body as word-wrapped text beside an icon chosen by the notification's kind. A
 * row with a usable link shows a pointing cursor and passes the URL to its openLink callback on a
 * click. Hover fills a rounded highlight, and every row but the last draws a divider line.
 */
#include "strata/gui/NotificationList.h"

#include "BinaryData.h"
#include "strata/services/PluginNotifications.h"

namespace strata
{

NotificationList::NotificationEntry::NotificationEntry()
{
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
}

NotificationList::NotificationEntry::~NotificationEntry() = default;

const char* NotificationList::NotificationEntry::iconResourceFor (const juce::String& kind)
{
    // Substring matches ignoring case, tried in this order; any other kind gets the newspaper
    // icon.
    if (kind.containsIgnoreCase (PluginNotifications::updateKind))
        return "download_svg";
    if (kind.containsIgnoreCase (PluginNotifications::quietKind))
        return "mehblank_svg";
    return "newspaper_svg";
}

bool NotificationList::NotificationEntry::hasLink() const
{
    // "#" counts as no link.
    return link.isNotEmpty() && link != "#";
}

void NotificationList::NotificationEntry::setNotification (const juce::String& title, const juce::String& body,
                                                           const juce::String& newLink, const juce::String& kind)
{
    const juce::Colour ink (inkColour);
    text.clear();
    text.append (title + "\n", juce::Font (14.0f, juce::Font::bold), ink);
    text.append (body + "\n", juce::Font (14.0f), ink);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);

    link = newLink;
    setMouseCursor (hasLink() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    int size = 0;
    // A resource missing by that name gives null data, and the row shows no icon.
    const char* data = BinaryData::getNamedResource (iconResourceFor (kind), size);
    icon = data != nullptr ? juce::Drawable::createFromImageData (data, (size_t)size) : nullptr;
    if (icon != nullptr)
    {
        addAndMakeVisible (*icon);
        // A 15 px square at (5, 5), left of the text, which starts at x = 26.
        icon->setTransformToFit ({5.0f, 5.0f, 15.0f, 15.0f}, juce::RectanglePlacement::centred);
        icon->replaceColour (juce::Colours::black, ink);
        icon->setInterceptsMouseClicks (false, false);
    }
    repaint();
}

void NotificationList::NotificationEntry::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void NotificationList::NotificationEntry::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void NotificationList::NotificationEntry::mouseDown (const juce::MouseEvent&)
{
    if (hasLink() && openLink)
        openLink (juce::URL (link));
}

void NotificationList::NotificationEntry::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    if (hovered)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).brighter (0.08f).withAlpha (0.95f));
        // The highlight stops 6 px above the bottom, leaving room for the divider at h - 3.
        g.fillRoundedRectangle (0.0f, 0.0f, (float)w, (float)h - 6.0f, 9.0f);
    }

    text.draw (g, juce::Rectangle<float> (26.0f, 4.0f, (float)w - 30.0f, (float)h - 6.0f));

    if (!isLast)
    {
        g.setColour (juce::Colour (inkColour));
        g.drawLine (0.0f, (float)h - 3.0f, (float)w, (float)h - 3.0f, 1.0f);
    }
}

void NotificationList::resized()
{
    for (int i = 0; i < entries.size(); ++i)
        entries[i]->setBounds (0, entryHeight * i, getWidth(), entryHeight);
}

void NotificationList::clear()
{
    for (int i = entries.size(); --i >= 0;)
        entries.remove (i);
    entries.clear();
}

void NotificationList::addNotification (const juce::String& title, const juce::String& text, const juce::String& link,
                                        const juce::String& kind)
{
    auto* entry = entries.add (new NotificationEntry());
    addAndMakeVisible (entry);
    const int count = entries.size();
    // Example: the third row goes at y = 2 * entryHeight, and the list grows to 3 * entryHeight.
    entry->setBounds (0, entryHeight * (count - 1), getWidth(), entryHeight);
    entry->setNotification (title, text, link, kind);
    setBounds (0, 0, getWidth(), entryHeight * count);
    // The previous row is no longer last, so it now draws its divider.
    if (count > 1)
        entries[count - 2]->isLast = false;
}

} // namespace strata
