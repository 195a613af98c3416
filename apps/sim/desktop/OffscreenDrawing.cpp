#include "sim/desktop/OffscreenDrawing.h"

#include <cstdlib>

#include "platform/World.h"
#include "platform/sdl/FfmpegVideoService.h"
#include "platform/sdl/SdlBackend.h"

namespace sim {
namespace {

// Drawn pictures show the videos too. Lockstep: a screenshot shows the picture due at the video's game
// time, never one the decoder has not caught up with, and players start on the same frame as headless,
// so a script runs alike with and without --render.
void decodeVideos(fl::World& world) {
    world.setService<fl::VideoService>(std::make_unique<fl::FfmpegVideoService>(world, fl::FfmpegVideoService::Pacing::Lockstep));
}

class OffscreenDrawing final : public Drawing {
public:
    explicit OffscreenDrawing(std::unique_ptr<fl::SdlBackend> sdl) : sdl_(std::move(sdl)) {}

    fl::Backend& backend() override { return *sdl_; }
    bool attach(fl::World& world, std::string& error) override {
        decodeVideos(world);
        return sdl_->attachWorld(world, error);
    }
    void detach() override { sdl_->detachWorld(); }
    void setFrameSeconds(float seconds) override { sdl_->setFixedFrameSeconds(seconds); }
    bool screenshot(const std::string& pngPath, std::string& error) override { return sdl_->screenshot(pngPath, error); }

private:
    std::unique_ptr<fl::SdlBackend> sdl_;
};

} // namespace

std::unique_ptr<Drawing> openOffscreenDrawing(fl::World& world, int width, int height, float frameSeconds,
                                              std::string& error) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    decodeVideos(world);
    fl::WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = false;
    o.fixedFrameSeconds = frameSeconds;
    // The runner's checks read the headless services' records: only the videos are decoded.
    o.desktopServices = false;
    o.title = "fuselab-sim";
    std::unique_ptr<fl::SdlBackend> sdl = fl::SdlBackend::create(world, o, error);
    if (!sdl) {
        if (error.empty()) error = "no window";
        return nullptr;
    }
    if (sdl->drawableWidth() != width || sdl->drawableHeight() != height)
        error = "the window came out " + std::to_string(sdl->drawableWidth()) + "x" + std::to_string(sdl->drawableHeight()) +
                " pixels instead of " + std::to_string(width) + "x" + std::to_string(height);
    return std::make_unique<OffscreenDrawing>(std::move(sdl));
}

} // namespace sim
