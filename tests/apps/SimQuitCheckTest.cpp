// The runner's quit check: it holds only once the game has asked the application to quit, through the
// main menu's exit button as a player presses it.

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

TEST(SimQuitCheckTest, HoldsOnlyAfterTheExitButton) {
    fl::LogCapture log{true};
    fltest::TempDir scratch;
    const fs::path script = scratch.path() / "quit.play";
    std::ofstream(script) << "start MainMenu\nwait 1\nexpect quit\npress ExitGame\nexpect quit\n";
    sim::Options options;
    options.content = FUSELAB_CONTENT_DIR;
    options.dataDir = scratch.path() / "data";
    options.scripts = {script.string()};
    fltest::StreamCapture out(std::cout);
    const int status = sim::runScripts(options);
    const std::string text = out.text();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(fltest::contains(text, "quit.play:3: expected the game asked the application to quit, saw no quit request"))
        << text;
    EXPECT_EQ(fltest::lastLine(text), "expect: 1 passed, 1 failed");
}

} // namespace
