#include "platform/sdl/SdlBackend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <SDL2/SDL.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <fmt/format.h>

#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/Share.h"
#include "platform/Video.h"
#include "platform/World.h"
#include "platform/sdl/DesktopShare.h"
#include "platform/sdl/SdlClipboard.h"
#include "platform/sdl/FfmpegMediaProbe.h"
#include "platform/sdl/FfmpegVideoService.h"
#include "platform/sdl/MixerAudioDevice.h"
#include "platform/Settings.h"
#include "platform/sdl/Renderer.h"

namespace fl {

namespace {

// A frame longer than this (a stall, a breakpoint, a dragged window) counts as this long, so the game
// never jumps ahead in one step.
constexpr float kMaxFrameSeconds = 0.1f;
// The first frame has no previous one to measure from.
constexpr float kFirstFrameSeconds = 1.0f / 60.0f;

std::string sdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

} // namespace

SdlBackend::SdlBackend(const WindowOptions& options) : options_(options) {}

std::unique_ptr<SdlBackend> SdlBackend::create(World& world, const WindowOptions& options, std::string& error) {
    std::unique_ptr<SdlBackend> backend(new SdlBackend(options));
    if (!backend->open(error)) return nullptr;
    if (!backend->attachWorld(world, error)) return nullptr;
    return backend;
}

bool SdlBackend::open(std::string& error) {
    // SDL turns SIGINT and SIGTERM into a quit event. The game quits on it between frames; the runner,
    // which drives its own frames and plays no part in the game's quitting, keeps the signals' default
    // and ends at once, as it does without a window.
    if (options_.fixedFrameSeconds > 0.0f) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = sdlError("SDL video");
        return false;
    }
    videoInit_ = true;
    // SDL falls back to an invisible window when there is no display; a player's window must be seen,
    // so that fallback only counts when someone chose it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!options_.hidden && driver && (!chosen || !*chosen) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "no display (SDL found only its invisible \"" + std::string(driver) + "\" video driver)";
        return false;
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, options_.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, options_.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(1, options_.width), std::max(1, options_.height), flags);
    if (!window_) {
        error = sdlError("window");
        return false;
    }
    fullscreen_ = options_.fullscreen;
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = sdlError(options_.gles ? "OpenGL ES 3.0 context" : "OpenGL 3.3 core context");
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    std::string missing;
    if (!gl_.load(options_.gles, missing)) {
        error = "OpenGL entry point " + missing + " is missing";
        return false;
    }
    auto glText = [&](GLenum name) {
        const GLubyte* s = gl_.GetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    Log::line(fmt::format("OpenGL {} on {}", glText(GL_VERSION), glText(GL_RENDERER)));

    vsyncOn_ = false;
    if (options_.vsync) {
        // Adaptive vsync first: a late frame tears instead of waiting a whole refresh.
        vsyncOn_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    return true;
}

SdlBackend::~SdlBackend() {
    if (context_) {
        SDL_GL_MakeCurrent(window_, context_);
        // GL objects go while their context still lives.
        renderer_.reset();
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    // Only what this backend started: the mixer keeps its own audio subsystem.
    if (videoInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlBackend::attachWorld(World& world, std::string& error) {
    detachWorld();
    world_ = &world;
    installServices(world);
    updateSizes(world);
    auto renderer = std::make_unique<Renderer>();
    if (!renderer->init(gl_, world, error)) {
        error = "renderer: " + error;
        return false;
    }
    renderer_ = std::move(renderer);
    // The runner drives input itself; only a player's window takes shortcut keys.
    if (options_.fixedFrameSeconds <= 0.0f) {
        // A player's window keeps its frame rate on a slow GPU by drawing the 3D views smaller (the
        // runner's pictures stay at full size, frame for frame the same).
        Settings& settings = world.service<Settings>();
        ResolutionPolicy policy;
        const bool configured = std::filesystem::exists(settings.file()) && settings.has("dynamicResolution");
        const std::string dynamic = configured ? settings.get("dynamicResolution") : "on";
        if (dynamic != "on" && dynamic != "off")
            world.reportError(settings.source("dynamicResolution") + ": dynamicResolution: expected \"on\" or \"off\", got \"" +
                              printable(dynamic) + "\"; dynamic resolution stays on");
        policy.dynamic = dynamic != "off";
        const int fps = world.app().targetFrameRate;
        policy.budgetSeconds = 1.0f / static_cast<float>(fps > 0 ? fps : 60);
        renderer_->setResolution(policy);
        std::string shortcutError;
        if (!shortcuts_.load(world.content().asset("shortcuts.json"), shortcutError))
            world.reportError(shortcutError + "; the game runs without shortcut keys");
    }
    return true;
}

void SdlBackend::detachWorld() {
    if (renderer_) {
        SDL_GL_MakeCurrent(window_, context_);
        renderer_.reset();
    }
    world_ = nullptr;
}

void SdlBackend::installServices(World& world) {
    if (!options_.desktopServices) return;
    std::string error;
    if (auto audio = MixerAudioDevice::create(world, error))
        world.setService<AudioDevice>(std::move(audio));
    else
        Log::line("audio: " + error + "; no sound");
    // Clip lengths from the files' own headers: no FFmpeg loaded for the sounds a launch reads.
    world.setService<MediaProbe>(std::make_unique<DesktopMediaProbe>());
    world.setService<VideoService>(std::make_unique<FfmpegVideoService>(world));
    world.setService<ShareService>(std::make_unique<DesktopShare>(world));
    world.setService<Clipboard>(std::make_unique<SdlClipboard>());
}

void SdlBackend::updateSizes(World& world) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
    input_.setSizes(ww, wh, drawableWidth_, drawableHeight_);
    world.inputFeed().setScreenSize(Vec2(static_cast<float>(drawableWidth_), static_cast<float>(drawableHeight_)));
}

void SdlBackend::applyAppState(World& world) {
    const Application& app = world.app();
    if (!cursorApplied_ || app.cursorLocked != cursorLocked_ || app.cursorVisible != cursorVisible_) {
        if (SDL_SetRelativeMouseMode(app.cursorLocked ? SDL_TRUE : SDL_FALSE) != 0 && app.cursorLocked)
            Log::line(sdlError("cursor lock"));
        SDL_ShowCursor(app.cursorVisible && !app.cursorLocked ? SDL_ENABLE : SDL_DISABLE);
        cursorLocked_ = app.cursorLocked;
        cursorVisible_ = app.cursorVisible;
        cursorApplied_ = true;
    }
    // SDL keeps the screen awake from its start; let it sleep unless the game asks otherwise.
    const bool allow = !app.neverSleep;
    if (allow == screenSaverAllowed_ && screenSaverApplied_) return;
    if (allow) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
    screenSaverAllowed_ = allow;
    screenSaverApplied_ = true;
}

void SdlBackend::setFullscreen(bool on) {
    // Desktop fullscreen: no mode switch, the drawable takes the desktop's size.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        Log::line(sdlError(on ? "fullscreen" : "windowed"));
    fullscreen_ = on;
}

void SdlBackend::handleWindowKey(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN || e.key.repeat) return;
    const SDL_Scancode code = e.key.keysym.scancode;
    const bool altEnter = (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT);
    if (code == SDL_SCANCODE_F11 || altEnter) toggleFullscreen();
}

bool SdlBackend::pollEvents(World& world) {
    applyAppState(world);
    updateSizes(world);
    const bool fixed = options_.fixedFrameSeconds > 0.0f;
    bool quit = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            quit = true;
            continue;
        }
        if (fixed) continue;
        if (e.type == SDL_WINDOWEVENT) {
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
                world.setFocus(false);
                // A press under way when the window went away would never see its release.
                input_.releaseAll(world);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: world.setFocus(true); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: updateSizes(world); break;
            default: break;
            }
            continue;
        }
        handleWindowKey(e);
        input_.handle(e, world);
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            const std::string_view name = SdlInput::keyName(static_cast<int>(e.key.keysym.scancode));
            if (!name.empty()) shortcuts_.press(world, name);
        }
    }
    if (!fixed) input_.endBatch(world);
    return !quit && !world.app().quitRequested;
}

float SdlBackend::frameSeconds(World& world) {
    if (options_.fixedFrameSeconds > 0.0f) return options_.fixedFrameSeconds;
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 now = SDL_GetPerformanceCounter();
    if (lastFrame_ == 0) {
        lastFrame_ = now;
        return kFirstFrameSeconds;
    }
    const int target = world.app().targetFrameRate;
    if (target > 0) {
        // Vsync at or below the target already holds the rate; sleeping too would miss refreshes.
        SDL_DisplayMode mode{};
        const bool vsyncCaps = vsyncOn_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 &&
                               mode.refresh_rate <= target;
        const double elapsed = static_cast<double>(now - lastFrame_) / frequency;
        const double wanted = 1.0 / target;
        if (!vsyncCaps && elapsed < wanted) {
            std::this_thread::sleep_for(std::chrono::duration<double>(wanted - elapsed));
            now = SDL_GetPerformanceCounter();
        }
    }
    const double seconds = static_cast<double>(now - lastFrame_) / frequency;
    lastFrame_ = now;
    return std::clamp(static_cast<float>(seconds), 0.0f, kMaxFrameSeconds);
}

void SdlBackend::draw(World& world) {
    SDL_GL_MakeCurrent(window_, context_);
    if (renderer_) {
        renderer_->render(world, drawableWidth_, drawableHeight_);
        return;
    }
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Viewport(0, 0, drawableWidth_, drawableHeight_);
    gl_.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void SdlBackend::present(World& world) {
    draw(world);
    SDL_GL_SwapWindow(window_);
    // A scene was built in this frame: what the one before it held is freed by now. The C library keeps
    // freed pages in the middle of its heap resident until told, so each change of scene would leave the
    // process a little larger: hand them back, once per scene, behind the loading screen.
    if (!world.sceneHasRunAFrame()) releaseFreedMemory();
}

void SdlBackend::releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

bool SdlBackend::readPixels(std::vector<unsigned char>& rgba, int& width, int& height) {
    if (!world_ || drawableWidth_ <= 0 || drawableHeight_ <= 0) return false;
    // The swapped frame is gone from the back buffer: draw the same state again and read that.
    draw(*world_);
    width = drawableWidth_;
    height = drawableHeight_;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl_.ReadBuffer(GL_BACK);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return gl_.GetError() == GL_NO_ERROR;
}

bool SdlBackend::screenshot(const std::string& pngPath, std::string& error) {
    int width = 0, height = 0;
    if (!readPixels(pixels_, width, height)) {
        error = "screenshot " + pngPath + ": the frame could not be read back";
        return false;
    }
    // GL's rows run from the bottom, a PNG's from the top; the window shows every pixel opaque.
    const size_t stride = static_cast<size_t>(width) * 4;
    flipped_.resize(pixels_.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(flipped_.data() + static_cast<size_t>(y) * stride,
                    pixels_.data() + static_cast<size_t>(height - 1 - y) * stride, stride);
    for (size_t i = 3; i < flipped_.size(); i += 4) flipped_[i] = 255;
    if (stbi_write_png(pngPath.c_str(), width, height, 4, flipped_.data(), static_cast<int>(stride)) == 0) {
        error = "screenshot " + pngPath + ": cannot write the file";
        return false;
    }
    return true;
}

} // namespace fl
