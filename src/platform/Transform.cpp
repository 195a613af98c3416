/*
 * Works out world transforms on demand by walking the owner's parent chain, so no world value is
 * cached here. The world setters convert into the parent's space and go through the local setters,
 * which store the value and call touch.
 */
#include "platform/Transform.h"

#include "platform/GameObject.h"
#include "platform/World.h"

namespace fl {

void Transform::touch() {
    ++version_;
    if (owner_) owner_->world_->bumpSceneRevision();
}

Mat4 Transform::localMatrix() const {
    Mat4 m = glm::mat4_cast(rotation_);
    // Scaling the rotation's columns applies scale before rotation.
    m[0] *= scale_.x;
    m[1] *= scale_.y;
    m[2] *= scale_.z;
    m[3] = Vec4(position_, 1.0f);
    return m;
}

Mat4 Transform::localToWorld() const {
    Mat4 m = localMatrix();
    // Each parent multiplies from the left, so the outermost ancestor is applied last.
    for (const GameObject* p = owner_ ? owner_->parent_ : nullptr; p; p = p->parent_) m = p->transform_.localMatrix() * m;
    return m;
}

Vec3 Transform::position() const {
    if (!owner_ || !owner_->parent_) return position_;
    return Vec3(owner_->parent_->transform_.localToWorld() * Vec4(position_, 1.0f));
}

Quat Transform::rotation() const {
    Quat q = rotation_;
    for (const GameObject* p = owner_ ? owner_->parent_ : nullptr; p; p = p->parent_) q = p->transform_.rotation_ * q;
    return q;
}

void Transform::setPosition(const Vec3& world) {
    if (!owner_ || !owner_->parent_) {
        setLocalPosition(world);
        return;
    }
    const Mat4 inv = glm::inverse(owner_->parent_->transform_.localToWorld());
    setLocalPosition(Vec3(inv * Vec4(world, 1.0f)));
}

void Transform::setRotation(const Quat& world) {
    if (!owner_ || !owner_->parent_) {
        setLocalRotation(world);
        return;
    }
    // World rotation is parent * local, so local is inverse(parent) * world.
    setLocalRotation(glm::inverse(owner_->parent_->transform_.rotation()) * world);
}

} // namespace fl
