// The bomb rig on a real scene built from the kit's templates: start-up, the logic tick, the queries over
// its part groups, the two outcomes with the defusal rule, focus loss and the training gate.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "components/ActiveElement.h"
#include "components/DisplayContainer.h"
#include "components/LedElement.h"
#include "components/LidContainer.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "platform/Engine.h"
#include "progression/SceneChange.h"
#include "support/TestContent.h"

namespace {

// Runs code inside the per-frame pass, after the rig (it comes later in the scene).
class RigTestScript : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<RigTestScript>&) {}
    // A one-shot slot: update empties it before running it, so each assignment gives one run.
    // inPass fills it.
    std::function<void()> onUpdate;

protected:
    void update() override {
        // The exchange clears the slot before the call, so a callback that assigns onUpdate again
        // queues work for the next frame and is not wiped afterwards.
        if (auto fn = std::exchange(onUpdate, nullptr)) fn();
    }
};
// Makes the type known by the name that the scene's "Script" object uses in its component list.
FL_REGISTER_COMPONENT(RigTestScript);

// The scene's prefabs (CameraRig, Wire3, Led and so on) come from these folders, so this has to
// run before loadSceneNow. It may run after the World is constructed, as the display test does.
void copyKit(const fltest::TempContent& content) {
    content.copyGame({"models", "models", "materials", "textures", "prefabs", "postprocess", "ui", "video"});
}

// Variations of the rig scene. The strings are pasted into the JSON as they are, so the commas
// must be right or the scene no longer parses.
struct SceneOptions {
    std::string rigFields;      // extra BombRig fields, JSON members with a leading comma
    std::string extraObjects;   // extra root objects, JSON with a trailing comma
    // When false, only the rig's BombDisplay reference is left out; the Display object itself
    // stays in the scene.
    bool withDisplay = true;
};

// Builds the scene that the tests share. The ids matter to the queries: W1 and W2 have id 3 and W3
// has 4, L2 has 2, and E2 and E3 have 2 and 3. Parts without an override keep their template's id.
// "Script" has to stay the last root object so that its update follows the rig's.
std::string rigScene(const SceneOptions& o) {
    return R"({ "scene": "Rig", "objects": [
      { "name": "LevelMenu", "components": [ { "type": "InGameMenu", "fields": {
          "scren_resolution_x": 1280, "scren_resolution_y": 720, "GameControllerRig": "Bomb",
          "pause_menu": "LevelMenu/Pause", "winView": "LevelMenu/Win", "looseView": "LevelMenu/Lose" } } ],
        "children": [
          { "name": "Pause", "components": [ { "type": "Canvas" } ] },
          { "name": "Win", "components": [ { "type": "Canvas" } ] },
          { "name": "Lose", "components": [ { "type": "Canvas" } ] } ] },
      )" + o.extraObjects + R"(
      { "prefab": "CameraRig", "name": "CameraRig",
        "overrides": { "CameraRotate/Main Camera": { "components": { "CollisionDetect": { "BombRigObject": "Bomb" } } } } },
      { "name": "Readout", "components": [ { "type": "Text" } ] },
      { "name": "Bomb", "components": [ { "type": "BombRig", "fields": {
          "BombTimer": 90, "LogisUpdateInterval": 1, "JammerActivationWindow": 5,
          "CameraObject": "CameraRig/CameraRotate/Main Camera", "CameraRotate": "CameraRig/CameraRotate",
          "CameraFieldOfViewMin": 20, "CameraFieldOfViewMax": 60, "CameraZoomMultiplyer": 5,
          "ColliderLayer": [8], "MulticetOutputElement": "Readout",
          "BombWiresGroup": "Bomb/Wires", "BombLidsGroup": "Bomb/Lids", "BombLedsGroup": "Bomb/Leds",
          "BombInteractableObjectsGroup": "Bomb/Elements")" +
           (o.withDisplay ? std::string(R"(, "BombDisplay": "Bomb/Display")") : std::string()) + o.rigFields + R"( } } ],
        "children": [
          { "name": "Wires", "children": [
            { "prefab": "Wire3", "name": "W1", "position": [0, 0.3, 0],
              "overrides": { "": { "components": { "WireContainer": { "id": 3 } } } } },
            { "prefab": "Wire3", "name": "W2", "position": [0, 0.1, 0],
              "overrides": { "": { "components": { "WireContainer": { "id": 3 } } } } },
            { "prefab": "Wire3", "name": "W3", "position": [0, -0.1, 0],
              "overrides": { "": { "components": { "WireContainer": { "id": 4 } } } } } ] },
          { "name": "Lids", "children": [ { "prefab": "LidPlain2", "name": "Lid", "position": [0.6, -0.4, 0] } ] },
          { "name": "Leds", "children": [
            { "prefab": "Led", "name": "L1", "position": [-0.6, 0.4, 0] },
            { "prefab": "Led", "name": "L2", "position": [-0.5, 0.4, 0], "overrides": { "": { "components": { "LedElement": { "id": 2 } } } } },
            { "prefab": "Led", "name": "L3", "position": [-0.4, 0.4, 0] } ] },
          { "name": "Elements", "children": [
            { "prefab": "ElementPress", "name": "E1", "position": [-0.6, -0.4, 0] },
            { "prefab": "ElementPress", "name": "E2", "position": [-0.5, -0.4, 0], "overrides": { "": { "components": { "ActiveElement": { "id": 2 } } } } },
            { "prefab": "ElementPress", "name": "E3", "position": [-0.4, -0.4, 0], "overrides": { "": { "components": { "ActiveElement": { "id": 3 } } } } } ] },
          { "prefab": "Display4", "name": "Display", "position": [0, 0.5, 0] } ] },
      { "name": "Script", "components": [ { "type": "RigTestScript" } ] }
    ] })";
}

// Holds one world on the rig scene. Loading happens in build rather than SetUp, so a test can pass
// its own options or write extra content files first. Tests that loop over cases don't call build
// and make a fresh world for each row.
class BombRigTest : public ::testing::Test {
protected:
    void build(const SceneOptions& o = {}) {
        copyKit(content);
        content.scene("Rig", rigScene(o));
        // An empty scene to land in: finishing the training makes this the active scene, so it
        // must exist in the content.
        content.scene("LoadingScreen", R"({ "scene": "LoadingScreen", "objects": [] })");
        // Starts with no scene requested, so a name found here later was put there by the test's
        // own actions.
        progression::sceneToLoad(world).clear();
        ASSERT_TRUE(world.loadSceneNow("Rig")) << world.lastLoadError();
        // This step also ticks the rig once, so after build the timers are already 1/60 s below
        // their scene values.
        frame();  // start pass
        ASSERT_NE(rigPtr(), nullptr);
    }
    void frame() { world.step(1.0f / 60.0f); }
    // Looks the rig up anew on each call instead of keeping a pointer, so it gives null once the
    // scene with the bomb is gone.
    BombRig* rigPtr() {
        fl::GameObject* b = world.find("Bomb");
        return b ? b->getComponent<BombRig>() : nullptr;
    }
    // Unchecked: use it only after build has succeeded and while the "Rig" scene is still loaded.
    BombRig& rig() { return *rigPtr(); }
    fl::GameObject* at(const std::string& path) { return world.findPath(path); }
    bool canvasOn(const char* name) { return at(std::string("LevelMenu/") + name)->getComponent<fl::Canvas>()->enabled(); }
    // Runs fn inside the next frame's update pass. The frame is stepped before returning, so fn
    // may capture the test's locals by reference.
    void inPass(std::function<void()> fn) {
        at("Script")->getComponent<RigTestScript>()->onUpdate = std::move(fn);
        frame();
    }
    // Gives null when the camera has no volume or the volume has no profile instance yet. The
    // effect is read from that instance, because that is where the rig's switching shows.
    fl::DepthOfField* depthOfField() {
        auto* volume = at("CameraRig/CameraRotate/Main Camera")->getComponent<fl::PostProcessVolume>();
        return volume && volume->instance() ? volume->instance()->get<fl::DepthOfField>() : nullptr;
    }
    // Gives null when the segment is not there, which is also what remains after a cut has removed
    // it.
    WireComponent* segment(const std::string& wire, int n) {
        fl::GameObject* s = at("Bomb/Wires/" + wire + "/Segment_" + std::to_string(n));
        return s ? s->getComponent<WireComponent>() : nullptr;
    }

    fl::LogCapture log{true};
    // Must be declared before world, which is constructed from it and destroyed before it.
    fltest::TempContent content;
    fl::World world{content.content()};
};

TEST_F(BombRigTest, StartFindsMenuCameraAndShowsTheStartTime) {
    build();
    EXPECT_NE(rig().IGM.get(), nullptr);
    // The rig's own fields in the scene set no resolution; 1280 by 720 stands only on the
    // InGameMenu component, so these values show that the rig found the menu.
    EXPECT_FLOAT_EQ(rig().resolution_x, 1280.0f);
    EXPECT_FLOAT_EQ(rig().resolution_y, 720.0f);
    EXPECT_FLOAT_EQ(rig().CameraFieldOfView, 40.0f);
    EXPECT_TRUE(rig().scale_tuch_finished);
    EXPECT_TRUE(rig().de_collusion_finished);
    EXPECT_FALSE(rig().Pause);
    // The level profile ships with depth of field off; the rig switches it on.
    ASSERT_NE(depthOfField(), nullptr);
    EXPECT_TRUE(depthOfField()->active);
    // No "CM vcam1" in this scene: the gate stays inert.
    EXPECT_FALSE(rig().director);
    // Shown at start (90), the first tick does not refresh yet at an interval of 1 s.
    EXPECT_FLOAT_EQ(at("Bomb/Display")->getComponent<DisplayContainer>()->InputTimeInSeconds, 90.0f);
    // The start frame has already ticked: 90 - 1/60 is about 89.98, while the display still holds
    // 90.
    EXPECT_LT(rig().BombTimer, 90.0f);
}

// Runs 120 frames, 2 seconds, per interval. At 1 s a few refreshes are allowed, since the phase of
// the interval is not fixed; at 0 each of the 120 frames must refresh.
TEST_F(BombRigTest, DisplayIsRefreshedAtItsIntervalWhileTimersRunBelowZero) {
    struct Case { float interval; int minRefreshes; int maxRefreshes; };
    for (const Case& c : std::vector<Case>{{1.0f, 1, 3}, {0.0f, 120, 120}}) {
        SCOPED_TRACE(c.interval);
        fltest::TempContent fresh;
        fl::World w{fresh.content()};
        copyKit(fresh);
        fresh.scene("Rig", rigScene({}));
        ASSERT_TRUE(w.loadSceneNow("Rig")) << w.lastLoadError();
        w.step(1.0f / 60.0f);
        auto* r = w.find("Bomb")->getComponent<BombRig>();
        // Set after the start frame, so the loop takes it from 1 to about -1; the check against
        // -0.9 leaves room for rounding.
        r->BombTimer = 1.0f;
        r->LogisUpdateInterval = c.interval;
        auto* d = w.findPath("Bomb/Display")->getComponent<DisplayContainer>();
        std::set<float> shown;
        for (int i = 0; i < 120; ++i) {
            const float before = d->InputTimeInSeconds;
            w.step(1.0f / 60.0f);
            // Counting distinct values works because the timer falls every frame, so no two
            // refreshes show the same time.
            if (d->InputTimeInSeconds != before) shown.insert(d->InputTimeInSeconds);
        }
        EXPECT_GE(static_cast<int>(shown.size()), c.minRefreshes);
        EXPECT_LE(static_cast<int>(shown.size()), c.maxRefreshes);
        // No timer of its own: the countdown goes on below zero and nothing ends the bomb.
        EXPECT_LT(r->BombTimer, -0.9f);
        // The window starts at 5; the start frame and the 120 loop frames take off about 2.017 s,
        // leaving about 2.983.
        EXPECT_LT(r->JammerActivationWindow, 3.0f);
        EXPECT_FALSE(r->Pause);
    }
}

TEST_F(BombRigTest, CustomTimerCountsOnlyWhileRunning) {
    build();
    rig().StartCustumeTimer();
    for (int i = 0; i < 30; ++i) frame();
    rig().StopCustumeTimer();
    const float held = rig().CustumTimer;
    // 30 frames of 1/60 s make 0.5 s; the tolerance equals three frames.
    EXPECT_NEAR(held, 0.5f, 0.05f);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_FLOAT_EQ(rig().CustumTimer, held);
    // A stopped rig moves no timer.
    rig().StopBomb();
    const float timer = rig().BombTimer;
    frame();
    EXPECT_FLOAT_EQ(rig().BombTimer, timer);
}

TEST_F(BombRigTest, QueriesSeeTheGroupsAsTheyAreNow) {
    build();
    EXPECT_FALSE(rig().IsCutWire(3));
    // Two wires share id 3; cutting one of them is enough.
    fl::GameObject* seg = &segment("W2", 2)->gameObject();
    // Segment 2 is the middle one, which is the one that cuts the wire. The call goes straight to
    // the segment, without a tap or a tool.
    segment("W2", 2)->ActionCut(seg);
    EXPECT_TRUE(rig().IsCutWire(3));
    EXPECT_FALSE(rig().IsCutWire(4));
    // W1 has the same id but is uncut, so 3 is listed once.
    EXPECT_EQ(rig().CollectCuttedWiresIds(), std::vector<int>{3});

    EXPECT_TRUE(rig().HasLid());
    EXPECT_TRUE(rig().IsLidClosed(1));
    EXPECT_EQ(rig().GetLids().size(), 1u);
    // No frame is stepped before the next checks: the queries must notice the removal at once.
    world.destroy(at("Bomb/Lids/Lid"));
    EXPECT_FALSE(rig().HasLid());
    // A lid that no longer exists counts as not closed.
    EXPECT_FALSE(rig().IsLidClosed(1));

    for (const char* e : {"E1", "E2", "E3"}) at(std::string("Bomb/Elements/") + e)->getComponent<ActiveElement>()->use();
    EXPECT_EQ(rig().CollectUsedIntObjects(), (std::vector<int>{1, 2, 3}));
    rig().ResetActiveElemetsInputs(1, 2);
    EXPECT_FALSE(rig().IsUsed(1));
    EXPECT_FALSE(rig().IsUsed(2));
    EXPECT_TRUE(rig().IsUsed(3));

    // L1 and L3 keep the template's id 1.
    auto led = [&](const char* n) { return at(std::string("Bomb/Leds/") + n)->getComponent<LedElement>()->active; };
    rig().EnableLed(1);
    EXPECT_TRUE(led("L1"));
    EXPECT_FALSE(led("L2"));
    EXPECT_TRUE(led("L3"));
    rig().EnableLed(2);
    rig().DissableLed(1);
    EXPECT_FALSE(led("L1"));
    EXPECT_TRUE(led("L2"));
    rig().DissableAllLeds();
    EXPECT_FALSE(led("L2"));
    EXPECT_EQ(rig().ColectLeds().size(), 3u);
    // A group left unassigned gives an empty list instead of a failure.
    EXPECT_TRUE(rig().ColectChilds(nullptr).empty());

    rig().StopDisplay();
    EXPECT_FALSE(at("Bomb/Display")->getComponent<DisplayContainer>()->IsOn);
}

TEST_F(BombRigTest, MultimeterReadingIsTheSumOfBothProbes) {
    build(SceneOptions{R"(, "ToolsMode": 1)", "", true});
    auto text = [&] { return at("Readout")->getComponent<fl::Text>()->text(); };
    frame();
    EXPECT_EQ(text(), "0V");
    // Potentials are written directly, so the sums don't depend on the values in the wire
    // template.
    segment("W1", 1)->potential = 1.5f;
    segment("W3", 2)->potential = 3.0f;
    rig().multicet_mesure_one = &segment("W1", 1)->gameObject();
    frame();
    // With one probe placed the reading stays at 0V, although that segment carries 1.5.
    EXPECT_EQ(text(), "0V");
    rig().multicet_mesure_two = &segment("W3", 2)->gameObject();
    frame();
    EXPECT_EQ(text(), "4.5V");
    EXPECT_FLOAT_EQ(rig().multicet_result, 4.5f);
    segment("W3", 2)->potential = 10.5f;
    frame();
    // 1.5 + 10.5 = 12, written without decimals, while 4.5 keeps its one.
    EXPECT_EQ(text(), "12V");
    // Another tool: the rig no longer writes the label, and the in-level menu blanks it, so no stale
    // reading stays on the HUD.
    rig().ToolsMode = 0;
    rig().multicet_mesure_two.reset();
    frame();
    // The last result stays in the field, even with a probe removed, because the sum is only
    // renewed while the multimeter is the active tool.
    EXPECT_FLOAT_EQ(rig().multicet_result, 12.0f);
    EXPECT_EQ(text(), "");
}

TEST_F(BombRigTest, DefusalFollowsTheStoredProgress) {
    struct Case { int current; int unlocked; const char* scene; int unlockedAfter; bool win; };
    // Level 20 is the last: it leads to the "Congratulations" scene without a win view and unlocks
    // nothing more. Defusing the newest unlocked level (5 of 5) unlocks 6; replaying an older one
    // (5 of 9) must leave 9 as it is.
    const std::vector<Case> cases = {
        {20, 20, "Congratulations", 20, false},
        {5, 5, "", 6, true},
        {5, 9, "", 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current * 100 + c.unlocked);
        fltest::TempContent fresh;
        copyKit(fresh);
        fresh.scene("Rig", rigScene({}));
        fl::World w{fresh.content()};
        w.prefs().setInt("currentLevel", c.current);
        w.prefs().setInt("lastUnlockedLevel", c.unlocked);
        ASSERT_TRUE(w.loadSceneNow("Rig")) << w.lastLoadError();
        w.step(1.0f / 60.0f);
        auto* r = w.find("Bomb")->getComponent<BombRig>();
        // Called directly and checked without another frame, so all effects must be in place when
        // the call returns.
        r->BombDefused();
        EXPECT_TRUE(r->Pause);
        EXPECT_EQ(progression::sceneToLoad(w), c.scene);
        EXPECT_EQ(w.prefs().getInt("lastUnlockedLevel"), c.unlockedAfter);
        EXPECT_EQ(w.findPath("LevelMenu/Win")->getComponent<fl::Canvas>()->enabled(), c.win);
    }
}

TEST_F(BombRigTest, OutcomesInOnePassStopTheRigAndTheLaterViewWins) {
    build();
    world.prefs().setInt("currentLevel", 3);
    world.prefs().setInt("lastUnlockedLevel", 3);
    // The repeated explosion must do no harm: the lose view stays on and the rig stays stopped.
    inPass([&] {
        rig().BombExplode();
        rig().BombExplode();
    });
    EXPECT_TRUE(rig().Pause);
    EXPECT_TRUE(canvasOn("Lose"));
    EXPECT_FALSE(depthOfField()->active);
    const float timer = rig().BombTimer;
    frame();
    EXPECT_FLOAT_EQ(rig().BombTimer, timer);

    // The rig is already stopped by the first pass, yet both outcomes still act. The later defusal
    // swaps the views and raises the unlocked level from 3 to 4.
    inPass([&] {
        rig().BombExplode();
        rig().BombDefused();
    });
    EXPECT_TRUE(canvasOn("Win"));
    EXPECT_FALSE(canvasOn("Lose"));
    EXPECT_EQ(world.prefs().getInt("lastUnlockedLevel"), 4);
}

TEST_F(BombRigTest, LosingFocusPausesOnlyARunningLevel) {
    struct Case { bool training; bool stopped; bool pauses; };
    // The rows are an ordinary running level, a training level and a level already stopped; only
    // the first opens the pause menu.
    for (const Case& c : std::vector<Case>{{false, false, true}, {true, false, false}, {false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.training) + std::to_string(c.stopped));
        fltest::TempContent fresh;
        copyKit(fresh);
        fresh.scene("Rig", rigScene({c.training ? R"(, "IsTraning": true)" : "", "", true}));
        fl::World w{fresh.content()};
        ASSERT_TRUE(w.loadSceneNow("Rig")) << w.lastLoadError();
        w.step(1.0f / 60.0f);
        auto* r = w.find("Bomb")->getComponent<BombRig>();
        if (c.stopped) r->StopBomb();
        w.setFocus(false);
        w.step(1.0f / 60.0f);
        EXPECT_EQ(w.findPath("LevelMenu/Pause")->getComponent<fl::Canvas>()->enabled(), c.pauses);
        // The stopped row has Pause set by StopBomb, not by the focus loss, hence the "or".
        EXPECT_EQ(r->Pause, c.pauses || c.stopped);
        // Regaining focus changes nothing.
        w.setFocus(true);
        w.step(1.0f / 60.0f);
        EXPECT_EQ(r->Pause, c.pauses || c.stopped);
    }
}

TEST_F(BombRigTest, TimelineGateHoldsAndReleasesTheTrainingDirector) {
    // The 100 second duration keeps the timeline from ending by itself during the few frames of
    // this test.
    content.file("timelines/train.json", R"({ "duration": 100, "tracks": [] })");
    build({"", R"({ "name": "CM vcam1", "components": [ { "type": "PlayableDirector",
                  "fields": { "timeline": "timelines/train.json", "playOnAwake": false } } ] },)", true});
    ASSERT_TRUE(rig().director);
    fl::PlayableDirector& d = *rig().director.get();
    // playOnAwake is false, so it is the open gate that has started the director.
    EXPECT_TRUE(d.isPlaying());
    rig().timelinePaused = true;
    frame();
    EXPECT_FALSE(d.isPlaying());
    // The gate holds it even while the rig is stopped.
    rig().StopBomb();
    frame();
    EXPECT_FALSE(d.isPlaying());
    rig().timelinePaused = false;
    frame();
    EXPECT_TRUE(d.isPlaying());
}

// One frame has to do both steps: store "MainMenu" as the target and switch to the loading scene.
// After that frame the bomb's scene is gone, so rig() must not be used any more.
TEST_F(BombRigTest, FinishedTrainingGoesBackToTheMainMenuOnce) {
    build();
    rig().trainingFinished = true;
    rig().StopBomb();  // served also while stopped
    frame();
    EXPECT_EQ(progression::sceneToLoad(world), "MainMenu");
    EXPECT_EQ(world.activeScene(), "LoadingScreen");
}

} // namespace
