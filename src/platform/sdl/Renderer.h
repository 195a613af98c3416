#pragma once
// The desktop frame: every active camera (by depth) renders the scene into its own colour + depth
// target (background, videos behind, lit meshes with shadows, light halos, particles and labels), which
// the post chain writes into the window at the camera's pixel rect (a full-window camera with nothing
// for the chain to do draws straight into the window); then the videos over the scene and the UI
// canvases. Internal to platform/sdl.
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

// How sharp the 3D views are drawn relative to the window; the UI is always drawn at full size.
struct ResolutionPolicy {
    // Off: every view at the window's own resolution. On: the views' resolution follows the GPU time of
    // the frames (timer queries; stays full where the context has none), lowered while a frame takes
    // longer than `budgetSeconds` and raised again when there is room, never below `minScale`.
    bool dynamic = false;
    float budgetSeconds = 1.0f / 60.0f;
    float minScale = 0.3125f;
    // With `dynamic` off: the views' fixed share of the window's resolution.
    float fixedScale = 1.0f;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds the caches and the helpers on the current context for `world`. False with `error` only
    // when the scene itself cannot be drawn; a post chain or overlay that fails is logged and left out.
    // The scene's programs are compiled in the first frame a camera draws with their graphics tier (a
    // program that fails is logged, and that tier's views are not drawn).
    bool init(GlApi& gl, World& world, std::string& error);
    // Draws one whole frame of `world` into framebuffer 0, `width` x `height` pixels.
    void render(World& world, int width, int height);
    // The texture cache shared with the overlay (valid after init).
    TextureCache& textures();
    // Takes effect from the next frame; turning dynamic resolution off goes back to full size.
    void setResolution(const ResolutionPolicy& policy);
    // The views' size as a share of the window's (1: full size).
    float renderScale() const;
    // Meshes drawn in the last render() call: scene passes (opaque, transparent, extra light passes) and
    // the shadow map's casters (0 in a frame that kept the map).
    struct DrawStats {
        int sceneDraws = 0;
        int shadowDraws = 0;
    };
    DrawStats lastDrawStats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fl
