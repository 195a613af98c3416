/*
 * Gathers textured, tinted quads on the CPU and draws them with one buffer upload and one draw
 * call per run of quads that share a texture. init must succeed first; then a batch goes begin,
 * quad or rect, draw. Quads keep the order they were added in, and that order decides which covers
 * which, since draw writes no depth. draw does not empty the batch, so the same quads can be drawn
 * again until begin.
 */
#include "platform/sdl/UiBatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/gtc/type_ptr.hpp>

namespace fl {

namespace {

// Locations 0, 1 and 2 must match the attribute setup in init.
const char* const kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColour;
void main() {
    vUv = aUv;
    vColour = aColour;
    gl_Position = uTransform * vec4(aPosition, 1.0);
})";

// No gamma conversion happens here, so vertex colours must come already encoded.
const char* const kFragmentShader = R"(
uniform sampler2D uImage;
in vec2 vUv;
in vec4 vColour;
out vec4 fragColour;
void main() { fragColour = texture(uImage, vUv) * vColour; })";

uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

} // namespace

// Applies gamma 2.2 to red, green and blue but leaves alpha linear: 0.5 becomes 186 as a colour
// and 128 as alpha. Clamping comes before pow, which gives NaN for a negative base with this
// exponent.
void encodeColour(const Color& linear, float alpha, uint8_t out[4]) {
    for (int i = 0; i < 3; ++i) out[i] = toByte(std::pow(std::clamp(linear[i], 0.0f, 1.0f), 1.0f / 2.2f));
    out[3] = toByte(linear.a * alpha);
}

UiBatch::~UiBatch() {
    if (sampler_) gl_.DeleteSamplers(1, &sampler_);
    if (buffer_) gl_.DeleteBuffers(1, &buffer_);
    if (vao_) gl_.DeleteVertexArrays(1, &vao_);
    if (program_) gl_.DeleteProgram(program_);
}

bool UiBatch::init(std::string& error) {
    // On failure program_ stays 0, which makes draw return early and leaves the destructor nothing
    // to delete.
    program_ = gl_.buildProgram("overlay quads", kVertexShader, kFragmentShader, error);
    if (!program_) return false;
    transformLocation_ = gl_.GetUniformLocation(program_, "uTransform");
    gl_.UseProgram(program_);
    gl_.Uniform1i(gl_.GetUniformLocation(program_, "uImage"), 0);
    gl_.UseProgram(0);

    // One sampler for every texture drawn here: no mipmaps needed, and no wrapping at sprite edges.
    gl_.GenSamplers(1, &sampler_);
    gl_.SamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.SamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.SamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.SamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    gl_.GenVertexArrays(1, &vao_);
    gl_.GenBuffers(1, &buffer_);
    gl_.BindVertexArray(vao_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, buffer_);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    gl_.EnableVertexAttribArray(0);
    gl_.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, x)));
    gl_.EnableVertexAttribArray(1);
    gl_.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, u)));
    gl_.EnableVertexAttribArray(2);
    // Normalised, so byte 255 reaches the shader as 1.0.
    gl_.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, rgba)));
    // The vertex array has recorded the buffer and layout of each attribute, so draw needs no
    // pointers set again.
    gl_.BindVertexArray(0);
    gl_.BindBuffer(GL_ARRAY_BUFFER, 0);
    vertices_.reserve(6 * 256);
    runs_.reserve(64);
    return true;
}

void UiBatch::begin() {
    vertices_.clear();
    runs_.clear();
}

void UiBatch::quad(GLuint texture, const Vec3& bl, const Vec3& br, const Vec3& tr, const Vec3& tl, Vec2 uvMin,
                   Vec2 uvMax, const uint8_t colour[4]) {
    // Alpha 0 changes nothing under either blend mode, so the quad is left out.
    if (colour[3] == 0) return;
    // Only neighbours merge, to keep the drawing order: textures A, A, B, A give three runs,
    // starting at vertices 0, 12 and 18.
    if (runs_.empty() || runs_.back().texture != texture)
        runs_.push_back({texture, static_cast<GLint>(vertices_.size()), 0});
    const auto vertex = [&](const Vec3& p, float u, float v) {
        vertices_.push_back({p.x, p.y, p.z, u, v, {colour[0], colour[1], colour[2], colour[3]}});
    };
    vertex(bl, uvMin.x, uvMin.y);
    vertex(br, uvMax.x, uvMin.y);
    vertex(tr, uvMax.x, uvMax.y);
    vertex(bl, uvMin.x, uvMin.y);
    vertex(tr, uvMax.x, uvMax.y);
    vertex(tl, uvMin.x, uvMax.y);
    runs_.back().count += 6;
}

void UiBatch::rect(GLuint texture, float x0, float y0, float x1, float y1, Vec2 uvMin, Vec2 uvMax,
                   const uint8_t colour[4]) {
    quad(texture, {x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}, uvMin, uvMax, colour);
}

void UiBatch::draw(const Mat4& transform, Blend blend, bool depthTest) {
    lastDrawCalls_ = 0;
    if (vertices_.empty() || !program_) return;
    const size_t bytes = vertices_.size() * sizeof(Vertex);
    gl_.BindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Growth at least doubles the size: 5000 bytes against a capacity of 4096 gives 8192, so a
    // slowly growing batch seldom has to grow the buffer.
    if (bytes > capacity_) capacity_ = std::max(bytes, capacity_ * 2);
    // Fresh storage each time (orphaning), so the driver need not wait for draws still reading the old.
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_DYNAMIC_DRAW);
    gl_.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());

    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Disable(GL_CULL_FACE);
    gl_.Disable(GL_POLYGON_OFFSET_FILL);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.DepthMask(GL_FALSE);
    if (depthTest) {
        gl_.Enable(GL_DEPTH_TEST);
        gl_.DepthFunc(GL_LEQUAL);
    } else {
        gl_.Disable(GL_DEPTH_TEST);
    }
    gl_.Enable(GL_BLEND);
    gl_.BlendEquation(GL_FUNC_ADD);
    // Additive leaves the target's alpha as it was; the other mode builds up coverage, so 0.5 over
    // 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    if (blend == Blend::Additive)
        gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else
        gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    gl_.UseProgram(program_);
    gl_.UniformMatrix4fv(transformLocation_, 1, GL_FALSE, glm::value_ptr(transform));
    gl_.BindVertexArray(vao_);
    gl_.ActiveTexture(GL_TEXTURE0);
    // A bound sampler overrides the texture's own filter and wrap, so one made with mipmaps and
    // repeat is still clamped here. It is unbound after the loop, or it would do the same to later
    // draws on unit 0.
    gl_.BindSampler(0, sampler_);
    for (const Run& run : runs_) {
        gl_.BindTexture(GL_TEXTURE_2D, run.texture);
        gl_.DrawArrays(GL_TRIANGLES, run.first, run.count);
        ++lastDrawCalls_;
    }
    gl_.BindSampler(0, 0);
    gl_.BindVertexArray(0);
    gl_.UseProgram(0);
    // Blending goes off and depth writes come back on for the next pass; the depth test stays as
    // this call set it.
    gl_.Disable(GL_BLEND);
    gl_.DepthMask(GL_TRUE);
}

} // namespace fl
