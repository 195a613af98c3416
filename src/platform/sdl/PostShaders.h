#pragma once
// GLSL sources of the post-processing chain, written once for OpenGL 3.3 core and OpenGL ES 3.0 (no
// #version line: GlApi::buildProgram adds it). Every fragment source is used after postCommonShader().
// Internal to platform/sdl.

#include <string>

namespace fl {

// Full-screen triangle from gl_VertexID; no vertex attributes.
const char* postVertexShader();
// Helpers every fragment stage shares: viewport origin and size uniforms, pixel and uv of the fragment.
const char* postCommonShader();

// Straight copy, texel for texel.
const char* postCopyShader();

// Depth of field and bloom at quarter size, each compiled in by a define (DOF, BLOOM): the prefilter
// writes colour with the blur radius (output 0) and the bright pass (output 1) from four bilinear taps;
// the blur writes the disk-blurred colour with foreground coverage (output 0) and the glow (output 1).
// Bloom alone writes its bright pass and glow as the only output (0).
std::string effectsPrefilterShader();
std::string effectsBlurShader();

// Depth of field blend, bloom add, colour grading and vignette in one pass, in that order; each is
// compiled in by a define (DOF, BLOOM, GRADE, CONTRAST, HUE, VIGNETTE; TONEMAP 0..2 always given).
const char* postUberShader();

// FastApproximate antialiasing: luma edge search and sub-pixel blend. This and the morphological blend
// draw over the finished image and discard the pixels they leave alone, reading a copy of it.
const char* fxaaShader();

// SubpixelMorphological antialiasing: luma edges; blend weights from edge lengths and end patterns;
// neighbourhood blend.
const char* smaaEdgeShader();
const char* smaaWeightShader();
const char* smaaBlendShader();

} // namespace fl
