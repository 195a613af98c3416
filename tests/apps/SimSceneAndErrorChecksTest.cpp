// The runner's `until scene`, which waits for the scene's first frame, and `expect error`, which lets a
// script check an error the game recovers from, on the real menus, levels and loading screen.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "sim/Sim.h"
#include "support/RunnerHarness.h"

namespace {

namespace fs = std::filesystem;

fltest::RunResult runScript(const std::string& text) {
    fl::LogCapture log{true};
    fltest::TempDir scratch;
    const fs::path script = scratch.path() / "check.play";
    std::ofstream(script) << text;
    sim::Options options;
    options.content = FUSELAB_CONTENT_DIR;
    options.dataDir = scratch.path() / "data";
    options.scripts = {script.string()};
    fltest::StreamCapture out(std::cout);
    fltest::RunResult r;
    r.status = sim::runScripts(options);
    r.out = out.text();
    return r;
}

// The level's win view is hidden by the in-level menu's start step. Right after `until scene` the level
// has started, so a press on its "Next level" button fails as on any hidden control instead of going
// through to a view the player never saw.
TEST(SimSceneAndErrorChecksTest, UntilSceneWaitsForTheStartSteps) {
    const fltest::RunResult r = runScript(
        "prefs clear\nprefs set training int 1\nstart MainMenu\nwait 1\npress PlayButtonPressed\n"
        "until scene Level_1\nexpect field LevelMenu InGameMenu paused false\npress StartNextLevel\n");
    EXPECT_EQ(r.status, sim::kExitBroken) << r.out;
    EXPECT_TRUE(fltest::contains(r.out, "check.play:8: no active control bound to StartNextLevel can be pressed")) << r.out;
}

struct ErrorCase {
    const char* name;
    const char* checks;    // lines after the loading screen fell back to the menu
    int status;
    const char* reported;  // part of the output
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class SimExpectErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// A scene that cannot load sends the loading screen back to the main menu, with an error.
TEST_P(SimExpectErrorTest, ExpectedErrorsAreChecksAndOthersStillStopTheRun) {
    const ErrorCase& c = GetParam();
    const fltest::RunResult r = runScript(std::string("prefs clear\nstart LoadingScreen\nframes 1\n"
                                                      "call * LoadingScreenManager LoadScene Level_99\n"
                                                      "until scene MainMenu\n") +
                                          c.checks);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(fltest::contains(r.out, c.reported)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    SimRunner, SimExpectErrorTest,
    ::testing::Values(
        ErrorCase{"Expected", "expect error \"no scene named \\\"Level_99\\\"\"\nexpect scene MainMenu\n", sim::kExitPassed,
                  "expect: 3 passed, 0 failed"},
        // Expected anywhere in the script: the error comes before the line that checks it.
        ErrorCase{"ExpectedLater", "frames 1\nexpect scene MainMenu\nexpect error Level_99\n", sim::kExitPassed,
                  "expect: 3 passed, 0 failed"},
        ErrorCase{"NotExpected", "expect scene MainMenu\n", sim::kExitBroken,
                  "check.play:5: the game hit an engine error"},
        ErrorCase{"ExpectedButOtherText", "expect error Level_98\n", sim::kExitBroken,
                  "check.play:5: the game hit an engine error"},
        ErrorCase{"ExpectedButNeverSaid", "expect error Level_99\nexpect error \"never said\"\n", sim::kExitFailed,
                  "check.play:7: expected an error line containing \"never said\", saw 1 error lines without it"}),
    [](const ::testing::TestParamInfo<ErrorCase>& row) { return std::string(row.param.name); });

} // namespace
