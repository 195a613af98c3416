/*
 * Keeps a Bullet collision world in line with the scene's colliders and answers ray casts, volume
 * queries and touch events from it. Each registered collider owns a slot whose number is stored
 * both on the collider and on its Bullet body, so either leads to the other. Syncing compares a
 * slot's recorded pose, shape key and centre with the scene, and changes Bullet only where they
 * differ. Queries sync first, unless a batch is open, and then read Bullet's trees. The frame step
 * syncs, compares the touching pairs with those of the step before, and only then runs component
 * code, which may itself add or remove colliders.
 */
#include "platform/Physics.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "platform/BulletIncludes.h"
#include "platform/GameObject.h"
#include "platform/Log.h"

namespace fl {

namespace {

btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// One triangle tree per mesh, shared by every mesh collider of that mesh. It reads the mesh's own arrays.
struct MeshShape {
    // Keeps alive the arrays that Bullet reads through `arrays`. Members are destroyed in reverse
    // order, so the shape goes first, then the array view, then the data.
    std::shared_ptr<const MeshData> data;
    uint64_t version = 0;
    std::unique_ptr<btTriangleIndexVertexArray> arrays;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};

// What a collider's shape was made from; when it changes the shape is made again.
struct ShapeKey {
    ColliderKind kind = ColliderKind::Box;
    Vec3 dims{0.0f};  // box: size; sphere, capsule: radius, height, direction
    Vec3 scale{1.0f};
    const MeshData* mesh = nullptr;
    uint64_t meshVersion = 0;
    bool convex = false;
    bool operator==(const ShapeKey&) const = default;
};

// The vector may move entries when it grows, so lasting links to an entry are slot numbers, not
// pointers.
struct Entry {
    Collider* collider = nullptr;  // nullptr: a free slot
    GameObject* object = nullptr;
    uint64_t id = 0;               // never reused, so contact pairs survive slot reuse
    // On the heap because Bullet holds its address, which must stay the same when the entries
    // vector reallocates.
    std::unique_ptr<btCollisionObject> body;
    std::shared_ptr<const MeshData> meshData;  // keeps the key's mesh pointer meaningful
    const MeshFilter* filter = nullptr;        // where the mesh came from, and its revision then
    uint64_t filterRevision = 0;
    std::shared_ptr<MeshShape> mesh;
    std::unique_ptr<btCollisionShape> own;     // a primitive, a hull, or a scaled view of `mesh`
    // Not owned: points at `own` or at the shared tree in `mesh`. Null means there is nothing to
    // hit, and the collider stays out of the world.
    btCollisionShape* shape = nullptr;
    ShapeKey key;
    // False until the first rebuild, so the default key above is not taken for a shape that was
    // really built.
    bool keyed = false;
    uint64_t poseHash = 0;
    bool posed = false;
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};
    // Kept out of the key: a new centre only moves the body, it does not rebuild the shape.
    Vec3 center{0.0f};
    bool inWorld = false;
    // Set once a missing mesh has been logged, and cleared when a lookup finds one, so each loss
    // is logged once rather than every frame.
    bool warned = false;
};

// Because the smaller id comes first, a pair found from either side compares equal. The order by
// a, then b, is what the sort, the merge and the binary search below rely on.
struct Pair {
    uint64_t a = 0, b = 0;  // collider ids, a < b
    // References, not pointers: an object may be destroyed before the end of its contact is
    // delivered.
    ObjectRef objectA, objectB;
    bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool sameAs(const Pair& o) const { return a == o.a && b == o.b; }
};

Vec3 centerOf(const Collider& c) {
    switch (c.kind()) {
    case ColliderKind::Box: return static_cast<const BoxCollider&>(c).center;
    case ColliderKind::Sphere: return static_cast<const SphereCollider&>(c).center;
    case ColliderKind::Capsule: return static_cast<const CapsuleCollider&>(c).center;
    case ColliderKind::Mesh: return Vec3(0.0f);
    }
    return Vec3(0.0f);
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

struct PhysicsWorld::Impl {
    explicit Impl(World& w) : world(w) {
        // Only moved colliders get new bounds (updateSingleAabb); nothing steps the whole world.
        bullet.setForceUpdateAllAabbs(false);
    }
    // Bodies must leave while `bullet` still exists. The entries are declared after it and so
    // destroyed before it, which would leave Bullet holding pointers to deleted bodies.
    ~Impl() {
        for (Entry& e : entries) leave(e);
    }

    World& world;
    // Declaration order matters for these four: the dispatcher takes the configuration, and the
    // world takes the other three, so the world must be built last and destroyed first.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld bullet{&dispatcher, &broadphase, &config};

    std::vector<Entry> entries;
    std::vector<int> freeSlots;
    uint64_t nextId = 1;
    int inWorld = 0;
    int batches = 0;  // open QueryBatches
    // Compared with the current revision twice: to skip a whole sync, and within one to skip
    // looking at each mesh collider's filter.
    uint64_t meshRevision = ~0ull;  // MeshFilter::anyRevision() at the end of the last sync
    // Weak, so a tree lives only as long as some entry uses it; the map alone keeps none alive.
    std::unordered_map<const MeshData*, std::weak_ptr<MeshShape>> meshShapes;

    // `touching` holds the pairs of the last step, sorted and without duplicates; `found` is
    // filled by the current step and then swapped in.
    std::vector<Pair> touching, found;
    struct Event { bool begin; Pair pair; };
    std::vector<Event> events;
    std::vector<AnyRef> targets;
    std::vector<const btDbvtNode*> queryStack;

    // Can be called on an entry that is already out, so the count drops once per departure. Shape
    // and key stay, which lets a collider that is switched back on return without a rebuild.
    void leave(Entry& e) {
        if (!e.inWorld) return;
        bullet.removeCollisionObject(e.body.get());
        e.inWorld = false;
        --inWorld;
    }

    std::shared_ptr<MeshShape> meshShape(const std::shared_ptr<const MeshData>& data) {
        auto& slot = meshShapes[data.get()];
        // The address alone is not enough: the version check catches a mesh edited in place, which
        // needs a new tree.
        if (auto shared = slot.lock(); shared && shared->data == data && shared->version == data->version) return shared;
        if (meshShapes.size() > 64) std::erase_if(meshShapes, [](const auto& m) { return m.second.expired(); });
        auto made = std::make_shared<MeshShape>();
        made->data = data;
        made->version = data->version;
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(data->indices.size() / 3);
        // Bullet is given the addresses of the mesh's arrays and copies nothing, which is why the
        // MeshShape holds on to `data`. A step of three 32-bit indices leads from one triangle to
        // the next, so 36 indices make 12 triangles.
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(data->indices.data());
        part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(uint32_t));
        part.m_numVertices = static_cast<int>(data->positions.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(data->positions.data());
        part.m_vertexStride = static_cast<int>(sizeof(Vec3));
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        made->arrays = std::make_unique<btTriangleIndexVertexArray>();
        made->arrays->addIndexedMesh(part, PHY_INTEGER);
        // The two flags ask for a tree with quantized bounds and for it to be built right away.
        made->shape = std::make_unique<btBvhTriangleMeshShape>(made->arrays.get(), true, true);
        // Looked up again instead of written through `slot`: the sweep above may have erased that
        // very element, since its pointer can be expired.
        meshShapes[data.get()] = made;
        return made;
    }

    // A mesh Bullet can read safely: whole triangles, indices in range, finite positions.
    static const char* meshProblem(const MeshData& m) {
        if (m.indices.size() < 3) return "the mesh has no triangles";
        if (m.indices.size() % 3 != 0) return "the mesh's index count is not a multiple of 3";
        // Bullet does not check indices itself, so a bad one would read past the array. With 8
        // positions, index 7 passes and 8 is refused.
        for (uint32_t i : m.indices)
            if (i >= m.positions.size()) return "the mesh has an index past its vertices";
        for (const Vec3& p : m.positions)
            if (!finite(p)) return "the mesh has a position that is not a finite number";
        return nullptr;
    }

    // Makes the entry's shape anew from the key. The key is recorded before any early return, so a
    // collider that cannot have a shape is not retried, nor its problem reported again, until
    // something in the key changes. After such a return `shape` is null and syncEntry keeps the
    // body out of the world.
    void rebuild(Entry& e, const ShapeKey& key, std::shared_ptr<const MeshData> data) {
        leave(e);
        e.key = key;
        e.keyed = true;
        // `own` may be a scaled view of the shared tree, so it is released before the reference to
        // that tree.
        e.own.reset();
        e.mesh.reset();
        e.meshData.reset();
        e.shape = nullptr;
        const Vec3 s = key.scale;
        const Vec3 as = glm::abs(s);
        if (!finite(s) || as.x < 1e-9f || as.y < 1e-9f || as.z < 1e-9f) return;  // flattened to nothing
        switch (key.kind) {
        case ColliderKind::Box: {
            // Bullet wants half extents. Size (2, 1, 4) with scale (1, -2, 0.5) multiplies to (2,
            // -2, 2), which gives halves of (1, 1, 1); a mirrored scale therefore makes no
            // difference. The lower limit turns a box with a zero side into a very thin slab.
            const Vec3 half = glm::max(glm::abs(key.dims * s) * 0.5f, Vec3(1e-6f));
            auto box = std::make_unique<btBoxShape>(toBt(half));
            // Bullet rounds a box's corners by its margin; keep that small against thin boxes.
            box->setMargin(std::min(0.04f, 0.1f * std::min({half.x, half.y, half.z})));
            e.own = std::move(box);
            break;
        }
        case ColliderKind::Sphere: {
            // A sphere cannot become an ellipsoid, so the largest axis scale wins: radius 0.5
            // under scale (1, 3, 2) becomes 1.5.
            const float r = key.dims.x * std::max({as.x, as.y, as.z});
            // Written as a negation so that a NaN radius is refused along with zero and negative
            // ones.
            if (!(r > 0.0f)) return;
            e.own = std::make_unique<btSphereShape>(r);
            break;
        }
        case ColliderKind::Capsule: {
            const int axis = std::clamp(static_cast<int>(key.dims.z), 0, 2);
            // The radius grows with the larger scale of the two axes across the capsule; the scale
            // along it affects only the height.
            const float radial = axis == 0 ? std::max(as.y, as.z) : axis == 1 ? std::max(as.x, as.z) : std::max(as.x, as.y);
            const float r = key.dims.x * radial;
            if (!(r > 0.0f)) return;
            // Bullet's capsule height runs between the centres of the two caps, while the
            // collider's includes the caps. Radius 0.5 and height 2 at scale 1 leave 1 between
            // them; a height below twice the radius leaves 0, which is a sphere.
            const float between = std::max(0.0f, key.dims.y * as[axis] - 2.0f * r);
            if (axis == 0) e.own = std::make_unique<btCapsuleShapeX>(r, between);
            else if (axis == 1) e.own = std::make_unique<btCapsuleShape>(r, between);
            else e.own = std::make_unique<btCapsuleShapeZ>(r, between);
            break;
        }
        case ColliderKind::Mesh: {
            if (!data) return;
            if (const char* problem = meshProblem(*data)) {
                world.reportError(fmt::format("object \"{}\": MeshCollider: {}", e.object->path(), problem));
                return;
            }
            e.meshData = data;
            if (key.convex) {
                auto hull = std::make_unique<btConvexHullShape>();
                // The scale goes into the points themselves, so a hull needs no scaled view.
                // `false` puts off the bounds update, which is done once after the loop instead of
                // for every point.
                for (const Vec3& p : data->positions) hull->addPoint(toBt(p * s), false);
                hull->recalcLocalAabb();
                hull->optimizeConvexHull();
                // The hull is exact; a margin would grow it.
                hull->setMargin(0.0f);
                e.own = std::move(hull);
            } else {
                // The tree is built without scale so that colliders of different sizes can share
                // it. One with a scale of exactly 1 uses it directly; the others wrap it in a thin
                // scaled view.
                e.mesh = meshShape(data);
                if (s != Vec3(1.0f)) e.own = std::make_unique<btScaledBvhTriangleMeshShape>(e.mesh->shape.get(), toBt(s));
                else e.shape = e.mesh->shape.get();
            }
            break;
        }
        }
        if (e.own) e.shape = e.own.get();
        e.body->setCollisionShape(e.shape);
    }

    // Updates one entry: activity first, then pose, shape key, centre and place in Bullet. `step`
    // is true in the frame step, where a mesh collider's source is always looked up afresh and a
    // missing mesh is logged.
    void syncEntry(Entry& e, bool step) {
        Collider& c = *e.collider;
        GameObject& o = *e.object;
        // One walk up the parents: active in the scene, and a fingerprint of every transform on the way.
        bool active = c.enabled() && !c.destroyed() && !o.destroyed();
        uint64_t hash = 1469598103934665603ull;
        for (const GameObject* g = &o; g; g = g->parent()) {
            active = active && g->activeSelf();
            // Mixing in the object's address as well as its transform's version makes a change of
            // parent show up, even when no version on the way differs.
            hash = (hash ^ reinterpret_cast<uintptr_t>(g)) * 1099511628211ull;
            hash = (hash ^ g->transform().version()) * 1099511628211ull;
        }
        // Returns before the pose is recorded. The old fingerprint stays, so any move made while
        // inactive is noticed once the collider is active again.
        if (!active) {
            leave(e);
            return;
        }
        bool moved = !e.posed || hash != e.poseHash;
        if (moved) {
            const Mat4 m = o.transform().localToWorld();
            // The scale is the product of the local scales up the chain, not the matrix's column lengths:
            // those wobble in the last bits while an object turns, and a changed scale rebuilds the shape.
            Vec3 s(1.0f);
            for (const GameObject* g = &o; g; g = g->parent()) s *= g->transform().localScale();
            e.position = Vec3(m[3]);
            e.rotation = o.transform().rotation();
            e.scale = s;
            e.poseHash = hash;
            e.posed = true;
        }

        ShapeKey key;
        key.kind = c.kind();
        key.scale = e.scale;
        std::shared_ptr<const MeshData> data;
        switch (c.kind()) {
        case ColliderKind::Box: key.dims = static_cast<const BoxCollider&>(c).size; break;
        // The unused components are fixed at zero, so only the radius can make the key differ.
        case ColliderKind::Sphere: key.dims = Vec3(static_cast<const SphereCollider&>(c).radius, 0.0f, 0.0f); break;
        case ColliderKind::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            key.dims = Vec3(cap.radius, cap.height, static_cast<float>(cap.direction));
            break;
        }
        case ColliderKind::Mesh: {
            auto& mc = static_cast<MeshCollider&>(c);
            // Two triangle meshes never touch, so a collider that looks for contacts is its hull.
            key.convex = mc.convex || mc.reportsContacts;
            // Between physics steps a query trusts the mesh it has while its source says nothing changed:
            // looking at every MeshFilter's fields for each of a tap's 257 rays would cost more than the rays.
            if (!step && e.keyed && (e.filter || mc.override_)) {
                // While no MeshFilter anywhere has handed out a new mesh, none of them needs a look.
                const bool quiet = meshRevision == MeshFilter::anyRevision();
                MeshFilter* filter = mc.override_ || quiet ? nullptr : mc.filter_.get();
                // An override is compared by address only, so a new version of the same mesh is
                // left for the frame step. Without one, the filter must be the same and still on
                // the revision seen at the last lookup.
                const bool same = mc.override_ ? mc.override_.get() == e.key.mesh
                                               : quiet || (filter && filter == e.filter && filter->revision() == e.filterRevision);
                if (same) {
                    data = e.meshData;
                    // Copying the old mesh fields makes this part of the key match, so only a
                    // change in scale or convexity can still cause a rebuild.
                    key.mesh = e.key.mesh;
                    key.meshVersion = e.key.meshVersion;
                    break;
                }
            }
            data = mc.currentMesh();
            // With neither a filter nor an override the shortcut above does not apply, so such a
            // collider looks for its mesh in every sync that reaches it.
            e.filter = mc.override_ ? nullptr : mc.filter_.get();
            e.filterRevision = e.filter ? e.filter->revision() : 0;
            key.mesh = data.get();
            key.meshVersion = data ? data->version : 0;
            if (!data && step && !e.warned) {
                e.warned = true;
                Log::line(fmt::format("object \"{}\": MeshCollider: the object has no MeshFilter with a mesh; nothing to hit",
                                      o.path()));
            }
            if (data) e.warned = false;
            break;
        }
        }
        if (!e.keyed || !(key == e.key)) {
            rebuild(e, key, std::move(data));
            // The rebuild took the body out of the world, so it has to be placed and added again
            // below.
            moved = true;
        }
        if (!e.shape) {
            leave(e);
            return;
        }
        const Vec3 center = centerOf(c);
        if (center != e.center) {
            e.center = center;
            moved = true;
        }
        if (moved || !e.inWorld) {
            btTransform t;
            // The centre is in the object's local space: it is scaled, then rotated, then moved.
            // Centre (0, 1, 0) under scale 2, without rotation, at position (5, 0, 0) ends up at
            // (5, 2, 0).
            t.setOrigin(toBt(e.position + e.rotation * (e.scale * e.center)));
            // Bullet takes x, y, z, w, while Quat's own constructor takes w first.
            t.setRotation(btQuaternion(e.rotation.x, e.rotation.y, e.rotation.z, e.rotation.w));
            e.body->setWorldTransform(t);
            // Only for a body already in the world. Adding one computes its bounds from the
            // transform, so the transform has to be set before the add below.
            if (e.inWorld) bullet.updateSingleAabb(e.body.get());
        }
        if (!e.inWorld) {
            // Layers are read at query time (RayFilter), so every object sits in every filter group.
            bullet.addCollisionObject(e.body.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
            e.inWorld = true;
            ++inWorld;
        }
    }

    void sync(bool step) {
        // Between frame steps a query re-reads the scene only when something it could see changed; collider
        // fields written directly by code are picked up by the next frame step.
        if (!step && world.sceneRevision() == sceneRevision && MeshFilter::anyRevision() == meshRevision) return;
        for (Entry& e : entries)
            if (e.collider) syncEntry(e, step);
        // Stored after the loop because syncEntry compares against the old value to tell whether
        // any filter has a new mesh.
        meshRevision = MeshFilter::anyRevision();
        sceneRevision = world.sceneRevision();
    }
    uint64_t sceneRevision = 0;

    // Holds for every body in the Bullet world: add() sets the index, and remove() takes the body
    // out before its slot is freed.
    const Entry& entryOf(const btCollisionObject* body) const {
        return entries[static_cast<size_t>(body->getUserIndex())];
    }

    struct RayFilter : btCollisionWorld::ClosestRayResultCallback {
        RayFilter(const btVector3& from, const btVector3& to, const Impl& impl, uint32_t mask)
            : ClosestRayResultCallback(from, to), impl_(impl), mask_(mask) {}
        // Replaces Bullet's own group test and runs before the exact shape test, so a collider on
        // an unwanted layer neither costs a shape test nor hides one behind it.
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const Entry& e = impl_.entryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            // One bit per layer: a mask of 8 shifted right by 3 leaves 1, so layer 3 is let
            // through.
            return e.collider && ((mask_ >> e.object->layer()) & 1u) != 0;
        }
        const Impl& impl_;
        uint32_t mask_;
    };

    // Gathers the pairs of one reporting collider during a single contactTest; findContacts
    // removes the duplicates between runs.
    struct ContactFinder : btCollisionWorld::ContactResultCallback {
        ContactFinder(const Impl& impl, const Entry& self, std::vector<Pair>& out) : impl_(impl), self_(self), out_(out) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const Entry& e = impl_.entryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            // Comparing objects rather than colliders leaves out the collider itself and its
            // siblings on the same object.
            return e.collider && e.inWorld && e.object != self_.object;
        }
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                                 const btCollisionObjectWrapper* b, int, int) override {
            // Touching means overlapping; closest points a little apart do not count.
            if (point.getDistance() > 0.0f) return 0.0f;
            // Bullet may pass the two bodies in either order, so the other one is whichever is not
            // self.
            const btCollisionObject* other =
                a->getCollisionObject() == self_.body.get() ? b->getCollisionObject() : a->getCollisionObject();
            const Entry& e = impl_.entryOf(other);
            Pair p;
            // The smaller id goes first whoever is testing: collider 7 meeting 3, or 3 meeting 7,
            // both record (3, 7).
            const bool selfFirst = self_.id < e.id;
            p.a = selfFirst ? self_.id : e.id;
            p.b = selfFirst ? e.id : self_.id;
            // One touching pair can yield several contact points in a row; this drops the repeats
            // early and keeps the list short.
            if (!out_.empty() && out_.back().sameAs(p)) return 0.0f;
            p.objectA = selfFirst ? self_.object : e.object;
            p.objectB = selfFirst ? e.object : self_.object;
            out_.push_back(p);
            return 0.0f;
        }
        const Impl& impl_;
        const Entry& self_;
        std::vector<Pair>& out_;
    };

    void findContacts() {
        found.clear();
        for (const Entry& e : entries) {
            // Only reporting colliders start a test. One that does not report still appears in a
            // pair when a reporting one touches it.
            if (!e.collider || !e.inWorld || !e.collider->reportsContacts) continue;
            ContactFinder finder(*this, e, found);
            bullet.contactTest(e.body.get(), finder);
        }
        // Two reporting colliders find each other twice. Sorting brings the copies together for
        // the removal, and also gives the order that the merge below needs.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end(), [](const Pair& x, const Pair& y) { return x.sameAs(y); }),
                    found.end());

        // Ends first, then begins, each in collider creation order.
        events.clear();
        // Both sorted lists are merged once per pass. With (1,2) and (1,4) touching before and
        // (1,4) and (2,3) found now, the first pass emits the end of (1,2) and the second the
        // begin of (2,3); (1,4) is in both and emits nothing.
        for (const bool begins : {false, true}) {
            size_t i = 0, j = 0;
            while (i < touching.size() || j < found.size()) {
                if (j == found.size() || (i < touching.size() && touching[i] < found[j])) {
                    if (!begins) events.push_back({false, touching[i]});
                    ++i;
                } else if (i == touching.size() || found[j] < touching[i]) {
                    if (begins) events.push_back({true, found[j]});
                    ++j;
                } else {
                    ++i;
                    ++j;
                }
            }
        }
        touching.swap(found);
    }

    void deliverTo(const ObjectRef& target, const ObjectRef& other, bool begin) {
        GameObject* o = target.get();
        if (!o) return;
        // A contact step may add or destroy components: walk a snapshot of references.
        targets.clear();
        for (size_t k = 0; k < o->componentCount(); ++k) targets.emplace_back(o->component(k));
        const Contact contact{other};
        for (size_t k = 0; k < targets.size(); ++k) {
            // Resolved just before the call, so a component destroyed by an earlier contact step
            // in this loop is skipped, and one added meanwhile is not told.
            Component* c = targets[k].get();
            if (c && c->isActiveAndEnabled()) PhysicsWorld::deliver(*c, contact, begin);
        }
    }

    void dispatch() {
        for (size_t k = 0; k < events.size(); ++k) {
            const Event ev = events[k];
            if (ev.begin && (!ev.pair.objectA || !ev.pair.objectB)) {
                // Gone before it was told (an earlier contact step destroyed it): no begin, so no end either.
                auto it = std::lower_bound(touching.begin(), touching.end(), ev.pair);
                if (it != touching.end() && it->sameAs(ev.pair)) touching.erase(it);
                continue;
            }
            // Each side is told about the other. If one object is gone, deliverTo skips it, and
            // the survivor still hears of the end.
            deliverTo(ev.pair.objectA, ev.pair.objectB, ev.begin);
            deliverTo(ev.pair.objectB, ev.pair.objectA, ev.begin);
        }
        events.clear();
    }
};

std::unique_ptr<PhysicsWorld> PhysicsWorld::makeDefault(World& world) { return std::make_unique<PhysicsWorld>(world); }

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world)) { world.addHook(this); }

// Clears the back links of registered colliders, which may outlive the service. The hook is
// removed here while `impl_` still holds the world; Impl's destructor then takes the bodies out of
// Bullet.
PhysicsWorld::~PhysicsWorld() {
    for (Entry& e : impl_->entries)
        if (e.collider) {
            e.collider->physics_ = nullptr;
            e.collider->physicsSlot_ = -1;
        }
    impl_->world.removeHook(this);
}

// Registers the collider without giving it a shape; its body enters Bullet in a later sync that
// finds it active. The second half of the test catches a collider that is registered but not in
// Bullet, for which contains() is false, so adding twice does nothing.
void PhysicsWorld::add(Collider& collider) {
    if (contains(collider) || (collider.physicsSlot_ >= 0 &&
                               static_cast<size_t>(collider.physicsSlot_) < impl_->entries.size() &&
                               impl_->entries[static_cast<size_t>(collider.physicsSlot_)].collider == &collider))
        return;
    int slot;
    if (!impl_->freeSlots.empty()) {
        slot = impl_->freeSlots.back();
        impl_->freeSlots.pop_back();
    } else {
        slot = static_cast<int>(impl_->entries.size());
        impl_->entries.emplace_back();
    }
    Entry& e = impl_->entries[static_cast<size_t>(slot)];
    e = Entry{};
    e.collider = &collider;
    e.object = &collider.gameObject();
    // A new id even in a reused slot, so pairs remembered from the former occupant cannot match
    // this collider.
    e.id = impl_->nextId++;
    e.body = std::make_unique<btCollisionObject>();
    e.body->setUserIndex(slot);
    collider.physicsSlot_ = slot;
}

// Does nothing beyond clearing the collider's slot number if the entry belongs to another
// collider. Pairs already in `touching` stay there, so the next step misses them among the found
// ones and reports their end.
void PhysicsWorld::remove(Collider& collider) {
    const int slot = collider.physicsSlot_;
    collider.physicsSlot_ = -1;
    if (slot < 0 || static_cast<size_t>(slot) >= impl_->entries.size()) return;
    Entry& e = impl_->entries[static_cast<size_t>(slot)];
    if (e.collider != &collider) return;
    // Must come before the reset below, which deletes the body that Bullet still points to.
    impl_->leave(e);
    e = Entry{};
    impl_->freeSlots.push_back(slot);
}

// True only while the collider is in the Bullet world; one that is registered but inactive or
// without a shape gives false.
bool PhysicsWorld::contains(const Collider& collider) const {
    const int slot = collider.physicsSlot_;
    if (slot < 0 || static_cast<size_t>(slot) >= impl_->entries.size()) return false;
    const Entry& e = impl_->entries[static_cast<size_t>(slot)];
    return e.collider == &collider && e.inWorld;
}

void PhysicsWorld::sync() { impl_->sync(false); }

PhysicsWorld::QueryBatch::QueryBatch(PhysicsWorld& physics) : physics_(physics) {
    physics_.impl_->sync(false);
    // A counter rather than a flag, so batches can overlap and queries sync again only after the
    // last one ends.
    ++physics_.impl_->batches;
}

PhysicsWorld::QueryBatch::~QueryBatch() { --physics_.impl_->batches; }

int PhysicsWorld::colliderCount() const { return impl_->inWorld; }

int PhysicsWorld::contactCount() const { return static_cast<int>(impl_->touching.size()); }

std::optional<RaycastHit> PhysicsWorld::raycast(const Ray& ray, float maxDistance, LayerMask mask) {
    Impl& im = *impl_;
    if (im.batches == 0) im.sync(false);
    // The negated comparison also turns away a NaN distance.
    if (im.inWorld == 0 || mask.bits == 0 || !(maxDistance > 0.0f)) return std::nullopt;
    const float length = glm::length(ray.direction);
    if (!(length > 0.0f) || !std::isfinite(length) || !finite(ray.origin)) return std::nullopt;
    const Vec3 dir = ray.direction / length;

    // Cast only across the colliders' bounds: short rays keep Bullet's fractions precise, and a ray of
    // unlimited length needs no made-up end.
    btVector3 lo, hi;
    im.broadphase.getBroadphaseAabb(lo, hi);
    Vec3 boxMin = fromBt(lo), boxMax = fromBt(hi);
    // Padding keeps surfaces that lie right on the bounds away from the ends of the clipped ray,
    // and gives flat bounds some depth. A diagonal of 100 is padded by 1.01 on every side.
    const float pad = 0.01f + 0.01f * glm::length(boxMax - boxMin);
    boxMin -= Vec3(pad);
    boxMax += Vec3(pad);
    float t0 = 0.0f, t1 = maxDistance;
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of faces would divide by almost zero. It either runs outside
        // them for its whole length, which is a miss, or they do not limit it.
        if (std::abs(dir[a]) < 1e-12f) {
            if (ray.origin[a] < boxMin[a] || ray.origin[a] > boxMax[a]) return std::nullopt;
            continue;
        }
        // Distances at which the ray crosses the two faces. For faces at 2 and 4 and an origin at
        // 0, direction 1 gives 2 and 4; direction -1 gives -2 and -4, swapped to -4 and -2, which
        // pulls t1 below t0 and so is a miss.
        float ta = (boxMin[a] - ray.origin[a]) / dir[a];
        float tb = (boxMax[a] - ray.origin[a]) / dir[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 <= t1)) return std::nullopt;

    const btVector3 from = toBt(ray.origin + dir * t0), to = toBt(ray.origin + dir * t1);
    Impl::RayFilter cb(from, to, im, mask.bits);
    cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    im.bullet.rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;

    const Entry& e = im.entryOf(cb.m_collisionObject);
    RaycastHit hit;
    hit.collider = e.collider;
    hit.object = e.object;
    // The fraction is measured along the clipped part, not the whole ray: from 10 to 30, a
    // fraction of 0.25 means a distance of 15.
    hit.distance = t0 + cb.m_closestHitFraction * (t1 - t0);
    hit.point = ray.origin + dir * hit.distance;
    Vec3 n = fromBt(cb.m_hitNormalWorld);
    const float nl = glm::length(n);
    // A normal of zero length cannot be normalized, so the direction back along the ray stands in.
    // The next step flips a normal that points away from the origin, as when a triangle is hit
    // from behind.
    n = nl > 0.0f ? n / nl : -dir;
    hit.normal = glm::dot(n, dir) > 0.0f ? -n : n;
    return hit;
}

void PhysicsWorld::collidersInside(const Plane* planes, int count, LayerMask mask, std::vector<ColliderBounds>& out) {
    Impl& im = *impl_;
    if (im.batches == 0) im.sync(false);
    out.clear();
    count = std::clamp(count, 0, 8);
    // A box is wholly outside a plane when even its corner furthest along the normal is behind it.
    const auto outside = [&](const btDbvtAabbMm& box) {
        const Vec3 lo = fromBt(box.Mins()), hi = fromBt(box.Maxs());
        for (int i = 0; i < count; ++i) {
            const Vec3& n = planes[i].normal;
            // Takes the larger bound where the normal is positive and the smaller where it is
            // negative: for normal (1, -1, 0) the corner is (hi.x, lo.y, hi.z).
            const Vec3 far(n.x >= 0.0f ? hi.x : lo.x, n.y >= 0.0f ? hi.y : lo.y, n.z >= 0.0f ? hi.z : lo.z);
            if (glm::dot(n, far) + planes[i].offset < 0.0f) return true;
        }
        // A box that is outside the volume but not wholly behind any single plane is kept, so the
        // result may hold too many colliders but does not lose one that reaches in.
        return false;
    };
    // Both of the broadphase's trees (moved and resting colliders), walked on a stack kept between queries.
    std::vector<const btDbvtNode*>& stack = im.queryStack;
    for (const btDbvt& tree : im.broadphase.m_sets) {
        if (!tree.m_root) continue;
        stack.clear();
        stack.push_back(tree.m_root);
        while (!stack.empty()) {
            const btDbvtNode* node = stack.back();
            stack.pop_back();
            // A node's volume encloses its children, so failing here drops the whole branch.
            if (outside(node->volume)) continue;
            if (node->isinternal()) {
                stack.push_back(node->childs[0]);
                stack.push_back(node->childs[1]);
                continue;
            }
            const auto* proxy = static_cast<const btBroadphaseProxy*>(node->data);
            const Entry& e = im.entryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            if (!e.collider || !e.inWorld || ((mask.bits >> e.object->layer()) & 1u) == 0) continue;
            // Bullet may enlarge a leaf's volume in the tree for moving objects, so the bounds
            // handed out are the proxy's own.
            out.push_back({e.object, fromBt(proxy->m_aabbMin), fromBt(proxy->m_aabbMax)});
        }
    }
}

std::optional<RaycastHit> PhysicsWorld::raycast(const Camera& camera, Vec2 pixel, float maxDistance, LayerMask mask) {
    return raycast(camera.screenPointToRay(pixel), maxDistance, mask);
}

// The order matters: contacts need current poses, and component code runs last, when the pair
// lists are complete and a collider added or removed by it can no longer disturb the search.
void PhysicsWorld::afterUpdate(World&) {
    impl_->sync(true);
    impl_->findContacts();
    impl_->dispatch();
}

void PhysicsWorld::deliver(Component& component, const Contact& contact, bool begin) {
    if (begin) component.onContactBegin(contact);
    else component.onContactEnd(contact);
}

} // namespace fl
