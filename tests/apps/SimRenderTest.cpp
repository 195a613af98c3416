// The runner's drawn pictures (--render): the window's size from --size, and videos decoded at their game
// time, the same picture on every run. Built with the desktop tests: it opens a GL context.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "platform/Log.h"
#include "sim/Sim.h"
#include "sim/desktop/OffscreenDrawing.h"
#include "support/RunnerHarness.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // Share of pixels with a channel above `level` (0..255): how much of the picture is not near black.
    double lit(int level) const {
        size_t n = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            if (rgba[i] > level || rgba[i + 1] > level || rgba[i + 2] > level) ++n;
        return rgba.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(rgba.size() / 4);
    }
};

Picture load(const fs::path& png) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(png.string().c_str(), &p.width, &p.height, &channels, 4);
    if (!data) return p;
    p.rgba.assign(data, data + static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
    stbi_image_free(data);
    return p;
}

std::string bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SimRenderTest : public ::testing::Test {
protected:
    // Runs the runner in this process with `args` before the script, from the scratch folder (screenshots
    // with relative names land there).
    fltest::RunResult run(std::vector<std::string> args, const std::string& scriptText) {
        const fs::path file = scratch.path() / "shots.play";
        std::ofstream(file) << scriptText;
        args.insert(args.begin(), {"--render", "--data-dir", (scratch.path() / "data").string()});
        args.push_back(file.string());
        std::vector<const char*> argv = {"fuselab-sim"};
        for (const auto& a : args) argv.push_back(a.c_str());
        const fs::path before = fs::current_path();
        fs::current_path(scratch.path());
        fltest::StreamCapture out(std::cout);
        fltest::RunResult r;
        r.status = sim::runMain(static_cast<int>(argv.size()), argv.data(), FUSELAB_CONTENT_DIR, sim::openOffscreenDrawing);
        r.out = out.text();
        fs::current_path(before);
        return r;
    }
    fs::path shot(const std::string& name) const { return scratch.path() / name; }

    fl::LogCapture quiet{true};
    fltest::TempDir scratch;
};

TEST_F(SimRenderTest, APortraitWindowGivesPortraitPicturesAndTapsHitItsLayout) {
    // The exit button of the main menu sits around (530, 460) of a 720x1280 screen (origin bottom left).
    const fltest::RunResult r =
        run({"--size", "720x1280"}, "start MainMenu\nwait 1\nscreenshot menu.png\ntap-at 530 460\nexpect quit\n");
    ASSERT_EQ(r.status, sim::kExitPassed) << r.out;
    const Picture menu = load(shot("menu.png"));
    EXPECT_EQ(menu.width, 720);
    EXPECT_EQ(menu.height, 1280);
    EXPECT_GT(menu.lit(40), 0.05) << "the menu drew";
}

// A scene whose only picture is its video draws (nearly) black without it: the splash with no pixel
// above 40, the loading screen with its label alone about 0.1 %; with their videos 4.5 % and 3 %.
TEST_F(SimRenderTest, VideosAreDrawnAtTheirGameTimeAlikeOnEveryRun) {
    const std::string script = "start SplashScreen\n"
                               "wait 1\nscreenshot splash_1s.png\n"
                               "wait 1\nscreenshot splash_2s.png\n"
                               "start Level_3\nframes 1\nload Level_4\nexpect scene LoadingScreen\n"
                               "wait 0.4\nscreenshot loading.png\n";
    const fltest::RunResult first = run({}, script);
    ASSERT_EQ(first.status, sim::kExitPassed) << first.out;
    struct Case {
        const char* png;
        double lit;  // at least this share of the picture is not near black
    };
    for (const Case& c : {Case{"splash_2s.png", 0.015}, Case{"loading.png", 0.015}}) {
        SCOPED_TRACE(c.png);
        const Picture p = load(shot(c.png));
        ASSERT_EQ(p.width, 1280);
        ASSERT_EQ(p.height, 720);
        EXPECT_GT(p.lit(40), c.lit) << "the video's picture is missing";
    }
    EXPECT_NE(load(shot("splash_1s.png")).rgba, load(shot("splash_2s.png")).rgba) << "the video moves on with game time";

    // The decoder is kept in step with game time, so a second run draws the same pictures, byte for byte.
    std::vector<std::string> kept;
    for (const char* png : {"splash_1s.png", "splash_2s.png", "loading.png"}) kept.push_back(bytes(shot(png)));
    const fltest::RunResult second = run({}, script);
    ASSERT_EQ(second.status, sim::kExitPassed) << second.out;
    size_t i = 0;
    for (const char* png : {"splash_1s.png", "splash_2s.png", "loading.png"}) {
        SCOPED_TRACE(png);
        EXPECT_EQ(bytes(shot(png)), kept[i++]);
    }
}

// capture writes every frame it runs, numbered from 1, at the window's size: each the picture a screenshot
// at that game time gives, byte for byte, and the video moving on between them.
TEST_F(SimRenderTest, CaptureWritesEveryFrameItRunsAsNumberedPictures) {
    const fltest::RunResult r = run({}, "fps 10\nstart SplashScreen\nwait 1\ncapture frames 0.5\nscreenshot after.png\n");
    ASSERT_EQ(r.status, sim::kExitPassed) << r.out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(shot("frames"))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"00001.png", "00002.png", "00003.png", "00004.png", "00005.png"}));
    const Picture first = load(shot("frames/00001.png"));
    EXPECT_EQ(first.width, 1280);
    EXPECT_EQ(first.height, 720);
    EXPECT_NE(first.rgba, load(shot("frames/00005.png")).rgba) << "the frames follow the video";
    EXPECT_EQ(bytes(shot("frames/00005.png")), bytes(shot("after.png"))) << "the last frame is the one on screen";

    // The same script's time, frame by frame: the third frame is the picture 1.3 s in.
    const fltest::RunResult again = run({}, "fps 10\nstart SplashScreen\nwait 1.3\nscreenshot at.png\n");
    ASSERT_EQ(again.status, sim::kExitPassed) << again.out;
    EXPECT_EQ(bytes(shot("frames/00003.png")), bytes(shot("at.png")));
}

// A folder that already holds something is refused before a frame is written, so frames of two captures
// never mix; so is a folder that cannot be made. The script is wrong: exit status 2, the line named.
TEST_F(SimRenderTest, CaptureRefusesAFolderItCannotFillAlone) {
    struct Case {
        const char* name;
        const char* dir;
        const char* message;
    };
    fs::create_directories(shot("used"));
    std::ofstream(shot("used/old.png")) << "x";
    std::ofstream(shot("plain")) << "x";
    for (const Case& c : {Case{"NotEmpty", "used", "the folder is not empty"}, Case{"AFile", "plain", "cannot make the folder"},
                          Case{"BelowAFile", "plain/frames", "cannot make the folder"}}) {
        SCOPED_TRACE(c.name);
        const fltest::RunResult r = run({}, std::string("start SplashScreen\ncapture ") + c.dir + " 0.5\n");
        EXPECT_EQ(r.status, sim::kExitBroken) << r.out;
        EXPECT_NE(r.out.find("shots.play:2: capture " + std::string(c.dir) + ": " + c.message), std::string::npos) << r.out;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(shot("used")), fs::directory_iterator()), 1);
}

} // namespace
