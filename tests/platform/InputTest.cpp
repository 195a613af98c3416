// The input feed turns a backend's events into per-frame edges, as a player's fingers and keys would.

#include <gtest/gtest.h>

#include "platform/Input.h"

namespace {

// Feeds pointer, touch, key and scroll events to an InputFeed and checks what beginFrame then
// publishes in an Input. Events wait in the feed until the next beginFrame, so every group of
// checks follows one. Edges and motion last for that single frame, while held state stays until a
// release.
TEST(Input, PointerEdgesLastOneFrame) {
    fl::InputFeed feed;
    fl::Input in;
    feed.pointerPress({10, 20});
    feed.beginFrame(in);
    EXPECT_TRUE(in.pointerDown());
    EXPECT_TRUE(in.pointerHeld());
    EXPECT_EQ(in.pointerPosition(), fl::Vec2(10, 20));
    feed.pointerMove({14, 23});
    feed.beginFrame(in);
    EXPECT_FALSE(in.pointerDown());
    EXPECT_TRUE(in.pointerHeld());
    // Motion is the difference from the last frame's position: 14 - 10 and 23 - 20.
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 4.0f);
    EXPECT_FLOAT_EQ(in.axis("Mouse Y"), 3.0f);
    feed.beginFrame(in);
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 0.0f) << "motion is per frame";
    feed.pointerRelease({14, 23});
    feed.beginFrame(in);
    EXPECT_TRUE(in.pointerUp());
    EXPECT_FALSE(in.pointerHeld());

    // A tap fed within one frame is still seen going down, held and up.
    feed.pointerPress({1, 1});
    feed.pointerRelease({1, 1});
    feed.beginFrame(in);
    // Held is reported although the finger is already up, so code that looks only at held still
    // notices the tap.
    EXPECT_TRUE(in.pointerDown() && in.pointerUp() && in.pointerHeld());
}

TEST(Input, TouchesReportPhasesAndMovementSinceLastFrame) {
    fl::InputFeed feed;
    fl::Input in;
    feed.touchDown(7, {100, 100});
    feed.touchDown(8, {200, 100});
    feed.beginFrame(in);
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touch(0).phase, fl::TouchPhase::Began);
    EXPECT_TRUE(in.pointerDown()) << "the first finger is also the primary pointer";
    feed.touchMove(7, {90, 100});
    feed.beginFrame(in);
    EXPECT_EQ(in.touch(0).phase, fl::TouchPhase::Moved);
    EXPECT_EQ(in.touch(0).deltaPosition, fl::Vec2(-10, 0));
    // Finger 8 sent no event this frame but stays listed.
    EXPECT_EQ(in.touch(1).phase, fl::TouchPhase::Stationary);
    feed.touchUp(7, {90, 100});
    feed.beginFrame(in);
    EXPECT_EQ(in.touch(0).phase, fl::TouchPhase::Ended);
    EXPECT_TRUE(in.pointerUp());
    feed.beginFrame(in);
    EXPECT_EQ(in.touchCount(), 1) << "a lifted finger leaves after the frame that reported it";
    // Finger 8 has moved from index 1 to 0, so only fingerId follows a finger across frames.
    EXPECT_EQ(in.touch(0).fingerId, 8);
}

TEST(Input, KeysAndNamedAxes) {
    fl::InputFeed feed;
    fl::Input in;
    feed.keyPress("D");
    feed.keyPress("Up");
    feed.beginFrame(in);
    EXPECT_TRUE(in.keyDown("D"));
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), 1.0f);
    EXPECT_FLOAT_EQ(in.axis("Vertical"), 1.0f);
    feed.keyPress("A");
    feed.beginFrame(in);
    // D is still held from the frame before, so it is no longer a new press.
    EXPECT_FALSE(in.keyDown("D"));
    EXPECT_TRUE(in.key("D"));
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), 0.0f) << "opposite keys cancel";
    feed.keyRelease("D");
    feed.keyRelease("A");
    feed.beginFrame(in);
    EXPECT_TRUE(in.keyUp("D"));
    EXPECT_FALSE(in.key("D"));
    // An axis name that is not known reads as zero.
    EXPECT_FLOAT_EQ(in.axis("Unknown"), 0.0f);
    feed.scroll({0, 2});
    feed.beginFrame(in);
    EXPECT_EQ(in.scrollDelta(), fl::Vec2(0, 2));
    feed.beginFrame(in);
    EXPECT_EQ(in.scrollDelta(), fl::Vec2(0, 0));
}

} // namespace
