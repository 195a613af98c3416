#include "platform/sdl/PostChain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>

#include <fmt/format.h>
#include <glm/glm.hpp>

#include "platform/Camera.h"
#include "platform/PostProcess.h"
#include "platform/World.h"
#include "platform/sdl/PostShaders.h"
#include "platform/sdl/StageClock.h"

namespace fl {

namespace {

constexpr size_t kTargetSets = 4;     // cameras of different sizes each keep their own targets
constexpr size_t kProfileSlots = 8;
constexpr size_t kTrackedEffects = 8;
constexpr float kFilmHeight = 0.024f;  // metres, a 35 mm frame

struct Target {
    GLuint texture = 0;
    GLuint texture2 = 0;  // second colour attachment of the quarter-size pairs
    GLuint fbo = 0;
    int width = 0;
    int height = 0;
    bool complete = false;
    bool borrowed = false;  // the texture belongs to another target
};

struct TargetSet {
    int width = 0;
    int height = 0;
    uint64_t lastUse = 0;
    // 0: the finished image with the edge mask (shares its texture with 1), 1: the finished image,
    // 2: morphological edges, 3: blend weights, 4: the copy of the finished image antialiasing reads.
    std::array<Target, 5> full;
    // Depth attachment of the morphological passes' targets: the edge pass marks the pixels next to an
    // edge, and the depth test then keeps the weight and blend passes to those (a software rasteriser
    // skips a failed early depth test; a discard still runs the rest of the shader).
    GLuint edgeMask = 0;
    bool edgeMaskComplete = false;
    // Quarter size. With depth of field, two attachments each: 0: prefiltered colour + bright pass,
    // 1: blurred colour + glow. Bloom alone writes one (2: bright pass, 3: glow): a second output is
    // paid for in every pixel on a software rasteriser.
    std::array<Target, 4> quarter;
};

// One program; samplers get texture units 0.. in the order they were named, the other uniforms slots
// in `u` in the order they were named.
struct Pass {
    GLuint id = 0;
    GLint origin = -1;
    GLint size = -1;
    std::array<GLint, 12> u{};
};

enum PassId { CopyPass, FxaaPass, SmaaEdgePass, SmaaWeightPass, SmaaBlendPass, PassCount };

// Uniform slots, in the order their build names them.
enum : size_t { uCoc = 0, uClip = 1, uCurve = 2 };  // quarter-size prefilter
enum : size_t { uMaxCoc = 0, uBlurVignette, uBlurVignetteCenter };  // quarter-size blur
enum : size_t { uBloomTint = 0, uGradeMatrix, uGrade, uVignette, uVignetteColor, uVignetteCenter, uUberCoc, uUberClip };

// Effects pass variants: bloom, grading, hue shift, vignette, depth of field, contrast and vignette map
// bits, times three tonemappers.
enum : unsigned {
    kUberBloom = 1, kUberGrade = 2, kUberHue = 4, kUberVignette = 8, kUberDof = 16, kUberContrast = 32, kUberVignetteMap = 64
};
constexpr size_t kUberBits = 128;
constexpr size_t kUberVariants = kUberBits * 3;
// Quarter-size pass variants: depth of field bit 1, bloom bit 2, the vignette's factor with the glow bit 4.
constexpr size_t kQuarterVariants = 8;

// The effects of one profile, found once per profile object.
struct ProfileSlot {
    std::weak_ptr<PostProcessProfile> owner;
    const PostProcessProfile* profile = nullptr;
    size_t count = 0;
    std::array<const EffectSettings*, kTrackedEffects> order{};
    const DepthOfField* dof = nullptr;
    const Bloom* bloom = nullptr;
    const ColorGrading* grading = nullptr;
    const Vignette* vignette = nullptr;
    uint64_t lastUse = 0;
};

struct EffectSwitches {
    bool dof = false, bloom = false, grading = false, vignette = false;
};

// A parameter that is not overridden draws with the effect's default.
template <typename P>
auto valueOf(const P& parameter, const P& fallback) {
    return parameter.overrideState ? parameter.value : fallback.value;
}

glm::mat3 rows(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return glm::transpose(glm::mat3(a, b, c, d, e, f, g, h, i));
}

glm::vec3 xyToLms(float x, float y) {
    const float bigX = x / y;
    const float bigZ = (1.0f - x - y) / y;
    return {0.7328f * bigX + 0.4296f - 0.1624f * bigZ, -0.7036f * bigX + 1.6975f + 0.0061f * bigZ,
            0.0030f * bigX + 0.0136f + 0.9834f * bigZ};
}

// Exposure, white balance (temperature and tint as shifts of the white point away from D65) and colour
// filter as one matrix on linear colour.
glm::mat3 gradeMatrix(float exposureEv, float temperature, float tint, const Color& filter) {
    glm::mat3 m(1.0f);
    if (temperature != 0.0f || tint != 0.0f) {
        const float t1 = temperature / 60.0f;
        const float t2 = tint / 60.0f;
        const float x = 0.31271f - t1 * (t1 < 0.0f ? 0.1f : 0.05f);
        const float y = 2.87f * x - 3.0f * x * x - 0.27509507f + t2 * 0.05f;
        const glm::vec3 balance = glm::vec3(0.949237f, 1.03542f, 1.08728f) / xyToLms(x, y);
        const glm::mat3 toLms = rows(0.390405f, 0.549941f, 0.00892632f, 0.0708416f, 0.963172f, 0.00135775f,
                                     0.0231082f, 0.128021f, 0.936245f);
        const glm::mat3 fromLms = rows(2.85847f, -1.62879f, -0.024891f, -0.210182f, 1.1582f, 0.000324281f,
                                       -0.041812f, -0.118169f, 1.06867f);
        glm::mat3 scale(1.0f);
        for (int i = 0; i < 3; ++i) scale[i][i] = balance[i];
        m = fromLms * scale * toLms;
    }
    const float gain = std::exp2(exposureEv);
    glm::mat3 tintScale(1.0f);
    for (int i = 0; i < 3; ++i) tintScale[i][i] = std::pow(std::max(filter[i], 0.0f), 2.2f) * gain;
    return tintScale * m;
}

bool nearlyZero(float v) { return std::fabs(v) < 1e-6f; }

} // namespace

struct PostChain::Impl {
    GlApi* gl = nullptr;
    bool ready = false;
    uint64_t frame = 0;
    std::array<Pass, PassCount> passes;  // the copy built at init, the antialiasing passes on first use
    std::array<bool, PassCount> passFailed{};
    bool reportedPass = false;
    std::array<Pass, kUberVariants> uberPasses;  // built on first use
    std::array<bool, kUberVariants> uberFailed{};
    std::array<Pass, kQuarterVariants> prefilterPasses;  // built on first use
    std::array<Pass, kQuarterVariants> blurPasses;
    std::array<bool, kQuarterVariants> quarterFailed{};
    bool reportedUber = false;
    glm::vec3 dofCoc{0.0f};   // focus, scale, largest radius of the last depth of field run
    glm::vec2 dofClip{0.0f};  // near and far clip, metres
    GLuint vao = 0;
    GLuint readFbo = 0;  // for the plain blit when the shaders are missing
    GLuint linear = 0;
    GLuint nearest = 0;
    std::array<TargetSet, kTargetSets> sets;
    std::array<ProfileSlot, kProfileSlots> slots;
    bool reportedTarget = false;
    bool reportedDepth = false;

    const DepthOfField dofDefaults;
    const Bloom bloomDefaults;
    const ColorGrading gradingDefaults;
    const Vignette vignetteDefaults;

    ~Impl() { release(); }

    void release() {
        if (!gl) return;
        for (Pass& p : passes) {
            if (p.id) gl->DeleteProgram(p.id);
            p = Pass{};
        }
        passFailed.fill(false);
        reportedPass = false;
        for (Pass& p : uberPasses) {
            if (p.id) gl->DeleteProgram(p.id);
            p = Pass{};
        }
        uberFailed.fill(false);
        for (auto* list : {&prefilterPasses, &blurPasses})
            for (Pass& p : *list) {
                if (p.id) gl->DeleteProgram(p.id);
                p = Pass{};
            }
        quarterFailed.fill(false);
        for (TargetSet& s : sets) dropSet(s);
        if (vao) gl->DeleteVertexArrays(1, &vao);
        if (readFbo) gl->DeleteFramebuffers(1, &readFbo);
        if (linear) gl->DeleteSamplers(1, &linear);
        if (nearest) gl->DeleteSamplers(1, &nearest);
        vao = readFbo = linear = nearest = 0;
        ready = false;
    }

    bool build(PassId id, const char* name, const char* fragment, std::initializer_list<const char*> samplers,
               std::initializer_list<const char*> uniforms, std::string& error) {
        return buildInto(passes[id], name, fragment, samplers, uniforms, error);
    }

    bool buildInto(Pass& p, const char* name, const std::string& fragment, std::initializer_list<const char*> samplers,
                   std::initializer_list<const char*> uniforms, std::string& error) {
        p.id = gl->buildProgram(name, postVertexShader(), std::string(postCommonShader()) + fragment, error);
        if (!p.id) return false;
        p.origin = gl->GetUniformLocation(p.id, "uOrigin");
        p.size = gl->GetUniformLocation(p.id, "uSize");
        gl->UseProgram(p.id);
        GLint unit = 0;
        for (const char* s : samplers) gl->Uniform1i(gl->GetUniformLocation(p.id, s), unit++);
        p.u.fill(-1);
        size_t slot = 0;
        for (const char* u : uniforms) p.u[slot++] = gl->GetUniformLocation(p.id, u);
        gl->UseProgram(0);
        return true;
    }

    // The passes of one antialiasing mode, built the first time a camera asks for it (a tier that never
    // uses a filter never compiles it); false when one does not build (reported once).
    bool antialiasingReady(World& world, Antialiasing aa) {
        struct Source {
            PassId id;
            const char* name;
            const char* fragment;
            const char* sampler;
            const char* secondSampler;
        };
        const Source fxaa[] = {{FxaaPass, "post fast approximate antialiasing", fxaaShader(), "uSource", nullptr}};
        const Source smaa[] = {{SmaaEdgePass, "post morphological edges", smaaEdgeShader(), "uSource", nullptr},
                               {SmaaWeightPass, "post morphological weights", smaaWeightShader(), "uEdges", nullptr},
                               {SmaaBlendPass, "post morphological blend", smaaBlendShader(), "uSource", "uWeights"}};
        const bool fast = aa == Antialiasing::FastApproximate;
        for (const Source& src : fast ? std::span<const Source>(fxaa) : std::span<const Source>(smaa)) {
            if (passes[src.id].id) continue;
            if (passFailed[src.id]) return false;
            std::string error;
            const bool built = src.secondSampler
                                   ? build(src.id, src.name, src.fragment, {src.sampler, src.secondSampler}, {}, error)
                                   : build(src.id, src.name, src.fragment, {src.sampler}, {}, error);
            if (!built) {
                passFailed[src.id] = true;
                reportOnce(world, reportedPass, fmt::format("post-processing: {}; drawn without antialiasing", error));
                return false;
            }
        }
        return true;
    }

    // ---- per-frame helpers

    void reportOnce(World& world, bool& flag, const std::string& text) {
        if (flag) return;
        flag = true;
        world.reportError(text);
    }

    // The slot of the camera's drawn profile, refreshed when the profile object or its effect list changes.
    const ProfileSlot* effectsOf(const Camera& camera) {
        const PostProcessProfile* profile = PostProcessVolume::drawnProfile(camera);
        if (!profile) return nullptr;
        const std::shared_ptr<PostProcessProfile>& handle = PostProcessVolume::ofCamera(camera)->instanceHandle();
        const size_t tracked = std::min(profile->size(), kTrackedEffects);
        ProfileSlot* oldest = &slots[0];
        for (ProfileSlot& s : slots) {
            // A live owner proves the address still belongs to the same profile.
            if (s.profile == profile && !s.owner.expired() && s.count == profile->size()) {
                bool same = true;
                for (size_t i = 0; i < tracked && same; ++i) same = s.order[i] == &profile->settings(i);
                if (same) {
                    s.lastUse = frame;
                    return &s;
                }
            }
            if (s.lastUse < oldest->lastUse) oldest = &s;
        }
        ProfileSlot& s = *oldest;
        s.owner = handle;
        s.profile = profile;
        s.count = profile->size();
        s.order.fill(nullptr);
        for (size_t i = 0; i < tracked; ++i) s.order[i] = &profile->settings(i);
        s.dof = profile->get<DepthOfField>();
        s.bloom = profile->get<Bloom>();
        s.grading = profile->get<ColorGrading>();
        s.vignette = profile->get<Vignette>();
        s.lastUse = frame;
        return &s;
    }

    // Frees the targets of a size no camera has drawn at for a while (after a window resize, say).
    void dropStale() {
        constexpr uint64_t kKeepRuns = 600;
        for (TargetSet& s : sets)
            if (s.width != 0 && s.lastUse + kKeepRuns < frame) dropSet(s);
    }

    void dropSet(TargetSet& s) {
        auto drop = [&](Target& t) {
            if (t.fbo) gl->DeleteFramebuffers(1, &t.fbo);
            if (t.texture && !t.borrowed) gl->DeleteTextures(1, &t.texture);
            if (t.texture2) gl->DeleteTextures(1, &t.texture2);
            t = Target{};
        };
        for (Target& t : s.full) drop(t);
        if (s.edgeMask) gl->DeleteRenderbuffers(1, &s.edgeMask);
        for (Target& t : s.quarter) drop(t);
        s = TargetSet{};
    }

    TargetSet& targetsFor(int width, int height) {
        TargetSet* pick = nullptr;
        for (TargetSet& s : sets)
            if (s.width == width && s.height == height) pick = &s;
        if (!pick) {
            pick = &sets[0];
            for (TargetSet& s : sets)
                if (s.lastUse < pick->lastUse) pick = &s;
            pick->width = width;
            pick->height = height;
        }
        pick->lastUse = frame;
        return *pick;
    }

    // Makes `t` an RGBA8 target of the given size (only when it is not one already); false when the
    // framebuffer is incomplete.
    // A pair gets a second attachment the passes write as output 1.
    bool ensure(World& world, Target& t, int width, int height, bool pair = false) {
        if (t.texture && t.width == width && t.height == height) return t.complete;
        if (!t.texture) gl->GenTextures(1, &t.texture);
        if (pair && !t.texture2) gl->GenTextures(1, &t.texture2);
        if (!t.fbo) gl->GenFramebuffers(1, &t.fbo);
        gl->ActiveTexture(GL_TEXTURE0);
        for (GLuint texture : {t.texture, t.texture2}) {
            if (!texture) continue;
            gl->BindTexture(GL_TEXTURE_2D, texture);
            gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        gl->BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        gl->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        if (t.texture2) {
            gl->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, t.texture2, 0);
            const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
            gl->DrawBuffers(2, both);
        }
        const GLenum status = gl->CheckFramebufferStatus(GL_FRAMEBUFFER);
        t.width = width;
        t.height = height;
        t.complete = status == GL_FRAMEBUFFER_COMPLETE;
        if (!t.complete)
            reportOnce(world, reportedTarget,
                       fmt::format("post-processing: {}x{} intermediate target is incomplete (status 0x{:x}); "
                                   "cameras are drawn without effects",
                                   width, height, status));
        return t.complete;
    }

    // Makes `t` a framebuffer drawing into another target's `texture`.
    bool ensureView(World& world, Target& t, GLuint texture, int width, int height) {
        if (t.fbo && t.texture == texture && t.width == width && t.height == height) return t.complete;
        if (!t.fbo) gl->GenFramebuffers(1, &t.fbo);
        t.texture = texture;
        t.borrowed = true;
        t.width = width;
        t.height = height;
        gl->BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        gl->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        t.complete = gl->CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!t.complete)
            reportOnce(world, reportedTarget, fmt::format("post-processing: {}x{} output target is incomplete; cameras are "
                                                          "drawn without effects", width, height));
        return t.complete;
    }

    // The edge mask's depth buffer on the edge, weight and output targets of `set` (made and attached
    // once per size); false when a framebuffer with it is incomplete.
    bool ensureEdgeMask(World& world, TargetSet& set) {
        if (set.edgeMask) return set.edgeMaskComplete;
        gl->GenRenderbuffers(1, &set.edgeMask);
        gl->BindRenderbuffer(GL_RENDERBUFFER, set.edgeMask);
        gl->RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, set.width, set.height);
        gl->BindRenderbuffer(GL_RENDERBUFFER, 0);
        set.edgeMaskComplete = true;
        for (size_t i : {0u, 2u, 3u}) {
            gl->BindFramebuffer(GL_FRAMEBUFFER, set.full[i].fbo);
            gl->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, set.edgeMask);
            set.edgeMaskComplete = set.edgeMaskComplete && gl->CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        if (!set.edgeMaskComplete)
            reportOnce(world, reportedTarget, fmt::format("post-processing: {}x{} edge mask target is incomplete; "
                                                          "drawn without antialiasing", set.width, set.height));
        return set.edgeMaskComplete;
    }

    void begin(const Pass& p, GLuint fbo, int x, int y, int width, int height) {
        gl->BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl->Viewport(x, y, width, height);
        gl->Disable(GL_DEPTH_TEST);
        gl->Disable(GL_STENCIL_TEST);
        gl->Disable(GL_BLEND);
        gl->Disable(GL_SCISSOR_TEST);
        gl->Disable(GL_CULL_FACE);
        gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->UseProgram(p.id);
        gl->Uniform2f(p.origin, static_cast<float>(x), static_cast<float>(y));
        gl->Uniform2f(p.size, static_cast<float>(width), static_cast<float>(height));
        gl->BindVertexArray(vao);
    }

    void bind(GLuint unit, GLuint texture, GLuint sampler) {
        gl->ActiveTexture(GL_TEXTURE0 + unit);
        gl->BindTexture(GL_TEXTURE_2D, texture);
        gl->BindSampler(unit, sampler);
    }

    void draw() { gl->DrawArrays(GL_TRIANGLES, 0, 3); }

    // Clears the bound target to zero (passes that discard where they have nothing to write).
    void clear() {
        gl->ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl->Clear(GL_COLOR_BUFFER_BIT);
    }

    void copy(GLuint source, const PostInput& in) {
        begin(passes[CopyPass], in.target, in.targetX, in.targetY, in.width, in.height);
        bind(0, source, nearest);
        draw();
    }

    // Copies `source` (the input's size) to the input's target rect, filtered when it is scaled up.
    void blit(const PostInput& in, GLuint source) {
        if (!readFbo) return;
        gl->BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        gl->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
        gl->BindFramebuffer(GL_DRAW_FRAMEBUFFER, in.target);
        gl->Disable(GL_SCISSOR_TEST);
        gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const int tw = outWidth(in), th = outHeight(in);
        gl->BlitFramebuffer(0, 0, in.width, in.height, in.targetX, in.targetY, in.targetX + tw, in.targetY + th,
                            GL_COLOR_BUFFER_BIT, tw == in.width && th == in.height ? GL_NEAREST : GL_LINEAR);
        gl->BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }

    // Copies `source` texel for texel into the bottom left w x h of framebuffer `fbo`.
    void copyInto(GLuint source, GLuint fbo, int w, int h) {
        gl->BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        gl->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
        gl->BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        gl->Disable(GL_SCISSOR_TEST);
        gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl->BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }

    static int outWidth(const PostInput& in) { return in.targetWidth > 0 ? in.targetWidth : in.width; }
    static int outHeight(const PostInput& in) { return in.targetHeight > 0 ? in.targetHeight : in.height; }
    static bool scaled(const PostInput& in) { return outWidth(in) != in.width || outHeight(in) != in.height; }

    // ---- effects; each returns the texture it wrote

    // The quarter-size pass of one effect combination, or null when it does not build (reported once).
    Pass* quarterVariant(World& world, std::array<Pass, kQuarterVariants>& list, bool prefilter, unsigned key) {
        Pass& p = list[key];
        if (p.id) return &p;
        if (quarterFailed[key]) return nullptr;
        const std::string defines = std::string((key & 1u) ? "#define DOF\n" : "") + ((key & 2u) ? "#define BLOOM\n" : "") +
                                    ((key & 4u) ? "#define VIGNETTE\n" : "");
        std::string error;
        const bool built =
            prefilter ? buildInto(p, "post quarter-size prefilter", defines + effectsPrefilterShader(), {"uSource", "uDepth"},
                                  {"uCoc", "uClip", "uCurve"}, error)
                      : buildInto(p, "post quarter-size blur", defines + effectsBlurShader(), {"uDofSource", "uBloomSource"},
                                  {"uMaxCoc", "uVignette", "uVignetteCenter"}, error);
        if (!built) {
            quarterFailed[key] = true;
            reportOnce(world, reportedUber, fmt::format("post-processing: {}; cameras are drawn without effects", error));
            return nullptr;
        }
        return &p;
    }

    // The vignette's shape uniforms, as the effects pass and the quarter-size blur both take them.
    void setVignetteShape(const ProfileSlot& fx, GLint shape, GLint centre, int w, int h) {
        const Vignette& v = *fx.vignette;
        const Vignette& d = vignetteDefaults;
        const float roundness = std::clamp(valueOf(v.roundness, d.roundness), 0.0f, 1.0f);
        gl->Uniform4f(shape, valueOf(v.intensity, d.intensity) * 3.0f, std::max(valueOf(v.smoothness, d.smoothness) * 5.0f, 1e-3f),
                      (1.0f - roundness) * 6.0f + roundness, valueOf(v.rounded, d.rounded) ? 1.0f : 0.0f);
        const Vec4 c = valueOf(v.center, d.center);
        gl->Uniform3f(centre, c.x, c.y, static_cast<float>(w) / static_cast<float>(h));
    }

    // Depth of field and bloom together at quarter size, two passes whatever is on: the blurred image
    // (alpha: foreground coverage) in `dofTexture` and the glow in `bloomTexture`, 0 for an effect that
    // is off or when the targets or shaders are missing. With the glow comes the vignette's darkening
    // factor (its alpha) when `withVignette`: a smooth curve, cheaper to sample than to work out per pixel.
    void quarterEffects(World& world, TargetSet& set, const ProfileSlot& fx, bool withDof, bool withBloom,
                        bool withVignette, const PostInput& in, GLuint& dofTexture, GLuint& bloomTexture) {
        dofTexture = bloomTexture = 0;
        const int w = in.width, h = in.height;
        const int qw = std::max(1, (w + 3) / 4), qh = std::max(1, (h + 3) / 4);
        Target& first = set.quarter[withDof ? 0 : 2];
        Target& second = set.quarter[withDof ? 1 : 3];
        if (!ensure(world, first, qw, qh, withDof) || !ensure(world, second, qw, qh, withDof)) return;
        const unsigned key = (withDof ? 1u : 0u) | (withBloom ? 2u : 0u);
        const unsigned blurKey = key | (withBloom && withVignette ? 4u : 0u);
        Pass* pre = quarterVariant(world, prefilterPasses, true, key);
        Pass* blur = quarterVariant(world, blurPasses, false, blurKey);
        if (!pre || !blur) return;

        float maxCoc = 1.0f;
        if (withDof) {
            const DepthOfField& dof = *fx.dof;
            const DepthOfField& d = dofDefaults;
            const float f = std::max(valueOf(dof.focalLength, d.focalLength), 1.0f) / 1000.0f;
            const float aperture = std::max(valueOf(dof.aperture, d.aperture), 0.05f);
            const float focus = std::max(valueOf(dof.focusDistance, d.focusDistance), f + 1e-4f);
            const float coeff = f * f / (aperture * (focus - f) * kFilmHeight * 2.0f);  // share of the frame height
            const int kernel = std::clamp(valueOf(dof.kernelSize, d.kernelSize), 0, 3);
            maxCoc = std::max(std::min(0.05f * static_cast<float>(h), 6.0f + 4.0f * static_cast<float>(kernel)), 1.0f);
            dofCoc = {focus, coeff * static_cast<float>(h), maxCoc};
            dofClip = {in.camera->nearClip, in.camera->farClip};
        }
        begin(*pre, first.fbo, 0, 0, qw, qh);
        bind(0, in.color, linear);
        bind(1, in.depth, nearest);
        if (withDof) {
            gl->Uniform4f(pre->u[uCoc], dofCoc.x, dofCoc.y, dofCoc.z, 0.0f);
            gl->Uniform2f(pre->u[uClip], dofClip.x, dofClip.y);
        }
        if (withBloom) {
            const Bloom& b = *fx.bloom;
            const Bloom& d = bloomDefaults;
            const float threshold = std::max(valueOf(b.threshold, d.threshold), 0.0f);
            const float knee = threshold * std::clamp(valueOf(b.softKnee, d.softKnee), 0.0f, 1.0f) + 1e-5f;
            gl->Uniform4f(pre->u[uCurve], threshold, threshold - knee, 2.0f * knee, 0.25f / knee);
        }
        draw();

        begin(*blur, second.fbo, 0, 0, qw, qh);
        bind(0, first.texture, linear);
        bind(1, withDof ? first.texture2 : first.texture, linear);
        gl->Uniform1f(blur->u[uMaxCoc], maxCoc * 0.25f);
        if (blurKey & 4u) setVignetteShape(fx, blur->u[uBlurVignette], blur->u[uBlurVignetteCenter], w, h);
        draw();
        if (withDof) dofTexture = second.texture;
        if (withBloom) bloomTexture = withDof ? second.texture2 : second.texture;
    }

    // Which of the profile's effects change the picture (all off without a profile).
    EffectSwitches switchesOf(const ProfileSlot* fx) const {
        EffectSwitches on;
        if (!fx) return on;
        on.dof = fx->dof && fx->dof->active;
        on.bloom = fx->bloom && fx->bloom->active && valueOf(fx->bloom->intensity, bloomDefaults.intensity) > 0.0f;
        on.grading = fx->grading && fx->grading->active && !gradingIsNeutral(*fx->grading);
        on.vignette = fx->vignette && fx->vignette->active && valueOf(fx->vignette->intensity, vignetteDefaults.intensity) > 0.0f;
        return on;
    }

    bool gradingIsNeutral(const ColorGrading& g) const {
        const ColorGrading& d = gradingDefaults;
        const Color filter = valueOf(g.colorFilter, d.colorFilter);
        return nearlyZero(valueOf(g.postExposure, d.postExposure)) && nearlyZero(valueOf(g.contrast, d.contrast)) &&
               nearlyZero(valueOf(g.saturation, d.saturation)) && nearlyZero(valueOf(g.hueShift, d.hueShift)) &&
               nearlyZero(valueOf(g.temperature, d.temperature)) && nearlyZero(valueOf(g.tint, d.tint)) &&
               valueOf(g.tonemapper, d.tonemapper) == 0 && nearlyZero(filter.r - 1.0f) &&
               nearlyZero(filter.g - 1.0f) && nearlyZero(filter.b - 1.0f);
    }

    // The effects pass compiled for one set of effects, or null when it does not build (reported once).
    Pass* uberVariant(World& world, unsigned bits, int tonemapper) {
        const size_t key = bits + kUberBits * static_cast<size_t>(tonemapper);
        Pass& p = uberPasses[key];
        if (p.id) return &p;
        if (uberFailed[key]) return nullptr;
        std::string defines = fmt::format("#define TONEMAP {}\n", tonemapper);
        if (bits & kUberBloom) defines += "#define BLOOM\n";
        if (bits & kUberGrade) defines += "#define GRADE\n";
        if (bits & kUberHue) defines += "#define HUE\n";
        if (bits & kUberVignette) defines += "#define VIGNETTE\n";
        if (bits & kUberVignetteMap) defines += "#define VIGNETTE_MAP\n";
        if (bits & kUberDof) defines += "#define DOF\n";
        if (bits & kUberContrast) defines += "#define CONTRAST\n";
        std::string error;
        if (!buildInto(p, "post effects", defines + postUberShader(), {"uSource", "uBloom", "uDepth", "uDof"},
                       {"uBloomTint", "uGradeMatrix", "uGrade", "uVignette", "uVignetteColor", "uVignetteCenter",
                        "uCoc", "uClip"},
                       error)) {
            uberFailed[key] = true;
            reportOnce(world, reportedUber, fmt::format("post-processing: {}; cameras are drawn without effects", error));
            return nullptr;
        }
        return &p;
    }

    // False when the effects pass could not be built (nothing drawn).
    bool uber(World& world, const ProfileSlot& fx, bool withBloom, bool withGrading, bool withVignette, GLuint source,
              GLuint bloomTexture, const PostInput& in, GLuint dofTexture, GLuint fbo, int x, int y, int w, int h) {
        const ColorGrading& gd = gradingDefaults;
        const bool hue = withGrading && !nearlyZero(valueOf(fx.grading->hueShift, gd.hueShift));
        const int tonemapper = withGrading ? std::clamp(valueOf(fx.grading->tonemapper, gd.tonemapper), 0, 2) : 0;
        const bool contrast = withGrading && !nearlyZero(valueOf(fx.grading->contrast, gd.contrast));
        // With the glow, the vignette's factor was drawn at quarter size in its alpha.
        const bool vignetteMap = withVignette && withBloom;
        const unsigned bits = (withBloom ? kUberBloom : 0u) | (withGrading ? kUberGrade : 0u) | (hue ? kUberHue : 0u) |
                              (withVignette ? kUberVignette : 0u) | (vignetteMap ? kUberVignetteMap : 0u) |
                              (dofTexture ? kUberDof : 0u) |
                              (contrast ? kUberContrast : 0u);
        Pass* found = uberVariant(world, bits, tonemapper);
        if (!found) return false;
        Pass& p = *found;
        begin(p, fbo, x, y, w, h);
        bind(0, source, nearest);
        bind(1, bloomTexture ? bloomTexture : source, linear);
        if (dofTexture) {
            bind(2, in.depth, nearest);
            bind(3, dofTexture, linear);
            gl->Uniform4f(p.u[uUberCoc], dofCoc.x, dofCoc.y, dofCoc.z, 0.0f);
            gl->Uniform2f(p.u[uUberClip], dofClip.x, dofClip.y);
        }
        if (withBloom) {
            const Bloom& d = bloomDefaults;
            // Intensity on the post stack's own scale: profiles written for it keep their look.
            const float intensity = std::exp2(std::max(valueOf(fx.bloom->intensity, d.intensity), 0.0f) / 10.0f) - 1.0f;
            const Color tint = valueOf(fx.bloom->color, d.color);
            gl->Uniform3f(p.u[uBloomTint], tint.r * intensity, tint.g * intensity, tint.b * intensity);
        }
        if (withGrading) {
            const ColorGrading& g = *fx.grading;
            const ColorGrading& d = gd;
            const glm::mat3 m = gradeMatrix(valueOf(g.postExposure, d.postExposure), valueOf(g.temperature, d.temperature),
                                            valueOf(g.tint, d.tint), valueOf(g.colorFilter, d.colorFilter));
            gl->UniformMatrix3fv(p.u[uGradeMatrix], 1, GL_FALSE, &m[0][0]);
            gl->Uniform4f(p.u[uGrade], std::max(1.0f + valueOf(g.contrast, d.contrast) / 100.0f, 0.01f),
                          std::max(1.0f + valueOf(g.saturation, d.saturation) / 100.0f, 0.0f),
                          valueOf(g.hueShift, d.hueShift) / 360.0f, static_cast<float>(tonemapper));
        }
        if (withVignette) {
            const Color c = valueOf(fx.vignette->color, vignetteDefaults.color);
            gl->Uniform3f(p.u[uVignetteColor], c.r, c.g, c.b);
            if (!vignetteMap) setVignetteShape(fx, p.u[uVignette], p.u[uVignetteCenter], w, h);
        }
        draw();
        return true;
    }

    void finish() {
        for (GLuint unit = 0; unit < 4; ++unit) gl->BindSampler(unit, 0);
        gl->ActiveTexture(GL_TEXTURE0);
        gl->BindVertexArray(0);
        gl->UseProgram(0);
    }
};

PostChain::PostChain() : impl_(std::make_unique<Impl>()) {}

PostChain::~PostChain() = default;

bool PostChain::init(GlApi& gl, std::string& error) {
    Impl& m = *impl_;
    m.release();
    m.gl = &gl;
    gl.GenVertexArrays(1, &m.vao);
    gl.GenFramebuffers(1, &m.readFbo);
    gl.GenSamplers(1, &m.linear);
    gl.GenSamplers(1, &m.nearest);
    for (GLuint s : {m.linear, m.nearest}) {
        const GLint filter = s == m.linear ? GL_LINEAR : GL_NEAREST;
        gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, filter);
        gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, filter);
        gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The depth texture may come with shadow comparison on; the chain reads plain depth.
        gl.SamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    // The rest is built when first drawn: a tier compiles only the passes its chain uses.
    const bool ok = m.build(CopyPass, "post copy", postCopyShader(), {"uSource"}, {}, error);
    m.ready = ok;
    return ok;
}

bool PostChain::copiesOnly(const Camera& camera) {
    Impl& m = *impl_;
    if (camera.antialiasingMode() != Antialiasing::None) return false;
    const EffectSwitches on = m.switchesOf(m.effectsOf(camera));
    if (on.dof || on.bloom || on.grading || on.vignette) return false;
    // The camera draws without the chain from now on: targets it no longer uses still age and go.
    ++m.frame;
    m.dropStale();
    return true;
}

void PostChain::run(World& world, const PostInput& in) {
    Impl& m = *impl_;
    if (!m.gl || in.color == 0 || in.width <= 0 || in.height <= 0) return;
    ++m.frame;
    if (!m.ready) {
        m.blit(in, in.color);
        return;
    }
    const int w = in.width, h = in.height;
    const ProfileSlot* fx = in.camera ? m.effectsOf(*in.camera) : nullptr;
    Antialiasing aa = in.camera ? in.camera->antialiasingMode() : Antialiasing::None;
    if (aa != Antialiasing::None && !m.antialiasingReady(world, aa)) aa = Antialiasing::None;

    const EffectSwitches on = m.switchesOf(fx);
    bool withDof = on.dof;
    if (withDof && in.depth == 0) {
        m.reportOnce(world, m.reportedDepth,
                     fmt::format("{}: depth of field needs the camera's depth texture; drawn without it",
                                 describe(*in.camera)));
        withDof = false;
    }
    const bool withBloom = on.bloom, withGrading = on.grading, withVignette = on.vignette;

    m.dropStale();
    const bool anyEffect = withDof || withBloom || withGrading || withVignette;
    if (!anyEffect && aa == Antialiasing::None) {
        if (Impl::scaled(in)) m.blit(in, in.color);
        else m.copy(in.color, in);
        StageClock::instance().mark("post: copy out");
        m.finish();
        return;
    }
    TargetSet& set = m.targetsFor(w, h);
    // The blurred image is blended in by the effects pass; bloom reads the sharp image.
    GLuint dofTexture = 0, bloomTexture = 0;
    if (withDof || withBloom)
        m.quarterEffects(world, set, *fx, withDof, withBloom, withVignette, in, dofTexture, bloomTexture);
    StageClock::instance().mark("post: quarter-size effects");
    const bool uber = (withBloom && bloomTexture) || withGrading || withVignette || dofTexture;
    if (aa == Antialiasing::None) {
        if (uber && !Impl::scaled(in) &&
            m.uber(world, *fx, bloomTexture != 0, withGrading, withVignette, in.color, bloomTexture, in, dofTexture,
                   in.target, in.targetX, in.targetY, w, h)) {
            StageClock::instance().mark("post: effects");
            m.finish();
            return;
        }
        GLuint out = in.color;
        if (uber && m.ensure(world, set.full[1], w, h) &&
            m.uber(world, *fx, bloomTexture != 0, withGrading, withVignette, in.color, bloomTexture, in, dofTexture,
                   set.full[1].fbo, 0, 0, w, h))
            out = set.full[1].texture;
        StageClock::instance().mark("post: effects");
        m.blit(in, out);
        StageClock::instance().mark("post: copy out");
        m.finish();
        return;
    }

    // Antialiasing passes only touch the pixels along edges, so they write over the finished image in
    // place and read a copy of it. The copy is a blit: a plain memory copy on a software rasteriser,
    // cheaper than a second output of the effects pass or a shader pass.
    if (!m.ensure(world, set.full[1], w, h) || !m.ensureView(world, set.full[0], set.full[1].texture, w, h)) {
        m.blit(in, in.color);
        StageClock::instance().mark("post: copy out");
        m.finish();
        return;
    }
    GLuint copy = 0;
    if (uber && m.ensure(world, set.full[4], w, h) &&
        m.uber(world, *fx, bloomTexture != 0, withGrading, withVignette, in.color, bloomTexture, in, dofTexture,
               set.full[1].fbo, 0, 0, w, h)) {
        m.copyInto(set.full[1].texture, set.full[4].fbo, w, h);
        copy = set.full[4].texture;
    } else {
        // Without effects the camera's own image is the copy.
        m.copyInto(in.color, set.full[1].fbo, w, h);
        copy = in.color;
    }
    StageClock::instance().mark("post: effects");
    if (aa == Antialiasing::FastApproximate) {
        m.begin(m.passes[FxaaPass], set.full[0].fbo, 0, 0, w, h);
        m.bind(0, copy, m.linear);
        m.draw();
    } else if (m.ensure(world, set.full[2], w, h) && m.ensure(world, set.full[3], w, h) && m.ensureEdgeMask(world, set)) {
        // The edge pass writes depth (the triangle's 0.5 over the cleared 1) at the pixels an edge
        // touches; the later passes draw at 0.5 with GEQUAL, so only there.
        m.begin(m.passes[SmaaEdgePass], set.full[2].fbo, 0, 0, w, h);
        m.gl->DepthMask(GL_TRUE);
        m.gl->ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        m.gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m.gl->Enable(GL_DEPTH_TEST);
        m.gl->DepthFunc(GL_ALWAYS);
        m.bind(0, copy, m.nearest);
        m.draw();
        StageClock::instance().mark("post: smaa edges");
        m.begin(m.passes[SmaaWeightPass], set.full[3].fbo, 0, 0, w, h);
        m.clear();
        m.gl->Enable(GL_DEPTH_TEST);
        m.gl->DepthFunc(GL_GEQUAL);
        m.gl->DepthMask(GL_FALSE);
        m.bind(0, set.full[2].texture, m.nearest);
        m.draw();
        StageClock::instance().mark("post: smaa weights");
        m.begin(m.passes[SmaaBlendPass], set.full[0].fbo, 0, 0, w, h);
        m.gl->Enable(GL_DEPTH_TEST);
        m.bind(0, copy, m.nearest);
        m.bind(1, set.full[3].texture, m.nearest);
        m.draw();
        m.gl->Disable(GL_DEPTH_TEST);
        m.gl->DepthFunc(GL_LESS);
        m.gl->DepthMask(GL_TRUE);
    }
    StageClock::instance().mark("post: antialiasing");
    m.blit(in, set.full[1].texture);
    StageClock::instance().mark("post: copy out");
    m.finish();
}

} // namespace fl
