// The light bar: the F key's short and long presses with the first-frame long press, siren modes
// switching and spinning the lights, and the lights' own flashing.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "presentation/CopLight.h"
#include "presentation/LightManager.h"
#include "support/TestContent.h"

namespace {

// A power of two, so times and the long-press moment add up exactly.
constexpr float kFrame = 1.0f / 64.0f;

// Bar manages three child lights: one that spins, one that flickers and one that is inactive.
// Turned stands outside Bar and serves to check Offset alone. As content is passed to world, it
// has to be declared before it.
class LightManagerTest : public ::testing::Test {
protected:
    // The argument replaces the whole fields object, so a caller that leaves out lightParent must
    // still repeat countDown.
    void load(const std::string& managerFields = R"({"lightParent": "Bar", "countDown": 0.25})") {
        content.scene("Bar", R"({"objects": [
            {"name": "Bar", "components": [{"type": "LightManager", "fields": )" + managerFields + R"(}],
             "children": [
                {"name": "Spinner", "components": [{"type": "Light"}, {"type": "CopLight", "fields": {"rotation": true}}]},
                {"name": "Flasher", "components": [{"type": "Light"},
                    {"type": "CopLight", "fields": {"flickering": true, "delayFlicker": 0.5, "speedFlicker": 0.25}}]},
                {"name": "Off", "active": false, "components": [{"type": "Light"}, {"type": "CopLight"}]}]},
            {"name": "Turned", "rotation": [0, 10, 0], "components": [{"type": "CopLight", "fields": {"Offset": 30}}]}]})");
        ASSERT_TRUE(world.loadSceneNow("Bar")) << world.lastLoadError();
        // The first frame is run here, so each test begins with its long press already under way
        // and the horn on. Tests about later presses end it with pressF(1).
        world.step(kFrame);
        bar = world.find("Bar")->getComponent<LightManager>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    // F goes down in one frame and up `held` frames later.
    void pressF(int held) {
        world.inputFeed().keyPress("F");
        world.step(kFrame);
        // The step above is the first held frame, so counting starts at 1 and pressF(1) releases
        // in the very next frame.
        for (int i = 1; i < held; ++i) world.step(kFrame);
        world.inputFeed().keyRelease("F");
        world.step(kFrame);
    }
    // False means that at least one of the two is off, not that both are.
    bool lightsOn() const {
        for (const char* name : {"Spinner", "Flasher"})
            if (!world.find(name)->getComponent<fl::Light>()->enabled()) return false;
        return true;
    }
    float yaw(const char* name) const { return world.find(name)->transform().localEulerAngles().y; }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
    LightManager* bar = nullptr;
};

TEST_F(LightManagerTest, StartCollectsActiveLightsAndSwitchesThemOn) {
    load();
    ASSERT_EQ(bar->LightList.size(), 2u) << "the inactive light is left out";
    EXPECT_EQ(bar->LightList[0]->gameObject().name(), "Spinner");
    EXPECT_EQ(bar->LightList[1]->gameObject().name(), "Flasher");
    EXPECT_EQ(bar->lights.size(), 2u);
    EXPECT_TRUE(lightsOn());
    // The object's own rotation of 10 plus the Offset of 30 gives 40.
    EXPECT_NEAR(yaw("Turned"), 40.0f, 1e-3) << "Offset turns about its own vertical axis";
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(LightManagerTest, FirstFrameIsALongPressThatTheFirstReleaseEnds) {
    load();
    // Without any key: mode 1 with pressTime 0 becomes a long press at once.
    EXPECT_TRUE(bar->horn);
    EXPECT_FLOAT_EQ(bar->mode, 2.0f);
    // The horn is already on, so this press must not start a new timing; downTime stays 0 and the
    // coming release ends the long press.
    world.inputFeed().keyPress("F");
    world.step(kFrame);
    EXPECT_FLOAT_EQ(bar->downTime, 0.0f) << "the press is ignored on the way down";
    EXPECT_TRUE(bar->horn);
    world.inputFeed().keyRelease("F");
    world.step(kFrame);
    EXPECT_FALSE(bar->horn);
    EXPECT_FLOAT_EQ(bar->mode, 0.0f);
    EXPECT_EQ(bar->sirenMode, 1) << "the first short press changes nothing";
    pressF(1);
    EXPECT_EQ(bar->sirenMode, 2) << "the second one does";
    EXPECT_FLOAT_EQ(bar->mode, 3.0f);
}

TEST_F(LightManagerTest, ShortPressesCycleSirenModesAndLongPressesKeepThem) {
    // With 1/64 s frames and countDown 0.25 s, the long-press moment falls on the 16th frame after the press.
    struct Case { const char* name; int held; bool longPress; };
    // The press takes one step and the loop runs held - 1 more. With held 16 that is 15/64 s, and
    // the release arrives in the frame that reaches 0.25 s, where it wins. With 17 the loop itself
    // reaches 16/64 s and the horn sounds.
    const Case cases[] = {
        {"0.1 s", 6, false},
        {"released in the frame the long press is reached", 16, false},
        {"one frame longer", 17, true},
        {"0.5 s", 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        // Without this the measured press would be swallowed by the long press from the first
        // frame, and sirenMode would not move in the short cases.
        pressF(1);  // ends the first frame's long press
        const int before = bar->sirenMode;
        world.inputFeed().keyPress("F");
        world.step(kFrame);
        const double down = world.time().time;
        bool hornSeen = false;
        double hornFrom = 0;
        for (int i = 1; i < c.held; ++i) {
            world.step(kFrame);
            // This must come before hornSeen is updated, so that hornFrom keeps the first frame
            // with the horn and is not overwritten by later ones.
            if (bar->horn && !hornSeen) hornFrom = world.time().time - down;
            hornSeen = hornSeen || bar->horn;
        }
        world.inputFeed().keyRelease("F");
        world.step(kFrame);
        EXPECT_EQ(hornSeen, c.longPress);
        EXPECT_FALSE(bar->horn) << "the release ends a long press";
        if (c.longPress) {
            // Exact equality holds because 16 steps of 1/64 add up without rounding.
            EXPECT_DOUBLE_EQ(hornFrom, 0.25);
            EXPECT_EQ(bar->sirenMode, before);
            EXPECT_FLOAT_EQ(bar->mode, 0.0f);
        } else {
            EXPECT_EQ(bar->sirenMode, before + 1);
            EXPECT_FLOAT_EQ(bar->mode, 3.0f);
        }
    }
}

TEST_F(LightManagerTest, SirenModesSwitchLightsSpinAndFlicker) {
    load();
    pressF(1);
    // The flicker column depends on the order of the steps: mode 0 follows mode 2 and so still
    // shows true.
    struct Step { int sirenMode; bool lightsOn; float degreesPerSecond; bool flicker; };
    // Short presses from mode 1: 2, 0, 1, 2. The flicker flag stays as it was in mode 0.
    const Step steps[] = {{1, true, 300, false}, {2, true, 420, true}, {0, false, 0, true}, {1, true, 300, false}, {2, true, 420, true}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(s.sirenMode);
        // The first step checks the starting mode, so it has no press.
        if (i > 0) pressF(1);
        ASSERT_EQ(bar->sirenMode, s.sirenMode);
        EXPECT_EQ(lightsOn(), s.lightsOn);
        const float from = yaw("Spinner");
        frames(8);
        float turned = yaw("Spinner") - from;
        // Eight frames are an eighth of a second, which is 37.5 degrees at 300 per second and 52.5
        // at 420. That is far below a full turn, so the yaw can pass 360 once at most.
        if (turned < 0) turned += 360.0f;
        EXPECT_NEAR(turned, s.degreesPerSecond * 8 * kFrame, 1e-2);
        EXPECT_EQ(world.find("Flasher")->getComponent<CopLight>()->flicker, s.flicker);
    }
}

TEST_F(LightManagerTest, FlickeringLightFlashesAfterItsDelayWhateverTheSirenMode) {
    load();
    auto* light = world.find("Flasher")->getComponent<fl::Light>();
    const double started = world.time().time;
    // Changes fall near 0.75, 1.0, 1.25 and 1.5 s after the start. The samples sit 0.05 s beside
    // them, about three frames, so a frame of difference in the start does not matter.
    struct Moment { double at; float intensity; };
    // Delay 0.5, one more phase of 0.25, then 0 and 3 in turns.
    const Moment moments[] = {{0.70, 1}, {0.80, 0}, {1.05, 3}, {1.30, 0}, {1.55, 3}};
    for (const Moment& m : moments) {
        while (world.time().time - started < m.at) world.step(kFrame);
        EXPECT_FLOAT_EQ(light->intensity, m.intensity) << m.at;
    }
    // Three presses are needed: the first ends the opening long press, the second goes to mode 2
    // and the third to mode 0.
    pressF(1);
    pressF(1);
    pressF(1);
    ASSERT_EQ(bar->sirenMode, 0);
    float seen = light->intensity;
    bool changed = false;
    // 40 frames are 0.625 s, more than two phases of 0.25 s, so at least one change must fall
    // inside.
    for (int i = 0; i < 40; ++i) {
        world.step(kFrame);
        changed = changed || light->intensity != seen;
        // Each frame is compared with the one before it, so a light that flashes and returns to
        // its earlier intensity still counts as changed.
        seen = light->intensity;
    }
    EXPECT_TRUE(changed) << "switching the lights off does not stop the flashing";
    EXPECT_FLOAT_EQ(world.find("Spinner")->getComponent<fl::Light>()->intensity, 1.0f) << "only flickering lights flash";
}

TEST_F(LightManagerTest, WithoutLightParentItIsReportedAndTheKeyStillWorks) {
    load(R"({"countDown": 0.25})");
    EXPECT_TRUE(log.contains("Bar:LightManager: lightParent:"));
    EXPECT_TRUE(bar->lights.empty());
    // As with lights present, the first press ends the opening long press and the second moves
    // from mode 1 to 2, so the key handling does not depend on the list.
    pressF(1);
    pressF(1);
    EXPECT_EQ(bar->sirenMode, 2);
}

} // namespace
