#pragma once
// The desktop backend: an SDL2 window with an OpenGL 3.3 core (or OpenGL ES 3.0) context, device input
// into the world's input feed, the frame's pacing, and the desktop services (mixer audio, FFmpeg's media
// probe and video, browser share, clipboard). Programs create it before the first scene starts and run it with
// fl::runFrames. To close: detachWorld(), then destroy the world (its services may still hold GL objects
// while the context lives), then the backend. Internal to platform/sdl: game code never includes it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/sdl/GlApi.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/Shortcuts.h"

struct SDL_Window;

namespace fl {

class Renderer;
class World;

struct WindowOptions {
    int width = 1280, height = 720;  // window size, SDL window coordinates
    bool fullscreen = false;         // desktop fullscreen
    bool gles = false;               // OpenGL ES 3.0 instead of OpenGL 3.3 core
    bool hidden = false;             // never shown (tests, the runner's offscreen drawing)
    bool vsync = true;
    // > 0: every frame covers this many seconds of game time and device input is ignored except quit
    // (the runner drives input).
    float fixedFrameSeconds = 0.0f;
    std::string title = "Fuselab";
    // The mixer, FFmpeg's media probe and video decoding, browser share and clipboard instead of the
    // headless ones (off for the runner, whose checks read the headless records).
    bool desktopServices = true;
};

class SdlBackend final : public Backend {
public:
    // Opens the window and its GL context, installs the desktop services in `world` and readies the
    // renderer for it. nullptr with `error` set when no window or context can be made.
    static std::unique_ptr<SdlBackend> create(World& world, const WindowOptions& options, std::string& error);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // The desktop services (mixer, FFmpeg's probe and video, browser share, clipboard) when the options
    // ask for them; otherwise the world keeps the services it has.
    void installServices(World& world) override;
    // Device events into the world's input feed, focus changes, the window's state; false after a quit.
    bool pollEvents(World& world) override;
    // Draws the frame with the renderer and swaps the window; in the frame a scene was built, also hands
    // the heap's freed pages back to the system (releaseFreedMemory).
    void present(World& world) override;
    // Returns the memory the C library holds freed (inside its heap) to the system, where it can.
    static void releaseFreedMemory();
    // Real seconds since the previous frame (clamped to 0.1), after sleeping to honour the application's
    // target frame rate; or the fixed frame time.
    float frameSeconds(World& world) override;

    // Points the backend at another world (the runner makes a fresh one per script): desktop services
    // installed in it, the renderer and shortcuts made for it. False with `error` when the renderer fails.
    bool attachWorld(World& world, std::string& error);
    // Lets go of the world's renderer before that world is destroyed.
    void detachWorld();

    // Draws the current state of the attached world again (without swapping) and reads the window back:
    // RGBA8, `width` x `height` drawable pixels, rows from the bottom (origin bottom left, as GL reads).
    bool readPixels(std::vector<unsigned char>& rgba, int& width, int& height);
    // Writes that picture as a PNG file (opaque, rows from the top); false with `error` naming the file
    // and the reason.
    bool screenshot(const std::string& pngPath, std::string& error);

    // Desktop fullscreen on or off (F11, Alt+Enter).
    void setFullscreen(bool on);
    void toggleFullscreen() { setFullscreen(!fullscreen_); }
    // The fullscreen state asked for last (offscreen drivers may not show it).
    bool fullscreen() const { return fullscreen_; }
    // The window's drawable size, pixels.
    int drawableWidth() const { return drawableWidth_; }
    int drawableHeight() const { return drawableHeight_; }
    // Frame time for the runner's `fps N`; 0 goes back to measured real time.
    void setFixedFrameSeconds(float seconds) { options_.fixedFrameSeconds = seconds; }

    // The SDL window (tests push events for it).
    SDL_Window* window() const { return window_; }
    // The context's GL entry points.
    GlApi& gl() { return gl_; }
    // The shortcut keys read from the attached world's content.
    const Shortcuts& shortcuts() const { return shortcuts_; }

private:
    explicit SdlBackend(const WindowOptions& options);
    bool open(std::string& error);
    void updateSizes(World& world);
    void applyAppState(World& world);
    void handleWindowKey(const union SDL_Event& event);
    // Draws the frame into the window's back buffer.
    void draw(World& world);

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    bool videoInit_ = false;
    GlApi gl_;
    std::unique_ptr<Renderer> renderer_;
    World* world_ = nullptr;  // the attached world
    SdlInput input_;
    Shortcuts shortcuts_;
    bool fullscreen_ = false;
    int drawableWidth_ = 0, drawableHeight_ = 0;
    // Vsync holds the frame rate at the display's refresh rate (0: no vsync).
    bool vsyncOn_ = false;
    bool screenSaverAllowed_ = true, screenSaverApplied_ = false;
    bool cursorLocked_ = false, cursorVisible_ = true, cursorApplied_ = false;
    uint64_t lastFrame_ = 0;  // performance counter at the previous frame
    std::vector<unsigned char> pixels_, flipped_;
};

} // namespace fl
