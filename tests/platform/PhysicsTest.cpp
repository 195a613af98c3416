// Ray casts and contacts against colliders, stepped through real frames.

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Camera.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/Physics.h"
#include "support/TestContent.h"

namespace {

using fl::Vec2;
using fl::Vec3;

// Runs code from inside the frame's passes.
class PhysicsScript : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<PhysicsScript>&) {}
    std::function<void()> onUpdate, onLate;

protected:
    void update() override {
        if (auto fn = std::exchange(onUpdate, nullptr)) fn();
    }
    void lateUpdate() override {
        if (auto fn = std::exchange(onLate, nullptr)) fn();
    }
};
FL_REGISTER_COMPONENT(PhysicsScript);

// Keeps what its contact steps were told, and one "in contact" flag as a game component would.
class ContactJournal : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<ContactJournal>&) {}
    std::vector<std::string> events;
    bool inContact = false;

protected:
    void onContactBegin(const fl::Contact& c) override {
        inContact = true;
        events.push_back("begin " + name(c));
    }
    void onContactEnd(const fl::Contact& c) override {
        inContact = false;
        events.push_back("end " + name(c));
    }

private:
    static std::string name(const fl::Contact& c) { return c.other ? c.other->name() : "(gone)"; }
};
FL_REGISTER_COMPONENT(ContactJournal);

// Destroys the object named `victim` when a contact begins.
class Crusher : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<Crusher>&) {}
    std::string victim;

protected:
    void onContactBegin(const fl::Contact&) override {
        if (fl::GameObject* o = world().find(victim)) world().destroy(o);
    }
};
FL_REGISTER_COMPONENT(Crusher);

// What the game counts as a valid tap target in these tests.
class Touchable : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<Touchable>&) {}
};
FL_REGISTER_COMPONENT(Touchable);

class PhysicsTest : public ::testing::Test {
protected:
    fl::PhysicsWorld& physics() { return world.service<fl::PhysicsWorld>(); }
    void frame() { world.step(1.0f / 60.0f); }

    fl::GameObject* box(const std::string& name, Vec3 position, Vec3 size, int layer = 0, fl::GameObject* parent = nullptr) {
        fl::GameObject* o = world.createObject(name, parent);
        o->setLayer(layer);
        o->transform().setLocalPosition(position);
        o->addComponent<fl::BoxCollider>()->size = size;
        return o;
    }
    fl::GameObject* meshObject(const std::string& name, Vec3 position, std::shared_ptr<const fl::MeshData> mesh, int layer = 0) {
        fl::GameObject* o = world.createObject(name);
        o->setLayer(layer);
        o->transform().setLocalPosition(position);
        o->addComponent<fl::MeshFilter>()->setMesh(std::move(mesh));
        o->addComponent<fl::MeshCollider>();
        return o;
    }
    fl::Camera* camera() {
        fl::GameObject* o = world.createObject("Camera");
        o->transform().setLocalPosition({0, 0, 10});
        return o->addComponent<fl::Camera>();
    }
    // Straight down the z axis onto (x, y), from z = 50.
    std::optional<fl::RaycastHit> castAt(float x, float y, fl::LayerMask mask = fl::kDefaultRaycastMask) {
        return physics().raycast(fl::Ray{{x, y, 50}, {0, 0, -1}}, 1000.0f, mask);
    }
    static std::string hitName(const std::optional<fl::RaycastHit>& hit) {
        return !hit ? "nothing" : hit->object ? hit->object->name() : "(destroyed)";
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

void expectVec(const Vec3& got, const Vec3& want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

TEST_F(PhysicsTest, RaysReportPointNormalAndDistanceOnEveryPrimitive) {
    box("Box", {1, 2, 3}, {2, 4, 6});
    fl::GameObject* ball = world.createObject("Ball");
    ball->transform().setLocalPosition({-20, 0, 0});
    ball->addComponent<fl::SphereCollider>()->radius = 1.0f;
    fl::GameObject* pill = world.createObject("Pill");
    pill->transform().setLocalPosition({20, 0, 0});
    auto* capsule = pill->addComponent<fl::CapsuleCollider>();
    capsule->radius = 0.5f;
    capsule->height = 3.0f;
    fl::GameObject* lying = world.createObject("Lying");
    lying->transform().setLocalPosition({40, 0, 0});
    auto* lyingCapsule = lying->addComponent<fl::CapsuleCollider>();
    lyingCapsule->height = 4.0f;
    lyingCapsule->direction = 0;

    struct Case { Vec3 origin, dir; std::string object; float distance; Vec3 point, normal; };
    const std::vector<Case> cases = {
        {{10, 2, 3}, {-1, 0, 0}, "Box", 8, {2, 2, 3}, {1, 0, 0}},
        {{-10, 2, 3}, {1, 0, 0}, "Box", 10, {0, 2, 3}, {-1, 0, 0}},
        {{1, -10, 3}, {0, 1, 0}, "Box", 10, {1, 0, 3}, {0, -1, 0}},
        {{1, 10, 3}, {0, -2, 0}, "Box", 6, {1, 4, 3}, {0, 1, 0}},  // direction need not be unit
        {{1, 2, 20}, {0, 0, -1}, "Box", 14, {1, 2, 6}, {0, 0, 1}},
        {{-20, 0, 10}, {0, 0, -1}, "Ball", 9, {-20, 0, 1}, {0, 0, 1}},
        {{-20, -5, 0}, {0, 1, 0}, "Ball", 4, {-20, -1, 0}, {0, -1, 0}},
        {{20, 10, 0}, {0, -1, 0}, "Pill", 8.5f, {20, 1.5f, 0}, {0, 1, 0}},
        {{20, 0.5f, 10}, {0, 0, -1}, "Pill", 9.5f, {20, 0.5f, 0.5f}, {0, 0, 1}},
        {{50, 0, 0}, {-1, 0, 0}, "Lying", 8, {42, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object + " from " + std::to_string(c.origin.x) + "," + std::to_string(c.origin.y) + "," +
                     std::to_string(c.origin.z));
        auto hit = physics().raycast(fl::Ray{c.origin, c.dir}, 100.0f);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hitName(hit), c.object);
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
        expectVec(hit->point, c.point, 1e-3f, "point");
        expectVec(hit->normal, c.normal, 1e-3f, "normal");
        EXPECT_EQ(hit->collider->gameObject().name(), c.object);
    }
    // Past the distance limit, or pointing away: nothing.
    EXPECT_FALSE(physics().raycast(fl::Ray{{10, 2, 3}, {-1, 0, 0}}, 7.9f));
    EXPECT_FALSE(physics().raycast(fl::Ray{{10, 2, 3}, {1, 0, 0}}));
    EXPECT_FALSE(physics().raycast(fl::Ray{{10, 2, 3}, {0, 0, 0}}));
}

TEST_F(PhysicsTest, TheNearestOfSeveralCollidersAlongTheRayWins) {
    box("Far", {0, 0, 0}, {1, 1, 1});
    box("Near", {0, 0, 5}, {1, 1, 1});
    box("Behind", {0, 0, 60}, {1, 1, 1});  // behind the ray's origin
    auto hit = castAt(0, 0);
    EXPECT_EQ(hitName(hit), "Near");
    EXPECT_NEAR(hit->distance, 44.5f, 1e-3f);
    // An unlimited ray reaches far objects with the same precision.
    box("VeryFar", {300, 0, -5000}, {10, 10, 10});
    auto far = physics().raycast(fl::Ray{{300, 0, 50}, {0, 0, -1}});
    EXPECT_EQ(hitName(far), "VeryFar");
    EXPECT_NEAR(far->distance, 5045.0f, 1e-2f);
}

TEST_F(PhysicsTest, MeshCollidersHitTheMeshScaledByTheTransform) {
    fl::GameObject* ball = meshObject("Ball", {0, 0, 0}, fl::makeSphere(1.0f, 32));
    // The ray meets a vertex of the sphere's equator, so the polygonal surface is exactly at the radius.
    struct Case { Vec3 scale; float distance; };
    const std::vector<Case> cases = {{{1, 1, 1}, 49}, {{2, 2, 2}, 48}, {{1, 1, 3}, 47}, {{0.5f, 0.5f, 0.5f}, 49.5f}};
    for (const auto& c : cases) {
        ball->transform().setLocalScale(c.scale);
        auto hit = castAt(0, 0);
        ASSERT_TRUE(hit) << c.scale.z;
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f) << c.scale.z;
        // A face normal: the faces around the vertex lean by up to one segment's angle.
        EXPECT_GT(glm::dot(hit->normal, Vec3(0, 0, 1)), std::cos(2.0f * 3.1416f / 32.0f)) << c.scale.z;
    }
    // Scaled under a scaled parent: the world scale counts.
    fl::GameObject* parent = world.createObject("Parent");
    parent->transform().setLocalScale({2, 2, 2});
    ball->setParent(parent);
    ball->transform().setLocalScale({1, 1, 1});
    EXPECT_NEAR(castAt(0, 0)->distance, 48.0f, 1e-3f);
}

TEST_F(PhysicsTest, LayerMasksChooseWhatRaysSee) {
    struct Case { int layer; fl::LayerMask mask; bool hit; };
    const std::vector<Case> cases = {
        {0, fl::kDefaultRaycastMask, true},  {2, fl::kDefaultRaycastMask, false}, {2, fl::LayerMask::all(), true},
        {8, fl::LayerMask::of({8}), true},   {8, fl::LayerMask::of({9}), false},  {9, fl::LayerMask::of({8, 9}), true},
        {31, fl::LayerMask::all(), true},    {31, fl::LayerMask::of({30}), false}, {8, fl::LayerMask{}, false},
    };
    fl::GameObject* o = box("Part", {0, 0, 0}, {1, 1, 1});
    for (const auto& c : cases) {
        o->setLayer(c.layer);
        EXPECT_EQ(castAt(0, 0, c.mask).has_value(), c.hit) << "layer " << c.layer << " mask " << c.mask.bits;
    }
    // A layer set during play (a part putting itself on the touchable layer) counts at once.
    o->setLayer(0);
    EXPECT_FALSE(castAt(0, 0, fl::LayerMask::of({8})));
    o->setLayer(8);
    EXPECT_TRUE(castAt(0, 0, fl::LayerMask::of({8})));
}

// The broad query a tap search narrows its rays with: the colliders reaching into a pyramid from a
// camera, moved ones included, on the layers asked for, and no others.
TEST_F(PhysicsTest, TheBroadQueryFindsTheCollidersReachingIntoAVolume) {
    fl::Camera* cam = camera();  // at z = 10, looking down -z
    box("Ahead", {0, 0, 0}, {1, 1, 1});
    box("Straddling", {3.2f, 0, 0}, {1, 1, 1});  // half inside the pyramid's right side
    box("Aside", {8, 0, 0}, {1, 1, 1});
    box("Behind", {0, 0, 20}, {1, 1, 1});
    box("OtherLayer", {0, 1, 0}, {1, 1, 1}, 9);
    fl::GameObject* mover = box("Mover", {-8, 0, 0}, {1, 1, 1});
    frame();
    mover->transform().setLocalPosition({0, -1, 0});  // moved after the last physics step
    const fl::Vec2 screen(400, 400);
    world.inputFeed().setScreenSize(screen);
    const fl::ScreenRays rays(*cam, screen);
    // The pyramid through the pixels whose rays cross z = 0 within about x, y in -3..3.
    const fl::Vec3 near = cam->worldToScreenPoint({-3, -3, 0}, screen), far = cam->worldToScreenPoint({3, 3, 0}, screen);
    const auto planes = rays.pyramid({{near.x, near.y}, {far.x, far.y}});
    std::vector<fl::ColliderBounds> found;
    physics().collidersInside(planes.data(), 4, fl::LayerMask::of({0}), found);
    std::vector<std::string> names;
    for (const auto& b : found) {
        names.push_back(b.object->name());
        // Bounds hold the whole box.
        EXPECT_LE(b.lo.x, b.object->transform().position().x - 0.5f) << b.object->name();
        EXPECT_GE(b.hi.x, b.object->transform().position().x + 0.5f) << b.object->name();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ahead", "Mover", "Straddling"}));
}

TEST_F(PhysicsTest, DisabledCollidersAndInactiveObjectsAreNotHit) {
    struct Case { std::string what; std::function<void(fl::GameObject&, fl::GameObject&, bool)> set; };
    const std::vector<Case> cases = {
        {"collider disabled", [](fl::GameObject& o, fl::GameObject&, bool off) { o.getComponent<fl::Collider>()->setEnabled(!off); }},
        {"object inactive", [](fl::GameObject& o, fl::GameObject&, bool off) { o.setActive(!off); }},
        {"parent inactive", [](fl::GameObject&, fl::GameObject& p, bool off) { p.setActive(!off); }},
    };
    fl::GameObject* parent = world.createObject("Parent");
    fl::GameObject* part = box("Part", {0, 0, 0}, {1, 1, 1}, 0, parent);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(castAt(0, 0));
        c.set(*part, *parent, true);
        EXPECT_FALSE(castAt(0, 0));
        frame();
        EXPECT_FALSE(castAt(0, 0));
        EXPECT_FALSE(part->getComponent<fl::Collider>()->inPhysicsWorld());
        c.set(*part, *parent, false);
        EXPECT_TRUE(castAt(0, 0));
        EXPECT_TRUE(part->getComponent<fl::Collider>()->inPhysicsWorld());
    }
    // A collider added to an inactive object waits for it.
    fl::GameObject* later = world.createObject("Later");
    later->setActive(false);
    later->transform().setLocalPosition({5, 0, 0});
    later->addComponent<fl::SphereCollider>();
    EXPECT_FALSE(castAt(5, 0));
    later->setActive(true);
    EXPECT_EQ(hitName(castAt(5, 0)), "Later");
}

TEST_F(PhysicsTest, ADestroyedColliderIsNotHitLaterInTheSameFrame) {
    fl::GameObject* target = box("Target", {0, 0, 0}, {1, 1, 1});
    fl::GameObject* other = box("Other", {5, 0, 0}, {1, 1, 1});
    auto* first = world.createObject("First")->addComponent<PhysicsScript>();
    auto* second = world.createObject("Second")->addComponent<PhysicsScript>();
    std::vector<std::string> seen;
    first->onUpdate = [&] {
        seen.push_back(hitName(castAt(0, 0)));
        world.destroy(target);
        seen.push_back(hitName(castAt(0, 0)));
        // Only the component goes; its object stays.
        seen.push_back(hitName(castAt(5, 0)));
        world.destroy(other->getComponent<fl::BoxCollider>());
        seen.push_back(hitName(castAt(5, 0)));
    };
    second->onUpdate = [&] { seen.push_back(hitName(castAt(0, 0))); };
    second->onLate = [&] { seen.push_back(hitName(castAt(0, 0))); };
    frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"Target", "nothing", "Other", "nothing", "nothing", "nothing"}));
    EXPECT_EQ(physics().colliderCount(), 0);
    EXPECT_FALSE(castAt(0, 0));
}

TEST_F(PhysicsTest, AMovedObjectIsHitAtItsNewPlaceInTheSameFrame) {
    fl::GameObject* rig = world.createObject("Rig");
    fl::GameObject* part = box("Part", {0, 0, 0}, {1, 1, 1}, 0, rig);
    part->getComponent<fl::BoxCollider>()->center = {0, 0, 1};
    EXPECT_NEAR(castAt(0, 0)->distance, 48.5f, 1e-3f);
    auto* mover = world.createObject("Mover")->addComponent<PhysicsScript>();
    std::vector<std::string> seen;
    mover->onUpdate = [&] {
        part->transform().setLocalPosition({3, 0, 0});
        seen.push_back(hitName(castAt(0, 0)));
        seen.push_back(hitName(castAt(3, 0)));
        // The parent moves and turns a quarter about y: the centre offset (0, 0, 1) now points along +x.
        rig->transform().setLocalPosition({0, 10, 0});
        rig->transform().setLocalEulerAngles({0, 90, 0});
        seen.push_back(hitName(castAt(0, 10)));
        auto hit = castAt(1, 10 - 0.4f);
        seen.push_back(hitName(hit));
        if (hit) seen.push_back(std::to_string(std::lround(hit->point.z * 100)));
        // The box and its centre offset grow with the object's scale: now x 2..6.
        part->transform().setLocalScale({1, 1, 4});
        seen.push_back(hitName(castAt(1, 10)));
        seen.push_back(hitName(castAt(5.5f, 10)));
    };
    frame();
    // Turned by +90 about y, local (3, 0, 0) is at world (0, 0, -3): the box spans z -3.5..-2.5, x 0.5..1.5.
    EXPECT_EQ(seen, (std::vector<std::string>{"nothing", "Part", "nothing", "Part", "-250", "nothing", "Part"}));
}

TEST_F(PhysicsTest, ScreenPointToHitPointAndBackGivesThePixel) {
    fl::Camera* cam = camera();
    cam->transform().setLocalEulerAngles({-10, 15, 0});
    box("Wall", {0, 0, -5}, {100, 100, 1});
    for (Vec2 pixel : {Vec2(640, 360), Vec2(100, 50), Vec2(1200, 700), Vec2(333.5f, 512.25f), Vec2(0.5f, 719.5f)}) {
        auto hit = physics().raycast(*cam, pixel, 10000.0f);
        ASSERT_TRUE(hit) << pixel.x << "," << pixel.y;
        EXPECT_EQ(hitName(hit), "Wall");
        const Vec3 back = cam->worldToScreenPoint(hit->point);
        EXPECT_NEAR(back.x, pixel.x, 0.01f);
        EXPECT_NEAR(back.y, pixel.y, 0.01f);
        EXPECT_NEAR(back.z, glm::dot(hit->point - cam->transform().position(), cam->transform().forward()), 1e-3f);
    }
}

// The tap of the bomb rig: one ray at the tap point, then the 256 offsets around it, nearest valid wins.
struct TapResult {
    fl::GameObject* object = nullptr;
    Vec2 offset{0.0f};
    int casts = 0;
};

TapResult tap(fl::PhysicsWorld& physics, const fl::Camera& cam, Vec2 p, fl::LayerMask mask) {
    auto valid = [](fl::GameObject* o) { return o && o->getComponent<Touchable>(); };
    TapResult r;
    ++r.casts;
    if (auto hit = physics.raycast(cam, p, 10000.0f, mask)) {
        r.object = hit->object.get();
        if (valid(r.object)) return r;
    }
    float best = 30.0f;
    for (int dx = -8; dx <= 8; ++dx) {
        for (int dy = -8; dy <= 8; ++dy) {
            if (dx == 0 || dy == 0) continue;
            const Vec2 offset(static_cast<float>(dx), static_cast<float>(dy));
            const float d = glm::length(offset);
            ++r.casts;
            auto hit = physics.raycast(cam, p + offset, 10000.0f, mask);
            if (hit && valid(hit->object.get()) && d < best) {
                r.object = hit->object.get();
                r.offset = offset;
                best = d;
            }
        }
    }
    return r;
}

TEST_F(PhysicsTest, NeighbourhoodSearchFindsTheNearestValidPartNextToATap) {
    fl::Camera* cam = camera();
    const Vec2 p(640, 360);
    // Where the ray through a pixel meets the plane z = `z`, and world units per pixel there.
    auto onPlane = [&](Vec2 px, float z) {
        const fl::Ray ray = cam->screenPointToRay(px);
        return ray.origin + ray.direction * ((z - ray.origin.z) / ray.direction.z);
    };
    auto unitsPerPixel = [&](float z) { return glm::length(onPlane(p + Vec2(1, 0), z) - onPlane(p, z)); };

    // Behind everything, a plate the direct ray hits: touchable layer, but no valid target.
    box("Plate", {0, 0, -1}, {20, 20, 0.1f}, 8);
    // A thin wire 5 pixels right of the tap (0.6 pixels thick), a valid decoy 7 pixels left.
    auto wire = [&](const std::string& name, float dx) {
        const float x = onPlane(p + Vec2(dx, 0), 0).x;
        auto mesh = fl::makeTube({{x, -2, 0}, {x, 2, 0}}, 0.3f * unitsPerPixel(0), 12);
        fl::GameObject* o = meshObject(name, {0, 0, 0}, mesh, 8);
        o->addComponent<Touchable>();
        return o;
    };
    fl::GameObject* near = wire("Wire_near", 5);
    wire("Wire_far", -7);
    // In front, across the rows dy = -1 (a part on layer 8 that is no target) and dy = +1 (a blocker, 9).
    auto bar = [&](const std::string& name, float dy, int layer) {
        const float z = 0.5f;
        box(name, {0, onPlane(p + Vec2(0, dy), z).y, z}, {10, 0.6f * unitsPerPixel(z), 0.01f}, layer);
    };
    bar("Cover", -1, 8);
    bar("Blocker", 1, 9);

    struct Case { std::string what; fl::LayerMask mask; bool nearGone; std::string object; Vec2 offset; };
    const std::vector<Case> cases = {
        // (5, -1) is covered by a part that is no target; (5, 1) is next in order at the same distance.
        {"touchable layer only", fl::LayerMask::of({8}), false, "Wire_near", {5, 1}},
        // Now the blocker stops (5, 1) too; (5, -2) is the nearest left.
        {"blockers too", fl::LayerMask::of({8, 9}), false, "Wire_near", {5, -2}},
        {"near wire gone", fl::LayerMask::of({8}), true, "Wire_far", {-7, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.nearGone) world.destroy(near);
        auto direct = physics().raycast(*cam, p, 10000.0f, c.mask);
        EXPECT_EQ(hitName(direct), "Plate");
        const TapResult r = tap(physics(), *cam, p, c.mask);
        EXPECT_EQ(r.casts, 257);
        ASSERT_TRUE(r.object);
        EXPECT_EQ(r.object->name(), c.object);
        EXPECT_EQ(r.offset, c.offset);
        // The same search in one batch of queries (one sync for all 257 rays) finds the same.
        fl::PhysicsWorld::QueryBatch batch(physics());
        const TapResult batched = tap(physics(), *cam, p, c.mask);
        EXPECT_EQ(batched.object, r.object);
        EXPECT_EQ(batched.offset, r.offset);
    }
}

TEST_F(PhysicsTest, InAQueryBatchDestroyedCollidersStillLeaveAtOnce) {
    fl::GameObject* a = box("A", {0, 0, 0}, {1, 1, 1});
    fl::GameObject* b = box("B", {0, 0, -5}, {1, 1, 1});
    {
        fl::PhysicsWorld::QueryBatch batch(physics());
        EXPECT_EQ(hitName(castAt(0, 0)), "A");
        world.destroy(a);
        EXPECT_EQ(hitName(castAt(0, 0)), "B");
        // Moves wait for the batch to end.
        b->transform().setLocalPosition({3, 0, 0});
    }
    EXPECT_EQ(hitName(castAt(3, 0)), "B");
    EXPECT_FALSE(castAt(0, 0));
}

TEST_F(PhysicsTest, CollidersComeFromSceneFiles) {
    content.scene("Colliders", R"({"objects": [
        {"name": "Crate", "layer": 8, "components": [{"type": "BoxCollider", "fields": {"size": [2, 2, 2], "center": [0, 0, 1]}}]},
        {"name": "Ball", "position": [5, 0, 0], "components": [{"type": "SphereCollider", "fields": {"radius": 1.5}}]},
        {"name": "Pill", "position": [10, 0, 0], "components": [
            {"type": "CapsuleCollider", "fields": {"radius": 0.5, "height": 4, "direction": 2}}]},
        {"name": "Wire", "position": [15, 0, 0], "components": [
            {"type": "MeshFilter", "fields": {"shape": "cylinder", "radius": 0.25, "height": 2}},
            {"type": "MeshCollider"}]},
        {"name": "Off", "position": [20, 0, 0], "components": [{"type": "BoxCollider", "enabled": false}]},
        {"name": "Hidden", "position": [25, 0, 0], "active": false, "components": [{"type": "BoxCollider"}]}
    ]})");
    ASSERT_TRUE(world.loadSceneNow("Colliders"));
    struct Case { float x; std::string object; float distance; };
    const std::vector<Case> cases = {
        {0, "Crate", 48}, {5, "Ball", 48.5f}, {10, "Pill", 48}, {15, "Wire", 49.75f}, {20, "nothing", 0}, {25, "nothing", 0},
    };
    for (const auto& c : cases) {
        auto hit = castAt(c.x, 0);
        EXPECT_EQ(hitName(hit), c.object) << c.x;
        if (hit) {
            EXPECT_NEAR(hit->distance, c.distance, 1e-3f) << c.x;
        }
    }
    EXPECT_EQ(physics().colliderCount(), 4);
    EXPECT_EQ(world.errorCount(), 0);
    // A new scene replaces them all.
    content.scene("Empty", R"({"objects": []})");
    ASSERT_TRUE(world.loadSceneNow("Empty"));
    EXPECT_FALSE(castAt(0, 0));
    EXPECT_EQ(physics().colliderCount(), 0);
}

TEST_F(PhysicsTest, AMeshColliderAddedDuringPlayUsesTheObjectsMesh) {
    // The game gives touchable parts a mesh collider when they have none.
    fl::GameObject* part = world.createObject("Part");
    part->addComponent<fl::MeshFilter>()->shape = "box";
    if (!part->getComponent<fl::MeshCollider>()) part->addComponent<fl::MeshCollider>();
    EXPECT_EQ(hitName(castAt(0, 0)), "Part");

    // Without a mesh there is nothing to hit: said once in the log, not an error; a mesh added later counts.
    fl::GameObject* bare = world.createObject("Bare");
    bare->transform().setLocalPosition({5, 0, 0});
    bare->addComponent<fl::MeshCollider>();
    frame();
    frame();
    EXPECT_FALSE(castAt(5, 0));
    int said = 0;
    for (const auto& line : log.lines()) said += line.find("object \"Bare\": MeshCollider") != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_EQ(world.errorCount(), 0);
    bare->addComponent<fl::MeshFilter>()->shape = "sphere";
    EXPECT_EQ(hitName(castAt(5, 0)), "Bare");

    // A mesh Bullet could not read safely is bad data: an error, and no collider.
    auto bad = std::make_shared<fl::MeshData>(*fl::makeBox({1, 1, 1}));
    bad->indices[4] = 99;
    fl::GameObject* broken = meshObject("Broken", {10, 0, 0}, bad);
    EXPECT_FALSE(castAt(10, 0));
    frame();
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("object \"Broken\": MeshCollider: the mesh has an index past its vertices"));
    // A changed mesh is picked up.
    broken->getComponent<fl::MeshFilter>()->setMesh(fl::makeBox({1, 1, 1}));
    EXPECT_EQ(hitName(castAt(10, 0)), "Broken");
}

class ContactTest : public PhysicsTest {
protected:
    void SetUp() override {
        rig = world.createObject("Rig");
        auto* sphere = rig->addComponent<fl::SphereCollider>();
        sphere->radius = 0.5f;
        sphere->reportsContacts = true;
        // A second collider of the rig's own never touches the first.
        rig->addComponent<fl::BoxCollider>()->size = {0.2f, 0.2f, 0.2f};
        journal = rig->addComponent<ContactJournal>();
        // Blockers on layer 9: a box collider over x 0..2 and a mesh collider over x 1.5..3.5.
        fl::GameObject* a = box("A", {1, 0, 0}, {2, 0.8f, 0.8f}, 9);
        journalA = a->addComponent<ContactJournal>();
        meshObject("B", {2.5f, 0, 0}, fl::makeBox({2, 0.8f, 0.8f}), 9);
        moveTo(-3);
    }
    void moveTo(float x) {
        rig->transform().setLocalPosition({x, 0, 0});
        frame();
    }
    fl::GameObject* rig = nullptr;
    ContactJournal* journal = nullptr;
    ContactJournal* journalA = nullptr;
};

TEST_F(ContactTest, TwoOverlappingContactsBeginAndEndOnceEachInOrder) {
    using Steps = std::vector<std::string>;
    EXPECT_TRUE(journal->events.empty());
    struct Step { float x; Steps events; bool flag; int pairs; };
    const std::vector<Step> steps = {
        {0.5f, {"begin A"}, true, 1},
        {0.6f, {}, true, 1},  // still in contact: nothing new
        {1.75f, {"begin B"}, true, 2},
        {3.0f, {"end A"}, false, 1},  // the latest notification wins, though B still touches
        {3.1f, {}, false, 1},
        {6.0f, {"end B"}, false, 0},
        {7.0f, {}, false, 0},
    };
    size_t seen = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.x);
        moveTo(s.x);
        EXPECT_EQ(Steps(journal->events.begin() + static_cast<std::ptrdiff_t>(seen), journal->events.end()), s.events);
        seen = journal->events.size();
        EXPECT_EQ(journal->inContact, s.flag);
        EXPECT_EQ(physics().contactCount(), s.pairs);
    }
    EXPECT_EQ(journal->events, (Steps{"begin A", "begin B", "end A", "end B"}));
    // The other side is told too.
    EXPECT_EQ(journalA->events, (Steps{"begin Rig", "end Rig"}));
}

TEST_F(ContactTest, ContactsEndWhenTheOtherIsDisabledOrDestroyed) {
    using Steps = std::vector<std::string>;
    moveTo(0.5f);
    fl::GameObject* a = world.find("A");
    a->getComponent<fl::BoxCollider>()->setEnabled(false);
    frame();
    a->getComponent<fl::BoxCollider>()->setEnabled(true);
    frame();
    a->setActive(false);
    frame();
    a->setActive(true);
    frame();
    world.destroy(a);
    frame();
    frame();
    EXPECT_EQ(journal->events, (Steps{"begin A", "end A", "begin A", "end A", "begin A", "end (gone)"}));
    EXPECT_FALSE(journal->inContact);

    // The reporter destroyed while touching: the survivor hears the end.
    moveTo(2.0f);
    auto* journalB = world.find("B")->addComponent<ContactJournal>();
    frame();
    world.destroy(rig);
    frame();
    EXPECT_EQ(journalB->events, (Steps{"end (gone)"}));
    EXPECT_EQ(physics().contactCount(), 0);
}

TEST_F(ContactTest, DisabledComponentsHearNothingAndContactStepsMayDestroyParts) {
    using Steps = std::vector<std::string>;
    journal->setEnabled(false);
    moveTo(0.5f);
    EXPECT_TRUE(journal->events.empty());
    journal->setEnabled(true);
    moveTo(-3.0f);
    EXPECT_EQ(journal->events, (Steps{"end A"}));
    journal->events.clear();

    // Entering A and B in one step: the first begin destroys B before B's begin is told, so B gets
    // neither a begin nor an end; A's contact goes on.
    auto* crusher = rig->addComponent<Crusher>();
    crusher->victim = "B";
    moveTo(1.75f);
    moveTo(1.8f);
    EXPECT_EQ(journal->events, (Steps{"begin A"}));
    EXPECT_EQ(physics().contactCount(), 1);

    // Destroying what it touches from the begin step: the end comes once, for the gone object.
    crusher->victim = "A2";
    box("A2", {1.8f, 0, 0}, {0.5f, 0.5f, 0.5f}, 9);
    frame();
    frame();
    EXPECT_EQ(journal->events, (Steps{"begin A", "begin A2", "end (gone)"}));
    EXPECT_EQ(physics().contactCount(), 1);
}

} // namespace
