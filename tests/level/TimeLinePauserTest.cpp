// The training lesson's pauser beside its timeline director: what it does when the lesson starts (music
// lowered, training marked as seen in the preference file), holding and resuming the timeline, and the
// game's own training scene holding at each of its four tasks.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "audio/AudioManager.h"
#include "bomb/BombRig.h"
#include "level/InGameMenu.h"
#include "level/TimeLinePauser.h"
#include "platform/Engine.h"
#include "progression/SceneChange.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// The step is a float. A check for exact equality with the director's double time has to widen
// this same value, as the resume test does, because 1.0 / 60.0 is a slightly different number.
constexpr float kFrame = 1.0f / 60.0f;

// A lesson of ten seconds whose markers write the text of "Target", so a test sees what fired.
constexpr const char* kTimeline = R"({"duration": 10, "tracks": [
    {"type": "signal", "name": "Beats", "binding": "Target", "markers": [
        {"time": 2, "component": "Text", "field": "text", "value": "two"},
        {"time": 4, "component": "Text", "field": "text", "value": "four"}]},
    {"type": "signal", "name": "Muted by its author", "binding": "Early", "muted": true, "markers": [
        {"time": 0.01, "component": "Text", "field": "text", "value": "early"}]}]})";

// Each test calls open() first. Until then world and pauser are null, and the helpers below
// dereference them without a check.
class TimeLinePauserTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(FUSELAB_CONTENT_DIR) / "prefabs" / "AudioManager.json", content.root() / "prefabs" / "AudioManager.json");
        content.copyGame({"audio"});
        content.file("timelines/lesson.json", kTimeline);
    }

    // Which parts open() writes into the scene. The defaults give the full lesson with no stored
    // music volume.
    struct Options {
        bool audioManager = true;
        bool dialogs = true;
        bool director = true;
        std::optional<float> storedMusic;
    };
    // Takes a pointer to member, so a case can name the one part it drops:
    // without(&Options::director) still has the audio manager and the dialogue source.
    static Options without(bool Options::*part) {
        Options o;
        o.*part = false;
        return o;
    }
    // An empty optional leaves the key out of the preference file, which is a different case from
    // storing 0.
    static Options withStoredMusic(std::optional<float> volume) {
        Options o;
        o.storedMusic = volume;
        return o;
    }

    // Builds a fresh lesson, and may be called several times in one test. The world goes before
    // the preferences because it was handed a raw pointer to them, and the old file is removed so
    // that no value carries over from the previous pass.
    void open(const Options& o) {
        world.reset();
        prefs.reset();
        fs::remove(prefsFile());
        // This temporary is gone at the end of the statement, before the Preferences object that
        // the world uses opens the same path.
        if (o.storedMusic) fl::Preferences(prefsFile()).setFloat("musicVolume", *o.storedMusic);
        // Each optional piece carries its own comma, trailing here and leading in the director's
        // text, so the JSON stays valid when a piece is empty.
        const std::string audio = o.audioManager ? R"({"prefab": "AudioManager"},)" : "";
        const std::string dialogs = o.dialogs ? R"("Dialogs": "Lesson")" : "";
        const std::string director =
            o.director ? R"(,{"type": "PlayableDirector", "fields": {"timeline": "timelines/lesson.json"}})" : "";
        content.scene("Training", R"({"objects": [)" + audio + R"(
            {"name": "Target", "components": [{"type": "Text"}]},
            {"name": "Early", "components": [{"type": "Text"}]},
            {"name": "Lesson", "components": [
                {"type": "TimeLinePauser", "fields": {)" + dialogs + R"(}})" + director + R"(,
                {"type": "AudioSource", "fields": {"playOnAwake": false}}]}]})");
        prefs = std::make_unique<fl::Preferences>(prefsFile());
        world = std::make_unique<fl::World>(content.content(), prefs.get());
        ASSERT_TRUE(world->loadSceneNow("Training")) << world->lastLoadError();
        // The start-up behaviour has run by the time a test looks. The lesson is then already one
        // frame in, about 0.017 s, which is past the "early" marker at 0.01 s.
        world->step(kFrame);
        // Points into the current world, so it is stale once world is reset and until open() finds
        // the new one.
        pauser = world->find("Lesson")->getComponent<TimeLinePauser>();
        ASSERT_NE(pauser, nullptr);
    }
    fs::path prefsFile() const { return content.root() / "prefs.json"; }
    // Dereferences the lookup, so it suits scenes that have a director. The missing-parts test
    // asks pauser->director() instead.
    fl::PlayableDirector& director() { return *world->find("Lesson")->getComponent<fl::PlayableDirector>(); }
    fl::AudioSource& dialogs() { return *world->find("Lesson")->getComponent<fl::AudioSource>(); }
    std::string text(const char* object) { return world->find(object)->getComponent<fl::Text>()->text(); }
    // The callback runs ahead of each step, which lets a test act like another script that
    // interferes every frame.
    void frames(int n, const std::function<void()>& before = {}) {
        for (int i = 0; i < n; ++i) {
            if (before) before();
            world->step(kFrame);
        }
    }
    // Steps until the lesson has reached `seconds`.
    void playTo(double seconds) {
        // The cap of 2000 frames is about 33 s, over three times the lesson's length, so a stuck
        // timeline fails the assertion below instead of looping forever. The loop may overshoot
        // the target by up to a frame.
        for (int i = 0; i < 2000 && director().time() < seconds; ++i) world->step(kFrame);
        ASSERT_GE(director().time(), seconds);
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    // Declared before world, and members are destroyed in reverse order, so the preferences
    // outlive the world that points at them.
    std::unique_ptr<fl::Preferences> prefs;
    std::unique_ptr<fl::World> world;
    TimeLinePauser* pauser = nullptr;
};

TEST_F(TimeLinePauserTest, EnteringTheLessonMarksTheTrainingSeenEvenWhenLeftAtOnce) {
    open(without(&Options::audioManager));
    // The player leaves right after the first frame: the file already says the training was entered.
    world.reset();
    // A second Preferences object reads the path while prefs is still alive, so the value must
    // have reached the file without waiting for prefs to be destroyed.
    EXPECT_EQ(fl::Preferences(prefsFile()).getInt("training"), 1);
}

TEST_F(TimeLinePauserTest, MusicSitsLowUnderTheLessonWhateverTheStoredVolume) {
    // Stored silence and full volume are the extremes: 0.0 is raised and 1.0 lowered to the same
    // level, so the level is not a share of the stored volume.
    for (std::optional<float> stored : {std::optional<float>{}, std::optional<float>{0.8f}, std::optional<float>{0.0f},
                                        std::optional<float>{1.0f}}) {
        SCOPED_TRACE(stored ? std::to_string(*stored) : "absent");
        log.clear();
        open(withStoredMusic(stored));
        EXPECT_EQ(AudioManager::Instance()->musicSource.get()->volume, 0.16f);
        EXPECT_TRUE(log.contains("Setting music volume to: 0.16"));
        // Lowered on the source only: the player's own volume stays stored.
        EXPECT_EQ(prefs->getFloat("musicVolume"), stored.value_or(0.5f));
        // Each pass builds a new world, so the instance is looked up again after open() and
        // compared with the reference the pauser holds.
        EXPECT_EQ(pauser->audioManager.get(), AudioManager::Instance());
    }
}

TEST_F(TimeLinePauserTest, WithoutAnAudioManagerTheLessonRunsSilentlyAsBefore) {
    open(without(&Options::audioManager));
    EXPECT_FALSE(pauser->audioManager);
    EXPECT_FALSE(log.contains("Setting music volume to:"));
    EXPECT_EQ(prefs->getInt("training"), 1);
    // Muted and Paused are separate flags: Muted is set here while the timeline still runs on to
    // its first marker.
    EXPECT_TRUE(pauser->Muted);
    EXPECT_FALSE(pauser->Paused);
    playTo(2.0);
    EXPECT_EQ(text("Target"), "two");
    EXPECT_EQ(world->errorCount(), 0);
}

TEST_F(TimeLinePauserTest, EveryTrackPlaysFromTheFirstFrameOnEvenOneItsAuthorMuted) {
    open({});
    // This covers both tracks of the timeline, including the second one, which the JSON marks as
    // muted.
    for (size_t i = 0; i < director().outputTrackCount(); ++i) EXPECT_FALSE(director().isTrackMuted(i)) << i;
    EXPECT_EQ(text("Early"), "early") << "a marker inside the first frame is not lost to the start-up mute";
    // Someone mutes a track mid-lesson: the next frame clears it again.
    director().setTrackMuted(0, true);
    frames(1);
    EXPECT_FALSE(director().isTrackMuted(0));
}

TEST_F(TimeLinePauserTest, SwitchTwiceResumesExactlyWhereTheLessonWasHeld) {
    open({});
    playTo(1.5);
    pauser->PausePlaySwitch();
    const double held = director().time();
    EXPECT_TRUE(pauser->Paused);
    // 180 frames are three seconds. Unheld, the lesson would go from 1.5 to 4.5 s and pass both
    // markers.
    frames(180);
    EXPECT_EQ(director().time(), held);
    EXPECT_TRUE(dialogs().mute);
    EXPECT_NE(text("Target"), "two") << "three seconds held, the marker at 2 s has not fired";

    pauser->PausePlaySwitch();
    EXPECT_FALSE(pauser->Paused);
    EXPECT_TRUE(dialogs().mute) << "audible again from the next frame, not at once";
    frames(1);
    // The resumed time is the held time plus one full frame, with nothing added for the three
    // seconds spent waiting.
    EXPECT_DOUBLE_EQ(director().time(), held + static_cast<double>(kFrame));
    EXPECT_FALSE(dialogs().mute);
    playTo(2.0);
    EXPECT_EQ(text("Target"), "two");
}

TEST_F(TimeLinePauserTest, WhileHeldSomeoneElsePlayingTheDirectorDoesNotAdvanceTheLesson) {
    open({});
    playTo(1.0);
    // Held less than a frame before a marker, where one stray frame of play would fire it.
    director().setTime(1.99);
    // One frame from 1.99 ends near 2.007, so a single unheld step would cross the marker at 2.
    pauser->Pause();
    const double held = director().time();
    // Like a rig's timeline gate that plays the director every frame.
    frames(120, [&] { director().play(); });
    EXPECT_EQ(director().time(), held);
    EXPECT_NE(text("Target"), "two") << "the marker just after the held time never fired";
    // The seek lands beyond both markers. Had it counted, the final text could not be "two", since
    // the marker at 4 would be behind the lesson.
    director().setTime(5.0);
    frames(1);
    EXPECT_EQ(director().time(), held) << "a seek is undone too";
    pauser->UnPause();
    frames(2);
    EXPECT_EQ(text("Target"), "two");
}

TEST_F(TimeLinePauserTest, UnPauseWhenNotHeldLeavesTheLessonWhereItIs) {
    open({});
    playTo(3.0);
    // Overwrites what the marker wrote, so a second firing would show as "two" again.
    world->find("Target")->getComponent<fl::Text>()->setText("after two");
    const double now = director().time();
    pauser->UnPause();
    EXPECT_EQ(director().time(), now) << "not rewound to the never-held time 0";
    // Ten frames take the lesson from 3 to about 3.17 s, short of the marker at 4 that would
    // replace the text.
    frames(10);
    EXPECT_GT(director().time(), now);
    EXPECT_EQ(text("Target"), "after two") << "the marker at 2 s does not fire again";
}

TEST_F(TimeLinePauserTest, MissingPartsAreReportedByFieldAndNothingCrashes) {
    struct Case {
        const char* what;
        Options options;
        const char* error;
    };
    const Case cases[] = {
        {"no dialogue source", without(&Options::dialogs), "Dialogs"},
        {"no director", without(&Options::director), "director"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        open(c.options);
        // One missing part gives one error, and the start-up still goes on to mark the training as
        // seen.
        EXPECT_EQ(world->errorCount(), 1);
        EXPECT_TRUE(log.contains(std::string("scenes/Training.json: Lesson:TimeLinePauser: ") + c.error + ":"));
        EXPECT_EQ(prefs->getInt("training"), 1);
        pauser->PausePlaySwitch();
        frames(30);
        EXPECT_TRUE(pauser->Paused);
        // Null in the row without a director, where just the Paused flag can be checked. The
        // fixture's director() would dereference null there.
        if (fl::PlayableDirector* d = pauser->director()) {
            const double held = d->time();
            frames(30);
            EXPECT_EQ(d->time(), held) << "the hold works without the dialogue source";
        }
        pauser->PausePlaySwitch();
        frames(1);
        EXPECT_FALSE(pauser->Paused);
    }
}

// ---- the game's training scene

class TrainingSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied first, so the name found at the end of the lesson was put there during the
        // lesson.
        progression::sceneToLoad(world).clear();
        ASSERT_TRUE(world.loadSceneNow("Training")) << world.lastLoadError();
        world.step(kFrame);
        director = world.find("CM vcam1")->getComponent<fl::PlayableDirector>();
        ASSERT_NE(director, nullptr);
    }
    // Returns null while the bomb cannot be found, so a waiting condition can poll for a rig that
    // is not there yet.
    BombRig* rig(int n) {
        fl::GameObject* o = world.find("Bomb" + std::to_string(n));
        return o ? o->getComponent<BombRig>() : nullptr;
    }
    // Steps until `done` holds, at most `seconds` of game time.
    bool stepUntil(const std::function<bool()>& done, float seconds) {
        // The condition is tested before each step and once more after the last, so a change in
        // the final frame still counts.
        for (int i = 0; i < static_cast<int>(seconds / kFrame) && !done(); ++i) world.step(kFrame);
        return done();
    }

    fl::LogCapture log{true};
    fl::Preferences prefs;
    fl::World world{fl::Content(FUSELAB_CONTENT_DIR), &prefs};
    fl::PlayableDirector* director = nullptr;
};

TEST_F(TrainingSceneTest, TheLessonHoldsAtEachTaskUntilItsRigLetsGoThenReturnsToTheMenu) {
    EXPECT_EQ(prefs.getInt("training"), 1);
    for (int task = 1; task <= 4; ++task) {
        SCOPED_TRACE(task);
        ASSERT_TRUE(stepUntil([&] { return rig(task) && rig(task)->timelinePaused; }, 60.0f));
        EXPECT_EQ(world.find("LevelMenu")->getComponent<InGameMenu>()->GameControllerRig.get(), world.find("Bomb" + std::to_string(task)))
            << "the menu works the bomb the camera shows";
        // Ten seconds at the task: the rigs already done, which let their director play, do not move it.
        for (int i = 0; i < 600; ++i) world.step(kFrame);
        // Sampled after the ten seconds, then compared a second later, so the check is that the
        // director stands still and not when exactly it stopped.
        const double held = director->time();
        for (int i = 0; i < 60; ++i) world.step(kFrame);
        EXPECT_EQ(director->time(), held);
        for (int done = 1; done < task; ++done) {
            ASSERT_NE(rig(done), nullptr) << "an earlier bench stays out";
            EXPECT_FALSE(rig(done)->timelinePaused);
        }
        // What the task's rule does once the player has done it.
        rig(task)->timelinePaused = false;
        // Two steps leave a frame for the release to be noticed and one for the director to move,
        // whichever of them updates first.
        world.step(kFrame);
        world.step(kFrame);
        EXPECT_GT(director->time(), held);
    }
    // After the fourth release the rest of the lesson plays out. The test waits for the name of
    // the next scene and does not load it.
    ASSERT_TRUE(stepUntil([&] { return !progression::sceneToLoad(world).empty(); }, 30.0f));
    EXPECT_EQ(progression::sceneToLoad(world), "MainMenu");
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
