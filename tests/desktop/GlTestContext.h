/*
 * The constructor sets up SDL video, a window, a context and the GL entry points in that order,
 * and stops at the first failure with a message in error_. The destructor takes down what was
 * made, in reverse. Check error() before using gl().
 */
#pragma once
// A hidden window with an OpenGL 3.3 core or OpenGL ES 3.0 context for the desktop backend's tests
// (SDL_VIDEODRIVER=offscreen gives Mesa's software GL without a display).

#include <string>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include "platform/sdl/GlApi.h"

namespace fltest {

class GlTestContext {
public:
    GlTestContext(bool gles, int width = 320, int height = 180) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = std::string("SDL video: ") + SDL_GetError();
            return;
        }
        // The attributes apply to windows and contexts created afterwards, so they must be set
        // before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) {
            error_ = std::string("window: ") + SDL_GetError();
            return;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error_ = std::string("context: ") + SDL_GetError();
            return;
        }
        std::string missing;
        // Runs last because SDL_GL_CreateContext has just made the context current, and entry
        // points are looked up for that context.
        if (!gl_.load(gles, missing)) error_ = "missing entry point " + missing;
    }
    ~GlTestContext() {
        // After an early return the later handles are still null, hence the checks. The context
        // goes before the window it was created for.
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    // Empty when the context is ready.
    const std::string& error() const { return error_; }
    fl::GlApi& gl() { return gl_; }
    SDL_Window* window() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    fl::GlApi gl_;
    std::string error_;
};

} // namespace fltest
