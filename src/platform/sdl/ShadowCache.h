#pragma once
// The sun's shadow map, kept between frames: drawn again only when the light's view, the map or a
// caster (its mesh or its place) changes, so a still bomb costs no shadow pass, and freed once no camera
// has drawn with it for a while. Internal to platform/sdl.

#include <memory>
#include <vector>

#include "platform/Math.h"
#include "platform/sdl/GlApi.h"
#include "platform/sdl/MeshCache.h"

namespace fl {

class Camera;
class FrameGather;
class SceneShaders;
class ShadowMap;
class World;

class ShadowCache {
public:
    ShadowCache();
    ~ShadowCache();
    ShadowCache(const ShadowCache&) = delete;
    ShadowCache& operator=(const ShadowCache&) = delete;

    // Makes the (still empty) map's GL objects on the current context; what it held is forgotten.
    void init(GlApi& gl);
    // Fits the map to what `camera` sees of `scene` (after its cull), drawn at `targetWidth` x
    // `targetHeight` pixels, and redraws it when what it holds is out of date, counting the casters drawn
    // in `draws`. False when the camera draws without shadows: nothing it sees receives them, or the map
    // cannot be made (reported once).
    bool update(World& world, const FrameGather& scene, const Camera& camera, int targetWidth, int targetHeight,
                long long frame, const SceneShaders& shaders, int& draws);
    // The map and its world-to-texture matrix, as the last update left them.
    GLuint texture() const;
    const Mat4& textureMatrix() const;
    // Frees the map when no camera has drawn with it for more than `keepFrames` frames.
    void sweep(long long frame, long long keepFrames);

private:
    struct Caster {
        const MeshCache::Gpu* gpu = nullptr;  // drawn from in the frame it was listed, never after
        uint64_t upload = 0;                  // which upload of the mesh it drew
        GLsizei firstIndex = 0, indexCount = 0;
        Mat4 model{1.0f};
        bool operator==(const Caster& o) const {
            return upload == o.upload && firstIndex == o.firstIndex && indexCount == o.indexCount && model == o.model;
        }
    };

    GlApi* gl_ = nullptr;
    std::unique_ptr<ShadowMap> map_;
    bool failed_ = false;
    std::vector<Caster> listed_;  // this update's casters
    // What the map holds.
    std::vector<Caster> drawn_;
    Mat4 drawnView_{0.0f};
    GLuint drawnTexture_ = 0;
    int drawnSize_ = 0;
    long long used_ = 0;  // the last frame a camera drew with the map
};

} // namespace fl
