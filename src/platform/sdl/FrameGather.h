#pragma once
// This frame's scene as the desktop renderer draws it, gathered once per frame from the world and
// shared by every camera: the cameras in drawing order, the sun, the lamps and their halos, and one draw
// item per mesh (or mesh part) with its materials' shader constants. Per camera, it culls the items to
// the view and sorts them for drawing. Internal to platform/sdl.
//
// Order in a frame: gatherCameras, gather, then per camera cull (and chooseLights for the items it lights).

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/sdl/GlApi.h"
#include "platform/sdl/MeshCache.h"
#include "platform/sdl/SceneShaders.h"

namespace fl {

class Camera;
class Material;
class MeshRenderer;
class TextureCache;
class World;

// A point or spot light as this frame's draws read it.
struct FrameLight {
    Vec3 position{0.0f};
    float range = 0.0f;
    Vec3 radiance{0.0f};  // colour times intensity, linear
    float brightness = 0.0f;
    Vec3 direction{0.0f, 0.0f, -1.0f};
    float cosOuter = 1.0f;
};

struct Halo {
    Vec3 position{0.0f};
    Vec3 radiance{0.0f};
    float size = 0.0f;
};

// The brightest directional light of the frame.
struct FrameSun {
    bool present = false;
    Vec3 direction{0.0f, -1.0f, 0.0f};  // the way the light travels
    Vec3 radiance{0.0f};
    bool shadows = false;
};

// A material's constants as the lit shader takes them, refreshed when its version moves.
struct MaterialEntry {
    std::shared_ptr<Material> material;  // held so the address is not reused while cached
    uint64_t version = 0;
    long long lastUsed = 0;
    Vec4 color{1.0f};
    Vec3 emission{0.0f};
    float metallic = 0.0f, smoothness = 0.5f;
    // Blinn-Phong exponent 2^(1 + 10 smoothness), times log2 e for the shader's exp2, and the scale that
    // keeps the highlight's energy as it narrows.
    float highlightExponent = 0.0f, highlightScale = 0.0f;
    bool transparent = false;
    GLuint texture = 0;
    Vec2 tiling{1.0f};
};

struct DrawItem {
    const MeshRenderer* renderer = nullptr;
    const MeshCache::Gpu* gpu = nullptr;
    GLsizei firstIndex = 0, indexCount = 0;  // the part of the mesh's indices drawn
    Mat4 model{1.0f};
    glm::mat3 normalMatrix{1.0f};
    Vec3 boundsMin{0.0f}, boundsMax{0.0f};
    bool mirrored = false;
    bool castsShadow = false;
    bool visible = false;
    float distance = 0.0f;  // from the camera to the box's centre
    float farthest = 0.0f;  // squared, from the camera to the box's farthest corner
    const MaterialEntry* opaque = nullptr;  // the surface, when a slot is opaque
    std::array<int, SceneShaders::kMaxPointLights> points{};
    std::array<int, SceneShaders::kMaxSpotLights> spots{};
    int pointCount = 0, spotCount = 0;
    bool lightsChosen = false;
};

struct TransparentDraw {
    int item = 0;
    const MaterialEntry* material = nullptr;
    float distance = 0.0f;
    int order = 0;
};

// Pixels of a target, origin bottom left, x1 and y1 exclusive.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    long long area() const { return x1 > x0 && y1 > y0 ? static_cast<long long>(x1 - x0) * (y1 - y0) : 0; }
    bool overlaps(const PixelRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    PixelRect joined(const PixelRect& o) const {
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    PixelRect clipped(const PixelRect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

struct Frustum {
    std::array<Vec4, 6> planes{};
    void from(const Mat4& viewProjection) {
        const Mat4 t = glm::transpose(viewProjection);
        planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    }
    bool overlaps(const Vec3& lo, const Vec3& hi) const {
        for (const Vec4& p : planes) {
            const Vec3 corner(p.x >= 0.0f ? hi.x : lo.x, p.y >= 0.0f ? hi.y : lo.y, p.z >= 0.0f ? hi.z : lo.z);
            if (p.x * corner.x + p.y * corner.y + p.z * corner.z + p.w < 0.0f) return false;
        }
        return true;
    }
};

// The byte offset of index `first` in a bound element buffer of 32-bit indices, as GL takes it.
inline const void* indexOffset(GLsizei first) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t));
}

class FrameGather {
public:
    // The caches the draw items' meshes and textures come from; both outlive this.
    void init(TextureCache& textures, MeshCache& meshes);

    // Lists the active cameras by depth (scene order among equal depths), again only when the scene
    // changed, and their pixels in a `width` x `height` window. True when one of them covers it all.
    bool gatherCameras(World& world, int width, int height);
    // Gathers the lights and the draw items of `frame`.
    void gather(World& world, long long frame);
    // Marks the items a camera with `viewProjection` at `eye` sees, and lists them for drawing: the
    // opaque ones near to far, the transparent passes far to near.
    void cull(const Mat4& viewProjection, const Vec3& eye);
    // Picks the lamps that light `item` most, once per frame.
    void chooseLights(DrawItem& item) const;
    // Forgets the shader constants of materials not drawn for `keepFrames` frames.
    void sweepMaterials(long long frame, long long keepFrames);

    const std::vector<Camera*>& cameras() const { return cameras_; }
    // Each camera's pixels in the window, in the order of cameras().
    const std::vector<PixelRect>& cameraRects() const { return cameraRects_; }
    const FrameSun& sun() const { return sun_; }
    const std::vector<FrameLight>& points() const { return points_; }
    const std::vector<FrameLight>& spots() const { return spots_; }
    const std::vector<Halo>& halos() const { return halos_; }
    std::vector<DrawItem>& items() { return items_; }
    const std::vector<DrawItem>& items() const { return items_; }
    // The last cull's visible items, by index into items(), in drawing order.
    const std::vector<int>& opaqueOrder() const { return opaqueOrder_; }
    const std::vector<TransparentDraw>& transparent() const { return transparent_; }
    // The world box of every shadow caster; anyCaster() false when there is none.
    bool anyCaster() const { return anyCaster_; }
    const Vec3& castersMin() const { return castersMin_; }
    const Vec3& castersMax() const { return castersMax_; }

private:
    const MaterialEntry* materialEntry(World& world, const std::shared_ptr<Material>& material);
    void gatherLights(World& world);
    void gatherRenderers(World& world);
    void addItem(World& world, const MeshRenderer* renderer, const MeshCache::Gpu* gpu, const Vec3& boundsMin,
                 const Vec3& boundsMax, const Mat4& model, const std::shared_ptr<Material>* slots, size_t slotCount,
                 GLsizei firstIndex, GLsizei indexCount);

    TextureCache* textures_ = nullptr;
    MeshCache* meshes_ = nullptr;
    long long frame_ = 0;

    std::vector<Camera*> cameras_;
    uint64_t camerasRevision_ = 0;
    std::vector<PixelRect> cameraRects_;

    std::unordered_map<const Material*, MaterialEntry> materials_;
    std::vector<const Material*> doomedMaterials_;

    FrameSun sun_;
    std::vector<FrameLight> points_, spots_;
    std::vector<Halo> halos_;
    std::vector<DrawItem> items_;
    std::vector<TransparentDraw> blendSlots_;  // every transparent pass of the frame
    Vec3 castersMin_{0.0f}, castersMax_{0.0f};
    bool anyCaster_ = false;

    std::vector<int> opaqueOrder_;
    std::vector<TransparentDraw> transparent_;  // the blend slots the camera sees
};

} // namespace fl
