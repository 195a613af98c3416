// The loading screen on the game's own "LoadingScreen" scene: the fades and waits before the target takes
// over, the held background load, the real-time fades, the last target winning, a slow activation, and
// targets that cannot be loaded.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/LoadingScreenManager.h"
#include "platform/Engine.h"
#include "progression/SceneChange.h"
#include "platform/headless/HeadlessVideoService.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// What the loading screen looked like at the end of each frame, taken after the routines and before the
// frame's scene change, so the last sample in the loading scene is the moment the target took over.
struct Sample {
    long long frame = 0;
    double time = 0.0;
    std::string scene;
    float overlayAlpha = -1.0f;  // -1: no loading screen
    bool loading = false;        // the background load has begun
    float progress = 0.0f;
    bool allowed = false;
};

// Kept across loads; also plays a target that is slow to take over, by holding activation back again
// the first `holdBack` times the loading screen allows it.
class LoadingProbe : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<LoadingProbe>& c) { c.field("holdBack", &LoadingProbe::holdBack); }
    int holdBack = 0;
    std::vector<Sample> samples;

    // The last sample taken while the loading scene was active.
    const Sample* lastInLoadingScreen() const {
        for (auto it = samples.rbegin(); it != samples.rend(); ++it)
            if (it->scene == "LoadingScreen") return &*it;
        return nullptr;
    }
    bool visited(const std::string& scene) const {
        for (const Sample& s : samples)
            if (s.scene == scene) return true;
        return false;
    }

protected:
    void lateUpdate() override {
        Sample s;
        s.frame = world().time().frameCount;
        s.time = world().time().time;
        s.scene = world().activeScene();
        if (auto* m = world().findComponent<LoadingScreenManager>()) {
            if (fl::Image* overlay = m->fadeOverlay.get()) s.overlayAlpha = overlay->fadeAlpha();
            if (fl::AsyncLoad* load = m->currentLoad()) {
                if (load->allowSceneActivation && holdBack > 0) {
                    --holdBack;
                    load->allowSceneActivation = false;
                    s.allowed = true;
                }
                s.loading = true;
                s.progress = load->progress();
                s.allowed = s.allowed || load->allowSceneActivation;
            }
        }
        samples.push_back(s);
    }
};
FL_REGISTER_COMPONENT(LoadingProbe);

// Asks for two targets in one frame, as two buttons pressed together would.
class TwoRequests : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<TwoRequests>& c) {
        c.field("first", &TwoRequests::first).field("second", &TwoRequests::second);
    }
    std::string first, second;

protected:
    void update() override {
        if (first.empty()) return;
        progression::loadScene(world(), first);
        progression::loadScene(world(), second);
        first.clear();
    }
};
FL_REGISTER_COMPONENT(TwoRequests);

std::string gameFile(const std::string& rel) {
    std::ifstream in(fs::path(FUSELAB_CONTENT_DIR) / rel, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        content.file("scenes/LoadingScreen.json", gameFile("scenes/LoadingScreen.json"));
        content.copyGame({"video"});
        content.scene("Here", R"({"objects": [{"name": "Probe", "keepAcrossLoads": true,
                                               "components": [{"type": "LoadingProbe"}]},
                                              {"name": "Start"}]})");
        content.scene("Target", R"({"objects": [{"name": "Arrived"}]})");
        content.scene("Other", R"({"objects": [{"name": "Elsewhere"}]})");
    }

    // A fresh world on the start scene, stepped at `fps`.
    void open(int fps = 60) {
        world.reset();
        world = std::make_unique<fl::World>(content.content());
        dt = 1.0f / static_cast<float>(fps);
        ASSERT_TRUE(world->loadSceneNow("Here")) << world->lastLoadError();
        probe = world->find("Probe")->getComponent<LoadingProbe>();
    }
    void frame() { world->step(dt); }
    // Runs frames until `scene` is active; false when it is not within `seconds` of real time.
    bool runUntil(const std::string& scene, double seconds = 5.0) {
        const double end = world->time().realtimeSinceStartup + seconds;
        while (world->activeScene() != scene) {
            if (world->time().realtimeSinceStartup >= end) return false;
            frame();
        }
        return true;
    }
    LoadingScreenManager* manager() const { return world->findComponent<LoadingScreenManager>(); }
    const Sample& firstSample() const { return probe->samples.at(0); }

    fl::LogCapture log{true};
    fltest::TempContent content;
    std::unique_ptr<fl::World> world;
    LoadingProbe* probe = nullptr;
    float dt = 1.0f / 60.0f;
};

TEST_F(LoadingScreenTest, TargetTakesOverOnlyAfterBothFadesAndThePauses) {
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(fps);
        open(fps);
        progression::loadScene(*world, "Target");
        EXPECT_EQ(world->activeScene(), "LoadingScreen");
        EXPECT_EQ(world->find("Start"), nullptr);
        frame();  // the loading screen's component starts
        LoadingScreenManager* m = manager();
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->video.get(), nullptr) << "taken from its own object";
        EXPECT_TRUE(m->video->isPlaying());
        EXPECT_TRUE(m->video->isLooping);
        EXPECT_EQ(world->app().backgroundLoadingPriority, fl::LoadingPriority::Low);
        EXPECT_TRUE(m->fadeOverlay.get() && m->fadeOverlay->gameObject().activeInHierarchy());

        ASSERT_TRUE(runUntil("Target"));
        EXPECT_NE(world->find("Arrived"), nullptr);
        EXPECT_EQ(world->find("LoadingScreen"), nullptr);
        ASSERT_NE(world->find("Probe"), nullptr) << "kept objects outlive both loads";
        EXPECT_EQ(world->errorCount(), 0);

        const Sample& started = firstSample();
        const Sample* last = probe->lastInLoadingScreen();
        ASSERT_NE(last, nullptr);
        // 0.25 of fade-in, a frame, 0.2 of pause, the load (read at the end of its frame), 0.1 after it,
        // 0.25 of fade-out; the target takes over at the end of the frame that allows it.
        const double shown = last->time - started.time;
        EXPECT_GE(shown, 0.8 + dt - 1e-6);
        EXPECT_LE(shown, 0.8 + 6.0 * dt + 1e-6) << "no dawdling beyond the rounding of each wait to frames";
        EXPECT_TRUE(last->allowed);
        EXPECT_EQ(last->overlayAlpha, 1.0f) << "the screen is covered when the target takes over";
    }
}

TEST_F(LoadingScreenTest, BackgroundLoadIsHeldAtNinetyPercentUntilTheFadeOutIsDone) {
    open();
    progression::loadScene(*world, "Target");
    ASSERT_TRUE(runUntil("Target"));

    bool reached = false, wasAllowed = false;
    double reachedAt = 0.0, previous = 0.0;
    for (const Sample& s : probe->samples) {
        // The load gets to 0.9 at the end of a frame: the frame before the first sample that sees it.
        const double before = std::exchange(previous, s.time);
        if (s.scene != "LoadingScreen" || !s.loading) continue;
        EXPECT_FALSE(wasAllowed) << "allowed once, and the target takes over in that frame";
        EXPECT_LE(s.progress, 0.9f);
        if (!reached) {
            EXPECT_EQ(s.overlayAlpha, 0.0f) << "the load begins once the fade-in is over";
        }
        if (s.progress >= 0.9f && !reached) {
            reached = true;
            reachedAt = before;
        }
        if (s.allowed) {
            wasAllowed = true;
            EXPECT_GE(s.time - reachedAt, 0.1 + 0.25 - 1e-6) << "waitOnLoadEnd, then the fade-out";
            EXPECT_EQ(s.overlayAlpha, 1.0f);
        }
    }
    EXPECT_TRUE(reached);
    EXPECT_TRUE(wasAllowed);
}

TEST_F(LoadingScreenTest, LastTargetGivenBeforeTheLoadingSceneStartsWins) {
    struct Case {
        const char* name;
        bool inFrame;
    };
    for (const Case c : {Case{"two calls between frames", false}, Case{"two calls in one frame", true}}) {
        SCOPED_TRACE(c.name);
        open();
        if (c.inFrame) {
            auto* requests = world->find("Start")->addComponent<TwoRequests>();
            requests->first = "Other";
            requests->second = "Target";
            frame();
        } else {
            progression::loadScene(*world, "Other");
            progression::loadScene(*world, "Target");
        }
        EXPECT_EQ(world->activeScene(), "LoadingScreen");
        EXPECT_EQ(progression::sceneToLoad(*world), "Target");
        ASSERT_TRUE(runUntil("Target"));
        EXPECT_FALSE(probe->visited("Other"));
        EXPECT_EQ(manager(), nullptr);
    }
}

TEST_F(LoadingScreenTest, FadesRunOnRealTimeAndCoverTheScreenWhateverTheTimeScale) {
    // Stopped game time freezes the routine's waits but not the fade.
    open();
    progression::loadScene(*world, "Target");
    world->time().timeScale = 0.0f;
    for (int i = 0; i < 20; ++i) frame();
    ASSERT_NE(manager(), nullptr);
    EXPECT_EQ(manager()->fadeOverlay->fadeAlpha(), 0.0f) << "faded in over 0.25 real seconds";
    EXPECT_EQ(manager()->currentLoad(), nullptr);
    EXPECT_EQ(world->activeScene(), "LoadingScreen");
    world->time().timeScale = 1.0f;
    EXPECT_TRUE(runUntil("Target"));

    // A fast or slow game clock changes the waits, never the cover at the moment the target takes over.
    for (float scale : {0.5f, 1.0f, 3.0f}) {
        SCOPED_TRACE(scale);
        open();
        world->time().timeScale = scale;
        progression::loadScene(*world, "Target");
        ASSERT_TRUE(runUntil("Target"));
        const Sample* last = probe->lastInLoadingScreen();
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(last->allowed);
        EXPECT_EQ(last->overlayAlpha, 1.0f);
    }
}

TEST_F(LoadingScreenTest, SlowTargetIsAllowedAgainAfterAnotherWaitAndFadeOut) {
    for (int holdBack : {1, 2}) {
        SCOPED_TRACE(holdBack);
        open();
        probe->holdBack = holdBack;
        progression::loadScene(*world, "Target");
        ASSERT_TRUE(runUntil("Target"));
        std::vector<double> allowedAt;
        for (const Sample& s : probe->samples)
            if (s.allowed && s.scene == "LoadingScreen") {
                allowedAt.push_back(s.time);
                EXPECT_EQ(s.overlayAlpha, 1.0f);
            }
        ASSERT_EQ(allowedAt.size(), static_cast<size_t>(holdBack + 1));
        for (size_t i = 1; i < allowedAt.size(); ++i)
            EXPECT_GE(allowedAt[i] - allowedAt[i - 1], 0.1 + 0.25 + 1.0 / 60.0 - 1e-6) << "a frame, waitOnLoadEnd, fadeDuration";
    }
}

TEST_F(LoadingScreenTest, TargetThatCannotBeLoadedFallsBackToTheMainMenuOrShowsWhy) {
    struct Case {
        const char* target;
        bool mainMenuExists;
        const char* endScene;
        std::vector<std::string> shown;  // lines of the error text; empty: it stays hidden
    };
    const Case cases[] = {
        {"Nowhere", true, "MainMenu", {}},
        {"Nowhere", false, "LoadingScreen", {"Cannot load scene \"Nowhere\": ", "Cannot load scene \"MainMenu\": "}},
        {"MainMenu", false, "LoadingScreen", {"Cannot load scene \"MainMenu\": "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.mainMenuExists ? " with" : " without") + " a main menu");
        std::error_code ec;
        fs::remove(content.root() / "scenes" / "MainMenu.json", ec);
        if (c.mainMenuExists) content.scene("MainMenu", R"({"objects": [{"name": "Menu"}]})");
        log.clear();
        open();
        progression::loadScene(*world, c.target);
        runUntil(c.endScene);
        for (int i = 0; i < 120; ++i) frame();
        EXPECT_EQ(world->activeScene(), c.endScene);
        EXPECT_TRUE(log.contains(std::string("Loading screen: Cannot load scene \"") + c.target + "\": "));
        EXPECT_TRUE(log.contains(std::string("no scene named \"") + c.target + "\""));

        fl::GameObject* error = world->findAny("Error");
        if (c.shown.empty()) {
            EXPECT_TRUE(log.contains("going to \"MainMenu\" instead"));
            EXPECT_NE(world->find("Menu"), nullptr);
            continue;
        }
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->activeInHierarchy());
        EXPECT_TRUE(log.contains("Loading screen: Cannot load scene \"MainMenu\": "));
        EXPECT_TRUE(log.contains("; staying on the loading screen"));
        std::vector<std::string> lines;
        std::istringstream text(error->getComponent<fl::Text>()->text());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), c.shown.size()) << error->getComponent<fl::Text>()->text();
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(c.shown[i], 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find("no scene named"), std::string::npos) << "the reason: " << lines[i];
        }
        EXPECT_EQ(manager()->fadeOverlay->fadeAlpha(), 0.0f) << "the error is not hidden under the overlay";
    }
}

TEST_F(LoadingScreenTest, OpenedWithoutATargetItDoesNothing) {
    open();
    ASSERT_TRUE(world->loadSceneNow("LoadingScreen"));
    for (int i = 0; i < 120; ++i) frame();
    LoadingScreenManager* m = manager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(world->activeScene(), "LoadingScreen");
    EXPECT_EQ(m->currentLoad(), nullptr);
    EXPECT_EQ(m->fadeOverlay->fadeAlpha(), 1.0f);
    EXPECT_EQ(world->app().backgroundLoadingPriority, fl::LoadingPriority::Normal);
    auto* videos = dynamic_cast<fl::HeadlessVideoService*>(world->findService<fl::VideoService>());
    EXPECT_TRUE(!videos || videos->countPlays() == 0);
    EXPECT_EQ(world->errorCount(), 0);
}

} // namespace
