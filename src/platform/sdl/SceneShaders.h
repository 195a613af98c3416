#pragma once
// The scene's shader programs and their uniform slots: forward-lit surfaces (with or without the
// directional light's shadow map, with or without point and spot lights), depth only for the shadow
// pass, and additive glow sprites for light halos. Internal to platform/sdl.

#include <string>

#include "platform/sdl/GlApi.h"

namespace fl {

class SceneShaders {
public:
    // Most lights one draw takes into account; the nearest and brightest win when more reach it.
    static constexpr int kMaxPointLights = 16;
    static constexpr int kMaxSpotLights = 4;
    // Texture units of the lit programs.
    static constexpr int kAlbedoUnit = 0, kShadowUnit = 1;

    // Uniform locations of one lit program (-1 when the compiler dropped one).
    struct Lit {
        GLuint program = 0;
        bool lamps = false;  // takes point and spot lights
        GLint model = -1, normalMatrix = -1, viewProjection = -1, shadowMatrix = -1, eye = -1;
        GLint color = -1, emission = -1, surface = -1, tiling = -1, receiveShadows = -1;
        GLint albedo = -1, shadowMap = -1;
        GLint ambientSky = -1, ambientGround = -1;
        GLint sunDirection = -1, sunColor = -1;
        GLint pointCount = -1, pointPosition = -1, pointColor = -1;
        GLint spotCount = -1, spotPosition = -1, spotColor = -1, spotDirection = -1;
    };
    struct Depth {
        GLuint program = 0;
        GLint modelViewProjection = -1;
    };
    struct Halo {
        GLuint program = 0;
        GLint view = -1, projection = -1, center = -1, size = -1, color = -1;
    };

    explicit SceneShaders(GlApi& gl) : gl_(gl) {}
    ~SceneShaders();
    SceneShaders(const SceneShaders&) = delete;
    SceneShaders& operator=(const SceneShaders&) = delete;

    // Compiles, unless done before, the programs a camera draws with: the cheap pair (`cheap`), or the
    // four lit programs and the shadow pass's depth program; the halo program with either. On a software
    // rasteriser each program costs start time, so only the graphics tier in use pays. False with `error`
    // naming the program that failed, then and on every later call for that set.
    bool prepare(bool cheap, std::string& error);
    // The sets compiled so far.
    bool prepared(bool cheap) const { return sets_[cheap ? 1 : 0].state == Set::Built; }

    // The programs below are those of a prepared set.
    // The lit program with the shadow lookup (`shadowed`) or without; with point and spot lights (`lamps`)
    // or with the sun and ambient light only.
    const Lit& lit(bool shadowed, bool lamps) const { return lit_[(shadowed ? 2 : 0) + (lamps ? 1 : 0)]; }
    // The cheap path: the sun and ambient light per vertex, no shadow, no lamps; `textured` samples the
    // material's texture, otherwise the colour is the vertices' alone.
    const Lit& flat(bool textured) const { return flat_[textured ? 1 : 0]; }
    // Depth only, for the shadow pass.
    const Depth& depth() const { return depth_; }
    // A camera-facing additive glow quad around a light.
    const Halo& halo() const { return halo_; }

private:
    bool buildLit(Lit& lit, bool shadowed, bool lamps, std::string& error);
    bool buildFlat(Lit& lit, bool textured, std::string& error);
    void findUniforms(Lit& lit);
    bool buildFull(std::string& error);
    bool buildCheap(std::string& error);
    bool buildHalo(std::string& error);
    struct Set {
        enum State { Unbuilt, Built, Failed } state = Unbuilt;
        std::string error;
    };
    GlApi& gl_;
    Set sets_[2];  // the lit programs and the cheap ones
    Lit lit_[4];
    Lit flat_[2];
    Depth depth_;
    Halo halo_;
};

} // namespace fl
