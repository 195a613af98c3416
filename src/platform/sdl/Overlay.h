#pragma once
// Everything drawn over or beside the lit scene: video pictures, particles as billboards, world-space
// text labels and the UI canvases. The scene renderer calls each pass at its place in the frame; every
// pass sets the GL state it needs. Internal to platform/sdl.

#include <memory>
#include <string>

#include "platform/Math.h"
#include "platform/sdl/GlApi.h"

namespace fl {

class Camera;
class TextureCache;
class World;

class Overlay {
public:
    Overlay();
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Builds shaders, buffers and the font atlas on the current context. False with `error` only when
    // nothing can be drawn; a missing font is reported once through the world and text is skipped.
    bool init(GlApi& gl, World& world, TextureCache& textures, std::string& error);
    // Pictures of the video players that show on `camera` (targetCamera, or the main camera when empty)
    // with renderOverScene == overScene, stretched over the bound framebuffer's full viewport of
    // `width` x `height` pixels.
    void drawVideos(World& world, const Camera& camera, bool overScene, int width, int height);
    // Live particles as camera-facing soft spots into the bound scene target and viewport, the systems
    // that blend by alpha first, then the additive ones: depth-tested, not depth-written.
    void drawParticles(World& world, const Camera& camera, const Mat4& view, const Mat4& projection);
    // World-space text labels into the bound scene target and viewport: depth-tested, not depth-written.
    void drawTextLabels(World& world, const Camera& camera, const Mat4& view, const Mat4& projection);
    // The enabled UI canvases by sorting order into framebuffer 0 of `width` x `height` pixels (origin
    // bottom left); the last pass of a frame.
    void drawCanvases(World& world, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fl
