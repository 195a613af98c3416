// The multimeter's panel on the level HUD template: the display's flickered reading and when it
// refreshes, its "Offset" log line, the drag that moves the panel and holds the rig's input, the end of
// the drag a tenth of a second later, and the measurement table.

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/Multimeter.h"
#include "tools/PanelScene.h"

namespace {

using fltest::kFrame;
using fltest::kMultimeterPanel;

class MultimeterTest : public fltest::PanelScene {
protected:
    void loadLevel() {
        load({"LevelRig"}, "LevelRig");
        press("ChangeTool", "1");
    }
    Multimeter& meter() { return *object(kMultimeterPanel).getComponent<Multimeter>(); }
    std::string shown() { return object(kMultimeterPanel + "/Display").getComponent<fl::Text>()->text(); }

    // The offsets of the "Offset" lines logged since the last call, in order.
    std::vector<float> offsets() {
        std::vector<float> out;
        for (const std::string& line : log.lines())
            if (line.rfind("Offset", 0) == 0) out.push_back(std::stof(line.substr(6)));
        log.clear();
        return out;
    }

    // What the display must read for `voltage` flickered by `offset`: two decimals, with a blank in
    // front when the true voltage is below 10.
    static std::string reading(float voltage, float offset) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.2f", voltage < 10.0f ? " " : "", static_cast<double>(voltage + offset));
        return text;
    }
};

TEST_F(MultimeterTest, TheDisplayFlickersInTheLastDigitOnceASecond) {
    struct Case {
        float voltage;
        std::set<std::string> texts;  // every reading the flicker can show
        std::string mustAppear;       // shown at least once over the run ("" for none in particular)
    };
    const std::vector<Case> cases = {
        {5.0f, {" 4.99", " 5.00", " 5.01"}, ""},
        {12.5f, {"12.49", "12.50", "12.51"}, ""},
        // The blank looks at the true value, so a flicker up to 10.00 still carries it.
        {9.995f, {" 9.98", " 9.99", " 10.00", " 10.01"}, " 10.00"},
        {-3.2f, {" -3.21", " -3.20", " -3.19"}, ""},
    };
    constexpr int kSeconds = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voltage);
        loadLevel();
        meter().voltage = c.voltage;
        offsets();
        std::set<std::string> seen;
        int refreshes = 0;
        for (int i = 0; i < kSeconds * 60; ++i) {
            frame();
            const std::vector<float> drawn = offsets();
            ASSERT_LE(drawn.size(), 1u);
            if (drawn.empty()) continue;
            // The first frame with a voltage refreshes at once; after that, once per second of frames.
            if (refreshes == 0) {
                EXPECT_EQ(i, 0);
            }
            ++refreshes;
            EXPECT_LE(std::fabs(drawn[0]), 0.01f);
            EXPECT_EQ(shown(), reading(c.voltage, drawn[0]));
            EXPECT_TRUE(c.texts.count(shown())) << shown();
            seen.insert(shown());
        }
        EXPECT_GE(refreshes, kSeconds - 1);
        EXPECT_LE(refreshes, kSeconds + 1);
        if (!c.mustAppear.empty()) {
            EXPECT_TRUE(seen.count(c.mustAppear)) << "never showed " << c.mustAppear;
        }
    }
}

TEST_F(MultimeterTest, ZeroVoltsReadsBlankZeroEveryFrameAndTimeAtZeroDoesNotCount) {
    loadLevel();
    offsets();
    for (int i = 0; i < 90; ++i) {
        frame();
        ASSERT_EQ(shown(), " 0.00");
    }
    EXPECT_TRUE(offsets().empty());

    // From 0 to 5 at the start: the counter starts full, so the first frame with a voltage refreshes.
    meter().voltage = 5.0f;
    frame();
    ASSERT_EQ(offsets().size(), 1u);
    EXPECT_NE(shown(), " 0.00");

    // Half a second at 5, two seconds at 0, then 5 again: the display waits for the other half second.
    frames(30);
    meter().voltage = 0.0f;
    frames(120);
    EXPECT_EQ(shown(), " 0.00");
    meter().voltage = 5.0f;
    int wait = 0;
    while (offsets().empty() && wait < 120) {
        frame();
        ++wait;
        if (wait < 25) {
            ASSERT_EQ(shown(), " 0.00") << "refreshed after " << wait << " frames";
        }
    }
    EXPECT_GE(wait, 25);
    EXPECT_LE(wait, 35);
    EXPECT_NE(shown(), " 0.00");
}

TEST_F(MultimeterTest, TheOffsetLineCarriesTheNumberInTheDefaultForm) {
    loadLevel();
    meter().voltage = 7.0f;
    log.clear();
    frames(10 * 60);
    int lines = 0;
    for (const std::string& line : log.lines()) {
        if (line.rfind("Offset", 0) != 0) continue;
        ++lines;
        const std::string number = line.substr(6);
        // Directly after the label, as the shortest text that reads back as the same float.
        EXPECT_EQ(number, fl::toText(std::stof(number))) << line;
    }
    EXPECT_GE(lines, 9);
}

TEST_F(MultimeterTest, ADragMovesThePanelWithTheFingerAndEndsATenthOfASecondAfterTheRelease) {
    loadLevel();
    BombRig& r = rig("LevelRig");
    const fl::Vec2 from = grip(kMultimeterPanel);
    const fl::Vec2 before = rect(kMultimeterPanel).position();
    pointerDown(from);
    EXPECT_FALSE(meter().isDragging);
    pointerTo(from + fl::Vec2(30.0f, 0.0f));
    EXPECT_TRUE(meter().isDragging);
    EXPECT_EQ(meter().dragStartPosition(), fl::Vec3(before, 0.0f));
    const fl::Vec2 target(900.0f, 250.0f);
    pointerTo(target);
    EXPECT_EQ(rect(kMultimeterPanel).position(), target);
    EXPECT_TRUE(r.IngnoreInput);
    // The panel sets the rig's flag on every move, so nothing can clear it for the rest of the drag.
    r.IngnoreInput = false;
    pointerTo(target + fl::Vec2(5.0f, 5.0f));
    EXPECT_TRUE(r.IngnoreInput);
    pointerUp(target);
    EXPECT_EQ(rect(kMultimeterPanel).position(), target);
    EXPECT_FALSE(r.IngnoreInput) << "the release ends the panel's hold on the rig";

    // Still dragging 0.05 s after the release, done by 0.15 s.
    frames(2);
    EXPECT_TRUE(meter().isDragging);
    frames(7);
    EXPECT_FALSE(meter().isDragging);
}

TEST_F(MultimeterTest, ADragBegunWithinTheGraceTimeIsNotEndedByTheEarlierOne) {
    loadLevel();
    const fl::Vec2 from = grip(kMultimeterPanel);
    pointerDown(from);
    pointerTo(from + fl::Vec2(30.0f, 0.0f));
    pointerUp(from + fl::Vec2(30.0f, 0.0f));
    const fl::Vec2 again = grip(kMultimeterPanel);
    pointerDown(again);
    pointerTo(again + fl::Vec2(0.0f, 30.0f));
    ASSERT_TRUE(meter().isDragging);
    frames(12);
    EXPECT_TRUE(meter().isDragging) << "the first drag's delayed end cut the second drag short";
    pointerUp(again + fl::Vec2(0.0f, 30.0f));
    frames(9);
    EXPECT_FALSE(meter().isDragging);
}

TEST_F(MultimeterTest, TheRigFoundAtStartIsLevelRigThenBomb3ThenTheMenusRig) {
    struct Case {
        std::vector<std::string> rigs;
        const char* controlled;
        const char* held;
    };
    const std::vector<Case> cases = {
        {{"Bomb3", "LevelRig", "Other"}, "Other", "LevelRig"},
        {{"Bomb4", "Bomb3", "Other"}, "Other", "Bomb3"},
        {{"Bomb4", "Other"}, "Other", "Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        load(c.rigs, c.controlled);
        press("ChangeTool", "1");
        const fl::Vec2 from = grip(kMultimeterPanel);
        pointerDown(from);
        pointerTo(from + fl::Vec2(40.0f, 0.0f));
        for (const std::string& name : c.rigs) EXPECT_EQ(rig(name.c_str()).IngnoreInput, name == c.held) << name;
        pointerUp(from + fl::Vec2(40.0f, 0.0f));
    }
}

TEST_F(MultimeterTest, ABadDisplayIsReportedAndTheDragStillWorks) {
    load({"LevelRig"}, "LevelRig",
         R"(, "MultiMeterCanvas/MultimeterPanel": {"components": {"Multimeter": {"dispay": null, "voltage": 3}}})");
    EXPECT_GE(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("MultimeterPanel:Multimeter: dispay: no display object is set"));
    press("ChangeTool", "1");
    const fl::Vec2 from = grip(kMultimeterPanel);
    pointerDown(from);
    pointerTo(fl::Vec2(800.0f, 300.0f));
    pointerUp(fl::Vec2(800.0f, 300.0f));
    EXPECT_EQ(rect(kMultimeterPanel).position(), fl::Vec2(800.0f, 300.0f));
}

TEST_F(MultimeterTest, TheTableMarksTheMeasuredRowsAndNeverTakesThemBack) {
    load({"LevelRig"}, "LevelRig",
         R"(, "MultiMeterCanvas/MultimeterPanel/MeasureTable": {"active": true,
                "components": {"MultimeterTableScript": {"bombRig": "LevelRig"}}})");
    press("ChangeTool", "1");
    const std::string table = kMultimeterPanel + "/MeasureTable/";
    auto pictures = [&] {
        return std::vector<std::string>{image(table + "Row1").activeSprite().path, image(table + "Row2").activeSprite().path,
                                        image(table + "Row3").activeSprite().path};
    };
    const std::string open = "ui/measure_row.png", done = "ui/measure_done.png";
    EXPECT_EQ(pictures(), (std::vector<std::string>{open, open, open}));
    BombRig& r = rig("LevelRig");
    r.firstMeasured = true;
    r.thirdMeasured = true;
    frame();
    EXPECT_EQ(pictures(), (std::vector<std::string>{done, open, done}));
    r.firstMeasured = false;
    frames(3);
    EXPECT_EQ(pictures(), (std::vector<std::string>{done, open, done}));
    r.secondMeasured = true;
    frame();
    EXPECT_EQ(pictures(), (std::vector<std::string>{done, done, done}));
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
