// The desktop game as a player starts it (the built `fuselab` run as a child process, offscreen), and the
// headless runner's offscreen drawing: `--render` with `screenshot FILE.png`.

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "platform/DataDir.h"
#include "platform/Log.h"
#include "sim/Sim.h"
#include "sim/desktop/OffscreenDrawing.h"
#include "support/RunnerHarness.h"
#include "support/TestContent.h"

namespace {

using fltest::contains;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs the game with `args` (shell words, already quoted where needed) and the given environment prefix.
fltest::RunResult runGame(const std::string& args, const std::string& env = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy") {
    const std::string command = env + " " + quoted(FUSELAB_GAME_EXE) + " " + args + " 2>&1";
    fltest::RunResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(Program, CommandLineOptionsAndExitStatuses) {
    fltest::TempDir data;
    const std::string dataDir = "--data-dir " + quoted(data.path().string());
    struct Case { std::string args; int status; std::vector<std::string> output; };
    const Case cases[] = {
        {"--help", 0, {"SplashScreen", "Level_1", "--scene", "--data-dir", "--content", "--windowed", "--fullscreen", "--gles", "--size"}},
        {"--version", 0, {"fuselab 0."}},
        {"--size 12x " + dataDir, 2, {"--size: expected WIDTHxHEIGHT", "\"12x\""}},
        {"--size 0x720 " + dataDir, 2, {"--size"}},
        {"--size 1280*720 " + dataDir, 2, {"--size"}},
        {"--size 1280x720x2 " + dataDir, 2, {"--size"}},
        {"--size 99999x720 " + dataDir, 2, {"--size"}},
        {"--windowed --fullscreen " + dataDir, 2, {"excludes"}},
        {"--frames 0 " + dataDir, 2, {"--frames"}},
        {"--no-such-option", 2, {"no-such-option"}},
        {"--scene Nowhere " + dataDir, 2, {"no scene \"Nowhere\""}},
        {"--scene Level_1 --size 640x360 --frames 3 " + dataDir, 0, {"OpenGL"}},
        {"--scene Level_1 --gles --windowed --frames 2 " + dataDir, 0, {"OpenGL ES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const fltest::RunResult r = runGame(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        for (const std::string& part : c.output) EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
    }
    // The log lands in the data folder.
    EXPECT_TRUE(std::filesystem::exists(data.path() / fl::kLogFile));
}

TEST(Program, OpensTheSplashWhenTheContentHasItElseTheFirstLevel) {
    fl::LogCapture quiet{true};
    fltest::TempContent content;
    fltest::TempDir data;
    const std::string args = "--content " + quoted(content.root().string()) + " --data-dir " + quoted(data.path().string()) + " --frames 2";
    // A scene that cannot load names itself: which one the game opened shows in the message.
    const std::string broken = R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})";
    content.scene("Level_1", broken);
    fltest::RunResult r = runGame(args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(contains(r.out, "cannot open scene \"Level_1\"")) << r.out;
    EXPECT_TRUE(contains(r.out, "NoSuchThing")) << r.out;

    content.scene("SplashScreen", broken);
    r = runGame(args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(contains(r.out, "cannot open scene \"SplashScreen\"")) << r.out;

    content.scene("SplashScreen", R"({"objects": [{"name": "Empty"}]})");
    r = runGame(args);
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Program, NoWindowIsExitStatusThree) {
    fltest::TempDir data;
    // SDL's dummy driver has no OpenGL: the window cannot open, and the play script falls back on 3.
    const fltest::RunResult r = runGame("--frames 2 --data-dir " + quoted(data.path().string()), "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_TRUE(contains(r.out, "cannot open the window")) << r.out;
}

// Runs the runner in this process, drawing for --render as fuselab-sim does.
fltest::RunResult runSim(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"fuselab-sim"};
    for (const auto& a : args) argv.push_back(a.c_str());
    fltest::StreamCapture out(std::cout);
    fltest::RunResult r;
    r.status = sim::runMain(static_cast<int>(argv.size()), argv.data(), FUSELAB_CONTENT_DIR, sim::openOffscreenDrawing);
    r.out = out.text();
    return r;
}

// Starts `argv` as a child with an offscreen window and silent audio; its pid.
pid_t spawn(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The child's wait status once it has ended, or -1 if it is still running after `seconds`.
int waitFor(pid_t pid, double seconds) {
    for (double waited = 0.0; waited < seconds; waited += 0.05) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(50000);
    }
    return -1;
}

// A quit request from outside (SIGTERM, SIGINT) ends the game and the drawing runner within moments,
// whatever they are doing: the game quits as from its exit button, the runner ends at the signal.
TEST(Program, AQuitSignalEndsTheGameAndTheDrawingRunner) {
    fltest::TempDir dir;
    const std::filesystem::path script = dir.path() / "long.play";
    std::ofstream(script) << "start Level_16\nwait 600\n";
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        int signal;
        bool exits;  // ends with an exit status of 0 (else: by the signal)
    };
    // A data folder each, so each run's log tells when that run is under way.
    const std::string data = (dir.path() / "data").string();
    const Case cases[] = {
        {"game, SIGTERM", {FUSELAB_GAME_EXE, "--scene", "Level_16", "--data-dir", data + "1"}, SIGTERM, true},
        {"game, SIGINT", {FUSELAB_GAME_EXE, "--scene", "MainMenu", "--data-dir", data + "2"}, SIGINT, true},
        {"runner, SIGTERM", {FUSELAB_SIM_EXE, "--render", "--data-dir", data + "3", script.string()}, SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = spawn(c.argv);
        ASSERT_GT(pid, 0);
        // Under way: the window and its GL context are made (the log names the GL version), so the quit
        // request comes once the program can hear it, however slow the machine or the build.
        const std::filesystem::path log = std::filesystem::path(c.argv[c.argv.size() - (c.exits ? 1 : 2)]) / fl::kLogFile;
        const auto started = [&] {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find("OpenGL") != std::string::npos;
        };
        for (int i = 0; i < 1200 && !started(); ++i) usleep(50000);
        EXPECT_TRUE(started()) << "no GL context within a minute: " << log;
        usleep(200000);
        kill(pid, c.signal);
        const int status = waitFor(pid, 30.0);
        if (status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << "still running 30 s after the signal";
            continue;
        }
        if (c.exits) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "wait status " << status;
        }
    }
}

TEST(ProgramSimRender, AScreenshotIsTheDrawnFrameAtTheRunnersSize) {
    fl::LogCapture quiet{true};
    fltest::TempDir dir;
    const std::filesystem::path script = dir.path() / "shot.play";
    const std::filesystem::path absolute = dir.path() / "level.png";
    std::ofstream(script) << "start Level_1\nframes 10\nscreenshot " << absolute.string() << "\nscreenshot relative.png\n";

    // Relative paths are taken from where the runner was started.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const fltest::RunResult r = runSim({"--render", "--data-dir", (dir.path() / "data").string(), script.string()});
    std::filesystem::current_path(before);
    ASSERT_EQ(r.status, sim::kExitPassed) << r.out;

    for (const std::filesystem::path& png : {absolute, dir.path() / "relative.png"}) {
        SCOPED_TRACE(png.string());
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(png.string().c_str(), &w, &h, &channels, 4);
        ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(w, 1280);
        EXPECT_EQ(h, 720);
        std::set<uint32_t> colours;
        for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); i += 97) {
            const unsigned char* p = pixels + i * 4;
            colours.insert(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
            EXPECT_EQ(p[3], 255);
            if (p[3] != 255) break;
        }
        stbi_image_free(pixels);
        // A drawn level has a background, a bomb and the HUD, shaded: far more than a few colours.
        EXPECT_GT(colours.size(), 8u) << "the level drew as (nearly) one flat colour";
    }

    // Without --render nothing is drawn: a note, and the script still passes.
    const fltest::RunResult plain = runSim({"--data-dir", (dir.path() / "data").string(), script.string()});
    EXPECT_EQ(plain.status, sim::kExitPassed) << plain.out;
    EXPECT_TRUE(contains(plain.out, "note: drawing is off without --render")) << plain.out;
}

} // namespace
