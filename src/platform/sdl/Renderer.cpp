#include "platform/sdl/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/Camera.h"
#include "platform/MeshRenderer.h"
#include "platform/World.h"
#include "platform/sdl/CameraTargets.h"
#include "platform/sdl/DynamicResolution.h"
#include "platform/sdl/FrameGather.h"
#include "platform/sdl/MeshCache.h"
#include "platform/sdl/Overlay.h"
#include "platform/sdl/PostChain.h"
#include "platform/sdl/SceneShaders.h"
#include "platform/sdl/ShadowCache.h"
#include "platform/sdl/StageClock.h"
#include "platform/sdl/TextureCache.h"

namespace fl {

namespace {

// Meshes, materials, models' textures and the shadow map not drawn for this many frames give their GPU
// memory back.
constexpr long long kKeepFrames = 120;
// The room's light where no lamp reaches (linear).
const Vec3 kAmbientSky(0.20f, 0.21f, 0.24f);
const Vec3 kAmbientGround(0.07f, 0.065f, 0.06f);

float encode(float linear) { return std::pow(std::clamp(linear, 0.0f, 1.0f), 1.0f / 2.2f); }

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

} // namespace

// The frame's parts each keep their own state: `resolution` the render scale, `scene` what the world
// holds this frame, `shadows` the kept shadow map, `targets` the cameras' offscreen targets. What is left
// here is the drawing of one camera's view.
struct Renderer::Impl {
    GlApi* gl = nullptr;
    std::unique_ptr<TextureCache> textures;
    std::unique_ptr<MeshCache> meshes;
    std::unique_ptr<SceneShaders> shaders;
    std::unique_ptr<PostChain> post;
    std::unique_ptr<Overlay> overlay;
    DynamicResolution resolution;
    FrameGather scene;
    ShadowCache shadows;
    CameraTargets targets;
    bool ready = false;
    bool windowDepth = false;  // the window's framebuffer has a depth buffer
    GLuint emptyVao = 0;
    // The cheap shading's sampler: the nearest mip level, filtered, instead of a blend of two levels,
    // which on a software rasteriser costs as much as the rest of a textured surface's shading.
    GLuint oneLevelSampler = 0;
    long long frame = 0;
    DrawStats stats;
    GLuint boundProgram = 0;  // the scene program in use while a camera's surfaces draw
    bool shaderErrorReported[2] = {false, false};  // for the lit programs, for the cheap ones

    // The camera being drawn.
    Mat4 viewProjection{1.0f};
    int targetWidth = 0, targetHeight = 0;
    struct LampDraw {
        int item = 0;
        PixelRect region;
        bool scissor = false;
    };
    std::vector<LampDraw> lampDraws;
    // Scratch for the light uniforms of one draw.
    std::array<Vec4, SceneShaders::kMaxPointLights> pointPosition{};
    std::array<Vec3, SceneShaders::kMaxPointLights> pointColor{};
    std::array<Vec4, SceneShaders::kMaxSpotLights> spotPosition{}, spotDirection{};
    std::array<Vec3, SceneShaders::kMaxSpotLights> spotColor{};

    ~Impl() {
        if (emptyVao && gl) gl->DeleteVertexArrays(1, &emptyVao);
        if (oneLevelSampler && gl) gl->DeleteSamplers(1, &oneLevelSampler);
    }

    void render(World& world, int width, int height);
    // `wholeWindow`: the rect is the entire window.
    void renderCamera(World& world, const Camera& camera, size_t slot, Vec2 screen, int x, int y, int w, int h,
                      bool wholeWindow);
    void drawItem(const SceneShaders::Lit& lit, DrawItem& item, const MaterialEntry& material);
    void setCameraUniforms(const SceneShaders::Lit& lit, const Vec3& eye, bool shadowed);
    // Binds `lit`'s program unless it is the one in use.
    void useProgram(const SceneShaders::Lit& lit);
    bool lightRegions(const DrawItem& item, LampRegions& regions) const;
    void drawHalos(const Mat4& view, const Mat4& projection);
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() = default;

TextureCache& Renderer::textures() { return *impl_->textures; }

// Nothing here fails: the scene programs, which could, are compiled when a camera first draws with them.
bool Renderer::init(GlApi& gl, World& world, std::string& /*error*/) {
    Impl& m = *impl_;
    m.gl = &gl;
    m.textures = std::make_unique<TextureCache>(gl);
    m.meshes = std::make_unique<MeshCache>(gl);
    m.shaders = std::make_unique<SceneShaders>(gl);
    m.resolution.init(gl);
    m.scene.init(*m.textures, *m.meshes);
    m.shadows.init(gl);
    m.targets.init(gl);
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
    // Each camera's pixels in the window. One drawing the whole window writes every pixel of it;
    // clearing first would cost a full pass over the window on a software rasteriser. Nothing draws
    // into the window with depth.
    const bool covered = scene.gatherCameras(world, width, height);
    scene.gather(world, frame);
    const std::vector<Camera*>& cameras = scene.cameras();
    const Vec2 screen(static_cast<float>(width), static_cast<float>(height));

    gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->Viewport(0, 0, width, height);
    gl->Disable(GL_SCISSOR_TEST);
    if (!covered) {
        gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->Clear(GL_COLOR_BUFFER_BIT);
    }

    // One target per camera slot; slots no camera uses any more give their memory back.
    targets.resize(cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i) {
        const PixelRect& r = scene.cameraRects()[i];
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
        shadows.sweep(frame, kKeepFrames);
        scene.sweepMaterials(frame, kKeepFrames);
    }
}

void Renderer::Impl::renderCamera(World& world, const Camera& camera, size_t slot, Vec2 screen, int x, int y,
                                  int fullWidth, int fullHeight, bool wholeWindow) {
    // The view is drawn at the render scale and scaled up into its rect at the end.
    const float scale = resolution.scale();
    const int w = scale < 1.0f ? std::max(1, static_cast<int>(std::lround(static_cast<float>(fullWidth) * scale))) : fullWidth;
    const int h = scale < 1.0f ? std::max(1, static_cast<int>(std::lround(static_cast<float>(fullHeight) * scale))) : fullHeight;
    // A full-size view over the whole window that the post chain would only copy is drawn straight
    // into the window: the copy is a pass over every pixel of it on a software rasteriser.
    const bool direct = windowDepth && wholeWindow && w == fullWidth && h == fullHeight && (!post || post->copiesOnly(camera));
    const CameraTarget* target = direct ? nullptr : targets.ensure(world, slot, w, h);
    if (!direct && !target) return;
    const GLuint framebuffer = direct ? 0 : target->framebuffer;
    const Mat4 view = camera.viewMatrix();
    const Mat4 projection = camera.projectionMatrix(screen);
    viewProjection = projection * view;
    targetWidth = w;
    targetHeight = h;
    const Vec3 eye = camera.transform().position();
    scene.cull(viewProjection, eye);

    StageClock::instance().mark("frame setup");
    // The cheapest camera settings (graphics tier 4) also get the cheap shading: sun and sky light from
    // the vertices, one mip level, and no lamps on the surfaces (the LEDs keep their glow and halo).
    // The lamps' second passes are a third of such a frame on a software rasteriser.
    const bool cheap = camera.antialiasingMode() == Antialiasing::None && !camera.shadows;
    // A tier's programs are compiled when a camera first draws with it.
    std::string shaderError;
    if (!shaders->prepare(cheap, shaderError)) {
        if (!shaderErrorReported[cheap ? 1 : 0]) world.reportError("the scene is not drawn: " + shaderError);
        shaderErrorReported[cheap ? 1 : 0] = true;
        return;
    }
    const FrameSun& sun = scene.sun();
    const bool shadowed = camera.shadows && sun.present && sun.shadows && scene.anyCaster() &&
                          shadows.update(world, scene, camera, w, h, frame, *shaders, stats.shadowDraws);
    StageClock::instance().mark("shadow map");
    const auto lampLit = [&](DrawItem& item) {
        if (cheap) return false;
        scene.chooseLights(item);
        return item.pointCount + item.spotCount > 0;
    };
    const SceneShaders::Lit& plain = shaders->lit(shadowed, false);
    const SceneShaders::Lit& lamps = shaders->lit(shadowed, true);
    // The program of a surface without its lamps.
    const auto unlit = [&](const MaterialEntry& material) -> const SceneShaders::Lit& {
        return cheap ? shaders->flat(material.texture != 0) : plain;
    };
    std::vector<DrawItem>& items = scene.items();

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

    // Opaque surfaces, in the cull's near-to-far order.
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
    gl->BindTexture(GL_TEXTURE_2D, shadowed ? shadows.texture() : 0);
    if (cheap) gl->BindSampler(SceneShaders::kAlbedoUnit, oneLevelSampler);
    boundProgram = 0;
    if (cheap) {
        setCameraUniforms(shaders->flat(false), eye, false);
        setCameraUniforms(shaders->flat(true), eye, false);
    } else {
        setCameraUniforms(lamps, eye, shadowed);
        setCameraUniforms(plain, eye, shadowed);
    }
    lampDraws.clear();
    for (int index : scene.opaqueOrder()) {
        DrawItem& item = items[static_cast<size_t>(index)];
        LampRegions regions;
        if (!lampLit(item)) {
            drawItem(unlit(*item.opaque), item, *item.opaque);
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

    // Transparent passes, in the cull's far-to-near order, blended over what is there without hiding
    // what comes after.
    const std::vector<TransparentDraw>& transparent = scene.transparent();
    if (!transparent.empty()) {
        gl->Enable(GL_BLEND);
        gl->BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl->BlendEquation(GL_FUNC_ADD);
        gl->DepthMask(GL_FALSE);
        for (const TransparentDraw& draw : transparent) {
            DrawItem& item = items[static_cast<size_t>(draw.item)];
            drawItem(lampLit(item) ? lamps : unlit(*draw.material), item, *draw.material);
        }
        gl->DepthMask(GL_TRUE);
        gl->Disable(GL_BLEND);
    }
    if (cheap) gl->BindSampler(SceneShaders::kAlbedoUnit, 0);
    StageClock::instance().mark("scene");
    drawHalos(view, projection);

    gl->BindVertexArray(0);
    gl->UseProgram(0);
    boundProgram = 0;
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

bool Renderer::Impl::lightRegions(const DrawItem& item, LampRegions& regions) const {
    const PixelRect whole = screenRect(viewProjection, item.boundsMin, item.boundsMax, targetWidth, targetHeight);
    const auto add = [&](const FrameLight& l) {
        const Vec3 lo = glm::max(l.position - Vec3(l.range), item.boundsMin);
        const Vec3 hi = glm::min(l.position + Vec3(l.range), item.boundsMax);
        regions.add(screenRect(viewProjection, lo, hi, targetWidth, targetHeight).clipped(whole));
    };
    for (int k = 0; k < item.pointCount; ++k) add(scene.points()[static_cast<size_t>(item.points[static_cast<size_t>(k)])]);
    for (int k = 0; k < item.spotCount; ++k) add(scene.spots()[static_cast<size_t>(item.spots[static_cast<size_t>(k)])]);
    // Worth second passes only when the lamps reach a small part of the surface.
    return regions.area() * 2 < whole.area();
}

void Renderer::Impl::useProgram(const SceneShaders::Lit& lit) {
    if (boundProgram == lit.program) return;
    gl->UseProgram(lit.program);
    boundProgram = lit.program;
}

void Renderer::Impl::setCameraUniforms(const SceneShaders::Lit& lit, const Vec3& eye, bool shadowed) {
    useProgram(lit);
    gl->UniformMatrix4fv(lit.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    gl->Uniform3fv(lit.eye, 1, glm::value_ptr(eye));
    gl->Uniform3fv(lit.ambientSky, 1, glm::value_ptr(kAmbientSky));
    gl->Uniform3fv(lit.ambientGround, 1, glm::value_ptr(kAmbientGround));
    const FrameSun& sun = scene.sun();
    const Vec3 toSun = -sun.direction;
    const Vec3 sunColor = sun.present ? sun.radiance : Vec3(0.0f);
    gl->Uniform3fv(lit.sunDirection, 1, glm::value_ptr(toSun));
    gl->Uniform3fv(lit.sunColor, 1, glm::value_ptr(sunColor));
    if (shadowed) {
        gl->UniformMatrix4fv(lit.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadows.textureMatrix()));
    }
}

void Renderer::Impl::drawItem(const SceneShaders::Lit& lit, DrawItem& item, const MaterialEntry& material) {
    useProgram(lit);
    const bool lamps = lit.lamps;
    const int pointCount = lamps ? item.pointCount : 0;
    const int spotCount = lamps ? item.spotCount : 0;
    for (int k = 0; k < pointCount; ++k) {
        const FrameLight& l = scene.points()[static_cast<size_t>(item.points[static_cast<size_t>(k)])];
        pointPosition[static_cast<size_t>(k)] = Vec4(l.position, 1.0f / (l.range * l.range));
        pointColor[static_cast<size_t>(k)] = l.radiance;
    }
    for (int k = 0; k < spotCount; ++k) {
        const FrameLight& l = scene.spots()[static_cast<size_t>(item.spots[static_cast<size_t>(k)])];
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
    if (lit.albedo >= 0) {
        gl->ActiveTexture(GL_TEXTURE0 + SceneShaders::kAlbedoUnit);
        gl->BindTexture(GL_TEXTURE_2D, material.texture ? material.texture : textures->white());
    }
    gl->FrontFace(item.mirrored ? GL_CW : GL_CCW);
    gl->BindVertexArray(item.gpu->vao);
    gl->DrawElements(GL_TRIANGLES, item.indexCount, GL_UNSIGNED_INT, indexOffset(item.firstIndex));
    ++stats.sceneDraws;
}

void Renderer::Impl::drawHalos(const Mat4& view, const Mat4& projection) {
    const std::vector<Halo>& halos = scene.halos();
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
