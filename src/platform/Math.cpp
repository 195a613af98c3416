/*
 * Converts between Euler angles in degrees and quaternions in one fixed axis order, and builds
 * layer masks from lists of layers.
 */
#include "platform/Math.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace fl {

Quat quatFromEuler(const Vec3& degrees) {
    const Vec3 r = glm::radians(degrees);
    const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
    // eulerFromQuat() takes apart exactly this product, so the two must change together.
    return qy * qx * qz;
}

namespace {
float wrapDegrees(float d) {
    // fmod keeps the sign, so -90 first stays -90 and then becomes 270. A value a hair below 360
    // snaps to 0.
    float w = std::fmod(d, 360.0f);
    if (w < 0) w += 360.0f;
    if (w >= 359.9999f) w = 0.0f;
    return w;
}
} // namespace

Vec3 eulerFromQuat(const Quat& qIn) {
    // Decompose R = Ry * Rx * Rz.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // m[col][row]
    const float sx = -m[2][1];
    float x, y, z;
    if (std::abs(sx) < 0.99999f) {
        x = std::asin(sx);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: roll and yaw share one axis, put it all in yaw.
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)), wrapDegrees(glm::degrees(z))};
}

LayerMask LayerMask::of(std::initializer_list<int> layers) {
    LayerMask m;
    // Layers outside 0..31 are skipped, as shifting by 32 or more is undefined. {0, 5} gives bits
    // 33.
    for (int l : layers)
        if (l >= 0 && l < 32) m.bits |= 1u << l;
    return m;
}

} // namespace fl
