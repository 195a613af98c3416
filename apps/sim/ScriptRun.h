#pragma once
// One play script's run: a fresh game (world, preferences, backend, the bomb driver) that the script's
// commands (Commands.h) act on and check, frame by frame, and the tally of its checks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/headless/HeadlessBackend.h"
#include "sim/BombDriver.h"
#include "sim/PlayScript.h"
#include "sim/Sim.h"

namespace sim {

// The script itself is wrong (or the game hit an engine error): the run stops with exit status 2.
struct ScriptError {
    std::string message;
};

// What a check found.
struct CheckResult {
    bool ok = false;
    std::string expected;
    std::string saw;
};

class ScriptRun {
public:
    ScriptRun(const Options& options, const std::filesystem::path& dataDir);
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Empty unless --render was asked for and no offscreen window could be made.
    const std::string& renderError() const { return renderError_; }

    int passed = 0;
    int failed = 0;

    // Checks every line without running the game, so a wrong script fails before it runs; throws
    // ScriptError naming the line.
    void validate(const std::vector<ScriptLine>& lines);
    // Runs the lines; throws ScriptError for a line that turns out wrong or an engine error it does not expect.
    void run(const std::vector<ScriptLine>& lines);

    // Opens a scene as a launch would; throws ScriptError when it cannot be read.
    void start(const std::string& scene);
    // Runs frames until that much game time (real time while the game's time stands still) has passed.
    void runSeconds(double seconds);
    void frame();

    // ---- for the commands
    const Options& options() const { return options_; }
    fl::World& world() { return *world_; }
    fl::Preferences& prefs() { return *prefs_; }
    BombDriver& bomb() { return *bomb_; }
    const fl::LogCapture& log() const { return log_; }
    int fps() const { return fps_; }
    void setFps(int fps);
    void setSeed(uint32_t seed);
    // A player acts on a scene that has run at least one frame: its parts have started by then.
    void settle();

    // Input as a player gives it: a tap at a screen pixel; a press at `a` moved to `b` over `steps`
    // frames, then released; a drag of the tool panel of component class `className` to `to`.
    void tapAt(fl::Vec2 p);
    void dragPath(fl::Vec2 a, fl::Vec2 b, int steps);
    void panelDrag(const std::string& tool, const char* className, fl::Vec2 to);
    // Whether frames are drawn (--render); screenshot saves the last one.
    bool drawing() const { return drawing_ != nullptr; }
    bool screenshot(const std::string& file, std::string& error);
    // Frames that `seconds` of game time take at the fixed frame rate (rounded to the nearest frame).
    int framesIn(double seconds) const;
    // Runs `frames` frames and writes each drawn one into folder `dir` as 00001.png, 00002.png, ... (for
    // an encoder reading numbered pictures at the runner's rate). The folder is made when missing and must
    // hold no files, so frames of two captures never mix; false with `error` naming the folder or file.
    bool capture(const std::filesystem::path& dir, int frames, std::string& error);

    // A check that held, and one that did not (printed with its line).
    void pass() { ++passed; }
    void fail(const ScriptLine& l, const CheckResult& r);
    // Throws ScriptError when the game reported an error the script does not expect.
    void checkEngineErrors();
    // `expect error TEXT` anywhere in the script: error lines containing TEXT do not stop the run.
    void expectError(const std::string& text) { expectedErrors_.push_back(text); }
    const std::vector<std::string>& errorLines() const { return errorLines_; }
    // The headless audio device's play count at the last `expect sound`.
    size_t soundMark = 0;

    // Scene objects and components by what a script names: a path, a name, or any object of that name;
    // `*` for the first component of the class in the scene. Throw ScriptError when there is none.
    fl::GameObject* object(const std::string& name, bool required);
    fl::Component* component(const std::string& object, const fl::ComponentClass& cls);

private:
    void newWorld();
    fl::Backend& backend();
    void openRenderer();
    bool collectErrors();

    const Options& options_;
    std::filesystem::path dataDir_;
    std::unique_ptr<fl::Preferences> prefs_;
    std::unique_ptr<fl::World> world_;
    std::unique_ptr<BombDriver> bomb_;
    int framesRun_ = 0;
    fl::HeadlessBackend headless_;
    // With --render: drawing every frame offscreen.
    std::unique_ptr<Drawing> drawing_;
    std::string renderError_;
    fl::LogCapture log_;
    int fps_ = 60;
    uint32_t seed_ = 1;
    int errorsSeen_ = 0;
    // This script's `expect error` texts (from its check before it runs) and the error lines so far.
    std::vector<std::string> expectedErrors_;
    std::vector<std::string> errorLines_;
};

} // namespace sim
