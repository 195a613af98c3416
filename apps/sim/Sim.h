#pragma once
// fuselab-sim: runs the game without a window, driven by play scripts (see the play-script format), or
// runs one scene for a while and prints its log.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Options {
    std::optional<std::filesystem::path> dataDir;  // default: a fresh temporary folder
    int fps = 60;
    bool render = false;
    std::filesystem::path content;                 // the content folder (scenes, prefabs, assets)
    std::vector<std::string> scripts;
    std::string scene;                             // --scene mode
    double seconds = 0;
};

// Exit statuses.
inline constexpr int kExitPassed = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBroken = 2;

// Parses the command line and runs; returns the exit status. Usage errors print to standard error.
int runMain(int argc, const char* const* argv, const std::filesystem::path& defaultContent);

// Runs the play scripts of `options` one after another, each in a fresh game; prints failures and the
// closing "expect: N passed, M failed" line to standard output.
int runScripts(const Options& options);
// Opens `options.scene` as a launch would and runs it for `options.seconds` of game time.
int runScene(const Options& options);

} // namespace sim
