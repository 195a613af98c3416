// LEDs: dark when off, steady at their multiplier, pulsing near the turn of their triangle timer, and
// keeping their pulse phase while switched off. Built from the kit's LED template.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/LedElement.h"
#include "platform/Engine.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// Runs LEDs frame by frame and compares the intensity of their two lights, one on the LED and one
// on its first child, with values worked out from the period and the multiplier. Most tests build
// a one-LED scene with chosen fields, step the world at this frame length and read the lights and
// the timer back. With period 2 the timer rises to 1 and falls back to 0, and the light shows only
// while it is above 0.8. The test of broken LEDs writes its own scene without the template.
constexpr float kFrame = 1.0f / 60.0f;

class LedTest : public ::testing::Test {
protected:
    // Copies the LED template and the materials whose names begin with led_. The materials folder
    // is made first, since copying a file does not create it.
    void SetUp() override {
        fs::create_directories(content.root() / "materials");
        fs::copy(fs::path(FUSELAB_CONTENT_DIR) / "prefabs" / "Led.json", content.root() / "prefabs" / "Led.json");
        for (const auto& entry : fs::directory_iterator(fs::path(FUSELAB_CONTENT_DIR) / "materials"))
            if (entry.path().filename().string().rfind("led_", 0) == 0)
                fs::copy(entry.path(), content.root() / "materials" / entry.path().filename());
    }

    // A scene with one LED from the template under a "Leds" group, its LedElement fields overridden.
    LedElement* led(const std::string& fields) {
        content.scene("Leds", R"({"objects": [{"name": "Bomb", "children": [{"name": "Leds", "children": [
            {"prefab": "Led", "name": "Led_1", "overrides": {"": {"components": {"LedElement": )" + fields + "}}}}]}]}]}");
        // Reports the failure and returns null, because gtest's ASSERT macros cannot be used in a
        // function that returns a value. Callers therefore check the pointer before using it.
        if (!world.loadSceneNow("Leds")) {
            ADD_FAILURE() << world.lastLoadError();
            return nullptr;
        }
        return world.findPath("Bomb/Leds/Led_1")->getComponent<LedElement>();
    }
    // Relies on the halo being the first child of the LED. The result is null when that child
    // carries no light.
    static fl::Light* halo(const LedElement& l) { return l.gameObject().child(0)->getComponent<fl::Light>(); }
    static fl::Light* main(const LedElement& l) { return l.gameObject().getComponent<fl::Light>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

// Covers steady, fast and slow LEDs, as the period must not matter while active is false. The
// multiplier of 3 would show if it leaked through.
TEST_F(LedTest, InactiveLedIsDarkWhateverItsPeriod) {
    for (float period : {0.0f, 0.3f, 2.0f}) {
        SCOPED_TRACE(period);
        LedElement* l = led(R"({"period": )" + fl::toText(period) + R"(, "active": false, "intesity_multiplayer": 3})");
        ASSERT_TRUE(l);
        world.step(kFrame);
        // Lights the scene left bright are put out every frame.
        main(*l)->intensity = 5.0f;
        halo(*l)->intensity = 5.0f;
        // Ninety frames are 1.5 s, which passes the moment at 1 s when an active LED of period 2
        // would be brightest.
        for (int i = 0; i < 90; ++i) {
            world.step(kFrame);
            ASSERT_EQ(main(*l)->intensity, 0.0f) << "frame " << i;
            ASSERT_EQ(halo(*l)->intensity, 0.0f) << "frame " << i;
        }
    }
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(LedTest, SteadyLedShinesAtItsMultiplierWithTheHaloInTheMainColour) {
    LedElement* l = led(R"({"id": 4, "period": 0, "active": true, "intesity_multiplayer": 2.5})");
    ASSERT_TRUE(l);
    frames(10);
    EXPECT_EQ(l->id, 4);
    EXPECT_EQ(main(*l)->intensity, 2.5f);
    EXPECT_EQ(halo(*l)->intensity, 2.5f);
    EXPECT_EQ(l->mainLight(), main(*l));
    EXPECT_EQ(l->haloLight(), halo(*l));
    // The halo takes its colour from the main light.
    EXPECT_EQ(halo(*l)->color, main(*l)->color);
    EXPECT_EQ(l->timer, 0.0f) << "a steady LED leaves its timer alone";

    // The rig switches it by writing `active`.
    l->active = false;
    world.step(kFrame);
    EXPECT_EQ(main(*l)->intensity, 0.0f);
    EXPECT_EQ(halo(*l)->intensity, 0.0f);
    EXPECT_EQ(world.errorCount(), 0);
}

// The light is sin(timer - 0.8) times the multiplier and is dark below 0.8. With period 2 it glows
// from about 0.8 to 1.2 s and again from 2.8 to 3.2 s.
TEST_F(LedTest, PulsingLedGlowsOnlyAroundTheTurnOfItsCycle) {
    const float m = 4.0f;
    LedElement* l = led(R"({"period": 2, "active": true, "intesity_multiplayer": 4})");
    ASSERT_TRUE(l);
    // Four times 0.199 is about 0.795.
    const float peak = std::sin(0.2f) * m;  // about 0.199 times the multiplier
    float brightestFirst = 0.0f, brightestSecond = 0.0f;
    for (int i = 1; i <= 200; ++i) {  // 0 to 3.33 s
        world.step(kFrame);
        const double t = world.time().time;
        const float v = main(*l)->intensity;
        ASSERT_EQ(halo(*l)->intensity, v) << "t " << t;
        // The timer can pass either end of its range by up to one frame before it turns, so a
        // frame of slack is allowed on both sides.
        ASSERT_GE(l->timer, -kFrame);
        ASSERT_LE(l->timer, 1.0f + kFrame);
        // The limits leave a small margin around the glow from 0.8 to 1.2 s, so a frame landing
        // close to an edge is not judged.
        if (t < 0.78 || (t > 1.25 && t < 2.78)) {
            ASSERT_EQ(v, 0.0f) << "dark at t " << t;
        }
        // Frames lie about 0.017 s apart, so this window picks out frame 60 alone, even when the
        // summed time is slightly off.
        if (std::abs(t - 1.0) < 0.01) {
            EXPECT_NEAR(v, peak, 0.01f) << "peak at t " << t;
        }
        if (std::abs(t - 0.9) < 0.005) {
            EXPECT_NEAR(v, std::sin(0.1f) * m, 0.01f) << "rising at t " << t;
        }
        // The two peaks lie near 1 s and 3 s; splitting at 1.5 s makes sure that the second one
        // also reaches full height.
        float& brightest = t < 1.5 ? brightestFirst : brightestSecond;
        brightest = std::max(brightest, v);
    }
    // The timer may overshoot the turn by one frame, a little past sin 0.2.
    const float overshootPeak = std::sin(0.2f + kFrame) * m;
    EXPECT_GE(brightestFirst, peak - 0.01f);
    EXPECT_LE(brightestFirst, overshootPeak + 1e-4f);
    EXPECT_GE(brightestSecond, peak - 0.01f) << "bright again around 3 s";
    EXPECT_LE(brightestSecond, overshootPeak + 1e-4f);
    EXPECT_EQ(world.errorCount(), 0);
}

// A pulse that is switched off must freeze and not run on unseen or start again from zero.
TEST_F(LedTest, SwitchingOffKeepsThePulsePhase) {
    LedElement* l = led(R"({"period": 2, "active": true, "intesity_multiplayer": 1})");
    ASSERT_TRUE(l);
    frames(54);  // 0.9 s: rising
    const float phase = l->timer;
    EXPECT_GT(main(*l)->intensity, 0.0f);

    l->active = false;
    frames(60);
    // Compared exactly, because the timer must not be written at all during the second the LED is
    // off.
    EXPECT_EQ(l->timer, phase) << "the timer stands while the LED is off";
    EXPECT_EQ(main(*l)->intensity, 0.0f);

    l->active = true;
    world.step(kFrame);
    // One frame after switching on, the timer goes from 0.9 to about 0.917, and the light is
    // sin(0.117), about 0.116.
    EXPECT_NEAR(l->timer, phase + kFrame, 1e-5f);
    EXPECT_NEAR(main(*l)->intensity, std::sin(phase + kFrame - 0.8f), 1e-4f) << "continues where it stood";
}

TEST_F(LedTest, LedWithoutAHaloLightLightsItsMainLight) {
    // The halo child is there but carries no light: pulsing and steady both light the main light only.
    for (const char* fields : {R"({"period": 0, "active": true, "intesity_multiplayer": 2})",
                               R"({"period": 0.4, "active": true, "intesity_multiplayer": 2})",
                               R"({"period": 0.4, "active": false, "intesity_multiplayer": 2})"}) {
        SCOPED_TRACE(fields);
        LedElement* l = led(fields);
        ASSERT_TRUE(l);
        // Removes only the light and keeps the child object, before any of the frames below are
        // stepped.
        world.destroy(halo(*l));
        // Twelve frames are 0.2 s, half of the 0.4 s period, so the pulsing LED is read near the
        // top of its cycle, where it has to be lit.
        frames(12);
        EXPECT_EQ(l->haloLight(), nullptr);
        if (!l->active) {
            EXPECT_EQ(main(*l)->intensity, 0.0f);
        } else if (l->period == 0.0f) {
            EXPECT_EQ(main(*l)->intensity, 2.0f);
        } else {
            EXPECT_GT(main(*l)->intensity, 0.0f) << "a short period never goes dark away from the bottom turn";
        }
    }
    EXPECT_EQ(world.errorCount(), 0);
}

// One LED lacks its child and the other its main light. Each must get through the frames, and the
// second must still drive the light it does have.
TEST_F(LedTest, LedMissingItsChildOrMainLightIsReportedAndDoesNotCrash) {
    content.scene("Broken", R"({"objects": [
        {"name": "NoChild", "components": [{"type": "Light"},
            {"type": "LedElement", "fields": {"active": true, "intesity_multiplayer": 1}}]},
        {"name": "NoLight", "components": [{"type": "LedElement", "fields": {"active": true, "period": 2,
            "intesity_multiplayer": 1}}], "children": [{"name": "Halo", "components": [{"type": "Light"}]}]}
    ]})");
    ASSERT_TRUE(world.loadSceneNow("Broken")) << world.lastLoadError();
    // Seventy frames are about 1.17 s, inside the glow that ends near 1.2 s for period 2. A
    // noticeably different count would find the halo dark.
    frames(70);
    // Two errors in total over seventy frames, so a broken LED does not report itself again on
    // each frame.
    EXPECT_EQ(world.errorCount(), 2);
    EXPECT_EQ(world.find("NoChild")->getComponent<fl::Light>()->intensity, 1.0f);
    EXPECT_GT(world.find("Halo")->getComponent<fl::Light>()->intensity, 0.0f) << "the halo still pulses";
}

} // namespace
