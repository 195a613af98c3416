#pragma once
// The desktop frame: every active camera (by depth) renders the scene into its own colour + depth
// target (background, videos behind, lit meshes with shadows, light halos, particles and labels), which
// the post chain writes into the window at the camera's pixel rect; then the videos over the scene and
// the UI canvases. Internal to platform/sdl.
//
// The camera's graphics-tier switches in this part: `shadows` draws the brightest directional light's
// shadow map (when that light casts shadows), about one texel per pixel of the camera's view, half that
// without antialiasing; with neither shadows nor antialiasing (tier 4) the sun and ambient light are
// shaded per vertex. Antialiasing and post-processing are the post chain's.

#include <memory>
#include <string>

#include "platform/sdl/GlApi.h"

namespace fl {

class TextureCache;
class World;

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds shaders, caches and the helpers on the current context for `world`. False with `error` only
    // when the scene itself cannot be drawn; a post chain or overlay that fails is logged and left out.
    bool init(GlApi& gl, World& world, std::string& error);
    // Draws one whole frame of `world` into framebuffer 0, `width` x `height` pixels.
    void render(World& world, int width, int height);
    // The texture cache shared with the overlay (valid after init).
    TextureCache& textures();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fl
