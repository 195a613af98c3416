#pragma once
// The physics service: ray casts against colliders and contacts between them. No dynamics: nothing falls
// or bounces; colliders sit where their objects are.
//
//     auto& physics = world.service<PhysicsWorld>();
//     if (auto hit = physics.raycast(*camera, pointer, 10000.0f, LayerMask::of({8})))
//         use(hit->object.get());
//
// - Queries always see the scene as it is: colliders created, moved, disabled or destroyed earlier in the
//   same frame are taken into account before the query runs (destroyed ones leave at once).
// - The physics step runs after the per-frame pass (World.h, step 5): every collider that reports
//   contacts is tested against all the others; for each pair that starts touching, onContactBegin runs on
//   the enabled components of both objects (Contact::other is the other object), and onContactEnd once
//   when they part, or when one of them is disabled, deactivated or destroyed (then `other` may read as
//   empty). Ends are delivered before begins. Colliders of one object never touch each other.

#include <memory>
#include <optional>
#include <vector>

#include "platform/Camera.h"
#include "platform/Collider.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/World.h"

namespace fl {

// Every layer except "ignore ray cast" (2).
inline constexpr LayerMask kDefaultRaycastMask{~(1u << kLayerIgnoreRaycast)};

struct RaycastHit {
    Ref<Collider> collider;
    ObjectRef object;       // the collider's object
    Vec3 point{0.0f};       // world space
    Vec3 normal{0.0f};      // unit, facing the ray's origin
    float distance = 0.0f;  // from the ray's origin, world units
};

// A collider's place in the physics world: its object and world-space bounds (a little larger than its
// shape, never smaller).
struct ColliderBounds {
    GameObject* object = nullptr;
    Vec3 lo{0.0f}, hi{0.0f};
};

class PhysicsWorld final : public Service, public FrameHook {
public:
    // The service as `world.service<PhysicsWorld>()` makes it; it runs as a frame hook of `world`.
    static std::unique_ptr<PhysicsWorld> makeDefault(World& world);
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The nearest collider on one of `mask`'s layers along the ray, within `maxDistance` world units.
    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = kUnlimited,
                                      LayerMask mask = kDefaultRaycastMask);
    // Same, along the ray from `camera` through a screen point (pixels, origin bottom left).
    std::optional<RaycastHit> raycast(const Camera& camera, Vec2 pixel, float maxDistance = kUnlimited,
                                      LayerMask mask = kDefaultRaycastMask);

    // The colliders on `mask`'s layers whose bounds reach into the convex volume where every plane's
    // normal . x + offset >= 0 (at most 8 planes), with their bounds, into `out` (cleared first; it keeps
    // its storage, so a caller reusing it allocates nothing). A broad query, from the physics world's own
    // bounds trees: what it leaves out lies wholly outside the volume, so no ray inside it can hit that.
    void collidersInside(const Plane* planes, int count, LayerMask mask, std::vector<ColliderBounds>& out);

    // Brings the physics world in line with the scene now (queries and the physics step do it themselves).
    void sync();

    // Many queries in a row with nothing moved between them (a tap's 257 rays): syncs once when made, and
    // the queries made while it lives skip their own sync. Destroyed colliders still leave at once.
    class QueryBatch {
    public:
        explicit QueryBatch(PhysicsWorld& physics);
        ~QueryBatch();
        QueryBatch(const QueryBatch&) = delete;
        QueryBatch& operator=(const QueryBatch&) = delete;

    private:
        PhysicsWorld& physics_;
    };

    // Colliders in the physics world (enabled, active, with a shape) as of the last sync.
    int colliderCount() const;
    // Touching pairs as of the last physics step.
    int contactCount() const;

    // The physics step (World.h, frame step 5): sync, then contacts found and their steps delivered.
    void afterUpdate(World& world) override;

    static constexpr float kUnlimited = 1e30f;

private:
    friend class Collider;
    struct Impl;
    void add(Collider& collider);
    void remove(Collider& collider);
    bool contains(const Collider& collider) const;
    // Runs a contact step on a component (Component's contact steps are protected).
    static void deliver(Component& component, const Contact& contact, bool begin);

    std::unique_ptr<Impl> impl_;
};

} // namespace fl
