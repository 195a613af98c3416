#pragma once
// Colliders: the shapes that ray casts hit and contacts are found between (see Physics.h).
//
// A collider takes part while it is enabled and its object is active in the scene; its object's layer
// decides which ray casts see it. It follows its object's transform, scale included (a box, sphere or
// capsule by its dimensions, a mesh by its vertices), and leaves the physics world at once when it or its
// object is destroyed. Collider fields may be changed at any time; the next query sees them. A change
// of a MeshFilter's fields reaches its mesh collider once the mesh is rebuilt (MeshFilter::mesh(),
// setMesh) or at the next physics step.

#include <memory>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Mesh.h"
#include "platform/Ref.h"
#include "platform/Registry.h"

namespace fl {

class PhysicsWorld;

enum class ColliderKind { Box, Sphere, Capsule, Mesh };

class Collider : public Component {
public:
    // Checked for contacts with every other collider in each physics step (a moving, kinematic collider:
    // the camera rig bumping into blockers). Contact steps go to the components of both objects.
    bool reportsContacts = false;

    ColliderKind kind() const { return kind_; }
    // In the physics world as of the last physics sync: enabled, active, and with a usable shape.
    bool inPhysicsWorld() const;

protected:
    explicit Collider(ColliderKind kind) : kind_(kind) {}
    void awake() override;
    void onDestroy() override;

    // Registers the fields every collider has (call from the subclass's reflect).
    template <typename T>
    static void reflectBase(ClassBuilder<T>& c) {
        c.field("reportsContacts", static_cast<bool T::*>(&Collider::reportsContacts));
    }

private:
    friend class PhysicsWorld;
    ColliderKind kind_;
    PhysicsWorld* physics_ = nullptr;
    int physicsSlot_ = -1;
};

// An axis-aligned box in the object's space.
class BoxCollider : public Collider {
public:
    static void reflect(ClassBuilder<BoxCollider>& c);
    BoxCollider() : Collider(ColliderKind::Box) {}

    Vec3 size{1.0f};    // edge lengths, object units
    Vec3 center{0.0f};  // object space
};

class SphereCollider : public Collider {
public:
    static void reflect(ClassBuilder<SphereCollider>& c);
    SphereCollider() : Collider(ColliderKind::Sphere) {}

    float radius = 0.5f;  // object units; scaled by the largest axis of the object's scale
    Vec3 center{0.0f};
};

class CapsuleCollider : public Collider {
public:
    static void reflect(ClassBuilder<CapsuleCollider>& c);
    CapsuleCollider() : Collider(ColliderKind::Capsule) {}

    float radius = 0.5f;
    float height = 2.0f;  // whole length, both caps included
    int direction = 1;    // axis: 0 x, 1 y, 2 z
    Vec3 center{0.0f};
};

// The triangles of the object's MeshFilter (or of a mesh set in code). Mesh colliders of the same mesh
// share one triangle tree. A convex one (or one that reports contacts) uses the mesh's convex hull, since
// two triangle meshes never touch.
class MeshCollider : public Collider {
public:
    static void reflect(ClassBuilder<MeshCollider>& c);
    MeshCollider() : Collider(ColliderKind::Mesh) {}

    bool convex = false;

    // Uses `mesh` instead of the MeshFilter's; nullptr goes back to the MeshFilter.
    void setMesh(std::shared_ptr<const MeshData> mesh) { override_ = std::move(mesh); }
    // The mesh the collider is made from now (nullptr when the object has none).
    std::shared_ptr<const MeshData> currentMesh();

private:
    friend class PhysicsWorld;
    std::shared_ptr<const MeshData> override_;
    Ref<MeshFilter> filter_;
    bool warned_ = false;
};

} // namespace fl
