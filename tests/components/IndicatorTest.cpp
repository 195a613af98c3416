// Moving indicators and the flashing text: clock hands, the rig-fed gauge arrow, spinning parts, Blink.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "components/ArrowControler.h"
#include "components/Blink.h"
#include "components/ClockArrow.h"
#include "components/RotateMe.h"
#include "platform/Engine.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// Checks parts that turn over time and a text that blinks, by stepping a world and comparing the
// result with worked values. The turning tests load prefabs, run a whole number of frames of this
// length and compare each local rotation with its start turned about the part's own axis. Tilted
// starts expose a turn about the wrong axis. The blink tests reuse the same fixture but choose
// their own step lengths, because the text follows real time and its phase has to be hit at chosen
// moments.
constexpr float kFrame = 1.0f / 60.0f;

// True when `q` is `start` turned about its own `axis` by `degrees`, within a hundredth of a degree.
::testing::AssertionResult turnedBy(const fl::Quat& q, const fl::Quat& start, const fl::Vec3& axis, float degrees) {
    // Multiplying on the right turns about the object's own axis; with the factors swapped the
    // turn would be about the parent's axis.
    const fl::Quat expected = start * glm::angleAxis(glm::radians(degrees), axis);
    // The vector part of the difference resolves small angles where its w cannot.
    const fl::Quat diff = glm::inverse(expected) * q;
    // The length of the vector part is the sine of half the angle. At 0.01 degrees w differs from
    // 1 by about 4e-9, which a float cannot hold. The min keeps rounding from pushing asin past 1
    // into NaN. Since q and -q give the same length, both forms of one rotation match, and so do
    // turns that differ by full circles.
    const float off = glm::degrees(2.0f * std::asin(std::min(1.0f, glm::length(fl::Vec3(diff.x, diff.y, diff.z)))));
    if (off < 0.01f) return ::testing::AssertionSuccess();
    // Worked out only for the message: the turn actually made from the start, so a wrong axis can
    // be told from a wrong speed.
    const fl::Quat rel = glm::inverse(start) * q;
    return ::testing::AssertionFailure() << "turned by " << glm::degrees(glm::angle(rel)) << " degrees about ("
                                         << glm::axis(rel).x << ", " << glm::axis(rel).y << ", "
                                         << glm::axis(rel).z << "), expected " << degrees << ", off by " << off;
}

class IndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder must exist before single files are copied into it.
        fs::create_directories(content.root() / "materials");
        for (const char* prefab : {"ClockHand", "GaugeArrow", "SpinningPart"})
            fs::copy(fs::path(FUSELAB_CONTENT_DIR) / "prefabs" / (std::string(prefab) + ".json"),
                     content.root() / "prefabs" / (std::string(prefab) + ".json"));
        // Takes just the files whose names begin with led_; rfind with position 0 can match only
        // at the start.
        for (const auto& entry : fs::directory_iterator(fs::path(FUSELAB_CONTENT_DIR) / "materials"))
            if (entry.path().filename().string().rfind("led_", 0) == 0)
                fs::copy(entry.path(), content.root() / "materials" / entry.path().filename());
    }
    // Loads a scene of the given root objects.
    void scene(const std::string& objects) {
        content.scene("Indicators", R"({"objects": [)" + objects + "]}");
        ASSERT_TRUE(world.loadSceneNow("Indicators")) << world.lastLoadError();
    }
    // Rounds to the nearest frame count, so 2 s gives 120 steps even if the float division lands
    // slightly under 120. Plain truncation could lose a frame and shift the angles.
    void seconds(float s) {
        for (int i = 0, n = static_cast<int>(std::lround(s / kFrame)); i < n; ++i) world.step(kFrame);
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

// The pace is 6 x scale x multiplyer degrees a second. Scale 2 with 0.5 gives 6 again, 3 with 1
// gives 18, a negative factor turns the hand backwards and a zero stops it.
TEST_F(IndicatorTest, ClockHandTurnsSixDegreesASecondTimesBothFactors) {
    struct Case { float scale, multiplyer, degreesPerSecond; };
    const Case cases[] = {{1, 1, 6}, {2, 0.5f, 6}, {3, 1, 18}, {1, -2, -12}, {0, 1, 0}};
    std::string objects;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i) objects += ",";
        // Tilted, so turning about the world z axis would show.
        objects += R"({"prefab": "ClockHand", "name": "Hand_)" + std::to_string(i) + R"(", "rotation": [30, 40, 0],
            "overrides": {"": {"components": {"ClockArrow": {"scale": )" + fl::toText(cases[i].scale) +
                   R"(, "multiplyer": )" + fl::toText(cases[i].multiplyer) + "}}}}}";
    }
    scene(objects);
    // Must repeat the rotation written into the scene above, as the turn is measured from it.
    const fl::Quat start = fl::quatFromEuler({30, 40, 0});
    seconds(2.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        fl::GameObject* hand = world.find("Hand_" + std::to_string(i));
        auto* arrow = hand->getComponent<ClockArrow>();
        // The scene sets no target, so the hand is expected to turn its own object.
        EXPECT_EQ(arrow->arow.get(), hand);
        EXPECT_EQ(arrow->arowtrans, &hand->transform());
        EXPECT_TRUE(turnedBy(hand->transform().localRotation(), start, {0, 0, 1}, 2.0f * cases[i].degreesPerSecond));
    }
    EXPECT_EQ(world.errorCount(), 0);
}

// The input works as a switch: 0.01 and 1 both turn the arrow 5 degrees a second, which makes 10
// degrees in 2 s, and 0 holds it still.
TEST_F(IndicatorTest, GaugeArrowTurnsAtOnePaceWhileItsInputIsNotZero) {
    scene(R"({"prefab": "GaugeArrow", "name": "Small"}, {"prefab": "GaugeArrow", "name": "Full"},
             {"prefab": "GaugeArrow", "name": "Still"})");
    auto* small = world.find("Small")->getComponent<ArrowControler>();
    auto* full = world.find("Full")->getComponent<ArrowControler>();
    auto* still = world.find("Still")->getComponent<ArrowControler>();
    EXPECT_EQ(still->input, 0.0f);
    EXPECT_EQ(still->end_agle, -0.4f);
    // Each input is written once and keeps working over the following frames until something else
    // is written.
    small->input = 0.01f;
    full->input = 1.0f;
    // The identity rotation, with w given first; the prefabs are placed without a rotation of
    // their own.
    const fl::Quat start{1, 0, 0, 0};
    seconds(2.0f);
    EXPECT_TRUE(turnedBy(small->transform().localRotation(), start, {0, 0, 1}, 10.0f));
    EXPECT_TRUE(turnedBy(full->transform().localRotation(), start, {0, 0, 1}, 10.0f)) << "the size of input does not matter";
    EXPECT_TRUE(turnedBy(still->transform().localRotation(), start, {0, 0, 1}, 0.0f));
    EXPECT_EQ(full->arow.get(), &full->gameObject());
    EXPECT_EQ(full->arowtrans, &full->transform());

    // The rig stops it with 0; it stays where it is and does not swing back.
    full->input = 0.0f;
    seconds(1.0f);
    EXPECT_TRUE(turnedBy(full->transform().localRotation(), start, {0, 0, 1}, 10.0f));
    // Past its end angle too: nothing reads it.
    full->input = 0.5f;
    seconds(4.0f);
    // The 10 degrees from before plus 4 s at 5 degrees a second make 30.
    EXPECT_TRUE(turnedBy(full->transform().localRotation(), start, {0, 0, 1}, 30.0f));
}

// At 60 degrees a second, 1.5 s makes a quarter turn. The part starts tipped by 90 degrees about
// x, so its own y axis is far from the world's and a turn about the wrong one would fail.
TEST_F(IndicatorTest, SpinningPartTurnsSixtyDegreesASecondAboutItsOwnY) {
    scene(R"({"prefab": "SpinningPart", "rotation": [90, 0, 0]})");
    fl::GameObject* part = world.find("SpinningPart");
    ASSERT_TRUE(part->getComponent<RotateMe>());
    const fl::Quat start = fl::quatFromEuler({90, 0, 0});
    seconds(1.5f);
    EXPECT_TRUE(turnedBy(part->transform().localRotation(), start, {0, 1, 0}, 90.0f));
    EXPECT_EQ(world.errorCount(), 0);
}

// Puts Blink on the same object as the Text it switches, under a canvas. The accessors look the
// components up again on each call and need load() to have run.
class BlinkTest : public IndicatorTest {
protected:
    fl::Text* text() { return world.find("Message")->getComponent<fl::Text>(); }
    Blink* blink() { return world.find("Message")->getComponent<Blink>(); }
    void load() {
        scene(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Message", "components": [{"type": "RectTransform"},
                {"type": "Text", "fields": {"text": "Tap to continue"}}, {"type": "Blink"}]}]})");
    }
};

// The text changes state every third of a second. The steps are uneven and two samples in a row
// fall into phase 2, so a text that merely flipped once per frame would fail.
TEST_F(BlinkTest, TextIsShownWhenTheRealTimePhaseIsOdd) {
    load();
    struct Case { float step; bool visible; };  // real time after the step, times 3, rounded down
    for (const Case c : {Case{0.5f, true},       // 0.5 s: 1.5 -> 1
                         Case{0.2f, false},      // 0.7 s: 2.1 -> 2
                         Case{0.25f, false},     // 0.95 s: 2.85 -> 2
                         Case{0.1f, true},       // 1.05 s: 3.15 -> 3
                         Case{0.3f, false}}) {   // 1.35 s: 4.05 -> 4
        world.step(c.step);
        EXPECT_EQ(text()->enabled(), c.visible) << "at real time " << world.time().realtimeSinceStartup;
    }

    // Game time standing still does not stop it.
    world.time().timeScale = 0.0f;
    world.step(0.2f);  // 1.55 s: 4.65 -> 4
    EXPECT_FALSE(text()->enabled());
    world.step(0.2f);  // 1.75 s: 5.25 -> 5
    EXPECT_TRUE(text()->enabled());
    EXPECT_TRUE(blink()->isBlinking());
}

TEST_F(BlinkTest, StopBlinkingShowsTheClosingMessageForGood) {
    load();
    // 0.7 s times 3 is 2.1, an even phase. Stopping while the text is hidden shows that
    // stopBlinking itself turns it back on.
    world.step(0.7f);  // hidden
    ASSERT_FALSE(text()->enabled());
    // Called by component and method name, so renaming either of them breaks this call.
    EXPECT_TRUE(fl::callOperation(world.find("Message"), "Blink", "stopBlinking"));
    EXPECT_FALSE(blink()->isBlinking());
    EXPECT_EQ(text()->text(), "Test complete.");
    EXPECT_TRUE(text()->enabled());
    // Forty steps of 0.05 s cover 2 s, or six phases, so a blink that was still running would hide
    // the text during the loop.
    for (int i = 0; i < 40; ++i) {
        world.step(0.05f);
        ASSERT_TRUE(text()->enabled()) << "at real time " << world.time().realtimeSinceStartup;
    }
    EXPECT_EQ(text()->text(), "Test complete.");
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
