// fuselab: the desktop game. Opens a window, installs the desktop backend and runs the first scene
// until the player quits.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/DataDir.h"
#include "platform/Engine.h"
#include "platform/sdl/SdlBackend.h"

namespace {

// Exit statuses: a usage error or a scene that cannot load is 2; no window could open is 3 (the play
// script then plays the game headless, drawn offscreen).
constexpr int kExitOk = 0;
constexpr int kExitBroken = 2;
constexpr int kExitNoWindow = 3;

// "1280x720" into width and height; false for anything else.
bool parseSize(const std::string& text, int& width, int& height) {
    static const std::regex pattern("([1-9][0-9]{1,4})x([1-9][0-9]{1,4})");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return false;
    width = std::stoi(m[1].str());
    height = std::stoi(m[2].str());
    return width <= 16384 && height <= 16384;
}

// The scene a launch opens: the splash when the content has one, else the first level.
std::string firstScene(const fl::Content& content) {
    return content.hasScene("SplashScreen") ? "SplashScreen" : "Level_1";
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"fuselab: the Fuselab bomb-defusal game", "fuselab"};
    app.footer("Opens the scene \"SplashScreen\" when the content has it, otherwise \"Level_1\".\n"
               "Exit status: 0 after a quit, 2 for a wrong option or a scene that cannot load, 3 when no window can open.");
    std::string scene, dataDir, content, size;
    bool windowed = false, fullscreen = false, gles = false, printFirstFrame = false;
    long long frames = -1;
    app.add_option("--scene", scene, "open this scene first (default: SplashScreen, or Level_1 without it)");
    app.add_option("--data-dir", dataDir, "where the preference file and the log live (default: the XDG data folder)");
    app.add_option("--content", content, "the content folder (scenes, prefabs, assets)");
    auto* windowedFlag = app.add_flag("--windowed", windowed, "run in a window (the default)");
    app.add_flag("--fullscreen", fullscreen, "run in desktop fullscreen")->excludes(windowedFlag);
    app.add_flag("--gles", gles, "draw with OpenGL ES 3.0 instead of OpenGL 3.3 core");
    app.add_option("--size", size, "window size WxH, e.g. 1280x720");
    app.add_option("--frames", frames, "quit after this many frames (smoke tests)")->check(CLI::PositiveNumber);
    app.add_flag("--print-first-frame", printFirstFrame,
                 "print the line \"first frame\" once the first frame is shown (the start-up time bench watches for it)");
    app.set_version_flag("--version", std::string("fuselab ") + FUSELAB_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitBroken;
    }

    fl::WindowOptions window;
    window.fullscreen = fullscreen;
    if (!size.empty() && !parseSize(size, window.width, window.height)) {
        std::cerr << "fuselab: --size: expected WIDTHxHEIGHT in pixels such as 1280x720, got \"" << size << "\"" << std::endl;
        return kExitBroken;
    }
    window.gles = gles;

    std::filesystem::path contentDir = FUSELAB_CONTENT_DIR;
    if (!content.empty()) contentDir = content;
    else if (const char* env = std::getenv("FUSELAB_CONTENT_DIR"); env && *env) contentDir = env;
    const fl::Content gameContent(contentDir);
    if (scene.empty()) scene = firstScene(gameContent);
    if (!gameContent.hasScene(scene)) {
        std::cerr << "fuselab: no scene \"" << scene << "\" in " << gameContent.sceneFile(scene).string() << std::endl;
        return kExitBroken;
    }

    const std::filesystem::path data =
        fl::dataDirectory(dataDir.empty() ? std::nullopt : std::optional<std::filesystem::path>(dataDir));
    fl::Log::openFile(data / fl::kLogFile);
    int status = kExitOk;
    {
        fl::Preferences prefs(data / fl::kPreferencesFile);
        auto world = std::make_unique<fl::World>(gameContent, &prefs);
        std::string error;
        // Before the first scene: its components take the desktop services as they start.
        auto backend = fl::SdlBackend::create(*world, window, error);
        if (!backend) {
            std::cerr << "fuselab: cannot open the window: " << error << std::endl;
            status = kExitNoWindow;
        } else if (!world->loadSceneNow(scene)) {
            std::cerr << "fuselab: cannot open scene \"" << scene << "\": " << world->lastLoadError() << std::endl;
            status = kExitBroken;
        } else if (!printFirstFrame) {
            fl::runFrames(*world, *backend, frames);
        } else if (fl::runFrames(*world, *backend, 1) == 1) {
            std::cout << "first frame" << std::endl;
            if (frames != 1) fl::runFrames(*world, *backend, frames < 0 ? -1 : frames - 1);
        }
        // The renderer first, then the world while the GL context still lives, then the window.
        if (backend) backend->detachWorld();
        world.reset();
        backend.reset();
    }
    fl::Log::openFile({});
    return status;
}
