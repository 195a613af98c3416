// The free cameras (pointer-following and mouse-look) and the background switch of the camera video.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/headless/HeadlessBackend.h"
#include "presentation/CameraController.h"
#include "presentation/CameraTrack.h"
#include "presentation/GetCamera.h"
#include "support/TestContent.h"

namespace {

// Every step in this file's tests that calls step directly advances by this many seconds, so a
// distance covered in one step divided by it is a speed: a third of a unit per frame is 20 units
// per second.
constexpr float kFrame = 1.0f / 60.0f;

// The signed difference b - a of two angles in degrees, in (-180, 180].
float angleDiff(float a, float b) {
    // fmod keeps the sign of its first argument, so d lies strictly between -360 and 360 and one
    // correction of a full turn is enough. From 350 to 10 it gives -340, which becomes 20.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    // The comparison includes -180, so a half turn comes out as 180 whichever way it was
    // subtracted.
    if (d <= -180.0f) d += 360.0f;
    return d;
}

// A test writes a scene, loads it, feeds input and then steps the world; fed input is checked
// after the step that processes it. The member order matters: content must exist before world,
// which is built from it, and the log capture comes first so that it covers the world's whole
// life.
class FreeCameraTest : public ::testing::Test {
protected:
    // Both arguments are pasted into the scene text, so fields must be a complete JSON object. A
    // failed assertion in here returns from load alone; the calling test goes on. Calling it again
    // rewrites and reloads the same scene, which gives a fresh component.
    void load(const std::string& component, const std::string& fields = "{}") {
        content.scene("Cams", R"({"objects": [
            {"name": "Main Camera", "components": [{"type": "Camera", "fields": {"isMain": true}}]},
            {"name": "Free", "components": [{"type": "Camera"}, {"type": ")" + component + R"(", "fields": )" + fields + "}]}]}");
        ASSERT_TRUE(world.loadSceneNow("Cams")) << world.lastLoadError();
        // The pointer belongs to the scene just loaded, so it is taken again on each load. Tests
        // that write their own scene leave it null and must not use lastStep.
        free = &world.find("Free")->transform();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    // The key stays down after the call until release is used, so tests can stack several held
    // keys.
    void press(const char* key) {
        world.inputFeed().keyPress(key);
        world.step(kFrame);
    }
    void release(const char* key) {
        world.inputFeed().keyRelease(key);
        world.step(kFrame);
    }
    // Units moved in the last frame.
    float lastStep(const std::function<void()>& frame) {
        // A copy of the position, since the frame moves the transform. The result is the straight
        // distance between start and end, so over several frames it equals the path only when the
        // flight is straight.
        const fl::Vec3 before = free->position();
        frame();
        return glm::length(free->position() - before);
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
    fl::Transform* free = nullptr;
};

TEST_F(FreeCameraTest, TrackJumpsOnceInItsFirstFrameByThePointerAgainst255) {
    // The expected angles are a tenth of the offset from 255. A pointer at 0 is 255 short on both
    // axes, giving yaw 25.5 and pitch -25.5; x at 355 is 100 over, giving yaw -10.
    struct Case { fl::Vec2 pointer; float yaw, pitch; };
    // Pointer right of 255 turns right (negative yaw here), above it looks up (positive pitch).
    const Case cases[] = {{{255, 255}, 0, 0}, {{0, 0}, 25.5f, -25.5f}, {{355, 255}, -10, 0}, {{255, 305}, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x << "," << c.pointer.y);
        // The pointer has to be in place before the component's first frame, because that frame
        // takes the offset from 255.
        world.inputFeed().pointerMove(c.pointer);
        load("CameraTrack");
        world.step(kFrame);
        const fl::Vec3 first = free->eulerAngles();
        EXPECT_NEAR(angleDiff(0, first.y), c.yaw, 1e-3);
        EXPECT_NEAR(angleDiff(0, first.x), c.pitch, 1e-3);
        // If the offset from 255 were applied again in these frames, the view would keep turning
        // by the same amount each time.
        frames(3);
        EXPECT_NEAR(angleDiff(first.y, free->eulerAngles().y), 0, 1e-3) << "a still pointer turns nothing after";
        EXPECT_NEAR(angleDiff(first.x, free->eulerAngles().x), 0, 1e-3);
    }
}

TEST_F(FreeCameraTest, TrackShiftAcceleratesUpTo1000AndSettlesBackTo100) {
    // A pointer at 255 on both axes makes the first frame's jump zero, so the view stays level and
    // W flies straight along -z.
    world.inputFeed().pointerMove({255, 255});
    load("CameraTrack");
    world.step(kFrame);
    auto* track = world.find("Free")->getComponent<CameraTrack>();
    world.inputFeed().keyPress("W");
    EXPECT_NEAR(lastStep([&] { world.step(kFrame); }) / kFrame, 100.0f, 0.01f);
    EXPECT_LT(free->position().z, 0.0f) << "W flies along the view, -z";

    world.inputFeed().keyPress("LeftShift");
    // totalRun grows by the frame time: speed = totalRun x 250, capped at 1000.
    for (int i = 1; i <= 300; ++i) {
        const float speed = lastStep([&] { world.step(kFrame); }) / kFrame;
        // Three samples cover the start, the middle and the cap: frame 1 gives about 254, frame 61
        // about 504, and frame 300 would give 1500 but is held at 1000.
        if (i == 1 || i == 61 || i == 300) {
            EXPECT_NEAR(speed, std::min((1.0f + static_cast<float>(i) * kFrame) * 250.0f, 1000.0f), 0.5f) << i;
        }
    }
    world.inputFeed().keyRelease("LeftShift");
    // The speed is back at 100 in the very frame of the release, although totalRun still has to
    // come down.
    EXPECT_NEAR(lastStep([&] { world.step(kFrame); }) / kFrame, 100.0f, 0.01f);
    // Halving brings even a totalRun of 6 down to 1 in three frames (3, 1.5, 1), so 20 frames are
    // ample.
    frames(20);
    EXPECT_FLOAT_EQ(track->totalRun, 1.0f) << "halved every frame down to 1";
}

TEST_F(FreeCameraTest, TrackSpaceKeepsTheHeight) {
    world.inputFeed().pointerMove({255, 305});  // looks up 5 degrees in the first frame
    load("CameraTrack");
    world.step(kFrame);
    world.inputFeed().keyPress("W");
    world.step(kFrame);
    // The climb has to be real before Space is tried; in level flight the height would stay the
    // same with or without the key.
    EXPECT_GT(free->position().y, 0.0f);
    const float y = free->position().y;
    world.inputFeed().keyPress("Space");
    const float moved = lastStep([&] { world.step(kFrame); });
    // At 100 units per second a frame covers about 1.67 units, so this shows that Space removes
    // the vertical part and not the flight itself.
    EXPECT_GT(moved, 1.0f);
    EXPECT_FLOAT_EQ(free->position().y, y);
}

TEST_F(FreeCameraTest, ControllerShiftTogglesMouseLookAndSpaceBoostsUntilItIsOff) {
    load("CameraController");
    world.step(kFrame);
    auto* cc = world.find("Free")->getComponent<CameraController>();
    // W stays down for the rest of the test, so each later speed differs only by what Shift and
    // Space have changed.
    world.inputFeed().keyPress("W");
    EXPECT_NEAR(lastStep([&] { world.step(kFrame); }) / kFrame, 20.0f, 0.01f);

    press("LeftShift");
    EXPECT_TRUE(cc->LockMouse);
    EXPECT_TRUE(world.app().cursorLocked);
    EXPECT_FALSE(world.app().cursorVisible);
    // The look outlasts the key: LockMouse is still true here, which is why the next press of
    // Shift turns it off.
    release("LeftShift");
    press("Space");
    release("Space");
    EXPECT_FLOAT_EQ(cc->AdvanceSpeed, 5.0f);
    // The base speed of 20 times an AdvanceSpeed of 5 gives 100. No mouse motion is fed, so the
    // flight is straight and the distance over 30 frames can be divided by their total time.
    EXPECT_NEAR(lastStep([&] { frames(30); }) / (30 * kFrame), 100.0f, 0.05f) << "still x5 after Space is let go";

    // The second press does two things at once: it frees the cursor and puts AdvanceSpeed back to
    // 1, so the boost cannot outlive the look.
    press("LeftShift");
    EXPECT_FALSE(cc->LockMouse);
    EXPECT_TRUE(world.app().cursorVisible);
    EXPECT_FALSE(world.app().cursorLocked);
    EXPECT_FLOAT_EQ(cc->AdvanceSpeed, 1.0f);
    EXPECT_NEAR(lastStep([&] { world.step(kFrame); }) / kFrame, 20.0f, 0.01f);
}

TEST_F(FreeCameraTest, ControllerLooksOnlyWhileTheButtonIsHeld) {
    // One frame is the shortest hold, with the release following directly on the press frame; the
    // longer ones show that the look does not drop out halfway.
    for (int heldFrames : {1, 2, 30}) {
        SCOPED_TRACE(heldFrames);
        load("CameraController");
        world.step(kFrame);
        auto* cc = world.find("Free")->getComponent<CameraController>();
        world.inputFeed().pointerPress({10, 10});
        for (int i = 0; i < heldFrames; ++i) {
            world.step(kFrame);
            ASSERT_TRUE(cc->LockMouse) << "held frame " << i;
            EXPECT_TRUE(world.app().cursorLocked);
            EXPECT_FALSE(world.app().cursorVisible);
        }
        world.inputFeed().pointerRelease({10, 10});
        world.step(kFrame);
        EXPECT_FALSE(cc->LockMouse) << "the release ends the look";
        EXPECT_FALSE(world.app().cursorLocked);
        EXPECT_TRUE(world.app().cursorVisible);
        // Extra frames would expose a lock that comes back late, after the release has been
        // handled.
        frames(5);
        EXPECT_FALSE(world.app().cursorLocked) << "and it stays free";
    }
}

TEST_F(FreeCameraTest, ControllerMouseMotionTurnsOnlyDuringAHold) {
    load("CameraController");
    world.step(kFrame);
    const float yaw0 = free->eulerAngles().y;
    // A fed axis value counts for one step, so it is fed again before each frame that should see
    // motion.
    world.inputFeed().setAxis("Mouse X", 10.0f);
    world.step(kFrame);
    EXPECT_NEAR(angleDiff(yaw0, free->eulerAngles().y), 0.0f, 1e-4) << "a free cursor turns nothing";

    world.inputFeed().pointerPress({10, 10});
    world.inputFeed().setAxis("Mouse X", 10.0f);
    world.step(kFrame);
    const float yaw1 = free->eulerAngles().y;
    EXPECT_LT(angleDiff(yaw0, yaw1), 0.0f) << "held: mouse right turns right";

    world.inputFeed().pointerRelease({10, 10});
    world.step(kFrame);
    // Taken after the release frame, so any turn made in that frame is not counted against the
    // free cursor.
    const float yaw2 = free->eulerAngles().y;
    world.inputFeed().setAxis("Mouse X", 10.0f);
    world.step(kFrame);
    EXPECT_NEAR(angleDiff(yaw2, free->eulerAngles().y), 0.0f, 1e-4) << "released: the mouse is the player's again";
}

TEST_F(FreeCameraTest, ControllerPressOnAControlStartsNoLook) {
    // The button covers 0 to 100 on both axes from the canvas corner, so a press at 50, 50 lands
    // in its middle. The controller has the same default fields as in the other tests, so the
    // control under the pointer is what makes the difference.
    content.scene("Cams", R"({"objects": [
        {"name": "Main Camera", "components": [{"type": "Camera", "fields": {"isMain": true}}]},
        {"name": "Free", "components": [{"type": "Camera"}, {"type": "CameraController"}]},
        {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
            {"name": "Button", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0, 0], "anchorMax": [0, 0, 0], "pivot": [0, 0, 0],
                                                      "anchoredPosition": [0, 0, 0], "sizeDelta": [100, 100, 0]}},
                {"type": "Image"}, {"type": "Button"}]}]}]})");
    ASSERT_TRUE(world.loadSceneNow("Cams")) << world.lastLoadError();
    world.step(kFrame);
    world.inputFeed().pointerPress({50, 50});
    frames(3);
    EXPECT_FALSE(world.find("Free")->getComponent<CameraController>()->LockMouse);
    EXPECT_FALSE(world.app().cursorLocked) << "the player is using the HUD";
    world.inputFeed().pointerRelease({50, 50});
    world.step(kFrame);
}

TEST_F(FreeCameraTest, ControllerLooksWithMomentumAndKeepsNoRoll) {
    // With LockMouse set in the scene, the mouse turns the camera without a button or Shift being
    // pressed.
    load("CameraController", R"({"LockMouse": true})");
    world.step(kFrame);
    auto* cc = world.find("Free")->getComponent<CameraController>();
    world.inputFeed().setAxis("Mouse X", 10.0f);
    world.inputFeed().setAxis("Mouse Y", 4.0f);
    world.step(kFrame);
    EXPECT_FLOAT_EQ(cc->Xaxis, 10.0f);
    // The vertical motion is stored negated, yet mouse up still raises the view, as the pitch
    // check below shows.
    EXPECT_FLOAT_EQ(cc->Yaxis, -4.0f);
    world.step(kFrame);  // no motion: the turn carries over, scaled by Sensitivity
    // Without new motion each value falls to nine tenths: 10 becomes 9 and -4 becomes -3.6.
    EXPECT_FLOAT_EQ(cc->Xaxis, 9.0f);
    EXPECT_FLOAT_EQ(cc->Yaxis, -3.6f);
    // A small turn to the right may be reported as an angle just under 360, so the signs are read
    // through angleDiff: 350 counts as -10.
    const fl::Vec3 e = free->eulerAngles();
    EXPECT_LT(angleDiff(0, e.y), 0.0f) << "mouse right turns right";
    EXPECT_GT(angleDiff(0, e.x), 0.0f) << "mouse up looks up";
    EXPECT_NEAR(angleDiff(0, e.z), 0.0f, 1e-3);
}

// Escape runs through the headless backend's frame loop, which ends once the application asks to quit.
TEST_F(FreeCameraTest, ControllerEscapeFreesALockedCursorFirstAndQuitsOnlyWhenItIsFree) {
    struct Case {
        const char* how;
        std::function<void(fl::World&)> lock;  // fed before the frame loop; nullptr: the cursor stays free
    };
    const Case cases[] = {
        {"free", nullptr},
        {"held button", [](fl::World& w) { w.inputFeed().pointerPress({10, 10}); }},
        {"Left Shift", [](fl::World& w) { w.inputFeed().keyPress("LeftShift"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        load("CameraController");
        // The previous case ended with a quit request, and the flag lives in the application, not
        // in the scene; left set, it would end the next frame loop early.
        world.app().quitRequested = false;
        fl::HeadlessBackend backend;
        ASSERT_EQ(fl::runFrames(world, backend, 1), 1);
        auto* cc = world.find("Free")->getComponent<CameraController>();
        if (c.lock) {
            c.lock(world);
            ASSERT_EQ(fl::runFrames(world, backend, 2), 2);
            ASSERT_TRUE(world.app().cursorLocked);
            // Shift toggles on the way down, so letting it go leaves the cursor locked. The mouse
            // button of the other case deliberately stays held.
            world.inputFeed().keyRelease("LeftShift");

            world.inputFeed().keyPress("Escape");
            // Escape is down during all three frames. Only its going down counts; otherwise the
            // second frame would find the cursor free and quit.
            EXPECT_EQ(fl::runFrames(world, backend, 3), 3) << "the application runs on";
            EXPECT_FALSE(world.app().quitRequested);
            EXPECT_FALSE(cc->LockMouse);
            EXPECT_FALSE(world.app().cursorLocked);
            EXPECT_TRUE(world.app().cursorVisible) << "also while a button is still held";
            world.inputFeed().keyRelease("Escape");
            world.inputFeed().pointerRelease({10, 10});
            // One frame with everything released, so that the next Escape is a new press.
            ASSERT_EQ(fl::runFrames(world, backend, 1), 1);
        }
        // With the cursor free, Escape quits as it always did.
        world.inputFeed().keyPress("Escape");
        EXPECT_EQ(fl::runFrames(world, backend, 3), 1) << "the loop stops after the Escape frame";
        EXPECT_TRUE(world.app().quitRequested);
        world.inputFeed().keyRelease("Escape");
    }
}

TEST_F(FreeCameraTest, ControllerLookOnFromTheSceneHoldsTheCursorAndLeavingFreesIt) {
    load("CameraController", R"({"LockMouse": true})");
    world.step(kFrame);
    EXPECT_TRUE(world.app().cursorLocked);
    EXPECT_FALSE(world.app().cursorVisible);
    content.scene("Next", R"({"objects": [{"name": "Other"}]})");
    // No step follows the load, so the cursor must be freed by the load itself, as the old scene
    // goes away.
    ASSERT_TRUE(world.loadSceneNow("Next")) << world.lastLoadError();
    EXPECT_FALSE(world.app().cursorLocked) << "the next scene gets its cursor back";
    EXPECT_TRUE(world.app().cursorVisible);
}

TEST_F(FreeCameraTest, CameraVideoGoesToTheMainCameraAndSleepsInTheBackground) {
    // The player needs the real video file in the temporary content, or it could not become
    // prepared.
    content.copyGame({"video"});
    content.scene("Video", R"({"objects": [
        {"name": "Main Camera", "components": [{"type": "Camera", "fields": {"isMain": true}}]},
        {"name": "Screen", "components": [
            {"type": "VideoPlayer", "fields": {"file": "video/loading.webm", "playOnAwake": true, "isLooping": true}},
            {"type": "GetCamera"}]}]})");
    ASSERT_TRUE(world.loadSceneNow("Video")) << world.lastLoadError();
    world.step(kFrame);
    auto* player = world.find("Screen")->getComponent<fl::VideoPlayer>();
    auto* gc = world.find("Screen")->getComponent<GetCamera>();
    // The scene sets neither vp nor targetCamera, so both links must have been made by the
    // component at run time.
    EXPECT_EQ(gc->vp.get(), player);
    EXPECT_EQ(player->targetCamera.get(), fl::Camera::main(world));
    EXPECT_TRUE(player->isPrepared());
    // Starting with false makes the first round a real change, and the repeat shows that waking up
    // does not use up the switch.
    for (bool focused : {false, true, false, true}) {
        world.setFocus(focused);
        world.step(kFrame);
        EXPECT_EQ(player->enabled(), focused);
    }
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(FreeCameraTest, CameraVideoWithoutAPlayerIsReportedAndIgnoresFocus) {
    content.scene("Video", R"({"objects": [{"name": "Screen", "components": [{"type": "GetCamera"}]}]})");
    ASSERT_TRUE(world.loadSceneNow("Video")) << world.lastLoadError();
    world.step(kFrame);
    EXPECT_TRUE(log.contains("Screen:GetCamera: vp:"));
    world.setFocus(false);
    world.step(kFrame);
    world.setFocus(true);
    world.step(kFrame);
    // The one error is the missing player; two focus changes without a player add nothing to it.
    EXPECT_EQ(world.errorCount(), 1);
}

} // namespace
