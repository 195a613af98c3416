// Navigation buttons that can sit in any scene: each way out clicks and goes through the loading screen,
// exit asks the application to quit, and the play button here changes nothing.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/BasicNavigation.h"
#include "platform/Engine.h"
#include "progression/SceneChange.h"
#include "support/HeardSounds.h"
#include "support/TestContent.h"

namespace {

// Simulated pointer clicks on a scene written as text drive a BasicNavigation component, and the
// tests compare the requested scene, the active scene, the sounds and the quit flag with what each
// button should cause. The fixture's open() builds and loads that scene and must run before
// press(), which looks a button up by its operation name. The requested target is kept per world
// in progression::sceneToLoad, so it is emptied before and after each test.
constexpr float kFrame = 1.0f / 60.0f;
using Sounds = std::vector<std::string>;

// Each name is used twice: as the button's object name, which press() looks up, and as the method
// named in onClickCalls.
const char* const kOperations[] = {"OpenMainMenu", "OpenBombRange", "OpenTraining", "OpenGallery",
                                   "ShowSplashScreen", "ExitGame", "PlayButtonPressed"};

class BasicNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        progression::sceneToLoad(world).clear();
        content.copyGame({"prefabs", "audio"});
        content.scene("LoadingScreen", R"({"objects": [{"name": "Overlay"}]})");
    }
    void TearDown() override { progression::sceneToLoad(world).clear(); }

    // A screen with one button per operation, all on one canvas, and the audio manager when wanted.
    void open(bool withAudio = true) {
        std::string buttons;
        // Rows are 80 apart and 60 high, leaving a gap of 20, so the seven buttons run from 300
        // down to -180 without overlapping.
        float y = 300.0f;
        for (const char* op : kOperations) {
            buttons += std::string(buttons.empty() ? "" : ",") + R"({"name": ")" + op + R"(", "components": [
                {"type": "RectTransform", "fields": {"anchoredPosition": [0, )" + std::to_string(y) + R"(, 0], "sizeDelta": [200, 60, 0]}},
                {"type": "Button", "fields": {"onClickTargets": ["Nav"], "onClickCalls": ["BasicNavigation.)" + op + R"("]}}]})";
            y -= 80.0f;
        }
        // The prefab text carries its own trailing comma, so the object list stays valid JSON when
        // it is left out.
        content.scene("Screen", std::string(R"({"objects": [)") + (withAudio ? R"({"prefab": "AudioManager"},)" : "") +
                                    R"({"name": "Nav", "components": [{"type": "Canvas"}, {"type": "BasicNavigation"}],
                                     "children": [)" + buttons + "]}]}");
        ASSERT_TRUE(world.loadSceneNow("Screen")) << world.lastLoadError();
        world.step(kFrame);
        heard.mark();
    }
    // A failed ASSERT here ends press() but not the calling test. Press and release each get their
    // own frame.
    void press(const std::string& operation) {
        const auto point = world.service<fl::UIEvents>().buttonPoint(operation);
        ASSERT_TRUE(point.has_value()) << "no reachable button for " << operation;
        world.inputFeed().pointerPress(*point);
        world.step(kFrame);
        world.inputFeed().pointerRelease(*point);
        world.step(kFrame);
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    // Members are built in this order: the world needs the content, and the sound listener needs
    // the world.
    fl::World world{content.content()};
    fltest::HeardSounds heard{world};
};

TEST_F(BasicNavigationTest, EachWayOutClicksAndGoesThroughTheLoadingScreen) {
    struct Case { const char* op; const char* scene; };
    const Case cases[] = {{"OpenMainMenu", "MainMenu"}, {"OpenBombRange", "BombRange"}, {"OpenTraining", "Training"},
                          {"OpenGallery", "BombGallery"}, {"ShowSplashScreen", "SplashScreen"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        progression::sceneToLoad(world).clear();
        open();
        press(c.op);
        EXPECT_EQ(progression::sceneToLoad(world), c.scene);
        EXPECT_EQ(world.activeScene(), "LoadingScreen");
        EXPECT_EQ(heard.take(), Sounds{"general_select"});
    }
}

TEST_F(BasicNavigationTest, ExitClicksAndQuitsAndPlayChangesNothing) {
    open();
    world.prefs().setInt("currentLevel", 4);
    press("PlayButtonPressed");
    EXPECT_TRUE(progression::sceneToLoad(world).empty());
    EXPECT_EQ(world.activeScene(), "Screen");
    EXPECT_TRUE(heard.take().empty());
    // A press that stored another key would make this four.
    EXPECT_EQ(world.prefs().values().size(), 3u) << "the manager's two volumes and the key set here";
    EXPECT_FALSE(world.app().quitRequested);

    press("ExitGame");
    EXPECT_TRUE(world.app().quitRequested);
    EXPECT_EQ(heard.take(), Sounds{"general_select"});
}

TEST_F(BasicNavigationTest, WithoutAnAudioManagerTheButtonsAreSilent) {
    open(false);
    EXPECT_FALSE(world.find("Nav")->getComponent<BasicNavigation>()->audioManager);
    press("OpenGallery");
    EXPECT_EQ(progression::sceneToLoad(world), "BombGallery");
    EXPECT_EQ(heard.device().countPlays(), 0);
    // A missing manager must be tolerated without logging an error, while navigation still works.
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
