// The performance scaler on a small scene with a main camera: the tier search one step per frame, the
// exact thresholds, an empty window, the end of the benchmark (stored, logged, main menu requested, the
// object surviving the load), tiers outside 1 to 4 and a scene without a camera.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "presentation/PerformenceScaler.h"
#include "progression/SceneChange.h"
#include "support/TestContent.h"

namespace {

constexpr float kFast = 1.0f / 60.0f;
constexpr float kSlow = 1.0f / 20.0f;

class PerformenceScalerTest : public ::testing::Test {
protected:
    void SetUp() override {
        content.scene("Bench", R"({"objects": [
            {"name": "Main Camera", "components": [{"type": "Camera", "fields": {"isMain": true}}]},
            {"name": "Scaler", "components": [{"type": "PerformenceScaler", "fields":
                {"BufferSize": 5, "TargetFPS": 50, "MinFPS": 30, "WaitTimer": 100}}]}]})");
        content.scene("Empty", R"({"objects": [
            {"name": "Scaler", "components": [{"type": "PerformenceScaler", "fields": {"BufferSize": 5}}]}]})");
        // Stands in for the loading screen: a scene with its own camera at the engine's defaults.
        content.scene("LoadingScreen", R"({"objects": [{"name": "Loading Camera", "components": [{"type": "Camera"}]}]})");
    }

    PerformenceScaler& open(const std::string& scene = "Bench") {
        world = std::make_unique<fl::World>(content.content());
        EXPECT_TRUE(world->loadSceneNow(scene)) << world->lastLoadError();
        return *world->find("Scaler")->getComponent<PerformenceScaler>();
    }
    fl::Camera& camera() { return *fl::Camera::main(*world); }

    // The camera's settings as (antialiasing, shadows, post-processing).
    struct Settings {
        int antialiasing;
        bool shadows;
        bool post;
        bool operator==(const Settings&) const = default;
    };
    Settings settings() { return {camera().antialiasing, camera().shadows, camera().postProcessing}; }

    fltest::TempContent content;
    std::unique_ptr<fl::World> world;
};

TEST_F(PerformenceScalerTest, FastDeviceClimbsOneTierPerFrameToTheBestAndStays) {
    PerformenceScaler& scaler = open();
    scaler.BenchmarkStarted = true;
    std::vector<int> tiers;
    for (int i = 0; i < 5; ++i) {
        world->step(kFast);
        tiers.push_back(scaler.render_tear);
    }
    EXPECT_EQ(tiers, (std::vector<int>{3, 2, 1, 1, 1}));
    EXPECT_NEAR(scaler.Fps, 60.0f, 0.01f);
    EXPECT_NEAR(scaler.AverageFps, 60.0f, 0.01f);
    EXPECT_EQ(settings(), (Settings{static_cast<int>(fl::Antialiasing::SubpixelMorphological), true, true}));
    EXPECT_TRUE(scaler.BenchmarkStarted);
    EXPECT_FALSE(scaler.Benchmarcked);
}

TEST_F(PerformenceScalerTest, SlowDeviceStaysCheapestAndIsMeasuredAtThatTier) {
    PerformenceScaler& scaler = open();
    // The scene's camera starts with everything on; the frames timed must be those of tier 4.
    camera().antialiasing = static_cast<int>(fl::Antialiasing::SubpixelMorphological);
    scaler.BenchmarkStarted = true;
    for (int i = 0; i < 10; ++i) world->step(kSlow);
    EXPECT_EQ(scaler.render_tear, 4);
    EXPECT_EQ(settings(), (Settings{0, false, false}));
}

TEST_F(PerformenceScalerTest, TierStepsAtTheThresholds) {
    struct Case {
        float average;
        int from;
        int to;
    };
    // MinFPS 30, TargetFPS 50; both comparisons are strict, and at most one step is taken.
    const Case cases[] = {
        {30.0f, 3, 3},  {50.0f, 3, 3},  {29.9f, 3, 4}, {50.1f, 3, 2}, {40.0f, 2, 2},
        {10.0f, 4, 4},  {90.0f, 1, 1},  {90.0f, 4, 3}, {0.0f, 1, 2},
    };
    PerformenceScaler& scaler = open();
    for (const Case& c : cases) {
        scaler.render_tear = c.from;
        scaler.AverageFps = c.average;
        scaler.ScaleRender();
        EXPECT_EQ(scaler.render_tear, c.to) << "average " << c.average << " from tier " << c.from;
    }
}

// Frames at exactly the thresholds' rates average to a hair off them in float: a steady 50 or 30 fps is
// equal to TargetFPS or MinFPS and changes nothing, while a rate just past either still steps.
TEST_F(PerformenceScalerTest, SteadyRatesAtTheThresholdsChangeNothing) {
    struct Case {
        float fps;
        int from;
        int to;
    };
    const Case cases[] = {{50.0f, 3, 3}, {30.0f, 3, 3}, {50.5f, 3, 2}, {29.5f, 3, 4}};
    for (const Case& c : cases) {
        PerformenceScaler& scaler = open();
        scaler.render_tear = c.from;
        for (int i = 0; i < 5; ++i) scaler.AddToBuffer(1.0f / c.fps);
        scaler.AverageFps = scaler.GetAVGFps();
        scaler.ScaleRender();
        EXPECT_EQ(scaler.render_tear, c.to) << c.fps << " fps, average " << scaler.AverageFps;
    }
}

TEST_F(PerformenceScalerTest, WindowKeepsTheNewestEntriesAndAveragesTheirRate) {
    PerformenceScaler& scaler = open();
    scaler.BufferSize = 3;
    for (float t : {0.5f, 0.01f, 0.02f, 0.03f}) scaler.AddToBuffer(t);
    EXPECT_EQ(scaler.buffer, (std::vector<float>{0.01f, 0.02f, 0.03f}));
    EXPECT_NEAR(scaler.GetAVGFps(), 50.0f, 1e-3f);
    EXPECT_FLOAT_EQ(scaler.DeltaTimeToFps(0.04f), 25.0f);
}

TEST_F(PerformenceScalerTest, EmptyWindowLeavesOnlyTheMinimumRule) {
    PerformenceScaler& scaler = open();
    scaler.BufferSize = 0;
    scaler.render_tear = 2;
    scaler.BenchmarkStarted = true;
    std::vector<int> tiers;
    for (int i = 0; i < 3; ++i) {
        world->step(kFast);
        tiers.push_back(scaler.render_tear);
        EXPECT_TRUE(scaler.buffer.empty());
        EXPECT_EQ(scaler.AverageFps, 0.0f);
    }
    // 60 frames a second would climb; with no window the average reads 0 and the tier only worsens.
    EXPECT_EQ(tiers, (std::vector<int>{3, 4, 4}));
}

TEST_F(PerformenceScalerTest, BenchmarkEndsOnTheFrameTimeRunsOutWithThatFramesStep) {
    fl::LogCapture log(true);
    PerformenceScaler& scaler = open();
    scaler.WaitTimer = 2.5f * kFast;
    scaler.BenchmarkStarted = true;
    world->step(kFast);
    world->step(kFast);
    EXPECT_TRUE(progression::sceneToLoad(*world).empty());
    // The third frame both improves the tier to 1 and ends the benchmark.
    world->step(kFast);
    EXPECT_FALSE(scaler.BenchmarkStarted);
    EXPECT_TRUE(scaler.Benchmarcked);
    EXPECT_EQ(world->prefs().getInt("GraphicTear"), 1);
    EXPECT_TRUE(log.contains("Saved Graphichs Tear:1"));
    EXPECT_EQ(progression::sceneToLoad(*world), "MainMenu");
    EXPECT_EQ(world->activeScene(), "LoadingScreen");

    // The scaler lives on and gives the new scene's camera the stored tier; the benchmark does not restart.
    auto* kept = world->find("Scaler") ? world->find("Scaler")->getComponent<PerformenceScaler>() : nullptr;
    ASSERT_EQ(kept, &scaler);
    world->step(kFast);
    EXPECT_EQ(settings(), (Settings{static_cast<int>(fl::Antialiasing::SubpixelMorphological), true, true}));
    for (int i = 0; i < 30; ++i) world->step(kSlow);
    EXPECT_EQ(scaler.render_tear, 1);
    EXPECT_EQ(world->prefs().getInt("GraphicTear"), 1);
}

TEST_F(PerformenceScalerTest, TierOutsideTheTableChangesOnlyTheNumber) {
    PerformenceScaler& scaler = open();
    camera().antialiasing = static_cast<int>(fl::Antialiasing::FastApproximate);
    camera().shadows = false;
    camera().postProcessing = true;
    const Settings before = settings();
    scaler.SetRenderTear(7);
    EXPECT_EQ(scaler.render_tear, 7);
    EXPECT_EQ(settings(), before);
    // Outside a benchmark the number is re-applied every frame, which changes nothing.
    for (int i = 0; i < 3; ++i) world->step(kFast);
    EXPECT_EQ(scaler.render_tear, 7);
    EXPECT_EQ(settings(), before);
}

TEST_F(PerformenceScalerTest, EachTierReachesTheMainCamera) {
    const Settings expected[] = {
        {static_cast<int>(fl::Antialiasing::SubpixelMorphological), true, true},
        {static_cast<int>(fl::Antialiasing::FastApproximate), true, true},
        {0, true, true},
        {0, false, false},
    };
    PerformenceScaler& scaler = open();
    for (int tier = 1; tier <= 4; ++tier) {
        scaler.render_tear = tier;
        world->step(kFast);
        EXPECT_EQ(settings(), expected[tier - 1]) << "tier " << tier;
    }
}

TEST_F(PerformenceScalerTest, NoMainCameraStillChangesTheNumberQuietly) {
    PerformenceScaler& scaler = open("Empty");
    scaler.SetRenderTear(2);
    EXPECT_EQ(scaler.render_tear, 2);
    scaler.BenchmarkStarted = true;
    scaler.TargetFPS = 50;
    for (int i = 0; i < 3; ++i) world->step(kFast);
    EXPECT_EQ(scaler.render_tear, 1);
    EXPECT_EQ(world->errorCount(), 0);
}

} // namespace
