// The camera shake: its budget, its centre, and a shake asked for with no budget left.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "presentation/CameraShake.h"
#include "support/TestContent.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class CameraShakeTest : public ::testing::Test {
protected:
    // Loads a scene with one CameraShake, built from the given JSON fields, and steps once so that
    // its start has run. It can be called again within a test.
    void load(const std::string& shakeFields = "{}", bool withCamera = true) {
        // The camera sits under a raised rig, so its local position (0, 2, 5) differs from its
        // world position (0, 3, 5) and a mix-up of the two would show.
        const std::string cam = withCamera ? R"({"name": "Rig", "position": [0, 1, 0], "children": [
                {"name": "Main Camera", "position": [0, 2, 5], "components": [{"type": "Camera", "fields": {"isMain": true}}]}]},)"
                                           : "";
        content.scene("Shake", R"({"objects": [)" + cam + R"(
            {"name": "Shaker", "components": [{"type": "CameraShake", "fields": )" + shakeFields + "}]}]}");
        ASSERT_TRUE(world.loadSceneNow("Shake")) << world.lastLoadError();
        world.step(kFrame);
        // The pointers are looked up after each load, since a reload makes new objects. Without a
        // camera cam_ stays null, so shakeOnce() must not be called then.
        shake = world.find("Shaker")->getComponent<CameraShake>();
        if (withCamera) cam_ = &world.find("Main Camera")->transform();
    }
    // Runs a shake to its end; returns the seconds of frame time it lasted and the largest offset seen.
    std::pair<float, float> shakeOnce() {
        const fl::Vec3 rest = cam_->localPosition();
        shake->shouldShake = true;
        float lasted = 0.0f, furthest = 0.0f;
        // The cap of 10000 frames, about 167 seconds, ends the loop if a shake never finishes.
        for (int i = 0; shake->shouldShake && i < 10000; ++i) {
            world.step(kFrame);
            // The frame that clears the flag is not counted, which is one reason callers allow a
            // tolerance of a frame or so.
            if (shake->shouldShake) lasted += kFrame;
            furthest = std::max(furthest, glm::length(cam_->localPosition() - rest));
        }
        return {lasted, furthest};
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    // The world is constructed from content, so content has to be declared before it.
    fl::World world{content.content()};
    CameraShake* shake = nullptr;
    fl::Transform* cam_ = nullptr;
};

TEST_F(CameraShakeTest, TakesTheMainCameraAndItsBudgetWhenItStarts) {
    load(R"({"duration": 0.75})");
    EXPECT_EQ(shake->camera.get(), world.find("Main Camera"));
    EXPECT_EQ(shake->startPosition, fl::Vec3(0, 2, 5)) << "the local position";
    EXPECT_FLOAT_EQ(shake->initialDuration, 0.75f);
}

TEST_F(CameraShakeTest, ShakeLastsItsBudgetWithinPowerAndReturnsToRest) {
    // The expected seconds are duration divided by slowDownAmount: 1 / 2 gives 0.5, and 0.5 / 0.25
    // gives 2.
    struct Case { float power, duration, slowDownAmount, seconds; };
    const Case cases[] = {{0.2f, 1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, 2.0f, 0.5f}, {0.1f, 0.5f, 0.25f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        load("{\"power\": " + fl::toText(c.power) + ", \"duration\": " + fl::toText(c.duration) +
             ", \"slowDownAmount\": " + fl::toText(c.slowDownAmount) + "}");
        // The second round shows that a finished shake leaves nothing behind that shortens or
        // shifts the next one.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const auto [lasted, furthest] = shakeOnce();
            EXPECT_NEAR(lasted, c.seconds, 1.5f * kFrame);
            EXPECT_GT(furthest, 0.0f);
            EXPECT_LE(furthest, c.power + 1e-5f);
            EXPECT_EQ(cam_->localPosition(), fl::Vec3(0, 2, 5));
            EXPECT_FLOAT_EQ(shake->duration, c.duration) << "the budget is restored for the next shake";
        }
    }
}

TEST_F(CameraShakeTest, ShakeAskedForWithNoBudgetJustResets) {
    load();
    shake->duration = 0.0f;
    shake->shouldShake = true;
    world.step(kFrame);
    EXPECT_FALSE(shake->shouldShake);
    // No duration was given to load(), so this is the default budget that was noted at start, put
    // back by the reset.
    EXPECT_FLOAT_EQ(shake->duration, 1.0f);
    EXPECT_EQ(cam_->localPosition(), fl::Vec3(0, 2, 5));
}

TEST_F(CameraShakeTest, RestingCameraMovedElsewhereIsShakenThereAndReturnsThere) {
    load();
    // The camera is moved while no shake is running, so the next step takes the new place as the
    // centre.
    cam_->setLocalPosition({4, 0, -1});
    world.step(kFrame);
    EXPECT_EQ(shake->startPosition, fl::Vec3(4, 0, -1));
    const auto [lasted, furthest] = shakeOnce();
    EXPECT_GT(lasted, 0.9f);
    // 0.2 is the default power, since load() was given no fields.
    EXPECT_LE(furthest, 0.2f + 1e-5f) << "measured from the new place";
    EXPECT_EQ(cam_->localPosition(), fl::Vec3(4, 0, -1));
}

TEST_F(CameraShakeTest, WithoutAMainCameraItIsReportedAndShakesNothing) {
    load("{}", false);
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("Shaker:CameraShake: camera:"));
    shake->shouldShake = true;
    for (int i = 0; i < 10; ++i) world.step(kFrame);
    // The request stays pending: the flag would clear only once the budget had run out.
    EXPECT_TRUE(shake->shouldShake) << "no camera, no budget spent";
}

} // namespace
