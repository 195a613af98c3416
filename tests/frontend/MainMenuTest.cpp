// The main menu on the game's own "MainMenu" scene: the keys it writes, the sliders, the panels, the
// background video holding the canvas back, play and the other ways out, the finish-page share and exit.
// Buttons and sliders are used through the real pointer path, as a player would.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioManager.h"
#include "frontend/ButtonEvents.h"
#include "frontend/MainMenu.h"
#include "platform/DataDir.h"
#include "platform/Engine.h"
#include "progression/Progression.h"
#include "progression/SceneChange.h"
#include "sim/Controls.h"
#include "platform/headless/FakeShareService.h"
#include "support/HeardSounds.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;
namespace pg = progression;

// Sixty steps make one second of game time, so frames(60) waits a second.
constexpr float kFrame = 1.0f / 60.0f;

using Sounds = std::vector<std::string>;

// Reads the file in binary so its bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error here.
std::string gameFile(const std::string& rel) {
    std::ifstream in(fs::path(FUSELAB_CONTENT_DIR) / rel, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the shipped menu scene over a temporary content folder and a real preference file. SetUp
// builds the world and open() loads the menu, then a test acts through press() and slide() and
// checks the panels, the sounds and the store reread from disk.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        content.file("scenes/MainMenu.json", gameFile("scenes/MainMenu.json"));
        for (const char* prefab : {"AudioManager", "MenuAudioPlayerMusic", "MenuAudioPlayerFX", "MenuAudioPlayerAmbient", "ShareNotice"})
            content.file(std::string("prefabs/") + prefab + ".json", gameFile(std::string("prefabs/") + prefab + ".json"));
        content.copyGame({"ui", "audio", "video"});
        content.file("settings.json", R"({"shareBaseUrl": "https://share.test/"})");
        content.scene("LoadingScreen", R"({"objects": [{"name": "Overlay"}]})");
        // The folder is made before the store opens, so the preference file has a place to be
        // written.
        fs::create_directories(prefsFile().parent_path());
        prefs.emplace(prefsFile());
        // The world gets a pointer to the store, so the store is created first and has to outlive
        // it.
        world.emplace(content.content(), &*prefs);
    }
    void TearDown() override {
        world.reset();
    }

    fs::path prefsFile() const { return content.root() / "data" / fl::kPreferencesFile; }
    // The store as the next launch reads it from its file.
    fl::Preferences reread() const { return fl::Preferences(prefsFile()); }

    // Opens the menu and waits until its canvas shows (half a second after the video starts).
    void open(const std::string& scene = "MainMenu") {
        // A failed assertion returns from this helper only, not from the test that called it.
        ASSERT_TRUE(world->loadSceneNow(scene)) << world->lastLoadError();
        frames(60);
        // The pointer belongs to the scene just loaded, so each open() looks it up again. It stays
        // null when the scene has no "Menu" object.
        menu = world->find("Menu") ? world->find("Menu")->getComponent<buttonEvents>() : nullptr;
        heard.emplace(*world);
        // Marked after the waiting frames, so sounds() leaves out whatever the menu played while
        // starting.
        heard->mark();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->step(kFrame);
    }
    // A player's tap on the button bound to `operation`, through the pointer path.
    void press(const std::string& operation) {
        // A button on a hidden canvas yields no point, so a test cannot press what a player could
        // not reach.
        const auto point = world->service<fl::UIEvents>().buttonPoint(operation);
        ASSERT_TRUE(point.has_value()) << "no reachable button for " << operation;
        tap(*point);
    }
    // A player's press on the slider bound to `operation` where it selects `value`.
    void slide(const std::string& operation, float value) {
        const auto point = sim::sliderPoint(*world, operation, value);
        ASSERT_TRUE(point.has_value()) << "no reachable slider for " << operation;
        tap(*point);
    }
    // Press and release each get their own frame, so the interface sees the pointer go down before
    // it comes up. One tap therefore advances the game by two frames.
    void tap(fl::Vec2 point) {
        world->inputFeed().pointerPress(point);
        world->step(kFrame);
        world->inputFeed().pointerRelease(point);
        world->step(kFrame);
    }
    // A path that does not exist counts as not showing, the same as an object that is inactive
    // itself or lies under an inactive parent.
    bool active(const char* path) {
        fl::GameObject* o = world->findPath(path);
        return o && o->activeInHierarchy();
    }
    // Which panels show: main, settings, about.
    std::vector<bool> panels() {
        return {active("Menu/MainPanel"), active("Menu/SettingsPanel"), active("Menu/AboutPanel")};
    }
    // The name must exist under the settings panel, since the lookup is dereferenced directly. The
    // panel itself may be closed: tests read the sliders in that state too.
    fl::Slider& slider(const char* name) {
        return *world->findPath(std::string("Menu/SettingsPanel/") + name)->getComponent<fl::Slider>();
    }
    fl::Canvas& canvas() { return *world->find("Menu")->getComponent<fl::Canvas>(); }
    // Goes through the manager's instance, so music() and effects() need a scene that has an
    // AudioManager. The test without one reads the sliders and the store instead.
    fl::AudioSource& music() { return *AudioManager::Instance()->musicSource.get(); }
    fl::AudioSource& effects() { return *AudioManager::Instance()->sfxSource.get(); }
    // The reference cast throws if the world runs any other share service, so a wrong setup stops
    // the test at once.
    fl::FakeShareService& share() { return dynamic_cast<fl::FakeShareService&>(world->service<fl::ShareService>()); }
    // Taking the sounds also empties the record, which is why tests in a loop can expect one click
    // per round and not a growing list.
    Sounds sounds() { return heard->take(); }

    fl::LogCapture log{true};
    fltest::TempContent content;
    // Optional, because both are built in SetUp once the files they read are in place. The store
    // is declared before the world and so is destroyed after it.
    std::optional<fl::Preferences> prefs;
    std::optional<fl::World> world;
    std::optional<fltest::HeardSounds> heard;
    buttonEvents* menu = nullptr;
};

// In the order panels() returns them: main, settings, about.
const std::vector<bool> kMainShown{true, false, false};

TEST_F(MainMenuTest, FirstMenuOnAFreshStoreWritesTheInitialKeysAndShowsTheVolumesInEffect) {
    open();
    ASSERT_TRUE(menu);
    EXPECT_EQ(world->errorCount(), 0);
    // Read from the file again, so the checks below prove the keys were written out and not merely
    // held in memory.
    const fl::Preferences store = reread();
    EXPECT_EQ(store.values().size(), 5u) << "training, both levels and the manager's two volumes";
    // A stored 0 and a missing key are different things, so the key's presence is checked apart
    // from its value.
    EXPECT_TRUE(store.hasKey(pg::kTraining));
    EXPECT_EQ(store.getInt(pg::kTraining), 0);
    EXPECT_EQ(store.getInt(pg::kCurrentLevel), 1);
    EXPECT_EQ(store.getInt(pg::kLastUnlockedLevel), 1);
    EXPECT_FLOAT_EQ(store.getFloat(pg::kMusicVolume), 0.5f);
    EXPECT_FLOAT_EQ(store.getFloat(pg::kSfxVolume), 0.5f);
    EXPECT_FALSE(store.hasKey(pg::kGraphicTear));
    EXPECT_EQ(menu->audioManager.get(), AudioManager::Instance());
    EXPECT_EQ(panels(), kMainShown);
}

TEST_F(MainMenuTest, StoredProgressIsKeptAndTheStoredMusicVolumeIsAppliedAgain) {
    // Everything is stored before the first open(), so the menu meets a used store. None of these
    // values equals what a fresh store gets, so an overwrite would show.
    prefs->setInt(pg::kTraining, 1);
    prefs->setInt(pg::kCurrentLevel, 7);
    prefs->setInt(pg::kLastUnlockedLevel, 12);
    prefs->setFloat(pg::kMusicVolume, 0.3f);
    prefs->setFloat(pg::kSfxVolume, 0.8f);
    open();
    // The training lowers the music without storing it; back in the menu the stored volume holds again.
    music().volume = 0.16f;
    open();
    // The 0.16 set by hand has to give way to the stored 0.3, which proves the second visit
    // applies the volume again.
    EXPECT_FLOAT_EQ(music().volume, 0.3f);
    EXPECT_FLOAT_EQ(slider("MusicSlider").value(), 0.3f);
    EXPECT_FLOAT_EQ(slider("SfxSlider").value(), 0.8f);
    const fl::Preferences store = reread();
    EXPECT_EQ(store.getInt(pg::kTraining), 1);
    EXPECT_EQ(store.getInt(pg::kCurrentLevel), 7);
    EXPECT_EQ(store.getInt(pg::kLastUnlockedLevel), 12);
    EXPECT_FLOAT_EQ(store.getFloat(pg::kMusicVolume), 0.3f) << "showing the volume on the slider stores nothing";
}

TEST_F(MainMenuTest, EachSliderMoveSetsItsSourceAtOnceAndStoresTheValue) {
    // The flag says which source the slider drives. The other source is the one that must not
    // change.
    struct Case { const char* op; const char* sliderName; const char* key; bool music; float value; };
    const Case cases[] = {
        {"MusicSliderValueChanged", "MusicSlider", pg::kMusicVolume, true, 0.25f},
        {"MusicSliderValueChanged", "MusicSlider", pg::kMusicVolume, true, 0.0f},
        {"MusicSliderValueChanged", "MusicSlider", pg::kMusicVolume, true, 1.0f},
        {"SFXSliderValueChanged", "SfxSlider", pg::kSfxVolume, false, 0.75f},
        {"SFXSliderValueChanged", "SfxSlider", pg::kSfxVolume, false, 0.0f},
    };
    open();
    press("OpenSettings");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " to " + std::to_string(c.value));
        // Read anew before each move, so a slider that also touched the other source would be
        // caught in its own round.
        const float otherBefore = c.music ? effects().volume : music().volume;
        slide(c.op, c.value);
        const float moved = slider(c.sliderName).value();
        // The press lands on a screen position, so the slider only comes close to the wanted
        // value. The checks after this compare with the value it really took, not with the
        // requested one.
        EXPECT_NEAR(moved, c.value, 0.01f);
        EXPECT_FLOAT_EQ(c.music ? music().volume : effects().volume, moved);
        EXPECT_FLOAT_EQ(c.music ? effects().volume : music().volume, otherBefore);
        EXPECT_FLOAT_EQ(reread().getFloat(c.key), moved) << "written on every change";
    }
    // Taken once after the whole loop, so it also shows that none of the five slider moves made a
    // sound.
    EXPECT_EQ(sounds(), Sounds{"general_select"}) << "only the settings button clicks";
    // The sliders drive the sources directly, so closing the panel keeps them as they are.
    const float musicNow = slider("MusicSlider").value();
    press("CloseSettings");
    EXPECT_EQ(panels(), kMainShown);
    EXPECT_FLOAT_EQ(slider("MusicSlider").value(), musicNow);
    // Leaving and coming back shows the slider where it was left.
    open();
    EXPECT_FLOAT_EQ(slider("MusicSlider").value(), musicNow);
    // The last effects case moved the slider to 0, and it comes back as 0 and not as the initial
    // 0.5.
    EXPECT_FLOAT_EQ(slider("SfxSlider").value(), 0.0f);
}

// Cuts the manager out of the shipped scene's text, so the rest of the menu is the real one.
TEST_F(MainMenuTest, WithoutAnAudioManagerTheMenuIsSilentAndTheSlidersStillStore) {
    std::string scene = gameFile("scenes/MainMenu.json");
    const std::string manager = R"({
      "prefab": "AudioManager"
    },)";
    // The snippet must match the scene file character for character, spaces and trailing comma
    // included. Stopping here keeps erase() from being called with npos, which would throw.
    ASSERT_NE(scene.find(manager), std::string::npos);
    scene.erase(scene.find(manager), manager.size());
    // Ten characters are the eight letters of the name and its two quotes. Only the first
    // occurrence is replaced, so later mentions of the name stay.
    scene.replace(scene.find("\"MainMenu\""), 10, "\"Silent\"");
    content.file("scenes/Silent.json", scene);
    open("Silent");
    EXPECT_FALSE(menu->audioManager);
    EXPECT_FLOAT_EQ(slider("MusicSlider").value(), 0.5f) << "as the designer set it";
    press("OpenSettings");
    slide("MusicSliderValueChanged", 0.4f);
    slide("SFXSliderValueChanged", 0.9f);
    EXPECT_NEAR(reread().getFloat(pg::kMusicVolume), 0.4f, 0.01f);
    EXPECT_NEAR(reread().getFloat(pg::kSfxVolume), 0.9f, 0.01f);
    press("CloseSettings");
    press("PlayButtonPressed");
    EXPECT_TRUE(sounds().empty()) << "no clicks without the manager";
    // The fresh store has training at 0, so play leads to the training even though nothing can
    // click.
    EXPECT_EQ(progression::sceneToLoad(*world), "Training");
    EXPECT_EQ(world->errorCount(), 0);
}

TEST_F(MainMenuTest, PanelsSwitchAndEveryPanelButtonClicks) {
    // The expected panels follow the order main, settings, about.
    struct Step { const char* op; std::vector<bool> shown; };
    const Step steps[] = {
        {"OpenSettings", {false, true, false}},
        {"CloseSettings", {true, false, false}},
        {"OpenAbout", {false, false, true}},
        {"CloseAbout", {true, false, false}},
    };
    open();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.op);
        press(s.op);
        EXPECT_EQ(panels(), s.shown);
        EXPECT_EQ(sounds(), Sounds{"general_select"});
    }
    // The operations do not look at the state: closing what is not open still shows the main panel.
    menu->OpenAbout();
    // Opening the about panel hid the main one. Closing the settings shows the main panel again
    // but does not touch the about panel, so both end up showing.
    menu->CloseSettings();
    EXPECT_EQ(panels(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(world->activeScene(), "MainMenu");
}

TEST_F(MainMenuTest, PlayFollowsTheStoredProgressThroughTheLoadingScreen) {
    // Takes the stored progress and gives the scene play should ask for, the current level left in
    // the store and the clicks heard.
    struct Case { int training; int last; const char* scene; int currentAfter; Sounds clicks; };
    const Case cases[] = {
        // Never entered the training: the training, whatever is open, with a second click on the way.
        {0, 12, "Training", 1, {"general_select", "general_select"}},
        {1, 1, "Level_1", 1, {"general_select"}},
        {1, 12, "Level_12", 12, {"general_select"}},
        // All levels open: play starts again at the first one.
        {1, 20, "Level_1", 1, {"general_select"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // Each case starts from an empty store. Otherwise the current level 12 left by the third
        // case would still be there for the fourth, which expects 1.
        prefs->deleteAll();
        prefs->setInt(pg::kTraining, c.training);
        prefs->setInt(pg::kLastUnlockedLevel, c.last);
        // The function returns a reference to the stored name. Clearing it means a target left
        // from the previous case cannot pass for the new one.
        progression::sceneToLoad(*world).clear();
        open();
        press("PlayButtonPressed");
        EXPECT_EQ(progression::sceneToLoad(*world), c.scene);
        EXPECT_EQ(world->activeScene(), "LoadingScreen");
        // With training at 0 and level 12 unlocked the result is 1: the menu wrote its initial
        // value and the way to the training left it alone. With the training done the same 12
        // becomes the current level.
        EXPECT_EQ(reread().getInt(pg::kCurrentLevel), c.currentAfter);
        EXPECT_EQ(reread().getInt(pg::kTraining), c.training) << "the training marks itself, not the menu";
        EXPECT_EQ(sounds(), c.clicks);
    }
}

TEST_F(MainMenuTest, EveryWayOutClicksAndGoesThroughTheLoadingScreen) {
    struct Case { const char* op; const char* scene; };
    const Case cases[] = {{"OpenTraining", "Training"}, {"OpenBombRange", "BombRange"}, {"OpenGallery", "BombGallery"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        progression::sceneToLoad(*world).clear();
        // Every press leaves the menu for the loading screen, so the menu is opened again for each
        // case.
        open();
        press(c.op);
        EXPECT_EQ(progression::sceneToLoad(*world), c.scene);
        EXPECT_EQ(world->activeScene(), "LoadingScreen");
        EXPECT_EQ(sounds(), Sounds{"general_select"});
    }
    // No button of the menu leads back to itself, but the operation is there for other screens.
    open();
    menu->OpenMainMenu();
    // Called directly, since there is no button to press. The target is the menu's own scene, also
    // recorded for the loading screen.
    EXPECT_EQ(progression::sceneToLoad(*world), "MainMenu");
}

TEST_F(MainMenuTest, ExitClicksAndAsksTheApplicationToQuit) {
    open();
    EXPECT_FALSE(world->app().quitRequested);
    press("ExitGame");
    // Quitting only raises a flag on the application, so the world goes on and the sound and scene
    // can still be checked.
    EXPECT_TRUE(world->app().quitRequested);
    EXPECT_EQ(sounds(), Sounds{"general_select"});
    EXPECT_EQ(world->activeScene(), "MainMenu");
}

TEST_F(MainMenuTest, TheCanvasWaitsForTheBackgroundVideo) {
    // Loads the scene without open(), whose 60 frames would run past the moment when the canvas is
    // still hidden.
    ASSERT_TRUE(world->loadSceneNow("MainMenu"));
    world->step(kFrame);
    EXPECT_FALSE(canvas().enabled()) << "hidden while the video has just started";
    EXPECT_FALSE(world->service<fl::UIEvents>().buttonPoint("PlayButtonPressed").has_value());
    // Half a second is 30 frames, so 60 leave a wide margin.
    frames(60);
    EXPECT_TRUE(canvas().enabled());
    EXPECT_TRUE(world->find("Menu")->getComponent<fl::VideoPlayer>()->isPlaying());
    // Whenever the video stops the menu hides until it plays again.
    world->find("Menu")->getComponent<fl::VideoPlayer>()->stop();
    world->step(kFrame);
    EXPECT_FALSE(canvas().enabled());
    // The test does not start the video again itself, yet within a second the canvas is back.
    frames(60);
    EXPECT_TRUE(canvas().enabled());
}

TEST_F(MainMenuTest, WithoutAVideoPlayerTheCanvasStaysAsSetAndABrokenVideoStillShowsTheMenu) {
    // The canvas starts disabled and the object carries no video player, so nothing but a call to
    // ShowCanvas() is expected to turn it on.
    content.scene("NoVideo", R"({"objects": [
        {"name": "Menu", "components": [{"type": "Canvas", "enabled": false}, {"type": "buttonEvents",
            "fields": {"MainMenu": "Menu/Main", "SettingsMenu": "Menu/Settings", "AboutMenu": "Menu/About"}}],
         "children": [{"name": "Main"}, {"name": "Settings", "active": false}, {"name": "About", "active": false}]}]})");
    open("NoVideo");
    EXPECT_FALSE(canvas().enabled());
    menu->ShowCanvas();
    // A few more frames show that the menu's update does not hide the canvas again.
    frames(5);
    EXPECT_TRUE(canvas().enabled());
    EXPECT_EQ(world->errorCount(), 0);

    // A file that is there but cannot be played: the menu shows without its background.
    content.file("video/broken.webm", "not a video");
    content.scene("BrokenVideo", R"({"objects": [
        {"name": "Menu", "components": [{"type": "VideoPlayer", "fields": {"file": "video/broken.webm", "playOnAwake": false}},
            {"type": "Canvas"}, {"type": "buttonEvents",
            "fields": {"MainMenu": "Menu/Main", "SettingsMenu": "Menu/Settings", "AboutMenu": "Menu/About"}}],
         "children": [{"name": "Main"}, {"name": "Settings", "active": false}, {"name": "About", "active": false}]}]})");
    open("BrokenVideo");
    EXPECT_TRUE(canvas().enabled());
    // The count covers the world's whole life. It was 0 before this scene loaded, so the one error
    // is from the broken video, reported once over 60 frames.
    EXPECT_EQ(world->errorCount(), 1) << "the video's own report";
}

TEST_F(MainMenuTest, ShareSendsTheFinishPageAndLogsEachOutcome) {
    // The result holds a flag, an error text and a post id. A set flag or a non-empty error text
    // gives the error line, even when there is an id as in the third case. Otherwise the id is
    // logged, or the success line when there is none.
    struct Case { fl::ShareResult result; std::string line; };
    const Case cases[] = {
        {{true, "", ""}, "ShareLink Error: "},
        {{false, "network down", ""}, "ShareLink Error: network down"},
        {{true, "dialog closed", "123"}, "ShareLink Error: dialog closed"},
        {{false, "", ""}, "ShareLink success!"},
        {{false, "", "post_42"}, "post_42"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Queued before the press, because the answer arrives during it and the log is checked
        // straight afterwards.
        share().queueResult(c.result);
        log.clear();
        press("ShareOnFacebook");
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], c.line);
    }
    // One request per press: a failed share is neither repeated nor does it block the next one.
    ASSERT_EQ(share().requests().size(), std::size(cases));
    const fl::ShareRequest& sent = share().requests().back().request;
    // The first part comes from the settings file written in SetUp, the rest from the menu.
    EXPECT_EQ(sent.contentUrl, "https://share.test/index.php/bombshare_finish");
    EXPECT_EQ(sent.title, "");
    EXPECT_EQ(sent.description, "");
    EXPECT_FALSE(sent.pictureUrl.has_value());
    EXPECT_TRUE(share().requests().back().initialized) << "the manager initialised the network at start";
    EXPECT_TRUE(sounds().empty()) << "the share button does not click";
    EXPECT_EQ(world->activeScene(), "MainMenu");
}

TEST_F(MainMenuTest, AShareAnsweredAfterTheMenuIsGoneIsStillLogged) {
    open();
    // The answer is kept back until deliverPending(), which leaves time to leave the menu between
    // the request and its result.
    share().holdResults(true);
    press("ShareOnFacebook");
    press("OpenGallery");
    frames(2);
    ASSERT_NE(world->activeScene(), "MainMenu");
    log.clear();
    // The return value is the number of answers handed over. The log was cleared just before, so
    // the success line can only come from this delivery.
    EXPECT_EQ(share().deliverPending(), 1u);
    EXPECT_TRUE(log.contains("ShareLink success!"));
}

TEST_F(MainMenuTest, TheLevelListHoldsLevel01WhichLoadsDirectly) {
    content.scene("Level01", R"({"objects": [{"name": "Bomb"}]})");
    open();
    MainMenu& levels = *world->find("MenuSounds")->getComponent<MainMenu>();
    EXPECT_EQ(levels.Levels, std::vector<std::string>{"Level01"});
    // The list has one entry, so index 1 is the first one past its end. It is reported and the
    // menu stays open.
    levels.LoadLevel(1);
    world->step(kFrame);
    EXPECT_EQ(world->activeScene(), "MainMenu");
    EXPECT_EQ(world->errorCount(), 1) << "an index outside the list is reported";
    levels.LoadLevel(0);
    world->step(kFrame);
    EXPECT_EQ(world->activeScene(), "Level01") << "no loading screen on the way";
    // No target was recorded, which shows that this way of loading does not go through the loading
    // screen.
    EXPECT_TRUE(progression::sceneToLoad(*world).empty());
}

TEST_F(MainMenuTest, EveryVisitFindsThePersistentPlayersAnEarlierOneMade) {
    open();
    content.scene("Elsewhere", R"({"objects": [{"name": "Nothing"}]})");
    // Passing through another scene first shows that the players outlive the menu and are not
    // simply made anew with it.
    ASSERT_TRUE(world->loadSceneNow("Elsewhere"));
    frames(2);
    open();
    for (const char* name : {"AudioPlayerMusic", "AudioPlayerFX", "AudioPalayerAmbientSounds"}) {
        // Counts over the whole world. Exactly one catches both a player that was lost and a
        // second one made by the later visit.
        int copies = 0;
        world->visit([&](fl::GameObject& o) {
            copies += o.name() == name;
            return true;
        });
        EXPECT_EQ(copies, 1) << name;
    }
    MainMenu& setup = *world->find("MenuSounds")->getComponent<MainMenu>();
    // The new scene's component has to refer to the surviving player object, not to one of its
    // own.
    EXPECT_EQ(&setup.Music->gameObject(), world->find("AudioPlayerMusic"));
    EXPECT_TRUE(setup.Music->loop);
    // The persistent music player has no clip: no visit asks it to play nothing.
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("Play without a clip"), std::string::npos) << line;
}

} // namespace
