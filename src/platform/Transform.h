#pragma once
// The transform of a scene object.

#include <cstdint>

#include "platform/Math.h"

namespace fl {

class GameObject;

// Position, rotation and scale relative to the parent. World values are derived through the parents.
class Transform {
public:
    const Vec3& localPosition() const { return position_; }
    const Quat& localRotation() const { return rotation_; }
    const Vec3& localScale() const { return scale_; }
    void setLocalPosition(const Vec3& p) { position_ = p; touch(); }
    void setLocalRotation(const Quat& q) { rotation_ = glm::normalize(q); touch(); }
    void setLocalScale(const Vec3& s) { scale_ = s; touch(); }
    // Local rotation as Euler angles in degrees (z, then x, then y).
    Vec3 localEulerAngles() const { return eulerFromQuat(rotation_); }
    void setLocalEulerAngles(const Vec3& degrees) { setLocalRotation(quatFromEuler(degrees)); }

    Vec3 position() const;
    Quat rotation() const;
    void setPosition(const Vec3& world);
    void setRotation(const Quat& world);
    // World rotation as Euler angles in degrees.
    Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
    void setEulerAngles(const Vec3& degrees) { setRotation(quatFromEuler(degrees)); }
    // Turns about the object's own axes by Euler angles in degrees.
    void rotateSelf(const Vec3& degrees) { setLocalRotation(rotation_ * quatFromEuler(degrees)); }
    // Turns about the world axes by Euler angles in degrees.
    void rotateWorld(const Vec3& degrees) { setRotation(quatFromEuler(degrees) * rotation()); }

    // The object looks along -z, with +y up and +x to its right (so a camera sees +x on the screen's right).
    Vec3 forward() const { return rotation() * Vec3(0, 0, -1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

    Mat4 localMatrix() const;
    Mat4 localToWorld() const;

    // Bumped on every change of this transform or a parent's re-parenting; physics and rendering compare it.
    uint64_t version() const { return version_; }

private:
    friend class GameObject;
    friend class World;
    void touch();
    GameObject* owner_ = nullptr;
    Vec3 position_{0.0f};
    Quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale_{1.0f};
    uint64_t version_ = 0;
};

} // namespace fl
