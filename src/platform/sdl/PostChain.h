#pragma once
// The per-camera post-processing chain: reads a camera's rendered colour and depth and writes the image,
// with the camera's drawn profile (PostProcessVolume::drawnProfile: depth of field, bloom, colour
// grading, vignette, in that order) and its antialiasing mode (None, FastApproximate,
// SubpixelMorphological), into the target framebuffer at the camera's pixel rect.
//
// Parameters are read on every run, so animated profiles take effect on the next frame; a parameter
// whose override flag is off draws with its effect's default value. Bloom intensity is on the post
// stack's scale (the glow added is 2^(intensity/10) - 1 times the summed bright pass), so profiles
// written for it keep their look. Effects work on the gamma-encoded image; colour grading decodes to
// linear (2.2) for exposure, white balance, filter, contrast, saturation and tonemapping.
//
// Intermediate targets are RGBA8 textures owned by the chain, made when a camera size is first drawn.
// Internal to platform/sdl.

#include <memory>
#include <string>

#include "platform/sdl/GlApi.h"

namespace fl {

class Camera;
class World;

struct PostInput {
    GLuint color = 0;  // RGBA8 texture, the camera's view, gamma-encoded
    GLuint depth = 0;  // DEPTH_COMPONENT24 texture of the same view
    int width = 0, height = 0;  // pixels
    const Camera* camera = nullptr;
    GLuint target = 0;  // framebuffer to write
    int targetX = 0, targetY = 0;  // pixel origin of the camera's rect in the target
    // Size of that rect, pixels; 0 for the input's own size. A larger rect gets the image scaled up.
    int targetWidth = 0, targetHeight = 0;
};

class PostChain {
public:
    PostChain();
    // Deletes the chain's GL objects; the context that init ran on must still be current.
    ~PostChain();
    PostChain(const PostChain&) = delete;
    PostChain& operator=(const PostChain&) = delete;

    // Builds the shaders and the full-screen vertex array on the current context; false with `error`
    // naming the shader that failed (the caller then copies images straight).
    bool init(GlApi& gl, std::string& error);
    // Draws input.color through the camera's effects and antialiasing into input.target at
    // (targetX, targetY) with the target size (the input's own by default), pixels, origin bottom left. Errors go to world.reportError once.
    void run(World& world, const PostInput& input);
    // Whether run would only copy the camera's image as it is (no effect active, no antialiasing): the
    // camera may then draw straight into the window.
    bool copiesOnly(const Camera& camera);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fl
