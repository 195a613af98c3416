/*
 * Turns a camera's transform, field of view, viewport and lens shift into matrices, and maps
 * between world points and screen pixels. pixelRect gives the aspect, the aspect may widen the
 * field of view, and both shape the projection. ScreenRays copies these results once and runs the
 * mapping backwards, from pixel to ray. The projection and ScreenRays::through must apply the lens
 * shift with opposite effect, or taps would miss what is drawn under them.
 */
#include "platform/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/World.h"

namespace fl {

void Camera::reflect(ClassBuilder<Camera>& c) {
    c.field("fieldOfView", &Camera::fieldOfView)
        .field("minHorizontalFieldOfView", &Camera::minHorizontalFieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("viewport", &Camera::viewport)
        .field("lensShift", &Camera::lensShift)
        .field("isMain", &Camera::isMain)
        .field("antialiasing", &Camera::antialiasing)
        .field("shadows", &Camera::shadows)
        .field("postProcessing", &Camera::postProcessing)
        .field("depth", &Camera::depth)
        .field("background", &Camera::background);
}
FL_REGISTER_COMPONENT(Camera);

// The first enabled camera on an active object is kept as the fallback while the search goes on
// for one with isMain set. Null when no camera qualifies.
Camera* Camera::main(const World& world) {
    Camera* first = nullptr;
    Camera* tagged = nullptr;
    world.visit([&](GameObject& o) {
        if (!o.activeInHierarchy()) return true;
        for (Camera* cam : o.getComponents<Camera>()) {
            if (!cam->enabled()) continue;
            if (!first) first = cam;
            if (cam->isMain) {
                tagged = cam;
                return false;
            }
        }
        return true;
    });
    return tagged ? tagged : first;
}

// A viewport of (0.5, 0, 0.5, 1) on a 1920 x 1080 screen gives x 960, y 0, width 960, height 1080.
Vec4 Camera::pixelRect(Vec2 screen) const {
    return {viewport.x * screen.x, viewport.y * screen.y, viewport.z * screen.x, viewport.w * screen.y};
}

float Camera::aspect(Vec2 screen) const {
    const Vec4 r = pixelRect(screen);
    return r.w > 0.0f ? r.z / r.w : 1.0f;
}

float Camera::verticalFieldOfView(Vec2 screen) const {
    // Outside 0 to 180 degrees, ends excluded, the limit is ignored. Within it, a limit of 60 at
    // aspect 0.5 needs 2 * atan(0.577 / 0.5), about 98 degrees, so a vertical 60 widens to 98; at
    // aspect 2 only about 32 is needed and 60 stays.
    if (!(minHorizontalFieldOfView > 0.0f && minHorizontalFieldOfView < 180.0f)) return fieldOfView;
    const float needed = 2.0f * std::atan(std::tan(glm::radians(minHorizontalFieldOfView) * 0.5f) / aspect(screen));
    return std::max(fieldOfView, glm::degrees(needed));
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    const Vec3 eye = t.position();
    return glm::lookAt(eye, eye + t.forward(), t.up());
}

Mat4 Camera::projectionMatrix(Vec2 screen) const {
    Mat4 p = glm::perspective(glm::radians(verticalFieldOfView(screen)), aspect(screen), nearClip, farClip);
    // Normalised device x and y gain 2 * shift after the divide by w (which is the depth): add
    // 2 * shift * (-z) to clip x and y, that is -2 * shift on the z column's x and y entries.
    p[2][0] -= 2.0f * lensShift.x;
    p[2][1] -= 2.0f * lensShift.y;
    return p;
}

Vec3 Camera::worldToScreenPoint(const Vec3& world, Vec2 screen) const {
    const Vec4 clip = projectionMatrix(screen) * viewMatrix() * Vec4(world, 1.0f);
    const Vec4 r = pixelRect(screen);
    // Avoids dividing by zero for a point level with the camera. Behind the camera w is negative
    // and x and y come out mirrored, so callers need to check the returned z before using them.
    const float w = clip.w != 0.0f ? clip.w : 1e-6f;
    const Vec3 ndc = Vec3(clip) / w;
    // clip.w is the distance along the view direction for a perspective projection.
    return {r.x + (ndc.x * 0.5f + 0.5f) * r.z, r.y + (ndc.y * 0.5f + 0.5f) * r.w, clip.w};
}

// Works out the whole camera frame for a single ray; for many rays from one pose, keep one
// ScreenRays instead.
Ray Camera::screenPointToRay(Vec2 pixel, Vec2 screen) const { return ScreenRays(*this, screen).through(pixel); }

// A snapshot: moving the camera or changing its fields or the screen size afterwards does not
// alter this object.
ScreenRays::ScreenRays(const Camera& camera, Vec2 screen) {
    viewProjection_ = camera.projectionMatrix(screen) * camera.viewMatrix();
    rect_ = camera.pixelRect(screen);
    shift_ = Vec2(camera.lensShift);
    tanHalf_ = std::tan(glm::radians(camera.verticalFieldOfView(screen)) * 0.5f);
    aspect_ = camera.aspect(screen);
    const Transform& t = camera.transform();
    origin_ = t.position();
    forward_ = t.forward();
    right_ = t.right();
    up_ = t.up();
}

ScreenRect ScreenRays::bounds(const Vec3& lo, const Vec3& hi) const {
    constexpr float kAll = 1e30f;
    // Starts inside out, so the first corner projected sets both min and max.
    ScreenRect out{Vec2(kAll), Vec2(-kAll)};
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the counter picks low or high on one axis: corner 5 (binary 101) is hi.x,
        // lo.y, hi.z.
        const Vec3 p((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
        const Vec4 clip = viewProjection_ * Vec4(p, 1.0f);
        if (!(clip.w > 1e-6f)) return {Vec2(-kAll), Vec2(kAll)};
        const Vec2 pixel(rect_.x + (clip.x / clip.w * 0.5f + 0.5f) * rect_.z, rect_.y + (clip.y / clip.w * 0.5f + 0.5f) * rect_.w);
        out.min = glm::min(out.min, pixel);
        out.max = glm::max(out.max, pixel);
    }
    return out;
}

std::array<Plane, 4> ScreenRays::pyramid(const ScreenRect& rect) const {
    // The corners go round the rectangle in order, so each neighbouring pair spans one side of the
    // pyramid.
    const Vec3 corners[4] = {through(rect.min).direction, through({rect.max.x, rect.min.y}).direction,
                             through(rect.max).direction, through({rect.min.x, rect.max.y}).direction};
    const Vec3 middle = through((rect.min + rect.max) * 0.5f).direction;
    std::array<Plane, 4> planes;
    for (int i = 0; i < 4; ++i) {
        Vec3 n = glm::cross(corners[i], corners[(i + 1) % 4]);
        // The ray through the middle lies inside, so a normal facing away from it is turned round.
        if (glm::dot(n, middle) < 0.0f) n = -n;
        // This offset puts the eye on the plane. The normal is not unit length, so only the sign
        // of dot(normal, x) + offset is meaningful, not its size as a distance.
        planes[static_cast<size_t>(i)] = {n, -glm::dot(n, origin_)};
    }
    return planes;
}

Ray ScreenRays::through(Vec2 pixel) const {
    // Undoes the projection's shift: with lensShift.x 0.25, a pixel three quarters across gives
    // 0.5 - 0.5 = 0, straight ahead. A viewport without width or height counts as hit at its
    // centre on that axis.
    const Vec4& r = rect_;
    const float nx = (r.z > 0.0f ? ((pixel.x - r.x) / r.z) * 2.0f - 1.0f : 0.0f) - 2.0f * shift_.x;
    const float ny = (r.w > 0.0f ? ((pixel.y - r.y) / r.w) * 2.0f - 1.0f : 0.0f) - 2.0f * shift_.y;
    return {origin_, glm::normalize(forward_ + right_ * (nx * tanHalf_ * aspect_) + up_ * (ny * tanHalf_))};
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    return worldToScreenPoint(world, gameObject().world().input().screenSize());
}

Ray Camera::screenPointToRay(Vec2 pixel) const {
    return screenPointToRay(pixel, gameObject().world().input().screenSize());
}

} // namespace fl
