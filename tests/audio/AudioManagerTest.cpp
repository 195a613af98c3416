// The audio manager on the game's own template: one instance for the run, the stored volumes and their
// log lines, the intro readied and the switch to the looping music, one-shot effects with their random
// variants; its companions AudioInit and AudioContainer; the main menu's persistent audio players.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioContainer.h"
#include "audio/AudioInit.h"
#include "audio/AudioManager.h"
#include "frontend/MainMenu.h"
#include "platform/DataDir.h"
#include "platform/Engine.h"
#include "platform/headless/FakeShareService.h"
#include "platform/headless/HeadlessAudioDevice.h"
#include "support/HeardSounds.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// Runs the audio manager and the main menu's players in a headless world, stepped by hand, and
// reads the results from the audio device's record of plays, the captured log and the world's
// error count. The first fixture wraps each run in a GameRun, so that a preference file in the
// content folder carries volumes from one run to the next. A test there normally calls startRun,
// which loads "Splash" and steps one frame, before it touches the manager or its two sources. The
// second fixture builds small player templates and a menu scene of its own and goes back and forth
// between two scenes.
constexpr float kFrame = 1.0f / 60.0f;

// A content folder with the manager's template and the game's clips; scenes "Splash" and "Menu" both
// carry the manager, as a splash visited twice would.
void copyAudio(fltest::TempContent& content) {
    content.copyGame({"audio"});
    fs::copy_file(fs::path(FUSELAB_CONTENT_DIR) / "prefabs" / "AudioManager.json",
                  content.root() / "prefabs" / "AudioManager.json");
    for (const char* scene : {"Splash", "Menu"})
        content.scene(scene, R"({"objects": [{"prefab": "AudioManager"}, {"name": "Holder", "components": [
            {"type": "AudioInit"}, {"type": "AudioContainer", "fields": {"sounds": ["audio/beep.ogg"]}}]}]})");
}

// One run of the game: a world over a preference file that outlives it, as the next run reads it.
struct GameRun {
    explicit GameRun(const fltest::TempContent& content, const fs::path& prefsFile) : prefs(prefsFile), world(content.content(), &prefs) {}
    // Declared before the world because the world is given its address: members are built in this
    // order and destroyed in reverse, so the preferences outlive the world that uses them.
    fl::Preferences prefs;
    fl::World world;
};

// Shared set-up for the manager tests. The accessors go through the current run and the manager's
// static instance, so they are valid only once a run exists and a scene with the manager has
// loaded.
class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        copyAudio(content);
        fs::create_directories(content.root() / "data");
    }

    // Ends the previous run before opening the next on the same preference file, which is how a
    // test plays several launches in a row. The load is checked with EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    GameRun& startRun() {
        run.reset();
        run.emplace(content, content.root() / "data" / fl::kPreferencesFile);
        EXPECT_TRUE(world().loadSceneNow("Splash")) << world().lastLoadError();
        world().step(kFrame);
        return *run;
    }
    fl::World& world() { return run->world; }
    AudioManager& manager() { return *AudioManager::Instance(); }
    fl::AudioSource& music() { return *manager().musicSource.get(); }
    fl::AudioSource& effects() { return *manager().sfxSource.get(); }
    // The cast is made on a reference, so a world with another kind of audio device throws
    // std::bad_cast here instead of handing back a null pointer.
    fl::HeadlessAudioDevice& device() { return dynamic_cast<fl::HeadlessAudioDevice&>(world().service<fl::AudioDevice>()); }
    void frames(int n, float seconds = kFrame) {
        for (int i = 0; i < n; ++i) world().step(seconds);
    }
    // Lines that begin with `prefix`, in order.
    std::vector<std::string> linesStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the very start of the line, so a
        // prefix found further along does not count.
        for (const auto& l : log.lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    // Empty until a test starts a run. It comes after the content folder, so the world is
    // destroyed while its files still exist.
    std::optional<GameRun> run;
};

TEST_F(AudioManagerTest, FirstRunStoresTheDefaultVolumesAndTheNextRunReadsThemBack) {
    struct Case {
        const char* name;
        std::optional<float> music, sfx;  // stored before the run
        std::vector<std::string> lines;
        float musicVolume, sfxVolume;
    };
    // The order of the rows matters. The second stores nothing itself and reads the 0.5 values
    // that the first run left in the file; the last two wipe the file and write their own.
    const Case cases[] = {
        {"first run", std::nullopt, std::nullopt,
         {"Setting default music volume:0.5", "Setting default sfx volume:0.5"}, 0.5f, 0.5f},
        {"second run", std::nullopt, std::nullopt,
         {"Setting saved music volume:0.5", "Setting saved sfx volume:0.5"}, 0.5f, 0.5f},
        {"volumes the player set", 0.25f, 0.75f,
         {"Setting saved music volume:0.25", "Setting saved sfx volume:0.75"}, 0.25f, 0.75f},
        {"only music set", 0.1f, std::nullopt,
         {"Setting saved music volume:0.1", "Setting default sfx volume:0.5"}, 0.1f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.music || c.sfx) {
            // The old run must be gone before the file is rewritten, or two Preferences objects
            // would be working on it at once. The local store is likewise destroyed at the end of
            // this block, before startRun opens the file.
            run.reset();
            fl::Preferences store(content.root() / "data" / fl::kPreferencesFile);
            store.deleteAll();
            if (c.music) store.setFloat("musicVolume", *c.music);
            if (c.sfx) store.setFloat("sfxVolume", *c.sfx);
        }
        // Without this the "Setting" lines of the earlier rows would be compared with this row's
        // too.
        log.clear();
        startRun();
        EXPECT_EQ(linesStarting("Setting "), c.lines);
        EXPECT_FLOAT_EQ(manager().musicVolume, c.musicVolume);
        EXPECT_FLOAT_EQ(manager().sfxVolume, c.sfxVolume);
        // Applied to the sources, and on disk for the next run.
        EXPECT_FLOAT_EQ(music().volume, c.musicVolume);
        EXPECT_FLOAT_EQ(effects().volume, c.sfxVolume);
        // Opens the file a second time while the run is still alive, so the values must have been
        // written during the run and not just when it ends.
        fl::Preferences reread(content.root() / "data" / fl::kPreferencesFile);
        EXPECT_FLOAT_EQ(reread.getFloat("musicVolume"), c.musicVolume);
        EXPECT_FLOAT_EQ(reread.getFloat("sfxVolume"), c.sfxVolume);
        EXPECT_EQ(world().errorCount(), 0);
    }
}

TEST_F(AudioManagerTest, StartSetsTheApplicationUpAndReadiesTheIntroSilently) {
    startRun();
    EXPECT_EQ(world().app().targetFrameRate, 60);
    EXPECT_TRUE(world().app().neverSleep);
    EXPECT_EQ(dynamic_cast<fl::FakeShareService&>(world().service<fl::ShareService>()).initCount(), 1);
    EXPECT_EQ(music().clip, manager().intro);
    EXPECT_FALSE(effects().loop);
    EXPECT_FALSE(manager().introFinished);
    // Before the splash video ends no music plays, however long it runs.
    frames(120, 0.25f);
    // The 120 steps of 0.25 s come to 30 s of game time, with the intro set as the clip but
    // introFinished still false.
    EXPECT_FALSE(music().isPlaying());
    EXPECT_EQ(device().countPlays(), 0);
}

TEST_F(AudioManagerTest, IntroPlaysOnceThenTheMainMusicLoopsForGood) {
    startRun();
    // What the splash's end handler does.
    music().play();
    music().loop = false;
    // The test raises this flag while the intro is still playing. The manager must therefore wait
    // for the source to fall silent and not switch on the flag alone.
    manager().introFinished = true;
    const double introLength = music().clipLength();
    ASSERT_GT(introLength, 20.0);
    // Four steps make a second, so this stops between 0.5 and 0.75 s before the end. An intro of
    // 130.1 s gives 520 - 2 = 518 steps, or 129.5 s, and the four further steps below reach 130.5
    // s, just past the end.
    frames(static_cast<int>(introLength * 4.0) - 2, 0.25f);
    EXPECT_EQ(device().countPlays(manager().intro.path), 1);
    EXPECT_EQ(device().countPlays(manager().loop.path), 0) << "not while the intro still plays";
    frames(4, 0.25f);
    EXPECT_EQ(music().clip, manager().loop);
    EXPECT_TRUE(music().loop);
    EXPECT_TRUE(music().isPlaying());
    // Round after round of the loop, one start and no restarts.
    frames(240, 0.25f);
    EXPECT_TRUE(music().isPlaying());
    EXPECT_EQ(device().countPlays(manager().loop.path), 1);
    EXPECT_EQ(device().countPlays(manager().intro.path), 1);
}

TEST_F(AudioManagerTest, EveryPlayOperationPlaysItsClipOnTheEffectsSource) {
    startRun();
    struct Case {
        const char* operation;
        std::set<std::string> clips;
    };
    // The keys are operation names looked up at run time, so their spelling must match the
    // registered one exactly. The sets hold the clips each operation may play, and a set with
    // several entries marks a random choice.
    const Case cases[] = {
        {"playGeneralSelect", {"general_select"}},
        {"playWireCut", {"wire_cut_1", "wire_cut_2", "wire_cut_3"}},
        {"playUnscrew", {"unscrew_1", "unscrew_2", "unscrew_3"}},
        {"playError", {"error"}},
        {"playWirecuttersDraw", {"wire_cutter_draw"}},
        {"playScrwdriverDraw", {"screwdriver_draw"}},
        {"playMultimeterDraw", {"multimeter_draw_1", "multimeter_draw_2"}},
        {"playJammerDraw", {"jammer_draw"}},
        {"playJammerKnobOn", {"jammer_button_1"}},
        {"playJammerKnobOff", {"jammer_button_2"}},
    };
    fltest::HeardSounds heard(world());
    heard.mark();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Ten in a row, as a player cutting wire after wire, called by name as the game's callers do.
        const size_t first = device().mark();
        std::set<std::string> seen;
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(fl::callOperation(&manager().gameObject(), "AudioManager", c.operation));
        for (const std::string& clip : heard.take()) {
            EXPECT_TRUE(c.clips.count(clip)) << clip;
            seen.insert(clip);
        }
        // The count starts at the mark taken before the ten calls, so plays from earlier
        // operations are left out. One call must give exactly one play.
        EXPECT_EQ(device().countPlays({}, first), 10);
        for (size_t i = first; i < device().plays().size(); ++i) {
            const fl::AudioPlay& p = device().plays()[i];
            EXPECT_TRUE(p.oneShot);
            EXPECT_EQ(p.source, "AudioManager/Effects");
            // No volumes were stored beforehand, so this is the default effects volume that the
            // first run sets.
            EXPECT_FLOAT_EQ(p.volume, 0.5f);
        }
        // Many more draw every variant at least once: the upper bound is excluded, not the last variant.
        for (int i = 0; i < 200 && seen.size() < c.clips.size(); ++i) {
            // The loop ends as soon as enough clips have been heard, and the limit of 200 only
            // keeps a variant that is never drawn from hanging the test. With three equally likely
            // variants, 210 draws would miss one with a chance of about 1 in 10^36. A foreign clip
            // heard here still fails the comparison below.
            fl::callOperation(&manager().gameObject(), "AudioManager", c.operation);
            for (const std::string& clip : heard.take()) seen.insert(clip);
        }
        EXPECT_EQ(seen, c.clips);
    }
    EXPECT_EQ(world().errorCount(), 0);
}

TEST_F(AudioManagerTest, MultimeterDrawLogsTheVariantItPlays) {
    startRun();
    fltest::HeardSounds heard(world());
    heard.mark();
    log.clear();
    for (int i = 0; i < 10; ++i) manager().playMultimeterDraw();
    const std::vector<std::string> lines = linesStarting("mm num");
    const std::vector<std::string> clips = heard.take();
    // The sizes are asserted first because the loop indexes both lists with the same counter,
    // pairing the nth log line with the nth sound.
    ASSERT_EQ(lines.size(), 10u);
    ASSERT_EQ(clips.size(), 10u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(lines[i] == "mm num1" || lines[i] == "mm num2") << lines[i];
        // "mm num" is six characters long, so "mm num2" leaves "2" and the clip must be
        // "multimeter_draw_2". A second random draw for the log line would break this match.
        EXPECT_EQ(clips[i], "multimeter_draw_" + lines[i].substr(6));
    }
}

TEST_F(AudioManagerTest, EffectsOverlapAndNeverInterruptTheMusic) {
    startRun();
    music().play();
    // With the flag up the manager is free to change to the loop once the music stops. The intro
    // staying in place with a single play shows that the effects neither stopped nor replaced it.
    manager().introFinished = true;
    frames(1);
    manager().playWireCut();
    manager().playUnscrew();
    manager().playError();
    frames(1);
    // All three were started between the same two frames on one source, so a source that cut off
    // the previous sound would count fewer than three.
    EXPECT_EQ(effects().oneShotsPlaying(), 3);
    EXPECT_TRUE(music().isPlaying());
    EXPECT_EQ(music().clip, manager().intro);
    EXPECT_EQ(device().countPlays(manager().intro.path), 1);
}

TEST_F(AudioManagerTest, ALaterSceneCopyGivesWayAndNothingIsReset) {
    startRun();
    AudioManager* first = AudioManager::Instance();
    AudioInit* firstInit = AudioInit::Instance();
    ASSERT_TRUE(first && firstInit);
    EXPECT_TRUE(first->gameObject().keepAcrossLoads());
    EXPECT_TRUE(firstInit->gameObject().keepAcrossLoads());
    // The player turned the music down in the menu; then the splash comes round again.
    music().volume = 0.3f;
    music().play();
    manager().introFinished = true;
    // Both scenes bring their own manager and holder, so each load creates a second copy that has
    // to withdraw in favour of the kept one.
    for (const char* scene : {"Menu", "Splash"}) {
        SCOPED_TRACE(scene);
        log.clear();
        ASSERT_TRUE(world().loadSceneNow(scene));
        frames(2);
        EXPECT_EQ(AudioManager::Instance(), first);
        EXPECT_EQ(AudioInit::Instance(), firstInit);
        int managers = 0, inits = 0;
        // Walks the world's objects instead of relying on Instance(), which would still return the
        // first manager if a duplicate had stayed behind. Each comparison adds 1 for an object
        // that carries the component.
        world().visit([&](fl::GameObject& o) {
            managers += o.getComponent<AudioManager>() != nullptr;
            inits += o.getComponent<AudioInit>() != nullptr;
            return true;
        });
        EXPECT_EQ(managers, 1);
        EXPECT_EQ(inits, 1);
        EXPECT_EQ(world().find("AudioManager"), &first->gameObject());
        EXPECT_TRUE(linesStarting("Setting ").empty()) << "the copy never started";
        EXPECT_FLOAT_EQ(music().volume, 0.3f);
        EXPECT_TRUE(music().isPlaying());
        EXPECT_EQ(device().countPlays(manager().intro.path), 1) << "the music goes on, not doubled";
    }
    // The kept holder (AudioInit's object) keeps its designer's list of clips.
    auto* holder = world().find("Holder");
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->getComponent<AudioContainer>());
    EXPECT_EQ(holder->getComponent<AudioContainer>()->sounds, std::vector<std::string>{"audio/beep.ogg"});
}

TEST_F(AudioManagerTest, WithoutSourcesItSaysSoOnceAndStaysSilent) {
    content.scene("Bare", R"({"objects": [{"name": "AudioManager", "components": [{"type": "AudioManager",
        "fields": {"general_select": "audio/general_select.ogg"}}]}]})");
    // Builds the run directly, since startRun would load "Splash", where the template supplies
    // both sources.
    run.emplace(content, content.root() / "data" / fl::kPreferencesFile);
    ASSERT_TRUE(world().loadSceneNow("Bare"));
    frames(1);
    EXPECT_EQ(world().errorCount(), 2);
    EXPECT_TRUE(log.contains("AudioManager:AudioManager: musicSource: no audio source set"));
    EXPECT_TRUE(log.contains("AudioManager:AudioManager: sfxSource: no audio source set"));
    for (const char* op : {"playGeneralSelect", "playWireCut", "playMultimeterDraw"})
        EXPECT_TRUE(fl::callOperation(world().find("AudioManager"), "AudioManager", op));
    // Sends the per-frame code down its path to the looping music as well, which must also cope
    // with the missing source and add no error.
    manager().introFinished = true;
    frames(2);
    EXPECT_EQ(device().countPlays(), 0);
    EXPECT_EQ(world().errorCount(), 2);
}

TEST_F(AudioManagerTest, ABrokenClipIsReportedWithItsFieldAndPlaysNothing) {
    // Overwrites the copied clip before the run starts, so the manager meets the broken file from
    // its first use.
    content.file("audio/general_select.ogg", "not a sound");
    startRun();
    manager().playGeneralSelect();
    manager().playGeneralSelect();
    EXPECT_EQ(world().errorCount(), 1) << "reported once";
    EXPECT_TRUE(log.contains("object \"AudioManager\": AudioManager.general_select:"));
    EXPECT_EQ(device().countPlays(), 0);
}

// Every clip at the rate the desktop mixer opens at, so nothing is resampled; the music, the blast and the
// bench's falling and ringing cues in stereo, the other effects mono; effects short (the defusal's chime
// rings longest); the music long enough not to repeat itself every few bars.
TEST_F(AudioManagerTest, TheSoundSetIsComplete48kHzAndSmall) {
    startRun();
    // The checks follow the registered fields instead of a written list, so a clip field added to
    // the manager is tested without touching this loop. It then has to meet the rules for its
    // name, or the mono and 2 s rules if it has none.
    const fl::ComponentClass* cls = fl::Registry::global().find<AudioManager>();
    ASSERT_TRUE(cls);
    uintmax_t bytes = 0;
    int clips = 0;
    for (const auto& f : cls->fields) {
        if (f.type != fl::FieldType::Asset) continue;
        SCOPED_TRACE(f.name);
        const fl::Value v = f.get(manager());
        const std::string& path = std::get<fl::AssetPath>(v).path;
        ASSERT_FALSE(path.empty()) << "the template leaves a clip out";
        fl::AudioClipPtr clip = world().service<fl::AudioLibrary>().clip(path);
        // A failed load can give a null pointer or a clip that carries an error text, so the
        // message falls back to the path when there is no clip to ask.
        ASSERT_TRUE(clip && clip->loaded) << (clip ? clip->error : path);
        EXPECT_EQ(clip->sampleRate, 48000);
        const bool musicClip = f.name == "intro" || f.name == "loop";
        const bool stereo = musicClip || f.name == "explosion" || f.name == "defused_chime" || f.name == "screw_drop" ||
                            f.name == "lid_lift";
        EXPECT_EQ(clip->channels, stereo ? 2 : 1);
        if (musicClip) {
            EXPECT_GE(clip->duration, 120.0);
            EXPECT_LE(clip->duration, 150.0);
        } else if (f.name == "explosion") {
            EXPECT_GE(clip->duration, 2.0);
            EXPECT_LE(clip->duration, 4.0);
        } else {
            EXPECT_LE(clip->duration, 2.0) << "an effect is short";
        }
        // Sizes are added per field, so a file named by two fields would count twice towards the
        // limit.
        bytes += fs::file_size(content.root() / path);
        ++clips;
    }
    // Guards against a field dropping out of the registry, which the loop could not notice. Adding
    // or removing a clip field means changing this number.
    EXPECT_EQ(clips, 28);
    EXPECT_LT(bytes, 3u * 1024u * 1024u);
}

// The main menu's persistent players: made from their templates beside the menu on the first visit,
// kept, and found again on later ones.
class MainMenuSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        content.copyGame({"audio"});
        // Each name serves as both the template's name and its root object's name, which lets the
        // tests find the made player by it. The templates have playOnAwake off, so a player that
        // is heard was started by code.
        const char* players[][2] = {{"AudioPlayerMusic", "audio/music_loop.ogg"},
                                    {"AudioPlayerFX", "audio/beep.ogg"},
                                    {"AudioPalayerAmbientSounds", "audio/explosion.ogg"}};
        for (const auto& p : players)
            content.prefab(p[0], std::string(R"({"root": {"name": ")") + p[0] +
                                     R"(", "components": [{"type": "AudioSource", "fields": {"clip": ")" + p[1] +
                                     R"(", "playOnAwake": false}}]}})");
        content.scene("MainMenu", R"({"objects": [{"name": "Canvas", "children": [{"name": "Menu", "components": [
            {"type": "MainMenu", "fields": {"musicPlayerTemplate": "AudioPlayerMusic",
             "effectsPlayerTemplate": "AudioPlayerFX", "ambientPlayerTemplate": "AudioPalayerAmbientSounds"}}]}]}]})");
        content.scene("Elsewhere", R"({"objects": [{"name": "Nothing"}]})");
    }
    // Looks the menu up on each call, because every visit loads the scene anew and a pointer kept
    // from an earlier one would be stale. It must not be called while a scene without a menu is
    // loaded.
    MainMenu& menu() { return *world.find("Menu")->getComponent<MainMenu>(); }
    // Counts the objects of that name, since find() gives back a single one and would hide a
    // duplicate player.
    int named(const std::string& name) {
        int n = 0;
        world.visit([&](fl::GameObject& o) {
            n += o.name() == name;
            return true;
        });
        return n;
    }
    fl::HeadlessAudioDevice& device() { return dynamic_cast<fl::HeadlessAudioDevice&>(world.service<fl::AudioDevice>()); }

    fl::LogCapture log{true};
    fltest::TempContent content;
    // Last, so that it is built after the content folder and destroyed before it. It exists before
    // SetUp writes the scenes, which are there by the time a test loads one.
    fl::World world{content.content()};
};

TEST_F(MainMenuSoundsTest, PlayersAreMadeOnceKeptAndFoundOnLaterVisits) {
    for (int visit = 1; visit <= 3; ++visit) {
        SCOPED_TRACE(visit);
        ASSERT_TRUE(world.loadSceneNow("MainMenu"));
        world.step(kFrame);
        // Pairs each player's name with a pointer to the menu field that should refer to it, so
        // one loop can check the three through whichever menu is current.
        const std::pair<const char*, fl::Ref<fl::AudioSource> MainMenu::*> players[] = {
            {"AudioPlayerMusic", &MainMenu::Music},
            {"AudioPlayerFX", &MainMenu::AudioFX},
            {"AudioPalayerAmbientSounds", &MainMenu::LevelAmbientSoundPalyer}};
        for (const auto& [name, field] : players) {
            SCOPED_TRACE(name);
            EXPECT_EQ(named(name), 1);
            fl::GameObject* player = world.find(name);
            ASSERT_TRUE(player);
            EXPECT_TRUE(player->keepAcrossLoads());
            // The menu is new on each visit but the player is not, so the reference has to be
            // filled again from the kept object.
            EXPECT_EQ((menu().*field).get(), player->getComponent<fl::AudioSource>());
        }
        // Only the music player plays, looping; every visit starts it again.
        EXPECT_TRUE(menu().Music->isPlaying());
        EXPECT_TRUE(menu().Music->loop);
        EXPECT_FALSE(menu().AudioFX->isPlaying());
        EXPECT_FALSE(menu().LevelAmbientSoundPalyer->isPlaying());
        // The device's record runs across the visits, so the total must equal the visit number: 1,
        // 2, then 3.
        EXPECT_EQ(device().countPlays("audio/music_loop.ogg"), visit);
        ASSERT_TRUE(world.loadSceneNow("Elsewhere"));
        world.step(kFrame);
        EXPECT_TRUE(world.find("AudioPlayerMusic")->getComponent<fl::AudioSource>()->isPlaying()) << "through the load";
    }
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(MainMenuSoundsTest, AMissingTemplateIsReportedAndTheOthersStillCome) {
    // Replaces the scene from SetUp with one that fails in two ways: the effects template is left
    // out, and the ambient one names a template that does not exist. Each must give one error,
    // which makes the two expected below.
    content.scene("MainMenu", R"({"objects": [{"name": "Menu", "components": [
        {"type": "MainMenu", "fields": {"musicPlayerTemplate": "AudioPlayerMusic", "ambientPlayerTemplate": "NoSuchPlayer"}}]}]})");
    ASSERT_TRUE(world.loadSceneNow("MainMenu"));
    world.step(kFrame);
    EXPECT_EQ(world.errorCount(), 2);
    EXPECT_TRUE(log.contains("MainMenu: effectsPlayerTemplate: no template to make \"AudioPlayerFX\" from"));
    EXPECT_TRUE(log.contains("NoSuchPlayer"));
    EXPECT_TRUE(menu().Music);
    EXPECT_TRUE(menu().Music->isPlaying());
    // A player that could not be made leaves its reference empty, so code using these fields has
    // to test them first.
    EXPECT_FALSE(menu().AudioFX);
    EXPECT_FALSE(menu().LevelAmbientSoundPalyer);
}

} // namespace
