#include "platform/sdl/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/Light.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/MeshRenderer.h"
#include "platform/World.h"
#include "platform/sdl/CameraTargets.h"
#include "platform/sdl/DynamicResolution.h"
#include "platform/sdl/MeshCache.h"
#include "platform/sdl/Overlay.h"
#include "platform/sdl/PostChain.h"
#include "platform/sdl/SceneShaders.h"
#include "platform/sdl/ShadowMap.h"
#include "platform/sdl/StageClock.h"
#include "platform/sdl/TextureCache.h"

namespace fl {

namespace {

// Meshes, materials, models' textures and the shadow map not drawn for this many frames give their GPU
// memory back.
constexpr long long kKeepFrames = 120;
// Shadow map sides, pixels.
constexpr int kShadowMinSize = 512;
constexpr int kShadowMaxSize = 2048;
// The room's light where no lamp reaches (linear).
const Vec3 kAmbientSky(0.20f, 0.21f, 0.24f);
const Vec3 kAmbientGround(0.07f, 0.065f, 0.06f);

float luminance(const Vec3& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

float encode(float linear) { return std::pow(std::clamp(linear, 0.0f, 1.0f), 1.0f / 2.2f); }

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

// The byte offset of index `first` in a bound element buffer of 32-bit indices, as GL takes it.
const void* indexOffset(GLsizei first) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t));
}

// World box of a local box under `m`.
void transformBounds(const Mat4& m, const Vec3& lo, const Vec3& hi, Vec3& outLo, Vec3& outHi) {
    const Vec3 center = Vec3(m * Vec4((lo + hi) * 0.5f, 1.0f));
    const Vec3 half = (hi - lo) * 0.5f;
    Vec3 extent(0.0f);
    for (int row = 0; row < 3; ++row)
        extent[row] = std::abs(m[0][row]) * half.x + std::abs(m[1][row]) * half.y + std::abs(m[2][row]) * half.z;
    outLo = center - extent;
    outHi = center + extent;
}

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

float distanceSquaredToBox(const Vec3& p, const Vec3& lo, const Vec3& hi) {
    const Vec3 d = glm::max(glm::max(lo - p, Vec3(0.0f)), p - hi);
    return glm::dot(d, d);
}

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

// The pixels a surface's lamps reach: one rectangle per group of lamps whose reach overlaps, so three
// LEDs in a row on a casing re-shade three small squares and not the box around all of them.
struct LampRegions {
    static constexpr int kMax = SceneShaders::kMaxPointLights + SceneShaders::kMaxSpotLights;
    std::array<PixelRect, kMax> rects{};
    int count = 0;

    void add(PixelRect r) {
        if (r.area() == 0) return;
        // Joining two rectangles can make the result overlap a third: merge until nothing overlaps.
        for (int i = 0; i < count;) {
            if (rects[static_cast<size_t>(i)].overlaps(r)) {
                r = r.joined(rects[static_cast<size_t>(i)]);
                rects[static_cast<size_t>(i)] = rects[static_cast<size_t>(--count)];
                i = 0;
            } else {
                ++i;
            }
        }
        rects[static_cast<size_t>(count++)] = r;
    }
    long long area() const {
        long long sum = 0;
        for (int i = 0; i < count; ++i) sum += rects[static_cast<size_t>(i)].area();
        return sum;
    }
};

// The pixels a world box covers on a `w` x `h` target, or the whole target when it reaches behind the eye.
PixelRect screenRect(const Mat4& viewProjection, const Vec3& lo, const Vec3& hi, int w, int h) {
    Vec2 a(1e30f), b(-1e30f);
    for (int i = 0; i < 8; ++i) {
        const Vec4 clip = viewProjection * Vec4((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z, 1.0f);
        if (clip.w <= 1e-4f) return {0, 0, w, h};
        const Vec2 ndc = Vec2(clip) / clip.w;
        a = glm::min(a, ndc);
        b = glm::max(b, ndc);
    }
    const auto px = [](float ndc, int size) {
        return std::clamp(static_cast<int>(std::floor((ndc * 0.5f + 0.5f) * static_cast<float>(size))), 0, size);
    };
    return {px(a.x, w), px(a.y, h), std::min(px(b.x, w) + 1, w), std::min(px(b.y, h) + 1, h)};
}

// Keeps the `N` best lights reaching a box, best first.
template <size_t N>
int chooseLights(const std::vector<FrameLight>& lights, const Vec3& lo, const Vec3& hi, std::array<int, N>& out) {
    std::array<float, N> score{};
    int count = 0;
    for (size_t i = 0; i < lights.size(); ++i) {
        const FrameLight& l = lights[i];
        const float d2 = distanceSquaredToBox(l.position, lo, hi);
        if (d2 >= l.range * l.range) continue;
        const float s = l.brightness / (1.0f + 25.0f * d2 / (l.range * l.range));
        int at = count;
        while (at > 0 && score[static_cast<size_t>(at - 1)] < s) --at;
        if (at >= static_cast<int>(N)) continue;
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

struct Renderer::Impl {
    GlApi* gl = nullptr;
    std::unique_ptr<TextureCache> textures;
    std::unique_ptr<MeshCache> meshes;
    std::unique_ptr<SceneShaders> shaders;
    std::unique_ptr<ShadowMap> shadowMap;
    std::unique_ptr<PostChain> post;
    std::unique_ptr<Overlay> overlay;
    bool ready = false;
    bool windowDepth = false;  // the window's framebuffer has a depth buffer
    bool shadowFailed = false;
    GLuint emptyVao = 0;
    // The cheap shading's sampler: the nearest mip level, filtered, instead of a blend of two levels,
    // which on a software rasteriser costs as much as the rest of a textured surface's shading.
    GLuint oneLevelSampler = 0;
    long long frame = 0;

    DynamicResolution resolution;
    CameraTargets targets;

    std::vector<Camera*> cameras;
    uint64_t camerasRevision = 0;
    std::unordered_map<const Material*, MaterialEntry> materials;
    std::vector<const Material*> doomedMaterials;

    // This frame's scene, gathered once and shared by every camera.
    bool hasSun = false;
    Vec3 sunDirection{0.0f, -1.0f, 0.0f};  // the way the light travels
    Vec3 sunRadiance{0.0f};
    bool sunShadows = false;
    std::vector<FrameLight> points, spots;
    std::vector<Halo> halos;
    std::vector<DrawItem> items;
    std::vector<int> opaqueOrder;
    std::vector<TransparentDraw> blendSlots;  // every transparent pass of the frame
    std::vector<TransparentDraw> transparent;  // those the camera sees
    struct LampDraw {
        int item = 0;
        PixelRect region;
        bool scissor = false;
    };
    std::vector<LampDraw> lampDraws;
    Vec3 castersMin{0.0f}, castersMax{0.0f};
    bool anyCaster = false;
    std::vector<PixelRect> cameraRects;  // this frame's, in the order of `cameras`
    // What the shadow map holds: it is drawn again only when the light's view, the map or a caster
    // (its mesh or its place) changes, so a still bomb costs no shadow pass.
    struct ShadowCaster {
        const MeshCache::Gpu* gpu = nullptr;  // drawn from in the frame it was listed, never after
        uint64_t upload = 0;                  // which upload of the mesh it drew
        GLsizei firstIndex = 0, indexCount = 0;
        Mat4 model{1.0f};
        bool operator==(const ShadowCaster& o) const {
            return upload == o.upload && firstIndex == o.firstIndex && indexCount == o.indexCount && model == o.model;
        }
    };
    std::vector<ShadowCaster> shadowCasters, shadowDrawn;
    DrawStats stats;
    Mat4 shadowDrawnView{0.0f};
    GLuint shadowDrawnTexture = 0;
    int shadowDrawnSize = 0;
    long long shadowUsed = 0;  // the last frame a camera drew with the shadow map
    // The camera being drawn.
    Mat4 viewProjection{1.0f};
    int targetWidth = 0, targetHeight = 0;
    // Scratch for the light uniforms of one draw.
    std::array<Vec4, SceneShaders::kMaxPointLights> pointPosition{};
    std::array<Vec3, SceneShaders::kMaxPointLights> pointColor{};
    std::array<Vec4, SceneShaders::kMaxSpotLights> spotPosition{}, spotDirection{};
    std::array<Vec3, SceneShaders::kMaxSpotLights> spotColor{};

    ~Impl() {
        if (emptyVao && gl) gl->DeleteVertexArrays(1, &emptyVao);
        if (oneLevelSampler && gl) gl->DeleteSamplers(1, &oneLevelSampler);
    }

    void collectCameras(World& world) {
        if (camerasRevision == world.sceneRevision()) return;
        camerasRevision = world.sceneRevision();
        cameras.clear();
        world.visit([&](GameObject& o) {
            if (!o.activeInHierarchy()) return true;
            for (size_t i = 0; i < o.componentCount(); ++i)
                if (auto* camera = dynamic_cast<Camera*>(o.component(i)); camera && camera->isActiveAndEnabled())
                    cameras.push_back(camera);
            return true;
        });
        // Insertion keeps scene order among equal depths without the buffer a stable sort takes.
        for (size_t i = 1; i < cameras.size(); ++i)
            for (size_t k = i; k > 0 && cameras[k - 1]->depth > cameras[k]->depth; --k) std::swap(cameras[k - 1], cameras[k]);
    }

    const MaterialEntry* materialEntry(World& world, const std::shared_ptr<Material>& material) {
        auto found = materials.find(material.get());
        if (found == materials.end()) found = materials.emplace(material.get(), MaterialEntry{}).first;
        MaterialEntry& e = found->second;
        e.lastUsed = frame;
        if (e.material != material || e.version != material->version()) {
            e.material = material;
            e.version = material->version();
            e.color = material->color();
            e.emission = Vec3(material->appliedEmission());
            e.metallic = std::clamp(material->metallic(), 0.0f, 1.0f);
            e.smoothness = std::clamp(material->smoothness(), 0.0f, 1.0f);
            const float power = std::exp2(1.0f + 10.0f * e.smoothness);
            e.highlightExponent = power * 1.44269504f;
            e.highlightScale = (power + 8.0f) * 0.125f;
            e.transparent = material->transparent();
            if (!material->image())
                e.texture = material->texture().empty() ? 0 : textures->get(world, material->texture().path, material->name()).texture;
            e.tiling = material->tiling();
        }
        // A model's own texture is asked for in every frame it is drawn: the cache frees it once unused.
        if (material->image()) e.texture = textures->get(material->image()).texture;
        return &e;
    }

    void gatherLights(World& world) {
        hasSun = false;
        sunShadows = false;
        float sunBrightness = 0.0f;
        points.clear();
        spots.clear();
        halos.clear();
        for (const Light* light : world.service<RenderList>().lights()) {
            if (!light->isActiveAndEnabled()) continue;
            const Vec3 radiance = Vec3(light->color) * std::max(light->intensity, 0.0f);
            const float brightness = luminance(radiance);
            const Vec3 position = light->transform().position();
            if (light->halo && brightness > 0.0f && light->haloSize > 0.0f)
                halos.push_back({position, radiance, light->haloSize});
            if (brightness <= 0.0f) continue;
            switch (light->lightType()) {
                case LightType::Directional:
                    if (brightness > sunBrightness) {
                        sunBrightness = brightness;
                        hasSun = true;
                        sunDirection = glm::normalize(light->direction());
                        sunRadiance = radiance;
                        sunShadows = light->shadows;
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
                        l.cosOuter = std::cos(glm::radians(std::clamp(light->spotAngle, 1.0f, 179.0f)) * 0.5f);
                        spots.push_back(l);
                    } else {
                        points.push_back(l);
                    }
                    break;
                }
            }
        }
    }

    void gatherRenderers(World& world) {
        items.clear();
        blendSlots.clear();
        anyCaster = false;
        for (const MeshRenderer* renderer : world.service<RenderList>().meshRenderers()) {
            if (!renderer->isActiveAndEnabled()) continue;
            MeshFilter* filter = renderer->meshFilter();
            if (!filter || !filter->isActiveAndEnabled()) continue;
            const std::shared_ptr<const MeshData> mesh = filter->mesh();
            const MeshCache::Gpu* gpu = meshes->get(mesh, frame);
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
                    const size_t slot = slots.size() == 1 ? 0 : part;
                    if (slot >= slots.size()) break;
                    const SubMesh& sub = mesh->subMeshes[part];
                    const GLsizei end = static_cast<GLsizei>(std::min<size_t>(sub.firstIndex + sub.indexCount, gpu->indexCount));
                    const GLsizei first = static_cast<GLsizei>(std::min<size_t>(sub.firstIndex, static_cast<size_t>(end)));
                    if (end > first)
                        addItem(world, renderer, gpu, sub.boundsMin, sub.boundsMax, model, &slots[slot], 1, first, end - first);
                }
            }
        }
    }

    void addItem(World& world, const MeshRenderer* renderer, const MeshCache::Gpu* gpu, const Vec3& boundsMin,
                 const Vec3& boundsMax, const Mat4& model, const std::shared_ptr<Material>* slots, size_t slotCount, GLsizei firstIndex,
                 GLsizei indexCount) {
        DrawItem item;
        const size_t firstSlot = blendSlots.size();
        for (size_t i = 0; i < slotCount; ++i) {
            const std::shared_ptr<Material>& material = slots[i];
            if (!material) continue;
            const MaterialEntry* entry = materialEntry(world, material);
            if (!entry->transparent)
                item.opaque = entry;
            else if (entry->color.a > 0.0f)  // fully clear ones (interaction blockers) show nothing
                blendSlots.push_back({static_cast<int>(items.size()), entry, 0.0f, static_cast<int>(blendSlots.size())});
        }
        if (!item.opaque && blendSlots.size() == firstSlot) return;
        item.renderer = renderer;
        item.gpu = gpu;
        item.firstIndex = firstIndex;
        item.indexCount = indexCount;
        item.model = model;
        const glm::mat3 linear(item.model);
        item.mirrored = glm::determinant(linear) < 0.0f;
        item.normalMatrix = glm::transpose(glm::inverse(linear));
        transformBounds(item.model, boundsMin, boundsMax, item.boundsMin, item.boundsMax);
        // See-through surfaces let the light pass.
        item.castsShadow = renderer->castShadows && item.opaque;
        if (item.castsShadow) {
            castersMin = anyCaster ? glm::min(castersMin, item.boundsMin) : item.boundsMin;
            castersMax = anyCaster ? glm::max(castersMax, item.boundsMax) : item.boundsMax;
            anyCaster = true;
        }
        items.push_back(item);
    }

    void chooseItemLights(DrawItem& item) {
        if (item.lightsChosen) return;
        item.pointCount = chooseLights(points, item.boundsMin, item.boundsMax, item.points);
        item.spotCount = chooseLights(spots, item.boundsMin, item.boundsMax, item.spots);
        item.lightsChosen = true;
    }

    void render(World& world, int width, int height);
    // `wholeWindow`: the rect is the entire window.
    void renderCamera(World& world, const Camera& camera, size_t targetSlot, Vec2 screen, int x, int y, int w, int h,
                      bool wholeWindow);
    bool renderShadows(World& world, const Camera& camera);
    void drawItem(const SceneShaders::Lit& lit, DrawItem& item, const MaterialEntry& material);
    void setCameraUniforms(const SceneShaders::Lit& lit, const Vec3& eye, bool shadowed);
    bool lightRegions(const DrawItem& item, LampRegions& regions) const;
    void drawHalos(const Mat4& view, const Mat4& projection);
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() = default;

TextureCache& Renderer::textures() { return *impl_->textures; }

bool Renderer::init(GlApi& gl, World& world, std::string& error) {
    Impl& m = *impl_;
    m.gl = &gl;
    m.textures = std::make_unique<TextureCache>(gl);
    m.meshes = std::make_unique<MeshCache>(gl);
    m.shaders = std::make_unique<SceneShaders>(gl);
    m.shadowMap = std::make_unique<ShadowMap>(gl);
    m.resolution.init(gl);
    m.targets.init(gl);
    m.shadowDrawn.clear();
    m.shadowDrawnTexture = 0;
    if (!m.shaders->build(error)) return false;
    gl.GenVertexArrays(1, &m.emptyVao);
    gl.GenSamplers(1, &m.oneLevelSampler);
    gl.SamplerParameteri(m.oneLevelSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    gl.SamplerParameteri(m.oneLevelSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.SamplerParameteri(m.oneLevelSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.SamplerParameteri(m.oneLevelSampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // A camera may draw straight into the window only where the window has a depth buffer of its own.
    while (gl.GetError() != GL_NO_ERROR) {}
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint depthBits = 0;
    gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
    m.windowDepth = gl.GetError() == GL_NO_ERROR && depthBits >= 16;

    std::string partError;
    m.post = std::make_unique<PostChain>();
    if (!m.post->init(gl, partError)) {
        world.reportError("post chain unavailable, cameras are copied without effects: " + partError);
        m.post.reset();
    }
    partError.clear();
    m.overlay = std::make_unique<Overlay>();
    if (!m.overlay->init(gl, world, *m.textures, partError)) {
        world.reportError("overlay unavailable, no videos, particles, labels or canvases are drawn: " + partError);
        m.overlay.reset();
    }
    m.ready = true;
    return true;
}

void Renderer::render(World& world, int width, int height) {
    impl_->stats = {};
    if (impl_->ready && width > 0 && height > 0) impl_->render(world, width, height);
}

Renderer::DrawStats Renderer::lastDrawStats() const { return impl_->stats; }

void Renderer::setResolution(const ResolutionPolicy& policy) { impl_->resolution.setPolicy(policy); }

float Renderer::renderScale() const { return impl_->resolution.scale(); }

void Renderer::Impl::render(World& world, int width, int height) {
    ++frame;
    textures->nextFrame();
    resolution.beginFrame();
    StageClock::instance().restart();
    collectCameras(world);
    gatherLights(world);
    gatherRenderers(world);
    const Vec2 screen(static_cast<float>(width), static_cast<float>(height));

    gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->Viewport(0, 0, width, height);
    gl->Disable(GL_SCISSOR_TEST);
    // Each camera's pixels in the window. One drawing the whole window writes every pixel of it;
    // clearing first would cost a full pass over the window on a software rasteriser. Nothing draws
    // into the window with depth.
    cameraRects.clear();
    bool covered = false;
    for (const Camera* camera : cameras) {
        const Vec4 rect = camera->pixelRect(screen);
        const PixelRect r{std::clamp(static_cast<int>(std::lround(rect.x)), 0, width),
                          std::clamp(static_cast<int>(std::lround(rect.y)), 0, height),
                          std::clamp(static_cast<int>(std::lround(rect.x + rect.z)), 0, width),
                          std::clamp(static_cast<int>(std::lround(rect.y + rect.w)), 0, height)};
        cameraRects.push_back(r);
        covered = covered || r.area() == static_cast<long long>(width) * height;
    }
    if (!covered) {
        gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->Clear(GL_COLOR_BUFFER_BIT);
    }

    // One target per camera slot; slots no camera uses any more give their memory back.
    targets.resize(cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i) {
        const PixelRect& r = cameraRects[i];
        if (r.area() == 0) continue;
        renderCamera(world, *cameras[i], i, screen, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0,
                     r.area() == static_cast<long long>(width) * height);
    }

    gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->Viewport(0, 0, width, height);
    if (overlay) {
        for (const Camera* camera : cameras) {
            gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl->Viewport(0, 0, width, height);
            overlay->drawVideos(world, *camera, true, width, height);
        }
        gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl->Viewport(0, 0, width, height);
        overlay->drawCanvases(world, width, height);
    }
    StageClock::instance().mark("ui");

    resolution.endFrame();
    if (frame % 60 == 0) {
        meshes->sweep(frame, kKeepFrames);
        textures->sweep(kKeepFrames);
        if (shadowMap->size() > 0 && frame - shadowUsed > kKeepFrames) {
            shadowMap->drop();
            shadowDrawnTexture = 0;  // a new map may get the same name: it is drawn afresh
        }
        doomedMaterials.clear();
        for (auto& [key, entry] : materials)
            if (frame - entry.lastUsed > kKeepFrames) doomedMaterials.push_back(key);
        for (const Material* key : doomedMaterials) materials.erase(key);
    }
}

void Renderer::Impl::renderCamera(World& world, const Camera& camera, size_t targetSlot, Vec2 screen, int x, int y,
                                  int fullWidth, int fullHeight, bool wholeWindow) {
    // The view is drawn at the render scale and scaled up into its rect at the end.
    const float scale = resolution.scale();
    const int w = scale < 1.0f ? std::max(1, static_cast<int>(std::lround(static_cast<float>(fullWidth) * scale))) : fullWidth;
    const int h = scale < 1.0f ? std::max(1, static_cast<int>(std::lround(static_cast<float>(fullHeight) * scale))) : fullHeight;
    // A full-size view over the whole window that the post chain would only copy is drawn straight
    // into the window: the copy is a pass over every pixel of it on a software rasteriser.
    const bool direct = windowDepth && wholeWindow && w == fullWidth && h == fullHeight && (!post || post->copiesOnly(camera));
    const CameraTarget* target = direct ? nullptr : targets.ensure(world, targetSlot, w, h);
    if (!direct && !target) return;
    const GLuint framebuffer = direct ? 0 : target->framebuffer;
    const Mat4 view = camera.viewMatrix();
    const Mat4 projection = camera.projectionMatrix(screen);
    viewProjection = projection * view;
    targetWidth = w;
    targetHeight = h;
    const Vec3 eye = camera.transform().position();
    Frustum frustum;
    frustum.from(viewProjection);

    opaqueOrder.clear();
    transparent.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        DrawItem& item = items[i];
        item.visible = frustum.overlaps(item.boundsMin, item.boundsMax);
        if (!item.visible) continue;
        item.distance = glm::length((item.boundsMin + item.boundsMax) * 0.5f - eye);
        // Opaque order by the box's farthest corner: what sits on or inside a larger box (digits on the
        // casing, the bomb in the room) comes before it, so the large surface's hidden pixels fail the
        // depth test instead of being shaded and then covered.
        const Vec3 reach = glm::max(glm::abs(eye - item.boundsMin), glm::abs(eye - item.boundsMax));
        item.farthest = glm::dot(reach, reach);
        if (item.opaque) opaqueOrder.push_back(static_cast<int>(i));
    }
    for (const TransparentDraw& slot : blendSlots) {
        const DrawItem& item = items[static_cast<size_t>(slot.item)];
        if (item.visible) transparent.push_back({slot.item, slot.material, item.distance, slot.order});
    }

    StageClock::instance().mark("frame setup");
    const bool shadowed = camera.shadows && hasSun && sunShadows && anyCaster && renderShadows(world, camera);
    StageClock::instance().mark("shadow map");
    // The cheapest camera settings (graphics tier 4) also get the cheap shading: sun and sky light from
    // the vertices, one mip level, and no lamps on the surfaces (the LEDs keep their glow and halo).
    // The lamps' second passes are a third of such a frame on a software rasteriser.
    const bool cheap = camera.antialiasingMode() == Antialiasing::None && !camera.shadows;
    const auto lampLit = [&](DrawItem& item) {
        if (cheap) return false;
        chooseItemLights(item);
        return item.pointCount + item.spotCount > 0;
    };
    const SceneShaders::Lit& plain = shaders->lit(shadowed, false, cheap);
    const SceneShaders::Lit& lamps = shaders->lit(shadowed, true, cheap);

    gl->BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->Viewport(0, 0, w, h);
    gl->Disable(GL_SCISSOR_TEST);
    gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->DepthMask(GL_TRUE);
    const Color& bg = camera.background;
    gl->ClearColor(encode(bg.r), encode(bg.g), encode(bg.b), std::clamp(bg.a, 0.0f, 1.0f));
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (overlay) {
        overlay->drawVideos(world, camera, false, w, h);
        gl->BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->Viewport(0, 0, w, h);
    }

    // Opaque surfaces, near to far so the depth test spares the shading of what is hidden.
    gl->Disable(GL_SCISSOR_TEST);
    gl->Disable(GL_BLEND);
    gl->Disable(GL_POLYGON_OFFSET_FILL);
    gl->Enable(GL_DEPTH_TEST);
    gl->DepthFunc(GL_LEQUAL);
    gl->DepthMask(GL_TRUE);
    gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->Enable(GL_CULL_FACE);
    gl->CullFace(GL_BACK);
    gl->ActiveTexture(GL_TEXTURE0 + SceneShaders::kShadowUnit);
    gl->BindTexture(GL_TEXTURE_2D, shadowed ? shadowMap->texture() : 0);
    if (cheap) gl->BindSampler(SceneShaders::kAlbedoUnit, oneLevelSampler);
    setCameraUniforms(lamps, eye, shadowed);
    setCameraUniforms(plain, eye, shadowed);
    std::sort(opaqueOrder.begin(), opaqueOrder.end(), [this](int a, int b) {
        const float da = items[static_cast<size_t>(a)].farthest, db = items[static_cast<size_t>(b)].farthest;
        return da != db ? da < db : a < b;
    });
    lampDraws.clear();
    for (int index : opaqueOrder) {
        DrawItem& item = items[static_cast<size_t>(index)];
        LampRegions regions;
        if (!lampLit(item)) {
            drawItem(plain, item, *item.opaque);
        } else if (lightRegions(item, regions)) {
            // Small lamps on a large surface (LEDs on the casing): the sun and ambient light everywhere,
            // then the whole shading again, at the same depth, only in the pixels the lamps reach.
            drawItem(plain, item, *item.opaque);
            for (int k = 0; k < regions.count; ++k) lampDraws.push_back({index, regions.rects[static_cast<size_t>(k)], true});
        } else {
            lampDraws.push_back({index, PixelRect{0, 0, w, h}, false});
        }
    }
    if (!lampDraws.empty()) {
        gl->UseProgram(lamps.program);
        for (const LampDraw& draw : lampDraws) {
            if (draw.scissor) {
                gl->Enable(GL_SCISSOR_TEST);
                gl->Scissor(draw.region.x0, draw.region.y0, draw.region.x1 - draw.region.x0, draw.region.y1 - draw.region.y0);
            }
            DrawItem& item = items[static_cast<size_t>(draw.item)];
            drawItem(lamps, item, *item.opaque);
            if (draw.scissor) gl->Disable(GL_SCISSOR_TEST);
        }
    }

    // Transparent passes, far to near, blended over what is there without hiding what comes after.
    std::sort(transparent.begin(), transparent.end(), [](const TransparentDraw& a, const TransparentDraw& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
    });
    if (!transparent.empty()) {
        gl->Enable(GL_BLEND);
        gl->BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl->BlendEquation(GL_FUNC_ADD);
        gl->DepthMask(GL_FALSE);
        for (const TransparentDraw& draw : transparent) {
            DrawItem& item = items[static_cast<size_t>(draw.item)];
            drawItem(lampLit(item) ? lamps : plain, item, *draw.material);
        }
        gl->DepthMask(GL_TRUE);
        gl->Disable(GL_BLEND);
    }
    if (cheap) gl->BindSampler(SceneShaders::kAlbedoUnit, 0);
    StageClock::instance().mark("scene");
    drawHalos(view, projection);

    gl->BindVertexArray(0);
    gl->UseProgram(0);
    if (overlay) {
        gl->BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->Viewport(0, 0, w, h);
        overlay->drawParticles(world, camera, view, projection);
        gl->BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->Viewport(0, 0, w, h);
        overlay->drawTextLabels(world, camera, view, projection);
    }

    StageClock::instance().mark("halos, particles, labels");
    if (direct) {
        gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    } else if (post) {
        PostInput input;
        input.color = target->color;
        input.depth = target->depth;
        input.width = w;
        input.height = h;
        input.camera = &camera;
        input.target = 0;
        input.targetX = x;
        input.targetY = y;
        input.targetWidth = fullWidth;
        input.targetHeight = fullHeight;
        post->run(world, input);
    } else {
        gl->BindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer);
        gl->BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl->Disable(GL_SCISSOR_TEST);
        gl->BlitFramebuffer(0, 0, w, h, x, y, x + fullWidth, y + fullHeight, GL_COLOR_BUFFER_BIT,
                            w == fullWidth && h == fullHeight ? GL_NEAREST : GL_LINEAR);
        gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
        StageClock::instance().mark("copy out");
    }
}

bool Renderer::Impl::renderShadows(World& world, const Camera& camera) {
    // What the camera sees decides the map's extent, so its texels go to the bomb and not the room.
    bool anyReceiver = false;
    Vec3 lo(0.0f), hi(0.0f);
    for (const DrawItem& item : items) {
        if (!item.visible || !item.renderer->receiveShadows) continue;
        lo = anyReceiver ? glm::min(lo, item.boundsMin) : item.boundsMin;
        hi = anyReceiver ? glm::max(hi, item.boundsMax) : item.boundsMax;
        anyReceiver = true;
    }
    if (!anyReceiver) return false;
    // About one texel per pixel of the camera's view (the map spans what it sees); half that for cameras
    // that also go without antialiasing (graphics tier 3).
    int size = kShadowMinSize;
    while (size < kShadowMaxSize && static_cast<float>(size) < 0.75f * static_cast<float>(std::max(targetWidth, targetHeight)))
        size *= 2;
    if (camera.antialiasingMode() == Antialiasing::None) size = std::max(kShadowMinSize, size / 2);
    std::string error;
    if (!shadowMap->ensure(size, error)) {
        if (!shadowFailed) world.reportError(error + "; drawing without shadows");
        shadowFailed = true;
        return false;
    }
    shadowUsed = frame;
    shadowMap->fit(sunDirection, lo, hi, castersMin, castersMax);
    const Mat4& lightViewProjection = shadowMap->viewProjection();
    // Casters outside the map's box land nowhere on it: skip their vertices.
    Frustum lightFrustum;
    lightFrustum.from(lightViewProjection);
    shadowCasters.clear();
    for (const DrawItem& item : items)
        if (item.castsShadow && lightFrustum.overlaps(item.boundsMin, item.boundsMax))
            shadowCasters.push_back({item.gpu, item.gpu->upload, item.firstIndex, item.indexCount, item.model});
    if (shadowDrawnTexture == shadowMap->texture() && shadowDrawnSize == size && shadowDrawnView == lightViewProjection &&
        shadowDrawn == shadowCasters)
        return true;
    shadowMap->begin();
    const SceneShaders::Depth& depth = shaders->depth();
    gl->UseProgram(depth.program);
    for (const ShadowCaster& caster : shadowCasters) {
        const Mat4 mvp = lightViewProjection * caster.model;
        gl->UniformMatrix4fv(depth.modelViewProjection, 1, GL_FALSE, glm::value_ptr(mvp));
        gl->BindVertexArray(caster.gpu->vao);
        gl->DrawElements(GL_TRIANGLES, caster.indexCount, GL_UNSIGNED_INT, indexOffset(caster.firstIndex));
        ++stats.shadowDraws;
    }
    std::swap(shadowDrawn, shadowCasters);
    shadowDrawnView = lightViewProjection;
    shadowDrawnTexture = shadowMap->texture();
    shadowDrawnSize = size;
    gl->Disable(GL_POLYGON_OFFSET_FILL);
    gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->BindVertexArray(0);
    return true;
}

bool Renderer::Impl::lightRegions(const DrawItem& item, LampRegions& regions) const {
    const PixelRect whole = screenRect(viewProjection, item.boundsMin, item.boundsMax, targetWidth, targetHeight);
    const auto add = [&](const FrameLight& l) {
        const Vec3 lo = glm::max(l.position - Vec3(l.range), item.boundsMin);
        const Vec3 hi = glm::min(l.position + Vec3(l.range), item.boundsMax);
        regions.add(screenRect(viewProjection, lo, hi, targetWidth, targetHeight).clipped(whole));
    };
    for (int k = 0; k < item.pointCount; ++k) add(points[static_cast<size_t>(item.points[static_cast<size_t>(k)])]);
    for (int k = 0; k < item.spotCount; ++k) add(spots[static_cast<size_t>(item.spots[static_cast<size_t>(k)])]);
    // Worth second passes only when the lamps reach a small part of the surface.
    return regions.area() * 2 < whole.area();
}

void Renderer::Impl::setCameraUniforms(const SceneShaders::Lit& lit, const Vec3& eye, bool shadowed) {
    gl->UseProgram(lit.program);
    gl->UniformMatrix4fv(lit.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    gl->Uniform3fv(lit.eye, 1, glm::value_ptr(eye));
    gl->Uniform3fv(lit.ambientSky, 1, glm::value_ptr(kAmbientSky));
    gl->Uniform3fv(lit.ambientGround, 1, glm::value_ptr(kAmbientGround));
    const Vec3 toSun = -sunDirection;
    const Vec3 sunColor = hasSun ? sunRadiance : Vec3(0.0f);
    gl->Uniform3fv(lit.sunDirection, 1, glm::value_ptr(toSun));
    gl->Uniform3fv(lit.sunColor, 1, glm::value_ptr(sunColor));
    if (shadowed) {
        gl->UniformMatrix4fv(lit.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMap->textureMatrix()));
    }
}

void Renderer::Impl::drawItem(const SceneShaders::Lit& lit, DrawItem& item, const MaterialEntry& material) {
    const bool lamps = lit.lamps;
    const int pointCount = lamps ? item.pointCount : 0;
    const int spotCount = lamps ? item.spotCount : 0;
    for (int k = 0; k < pointCount; ++k) {
        const FrameLight& l = points[static_cast<size_t>(item.points[static_cast<size_t>(k)])];
        pointPosition[static_cast<size_t>(k)] = Vec4(l.position, 1.0f / (l.range * l.range));
        pointColor[static_cast<size_t>(k)] = l.radiance;
    }
    for (int k = 0; k < spotCount; ++k) {
        const FrameLight& l = spots[static_cast<size_t>(item.spots[static_cast<size_t>(k)])];
        spotPosition[static_cast<size_t>(k)] = Vec4(l.position, 1.0f / (l.range * l.range));
        spotColor[static_cast<size_t>(k)] = l.radiance;
        spotDirection[static_cast<size_t>(k)] = Vec4(l.direction, l.cosOuter);
    }
    if (lamps) gl->Uniform1i(lit.pointCount, pointCount);
    if (pointCount > 0) {
        gl->Uniform4fv(lit.pointPosition, pointCount, glm::value_ptr(pointPosition[0]));
        gl->Uniform3fv(lit.pointColor, pointCount, glm::value_ptr(pointColor[0]));
    }
    if (lamps) gl->Uniform1i(lit.spotCount, spotCount);
    if (spotCount > 0) {
        gl->Uniform4fv(lit.spotPosition, spotCount, glm::value_ptr(spotPosition[0]));
        gl->Uniform3fv(lit.spotColor, spotCount, glm::value_ptr(spotColor[0]));
        gl->Uniform4fv(lit.spotDirection, spotCount, glm::value_ptr(spotDirection[0]));
    }
    gl->UniformMatrix4fv(lit.model, 1, GL_FALSE, glm::value_ptr(item.model));
    gl->UniformMatrix3fv(lit.normalMatrix, 1, GL_FALSE, glm::value_ptr(item.normalMatrix));
    gl->Uniform4fv(lit.color, 1, glm::value_ptr(material.color));
    gl->Uniform3fv(lit.emission, 1, glm::value_ptr(material.emission));
    gl->Uniform4f(lit.surface, material.metallic, material.smoothness, material.highlightExponent, material.highlightScale);
    gl->Uniform2f(lit.tiling, material.tiling.x, material.tiling.y);
    if (lit.receiveShadows >= 0) gl->Uniform1f(lit.receiveShadows, item.renderer->receiveShadows ? 1.0f : 0.0f);
    gl->ActiveTexture(GL_TEXTURE0 + SceneShaders::kAlbedoUnit);
    gl->BindTexture(GL_TEXTURE_2D, material.texture ? material.texture : textures->white());
    gl->FrontFace(item.mirrored ? GL_CW : GL_CCW);
    gl->BindVertexArray(item.gpu->vao);
    gl->DrawElements(GL_TRIANGLES, item.indexCount, GL_UNSIGNED_INT, indexOffset(item.firstIndex));
    ++stats.sceneDraws;
}

void Renderer::Impl::drawHalos(const Mat4& view, const Mat4& projection) {
    if (halos.empty()) return;
    const SceneShaders::Halo& halo = shaders->halo();
    gl->UseProgram(halo.program);
    gl->UniformMatrix4fv(halo.view, 1, GL_FALSE, glm::value_ptr(view));
    gl->UniformMatrix4fv(halo.projection, 1, GL_FALSE, glm::value_ptr(projection));
    gl->Enable(GL_BLEND);
    gl->BlendFunc(GL_ONE, GL_ONE);
    gl->BlendEquation(GL_FUNC_ADD);
    gl->Enable(GL_DEPTH_TEST);
    gl->DepthFunc(GL_LEQUAL);
    gl->DepthMask(GL_FALSE);
    gl->Disable(GL_CULL_FACE);
    gl->FrontFace(GL_CCW);
    gl->BindVertexArray(emptyVao);
    for (const Halo& h : halos) {
        gl->Uniform3fv(halo.center, 1, glm::value_ptr(h.position));
        gl->Uniform1f(halo.size, h.size);
        gl->Uniform3fv(halo.color, 1, glm::value_ptr(h.radiance));
        gl->DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    gl->DepthMask(GL_TRUE);
    gl->Disable(GL_BLEND);
    gl->FrontFace(GL_CCW);
}

} // namespace fl
