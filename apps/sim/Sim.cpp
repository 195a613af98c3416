/*
 * Handles the command line and turns the outcome into an exit status. runMain reads the options,
 * settles the content folder, and then prints a manual page, runs one scene or plays the scripts
 * in order. Both ways of running first choose a data folder and open the log in it, then drive a
 * ScriptRun over that folder. The ScriptRun must be gone before the log is let go and a temporary
 * folder is removed.
 */
#include "sim/Sim.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "platform/DataDir.h"
#include "platform/ValueCodec.h"
#include "sim/Commands.h"
#include "sim/ManualCheck.h"
#include "sim/PlayScript.h"
#include "sim/ScriptRun.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed when the run ends.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the folder's real name over the X's, so it needs a writable string of its
        // own.
        std::string tmpl = (fs::temp_directory_path() / "fuselab-sim-XXXXXX").string();
        if (char* made = mkdtemp(tmpl.data())) path_ = made;
    }
    ~TempDir() {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, perhaps while the other still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// temp is set only when no data folder was given, and it owns the folder that path names. Keep the
// whole struct alive as long as anything uses path, since destroying it deletes the folder.
struct DataDirChoice {
    std::unique_ptr<TempDir> temp;
    fs::path path;
};

DataDirChoice chooseDataDir(const Options& options) {
    DataDirChoice c;
    if (options.dataDir) {
        c.path = fl::dataDirectory(options.dataDir);
    } else {
        c.temp = std::make_unique<TempDir>();
        c.path = c.temp->path();
    }
    fl::Log::openFile(c.path / fl::kLogFile);
    return c;
}

} // namespace

// Splits at the first x or X and writes width and height only on success, so a refused text leaves
// the caller's values alone. "720x1280" gives 720 and 1280; "720" has an empty height and "1x2x3"
// a height of "2x3", and both fail the digits test.
bool parseSize(const std::string& text, int& width, int& height, std::string& error) {
    const size_t x = text.find_first_of("xX");
    const std::string w = x == std::string::npos ? text : text.substr(0, x);
    const std::string h = x == std::string::npos ? std::string() : text.substr(x + 1);
    // Digits only: no signs, blanks or exponents.
    auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
    if (!digits(w) || !digits(h)) {
        error = "expected WIDTHxHEIGHT in pixels, such as 720x1280, got " + inQuotes(text);
        return false;
    }
    // Too long for an int is out of range too.
    auto side = [](const std::string& s) {
        int v = 0;
        // One more than the largest side, so the range test below refuses it with the ordinary
        // message.
        return fl::parseInt(s, v) ? v : kMaxScreenSide + 1;
    };
    const int wi = side(w), hi = side(h);
    if (wi < kMinScreenSide || wi > kMaxScreenSide || hi < kMinScreenSide || hi > kMaxScreenSide) {
        error = "each side must be " + std::to_string(kMinScreenSide) + " to " + std::to_string(kMaxScreenSide) +
                " pixels, got " + inQuotes(text);
        return false;
    }
    width = wi;
    height = hi;
    return true;
}

// Each script gets a new ScriptRun, but all of them share one data folder and so the same
// preference file. A failed check lets the later scripts run; a broken script ends the loop.
int runScripts(const Options& options) {
    DataDirChoice dir = chooseDataDir(options);
    int passed = 0, failed = 0;
    int status = kExitPassed;
    for (auto& file : options.scripts) {
        ScriptParse parse = parseScriptFile(file);
        if (!parse.errors.empty()) {
            for (auto& e : parse.errors) std::cout << e << std::endl;
            status = kExitBroken;
            break;
        }
        ScriptRun run(options, dir.path);
        // The constructor does not throw when no drawing can be opened but leaves the reason here,
        // so it must be read before the script starts.
        if (!run.renderError().empty()) {
            std::cout << "--render: cannot draw offscreen: " << run.renderError() << std::endl;
            status = kExitBroken;
            break;
        }
        try {
            // validate goes through all lines before run plays the first, so a mistake in the last
            // line is found before any command has acted. It also has to come first because the
            // texts of expected errors are gathered there.
            run.validate(parse.lines);
            run.run(parse.lines);
        } catch (const ScriptError& e) {
            std::cout << e.message << std::endl;
            status = kExitBroken;
        }
        // Added after a throw as well, so checks made before the script broke still show in the
        // total.
        passed += run.passed;
        failed += run.failed;
        if (status == kExitBroken) break;
    }
    // Broken outranks failed: two failed checks followed by a script error end with kExitBroken,
    // not kExitFailed.
    if (status != kExitBroken && failed > 0) status = kExitFailed;
    std::cout << "expect: " << passed << " passed, " << failed << " failed" << std::endl;
    // Called while dir still exists, before its destructor can remove the folder that holds the
    // log.
    fl::Log::openFile({});
    return status;
}

int runScene(const Options& options) {
    DataDirChoice dir = chooseDataDir(options);
    int status = kExitPassed;
    {
        // The inner block destroys run and its world before the log is let go below.
        ScriptRun run(options, dir.path);
        try {
            if (!run.renderError().empty()) throw ScriptError{"--render: cannot draw offscreen: " + run.renderError()};
            run.start(options.scene);
            run.runSeconds(options.seconds);
            // start and runSeconds do not throw for errors the engine merely reports, and a scene
            // has no script to expect them, so a single one makes the run broken.
            if (run.world().errorCount() > 0) status = kExitBroken;
        } catch (const ScriptError& e) {
            std::cout << e.message << std::endl;
            status = kExitBroken;
        }
    }
    fl::Log::openFile({});
    return status;
}

int runMain(int argc, const char* const* argv, const fs::path& defaultContent, OpenDrawing openDrawing) {
    CLI::App app{"fuselab-sim: runs Fuselab without a window, driven by play scripts", "fuselab-sim"};
    app.footer("Play scripts: one command per line, '#' comments, \"quoted words\" with \\n and \\\".\n" + commandSummary() +
               R"(  OBJECT   a name, a path A/B, or * for the first object that carries the component
  manual   fuselab-sim --manual N prints level N's field-manual page (N 1 to 20, or training)
Exit status: 0 all checks passed, 1 a check failed, 2 the script or the scene is wrong, or an engine error
the script does not expect (expect error TEXT: an error containing TEXT does not stop the run).)");
    // ScriptRun keeps a reference to these options, so they must outlive the runs; they live here
    // until runMain returns.
    Options options;
    options.openDrawing = std::move(openDrawing);
    std::string dataDir;
    std::string content;
    app.add_option("--data-dir", dataDir, "where the preference file and the log live (default: a fresh temporary folder)");
    // The lower bound also keeps the frame time, 1 / fps, from dividing by zero.
    app.add_option("--fps", options.fps, "fixed frame rate (default 60)")->check(CLI::Range(1, 10000));
    app.add_flag("--render", options.render, "draw with the real renderer offscreen, videos decoded (needed for screenshot and capture)");
    std::string size;
    auto* sizeOpt = app.add_option("--size", size,
                                   "window size in pixels with --render (default 1280x720); without --render "
                                   "still the screen size that input and UI lay out for")
                        ->type_name("WxH");
    app.add_option("--content", content, "the content folder (scenes, prefabs, assets)");
    auto* sceneOpt = app.add_option("--scene", options.scene, "run this scene instead of scripts");
    auto* secondsOpt = app.add_option("--seconds", options.seconds, "game seconds to run the scene for")->check(CLI::NonNegativeNumber);
    // With needs set both ways, either option without the other is a parse error.
    sceneOpt->needs(secondsOpt);
    secondsOpt->needs(sceneOpt);
    std::string manual;
    auto* manualOpt = app.add_option("--manual", manual, "print the field-manual page of level N (1 to 20, or training) and exit")
                          ->type_name("N");
    app.add_option("scripts", options.scripts, "play scripts (.play) to run in order");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help arrives here too, and exit prints it and returns 0. The library's
        // other codes are folded into kExitBroken, so callers see only the documented statuses.
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitBroken;
    }
    if (sizeOpt->count() > 0) {
        std::string error;
        if (!parseSize(size, options.width, options.height, error)) {
            std::cerr << "fuselab-sim: --size: " << error << std::endl;
            return kExitBroken;
        }
    }
    // chooseDataDir tests whether dataDir is set, so it stays unset unless a folder was named;
    // otherwise no temporary one would be made.
    if (!dataDir.empty()) options.dataDir = dataDir;
    // The option wins over the environment variable, which wins over the default; a variable set
    // to nothing counts as not set.
    if (!content.empty()) options.content = content;
    else if (const char* env = std::getenv("FUSELAB_CONTENT_DIR"); env && *env) options.content = env;
    else options.content = defaultContent;

    if (manualOpt->count() > 0) {
        if (!options.scene.empty() || !options.scripts.empty()) {
            std::cerr << "fuselab-sim: --manual prints a page and runs nothing: give it alone" << std::endl;
            return kExitBroken;
        }
        return printManual(options.content, manual);
    }
    if (!options.scene.empty()) {
        if (!options.scripts.empty()) {
            std::cerr << "fuselab-sim: give either --scene or play scripts, not both" << std::endl;
            return kExitBroken;
        }
        return runScene(options);
    }
    // Nothing to run is an error, so a caller whose list of scripts came out empty does not take
    // it for a pass.
    if (options.scripts.empty()) {
        std::cerr << app.help() << std::endl;
        return kExitBroken;
    }
    return runScripts(options);
}

} // namespace sim
