/*
 * Holds the GLSL sources the scene is drawn with and turns them into GL programs on demand.
 * prepare() is the way in: the first call for a set compiles the shared halo program and then
 * either the lit variants with the depth program or the flat pair, and remembers the outcome for
 * later calls. Variants come from one source text per stage, with preprocessor defines put in
 * front. Each build also looks up the uniform locations, which the header's accessors hand out
 * with the program; the sampler units are set once here, other uniforms are left to the drawing
 * code. The GL context has to be current from the first prepare() to the destructor.
 */
#include "platform/sdl/SceneShaders.h"

namespace fl {

namespace {

// vShadow is used as it stands for the shadow lookup: x and y as texture coordinates and z as the
// depth to compare, each inside the map between 0 and 1. So uShadowMatrix must already bring clip
// space's -1..1 to 0..1, and it must be affine, as the w it yields is dropped without a divide.
// The normal goes out at whatever length the matrix gives it; the fragment stage normalises it
// after interpolation.
const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
uniform vec2 uTiling;  // the material's texture repeats per unit of u and v
// The lamp pass shades surfaces again at the depth the first pass wrote: same positions in every program.
invariant gl_Position;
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
    vUv = aUv * uTiling;
#ifdef SHADOWS
    vShadow = (uShadowMatrix * world).xyz;
#endif
    gl_Position = uViewProjection * world;
}
)";

// Normalised Blinn-Phong with metallic/smoothness: metals tint their highlight and lose their diffuse
// part; a two-colour hemisphere stands in for the room's light so metals never go black. LAMPS adds the
// point and spot lights: a separate program, because on software GL the loop costs even when empty.
const char* const kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
out vec4 fragColor;
uniform vec3 uEye;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec4 uSurface;  // metallic, smoothness, highlight exponent (times log2 e), highlight scale
uniform sampler2D uAlbedo;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
#ifdef LAMPS
uniform int uPointCount;
uniform vec4 uPointPosition[MAX_POINTS];
uniform vec3 uPointColor[MAX_POINTS];
uniform int uSpotCount;
uniform vec4 uSpotPosition[MAX_SPOTS];
uniform vec3 uSpotColor[MAX_SPOTS];
uniform vec4 uSpotDirection[MAX_SPOTS];
#endif
#ifdef SHADOWS
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
uniform float uReceiveShadows;
// One filtered lookup: the comparison sampler blends the four nearest texels' results (2x2 PCF). The
// map has about a texel per pixel, so the edge is a pixel soft; three more taps for a wider filter
// cost a third of the whole shading on a software rasteriser.
float sunShadow() {
    if (vShadow.x <= 0.0 || vShadow.x >= 1.0 || vShadow.y <= 0.0 || vShadow.y >= 1.0 || vShadow.z >= 1.0)
        return 1.0;
    return texture(uShadowMap, vShadow);
}
#endif

// c^2.2 and c^(1/2.2) from products and square roots, within 2/255 of the exact curves: on software
// GL each pow costs as much as the rest of the lighting.
vec3 decodeGamma(vec3 c) { return c * c * (0.7 + 0.3 * c); }
vec3 encodeGamma(vec3 c) {
    vec3 root = sqrt(c);
    return root + 0.125 * (sqrt(root) - root);
}

vec3 diffuseColor;
vec3 specularColor;

vec3 lightUp(vec3 n, vec3 v, vec3 l, vec3 radiance) {
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    // x^p as e^(p (x - 1)): the same lobe near the highlight, one exp2 instead of pow's log2 and exp2.
    float spec = exp2(uSurface.z * (max(dot(n, h), 0.0) - 1.0)) * uSurface.w;
    return radiance * ndl * (diffuseColor + specularColor * spec);
}

#ifdef LAMPS
float reach(vec3 toLight, float inverseRangeSquared) {
    float x = dot(toLight, toLight) * inverseRangeSquared;
    float fade = clamp(1.0 - x * x, 0.0, 1.0);
    return fade * fade / (1.0 + 25.0 * x);
}
#endif

void main() {
    vec4 texel = texture(uAlbedo, vUv);
    vec3 albedo = uColor.rgb * decodeGamma(texel.rgb);
    float alpha = uColor.a * texel.a;
    float metallic = uSurface.x;
    float smoothness = uSurface.y;
    diffuseColor = albedo * (1.0 - metallic);
    specularColor = mix(vec3(0.04), albedo, metallic);
    float sun = 1.0;
#ifdef SHADOWS
    if (uReceiveShadows > 0.5) sun = sunShadow();
#endif
    vec3 n = normalize(vNormal);
    vec3 v = normalize(uEye - vWorld);
    if (dot(n, v) < 0.0) n = -n;
    vec3 r = reflect(-v, n);
    vec3 colour = diffuseColor * mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5)
                + specularColor * mix(uAmbientGround, uAmbientSky, r.y * 0.5 + 0.5) * (0.3 + 0.7 * smoothness);
    colour += lightUp(n, v, uSunDirection, uSunColor * sun);
#ifdef LAMPS
    for (int i = 0; i < uPointCount; ++i) {
        vec3 toLight = uPointPosition[i].xyz - vWorld;
        float a = reach(toLight, uPointPosition[i].w);
        colour += lightUp(n, v, normalize(toLight), uPointColor[i] * a);
    }
    for (int i = 0; i < uSpotCount; ++i) {
        vec3 toLight = uSpotPosition[i].xyz - vWorld;
        vec3 l = normalize(toLight);
        float cosOuter = uSpotDirection[i].w;
        float cone = smoothstep(cosOuter, mix(cosOuter, 1.0, 0.25), dot(-l, uSpotDirection[i].xyz));
        colour += lightUp(n, v, l, uSpotColor[i] * (reach(toLight, uSpotPosition[i].w) * cone));
    }
#endif
    colour += uEmission;
    fragColor = vec4(encodeGamma(clamp(colour, 0.0, 1.0)), alpha);

}
)";

// The cheapest shading: the sun and the sky light per vertex (exact on flat faces but for the highlight),
// folded with the material's constants into one factor and one term for the texel, so a pixel costs a
// texture lookup and a multiply-add; a material without a texture costs nothing per pixel but the
// interpolated colour. No shadow, no lamps.
const char* const kFlatVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
uniform vec2 uTiling;
uniform vec3 uEye;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec4 uSurface;  // metallic, smoothness, highlight exponent (times log2 e), highlight scale
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
#ifdef TEXTURED
out vec2 vUv;
out vec3 vScale;   // the light the texel's linear colour is multiplied by
out vec3 vOffset;  // and the light added after
#else
out vec4 vColour;  // the finished colour, gamma encoded
#endif
vec3 encodeGamma(vec3 c) {
    vec3 root = sqrt(c);
    return root + 0.125 * (sqrt(root) - root);
}
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vec3 n = normalize(uNormalMatrix * aNormal);
    vec3 v = normalize(uEye - world.xyz);
    vec3 r = reflect(-v, n);
    float metallic = uSurface.x;
    float smoothness = uSurface.y;
    float ndl = max(dot(n, uSunDirection), 0.0);
    vec3 h = normalize(uSunDirection + v);
    float spec = ndl * exp2(uSurface.z * (max(dot(n, h), 0.0) - 1.0)) * uSurface.w;
    vec3 diffuseLight = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5) + uSunColor * ndl;
    vec3 specularLight = mix(uAmbientGround, uAmbientSky, r.y * 0.5 + 0.5) * (0.3 + 0.7 * smoothness) + uSunColor * spec;
    // albedo (1 - metallic) diffuse + mix(0.04, albedo, metallic) specular, split by what the albedo scales.
    vec3 scale = uColor.rgb * mix(diffuseLight, specularLight, metallic);
    vec3 offset = 0.04 * (1.0 - metallic) * specularLight + uEmission;
#ifdef TEXTURED
    vUv = aUv * uTiling;
    vScale = scale;
    vOffset = offset;
#else
    vColour = vec4(encodeGamma(clamp(scale + offset, 0.0, 1.0)), uColor.a);
#endif
    gl_Position = uViewProjection * world;
}
)";

// The textured variant blends vScale and vOffset across the face in linear light and encodes last;
// the untextured one gets a colour the vertex stage has already encoded. The gamma helpers must
// stay equal to those of the lit programs, or a material would change tone between graphics tiers.
// For example decodeGamma(0.5) is 0.25 * 0.85 = 0.2125, and encodeGamma(0.25) is 0.5 + 0.125 *
// (0.707 - 0.5), about 0.526. The clamp comes before encoding because light can sum to more than
// 1.
const char* const kFlatFragment = R"(
out vec4 fragColor;
#ifdef TEXTURED
in vec2 vUv;
in vec3 vScale;
in vec3 vOffset;
uniform sampler2D uAlbedo;
uniform vec4 uColor;
vec3 decodeGamma(vec3 c) { return c * c * (0.7 + 0.3 * c); }
vec3 encodeGamma(vec3 c) {
    vec3 root = sqrt(c);
    return root + 0.125 * (sqrt(root) - root);
}
void main() {
    vec4 texel = texture(uAlbedo, vUv);
    vec3 colour = decodeGamma(texel.rgb) * vScale + vOffset;
    fragColor = vec4(encodeGamma(clamp(colour, 0.0, 1.0)), uColor.a * texel.a);
}
#else
in vec4 vColour;
void main() { fragColor = vColour; }
#endif
)";

// Reads the position alone, at the same attribute location as the lit programs, so the same vertex
// setup serves both. The caller multiplies the matrices beforehand, which leaves one transform per
// vertex.
const char* const kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModelViewProjection;
void main() { gl_Position = uModelViewProjection * vec4(aPosition, 1.0); }
)";

// Writes no colour: the rasteriser stores the depth by itself. The empty main stays because OpenGL
// ES does not link a program without a fragment stage.
const char* const kDepthFragment = R"(
void main() {}
)";

// Needs no vertex buffer: gl_VertexID picks the corner, so a draw must cover vertices 0 to 3, and
// their order makes a quad as a triangle strip. The corner offset is added in view space, which
// keeps the quad facing the camera. uSize is the full width: with 0.2, a centre 2 units straight
// ahead moves to 1.9 and the quad reaches 0.1 to each side.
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

// The distance is 0 in the middle, 1 where the circle touches the quad's sides and about 1.41 in
// the corners, so the clamp turns everything outside the circle black, which adds nothing under
// additive blending. Cubing gathers the glow in the centre: halfway out it is 0.5 cubed, 0.125,
// which a colour of 1 encodes to about 0.39.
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

// Program 0 marks one that was never built or failed, so a set that was not prepared, or stopped
// halfway, is cleaned up correctly too. The GL context must still be current, and gl_ is only a
// reference, so its owner has to outlive this object.
SceneShaders::~SceneShaders() {
    for (const Lit& lit : lit_)
        if (lit.program) gl_.DeleteProgram(lit.program);
    for (const Lit& lit : flat_)
        if (lit.program) gl_.DeleteProgram(lit.program);
    for (GLuint program : {depth_.program, halo_.program})
        if (program) gl_.DeleteProgram(program);
}

bool SceneShaders::buildLit(Lit& lit, bool shadowed, bool lamps, std::string& error) {
    // Both stages get the same defines, otherwise vShadow would exist on one side only and the
    // link would fail. The array sizes come from the C++ limits, so shader and caller cannot drift
    // apart. Shadowed without lamps gives SHADOWS 1, MAX_POINTS 16 and MAX_SPOTS 4; the light
    // counts uploaded later must stay within those sizes.
    const std::string define = std::string(shadowed ? "#define SHADOWS 1\n" : "") + (lamps ? "#define LAMPS 1\n" : "") +
                               "#define MAX_POINTS " + std::to_string(kMaxPointLights) + "\n#define MAX_SPOTS " +
                               std::to_string(kMaxSpotLights) + "\n";
    const std::string label = std::string("scene lit") + (shadowed ? " shadowed" : "") + (lamps ? " with lamps" : "");
    lit.program = gl_.buildProgram(label.c_str(), define + kLitVertex, define + kLitFragment, error);
    if (!lit.program) return false;
    lit.lamps = lamps;
    findUniforms(lit);
    return true;
}

// Fills the same Lit record as the lit variants, so drawing code can treat both alike. Here lamps
// stays false and the shadow and lamp locations come back as -1.
bool SceneShaders::buildFlat(Lit& lit, bool textured, std::string& error) {
    const std::string define = textured ? "#define TEXTURED 1\n" : "";
    lit.program = gl_.buildProgram(textured ? "scene flat textured" : "scene flat", define + kFlatVertex,
                                   define + kFlatFragment, error);
    if (!lit.program) return false;
    findUniforms(lit);
    return true;
}

// One lookup list serves every lit and flat variant. A name the program lacks gives -1, and GL
// silently ignores uploads to -1, so callers may set a uniform without asking which variant is
// bound. For the light arrays the bare name finds element 0, from which a single call can upload
// several elements.
void SceneShaders::findUniforms(Lit& lit) {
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
    lit.tiling = at("uTiling");
    lit.receiveShadows = at("uReceiveShadows");
    lit.albedo = at("uAlbedo");
    lit.shadowMap = at("uShadowMap");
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
    // Uniform1i acts on the program in use, so it has to be bound first. The units stay with the
    // program afterwards and need no setting per draw. Left at their default, both samplers would
    // point to unit 0, and GL refuses to draw when two sampler types share a unit.
    gl_.UseProgram(p);
    if (lit.albedo >= 0) gl_.Uniform1i(lit.albedo, kAlbedoUnit);
    if (lit.shadowMap >= 0) gl_.Uniform1i(lit.shadowMap, kShadowUnit);
    // Leaves no program bound. As sets are compiled on demand, possibly in the middle of a frame,
    // a caller must bind its own program again after prepare().
    gl_.UseProgram(0);
}

// Each set moves once from Unbuilt to Built or Failed and stays there, so a broken shader costs
// its compile time once instead of every frame. The error text is kept with the set and copied out
// on each later call; `error` is left untouched on success.
bool SceneShaders::prepare(bool cheap, std::string& error) {
    Set& set = sets_[cheap ? 1 : 0];
    if (set.state == Set::Unbuilt) {
        // The halo goes first and a failure there skips the rest of the set. Its program then
        // stays 0, so the other set tries it again on its own first call.
        const bool built = buildHalo(set.error) && (cheap ? buildCheap(set.error) : buildFull(set.error));
        set.state = built ? Set::Built : Set::Failed;
    }
    if (set.state == Set::Failed) error = set.error;
    return set.state == Set::Built;
}

bool SceneShaders::buildFull(std::string& error) {
    // The index is the one lit() computes: bit 1 for shadows, bit 0 for lamps, so i = 2 is
    // shadowed without lamps. Both places must change together. The first failure ends the loop,
    // and programs built before it stay until the destructor.
    for (int i = 0; i < 4; ++i)
        if (!lit_[i].program && !buildLit(lit_[i], (i & 2) != 0, (i & 1) != 0, error)) return false;
    if (depth_.program) return true;
    depth_.program = gl_.buildProgram("scene shadow depth", kDepthVertex, kDepthFragment, error);
    if (!depth_.program) return false;
    depth_.modelViewProjection = gl_.GetUniformLocation(depth_.program, "uModelViewProjection");
    return true;
}

// Index 1 is the textured variant, matching flat().
bool SceneShaders::buildCheap(std::string& error) {
    for (int i = 0; i < 2; ++i)
        if (!flat_[i].program && !buildFlat(flat_[i], i == 1, error)) return false;
    return true;
}

// Both sets call this; whichever is prepared second finds the program already there and shares it.
bool SceneShaders::buildHalo(std::string& error) {
    if (halo_.program) return true;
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
