// Interactive and passive elements, interaction blockers and the collider cleaner.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/ActiveElement.h"
#include "components/ColliderCleaner.h"
#include "components/InteractionBlocker.h"
#include "components/PasiveElement.h"
#include "platform/Engine.h"
#include "support/TestContent.h"

namespace {

// Tests how interactable objects react to use, which layers and colliders they carry, and how a
// collider sweep over a tree behaves. Each test writes a small JSON scene, loads it into a real
// world and steps one frame before looking, because the components prepare their objects on start.
// The tests then call components directly and check the result through their fields, through
// renderers and colliders, and often through a downward ray. Objects a ray must tell apart stand
// at different x positions. The world, the temporary content folder and the log capture are shared
// through the fixture and built anew for each test.
std::string element(const std::string& name, int type, int id, float x) {
    return R"({"prefab": "ElementPress", "name": ")" + name + R"(", "position": [)" + std::to_string(x) +
           R"(, 0, 0], "overrides": {"": {"components": {"ActiveElement": {"type": )" + std::to_string(type) +
           R"(, "id": )" + std::to_string(id) + "}}}}}";
}

class ElementTest : public ::testing::Test {
protected:
    // Runs after the fixture's world is built but before any scene is loaded, so the prefabs are
    // on disk by the time a scene names them. copy_file does not create folders, so the prefabs
    // folder has to exist already.
    void SetUp() override {
        namespace fs = std::filesystem;
        const fs::path source(FUSELAB_CONTENT_DIR);
        content.copyGame({"models", "models", "materials", "textures"});
        for (const char* name : {"ElementPress", "ElementTakeAway", "ElementScrew", "PassivePart", "InteractionBlocker"})
            fs::copy_file(source / "prefabs" / (std::string(name) + ".json"),
                          content.root() / "prefabs" / (std::string(name) + ".json"));
    }

    // Takes the root objects as comma-separated JSON without the surrounding brackets. The frame
    // at the end lets the components start, so tests see prepared objects rather than freshly
    // parsed ones.
    void load(const std::string& objects) {
        content.scene("Bomb", R"({"objects": [)" + objects + "]}");
        ASSERT_TRUE(world.loadSceneNow("Bomb")) << world.lastLoadError();
        frame();
    }
    void frame() { world.step(1.0f / 60.0f); }
    // Gives null both when the path finds nothing and when the object there has no ActiveElement.
    ActiveElement* active(const std::string& path) const {
        auto* obj = world.findPath(path);
        return obj ? obj->getComponent<ActiveElement>() : nullptr;
    }
    // What the rig reads and writes on its interactable-objects group.
    std::vector<int> usedIds() const {
        std::vector<int> ids;
        // Looks at direct children only and keeps their scene order, with one entry per used
        // element. Two used elements with the same id therefore give that id twice.
        for (auto* child : world.findPath("Group")->children())
            if (auto* e = child->getComponent<ActiveElement>(); e && e->togle) ids.push_back(e->id);
        return ids;
    }
    // Both bounds are included: 3 to 5 clears ids 3, 4 and 5. Only the flag is written, so
    // whatever else a use changed stays as it was.
    void resetRange(int from, int to) const {
        for (auto* child : world.findPath("Group")->children())
            if (auto* e = child->getComponent<ActiveElement>(); e && from <= e->id && e->id <= to) e->togle = false;
    }
    // The ray starts one unit above the origin plane and runs ten units down, so it meets objects
    // placed at y = 0 with the given x. Without a layer list it sees layer 8 alone.
    std::optional<fl::RaycastHit> castDown(float x, std::initializer_list<int> layers = {8}) {
        return world.service<fl::PhysicsWorld>().raycast(fl::Ray{fl::Vec3(x, 1.0f, 0.0f), fl::Vec3(0.0f, -1.0f, 0.0f)},
                                                         10.0f, fl::LayerMask::of(layers));
    }

    // Members are built in this order and destroyed in reverse. The world is constructed from the
    // content, so the content has to be declared before it and outlives it.
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

// Only type 0 is marked as used here. Types 2 and -1 stand for values outside the known ones on
// either side, and use() must leave their flag alone.
TEST_F(ElementTest, UseByType) {
    load(R"({"name": "Group", "children": [)" + element("Press", 0, 1, 0) + ", " + element("Odd", 2, 2, 1) + ", " +
         element("Negative", -1, 3, 2) + "]}");
    struct Case {
        const char* name;
        bool usedAfter;
    };
    for (const Case& c : {Case{"Press", true}, Case{"Odd", false}, Case{"Negative", false}}) {
        SCOPED_TRACE(c.name);
        ActiveElement* e = active(std::string("Group/") + c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->togle);
        e->use();
        EXPECT_EQ(e->togle, c.usedAfter);
        // Nothing but a take-away element hides or loses its collider.
        EXPECT_TRUE(e->gameObject().getComponent<fl::MeshRenderer>()->enabled());
        // Checked for all three cases, since an unknown type must not fall through to the
        // take-away behaviour either.
        EXPECT_TRUE(e->gameObject().getComponent<fl::MeshCollider>()->enabled());
        EXPECT_TRUE(e->childs.empty());
    }
}

TEST_F(ElementTest, UsedIdsCountElementsNotUsesAndRangeResetClearsOnlyItsIds) {
    std::string group = R"({"name": "Group", "children": [)" + element("Twin_a", 0, 7, 0) + ", " + element("Twin_b", 0, 7, 1);
    for (int id = 2; id <= 6; ++id) group += ", " + element("E" + std::to_string(id), 0, id, static_cast<float>(id));
    load(group + "]}");

    ActiveElement* twinA = active("Group/Twin_a");
    // Two uses in a row show that the flag is set and not flipped, because flipping would leave it
    // false after the second call.
    twinA->use();
    twinA->use();
    EXPECT_TRUE(twinA->togle);
    EXPECT_EQ(usedIds(), std::vector<int>{7});
    active("Group/Twin_b")->use();
    EXPECT_EQ(usedIds(), (std::vector<int>{7, 7}));

    for (int id = 2; id <= 6; ++id) active("Group/E" + std::to_string(id))->use();
    // Ids 2 and 6 sit just outside the range and must survive. The expected order 7, 7, 2, 6 is
    // the order of the children in the scene.
    resetRange(3, 5);
    EXPECT_EQ(usedIds(), (std::vector<int>{7, 7, 2, 6}));
}

TEST_F(ElementTest, TakeAwayElementVanishesWithItsChildren) {
    load(R"({"name": "Group", "children": [{"prefab": "ElementTakeAway", "name": "Cover"}]})");
    ActiveElement* cover = active("Group/Cover");
    ASSERT_NE(cover, nullptr);
    fl::GameObject& obj = cover->gameObject();
    // Proves the part can be hit before it is used, so the miss further down can only come from
    // use().
    ASSERT_TRUE(castDown(0.0f));
    EXPECT_EQ(castDown(0.0f)->object.get(), &obj);

    cover->use();
    EXPECT_TRUE(cover->togle);
    ASSERT_EQ(cover->childs.size(), 2u);
    // The order of childs matters here: Cap comes first and Clip second.
    EXPECT_EQ(cover->childs[0].get(), obj.findChild("Cap"));
    EXPECT_EQ(cover->childs[1].get(), obj.findChild("Clip"));
    for (const auto& child : cover->childs) EXPECT_FALSE(child->getComponent<fl::MeshRenderer>()->enabled());
    EXPECT_FALSE(obj.getComponent<fl::MeshRenderer>()->enabled());
    // Asking for the base type fl::Collider reaches colliders of whatever shape, not just the mesh
    // collider.
    for (auto* collider : obj.getComponents<fl::Collider>()) EXPECT_FALSE(collider->enabled());
    // No frame runs between use() and this ray, so the disabled colliders must be gone from
    // physics queries at once.
    EXPECT_FALSE(castDown(0.0f));

    // The range reset clears the flag but does not bring the part back.
    cover->togle = false;
    // A frame is stepped so that anything the element does per frame has its chance to run before
    // the part is checked again.
    frame();
    EXPECT_FALSE(obj.getComponent<fl::MeshRenderer>()->enabled());
    EXPECT_FALSE(castDown(0.0f));
}

// Covers a part whose collider is a box: use() has to switch off the collider it finds rather than
// rely on a mesh collider being there.
TEST_F(ElementTest, TakeAwayWithABoxColliderCannotBeHitEither) {
    load(R"({"name": "Part", "components": [
              {"type": "MeshFilter", "fields": {"shape": "box", "size": [0.1, 0.02, 0.1]}},
              {"type": "BoxCollider", "fields": {"size": [0.1, 0.02, 0.1]}},
              {"type": "ActiveElement", "fields": {"type": 1, "id": 4}}]})");
    ActiveElement* part = active("Part");
    // The existing box collider is enough, so no mesh collider was added beside it.
    EXPECT_EQ(part->gameObject().getComponent<fl::MeshCollider>(), nullptr);
    ASSERT_TRUE(castDown(0.0f));
    part->use();  // no renderer anywhere: only the collider has something to switch off
    EXPECT_TRUE(part->togle);
    EXPECT_TRUE(part->childs.empty());
    EXPECT_FALSE(castDown(0.0f));
}

// Elements, active or passive, belong on layer 8 and blockers on layer 9, which lets a ray choose
// between them by its mask.
TEST_F(ElementTest, PartsTakeTheirLayersAndColliders) {
    load(R"({"name": "Group", "children": [
              {"prefab": "ElementPress", "name": "Press"},
              {"prefab": "ElementScrew", "name": "Screwlike", "position": [1, 0, 0]}]},
            {"prefab": "PassivePart", "name": "Passive", "position": [2, 0, 0]},
            {"prefab": "InteractionBlocker", "name": "Blocker", "position": [3, 0, 0]},
            {"name": "Boxed", "position": [4, 0, 0], "components": [
              {"type": "BoxCollider"}, {"type": "PasiveElement"}]})");
    struct Case {
        const char* path;
        int layer;
        bool meshCollider;
    };
    for (const Case& c : {Case{"Group/Press", 8, true}, Case{"Group/Screwlike", 8, true}, Case{"Passive", 8, true},
                          Case{"Blocker", 9, true}, Case{"Boxed", 8, false}}) {
        SCOPED_TRACE(c.path);
        fl::GameObject* obj = world.findPath(c.path);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->layer(), c.layer);
        EXPECT_EQ(obj->getComponent<fl::MeshCollider>() != nullptr, c.meshCollider);
        // Exactly one collider each: preparing an object must not add a second one. Boxed keeps
        // its box and gets no mesh collider.
        EXPECT_EQ(obj->getComponents<fl::Collider>().size(), 1u);
    }
    EXPECT_TRUE(active("Group/Screwlike")->simulate_screw);
    EXPECT_FALSE(active("Group/Press")->simulate_screw);
    EXPECT_EQ(castDown(2.0f)->object.get(), world.findPath("Passive"));
    // The same position gives nothing on layer 8 and the blocker on layer 9, so the mask alone
    // decides.
    EXPECT_FALSE(castDown(3.0f, {8}));
    EXPECT_EQ(castDown(3.0f, {9})->object.get(), world.findPath("Blocker"));
}

TEST_F(ElementTest, PassiveElementAddedDuringPlayPreparesItsObjectWhenItStarts) {
    load(R"({"name": "Panel", "components": [{"type": "MeshFilter", "fields": {"shape": "box"}}, {"type": "MeshRenderer"}]})");
    fl::GameObject* panel = world.findPath("Panel");
    panel->addComponent<PasiveElement>();
    // The component prepares its object when it starts, so the layer and collider are checked only
    // after this frame.
    frame();
    EXPECT_EQ(panel->layer(), 8);
    EXPECT_NE(panel->getComponent<fl::MeshCollider>(), nullptr);
    EXPECT_EQ(castDown(0.0f)->object.get(), panel);
}

// The tree holds five colliders: one on Root, two on A and two on Deep, which lies two levels
// down. The saved count of 2 shows whether the cleaner adds to its total or overwrites it.
TEST_F(ElementTest, ColliderCleanerStripsEveryColliderInTheTreeAndCountsThem) {
    load(R"({"name": "Root", "components": [
              {"type": "MeshFilter", "fields": {"shape": "box"}}, {"type": "MeshRenderer"},
              {"type": "BoxCollider"}, {"type": "ColliderCleaner", "fields": {"Clean": true, "count": 2}}],
            "children": [
              {"name": "A", "components": [{"type": "MeshFilter", "fields": {"shape": "sphere"}},
                {"type": "SphereCollider"}, {"type": "MeshCollider"}, {"type": "ActiveElement"}],
               "children": [{"name": "Deep", "components": [{"type": "CapsuleCollider"}, {"type": "BoxCollider"}]}]},
              {"name": "Bare", "components": [{"type": "MeshRenderer"}]}]})");
    auto* cleaner = world.findPath("Root")->getComponent<ColliderCleaner>();
    ASSERT_NE(cleaner, nullptr);
    // Its start clears the request, so a scene saved with it set strips nothing.
    EXPECT_FALSE(cleaner->Clean);
    frame();
    EXPECT_EQ(cleaner->count, 2);
    EXPECT_NE(world.findPath("Root")->getComponent<fl::BoxCollider>(), nullptr);

    cleaner->Clean = true;
    frame();
    // The five removed colliders are added to the stored 2, giving 7.
    EXPECT_EQ(cleaner->count, 2 + 5);
    world.visit([](fl::GameObject& o) {
        EXPECT_TRUE(o.getComponents<fl::Collider>().empty()) << o.path();
        return true;
    });
    // The sweep may take colliders only; renderers, elements and the cleaner itself have to
    // remain.
    EXPECT_NE(world.findPath("Root")->getComponent<fl::MeshRenderer>(), nullptr);
    EXPECT_NE(world.findPath("Root")->getComponent<ColliderCleaner>(), nullptr);
    EXPECT_NE(world.findPath("Root/A")->getComponent<ActiveElement>(), nullptr);
    EXPECT_NE(world.findPath("Root/Bare")->getComponent<fl::MeshRenderer>(), nullptr);

    // Later passes find nothing left.
    EXPECT_TRUE(cleaner->Clean);
    // Clean is still set, so the sweep runs again in this frame. It removes nothing and the count
    // stays at 7.
    frame();
    EXPECT_EQ(cleaner->count, 7);
    // Three objects lie below Root, but only its direct children A and Bare are returned, not
    // Deep.
    EXPECT_EQ(cleaner->ColectChilds(&cleaner->gameObject()).size(), 2u);
}

} // namespace
