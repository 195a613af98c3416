// The in-level menu on the level HUD template: tools and their panels, band toggles, the pause toggle,
// win and lose views, the ways out of the level, the bomb flags, the tool column layout and the share
// link. Buttons are pressed through the real pointer path where a player would press them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "level/InGameMenu.h"
#include "platform/Engine.h"
#include "progression/SceneChange.h"
#include "platform/headless/FakeShareService.h"
#include "support/HeardSounds.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

using Sounds = std::vector<std::string>;

class InGameMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        progression::sceneToLoad(world).clear();
        for (const char* prefab : {"LevelMenu", "AudioManager", "ShareNotice"})
            fs::copy_file(fs::path(FUSELAB_CONTENT_DIR) / "prefabs" / (std::string(prefab) + ".json"),
                          content.root() / "prefabs" / (std::string(prefab) + ".json"));
        // The HUD's own sprites and explosion video, which the template names; the manager's clips.
        content.copyGame({"ui", "video", "audio"});
        for (const char* sprite : {"fm_on", "fm_off", "wifi_on", "wifi_off", "lte_on", "lte_off"})
            content.file(std::string("sprites/") + sprite + ".png", "png");
        content.file("settings.json", R"({"shareBaseUrl": "https://share.test/"})");
        content.scene("LoadingScreen", R"({"objects": [{"name": "Overlay"}]})");
    }

    // A level scene: the controlled rig, four more bombs, the HUD template pointed at the rig, and the
    // game's audio manager when wanted (a later load's copy gives way to the one kept from the first).
    void load(int toolsMode = 0, bool withAudio = true, const std::string& scene = "Level_5") {
        sounds = withAudio;
        const std::string audio = sounds ? R"({"prefab": "AudioManager"},)" : "";
        std::string bombs;
        for (int i = 1; i <= 4; ++i)
            bombs += R"({"name": "Bomb)" + std::to_string(i) + R"(", "components": [{"type": "BombRig"}]},)";
        content.scene(scene, R"({"objects": [)" + audio + bombs + R"(
            {"name": "GameControllerRig", "components": [{"type": "BombRig", "fields": {"ToolsMode": )" +
                                 std::to_string(toolsMode) + R"(}}]},
            {"prefab": "LevelMenu", "overrides": {"": {"components": {"InGameMenu": {
                "GameControllerRig": "GameControllerRig",
                "fm_active": "sprites/fm_on.png", "fm_inactive": "sprites/fm_off.png",
                "wifi_active": "sprites/wifi_on.png", "wifi_inactive": "sprites/wifi_off.png",
                "lte_active": "sprites/lte_on.png", "lte_inactive": "sprites/lte_off.png"}}}}}]})");
        ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
        world.step(kFrame);
        menu = world.find("LevelMenu")->getComponent<InGameMenu>();
        ASSERT_TRUE(menu);
        heard.mark();
    }

    BombRig& rig(const char* name = "GameControllerRig") { return *world.find(name)->getComponent<BombRig>(); }
    fl::Canvas& canvas(const char* path) { return *world.findPath(std::string("LevelMenu/") + path)->getComponent<fl::Canvas>(); }
    fl::Image& image(const char* path) { return *world.findPath(std::string("LevelMenu/") + path)->getComponent<fl::Image>(); }
    fl::Image& named(const char* name) { return *world.find(name)->getComponent<fl::Image>(); }
    fl::RectTransform& rect(const char* path) {
        return *world.findPath(std::string("LevelMenu/") + path)->getComponent<fl::RectTransform>();
    }
    // Which of the four views are enabled, in view order.
    std::vector<bool> views() {
        return {canvas("InGameUI").enabled(), canvas("PauseMenu").enabled(), canvas("WinView").enabled(),
                canvas("LooseView").enabled()};
    }
    std::vector<bool> panels() { return {canvas("MultiMeterCanvas").enabled(), canvas("JamerCanvas").enabled()}; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    // A player's tap on the button bound to `operation` (with `argument`), through the pointer path.
    void press(const std::string& operation, const std::optional<std::string>& argument = std::nullopt) {
        const auto point = world.service<fl::UIEvents>().buttonPoint(operation, argument);
        ASSERT_TRUE(point.has_value()) << "no reachable button for " << operation;
        world.inputFeed().pointerPress(*point);
        world.step(kFrame);
        world.inputFeed().pointerRelease(*point);
        world.step(kFrame);
    }
    // The manager's clips heard since the last check, random variants by family ("multimeter_draw").
    void expectSounds(const Sounds& expected) { EXPECT_EQ(heard.takeFamilies(), expected); }
    fl::AudioSource& music() { return *AudioManager::Instance()->musicSource.get(); }
    fl::FakeShareService& share() { return dynamic_cast<fl::FakeShareService&>(world.service<fl::ShareService>()); }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
    fltest::HeardSounds heard{world};
    InGameMenu* menu = nullptr;
    bool sounds = false;
};

const std::vector<bool> kHud{true, false, false, false};
const std::vector<bool> kPauseView{false, true, false, false};

TEST_F(InGameMenuTest, StartsOnTheHudWithTheRigsToolAndTheCanvasSize) {
    load(2);
    EXPECT_EQ(views(), kHud);
    EXPECT_EQ(panels(), (std::vector<bool>{false, true})) << "the rig starts with the jammer";
    EXPECT_EQ(image("InGameUI/ToolButtonJammer").color, menu->ActiveColor);
    EXPECT_EQ(image("InGameUI/ToolButtonWireCutter").color, menu->InActiveColor);
    EXPECT_FALSE(menu->paused);
    EXPECT_FALSE(menu->was_paused);
    EXPECT_EQ(menu->scren_resolution_x, 1280.0f);
    EXPECT_EQ(menu->scren_resolution_y, 720.0f);
    EXPECT_TRUE(menu->fm_am_button);
    EXPECT_TRUE(menu->wifi_button);
    EXPECT_TRUE(menu->lte_button);
    EXPECT_EQ(menu->audioManager.get(), sounds ? world.find("AudioManager") : nullptr);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(InGameMenuTest, ToolButtonsTintSoundAndOpenTheirPanel) {
    load();
    struct Case {
        int tool;
        const char* active;
        const char* sound;
        std::vector<bool> panels;
    };
    const Case cases[] = {
        {2, "ToolButtonJammer", "jammer_draw", {false, true}},
        {1, "ToolButtonMultimeter", "multimeter_draw", {true, false}},  // the jammer panel closes
        {3, "ToolButtonScrewDriver", "screwdriver_draw", {false, false}},
        {0, "ToolButtonWireCutter", "wire_cutter_draw", {false, false}},
    };
    const char* buttons[] = {"ToolButtonWireCutter", "ToolButtonMultimeter", "ToolButtonJammer", "ToolButtonScrewDriver"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        press("ChangeTool", std::to_string(c.tool));
        EXPECT_EQ(rig().ToolsMode, c.tool);
        EXPECT_EQ(panels(), c.panels);
        for (const char* b : buttons)
            EXPECT_EQ(image((std::string("InGameUI/") + b).c_str()).color,
                      std::string(b) == c.active ? menu->ActiveColor : menu->InActiveColor)
                << b;
        expectSounds({c.sound});
    }
}

TEST_F(InGameMenuTest, ToolOutsideTheFourIsStoredSilentlyWithoutTintOrPanel) {
    load(2);
    heard.mark();
    menu->ChangeTool(5);
    EXPECT_EQ(rig().ToolsMode, 5);
    EXPECT_EQ(panels(), (std::vector<bool>{false, false}));
    EXPECT_EQ(image("InGameUI/ToolButtonJammer").color, menu->ActiveColor) << "tints stay";
    EXPECT_EQ(image("InGameUI/ToolButtonWireCutter").color, menu->InActiveColor);
    expectSounds({});
}

TEST_F(InGameMenuTest, BandButtonsToggleTheirOwnFlagSpriteAndKnobSound) {
    load(2);
    struct Band {
        const char* operation;
        const char* object;
        bool BombRig::*flag;
        const char* on;
        const char* off;
    };
    const Band bands[] = {
        {"JamerRadio", "FM/AM", &BombRig::freq_radio, "sprites/fm_on.png", "sprites/fm_off.png"},
        {"JamerWifi", "Wifi", &BombRig::freq_wifi, "sprites/wifi_on.png", "sprites/wifi_off.png"},
        {"JamerGSM", "LTE", &BombRig::freq_gsm, "sprites/lte_on.png", "sprites/lte_off.png"},
    };
    for (const Band& b : bands) {
        SCOPED_TRACE(b.operation);
        BombRig& r = rig();
        const bool gsm = r.freq_gsm, radio = r.freq_radio, wifi = r.freq_wifi;
        press(b.operation);
        EXPECT_TRUE(r.*b.flag);
        EXPECT_EQ(named(b.object).overrideSprite.path, b.on);
        // The other two bands stay as they were.
        EXPECT_EQ(r.freq_gsm + r.freq_radio + r.freq_wifi, gsm + radio + wifi + 1);
        expectSounds({"jammer_button_1"});
        press(b.operation);
        EXPECT_FALSE(r.*b.flag);
        EXPECT_EQ(named(b.object).overrideSprite.path, b.off);
        expectSounds({"jammer_button_2"});
    }
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(InGameMenuTest, BandTogglesWorkWithEmptySprites) {
    load(2);
    menu->fm_active = {};
    menu->fm_inactive = {};
    menu->JamerRadio();
    EXPECT_TRUE(rig().freq_radio);
    EXPECT_TRUE(named("FM/AM").overrideSprite.empty());
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(InGameMenuTest, PauseTwiceFromPlayStopsAndRestartsTheRig) {
    load();
    press("PauseGame");
    EXPECT_TRUE(menu->paused);
    EXPECT_TRUE(rig().Pause);
    EXPECT_FALSE(menu->was_paused);
    EXPECT_EQ(views(), kPauseView);
    expectSounds({"general_select"});
    press("PauseGame");  // the pause view's resume button
    EXPECT_FALSE(menu->paused);
    EXPECT_FALSE(rig().Pause);
    EXPECT_EQ(views(), kHud);
    expectSounds({"general_select"});
}

TEST_F(InGameMenuTest, PauseOverAStoppedRigLeavesItStoppedForTheRestOfTheScene) {
    load();
    rig().Pause = true;
    menu->PauseGame();
    EXPECT_TRUE(menu->was_paused);
    EXPECT_EQ(views(), kPauseView);
    menu->PauseGame();
    EXPECT_EQ(views(), kHud);
    EXPECT_TRUE(rig().Pause);
    EXPECT_TRUE(menu->was_paused);
    // Even once the rig runs again, was_paused stays: a later pause/resume leaves the rig stopped.
    rig().Pause = false;
    menu->PauseGame();
    EXPECT_TRUE(rig().Pause);
    menu->PauseGame();
    EXPECT_TRUE(rig().Pause);
    EXPECT_TRUE(menu->was_paused);
}

TEST_F(InGameMenuTest, FocusLossDuringPlayOpensThePauseViewEvenWhenPausedWasStale) {
    load();
    menu->paused = true;  // stale
    world.setFocus(false);
    frames(1);
    EXPECT_TRUE(menu->paused);
    EXPECT_TRUE(rig().Pause);
    EXPECT_EQ(views(), kPauseView);
}

TEST_F(InGameMenuTest, WinViewAndTheLoseViewWithItsControlsTwoSecondsLater) {
    load(1);
    ASSERT_TRUE(fl::callOperation(world.find("LevelMenu"), "InGameMenu", "ShowWinView"));
    EXPECT_EQ(views(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(panels(), (std::vector<bool>{true, false})) << "an open panel stays";

    auto& video = *world.find("Explosion")->getComponent<fl::VideoPlayer>();
    fl::GameObject* controls = world.findPath("LevelMenu/LooseView/LooseUI");
    EXPECT_FALSE(video.isPlaying());
    EXPECT_FALSE(controls->activeSelf());
    ASSERT_TRUE(fl::callOperation(world.find("LevelMenu"), "InGameMenu", "ShowLooseView"));
    EXPECT_EQ(views(), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(video.isPlaying());
    EXPECT_TRUE(menu->isInvoking("showLooseUI"));
    frames(90);  // 1.5 s
    EXPECT_FALSE(controls->activeSelf());
    frames(36);  // 2.1 s
    EXPECT_TRUE(controls->activeSelf());
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(InGameMenuTest, NextLevelRaisesTheStoredLevelBelowTheLastAndLoadsIt) {
    struct Case {
        std::optional<int> stored;
        int after;
        const char* scene;
    };
    const Case cases[] = {{std::nullopt, 1, "Level_1"}, {0, 1, "Level_1"}, {19, 20, "Level_20"}, {20, 20, "Level_20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(-1));
        load();
        world.prefs().deleteAll();
        if (c.stored) world.prefs().setInt("currentLevel", *c.stored);
        menu->ShowWinView();
        press("StartNextLevel");
        EXPECT_EQ(world.prefs().getInt("currentLevel"), c.after);
        EXPECT_EQ(progression::sceneToLoad(world), c.scene);
        EXPECT_EQ(world.activeScene(), "LoadingScreen");
        expectSounds({"general_select"});
    }
}

TEST_F(InGameMenuTest, ReplayAndMainMenuLeaveThroughTheLoadingScreen) {
    load(0, true, "Level_7");
    menu->PauseGame();
    heard.mark();
    press("ReplayLevel");
    EXPECT_EQ(progression::sceneToLoad(world), "Level_7");
    EXPECT_EQ(world.activeScene(), "LoadingScreen");
    expectSounds({"general_select"});

    load();
    menu->PauseGame();
    heard.mark();
    press("GoToMainMenu");
    EXPECT_EQ(progression::sceneToLoad(world), "MainMenu");
    expectSounds({"general_select"});
}

TEST_F(InGameMenuTest, SkipTrainingRestoresTheStoredMusicVolumeAndGoesToTheFirstLevel) {
    load(0, true, "Training");
    world.prefs().setInt("currentLevel", 4);
    world.prefs().setFloat("musicVolume", 0.8f);
    menu->skipTraining();
    EXPECT_FLOAT_EQ(music().volume, 0.8f);
    EXPECT_EQ(progression::sceneToLoad(world), "Level_1");
    EXPECT_EQ(world.prefs().getInt("currentLevel"), 4);
    expectSounds({});

    load(0, true, "Training");
    world.prefs().deleteAll();
    music().volume = 0.3f;
    menu->skipTraining();
    EXPECT_FLOAT_EQ(music().volume, 0.3f);
    EXPECT_EQ(progression::sceneToLoad(world), "Level_1");
}

TEST_F(InGameMenuTest, WithoutAudioManagerEverythingWorksSilently) {
    load(0, false);
    EXPECT_FALSE(menu->audioManager);
    press("ChangeTool", "2");
    press("JamerWifi");
    EXPECT_TRUE(rig().freq_wifi);
    world.prefs().setFloat("musicVolume", 0.8f);
    menu->skipTraining();
    EXPECT_EQ(progression::sceneToLoad(world), "Level_1");
    EXPECT_TRUE(heard.take().empty());
}

TEST_F(InGameMenuTest, BombFlagsSetInOneFrameHandTheMenuToTheHighestBomb) {
    load();
    menu->bomb2 = true;
    menu->bomb4 = true;
    frames(1);
    EXPECT_EQ(menu->GameControllerRig.get(), world.find("Bomb4"));
    EXPECT_FALSE(menu->bomb2);
    EXPECT_FALSE(menu->bomb4);
    menu->ChangeTool(3);
    EXPECT_EQ(rig("Bomb4").ToolsMode, 3);
    EXPECT_EQ(rig("Bomb2").ToolsMode, 0);
    EXPECT_EQ(rig().ToolsMode, 0);
}

TEST_F(InGameMenuTest, ScaleUiLaysTheToolsOutDownTheRightEdge) {
    load();
    world.inputFeed().setScreenSize({800.0f, 400.0f});
    frames(1);
    EXPECT_EQ(menu->scren_resolution_x, 1280.0f) << "the layout is not redone by itself";
    // ScaleUI sizes in canvas units; the HUD template scales with the screen, so make a unit a pixel.
    world.findPath("LevelMenu/InGameUI")->getComponent<fl::Canvas>()->referenceHeight = 0.0f;
    ASSERT_TRUE(fl::callOperation(world.find("LevelMenu"), "InGameMenu", "ScaleUI"));
    EXPECT_EQ(menu->scren_resolution_x, 800.0f);
    EXPECT_EQ(menu->scren_resolution_y, 400.0f);
    const char* buttons[] = {"ToolButtonWireCutter", "ToolButtonMultimeter", "ToolButtonJammer", "ToolButtonScrewDriver"};
    float y = 350.0f;
    for (const char* b : buttons) {
        SCOPED_TRACE(b);
        const fl::Rect r = rect((std::string("InGameUI/") + b).c_str()).rect();
        EXPECT_FLOAT_EQ(r.width, 100.0f);
        EXPECT_FLOAT_EQ(r.height, 100.0f);
        EXPECT_FLOAT_EQ(r.center().x, 750.0f);
        EXPECT_FLOAT_EQ(r.center().y, y);
        y -= 100.0f;
    }
    // The buttons are where a player now finds them.
    press("ChangeTool", "3");
    EXPECT_EQ(rig().ToolsMode, 3);
}

TEST_F(InGameMenuTest, ShareSendsTheLevelLinkAndLogsItsOutcome) {
    load();
    rig().BombId = 5;
    share().init();
    const std::string link = world.service<fl::Settings>().get("shareBaseUrl") + "index.php/bombshare5";
    ASSERT_NE(link, "index.php/bombshare5");

    struct Case {
        fl::ShareResult result;
        const char* line;
    };
    const Case cases[] = {
        {{false, "", ""}, "ShareLink success!"},
        {{false, "", "post_42"}, "post_42"},
        {{true, "", ""}, "ShareLink Error: "},
        {{false, "network down", ""}, "ShareLink Error: network down"},
    };
    size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        share().queueResult(c.result);
        log.clear();
        menu->ShowWinView();
        press("ShareOnFacebook");
        ASSERT_EQ(share().requests().size(), ++requests);
        const fl::ShareRequest& sent = share().requests().back().request;
        EXPECT_EQ(sent.contentUrl, link);
        EXPECT_EQ(sent.title, "");
        EXPECT_EQ(sent.description, "");
        EXPECT_FALSE(sent.pictureUrl.has_value());
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Sharing link:" + link, c.line}));
    }
    EXPECT_EQ(menu->getLinkForLevel(), link);
}

TEST_F(InGameMenuTest, ShareAnsweredAfterTheLevelIsGoneStillLogs) {
    load();
    share().init();
    share().holdResults(true);
    menu->ShareOnFacebook();
    world.destroy(world.find("LevelMenu"));
    log.clear();
    EXPECT_EQ(share().deliverPending(), 1u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ShareLink success!"}));
}

TEST_F(InGameMenuTest, RegistersWhatTheRigReachesByName) {
    const fl::ComponentClass* cls = fl::Registry::global().find("InGameMenu");
    ASSERT_TRUE(cls);
    for (const char* field : {"scren_resolution_x", "scren_resolution_y", "paused"}) EXPECT_TRUE(cls->field(field)) << field;
    for (const char* op : {"PauseGame", "ShowWinView", "ShowLooseView"}) EXPECT_TRUE(cls->operation(op)) << op;
}

} // namespace
