#pragma once
// The directional light's shadow map: a square depth texture compared in the lit shader (2x2 PCF),
// with an orthographic light view fitted to what the camera sees. Internal to platform/sdl.

#include <string>

#include "platform/Math.h"
#include "platform/sdl/GlApi.h"

namespace fl {

class ShadowMap {
public:
    explicit ShadowMap(GlApi& gl) : gl_(gl) {}
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    // Makes the depth texture `size` x `size` pixels (again only when the size changes). False with
    // `error` when the driver cannot make it; it then stays unusable until another size is asked for.
    bool ensure(int size, std::string& error);
    // Fits the light's view: looking along `direction` (unit, world), covering the world box of the
    // receivers in x and y, and reaching back to every caster in depth.
    void fit(const Vec3& direction, const Vec3& receiversMin, const Vec3& receiversMax, const Vec3& castersMin,
             const Vec3& castersMax);
    // Binds the map's framebuffer and clears it, with the depth state of the shadow pass.
    void begin();

    // World to light clip space.
    const Mat4& viewProjection() const { return viewProjection_; }
    // World to shadow texture coordinates and depth (0..1).
    const Mat4& textureMatrix() const { return textureMatrix_; }
    GLuint texture() const { return texture_; }
    // Pixels along a side; 0 before ensure succeeds.
    int size() const { return ready_ ? size_ : 0; }
    // Frees the texture (scenes without shadows need none); the next ensure makes it again.
    void drop();

private:
    void release();
    GlApi& gl_;
    GLuint texture_ = 0, framebuffer_ = 0;
    int size_ = 0;
    bool ready_ = false;
    Mat4 viewProjection_{1.0f};
    Mat4 textureMatrix_{1.0f};
};

} // namespace fl
