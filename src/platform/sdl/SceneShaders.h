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

    // Compiles every program; false with `error` naming the one that failed.
    bool build(std::string& error);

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
    GlApi& gl_;
    Lit lit_[4];
    Lit flat_[2];
    Depth depth_;
    Halo halo_;
};

} // namespace fl
