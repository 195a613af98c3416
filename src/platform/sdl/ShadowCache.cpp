#include "platform/sdl/ShadowCache.h"

#include <algorithm>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "platform/Camera.h"
#include "platform/MeshRenderer.h"
#include "platform/World.h"
#include "platform/sdl/FrameGather.h"
#include "platform/sdl/SceneShaders.h"
#include "platform/sdl/ShadowMap.h"

namespace fl {

namespace {

// Map sides, pixels.
constexpr int kMinSize = 512;
constexpr int kMaxSize = 2048;

} // namespace

ShadowCache::ShadowCache() = default;

ShadowCache::~ShadowCache() = default;

void ShadowCache::init(GlApi& gl) {
    gl_ = &gl;
    map_ = std::make_unique<ShadowMap>(gl);
    drawn_.clear();
    drawnTexture_ = 0;
}

GLuint ShadowCache::texture() const { return map_->texture(); }

const Mat4& ShadowCache::textureMatrix() const { return map_->textureMatrix(); }

bool ShadowCache::update(World& world, const FrameGather& scene, const Camera& camera, int targetWidth, int targetHeight,
                         long long frame, const SceneShaders& shaders, int& draws) {
    // What the camera sees decides the map's extent, so its texels go to the bomb and not the room.
    bool anyReceiver = false;
    Vec3 lo(0.0f), hi(0.0f);
    for (const DrawItem& item : scene.items()) {
        if (!item.visible || !item.renderer->receiveShadows) continue;
        lo = anyReceiver ? glm::min(lo, item.boundsMin) : item.boundsMin;
        hi = anyReceiver ? glm::max(hi, item.boundsMax) : item.boundsMax;
        anyReceiver = true;
    }
    if (!anyReceiver) return false;
    // About one texel per pixel of the camera's view (the map spans what it sees); half that for cameras
    // that also go without antialiasing (graphics tier 3).
    int size = kMinSize;
    while (size < kMaxSize && static_cast<float>(size) < 0.75f * static_cast<float>(std::max(targetWidth, targetHeight)))
        size *= 2;
    if (camera.antialiasingMode() == Antialiasing::None) size = std::max(kMinSize, size / 2);
    std::string error;
    if (!map_->ensure(size, error)) {
        if (!failed_) world.reportError(error + "; drawing without shadows");
        failed_ = true;
        return false;
    }
    used_ = frame;
    map_->fit(scene.sun().direction, lo, hi, scene.castersMin(), scene.castersMax());
    const Mat4& lightViewProjection = map_->viewProjection();
    // Casters outside the map's box land nowhere on it: skip their vertices.
    Frustum lightFrustum;
    lightFrustum.from(lightViewProjection);
    listed_.clear();
    for (const DrawItem& item : scene.items())
        if (item.castsShadow && lightFrustum.overlaps(item.boundsMin, item.boundsMax))
            listed_.push_back({item.gpu, item.gpu->upload, item.firstIndex, item.indexCount, item.model});
    if (drawnTexture_ == map_->texture() && drawnSize_ == size && drawnView_ == lightViewProjection && drawn_ == listed_)
        return true;
    map_->begin();
    const SceneShaders::Depth& depth = shaders.depth();
    gl_->UseProgram(depth.program);
    for (const Caster& caster : listed_) {
        const Mat4 mvp = lightViewProjection * caster.model;
        gl_->UniformMatrix4fv(depth.modelViewProjection, 1, GL_FALSE, glm::value_ptr(mvp));
        gl_->BindVertexArray(caster.gpu->vao);
        gl_->DrawElements(GL_TRIANGLES, caster.indexCount, GL_UNSIGNED_INT, indexOffset(caster.firstIndex));
        ++draws;
    }
    std::swap(drawn_, listed_);
    drawnView_ = lightViewProjection;
    drawnTexture_ = map_->texture();
    drawnSize_ = size;
    gl_->Disable(GL_POLYGON_OFFSET_FILL);
    gl_->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_->BindVertexArray(0);
    return true;
}

void ShadowCache::sweep(long long frame, long long keepFrames) {
    if (map_->size() > 0 && frame - used_ > keepFrames) {
        map_->drop();
        drawnTexture_ = 0;  // a new map may get the same name: it is drawn afresh
    }
}

} // namespace fl
