// The splash, the closing video and the background fit. The splash and the closing scene run as the
// game ships them (its content folder, a real preference file in a temporary folder): the intro video
// ends, the intro music starts, and the stored tier decides between the benchmark and the main menu.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "audio/AudioManager.h"
#include "frontend/BGScaler.h"
#include "frontend/CongratsVideo.h"
#include "frontend/VideoFinishHandler.h"
#include "platform/Engine.h"
#include "platform/headless/HeadlessVideoService.h"
#include "presentation/PerformenceScaler.h"
#include "progression/SceneChange.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

// A game run on the shipped content over a preference file of its own.
class GameScenes : public ::testing::Test {
protected:

    fl::World& open(const std::string& scene, const fl::Content& from = fl::Content(FUSELAB_CONTENT_DIR)) {
        world.reset();
        prefs.emplace(temp.root() / "prefs.json");
        world = std::make_unique<fl::World>(from, &*prefs);
        EXPECT_TRUE(world->loadSceneNow(scene)) << world->lastLoadError();
        return *world;
    }
    // Steps until the game asks for a scene change; false after `seconds`.
    bool runUntilLoadRequest(float seconds) {
        for (float t = 0.0f; t < seconds; t += kFrame) {
            world->step(kFrame);
            if (!progression::sceneToLoad(*world).empty()) return true;
        }
        return false;
    }
    PerformenceScaler* scaler() const {
        fl::GameObject* o = world->find("PerformenceScaler");
        return o ? o->getComponent<PerformenceScaler>() : nullptr;
    }

    fltest::TempContent temp;
    std::optional<fl::Preferences> prefs;
    std::unique_ptr<fl::World> world;
};

using SplashTest = GameScenes;

TEST_F(SplashTest, StoredTierDecidesBetweenBenchmarkAndMainMenu) {
    struct Case {
        std::optional<int> stored;
        const char* next;
        int tier;
    };
    const Case cases[] = {{std::nullopt, "Benchmark", 4}, {0, "Benchmark", 4}, {5, "Benchmark", 4},
                          {2, "MainMenu", 2},           {1, "MainMenu", 1}, {4, "MainMenu", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? "stored " + std::to_string(*c.stored) : std::string("nothing stored"));
        fs::remove(temp.root() / "prefs.json");
        open("SplashScreen");
        if (c.stored) prefs->setInt("GraphicTear", *c.stored);
        world->step(kFrame);
        AudioManager* audio = AudioManager::Instance();
        ASSERT_NE(audio, nullptr);
        EXPECT_FALSE(audio->musicSource->isPlaying());
        EXPECT_EQ(scaler(), nullptr);

        // The intro video lasts 3 s; its end is the splash's end.
        ASSERT_TRUE(runUntilLoadRequest(4.0f));
        EXPECT_GE(world->time().time, 3.0);
        EXPECT_EQ(progression::sceneToLoad(*world), c.next);
        EXPECT_TRUE(audio->introFinished);
        EXPECT_TRUE(audio->musicSource->isPlaying());
        EXPECT_EQ(audio->musicSource->clip, audio->intro);
        EXPECT_FALSE(audio->musicSource->loop);

        PerformenceScaler* made = scaler();
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->gameObject().keepAcrossLoads());
        EXPECT_EQ(made->render_tear, c.tier);
        const bool benchmark = std::string(c.next) == "Benchmark";
        EXPECT_EQ(made->BenchmarkStarted, benchmark);
        // A bad stored value stays until the benchmark replaces it.
        if (c.stored) {
            EXPECT_EQ(prefs->getInt("GraphicTear"), *c.stored);
        }
        EXPECT_EQ(world->errorCount(), 0);

        // On the loading screen the scaler's first step clears what the splash set; with a stored tier
        // it applies that tier (a benchmark moves on from 4 by the frame rate instead).
        world->step(kFrame);
        EXPECT_EQ(world->activeScene(), "LoadingScreen");
        world->step(kFrame);
        EXPECT_FALSE(made->Benchmarcked);
        if (!benchmark) {
            EXPECT_EQ(made->render_tear, c.tier);
            EXPECT_EQ(fl::Camera::main(*world)->shadows, c.tier != 4);
            EXPECT_EQ(fl::Camera::main(*world)->antialiasing, std::max(0, 3 - c.tier));
        }
    }
}

TEST_F(SplashTest, FirstLaunchBenchmarkStoresTheTierForTheFrameRate) {
    struct Case {
        float frame;
        int tier;
    };
    for (const Case c : {Case{1.0f / 60.0f, 1}, Case{1.0f / 20.0f, 4}}) {
        SCOPED_TRACE("frame time " + std::to_string(c.frame));
        fl::LogCapture log(true);
        fs::remove(temp.root() / "prefs.json");
        open("SplashScreen");
        bool sawBenchmark = false;
        for (float t = 0.0f; t < 15.0f && !prefs->hasKey("GraphicTear"); t += c.frame) {
            world->step(c.frame);
            sawBenchmark = sawBenchmark || world->activeScene() == "Benchmark";
        }
        EXPECT_TRUE(sawBenchmark);
        EXPECT_EQ(prefs->getInt("GraphicTear"), c.tier);
        EXPECT_TRUE(log.contains("Saved Graphichs Tear:" + std::to_string(c.tier)));
        EXPECT_EQ(progression::sceneToLoad(*world), "MainMenu");
        ASSERT_NE(scaler(), nullptr);
        EXPECT_TRUE(scaler()->Benchmarcked);
        EXPECT_FALSE(scaler()->BenchmarkStarted);
    }
}

TEST_F(SplashTest, BrokenSplashReportsAndStillOpensTheMenu) {
    fltest::TempContent broken;
    broken.copyGame({"video"});
    // No audio manager, a template that does not exist, and a video set to loop (its end event comes
    // round every 2 s); there is no loading scene either, so the splash stays and keeps playing.
    broken.scene("SplashScreen", R"({"objects": [{"name": "SplashVideo", "components": [
        {"type": "VideoPlayer", "fields": {"file": "video/pattern.webm", "playOnAwake": false, "isLooping": true}},
        {"type": "VideoFinishHandler", "fields": {"PerformanceMonnitor": "NoSuchTemplate"}}]}]})");
    fl::LogCapture log(true);
    open("SplashScreen", broken.content());
    ASSERT_TRUE(runUntilLoadRequest(3.0f));
    EXPECT_EQ(progression::sceneToLoad(*world), "MainMenu");
    EXPECT_TRUE(log.contains("SplashVideo:VideoFinishHandler: PerformanceMonnitor: template \"NoSuchTemplate\""));
    EXPECT_FALSE(prefs->hasKey("GraphicTear"));

    progression::sceneToLoad(*world).clear();
    for (int i = 0; i < 5 * 60; ++i) world->step(kFrame);
    EXPECT_EQ(world->activeScene(), "SplashScreen");
    EXPECT_TRUE(progression::sceneToLoad(*world).empty());
    int reports = 0;
    for (const std::string& line : log.lines()) reports += line.find("PerformanceMonnitor") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
}

using CongratsVideoTest = GameScenes;

TEST_F(CongratsVideoTest, ClosingVideoGivesWayToTheLoopAndMenuOnce) {
    fl::LogCapture log(true);
    open("Congratulations");
    world->step(kFrame);
    auto& videos = world->service<fl::VideoService>();
    auto* headless = dynamic_cast<fl::HeadlessVideoService*>(&videos);
    ASSERT_NE(headless, nullptr);
    fl::GameObject* menu = world->findPath("CongratsCanvas/Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->activeInHierarchy());
    EXPECT_EQ(headless->countPlays("video/congrats_start.webm"), 1);
    EXPECT_EQ(headless->countPlays("video/congrats_loop.webm"), 0);

    auto count = [&] {
        int n = 0;
        for (const std::string& line : log.lines()) n += line == "loop point reached" ? 1 : 0;
        return n;
    };
    while (count() == 0 && world->time().time < 5.0) world->step(kFrame);
    EXPECT_GE(world->time().time, 3.0);
    EXPECT_TRUE(menu->activeInHierarchy());
    EXPECT_FALSE(world->findAny("ClosingVideo")->activeSelf());
    fl::VideoPlayer* loop = world->find("LoopVideo")->getComponent<fl::VideoPlayer>();
    EXPECT_TRUE(loop->isPlaying());

    // The loop wraps several times; the switch is not made again.
    for (int i = 0; i < 8 * 60; ++i) world->step(kFrame);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_TRUE(menu->activeInHierarchy());
    EXPECT_EQ(headless->countPlays("video/congrats_loop.webm"), 1);
    EXPECT_EQ(world->errorCount(), 0);
}

TEST_F(CongratsVideoTest, MissingClosingVideoShowsTheMenuAtOnce) {
    fltest::TempContent broken;
    broken.scene("Closing", R"({"objects": [
        {"name": "Congrats", "components": [{"type": "CongratsVideo", "fields": {"menu": "Menu"}}]},
        {"name": "Menu", "active": false}]})");
    fl::LogCapture log(true);
    open("Closing", broken.content());
    world->step(kFrame);
    EXPECT_TRUE(world->find("Menu") != nullptr);
    EXPECT_TRUE(log.contains("startVideoObj"));
    EXPECT_GE(world->errorCount(), 1);
}

class BGScalerTest : public ::testing::Test {
protected:
    BGScaler& open(int scalingType, int width = 200, int height = 100, float canvasScale = 1.0f) {
        content.scene("Back", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas", "fields": {"scaleFactor": )" +
                                  std::to_string(canvasScale) + R"(}}], "children": [
            {"name": "Background", "components": [{"type": "RectTransform"}, {"type": "Image"},
                {"type": "BGScaler", "fields": {"OriginalWidth": )" + std::to_string(width) +
                                    R"(, "OriginalHeight": )" + std::to_string(height) +
                                    R"(, "ScalingType": )" + std::to_string(scalingType) + "}}]}]}]}");
        world = std::make_unique<fl::World>(content.content());
        EXPECT_TRUE(world->loadSceneNow("Back")) << world->lastLoadError();
        world->inputFeed().setScreenSize({900.0f, 300.0f});
        return *world->find("Background")->getComponent<BGScaler>();
    }
    fl::Vec2 size() const { return world->find("Background")->getComponent<fl::RectTransform>()->sizeDelta(); }

    fltest::TempContent content;
    std::unique_ptr<fl::World> world;
};

TEST_F(BGScalerTest, FillsByHeightOrWidthAtTheDesignedRatio) {
    struct Case {
        FillType type;
        fl::Vec2 size;
    };
    // The RectTransform's own default size is 100 x 100.
    for (const Case c : {Case{FillType::FillbyHeight, {600.0f, 300.0f}}, Case{FillType::FillbyWidth, {900.0f, 450.0f}},
                         Case{FillType::Constrain, {100.0f, 100.0f}}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        BGScaler& bg = open(static_cast<int>(c.type));
        world->step(kFrame);
        EXPECT_EQ(size(), c.size);
        EXPECT_EQ(bg.PRD_X, 900.0f);
        EXPECT_EQ(bg.PRD_Y, 300.0f);
        EXPECT_EQ(world->errorCount(), 0);
    }
}

TEST_F(BGScalerTest, RefitsOnlyWhenTheCanvasChangesSize) {
    open(static_cast<int>(FillType::FillbyHeight));
    world->step(kFrame);
    auto* rect = world->find("Background")->getComponent<fl::RectTransform>();
    rect->setSizeDelta({1.0f, 1.0f});
    world->step(kFrame);
    EXPECT_EQ(size(), fl::Vec2(1.0f, 1.0f));
    world->inputFeed().setScreenSize({1280.0f, 720.0f});
    world->step(kFrame);
    EXPECT_EQ(size(), fl::Vec2(1440.0f, 720.0f));
}

TEST_F(BGScalerTest, ScaledCanvasGetsTheSameScreenSize) {
    // Two screen pixels per canvas unit: the picture still covers 600 x 300 pixels.
    open(static_cast<int>(FillType::FillbyHeight), 200, 100, 2.0f);
    world->step(kFrame);
    EXPECT_EQ(size(), fl::Vec2(300.0f, 150.0f));
    EXPECT_EQ(world->find("Background")->getComponent<fl::RectTransform>()->rect().size(), fl::Vec2(600.0f, 300.0f));
}

TEST_F(BGScalerTest, ZeroDesignedSideIsReportedOnceAndLeavesTheSize) {
    fl::LogCapture log(true);
    open(static_cast<int>(FillType::FillbyHeight), 200, 0);
    for (int i = 0; i < 3; ++i) {
        world->inputFeed().setScreenSize({900.0f + static_cast<float>(i), 300.0f});
        world->step(kFrame);
    }
    EXPECT_EQ(size(), fl::Vec2(100.0f, 100.0f));
    EXPECT_EQ(world->errorCount(), 1);
    EXPECT_TRUE(log.contains("OriginalHeight"));
}

} // namespace
