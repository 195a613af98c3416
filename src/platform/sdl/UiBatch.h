#pragma once
// Textured, tinted quads gathered on the CPU and drawn with one dynamic vertex buffer: one draw call
// per run of quads sharing a texture. Used for the UI, text, world labels, particles and video
// pictures. Colours are straight (not premultiplied) alpha. Internal to platform/sdl.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/sdl/GlApi.h"

namespace fl {

class UiBatch {
public:
    enum class Blend { Alpha, Additive };

    explicit UiBatch(GlApi& gl) : gl_(gl) {}
    ~UiBatch();
    UiBatch(const UiBatch&) = delete;
    UiBatch& operator=(const UiBatch&) = delete;

    // Builds the shader and buffers on the current context; false with `error` when the shader fails.
    bool init(std::string& error);

    // Forgets the quads gathered so far (keeps the memory).
    void begin();
    // A quad by its corners in order bottom left, bottom right, top right, top left; `uvMin` belongs to
    // the bottom left corner, `uvMax` to the top right. `colour` is already display encoded, 0..255.
    void quad(GLuint texture, const Vec3& bl, const Vec3& br, const Vec3& tr, const Vec3& tl, Vec2 uvMin, Vec2 uvMax,
              const uint8_t colour[4]);
    // An axis-aligned quad in the z = 0 plane, x0,y0 bottom left.
    void rect(GLuint texture, float x0, float y0, float x1, float y1, Vec2 uvMin, Vec2 uvMax, const uint8_t colour[4]);
    // Draws everything gathered since begin into the bound framebuffer and viewport, positions through
    // `transform`; depth-tested (LEQUAL, not written) when `depthTest`. Sets all the state it needs.
    void draw(const Mat4& transform, Blend blend, bool depthTest);
    // Nothing gathered since begin.
    bool empty() const { return vertices_.empty(); }
    // Draw calls made by the last draw (one per texture run).
    int lastDrawCalls() const { return lastDrawCalls_; }

private:
    struct Vertex {
        float x, y, z;
        float u, v;
        uint8_t rgba[4];
    };
    struct Run {
        GLuint texture;
        GLint first;
        GLsizei count;
    };

    GlApi& gl_;
    GLuint program_ = 0;
    GLint transformLocation_ = -1;
    GLuint vao_ = 0;
    GLuint buffer_ = 0;
    GLuint sampler_ = 0;
    size_t capacity_ = 0;  // bytes of the GL buffer
    std::vector<Vertex> vertices_;
    std::vector<Run> runs_;
    int lastDrawCalls_ = 0;
};

// A linear colour as 8-bit display values (rgb gamma encoded, alpha as is), scaled by `alpha`.
void encodeColour(const Color& linear, float alpha, uint8_t out[4]);

} // namespace fl
