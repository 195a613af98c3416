/*
 * Collects from the world what a frame needs for drawing: cameras with their pixel rectangles,
 * lights, and one item per mesh or mesh part with its materials resolved. After init, gather
 * rebuilds the lights and items once per frame; cull then picks and sorts the items for one view,
 * and chooseLights fills in an item's lights on demand. The draw lists refer to items by index and
 * to materials by pointer into a cache, so they hold only until the next gather, and
 * sweepMaterials drops cache entries that have gone unused for long.
 */
#include "platform/sdl/FrameGather.h"

#include <cmath>

#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/Light.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/MeshRenderer.h"
#include "platform/World.h"
#include "platform/sdl/TextureCache.h"

namespace fl {

namespace {

// The Rec. 709 weights, which add up to 1, so white of strength 1 has brightness 1.
float luminance(const Vec3& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// World box of a local box under `m`.
void transformBounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& outLo, Vec3& outHi) {
    // The centre moves as a point, with w = 1 so that the translation applies; the half size is
    // handled separately and never translated.
    const Vec3 center = Vec3(m * Vec4((lo + hi) * 0.5f, 1.0f));
    const Vec3 half = (hi - lo) * 0.5f;
    Vec3 extent(0.0f);
    // Sums how far each local axis reaches along this world axis. The absolute values keep
    // rotation and mirroring from cancelling parts out: a half size of 1 turned 45 degrees about z
    // reaches 0.707 + 0.707 = 1.414 along x.
    for (int row = 0; row < 3; ++row)
        extent[row] = std::abs(m[0][row]) * half.x + std::abs(m[1][row]) * half.y + std::abs(m[2][row]) * half.z;
    outLo = center - extent;
    outHi = center + extent;
}

// Per axis at most one of the two differences is positive, and neither is inside the box, where
// the result is 0. A point at x = 5 beside a box from 0 to 3 is 2 away, so 4.
float distanceSquaredToBox(const Vec3& p, const Vec3& lo, const Vec3& hi) {
    const Vec3 d = glm::max(glm::max(lo - p, Vec3(0.0f)), p - hi);
    return glm::dot(d, d);
}

// Keeps the `N` best lights reaching a box, best first.
template <size_t N>
int chooseBest(const std::vector<FrameLight>& lights, const Vec3& lo, const Vec3& hi, std::array<int, N>& out) {
    std::array<float, N> score{};
    int count = 0;
    for (size_t i = 0; i < lights.size(); ++i) {
        const FrameLight& l = lights[i];
        const float d2 = distanceSquaredToBox(l.position, lo, hi);
        // Also drops a light of range 0, which keeps the division below defined.
        if (d2 >= l.range * l.range) continue;
        // Brightness fades with distance relative to the range: the divisor is 1 at the box, 7.25
        // at half the range and nearly 26 at its end. A far bright light can thus lose to a near
        // dim one.
        const float s = l.brightness / (1.0f + 25.0f * d2 / (l.range * l.range));
        // Finds the place in the sorted list. The strict comparison leaves the earlier light ahead
        // on equal scores, so the choice does not depend on chance.
        int at = count;
        while (at > 0 && score[static_cast<size_t>(at - 1)] < s) --at;
        if (at >= static_cast<int>(N)) continue;
        // In a full list the last entry is overwritten by the shift: with N = 4 and four lights
        // held, entry 3 drops out. Entries of `out` from the returned count on are not written.
        const int last = std::min(count, static_cast<int>(N) - 1);
        for (int k = last; k > at; --k) {
            score[static_cast<size_t>(k)] = score[static_cast<size_t>(k - 1)];
            out[static_cast<size_t>(k)] = out[static_cast<size_t>(k - 1)];
        }
        score[static_cast<size_t>(at)] = s;
        out[static_cast<size_t>(at)] = static_cast<int>(i);
        count = std::min(count + 1, static_cast<int>(N));
    }
    return count;
}

} // namespace

// Has to run before gather, which uses both caches through these borrowed pointers.
void FrameGather::init(TextureCache& textures, MeshCache& meshes) {
    textures_ = &textures;
    meshes_ = &meshes;
}

// Walks the scene only when its revision has changed; in between, the camera pointers and their
// depth order are reused. The rectangles are worked out in every call, as the target's size may
// differ. True means that a single camera covers the whole target; two halves side by side do not
// count.
bool FrameGather::gatherCameras(World& world, int width, int height) {
    if (camerasRevision_ != world.sceneRevision()) {
        camerasRevision_ = world.sceneRevision();
        cameras_.clear();
        world.visit([&](GameObject& o) {
            if (!o.activeInHierarchy()) return true;
            for (size_t i = 0; i < o.componentCount(); ++i)
                if (auto* camera = dynamic_cast<Camera*>(o.component(i)); camera && camera->isActiveAndEnabled())
                    cameras_.push_back(camera);
            return true;
        });
        // Insertion keeps scene order among equal depths without the buffer a stable sort takes.
        for (size_t i = 1; i < cameras_.size(); ++i)
            for (size_t k = i; k > 0 && cameras_[k - 1]->depth > cameras_[k]->depth; --k)
                std::swap(cameras_[k - 1], cameras_[k]);
    }
    const Vec2 screen(static_cast<float>(width), static_cast<float>(height));
    cameraRects_.clear();
    bool covered = false;
    for (const Camera* camera : cameras_) {
        const Vec4 rect = camera->pixelRect(screen);
        // Rounds both edges rather than the size, so neighbouring views meet: for halves of a 101
        // pixel target, the left one ends and the right one starts at 51.
        const PixelRect r{std::clamp(static_cast<int>(std::lround(rect.x)), 0, width),
                          std::clamp(static_cast<int>(std::lround(rect.y)), 0, height),
                          std::clamp(static_cast<int>(std::lround(rect.x + rect.z)), 0, width),
                          std::clamp(static_cast<int>(std::lround(rect.y + rect.w)), 0, height)};
        cameraRects_.push_back(r);
        covered = covered || r.area() == static_cast<long long>(width) * height;
    }
    return covered;
}

// The frame number is stored first, because the material entries and the mesh cache are stamped
// with it during the gathering.
void FrameGather::gather(World& world, long long frame) {
    frame_ = frame;
    gatherLights(world);
    gatherRenderers(world);
}

// Returns the cached, shader-ready values of a material, recomputed when its version changes.
// `material` must not be null. The pointer is good until sweepMaterials removes the entry.
const MaterialEntry* FrameGather::materialEntry(World& world, const std::shared_ptr<Material>& material) {
    auto found = materials_.find(material.get());
    if (found == materials_.end()) found = materials_.emplace(material.get(), MaterialEntry{}).first;
    MaterialEntry& e = found->second;
    e.lastUsed = frame_;
    // A new entry holds no material yet, so it is always filled here. Keeping the shared pointer
    // also stops the address, which is the key, from being reused by another material.
    if (e.material != material || e.version != material->version()) {
        e.material = material;
        e.version = material->version();
        e.color = material->color();
        e.emission = Vec3(material->appliedEmission());
        e.metallic = std::clamp(material->metallic(), 0.0f, 1.0f);
        e.smoothness = std::clamp(material->smoothness(), 0.0f, 1.0f);
        // Smoothness 0 gives a power of 2, 0.5 gives 64 and 1 gives 2048.
        const float power = std::exp2(1.0f + 10.0f * e.smoothness);
        // The factor is 1 / ln 2, so 2 raised to highlightExponent * x equals e raised to power *
        // x.
        e.highlightExponent = power * 1.44269504f;
        // Makes tighter highlights brighter: 1.25 at power 2, 9 at 64, 257 at 2048.
        e.highlightScale = (power + 8.0f) * 0.125f;
        e.transparent = material->transparent();
        if (!material->image())
            e.texture = material->texture().empty() ? 0 : textures_->get(world, material->texture().path, material->name()).texture;
        e.tiling = material->tiling();
    }
    // A model's own texture is asked for in every frame it is drawn: the cache frees it once unused.
    if (material->image()) e.texture = textures_->get(material->image()).texture;
    return &e;
}

void FrameGather::gatherLights(World& world) {
    sun_.present = false;
    sun_.shadows = false;
    // Of the directional lights only the brightest becomes the sun; on a tie the first one stays.
    float sunBrightness = 0.0f;
    points_.clear();
    spots_.clear();
    halos_.clear();
    for (const Light* light : world.service<RenderList>().lights()) {
        if (!light->isActiveAndEnabled()) continue;
        const Vec3 radiance = Vec3(light->color) * std::max(light->intensity, 0.0f);
        const float brightness = luminance(radiance);
        const Vec3 position = light->transform().position();
        // Comes before the switch, so a halo needs neither a certain light type nor a positive
        // range.
        if (light->halo && brightness > 0.0f && light->haloSize > 0.0f) halos_.push_back({position, radiance, light->haloSize});
        if (brightness <= 0.0f) continue;
        switch (light->lightType()) {
            case LightType::Directional:
                if (brightness > sunBrightness) {
                    sunBrightness = brightness;
                    sun_.present = true;
                    sun_.direction = glm::normalize(light->direction());
                    sun_.radiance = radiance;
                    sun_.shadows = light->shadows;
                }
                break;
            case LightType::Spot:
            case LightType::Point: {
                if (light->range <= 0.0f) break;
                FrameLight l;
                l.position = position;
                l.range = light->range;
                l.radiance = radiance;
                l.brightness = brightness;
                if (light->lightType() == LightType::Spot) {
                    l.direction = glm::normalize(light->direction());
                    // spotAngle is the full cone, hence the half: 60 degrees gives cos 30 = 0.866.
                    l.cosOuter = std::cos(glm::radians(std::clamp(light->spotAngle, 1.0f, 179.0f)) * 0.5f);
                    spots_.push_back(l);
                } else {
                    points_.push_back(l);
                }
                break;
            }
        }
    }
}

void FrameGather::gatherRenderers(World& world) {
    // Both lists are cleared together, since the blend slots hold indices into items_.
    items_.clear();
    blendSlots_.clear();
    anyCaster_ = false;
    for (const MeshRenderer* renderer : world.service<RenderList>().meshRenderers()) {
        if (!renderer->isActiveAndEnabled()) continue;
        MeshFilter* filter = renderer->meshFilter();
        if (!filter || !filter->isActiveAndEnabled()) continue;
        const std::shared_ptr<const MeshData> mesh = filter->mesh();
        const MeshCache::Gpu* gpu = meshes_->get(mesh, frame_);
        if (!gpu) continue;
        const Mat4 model = renderer->transform().localToWorld();
        const auto& slots = renderer->sharedMaterials();
        if (mesh->subMeshes.empty()) {
            // Every slot is a pass over the whole mesh, in list order: opaque passes land at the same
            // depth, so the last opaque one is what shows; transparent ones blend over it afterwards.
            addItem(world, renderer, gpu, mesh->boundsMin, mesh->boundsMax, model, slots.data(), slots.size(), 0,
                    gpu->indexCount);
        } else {
            // A mesh of parts: slot i draws part i, and a lone slot draws every part.
            for (size_t part = 0; part < mesh->subMeshes.size(); ++part) {
                // With three parts, two slots draw parts 0 and 1 only, one slot draws all three,
                // and no slots draw nothing.
                const size_t slot = slots.size() == 1 ? 0 : part;
                if (slot >= slots.size()) break;
                const SubMesh& sub = mesh->subMeshes[part];
                // Clips the part to the indices on the GPU: with 300 there, a part of 90 from 240
                // draws 60. A part that starts past the end becomes empty and is skipped.
                const GLsizei end = static_cast<GLsizei>(std::min<size_t>(sub.firstIndex + sub.indexCount, gpu->indexCount));
                const GLsizei first = static_cast<GLsizei>(std::min<size_t>(sub.firstIndex, static_cast<size_t>(end)));
                if (end > first)
                    addItem(world, renderer, gpu, sub.boundsMin, sub.boundsMax, model, &slots[slot], 1, first, end - first);
            }
        }
    }
}

void FrameGather::addItem(World& world, const MeshRenderer* renderer, const MeshCache::Gpu* gpu, const Vec3& boundsMin,
                          const Vec3& boundsMax, const Mat4& model, const std::shared_ptr<Material>* slots, size_t slotCount,
                          GLsizei firstIndex, GLsizei indexCount) {
    DrawItem item;
    const size_t firstSlot = blendSlots_.size();
    for (size_t i = 0; i < slotCount; ++i) {
        const std::shared_ptr<Material>& material = slots[i];
        if (!material) continue;
        const MaterialEntry* entry = materialEntry(world, material);
        // The last opaque material wins, while each transparent one gets a slot of its own. A slot
        // names the index this item will have once it is pushed below; its distance stays 0 until
        // cull fills in a copy.
        if (!entry->transparent)
            item.opaque = entry;
        else if (entry->color.a > 0.0f)  // fully clear ones (interaction blockers) show nothing
            blendSlots_.push_back({static_cast<int>(items_.size()), entry, 0.0f, static_cast<int>(blendSlots_.size())});
    }
    // With nothing to draw no slot was added either, so no slot is left pointing at an item that
    // does not exist.
    if (!item.opaque && blendSlots_.size() == firstSlot) return;
    item.renderer = renderer;
    item.gpu = gpu;
    item.firstIndex = firstIndex;
    item.indexCount = indexCount;
    item.model = model;
    const glm::mat3 linear(item.model);
    // A negative determinant means the transform mirrors, which reverses the winding of the
    // triangles.
    item.mirrored = glm::determinant(linear) < 0.0f;
    // The inverse transpose keeps normals perpendicular to the surface under uneven scale:
    // stretching x by 2 halves a normal's x.
    item.normalMatrix = glm::transpose(glm::inverse(linear));
    transformBounds(item.model, boundsMin, boundsMax, item.boundsMin, item.boundsMax);
    // See-through surfaces let the light pass.
    item.castsShadow = renderer->castShadows && item.opaque;
    if (item.castsShadow) {
        // The first caster replaces the box instead of growing the one left from the last frame,
        // so the box means something only while anyCaster_ is true.
        castersMin_ = anyCaster_ ? glm::min(castersMin_, item.boundsMin) : item.boundsMin;
        castersMax_ = anyCaster_ ? glm::max(castersMax_, item.boundsMax) : item.boundsMax;
        anyCaster_ = true;
    }
    items_.push_back(item);
}

// Overwrites the visibility, distances and lists of the previous call, so each view has to be used
// before the next is culled.
void FrameGather::cull(const Mat4& viewProjection, const Vec3& eye) {
    Frustum frustum;
    frustum.from(viewProjection);
    opaqueOrder_.clear();
    transparent_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        DrawItem& item = items_[i];
        item.visible = frustum.overlaps(item.boundsMin, item.boundsMax);
        if (!item.visible) continue;
        item.distance = glm::length((item.boundsMin + item.boundsMax) * 0.5f - eye);
        // Opaque order by the box's farthest corner: what sits on or inside a larger box (digits on the
        // casing, the bomb in the room) comes before it, so the large surface's hidden pixels fail the
        // depth test instead of being shaded and then covered.
        const Vec3 reach = glm::max(glm::abs(eye - item.boundsMin), glm::abs(eye - item.boundsMax));
        // Left squared, as it serves only for comparing.
        item.farthest = glm::dot(reach, reach);
        if (item.opaque) opaqueOrder_.push_back(static_cast<int>(i));
    }
    // Copies from blendSlots_, which stays whole, so another view can be culled from the same
    // gather.
    for (const TransparentDraw& slot : blendSlots_) {
        const DrawItem& item = items_[static_cast<size_t>(slot.item)];
        if (item.visible) transparent_.push_back({slot.item, slot.material, item.distance, slot.order});
    }
    // Near to far, so the depth test spares the shading of what is hidden.
    std::sort(opaqueOrder_.begin(), opaqueOrder_.end(), [this](int a, int b) {
        // std::sort does not keep the order of equals, so the index settles ties and the order
        // stays the same from call to call.
        const float da = items_[static_cast<size_t>(a)].farthest, db = items_[static_cast<size_t>(b)].farthest;
        return da != db ? da < db : a < b;
    });
    // Far to near, each blended over what is behind it.
    std::sort(transparent_.begin(), transparent_.end(), [](const TransparentDraw& a, const TransparentDraw& b) {
        // Slots of one item share its distance; the order number keeps them as the renderer lists
        // them.
        return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
    });
}

// Works an item's lights out once per gather. They depend on its box and not on the camera, so
// later views reuse them. The results are indices into points_ and spots_.
void FrameGather::chooseLights(DrawItem& item) const {
    if (item.lightsChosen) return;
    item.pointCount = chooseBest(points_, item.boundsMin, item.boundsMax, item.points);
    item.spotCount = chooseBest(spots_, item.boundsMin, item.boundsMax, item.spots);
    item.lightsChosen = true;
}

void FrameGather::sweepMaterials(long long frame, long long keepFrames) {
    // The keys are collected first, because erasing an entry inside the loop would invalidate its
    // iterator. With keepFrames 60, an entry last used in frame 100 stays in frame 160 and goes in
    // 161.
    doomedMaterials_.clear();
    for (auto& [key, entry] : materials_)
        if (frame - entry.lastUsed > keepFrames) doomedMaterials_.push_back(key);
    for (const Material* key : doomedMaterials_) materials_.erase(key);
}

} // namespace fl
