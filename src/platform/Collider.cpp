/*
 * Ties colliders to the physics world over their lifetime and exposes the box, sphere, capsule and
 * mesh shapes' fields by name. A collider adds itself on awake and removes itself on destroy,
 * keeping the service pointer in between.
 */
#include "platform/Collider.h"

#include "platform/GameObject.h"
#include "platform/Physics.h"
#include "platform/World.h"

namespace fl {

void Collider::awake() {
    physics_ = &world().service<PhysicsWorld>();
    physics_->add(*this);
}

void Collider::onDestroy() {
    // Leaves the physics world now, so a ray cast later in this frame no longer hits it.
    if (physics_) physics_->remove(*this);
    physics_ = nullptr;
}

// False before awake and after onDestroy, when the pointer is null.
bool Collider::inPhysicsWorld() const { return physics_ && physics_->contains(*this); }

void BoxCollider::reflect(ClassBuilder<BoxCollider>& c) {
    reflectBase(c);
    c.field("size", &BoxCollider::size).field("center", &BoxCollider::center);
}
FL_REGISTER_COMPONENT(BoxCollider);

void SphereCollider::reflect(ClassBuilder<SphereCollider>& c) {
    reflectBase(c);
    c.field("radius", &SphereCollider::radius).field("center", &SphereCollider::center);
}
FL_REGISTER_COMPONENT(SphereCollider);

void CapsuleCollider::reflect(ClassBuilder<CapsuleCollider>& c) {
    reflectBase(c);
    c.field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction)
        .field("center", &CapsuleCollider::center);
}
FL_REGISTER_COMPONENT(CapsuleCollider);

void MeshCollider::reflect(ClassBuilder<MeshCollider>& c) {
    reflectBase(c);
    c.field("convex", &MeshCollider::convex);
}
FL_REGISTER_COMPONENT(MeshCollider);

// An override wins over the object's MeshFilter. The filter found is remembered, but its mesh is
// asked for on each call, so a filter that switches meshes is followed. Null when there is neither
// an override nor a filter, so callers must check.
std::shared_ptr<const MeshData> MeshCollider::currentMesh() {
    if (override_) return override_;
    MeshFilter* filter = filter_.get();
    if (!filter) {
        // The filter may come after the collider; look again until one is there.
        filter = gameObject().getComponent<MeshFilter>();
        filter_ = filter;
    }
    return filter ? filter->mesh() : nullptr;
}

} // namespace fl
