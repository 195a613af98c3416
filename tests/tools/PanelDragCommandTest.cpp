// The runner's `panel-drag` command: a drag through the real pointer path lands the panel's centre on
// the point; a panel that is not on screen, or a word that names no panel, stops the script.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "sim/Sim.h"
#include "support/RunnerHarness.h"

namespace {

struct DragLine {
    const char* name;
    const char* lines;    // after "start Level_1" and one frame
    int status;
    const char* message;  // printed by the runner ("" for nothing in particular)
};
void PrintTo(const DragLine& c, std::ostream* os) { *os << c.name; }

class PanelDragCommandTest : public ::testing::TestWithParam<DragLine> {
protected:
    fltest::RunResult run(const std::string& text) {
        const std::filesystem::path file = scratch.path() / "drag.play";
        std::ofstream(file, std::ios::binary) << text;
        sim::Options options;
        options.content = FUSELAB_CONTENT_DIR;
        options.dataDir = scratch.path() / "data";
        options.scripts = {file.string()};
        fltest::StreamCapture out(std::cout);
        fltest::RunResult r;
        r.status = sim::runScripts(options);
        r.out = out.text();
        return r;
    }
    fl::LogCapture log{true};
    fltest::TempDir scratch;
};

TEST_P(PanelDragCommandTest, DragsAShownPanelAndRefusesTheRest) {
    const DragLine& c = GetParam();
    const fltest::RunResult r = run(std::string("start Level_1\nframes 1\n") + c.lines);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(fltest::contains(r.out, c.message)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runner, PanelDragCommandTest,
    ::testing::Values(
        DragLine{"MultimeterLandsOnThePoint",
                 "tool 1\npanel-drag multimeter 1000 600\n"
                 "expect field LevelMenu/MultiMeterCanvas/MultimeterPanel RectTransform anchoredPosition (1000,240,0)\n",
                 sim::kExitPassed, "expect: 1 passed, 0 failed"},
        // The press lands beside the band buttons, near the panel's lower left corner; a point within the
        // UI's drag threshold of it still makes a drag, and no click.
        DragLine{"JammerMovedOnlyALittle",
                 "tool 2\npanel-drag jammer 228 236\n"
                 "expect field LevelMenu/JamerCanvas/JammerPanel RectTransform anchoredPosition (228,-124,0)\n"
                 "expect field * Jammer wifi_enabled false\nexpect field LevelRig BombRig freq_wifi false\n",
                 sim::kExitPassed, "expect: 3 passed, 0 failed"},
        DragLine{"HiddenPanel", "tool 0\npanel-drag jammer 500 500\n", sim::kExitBroken,
                 "drag.play:4: the jammer panel is not on screen"},
        DragLine{"NoSuchPanel", "panel-drag ruler 500 500\n", sim::kExitBroken,
                 "drag.play:3: usage: panel-drag multimeter|jammer X Y"},
        DragLine{"NoPoint", "panel-drag multimeter 500\n", sim::kExitBroken, "drag.play:3: usage: panel-drag"}));

} // namespace
