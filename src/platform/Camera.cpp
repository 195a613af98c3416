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

Vec4 Camera::pixelRect(Vec2 screen) const {
    return {viewport.x * screen.x, viewport.y * screen.y, viewport.z * screen.x, viewport.w * screen.y};
}

float Camera::aspect(Vec2 screen) const {
    const Vec4 r = pixelRect(screen);
    return r.w > 0.0f ? r.z / r.w : 1.0f;
}

float Camera::verticalFieldOfView(Vec2 screen) const {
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
    const float w = clip.w != 0.0f ? clip.w : 1e-6f;
    const Vec3 ndc = Vec3(clip) / w;
    // clip.w is the distance along the view direction for a perspective projection.
    return {r.x + (ndc.x * 0.5f + 0.5f) * r.z, r.y + (ndc.y * 0.5f + 0.5f) * r.w, clip.w};
}

Ray Camera::screenPointToRay(Vec2 pixel, Vec2 screen) const {
    const Vec4 r = pixelRect(screen);
    const float nx = (r.z > 0.0f ? ((pixel.x - r.x) / r.z) * 2.0f - 1.0f : 0.0f) - 2.0f * lensShift.x;
    const float ny = (r.w > 0.0f ? ((pixel.y - r.y) / r.w) * 2.0f - 1.0f : 0.0f) - 2.0f * lensShift.y;
    const float tanHalf = std::tan(glm::radians(verticalFieldOfView(screen)) * 0.5f);
    const Transform& t = transform();
    const Vec3 dir = glm::normalize(t.forward() + t.right() * (nx * tanHalf * aspect(screen)) + t.up() * (ny * tanHalf));
    return {t.position(), dir};
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    return worldToScreenPoint(world, gameObject().world().input().screenSize());
}

Ray Camera::screenPointToRay(Vec2 pixel) const {
    return screenPointToRay(pixel, gameObject().world().input().screenSize());
}

} // namespace fl
