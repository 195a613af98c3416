#pragma once
// The OpenGL entry points the desktop renderer uses, loaded at run time through SDL (there is no GL
// loader library and no -lGL). Only functions that exist in both OpenGL 3.3 core and OpenGL ES 3.0 are
// listed, so one code path serves the desktop and phones. Call them as `gl.Clear(...)`.
// Internal to platform/sdl: game code never includes it.

#define GL_GLEXT_PROTOTYPES 1  // declares every prototype, so decltype can name each entry point's type
#include <SDL2/SDL_opengl.h>

#include <string>

// X(name): one line per entry point, without the "gl" prefix. Add new ones here, in their group.
#define FL_GL_FUNCTIONS(X)                                                                                  \
    /* state */                                                                                             \
    X(GetError) X(GetIntegerv) X(GetString) X(Enable) X(Disable) X(Viewport) X(Scissor) X(Clear)             \
    X(ClearColor) X(ColorMask) X(DepthMask) X(DepthFunc) X(CullFace) X(FrontFace) X(BlendFunc)               \
    X(BlendFuncSeparate) X(BlendEquation) X(PolygonOffset) X(PixelStorei) X(ReadPixels) X(Finish) X(Flush)   \
    /* drawing */                                                                                           \
    X(DrawArrays) X(DrawElements) X(DrawArraysInstanced) X(DrawElementsInstanced)                           \
    /* buffers and vertex arrays */                                                                         \
    X(GenBuffers) X(DeleteBuffers) X(BindBuffer) X(BufferData) X(BufferSubData) X(BindBufferBase)           \
    X(BindBufferRange) X(GenVertexArrays) X(DeleteVertexArrays) X(BindVertexArray)                          \
    X(EnableVertexAttribArray) X(DisableVertexAttribArray) X(VertexAttribPointer) X(VertexAttribIPointer)    \
    X(VertexAttribDivisor) X(VertexAttrib4f)                                                                \
    /* textures */                                                                                          \
    X(GenTextures) X(DeleteTextures) X(BindTexture) X(ActiveTexture) X(TexImage2D) X(TexSubImage2D)          \
    X(TexParameteri) X(TexParameterf) X(GenerateMipmap)                                                     \
    X(GenSamplers) X(DeleteSamplers) X(BindSampler) X(SamplerParameteri)                                   \
    /* shaders and programs */                                                                              \
    X(CreateShader) X(ShaderSource) X(CompileShader) X(GetShaderiv) X(GetShaderInfoLog) X(DeleteShader)      \
    X(CreateProgram) X(AttachShader) X(LinkProgram) X(GetProgramiv) X(GetProgramInfoLog) X(UseProgram)       \
    X(DeleteProgram) X(BindAttribLocation) X(GetUniformLocation) X(GetUniformBlockIndex)                    \
    X(UniformBlockBinding) X(Uniform1i) X(Uniform1f) X(Uniform2f) X(Uniform3f) X(Uniform4f) X(Uniform1iv)    \
    X(Uniform1fv) X(Uniform2fv) X(Uniform3fv) X(Uniform4fv) X(UniformMatrix3fv) X(UniformMatrix4fv)          \
    /* framebuffers */                                                                                      \
    X(GenFramebuffers) X(DeleteFramebuffers) X(BindFramebuffer) X(FramebufferTexture2D)                     \
    X(FramebufferRenderbuffer) X(CheckFramebufferStatus) X(GenRenderbuffers) X(DeleteRenderbuffers)         \
    X(BindRenderbuffer) X(RenderbufferStorage) X(RenderbufferStorageMultisample) X(BlitFramebuffer)         \
    X(DrawBuffers) X(ReadBuffer) X(GetFramebufferAttachmentParameteriv)                                     \
    /* timer-free queries (GLES 3.0 has occlusion queries only) */                                          \
    X(GenQueries) X(DeleteQueries) X(BeginQuery) X(EndQuery) X(GetQueryObjectuiv)

namespace fl {

struct GlApi {
#define FL_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    FL_GL_FUNCTIONS(FL_GL_MEMBER)
#undef FL_GL_MEMBER

    // True on an OpenGL ES 3.0 context, false on OpenGL 3.3 core.
    bool gles = false;

    // Loads every entry point from the current context. False with `missing` naming the first absent one.
    bool load(bool isGles, std::string& missing);

    // The first lines of every shader for this context: the version, and default precisions on GLES.
    const char* shaderPrefix() const;

    // Compiles and links one program from vertex and fragment sources written without a #version line
    // (the prefix is added); `name` appears in errors. Returns 0 with `error` set when it fails.
    GLuint buildProgram(const char* name, const std::string& vertex, const std::string& fragment, std::string& error) const;

    // "GL_INVALID_OPERATION" and so on for a glGetError value.
    static const char* errorName(GLenum error);
};

} // namespace fl
