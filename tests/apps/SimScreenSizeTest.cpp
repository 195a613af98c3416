// The runner's screen size (--size WxH): how the value is read, what a wrong one does, and that headless
// scripts see the size too (taps land on a portrait layout's controls).

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "sim/Sim.h"
#include "support/RunnerHarness.h"

namespace {

namespace fs = std::filesystem;

using fltest::contains;
using fltest::lastLine;

// Tests the size option at two levels. A table feeds strings straight to sim::parseSize, while the
// fixture calls sim::runMain with a built argument list and play scripts written to a scratch
// folder, then judges the exit status and the captured streams. The parser reports through its
// return value, two output integers and an error text, and a refusal that reaches runMain shows up
// on std::cerr under the option's name. The last test ties size to layout by tapping fixed points
// and checking whether the game quits.
struct SizeCase {
    const char* text;
    int width, height;  // 0: refused
    const char* error;  // part of the message when refused
};

TEST(SimScreenSizeTest, ParsesWidthByHeightAndRefusesTheRest) {
    const char* shape = "expected WIDTHxHEIGHT in pixels, such as 720x1280";
    const char* range = "each side must be 32 to 8192 pixels";
    // Text that is not two plain runs of digits around the x gets the shape message, and numbers
    // out of bounds get the range message. So "0x5" is a range error, and so is the 20-digit
    // height, which no 64-bit integer can hold.
    const std::vector<SizeCase> cases = {
        {"1280x720", 1280, 720, ""},
        {"720x1280", 720, 1280, ""},
        {"720X1600", 720, 1600, ""},
        {"32x8192", 32, 8192, ""},
        {"12", 0, 0, shape},
        {"", 0, 0, shape},
        {"x720", 0, 0, shape},
        {"720x", 0, 0, shape},
        {"axb", 0, 0, shape},
        {"720x1280x3", 0, 0, shape},
        {"720 x 1280", 0, 0, shape},
        {"+720x1280", 0, 0, shape},
        {"720x-1", 0, 0, shape},
        {"72.5x128", 0, 0, shape},
        {"0x5", 0, 0, range},
        {"31x720", 0, 0, range},
        {"8193x720", 0, 0, range},
        {"99999x1", 0, 0, range},
        {"720x99999999999999999999", 0, 0, range},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // The start value -1 is no valid side, so a width still at -1 after a refusal shows that
        // the parser left it alone.
        int w = -1, h = -1;
        std::string error;
        const bool ok = sim::parseSize(c.text, w, h, error);
        if (c.width > 0) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(contains(error, c.error)) << error;
            EXPECT_TRUE(contains(error, std::string("\"") + c.text + "\"")) << "names what was given: " << error;
            EXPECT_EQ(w, -1) << "nothing written on a refusal";
        }
    }
}

class SimScreenSizeRunTest : public ::testing::Test {
protected:
    fltest::RunResult runMain(std::vector<std::string> args, std::string* err = nullptr) {
        // This insertion has to come before argv is filled: argv keeps raw pointers into the
        // strings of args, and growing the vector later would leave them dangling.
        args.insert(args.begin(), {"--data-dir", (scratch.path() / "data").string()});
        std::vector<const char*> argv = {"fuselab-sim"};
        for (const auto& a : args) argv.push_back(a.c_str());
        fltest::StreamCapture out(std::cout);
        fltest::StreamCapture errs(std::cerr);
        fltest::RunResult r;
        r.status = sim::runMain(static_cast<int>(argv.size()), argv.data(), FUSELAB_CONTENT_DIR);
        r.out = out.text();
        if (err) *err = errs.text();
        return r;
    }
    std::string script(const std::string& name, const std::string& text) {
        const fs::path p = scratch.path() / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the runner opens it. A second call with the same name overwrites the
        // script.
        std::ofstream(p) << text;
        return p.string();
    }

    fl::LogCapture log{true};
    fltest::TempDir scratch;
};

TEST_F(SimScreenSizeRunTest, AWrongSizeStopsBeforeAnyScriptWithStatusTwo) {
    const std::string good = script("good.play", "start MainMenu\nexpect scene MainMenu\n");
    for (const char* size : {"12", "0x5", "99999x1", "wide"}) {
        SCOPED_TRACE(size);
        std::string err;
        const fltest::RunResult r = runMain({"--size", size, good}, &err);
        EXPECT_EQ(r.status, sim::kExitBroken);
        EXPECT_TRUE(contains(err, std::string("fuselab-sim: --size: ")) && contains(err, std::string("\"") + size + "\"")) << err;
        EXPECT_FALSE(contains(r.out, "expect:")) << "no script ran\n" << r.out;
    }
    // The same script passes with a valid size, so the refusals above come from the size and not
    // from the script.
    const fltest::RunResult fine = runMain({"--size", "720x1280", good});
    EXPECT_EQ(fine.status, sim::kExitPassed) << fine.out;
    EXPECT_EQ(lastLine(fine.out), "expect: 1 passed, 0 failed");
}

// The main menu lays its buttons out for the screen's shape: the exit button sits at (810, 180) on a
// 1280x720 screen and around (530, 460) on a 720x1280 one (origin bottom left).
TEST_F(SimScreenSizeRunTest, HeadlessTapsAimAtTheLayoutOfTheGivenSize) {
    struct Case {
        const char* size;  // nullptr: the default
        const char* tap;
        bool quits;
    };
    // Each layout is also tapped where its button is not. On the 720 wide screen x = 810 even lies
    // beyond the right edge, so that tap can quit only if the size was ignored.
    for (const Case& c : {Case{nullptr, "810 180", true}, Case{nullptr, "600 320", false},
                          Case{"720x1280", "530 460", true}, Case{"720x1280", "810 180", false}}) {
        SCOPED_TRACE(std::string(c.size ? c.size : "default") + " tap " + c.tap);
        const std::string file = script("exit.play", std::string("start MainMenu\nwait 1\ntap-at ") + c.tap + "\nexpect quit\n");
        std::vector<std::string> args;
        if (c.size) args = {"--size", c.size};
        args.push_back(file);
        const fltest::RunResult r = runMain(args);
        // A miss must end as a failed check, not as a broken run: the tap itself is accepted and
        // only `expect quit` does not hold.
        EXPECT_EQ(r.status, c.quits ? sim::kExitPassed : sim::kExitFailed) << r.out;
    }
}

} // namespace
