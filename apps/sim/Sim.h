#pragma once
// fuselab-sim: runs the game without a window, driven by play scripts (see the play-script format), or
// runs one scene for a while and prints its log.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/Drawing.h"

namespace sim {

struct Options {
    std::optional<std::filesystem::path> dataDir;  // default: a fresh temporary folder
    int fps = 60;
    bool render = false;
    // The screen the game's input and UI see, pixels; with --render also the window's size (--size).
    int width = 1280;
    int height = 720;
    std::filesystem::path content;                 // the content folder (scenes, prefabs, assets)
    std::vector<std::string> scripts;
    std::string scene;                             // --scene mode
    double seconds = 0;
    // How --render draws (fuselab-sim: the desktop backend, sim/desktop/OffscreenDrawing.h); empty: this
    // runner cannot draw, and --render fails saying so.
    OpenDrawing openDrawing;
};

// Exit statuses.
inline constexpr int kExitPassed = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBroken = 2;

// Screen sides --size accepts, pixels.
inline constexpr int kMinScreenSide = 32;
inline constexpr int kMaxScreenSide = 8192;

// Reads a --size value "WxH" (such as 720x1280) into `width` and `height`; false with `error` saying what
// is wrong with it.
bool parseSize(const std::string& text, int& width, int& height, std::string& error);

// Parses the command line and runs, drawing with `openDrawing` for --render; returns the exit status.
// Usage errors print to standard error.
int runMain(int argc, const char* const* argv, const std::filesystem::path& defaultContent, OpenDrawing openDrawing = {});

// Runs the play scripts of `options` one after another, each in a fresh game; prints failures and the
// closing "expect: N passed, M failed" line to standard output.
int runScripts(const Options& options);
// Opens `options.scene` as a launch would and runs it for `options.seconds` of game time.
int runScene(const Options& options);

} // namespace sim
