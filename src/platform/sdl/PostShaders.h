#pragma once
// GLSL sources of the post-processing chain, written once for OpenGL 3.3 core and OpenGL ES 3.0 (no
// #version line: GlApi::buildProgram adds it). Every fragment source is used after postCommonShader().
// Internal to platform/sdl.

namespace fl {

// Full-screen triangle from gl_VertexID; no vertex attributes.
const char* postVertexShader();
// Helpers every fragment stage shares: viewport origin and size uniforms, pixel and uv of the fragment.
const char* postCommonShader();

// Straight copy, texel for texel.
const char* postCopyShader();

// Depth of field: circle of confusion and 2x2 downsample to half size; disk blur; tent filter; blend
// back at full size (the chain blends inside the effects pass; the separate composite stays for reuse).
const char* dofPrefilterShader();
const char* dofBlurShader();
const char* dofTentShader();
const char* dofCompositeShader();

// Bloom: bright pass to quarter size; downsample; upsample adding the next finer level (four bilinear
// taps each).
const char* bloomPrefilterShader();
const char* bloomDownShader();
const char* bloomUpShader();

// Depth of field blend, bloom add, colour grading and vignette in one pass, in that order; each is
// compiled in by a define (DOF, BLOOM, GRADE, HUE, VIGNETTE; TONEMAP 0..2 always given).
const char* postUberShader();

// FastApproximate antialiasing: luma edge search and sub-pixel blend.
const char* fxaaShader();

// SubpixelMorphological antialiasing: luma edges; blend weights from edge lengths and end patterns;
// neighbourhood blend.
const char* smaaEdgeShader();
const char* smaaWeightShader();
const char* smaaBlendShader();

} // namespace fl
