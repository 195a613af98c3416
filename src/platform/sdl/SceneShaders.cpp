#include "platform/sdl/SceneShaders.h"
#include <cstdlib>

namespace fl {

namespace {

const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
#ifdef SHADOWS
uniform mat4 uShadowMatrix;
out vec3 vShadow;
#endif
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv;
#ifdef SHADOWS
    vShadow = (uShadowMatrix * world).xyz;
#endif
    gl_Position = uViewProjection * world;
}
)";

// Normalised Blinn-Phong with metallic/smoothness: metals tint their highlight and lose their diffuse
// part; a two-colour hemisphere stands in for the room's light so metals never go black.
const char* const kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
out vec4 fragColor;
uniform vec3 uEye;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec3 uSurface;
uniform sampler2D uAlbedo;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform int uPointCount;
uniform vec4 uPointPosition[16];
uniform vec3 uPointColor[16];
uniform int uSpotCount;
uniform vec4 uSpotPosition[4];
uniform vec3 uSpotColor[4];
uniform vec4 uSpotDirection[4];
#ifdef SHADOWS
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
float sunShadow() {
    if (vShadow.x <= 0.0 || vShadow.x >= 1.0 || vShadow.y <= 0.0 || vShadow.y >= 1.0 || vShadow.z >= 1.0)
        return 1.0;
#ifdef ONETAP
    return texture(uShadowMap, vShadow);
#endif
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            lit += texture(uShadowMap, vec3(vShadow.xy + vec2(float(x), float(y)) * uShadowTexel, vShadow.z));
    return lit / 9.0;
}
#endif

vec3 diffuseColor;
vec3 specularColor;
float specularPower;
float specularScale;

vec3 lightUp(vec3 n, vec3 v, vec3 l, vec3 radiance) {
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
#ifdef NOSPEC
    float spec = 0.0;
#else
    float spec = pow(max(dot(n, h), 0.0), specularPower) * specularScale;
#endif
    return radiance * ndl * (diffuseColor + specularColor * spec);
}

float reach(vec3 toLight, float inverseRangeSquared) {
    float x = dot(toLight, toLight) * inverseRangeSquared;
    float fade = clamp(1.0 - x * x, 0.0, 1.0);
    return fade * fade / (1.0 + 25.0 * x);
}

void main() {
#ifdef FLAT
    fragColor = vec4(uColor.rgb, 1.0); return;
#endif
#ifdef NOTEX
    vec4 texel = vec4(1.0);
#else
    vec4 texel = texture(uAlbedo, vUv);
#endif
    #ifdef NOTEXPOW
    vec3 albedo = uColor.rgb * texel.rgb*texel.rgb;
#else
    vec3 albedo = uColor.rgb * pow(texel.rgb, vec3(2.2));
#endif
    float alpha = uColor.a * texel.a;
    float metallic = uSurface.x;
    float smoothness = uSurface.y;
    diffuseColor = albedo * (1.0 - metallic);
    specularColor = mix(vec3(0.04), albedo, metallic);
    specularPower = exp2(1.0 + 10.0 * smoothness);
    specularScale = (specularPower + 8.0) * 0.125;

    vec3 n = normalize(vNormal);
    vec3 v = normalize(uEye - vWorld);
    if (dot(n, v) < 0.0) n = -n;
    vec3 r = reflect(-v, n);
    vec3 colour = diffuseColor * mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5)
                + specularColor * mix(uAmbientGround, uAmbientSky, r.y * 0.5 + 0.5) * (0.3 + 0.7 * smoothness);

    float sun = 1.0;
#ifdef SHADOWS
    if (uSurface.z > 0.5) sun = sunShadow();
#endif
    colour += lightUp(n, v, uSunDirection, uSunColor * sun);
#ifndef NOPOINTS
    for (int i = 0; i < uPointCount; ++i) {
        vec3 toLight = uPointPosition[i].xyz - vWorld;
        float a = reach(toLight, uPointPosition[i].w);
        if (a > 0.0) colour += lightUp(n, v, normalize(toLight), uPointColor[i] * a);
    }
    for (int i = 0; i < uSpotCount; ++i) {
        vec3 toLight = uSpotPosition[i].xyz - vWorld;
        vec3 l = normalize(toLight);
        float cosOuter = uSpotDirection[i].w;
        float cone = smoothstep(cosOuter, mix(cosOuter, 1.0, 0.25), dot(-l, uSpotDirection[i].xyz));
        float a = reach(toLight, uSpotPosition[i].w) * cone;
        if (a > 0.0) colour += lightUp(n, v, l, uSpotColor[i] * a);
    }
#endif
    colour += uEmission;
    #ifdef NOOUTPOW
    fragColor = vec4(sqrt(clamp(colour, 0.0, 1.0)), alpha);
#else
    fragColor = vec4(pow(clamp(colour, 0.0, 1.0), vec3(1.0 / 2.2)), alpha);
#endif
}
)";

const char* const kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModelViewProjection;
void main() { gl_Position = uModelViewProjection * vec4(aPosition, 1.0); }
)";

const char* const kDepthFragment = R"(
void main() {}
)";

const char* const kHaloVertex = R"(
const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
uniform mat4 uView;
uniform mat4 uProjection;
uniform vec3 uCenter;
uniform float uSize;
out vec2 vCorner;
void main() {
    vCorner = corners[gl_VertexID];
    vec4 center = uView * vec4(uCenter, 1.0);
    // Pulled a little towards the eye so the glow is not cut by the LED's own surface.
    center.xyz += normalize(-center.xyz) * uSize * 0.5;
    gl_Position = uProjection * (center + vec4(vCorner * uSize * 0.5, 0.0, 0.0));
}
)";

const char* const kHaloFragment = R"(
in vec2 vCorner;
uniform vec3 uColor;
out vec4 fragColor;
void main() {
    float d = length(vCorner);
    float glow = clamp(1.0 - d, 0.0, 1.0);
    glow = glow * glow * glow;
    fragColor = vec4(pow(clamp(uColor * glow, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
}
)";

} // namespace

SceneShaders::~SceneShaders() {
    for (GLuint program : {litPlain_.program, litShadowed_.program, depth_.program, halo_.program})
        if (program) gl_.DeleteProgram(program);
}

bool SceneShaders::buildLit(Lit& lit, bool shadowed, std::string& error) {
    const std::string define = std::string(getenv("FLX") ? getenv("FLX") : "") + (shadowed ? "#define SHADOWS 1\n" : "");
    lit.program = gl_.buildProgram(shadowed ? "scene lit shadowed" : "scene lit", define + kLitVertex,
                                   define + kLitFragment, error);
    if (!lit.program) return false;
    const GLuint p = lit.program;
    auto at = [&](const char* name) { return gl_.GetUniformLocation(p, name); };
    lit.model = at("uModel");
    lit.normalMatrix = at("uNormalMatrix");
    lit.viewProjection = at("uViewProjection");
    lit.shadowMatrix = at("uShadowMatrix");
    lit.eye = at("uEye");
    lit.color = at("uColor");
    lit.emission = at("uEmission");
    lit.surface = at("uSurface");
    lit.albedo = at("uAlbedo");
    lit.shadowMap = at("uShadowMap");
    lit.shadowTexel = at("uShadowTexel");
    lit.ambientSky = at("uAmbientSky");
    lit.ambientGround = at("uAmbientGround");
    lit.sunDirection = at("uSunDirection");
    lit.sunColor = at("uSunColor");
    lit.pointCount = at("uPointCount");
    lit.pointPosition = at("uPointPosition");
    lit.pointColor = at("uPointColor");
    lit.spotCount = at("uSpotCount");
    lit.spotPosition = at("uSpotPosition");
    lit.spotColor = at("uSpotColor");
    lit.spotDirection = at("uSpotDirection");
    gl_.UseProgram(p);
    gl_.Uniform1i(lit.albedo, kAlbedoUnit);
    if (lit.shadowMap >= 0) gl_.Uniform1i(lit.shadowMap, kShadowUnit);
    gl_.UseProgram(0);
    return true;
}

bool SceneShaders::build(std::string& error) {
    if (!buildLit(litPlain_, false, error) || !buildLit(litShadowed_, true, error)) return false;
    depth_.program = gl_.buildProgram("scene shadow depth", kDepthVertex, kDepthFragment, error);
    if (!depth_.program) return false;
    depth_.modelViewProjection = gl_.GetUniformLocation(depth_.program, "uModelViewProjection");
    halo_.program = gl_.buildProgram("light halo", kHaloVertex, kHaloFragment, error);
    if (!halo_.program) return false;
    halo_.view = gl_.GetUniformLocation(halo_.program, "uView");
    halo_.projection = gl_.GetUniformLocation(halo_.program, "uProjection");
    halo_.center = gl_.GetUniformLocation(halo_.program, "uCenter");
    halo_.size = gl_.GetUniformLocation(halo_.program, "uSize");
    halo_.color = gl_.GetUniformLocation(halo_.program, "uColor");
    return true;
}

} // namespace fl
