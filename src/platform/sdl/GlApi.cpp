/*
 * Looks up OpenGL entry points by name through SDL and uses them to build shader programs.
 * buildProgram sends each stage through compile, which puts shaderPrefix ahead of the source, and
 * infoLog fetches the driver's text when a stage or the link fails. These calls go through the
 * pointers that load fills, so load must have succeeded first, with the context current. load also
 * records gles, which decides the prefix.
 */
#include "platform/sdl/GlApi.h"

#include <SDL2/SDL_video.h>

#include <vector>

namespace fl {

bool GlApi::load(bool isGles, std::string& missing) {
    gles = isGles;
// Expands once per listed name, so Clear looks up "glClear". The return inside leaves load at the
// first absent name, and the entries listed after it are not looked up.
#define FL_GL_LOAD(name)                                                                              \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress("gl" #name));                        \
    if (!name) {                                                                                      \
        missing = "gl" #name;                                                                         \
        return false;                                                                                 \
    }
    FL_GL_FUNCTIONS(FL_GL_LOAD)
#undef FL_GL_LOAD
    return true;
}

const char* GlApi::shaderPrefix() const {
    // highp everywhere: the bomb's small parts and the shadow lookups need it, and every GLES 3.0
    // fragment stage supports it.
    return gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
                  "precision highp sampler2DShadow;\n"
                : "#version 330 core\n";
}

namespace {

std::string infoLog(const GlApi& gl, GLuint object, bool program) {
    GLint length = 0;
    if (program)
        gl.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        gl.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating zero and is 0 when there is no log. At least one
    // zero byte is kept so that text.data() is still a valid, empty string.
    std::vector<GLchar> text(static_cast<size_t>(length > 1 ? length : 1), '\0');
    if (program)
        gl.GetProgramInfoLog(object, length, nullptr, text.data());
    else
        gl.GetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

GLuint compile(const GlApi& gl, GLenum stage, const std::string& body, std::string& log) {
    const GLuint shader = gl.CreateShader(stage);
    // GL joins the two strings, so the #version line comes first, as GLSL requires. The null
    // lengths argument means both are zero-terminated.
    const char* parts[2] = {gl.shaderPrefix(), body.c_str()};
    gl.ShaderSource(shader, 2, parts, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The log belongs to the shader object, so it is read before the delete.
        log = infoLog(gl, shader, false);
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLuint GlApi::buildProgram(const char* name, const std::string& vertex, const std::string& fragment,
                           std::string& error) const {
    std::string log;
    const GLuint vs = compile(*this, GL_VERTEX_SHADER, vertex, log);
    if (!vs) {
        error = std::string("shader ") + name + ": vertex stage does not compile: " + log;
        return 0;
    }
    const GLuint fs = compile(*this, GL_FRAGMENT_SHADER, fragment, log);
    if (!fs) {
        // No program holds the vertex shader yet, so it has to be deleted here.
        DeleteShader(vs);
        error = std::string("shader ") + name + ": fragment stage does not compile: " + log;
        return 0;
    }
    const GLuint program = CreateProgram();
    AttachShader(program, vs);
    AttachShader(program, fs);
    LinkProgram(program);
    // Deleting an attached shader only flags it: GL frees it together with the program, so neither
    // path below has shaders to clean up.
    DeleteShader(vs);
    DeleteShader(fs);
    GLint ok = GL_FALSE;
    GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = std::string("shader ") + name + ": does not link: " + infoLog(*this, program, true);
        DeleteProgram(program);
        return 0;
    }
    return program;
}

const char* GlApi::errorName(GLenum error) {
    switch (error) {
        case GL_NO_ERROR: return "GL_NO_ERROR";
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        default: return "unknown GL error";
    }
}

} // namespace fl
