// The bomb gallery on the game's own "BombGallery" scene and models: which bombs the stored progress
// opens, the camera's glide and the lock it holds, one model at a time, replaying a level, sharing the
// bomb on show, and stands or models that are missing.

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/SelectorScript.h"
#include "level/BombFraming.h"
#include "platform/Engine.h"
#include "progression/SceneChange.h"
#include "platform/headless/FakeShareService.h"
#include "support/HeardSounds.h"
#include "support/TestContent.h"
#include "support/WindowShapes.h"

namespace {

// At this step the gallery's 0.3 second glide takes about 18 frames.
constexpr float kFrame = 1.0f / 60.0f;
// The level number is appended to this, so level 7 is the resource "Prefabs/Bomb Gallery
// Prefabs/level7".
constexpr const char* kModelPath = "Prefabs/Bomb Gallery Prefabs/level";

// Reads the shipped content in place and keeps only the preference file in a temporary folder.
// open() can be called repeatedly within a test: each call replaces the store, the world and the
// sound listener, then leaves the gallery started with bomb 1 on show.
class SelectorScriptTest : public ::testing::Test {
protected:

    // The game's gallery with a real preference file; `lastUnlocked` empty leaves the key absent.
    void open(std::optional<int> lastUnlocked) {
        // One world at a time: a second live one would find the first one's audio manager.
        heard.reset();
        // The listener was built on the world and the world holds a plain pointer to the store, so
        // they are released in that order: listener, world, store.
        world.reset();
        prefs.reset();
        std::filesystem::remove(prefsFile());
        // A short-lived store writes the key to the file, so the gallery's own store, opened next,
        // finds it there as a real launch would.
        if (lastUnlocked) fl::Preferences(prefsFile()).setInt("lastUnlockedLevel", *lastUnlocked);
        prefs = std::make_unique<fl::Preferences>(prefsFile());
        world = std::make_unique<fl::World>(fl::Content(FUSELAB_CONTENT_DIR), prefs.get());
        // Attached before the scene loads. The mark at the end of open() then drops any sound made
        // while starting.
        heard = std::make_unique<fltest::HeardSounds>(*world);
        ASSERT_TRUE(world->loadSceneNow("BombGallery")) << world->lastLoadError();
        world->step(kFrame);
        selector = world->find("Gallery")->getComponent<SelectorScript>();
        ASSERT_NE(selector, nullptr);
        heard->mark();
    }
    std::filesystem::path prefsFile() const { return temp.root() / "prefs.json"; }

    void frames(int n) {
        for (int i = 0; i < n; ++i) world->step(kFrame);
    }
    // Frames until the glide is over (it lasts `transitionTime`).
    void settle() {
        // Stops after 120 frames, two seconds against a glide of 0.3, so a lock that is never
        // released fails the test and does not hang it.
        for (int i = 0; i < 120 && selector->transitionInProgress; ++i) world->step(kFrame);
        ASSERT_FALSE(selector->transitionInProgress);
    }
    // A player's tap on the gallery button bound to `operation`, through the pointer path.
    void press(const std::string& operation) {
        // No point is returned when the button cannot be reached, and the test then fails here
        // with the operation's name.
        const auto point = world->service<fl::UIEvents>().buttonPoint(operation, std::nullopt);
        ASSERT_TRUE(point.has_value()) << "no reachable button for " << operation;
        // The click happens on the release, so when press() returns the operation has run and a
        // glide it started is still going.
        world->inputFeed().pointerPress(*point);
        world->step(kFrame);
        world->inputFeed().pointerRelease(*point);
        world->step(kFrame);
    }
    // A quick horizontal stroke across the middle of the screen; `left` moves the pointer leftwards.
    void swipe(bool left) {
        const fl::Vec2 screen = world->input().screenSize();
        // The stroke covers half the screen width at mid height. With the press, six moves and the
        // release it takes eight frames, about 0.13 seconds.
        const fl::Vec2 a(left ? screen.x * 0.75f : screen.x * 0.25f, screen.y * 0.5f);
        const fl::Vec2 b(left ? screen.x * 0.25f : screen.x * 0.75f, screen.y * 0.5f);
        world->inputFeed().pointerPress(a);
        world->step(kFrame);
        for (int i = 1; i <= 6; ++i) {
            world->inputFeed().pointerMove(a + (b - a) * (static_cast<float>(i) / 6.0f));
            world->step(kFrame);
        }
        world->inputFeed().pointerRelease(b);
        world->step(kFrame);
    }
    fl::Transform& camera() { return fl::Camera::main(*world)->transform(); }
    // The script counts from 0, while the stands, the models and the stored levels count from 1.
    int bombNumber() const { return selector->selectedIndex + 1; }
    // Every gallery model in the scene, by name.
    std::vector<std::string> models() const {
        // Matches objects whose name starts with "level" under a parent whose name starts with
        // "Bomb", and lists them as stand and model. An old model left on its stand would show up
        // as an extra entry.
        std::vector<std::string> names;
        world->visit([&](fl::GameObject& o) {
            if (o.name().rfind("level", 0) == 0 && o.parent() && o.parent()->name().rfind("Bomb", 0) == 0)
                names.push_back(o.parent()->name() + "/" + o.name());
            return true;
        });
        return names;
    }

    fl::LogCapture log{true};
    fltest::TempContent temp;
    // Declared in the order they depend on each other, so at the end the listener goes first, then
    // the world, then the store.
    std::unique_ptr<fl::Preferences> prefs;
    std::unique_ptr<fl::World> world;
    std::unique_ptr<fltest::HeardSounds> heard;
    SelectorScript* selector = nullptr;
};

TEST_F(SelectorScriptTest, ShowsBombOneOnItsStandFromTheStart) {
    open(4);
    EXPECT_EQ(selector->LevelProgress, 4);
    EXPECT_EQ(selector->selectedIndex, 0);
    EXPECT_EQ(models(), (std::vector<std::string>{"Bomb1/level1"}));
    EXPECT_EQ(selector->activeBomb.get(), world->findPath("Stands/Bomb1/level1"));
    EXPECT_EQ(selector->audioManager.get(), AudioManager::Instance());
    EXPECT_EQ(world->errorCount(), 0);
}

TEST_F(SelectorScriptTest, FreshStoreGetsLevelOneWrittenAndShowsOnlyBombOne) {
    open(std::nullopt);
    EXPECT_EQ(selector->LevelProgress, 1);
    // The first check asks the running store and the next one reads the file through a new store.
    EXPECT_TRUE(prefs->hasKey("lastUnlockedLevel"));
    EXPECT_EQ(fl::Preferences(prefsFile()).getInt("lastUnlockedLevel"), 1) << "written to the file, not only in memory";
    // With only level 1 open there is nowhere to go, so no glide starts and settle() returns at
    // once.
    press("Next");
    settle();
    EXPECT_EQ(bombNumber(), 1);
}

TEST_F(SelectorScriptTest, BrowsingStopsAtTheFirstAndTheLastOpenBomb) {
    // Pairs the stored level with the number of the last bomb that browsing can reach.
    struct Case {
        int lastUnlocked;
        int lastShown;
    };
    // 25 only a hand-edited store holds: there is no bomb beyond the last level to show.
    const Case cases[] = {{1, 1}, {2, 2}, {5, 5}, {20, 20}, {25, 20}, {0, 1}, {-3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("lastUnlockedLevel " + std::to_string(c.lastUnlocked));
        open(c.lastUnlocked);
        selector->Previous();
        settle();
        EXPECT_EQ(bombNumber(), 1) << "Previous at bomb 1";
        // From bomb 1 to bomb 20 takes 19 steps, so 24 run past the end in every case and test the
        // stop itself.
        for (int i = 0; i < 24; ++i) {
            selector->Next();
            // Each glide has to finish first, because a step asked for during one is ignored.
            settle();
        }
        EXPECT_EQ(bombNumber(), c.lastShown);
        EXPECT_EQ(models(), (std::vector<std::string>{"Bomb" + std::to_string(c.lastShown) + "/level" +
                                                      std::to_string(c.lastShown)}));
        // Stands are 150 units apart and bomb 1 is at 0, so bomb 5 puts the camera at 600.
        EXPECT_FLOAT_EQ(camera().localPosition().x, 150.0f * static_cast<float>(c.lastShown - 1));
        for (int i = 0; i < 24; ++i) {
            selector->Previous();
            settle();
        }
        EXPECT_EQ(bombNumber(), 1);
        EXPECT_FLOAT_EQ(camera().localPosition().x, 0.0f);
        EXPECT_EQ(world->errorCount(), 0);
    }
}

TEST_F(SelectorScriptTest, LevelProgressIsReadOnceWhenTheGalleryStarts) {
    open(2);
    // Raised behind the running gallery's back. Four steps would reach bomb 5 if the key were read
    // again, but browsing still ends at bomb 2.
    prefs->setInt("lastUnlockedLevel", 9);
    for (int i = 0; i < 4; ++i) {
        selector->Next();
        settle();
    }
    EXPECT_EQ(bombNumber(), 2);
}

TEST_F(SelectorScriptTest, NextGlidesTheCameraOneStandWithTheNewModelAlreadyShown) {
    open(3);
    const fl::Vec3 start = camera().localPosition();
    press("Next");
    // The button's click landed on the release frame: the glide is under way.
    ASSERT_TRUE(selector->transitionInProgress);
    // The index and the model change as soon as the step begins, so the new bomb is in place
    // before the camera gets there.
    EXPECT_EQ(bombNumber(), 2);
    EXPECT_EQ(models(), (std::vector<std::string>{"Bomb2/level2"}));
    EXPECT_FLOAT_EQ(world->find("Bomb2")->transform().localPosition().x, 150.0f);

    // Its first step ran inside the click, at the start of the way.
    float lastX = camera().localPosition().x;
    // Compared exactly: the first step of the glide is at time zero and does not move the camera.
    EXPECT_EQ(lastX, start.x);
    // Starts at 1 for the step that already ran inside the click, otherwise the total would come
    // out one short.
    int glideFrames = 1;
    int midway = 0;
    while (selector->transitionInProgress && glideFrames < 120) {
        world->step(kFrame);
        ++glideFrames;
        const fl::Vec3 p = camera().localPosition();
        EXPECT_GE(p.x, lastX) << "the glide never goes back";
        // Counts only frames strictly between the two stands, so a jump from one to the other
        // would leave this at 0.
        if (p.x > start.x && p.x < start.x + 150.0f) ++midway;
        EXPECT_FLOAT_EQ(p.y, start.y);
        EXPECT_FLOAT_EQ(p.z, start.z);
        lastX = p.x;
    }
    EXPECT_FALSE(selector->transitionInProgress);
    EXPECT_GT(midway, 10) << "a glide, not a jump";
    // 0.3 s at 60 frames a second, give or take the frame it started in.
    EXPECT_NEAR(glideFrames, 18, 2);
    // Exact again, so rounding in the glide cannot pile up over many steps and shift the camera
    // off its stands.
    EXPECT_EQ(camera().localPosition(), start + fl::Vec3(150.0f, 0.0f, 0.0f)) << "lands exactly on the stand";

    press("Previous");
    settle();
    EXPECT_EQ(bombNumber(), 1);
    EXPECT_EQ(camera().localPosition(), start);
    EXPECT_EQ(models(), (std::vector<std::string>{"Bomb1/level1"}));
}

TEST_F(SelectorScriptTest, StepsWaitForTheGlide) {
    open(10);
    selector->Next();
    ASSERT_TRUE(selector->transitionInProgress);
    // Both calls fall within the running glide. They are dropped and not queued, so the bomb is
    // still number 2 after them.
    selector->Next();
    selector->Previous();
    EXPECT_EQ(bombNumber(), 2);
    settle();
    // Two swipes inside 0.3 s: the second lands while the first glide runs.
    swipe(true);
    swipe(true);
    settle();
    EXPECT_EQ(bombNumber(), 3);
    // Moving the pointer to the right goes back one bomb, from 3 to 2, as leftwards goes forward.
    swipe(false);
    settle();
    EXPECT_EQ(bombNumber(), 2);
    EXPECT_EQ(models(), (std::vector<std::string>{"Bomb2/level2"}));
}

TEST_F(SelectorScriptTest, AZeroGlideLandsAtOnce) {
    open(3);
    selector->transitionTime = 0.0f;
    selector->Next();
    // No frame is run after Next(), so the call itself moves the camera and frees the lock.
    EXPECT_FALSE(selector->transitionInProgress);
    EXPECT_FLOAT_EQ(camera().localPosition().x, 150.0f);
}

TEST_F(SelectorScriptTest, OnlyOneModelExistsAndUnusedTemplatesAreReleased) {
    open(20);
    auto& resources = world->service<fl::Resources>();
    for (int n = 2; n <= 20; ++n) {
        selector->Next();
        // Checked before settling: the previous model is gone by the time Next() returns, not only
        // when the camera arrives.
        EXPECT_EQ(models().size(), 1u);
        EXPECT_EQ(resources.cachedCount(), 1u) << "only the template of the model on show";
        settle();
    }
    const fl::GameObject* model = selector->activeBomb.get();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name(), "level20");
    EXPECT_EQ(model->parent(), world->find("Bomb20"));
    selector->DestroyActiveBomb();
    EXPECT_FALSE(selector->activeBomb);
    EXPECT_TRUE(models().empty());
    // Removing the last model also releases its template, which brings the cache from 1 to 0.
    EXPECT_EQ(resources.cachedCount(), 0u);
    // The gallery keeps updating with no bomb to turn, and this must not raise an error.
    frames(2);
    EXPECT_EQ(world->errorCount(), 0);
}

TEST_F(SelectorScriptTest, TheModelTurnsAboutItsUpAxis) {
    open(1);
    fl::GameObject* model = selector->activeBomb.get();
    ASSERT_NE(model, nullptr);
    const fl::Vec3 position = model->transform().localPosition();
    frames(60);
    // 20 degrees a second for a second, about the model's own up axis.
    const fl::Vec3 facing = model->transform().localRotation() * fl::Vec3(0.0f, 0.0f, 1.0f);
    // Turning the forward axis by 20 degrees gives (sin 20, 0, cos 20), so atan2 of x and z
    // returns the 20. One frame turns the model by a third of a degree, so the tolerance allows
    // for about one frame.
    EXPECT_NEAR(glm::degrees(std::atan2(facing.x, facing.z)), 20.0f, 0.5f);
    // Any tilt of the axis would lift the forward direction out of the horizontal plane.
    EXPECT_NEAR(facing.y, 0.0f, 1e-5f);
    EXPECT_EQ(model->transform().localPosition(), position);
}

TEST_F(SelectorScriptTest, StepsClickWhenTheAudioManagerIsThere) {
    open(3);
    press("Next");
    settle();
    press("Previous");
    settle();
    press("Previous");  // at bomb 1: no step, no click
    EXPECT_EQ(heard->take(), (std::vector<std::string>{"general_select", "general_select"}));
}

TEST_F(SelectorScriptTest, ReplayWritesTheLevelAndGoesThroughTheLoadingScreen) {
    open(5);
    // Set to something other than the expected 3, so the check after the press proves that replay
    // wrote the level.
    prefs->setInt("currentLevel", 1);
    for (int i = 0; i < 2; ++i) {
        selector->Next();
        settle();
    }
    log.clear();
    press("replayLevel");
    EXPECT_EQ(prefs->getInt("currentLevel"), 3);
    EXPECT_EQ(fl::Preferences(prefsFile()).getInt("currentLevel"), 3);
    EXPECT_TRUE(log.contains("Starting level: 3"));
    // Two steps from bomb 1 show bomb 3, and its number picks both the stored level and the scene.
    EXPECT_EQ(progression::sceneToLoad(*world), "Level_3");
    EXPECT_EQ(world->activeScene(), "LoadingScreen");
    // The shipped loading screen really moves on to the level. The loop allows it three seconds
    // and ends early once the level is there.
    for (int i = 0; i < 180 && world->activeScene() != "Level_3"; ++i) world->step(kFrame);
    EXPECT_EQ(world->activeScene(), "Level_3");
    EXPECT_EQ(world->errorCount(), 0);
}

TEST_F(SelectorScriptTest, ShareSendsTheShownBombsLinkAndLogsEachOutcome) {
    open(5);
    for (int i = 0; i < 2; ++i) {
        selector->Next();
        settle();
    }
    auto& share = dynamic_cast<fl::FakeShareService&>(world->service<fl::ShareService>());
    const std::string link = world->service<fl::Settings>().get("shareBaseUrl") + "index.php/bombshare3";
    // Without a base in the settings the link would be just the bare path, and the comparisons
    // below would prove little.
    ASSERT_NE(link, "index.php/bombshare3");

    // An answer to hand back and the line it should leave in the log. An error text counts as a
    // failure even when the flag is not set.
    struct Case {
        fl::ShareResult result;
        const char* line;
    };
    const Case cases[] = {
        {{false, "", ""}, "ShareLink success!"},
        {{false, "", "post_7"}, "post_7"},
        {{true, "", ""}, "ShareLink Error: "},
        {{false, "no network", ""}, "ShareLink Error: no network"},
    };
    size_t requests = share.requests().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        share.queueResult(c.result);
        log.clear();
        press("ShareOnFacebook");
        // The counter goes up by one per case, so a press that sent nothing or sent twice would
        // fail here.
        ASSERT_EQ(share.requests().size(), ++requests);
        const fl::ShareRequest& sent = share.requests().back().request;
        EXPECT_EQ(sent.contentUrl, link);
        EXPECT_EQ(sent.title, "");
        EXPECT_EQ(sent.description, "");
        EXPECT_FALSE(sent.pictureUrl.has_value());
        // The whole log is compared, so the order counts as well: first the link being shared,
        // then the outcome.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Sharing link:" + link, c.line}));
    }
    EXPECT_EQ(selector->getLinkForLevel(), link);
}

TEST_F(SelectorScriptTest, ShareAnsweredAfterTheGalleryIsGoneStillLogs) {
    open(1);
    auto& share = dynamic_cast<fl::FakeShareService&>(world->service<fl::ShareService>());
    share.holdResults(true);
    selector->ShareOnFacebook();
    // The script that asked is destroyed while its request is still open, so logging the answer
    // must not need it.
    world->destroy(world->find("Gallery"));
    // Drops the line written when the request was sent, so only the late answer remains to
    // compare.
    log.clear();
    EXPECT_EQ(share.deliverPending(), 1u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ShareLink success!"}));
}

TEST_F(SelectorScriptTest, EveryLevelHasAModelThatBuildsCleanly) {
    open(1);
    // A stand of the test's own, so the models are built directly from their resources without the
    // gallery's browsing.
    fl::GameObject* stand = world->createObject("Probe");
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        fl::GameObject* model = fl::Resources::instantiate(*world, kModelPath + std::to_string(n), stand);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->name(), "level" + std::to_string(n));
        EXPECT_GT(model->childCount(), 0u);
        // One frame lets the model's components run, so an error they raise counts as well as one
        // from building. The model is then removed before the next is made.
        world->step(kFrame);
        world->destroy(model);
    }
    EXPECT_EQ(world->errorCount(), 0);
}

// Every bomb, as it turns on its stand, stays whole on the screen and clear of the gallery's buttons in
// every window shape the game is laid out for, the largest bombs and a phone held upright included.
TEST_F(SelectorScriptTest, EveryBombTurnsInsideTheViewOnEveryScreen) {
    for (const fltest::WindowShape& shape : fltest::kWindowShapes) {
        SCOPED_TRACE(shape.name);
        // A new world for each shape, so browsing starts at bomb 1 again, with all twenty open.
        open(20);
        world->inputFeed().setScreenSize(shape.size);
        // Gives the layout and the camera time to follow the new screen size before the button
        // rectangles are read.
        frames(2);
        std::vector<fl::UIItem> items;
        fl::collectUI(*world, items);
        std::vector<fl::Rect> buttons;
        for (const fl::UIItem& item : items)
            if (item.object->getComponent<fl::Button>())
                buttons.push_back(item.object->getComponent<fl::RectTransform>()->rect());
        // With no buttons found the overlap check would pass without testing anything.
        ASSERT_FALSE(buttons.empty());
        const fl::Camera* cam = fl::Camera::main(*world);
        for (int n = 1; n <= 20; ++n) {
            SCOPED_TRACE(n);
            // The first bomb is already on show after open(), so stepping starts with the second.
            if (n > 1) {
                selector->Next();
                settle();
            }
            fl::GameObject* model = selector->activeBomb.get();
            ASSERT_NE(model, nullptr);
            for (float yaw : {0.0f, 40.0f, 90.0f, 140.0f, 200.0f, 320.0f}) {
                // The angle is set directly and no frame is run before measuring, so the model's
                // own turning does not change it.
                model->transform().setLocalRotation(glm::angleAxis(glm::radians(yaw), fl::Vec3(0.0f, 1.0f, 0.0f)));
                // An inside-out box: the first corner replaces all four limits and later corners
                // only widen it.
                float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
                for (const fl::Vec3& p : BombFraming::partCorners(*model)) {
                    const fl::Vec3 q = cam->worldToScreenPoint(p);
                    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
                }
                const std::string at = fmt::format("turned {} degrees: ({}, {}) to ({}, {})", yaw, x0, y0, x1, y1);
                EXPECT_TRUE(x0 >= 0.0f && y0 >= 0.0f && x1 <= shape.size.x && y1 <= shape.size.y) << at;
                // Two rectangles overlap when they do so on both axes. The comparisons are strict,
                // so a bomb that only touches a button's edge passes.
                for (const fl::Rect& b : buttons)
                    EXPECT_FALSE(x0 < b.x + b.width && b.x < x1 && y0 < b.y + b.height && b.y < y1)
                        << at << " under a button at (" << b.x << ", " << b.y << ")";
            }
        }
    }
}

// A gallery whose designer left out a stand and a model: the camera still moves on, the gap is named.
TEST(SelectorScriptGapsTest, MissingStandOrModelIsReportedAndBrowsingGoesOn) {
    fl::LogCapture log{true};
    fltest::TempContent content;
    content.file("resources/Prefabs/Bomb Gallery Prefabs/level1.json", R"({"root": {"name": "level1"}})");
    content.file("resources/Prefabs/Bomb Gallery Prefabs/level3.json", R"({"root": {"name": "level3"}})");
    // Bomb 2 has a stand but no model, bomb 3 a model but no stand. Stands are 10 units apart
    // here.
    content.scene("Gallery", R"({"objects": [
        {"name": "Cam", "components": [{"type": "Camera", "fields": {"isMain": true}}]},
        {"name": "Bomb1"}, {"name": "Bomb2"},
        {"name": "Gallery", "components": [{"type": "SelectorScript", "fields": {"offset": 10}}]}]})");
    fl::World world{content.content()};
    // Set before the scene loads, because the gallery reads its progress only once, when it
    // starts.
    world.prefs().setInt("lastUnlockedLevel", 3);
    ASSERT_TRUE(world.loadSceneNow("Gallery")) << world.lastLoadError();
    world.step(kFrame);
    auto* selector = world.find("Gallery")->getComponent<SelectorScript>();
    ASSERT_NE(selector->activeBomb.get(), nullptr);

    // A bomb number and the report expected on reaching it.
    struct Case {
        int bomb;
        const char* error;
    };
    const Case cases[] = {{2, "no resource \"Prefabs/Bomb Gallery Prefabs/level2\""}, {3, "no stand \"Bomb3\""}};
    // Counted from here on, so each gap has to add exactly one error to whatever was there before.
    int errors = world.errorCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bomb);
        log.clear();
        selector->Next();
        for (int i = 0; i < 60 && selector->transitionInProgress; ++i) world.step(kFrame);
        EXPECT_EQ(selector->selectedIndex + 1, c.bomb);
        EXPECT_FALSE(selector->activeBomb);
        EXPECT_EQ(world.errorCount(), ++errors);
        EXPECT_TRUE(log.contains(c.error));
        // The camera still travels to where the stand would be: 10 for bomb 2 and 20 for bomb 3.
        EXPECT_FLOAT_EQ(fl::Camera::main(world)->transform().localPosition().x, 10.0f * static_cast<float>(c.bomb - 1));
    }
    // A camera that goes away mid-glide does not leave the gallery locked.
    selector->Previous();
    ASSERT_TRUE(selector->transitionInProgress);
    world.destroy(world.find("Cam"));
    // One frame is enough for the script to notice that the camera is gone and give up the glide.
    world.step(kFrame);
    EXPECT_FALSE(selector->transitionInProgress);
    // The step back from bomb 3 stays in effect although its glide never finished, so index 1
    // means bomb 2.
    EXPECT_EQ(selector->selectedIndex, 1);
}

} // namespace
