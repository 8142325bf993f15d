#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace strata
{

// The notification window's entries, 64 pixels each, top to bottom.
class NotificationList : public juce::Component
{
public:
    // One notification: a bold title and a text line beside a kind icon; clicking opens its link.
    class NotificationEntry : public juce::Component
    {
    public:
        NotificationEntry();
        ~NotificationEntry() override;

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        void setNotification (const juce::String& title, const juce::String& text, const juce::String& link,
                              const juce::String& kind);
        // Whether a click opens something: a link that is neither empty nor "#".
        bool hasLink() const;
        // The embedded icon an entry of this kind shows.
        static const char* iconResourceFor (const juce::String& kind);

        bool isLast = true;
        bool hovered = false;
        juce::AttributedString text;
        std::unique_ptr<juce::Drawable> icon;
        juce::String link;
        // Opens a link; the default browser unless replaced.
        std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    };

    void paint (juce::Graphics&) override {}
    // Entries keep the list's width.
    void resized() override;

    void clear();
    void addNotification (const juce::String& title, const juce::String& text, const juce::String& link,
                          const juce::String& kind);
    int size() const { return entries.size(); }
    NotificationEntry* getEntry (int index) const { return entries[index]; }

    static constexpr int entryHeight = 64;
    static constexpr juce::uint32 inkColour = 0xff202020;

private:
    juce::OwnedArray<NotificationEntry> entries;
};

} // namespace strata
