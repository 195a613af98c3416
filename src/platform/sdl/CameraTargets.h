#pragma once
// The offscreen colour + depth targets the cameras draw into, one slot per camera of the frame in
// drawing order, each remade only when its size changes and freed when no camera uses its slot.
// Internal to platform/sdl.

#include <vector>

#include "platform/sdl/GlApi.h"

namespace fl {

class World;

struct CameraTarget {
    GLuint framebuffer = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    bool failed = false;
};

class CameraTargets {
public:
    CameraTargets() = default;
    ~CameraTargets();
    CameraTargets(const CameraTargets&) = delete;
    CameraTargets& operator=(const CameraTargets&) = delete;

    // The context the targets are made on.
    void init(GlApi& gl);
    // Keeps `count` slots; those beyond it give their memory back.
    void resize(size_t count);
    // Slot `slot`'s target at `width` x `height` pixels, made now when its size changed; nullptr when its
    // framebuffer is incomplete (reported to `world` when that size is first tried).
    const CameraTarget* ensure(World& world, size_t slot, int width, int height);

private:
    void release(CameraTarget& t);

    GlApi* gl_ = nullptr;
    std::vector<CameraTarget> targets_;
};

} // namespace fl
