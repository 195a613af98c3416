/*
 * Holds the GLSL source of the post-processing passes as strings, with no version line in them.
 * The fragment bodies use the output, viewport uniforms and helpers of the common chunk, so that
 * chunk has to precede them when a shader is compiled, along with the defines that switch effects
 * in. Depth of field and bloom share two quarter-size passes, a prefilter and then a blur, whose
 * results the full-size composite mixes into the sharp image before grading and vignette.
 * Antialiasing works on that finished image, either in one pass or in three that run as edges,
 * weights, blend.
 */
#include "platform/sdl/PostShaders.h"

#include <string>

namespace fl {

// Places the vertices from gl_VertexID alone, so the draw needs no vertex buffer, just three
// vertices starting at index 0. A single oversized triangle also has no inner diagonal along which
// two triangles would shade the same blocks of pixels twice.
const char* postVertexShader() {
    // For ids 0, 1 and 2 the bit tricks give the corners (0,0), (2,0) and (0,2), which the
    // doubling and shift turn into clip space. The z of 0 is the same for each pass drawn with
    // this shader, so the depth that the edge pass leaves behind can be compared with that of the
    // weight and blend passes. Changing z in one of them would break that test.
    return R"glsl(
void main() {
    // (-1,-1), (3,-1), (-1,3): one triangle covering the viewport.
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";
}

// uOrigin and uSize must equal the viewport of the draw, or the helpers address the wrong texel.
// With the origin at (100, 50) the first fragment has gl_FragCoord (100.5, 50.5): pixelPos gives
// (0.5, 0.5), texelPos truncates that to (0, 0), and screenUv lands on the centre of the first
// texel rather than its corner. clampTexel repeats the border texels, because texelFetch ignores
// the wrap mode and does not clamp coordinates itself. lumaOf has weights that sum to 1, so its
// result stays in the range of the colour it is given.
const char* postCommonShader() {
    // Fragments find their own texel from gl_FragCoord, so a pass can write into any rect of any target.
    return R"glsl(
uniform vec2 uOrigin;  // viewport origin in the framebuffer, pixels
uniform vec2 uSize;    // viewport size, pixels
layout(location = 0) out vec4 fragColor;

vec2 pixelPos() { return gl_FragCoord.xy - uOrigin; }
vec2 screenUv() { return pixelPos() / uSize; }
ivec2 texelPos() { return ivec2(pixelPos()); }
ivec2 clampTexel(ivec2 p, ivec2 size) { return clamp(p, ivec2(0), size - 1); }
float lumaOf(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
)glsl";
}

// Copies one texel to one pixel, alpha included. Since the texel index is simply the pixel's
// offset in the viewport, this pass cannot scale: the viewport must be no larger than the source.
const char* postCopyShader() {
    // texelFetch bypasses filtering, so the copy is exact whatever filter the texture has set.
    return R"glsl(
uniform sampler2D uSource;
void main() { fragColor = texelFetch(uSource, texelPos(), 0); }
)glsl";
}

// ---------------------------------------------------------------- depth of field

namespace {

// Shared by the prefilter and the composite: both turn depth into a signed blur radius.
constexpr const char* kDofCoc = R"glsl(
uniform vec4 uCoc;   // focus distance (metres), blur pixels per unit of (1 - focus / distance), largest radius (pixels), 0
uniform vec2 uClip;  // near and far clip, metres

float linearDepth(float d) {
    float z = d * 2.0 - 1.0;
    return 2.0 * uClip.x * uClip.y / (uClip.y + uClip.x - z * (uClip.y - uClip.x));
}
// Negative in front of the focus plane, full-size pixels.
float cocPixels(float d) {
    float dist = max(linearDepth(d), 1e-4);
    return clamp((1.0 - uCoc.x / dist) * uCoc.y, -uCoc.z, uCoc.z);
}
)glsl";

} // namespace

// ---------------------------------------------------------------- depth of field and bloom at quarter size

namespace {

// 1 in the middle, falling towards the vignette's colour at the rim; compiled in by VIGNETTE.
constexpr const char* kVignetteFactor = R"glsl(
#ifdef VIGNETTE
float vignetteFactor(vec2 uv) {
    vec2 d = abs(uv - uVignetteCenter.xy) * uVignette.x;
    d.x *= mix(1.0, uVignetteCenter.z, uVignette.w);
    d = pow(clamp(d, 0.0, 1.0), vec2(uVignette.z));
    return pow(clamp(1.0 - dot(d, d), 0.0, 1.0), uVignette.y);
}
#endif
)glsl";

// The 19 taps of the blurs: the centre and two rings (6 and 12), unit radius; a table, because each
// sin and cos is paid per tap and pixel on a software rasteriser.
constexpr const char* kDiskTaps = R"glsl(
const vec2 kDisk[19] = vec2[19](
    vec2(0.0, 0.0),
    vec2(0.5, 0.0), vec2(0.25, 0.4330127), vec2(-0.25, 0.4330127), vec2(-0.5, 0.0), vec2(-0.25, -0.4330127),
    vec2(0.25, -0.4330127),
    vec2(0.9659258, 0.2588190), vec2(0.7071068, 0.7071068), vec2(0.2588190, 0.9659258), vec2(-0.2588190, 0.9659258),
    vec2(-0.7071068, 0.7071068), vec2(-0.9659258, 0.2588190), vec2(-0.9659258, -0.2588190),
    vec2(-0.7071068, -0.7071068), vec2(-0.2588190, -0.9659258), vec2(0.2588190, -0.9659258),
    vec2(0.7071068, -0.7071068), vec2(0.9659258, -0.2588190));
)glsl";

} // namespace

std::string effectsPrefilterShader() {
    // The DOF conditional opened here is closed inside the next literal, so the pieces must stay
    // in this order. The signed radius is stored around 0.5, which means in focus. With focus at 5
    // m, 10 pixels per unit and a limit of 8, a depth of 10 m gives +5 and is stored as 0.8125,
    // while 2.5 m gives -10, is clamped to -8 and is stored as 0. If both fall under one texel, -8
    // wins. uCoc.z divides here and must not be 0. The four colour taps sit between texels, so
    // uSource needs linear filtering.
    return std::string("#ifdef DOF\n") + kDofCoc + R"glsl(
uniform sampler2D uDepth;
#endif
uniform sampler2D uSource;
uniform vec4 uCurve;  // bloom: threshold, threshold - knee, 2 * knee, 0.25 / knee
#ifdef DOF
layout(location = 1) out vec4 brightOut;
#else
#define brightOut fragColor
#endif
vec3 bright(vec3 c) {
    float br = max(c.r, max(c.g, c.b));
    float soft = clamp(br - uCurve.y, 0.0, uCurve.z);
    soft = uCurve.w * soft * soft;
    return c * (max(soft, br - uCurve.x) / max(br, 1e-4));
}
void main() {
    // Quarter size: four bilinear taps, each the mean of a 2x2 block of the 4x4 under this texel.
    vec2 uv = screenUv();
    vec2 t = 1.0 / vec2(textureSize(uSource, 0));
    vec3 a = texture(uSource, uv + vec2(-t.x, -t.y)).rgb;
    vec3 b = texture(uSource, uv + vec2(t.x, -t.y)).rgb;
    vec3 c = texture(uSource, uv + vec2(-t.x, t.y)).rgb;
    vec3 d = texture(uSource, uv + vec2(t.x, t.y)).rgb;
#ifdef DOF
    ivec2 size = textureSize(uDepth, 0);
    ivec2 base = texelPos() * 4;
    float nearest = 0.0;
    float farthest = 0.0;
    for (int i = 0; i < 4; ++i) {
        float coc = cocPixels(texelFetch(uDepth, clampTexel(base + ivec2(1 + 2 * (i & 1), 1 + (i & 2)), size), 0).r);
        nearest = min(nearest, coc);
        farthest = max(farthest, coc);
    }
    // The strongest blur of the four wins, so a silhouette does not shrink at quarter size.
    float coc = -nearest > farthest ? nearest : farthest;
    fragColor = vec4((a + b + c + d) * 0.25, coc / uCoc.z * 0.5 + 0.5);
#endif
#ifdef BLOOM
    // Thresholded before they are summed, so a light of a few pixels still blooms.
    brightOut = vec4((bright(a) + bright(b) + bright(c) + bright(d)) * 0.25, 1.0);
#elif defined(DOF)
    brightOut = vec4(0.0);
#endif
}
)glsl";
}

std::string effectsBlurShader() {
    // kVignetteFactor is spliced in after the uniforms it reads, since GLSL needs them declared
    // first. The bloom weights run from about 0.92 for the inner taps to 0.47 for the corners;
    // dividing by their total keeps a flat area's level independent of them, so a flat 0.1 comes
    // out as 0.4 after the factor of four. The vignette in alpha spares the composite its pow
    // calls for each full-size pixel. That alpha means something only with BLOOM compiled in, as
    // DOF alone writes zeros to this output.
    return std::string(kDiskTaps) + R"glsl(
uniform sampler2D uDofSource;    // quarter size, alpha: blur radius encoded 0..1 for -uMaxCoc..uMaxCoc
uniform sampler2D uBloomSource;  // quarter size bright pass
uniform float uMaxCoc;           // quarter-size pixels
// alpha: the vignette's factor (1 without VIGNETTE); bloom alone writes it as the only output
#ifdef DOF
layout(location = 1) out vec4 bloomOut;
#else
#define bloomOut fragColor
#endif
#ifdef VIGNETTE
uniform vec4 uVignette;        // intensity, smoothness exponent, roundness exponent, rounded 0/1
uniform vec3 uVignetteCenter;  // x, y (0..1 from the bottom left), aspect
#endif
)glsl" + kVignetteFactor + R"glsl(
void main() {
    vec2 texel = 1.0 / uSize;
    vec2 uv = screenUv();
#ifdef DOF
    float c0 = (texture(uDofSource, uv).a * 2.0 - 1.0) * uMaxCoc;
    vec4 back = vec4(0.0);
    vec4 front = vec4(0.0);
    const float margin = 0.5;
    for (int k = 0; k < 19; ++k) {
        float radius = uMaxCoc * length(kDisk[k]);
        vec4 s = texture(uDofSource, uv + uMaxCoc * kDisk[k] * texel);
        float sc = (s.a * 2.0 - 1.0) * uMaxCoc;
        // Behind the focus a sample spreads no further than the centre's own blur, so sharp
        // foreground does not smear over a blurred background.
        float bw = clamp((max(min(c0, sc), 0.0) - radius + margin) / margin, 0.0, 1.0);
        // In front only from a pixel of blur on, so the in-focus picture does not count as
        // foreground of itself.
        float fw = clamp((-sc - radius + margin) / margin, 0.0, 1.0) * smoothstep(0.25, 0.5, -sc);
        back += vec4(s.rgb, 1.0) * bw;
        front += vec4(s.rgb, 1.0) * fw;
    }
    back.rgb /= max(back.a, 1e-4);
    front.rgb /= max(front.a, 1e-4);
    float alpha = clamp(front.a * 3.14159265 / 19.0, 0.0, 1.0);
    fragColor = vec4(mix(back.rgb, front.rgb, alpha), alpha);
#endif
#ifdef BLOOM
    // A 4x4 grid of bilinear taps on the corners between texels: every texel of the 8x8 around this
    // one counted once, weighted by its block's distance, for a smooth glow of about 16 full-size pixels.
    vec3 glow = vec3(0.0);
    float total = 0.0;
    for (int k = 0; k < 16; ++k) {
        vec2 o = vec2(float(k & 3), float(k >> 2)) * 2.0 - 3.0;
        float w = exp2(-0.06 * dot(o, o));
        glow += texture(uBloomSource, uv + o * texel).rgb * w;
        total += w;
    }
    // Four times the mean: about the strength of the summed levels the profiles were tuned with.
#ifdef VIGNETTE
    bloomOut = vec4(glow * (4.0 / total), vignetteFactor(uv));
#else
    bloomOut = vec4(glow * (4.0 / total), 1.0);
#endif
#elif defined(DOF)
    bloomOut = vec4(0.0);
#endif
}
)glsl";
}

// ---------------------------------------------------------------- bloom add, grading, vignette

const char* postUberShader() {
    // Each effect is compiled in or out (DOF, BLOOM, GRADE, HUE, TONEMAP, VIGNETTE defines): a software
    // rasteriser runs both sides of a branch, so an effect that is off must cost nothing.
    static const std::string source = std::string("#ifdef DOF\n") + kDofCoc + R"glsl(
uniform sampler2D uDepth;
uniform sampler2D uDof;  // quarter size: blurred colour, alpha: foreground coverage
#endif
uniform sampler2D uSource;
uniform sampler2D uBloom;
uniform vec3 uBloomTint;      // colour times intensity
uniform mat3 uGradeMatrix;    // exposure, white balance and colour filter on linear colour
uniform vec4 uGrade;          // contrast factor, saturation factor, hue shift (turns), tonemapper
uniform vec4 uVignette;       // intensity, smoothness exponent, roundness exponent, rounded 0/1
uniform vec3 uVignetteColor;
uniform vec3 uVignetteCenter; // x, y (0..1 from the bottom left), aspect
)glsl" + kVignetteFactor + R"glsl(

#ifdef HUE
vec3 rgbToHsv(vec3 c) {
    vec4 k = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, k.wz), vec4(c.gb, k.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-6)), d / (q.x + 1e-6), q.x);
}
vec3 hsvToRgb(vec3 c) {
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}
#endif
// c^2.2 and c^(1/2.2) from products and square roots, within 2/255 of the exact curves: each pow
// costs as much as the rest of the grading on software GL.
vec3 decodeGamma(vec3 c) { return c * c * (0.7 + 0.3 * c); }
vec3 encodeGamma(vec3 c) {
    vec3 root = sqrt(c);
    return root + 0.125 * (sqrt(root) - root);
}
vec3 neutralCurve(vec3 x) {
    const float a = 0.2, b = 0.29, c = 0.24, d = 0.272, e = 0.02, f = 0.3;
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

void main() {
    vec4 src = texelFetch(uSource, texelPos(), 0);
    vec3 c = src.rgb;
    vec2 uv = screenUv();
#ifdef DOF
    float coc = cocPixels(texelFetch(uDepth, texelPos(), 0).r);
    vec4 dof = texture(uDof, uv);
    // Under a pixel of blur the sharp image stays exact.
    float back = smoothstep(1.0, 2.0, coc);
    c = mix(c, dof.rgb, back + dof.a - back * dof.a);
#endif
#ifdef BLOOM
    vec4 glow = texture(uBloom, uv);
    c += glow.rgb * uBloomTint;
#endif
#ifdef GRADE
    vec3 lin = uGradeMatrix * decodeGamma(max(c, 0.0));
    // Contrast about 18% grey in log space, so dark and bright parts spread evenly.
#ifdef CONTRAST
    lin = 0.18 * pow(max(lin, 0.0) / 0.18, vec3(uGrade.x));
#endif
#ifdef HUE
    vec3 hsv = rgbToHsv(lin);
    hsv.x = fract(hsv.x + uGrade.z);
    lin = hsvToRgb(hsv);
#endif
    float l = dot(lin, vec3(0.2126, 0.7152, 0.0722));
    lin = max(vec3(l) + (lin - vec3(l)) * uGrade.y, 0.0);
#if TONEMAP == 1
    vec3 white = 1.0 / neutralCurve(vec3(5.3));
    lin = neutralCurve(lin * white) * white;
#elif TONEMAP == 2
    lin = clamp(lin * (2.51 * lin + 0.03) / (lin * (2.43 * lin + 0.59) + 0.14), 0.0, 1.0);
#endif
    c = encodeGamma(max(lin, 0.0));
#endif
#if defined(VIGNETTE_MAP)
    c *= mix(uVignetteColor, vec3(1.0), glow.a);
#elif defined(VIGNETTE)
    c *= mix(uVignetteColor, vec3(1.0), vignetteFactor(uv));
#endif
    fragColor = vec4(clamp(c, 0.0, 1.0), src.a);
}
)glsl";
    // The string is a function-local static, built on the first call and kept until the program
    // ends, so the returned pointer stays valid; with an ordinary local it would dangle. Some
    // defines depend on others in this source: CONTRAST, HUE and TONEMAP act only inside GRADE,
    // VIGNETTE_MAP reads the glow that BLOOM declares, and TONEMAP needs a number whenever GRADE
    // is on, because GLSL does not read an undefined name in #if as 0. The two depth of field
    // coverages combine as a union: 0.5 and 0.5 give 0.75.
    return source.c_str();
}

// ---------------------------------------------------------------- FastApproximate

const char* fxaaShader() {
    // Finds the edge beside a pixel, walks along it both ways until the luma changes, and
    // resamples the image shifted towards the edge. The walk reaches 1, 2.5, 4.5, 8.5 and 20.5
    // pixels; kSteps[0] is the start, so the loop begins at 1. Ends at 1 and 4.5 pixels give a
    // shift of 0.5 - 1 / 5.5, about 0.32 of a pixel, and equally distant ends give none. The early
    // discard also keeps range above zero for the division after it. uSource needs linear
    // filtering, as the walk samples halfway between two rows or columns.
    return R"glsl(
uniform sampler2D uSource;
const float kEdgeMin = 0.0312;   // darker contrast than this is never an edge
const float kEdgeRel = 0.125;    // nor is contrast below this share of the local maximum
const float kSubpixel = 0.75;
// The cheap search: few steps, growing fast, since each step is a tap for every pixel of a block.
const int kStepCount = 5;
const float kSteps[5] = float[5](1.0, 1.5, 2.0, 4.0, 12.0);

float lumaAt(ivec2 p, ivec2 size) { return lumaOf(texelFetch(uSource, clampTexel(p, size), 0).rgb); }

void main() {
    ivec2 size = textureSize(uSource, 0);
    ivec2 p = texelPos();
    vec4 centre = texelFetch(uSource, p, 0);
    float lM = lumaOf(centre.rgb);
    float lN = lumaAt(p + ivec2(0, 1), size);
    float lS = lumaAt(p - ivec2(0, 1), size);
    float lE = lumaAt(p + ivec2(1, 0), size);
    float lW = lumaAt(p - ivec2(1, 0), size);
    float lMax = max(lM, max(max(lN, lS), max(lE, lW)));
    float lMin = min(lM, min(min(lN, lS), min(lE, lW)));
    float range = lMax - lMin;
    // The finished image is already under this pass: pixels off the edges keep it. (A discard is
    // really skipped by software rasterisers; a branch is not.)
    if (range < max(kEdgeMin, lMax * kEdgeRel)) discard;
    float lNE = lumaAt(p + ivec2(1, 1), size);
    float lNW = lumaAt(p + ivec2(-1, 1), size);
    float lSE = lumaAt(p + ivec2(1, -1), size);
    float lSW = lumaAt(p + ivec2(-1, -1), size);

    // Sub-pixel aliasing: how far the centre stands out from its 3x3 average.
    float average = (2.0 * (lN + lS + lE + lW) + lNE + lNW + lSE + lSW) / 12.0;
    float sub = clamp(abs(average - lM) / range, 0.0, 1.0);
    sub = (-2.0 * sub + 3.0) * sub * sub;
    float subBlend = sub * sub * kSubpixel;

    // Large change across rows: the edge runs horizontally.
    float acrossRows = 2.0 * abs(lN + lS - 2.0 * lM) + abs(lNE + lSE - 2.0 * lE) + abs(lNW + lSW - 2.0 * lW);
    float acrossColumns = 2.0 * abs(lE + lW - 2.0 * lM) + abs(lNE + lNW - 2.0 * lN) + abs(lSE + lSW - 2.0 * lS);
    bool horizontal = acrossRows >= acrossColumns;

    vec2 texel = 1.0 / vec2(size);
    float l1 = horizontal ? lS : lW;
    float l2 = horizontal ? lN : lE;
    float g1 = l1 - lM;
    float g2 = l2 - lM;
    bool negativeSide = abs(g1) >= abs(g2);
    float gradient = 0.25 * max(abs(g1), abs(g2));
    float stepLength = horizontal ? texel.y : texel.x;
    float localAverage;
    if (negativeSide) {
        stepLength = -stepLength;
        localAverage = 0.5 * (l1 + lM);
    } else {
        localAverage = 0.5 * (l2 + lM);
    }

    vec2 uv = (vec2(p) + 0.5) * texel;
    vec2 edgeUv = uv;
    if (horizontal) edgeUv.y += 0.5 * stepLength;
    else edgeUv.x += 0.5 * stepLength;
    vec2 along = horizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);

    vec2 uv1 = edgeUv - along;
    vec2 uv2 = edgeUv + along;
    float end1 = lumaOf(texture(uSource, uv1).rgb) - localAverage;
    float end2 = lumaOf(texture(uSource, uv2).rgb) - localAverage;
    bool done1 = abs(end1) >= gradient;
    bool done2 = abs(end2) >= gradient;
    for (int i = 1; i < kStepCount && !(done1 && done2); ++i) {
        if (!done1) {
            uv1 -= along * kSteps[i];
            end1 = lumaOf(texture(uSource, uv1).rgb) - localAverage;
            done1 = abs(end1) >= gradient;
        }
        if (!done2) {
            uv2 += along * kSteps[i];
            end2 = lumaOf(texture(uSource, uv2).rgb) - localAverage;
            done2 = abs(end2) >= gradient;
        }
    }

    float dist1 = horizontal ? uv.x - uv1.x : uv.y - uv1.y;
    float dist2 = horizontal ? uv2.x - uv.x : uv2.y - uv.y;
    bool nearer1 = dist1 < dist2;
    float nearest = min(dist1, dist2);
    float offset = 0.5 - nearest / (dist1 + dist2);
    // Only blend towards the far side when the edge end really turns that way.
    bool centreDarker = lM < localAverage;
    bool turns = ((nearer1 ? end1 : end2) < 0.0) != centreDarker;
    float amount = max(turns ? offset : 0.0, subBlend);

    vec2 finalUv = uv;
    if (horizontal) finalUv.y += amount * stepLength;
    else finalUv.x += amount * stepLength;
    fragColor = vec4(texture(uSource, finalUv).rgb, centre.a);
}
)glsl";
}

// ---------------------------------------------------------------- SubpixelMorphological

const char* smaaEdgeShader() {
    // Each edge is stored once, in the pixel to its right or above it, and the later passes rely
    // on that. A luma of 0.5 with 0.2 on the left and 0.45 below gives differences of 0.3 and
    // 0.05, so only r is set. A difference of 0.12 beside one of 0.3 is dropped, since twice 0.12
    // is still less than 0.3. At the left and bottom borders the clamped neighbour is the pixel
    // itself, so no edge arises there. A pixel whose only edge lies right or above writes zeros
    // but still marks its depth.
    return R"glsl(
uniform sampler2D uSource;
const float kThreshold = 0.1;
float lumaAt(ivec2 p, ivec2 size) { return lumaOf(texelFetch(uSource, clampTexel(p, size), 0).rgb); }
void main() {
    ivec2 size = textureSize(uSource, 0);
    ivec2 p = texelPos();
    float l = lumaAt(p, size);
    float left = lumaAt(p - ivec2(1, 0), size);
    float below = lumaAt(p - ivec2(0, 1), size);
    float right = lumaAt(p + ivec2(1, 0), size);
    float above = lumaAt(p + ivec2(0, 1), size);
    // r: edge with the left neighbour, g: edge with the one below.
    vec2 delta = abs(vec2(l) - vec2(left, below));
    vec2 beyond = abs(vec2(l) - vec2(right, above));
    // The target is cleared, so pixels no edge touches write nothing; the rest write the depth the
    // weight and blend passes test, the right and upper neighbours' edges counted (they blend this pixel).
    if (max(max(delta.x, delta.y), max(beyond.x, beyond.y)) < kThreshold) discard;
    vec2 edges = step(vec2(kThreshold), delta);
    // A weak edge next to a much stronger one is a by-product of it, not a line of its own.
    vec2 around = max(beyond, abs(vec2(left, below) - vec2(lumaAt(p - ivec2(2, 0), size), lumaAt(p - ivec2(0, 2), size))));
    float strongest = max(max(delta.x, delta.y), max(around.x, around.y));
    edges *= step(vec2(strongest), 2.0 * delta);
    fragColor = vec4(edges, 0.0, 1.0);
}
)glsl";
}

// Turns the edge map into blend weights. For each edge a pixel owns, it measures the run of the
// edge both ways, looks at which side the crossing edges leave at the ends, and takes the area
// between the pixel edge and the reconstructed line. The pair rg belongs to the edge below and ba
// to the one on the left, each with this pixel's share first and the neighbour's second.
const char* smaaWeightShader() {
    // Take an edge 4 pixels long with end heights 0.5 and -0.5, seen from its second pixel (dl =
    // 1, dr = 2). The line falls from 0.25 to 0 across that pixel, so it takes 0.125 from its
    // neighbour and gives nothing back. The far end is read one pixel past the run because a
    // vertical edge is stored in the pixel to its right. edgesAt returns zero outside the image,
    // which ends a walk at the border, and it needs gSize set first.
    return R"glsl(
uniform sampler2D uEdges;
const int kSearch = 8;    // pixels searched along an edge each way

ivec2 gSize;
vec2 edgesAt(ivec2 p) {
    if (p.x < 0 || p.y < 0 || p.x >= gSize.x || p.y >= gSize.y) return vec2(0.0);
    return texelFetch(uEdges, p, 0).rg;
}
// Height of a line end at the edge: +0.5 when the crossing edge lies on the positive side, -0.5 on the
// negative side, 0 for none or both.
float endHeight(float positive, float negative) {
    bool pos = positive > 0.5;
    bool neg = negative > 0.5;
    return pos && !neg ? 0.5 : (neg && !pos ? -0.5 : 0.0);
}
// The reconstructed silhouette over an edge of `len` pixels with end heights h0 and h1: one straight
// line when the ends turn opposite ways (a step), else a line from each turning end to the middle.
float lineAt(float t, float len, float h0, float h1) {
    if (h0 * h1 < 0.0) return mix(h0, h1, t / len);
    float m = 0.5 * len;
    return t < m ? h0 * (1.0 - t / m) : h1 * (t / m - 1.0);
}
// Area between the edge and a straight piece from ha to hb over `len` pixels: (positive side, negative side).
vec2 pieceArea(float ha, float hb, float len) {
    if (ha >= 0.0 && hb >= 0.0) return vec2(0.5 * (ha + hb) * len, 0.0);
    if (ha <= 0.0 && hb <= 0.0) return vec2(0.0, -0.5 * (ha + hb) * len);
    float tc = len * ha / (ha - hb);
    float a = 0.5 * abs(ha) * tc;
    float b = 0.5 * abs(hb) * (len - tc);
    return ha > 0.0 ? vec2(a, b) : vec2(b, a);
}
// Coverage of the pixel spanning [s, s+1] along the edge, split where the line bends.
vec2 coverage(float s, float len, float h0, float h1) {
    float m = 0.5 * len;
    if (h0 * h1 >= 0.0 && s < m && s + 1.0 > m)
        return pieceArea(lineAt(s, len, h0, h1), 0.0, m - s) + pieceArea(0.0, lineAt(s + 1.0, len, h0, h1), s + 1.0 - m);
    return pieceArea(lineAt(s, len, h0, h1), lineAt(s + 1.0, len, h0, h1), 1.0);
}

void main() {
    gSize = textureSize(uEdges, 0);
    ivec2 p = texelPos();
    vec2 e = texelFetch(uEdges, p, 0).rg;
    // Only pixels next to an edge get here (the depth test); the others keep the cleared zero.
    vec4 weights = vec4(0.0);
    if (e.y > 0.5) {
        // Horizontal edge between p (positive side) and the pixel below: walk left and right.
        int dl = 0;
        for (int i = 1; i <= kSearch; ++i) { if (edgesAt(p - ivec2(i, 0)).y < 0.5) break; dl = i; }
        int dr = 0;
        for (int i = 1; i <= kSearch; ++i) { if (edgesAt(p + ivec2(i, 0)).y < 0.5) break; dr = i; }
        int xl = p.x - dl;
        int xr = p.x + dr + 1;
        // An edge longer than the search has no known ends: leave it alone there.
        float h0 = dl == kSearch ? 0.0 : endHeight(edgesAt(ivec2(xl, p.y)).x, edgesAt(ivec2(xl, p.y - 1)).x);
        float h1 = dr == kSearch ? 0.0 : endHeight(edgesAt(ivec2(xr, p.y)).x, edgesAt(ivec2(xr, p.y - 1)).x);
        weights.rg = coverage(float(dl), float(dl + dr + 1), h0, h1);
    }
    if (e.x > 0.5) {
        // Vertical edge between p (positive side) and the pixel on the left: walk down and up.
        int db = 0;
        for (int i = 1; i <= kSearch; ++i) { if (edgesAt(p - ivec2(0, i)).x < 0.5) break; db = i; }
        int du = 0;
        for (int i = 1; i <= kSearch; ++i) { if (edgesAt(p + ivec2(0, i)).x < 0.5) break; du = i; }
        int yb = p.y - db;
        int yt = p.y + du + 1;
        float h0 = db == kSearch ? 0.0 : endHeight(edgesAt(ivec2(p.x, yb)).y, edgesAt(ivec2(p.x - 1, yb)).y);
        float h1 = du == kSearch ? 0.0 : endHeight(edgesAt(ivec2(p.x, yt)).y, edgesAt(ivec2(p.x - 1, yt)).y);
        weights.ba = coverage(float(db), float(db + du + 1), h0, h1);
    }
    fragColor = weights;
}
)glsl";
}

// Collects the weights of the four edges around a pixel: its own texel holds those below and left,
// while the upper and right neighbours hold the other two, in the channels meant for the far side.
// uWeights must have the size of uSource, since both are read at the same texel.
const char* smaaBlendShader() {
    // The centre keeps whatever the neighbours do not take, so the result is an average and cannot
    // leave the range of its inputs. A single weight of 0.125 leaves 0.875 of the centre. Weights
    // of 0.5, 0.5 and 0.375 add up to 1.375, so they are scaled by about 0.73 and the centre drops
    // out; without the scaling its share would turn negative. Past the top and right borders there
    // is no weight texel to read, so those weights are 0.
    return R"glsl(
uniform sampler2D uSource;
uniform sampler2D uWeights;  // r: this pixel towards the one below, g: the one below towards this,
                             // b: this towards the left one, a: the left one towards this
void main() {
    ivec2 size = textureSize(uSource, 0);
    ivec2 p = texelPos();
    vec4 centre = texelFetch(uSource, p, 0);
    vec4 own = texelFetch(uWeights, p, 0);
    float wBelow = own.r;
    float wLeft = own.b;
    float wAbove = p.y + 1 < size.y ? texelFetch(uWeights, p + ivec2(0, 1), 0).g : 0.0;
    float wRight = p.x + 1 < size.x ? texelFetch(uWeights, p + ivec2(1, 0), 0).a : 0.0;
    float total = wBelow + wLeft + wAbove + wRight;
    // Only pixels next to an edge get here (the depth test); the finished image is under the others.
    float scale = total > 1.0 ? 1.0 / total : 1.0;
    vec3 c = centre.rgb * (1.0 - total * scale);
    c += scale * wBelow * texelFetch(uSource, clampTexel(p - ivec2(0, 1), size), 0).rgb;
    c += scale * wLeft * texelFetch(uSource, clampTexel(p - ivec2(1, 0), size), 0).rgb;
    c += scale * wAbove * texelFetch(uSource, clampTexel(p + ivec2(0, 1), size), 0).rgb;
    c += scale * wRight * texelFetch(uSource, clampTexel(p + ivec2(1, 0), size), 0).rgb;
    fragColor = vec4(c, centre.a);
}
)glsl";
}

} // namespace fl
