#pragma once
// The real game on the desktop backend in a hidden 320×180 window, with a preference file of its own in a
// fresh temporary folder: for tests of what the desktop services (mixer, video, renderer) do over many
// frames. Frames advance by a fixed step, so a run does not depend on the machine's speed.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/sdl/SdlBackend.h"

namespace fltest {

class HiddenGame {
public:
    HiddenGame() = default;
    HiddenGame(const HiddenGame&) = delete;
    HiddenGame& operator=(const HiddenGame&) = delete;
    ~HiddenGame() { close(); }

    // `tag` names the folder; `setUp` writes the preferences the game starts with.
    ::testing::AssertionResult open(const std::string& tag, float frameSeconds,
                                    const std::function<void(fl::Preferences&)>& setUp) {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        fl::Log::setStdout(false);
        dir_ = std::filesystem::temp_directory_path() / ("fuselab-" + tag + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        prefs_ = std::make_unique<fl::Preferences>(dir_ / "prefs.json");
        if (setUp) setUp(*prefs_);
        world_ = std::make_unique<fl::World>(fl::Content(FUSELAB_CONTENT_DIR), prefs_.get());
        fl::WindowOptions options;
        options.width = 320;
        options.height = 180;
        options.hidden = true;
        options.vsync = false;
        options.fixedFrameSeconds = frameSeconds;
        std::string error;
        backend_ = fl::SdlBackend::create(*world_, options, error);
        if (!backend_) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    // The renderer goes while its context is current; then the world, the window, the preferences and
    // the folder.
    void close() {
        if (backend_) backend_->detachWorld();
        world_.reset();
        backend_.reset();
        prefs_.reset();
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
            dir_.clear();
        }
    }

    fl::World& world() { return *world_; }
    fl::SdlBackend& backend() { return *backend_; }
    fl::Preferences& prefs() { return *prefs_; }
    const std::filesystem::path& dir() const { return dir_; }

    // Frames run; fewer than `n` when the window was closed.
    long long frames(long long n) { return fl::runFrames(*world_, *backend_, n); }

private:
    std::filesystem::path dir_;
    std::unique_ptr<fl::Preferences> prefs_;
    std::unique_ptr<fl::World> world_;
    std::unique_ptr<fl::SdlBackend> backend_;
};

} // namespace fltest
