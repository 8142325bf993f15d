/*
 * Checks that the image box stretches the chosen item's picture over its whole area at any paint
 * scale, and how the image box and the value box each react to menu ids. For each id it checks the
 * lock and random-exclusion flags and the action messages broadcast. The messages only arrive
 * through the message loop, so the test pumps it before comparing them.
 */
#include "core/StrataParameters.h"
#include "strata/gui/GuiEvents.h"
#include "strata/gui/ImageBox.h"
#include "strata/gui/ValueBox.h"

#include <gtest/gtest.h>

using namespace nacre::test;
using strata::ImageBox;

namespace
{
// Keeps the messages in the order they arrive, so the whole sequence can be compared with the
// expected list.
struct ImageBoxMessages : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

juce::Image imageBoxPicture (juce::Colour colour)
{
    // Smaller than the box and of another shape: the picture is stretched over the whole box.
    juce::Image picture (juce::Image::ARGB, 10, 6, true);
    picture.clear (picture.getBounds(), colour);
    return picture;
}
} // namespace

TEST (ImageBox, ShowsThePictureOfTheChosenItemOverItsWholeArea)
{
    strata::StrataParameterChoice noise (juce::ParameterID ("Noise Type", 1), 0.0f, {}, {"White", "Pink", "Red"}, true);
    noise.value = 1.0f;
    ImageBox box;
    box.addItem ("White", imageBoxPicture (juce::Colours::white));
    box.addItem ("Pink", imageBoxPicture (juce::Colours::pink));
    // An item added without a picture paints nothing: case 2 expects transparent black everywhere.
    box.addItem ("Red", {});
    box.setup (&noise, 0, 0, 40, 20);

    const struct
    {
        int index;
        juce::Colour colour;
    } cases[] = {{1, juce::Colours::pink}, {0, juce::Colours::white}, {2, juce::Colours::transparentBlack}};
    for (const auto& c : cases)
    {
        box.setSelectedIndex (c.index);
        // At scale 2 the snapshot is 80 pixels wide. The corners and centre must still show the
        // picture, so the stretch follows the paint scale.
        for (const float scale : {1.0f, 2.0f})
        {
            const auto image = box.createComponentSnapshot (box.getLocalBounds(), false, scale);
            ASSERT_EQ (image.getWidth(), (int)(40 * scale));
            for (const auto& [x, y] : {std::pair<int, int> (0, 0),
                                       {image.getWidth() - 1, image.getHeight() - 1},
                                       {image.getWidth() / 2, image.getHeight() / 2}})
                EXPECT_TRUE (near (image.getPixelAt (x, y), c.colour))
                    << "item " << c.index << " at scale " << scale << " (" << x << ", " << y << ")";
        }
    }

    box.clearItems();
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_FALSE (box.getPicture (0).isValid());
    // Once the items are cleared, nothing is selected and index 0 has no picture.
    EXPECT_EQ (box.getSelectedIndex(), -1);
}

TEST (ImageBox, MenuIdsReachTheLockAndRandomState)
{
    // The image box takes the random-exclusion ids 1 to 4 and the lock ids 5 to 8; the value box
    // only the lock ids. Neither offers learning, so 9 to 11 mean nothing to them.
    const struct
    {
        int id;
        const char* imageBoxMessage;
        bool locked, randomExcluded;
    } cases[] = {
        {5, "LockParameterUpdate", true, true},
        {6, "LockParameterUpdate", false, false},
        {1, "LockRandomUpdate", false, true},
        {2, "LockRandomUpdate", false, false},
        {3, "LockRandomAll", false, false},
        {4, "unLockRandomAll", false, false},
        {7, "LockParameterAll", false, false},
        {8, "unLockParameterAll", false, false},
        {9, nullptr, false, false},
        {11, nullptr, false, false},
        {0, nullptr, false, false},
    };

    strata::StrataParameterChoice type (juce::ParameterID ("Spring Type", 1), 0.0f, {}, {"A", "B"}, true);
    juce::Component panel;
    ImageBox imageBox;
    strata::ValueBox valueBox;
    ImageBoxMessages imageMessages, valueMessages;
    // Both selectors share one parameter and one parent. They are cast to their common base so one
    // loop can set them up.
    for (auto* selector : {(strata::ItemSelector*)&imageBox, (strata::ItemSelector*)&valueBox})
    {
        panel.addAndMakeVisible (selector);
        selector->setup (&type, 0, 0, 40, 20);
        selector->addActionListener (selector == &imageBox ? &imageMessages : &valueMessages);
    }

    juce::StringArray expectedImage, expectedValue;
    for (const auto& c : cases)
    {
        // The flags carry over from case to case. Id 5 sets lock and random exclusion together and
        // 6 clears both. Id 1 sets only random exclusion and 2 clears it. The later ids leave both
        // flags false.
        imageBox.handleMenuResult (c.id);
        valueBox.handleMenuResult (c.id);
        if (c.imageBoxMessage != nullptr)
        {
            expectedImage.add (c.imageBoxMessage);
            // The value box only acts on the lock ids 5 to 8, so ids 1 to 4 send it no message.
            if (c.id >= 5)
                expectedValue.add (c.imageBoxMessage);
        }
        EXPECT_EQ (imageBox.locked, c.locked) << c.id;
        EXPECT_EQ (imageBox.lockIndicator.isVisible(), c.locked) << c.id;
        EXPECT_EQ (imageBox.randomExcluded, c.randomExcluded) << c.id;
        EXPECT_EQ (valueBox.locked, c.locked) << c.id;
        // On the value box, random exclusion changes only through ids 5 and up. So after id 1 it
        // stays false, while after id 5 it is true like the image box.
        EXPECT_EQ (valueBox.randomExcluded, c.id >= 5 && c.randomExcluded) << c.id;
    }
    ASSERT_TRUE (pumpUntil ([&] { return imageMessages.messages.size() == expectedImage.size(); }));
    ASSERT_TRUE (pumpUntil ([&] { return valueMessages.messages.size() == expectedValue.size(); }));
    EXPECT_EQ (imageMessages.messages, expectedImage);
    EXPECT_EQ (valueMessages.messages, expectedValue);

    // Locking follows the lock menu's own rule: without random exclusion taking part it stays alone.
    imageBox.setRandomExclusionEnabled (false);
    // Before this call both flags are false, left so by the id 0 case.
    imageBox.handleMenuResult (5);
    EXPECT_TRUE (imageBox.locked);
    EXPECT_FALSE (imageBox.randomExcluded);
}
