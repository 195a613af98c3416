// Screws turning out and lids lifting off: the part is gone at once, a copy that only draws plays the
// motion and then goes too.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/LidComponent.h"
#include "components/LidContainer.h"
#include "components/RemovedPartGhost.h"
#include "platform/Engine.h"
#include "support/TestContent.h"

namespace {

// What a ghost must copy from each drawn object of the part: where it is, what it draws, with what.
struct Drawn {
    std::string path;  // below the part, '/' between names ("" for the part itself)
    fl::Vec3 position{0.0f};
    std::shared_ptr<const fl::MeshData> mesh;
    std::vector<std::shared_ptr<fl::Material>> materials;
};

void collectDrawn(fl::GameObject& o, const std::string& path, std::vector<Drawn>& out) {
    if (auto* renderer = o.getComponent<fl::MeshRenderer>(); renderer && renderer->enabled())
        out.push_back({path, o.transform().position(), o.getComponent<fl::MeshFilter>()->mesh(), renderer->sharedMaterials()});
    for (fl::GameObject* child : o.children())
        if (child->activeSelf()) collectDrawn(*child, path.empty() ? child->name() : path + "/" + child->name(), out);
}

std::string ghostPath(const std::string& path) {
    std::string out;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (!out.empty()) out += "/";
        out += path.substr(start, end - start) + " (removed)";
        start = end + 1;
    }
    return out;
}

float distance(const fl::Vec3& a, const fl::Vec3& b) { return glm::length(a - b); }

class RemovedPartGhostTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        content.copyGame({"models", "materials", "textures"});
        for (const char* name : {"LidPlain2", "LidPlain4"})
            fs::copy_file(fs::path(FUSELAB_CONTENT_DIR) / "prefabs" / (std::string(name) + ".json"),
                          content.root() / "prefabs" / (std::string(name) + ".json"));
        // Lid_A lies flat; Lid_B sits on the bomb's side (its +y along the world's +x), so "out" is not "up".
        // Lid_C has no screws: its label (no renderer, so no screw) carries a tag and a hidden part.
        content.scene("Bomb", R"({"objects": [
            {"name": "Bomb", "children": [
              {"name": "Lids", "children": [
                {"prefab": "LidPlain2", "name": "Lid_A"},
                {"prefab": "LidPlain4", "name": "Lid_B", "position": [1, 0, 0], "rotation": [0, 0, -90]},
                {"name": "Lid_C", "position": [0, 0, 2], "components": [
                   {"type": "MeshFilter", "fields": {"shape": "box", "size": [0.3, 0.02, 0.2]}},
                   {"type": "MeshRenderer", "fields": {"materials": ["materials/lid_panel.json"]}},
                   {"type": "LidContainer", "fields": {"lid_id": 3}}], "children": [
                   {"name": "Label", "position": [0.05, 0.011, 0], "children": [
                     {"name": "Tag", "position": [0, 0.002, 0], "components": [
                       {"type": "MeshFilter", "fields": {"shape": "box", "size": [0.04, 0.002, 0.02]}},
                       {"type": "MeshRenderer", "fields": {"materials": ["materials/lid_screw.json"]}}]},
                     {"name": "Hidden", "active": false, "components": [
                       {"type": "MeshFilter", "fields": {"shape": "box"}},
                       {"type": "MeshRenderer", "fields": {"materials": ["materials/lid_screw.json"]}}]}]}]}
              ]}
            ]}]})");
        ASSERT_TRUE(world.loadSceneNow("Bomb")) << world.lastLoadError();
        frame();
    }
    void frame() { world.step(1.0f / 60.0f); }
    void frames(float seconds) {
        for (int i = 0; i < std::lround(seconds * 60.0f); ++i) frame();
    }
    fl::GameObject* object(const std::string& path) const { return world.findPath(path); }
    static void unscrew(fl::GameObject* screw) {
        ASSERT_NE(screw, nullptr);
        screw->getComponent<LidComponent>()->ActionUnScrew(screw);
    }
    void takeOff(const std::string& lidName) {
        LidContainer* lid = object("Bomb/Lids/" + lidName)->getComponent<LidContainer>();
        for (auto screws = lid->screws; auto& s : screws) unscrew(s.get());
        lid->RemoveLid();
    }
    // Every object left over from a removal, anywhere in the scene.
    std::vector<fl::GameObject*> ghosts() const {
        std::vector<fl::GameObject*> found;
        world.visit([&](fl::GameObject& o) {
            if (o.name().find("(removed)") != std::string::npos) found.push_back(&o);
            return true;
        });
        return found;
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

TEST_F(RemovedPartGhostTest, GhostDrawsWhatThePartDrewAndNothingElse) {
    struct Case {
        const char* part;  // path of the part
        const char* name;  // the ghost's name
        bool lid;
        std::vector<std::string> drawn;  // paths below the part that draw
    };
    for (const Case& c : {Case{"Bomb/Lids/Lid_A/Screw_0", "Screw_0 (removed)", false, {""}},
                          Case{"Bomb/Lids/Lid_B/Screw_2", "Screw_2 (removed)", false, {""}},
                          Case{"Bomb/Lids/Lid_C", "Lid_C (removed)", true, {"", "Label/Tag"}}}) {
        SCOPED_TRACE(c.part);
        fl::GameObject* part = object(c.part);
        ASSERT_NE(part, nullptr);
        std::vector<Drawn> before;
        collectDrawn(*part, "", before);
        ASSERT_EQ(before.size(), c.drawn.size());
        fl::ObjectRef partRef = part;
        if (c.lid) {
            takeOff("Lid_C");
        } else {
            unscrew(part);
        }

        // The part is gone at once; the ghost stands where it stood.
        EXPECT_FALSE(partRef);
        fl::GameObject* ghost = world.find(c.name);
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(ghost->parent(), nullptr);
        ASSERT_NE(ghost->getComponent<RemovedPartGhost>(), nullptr);
        EXPECT_EQ(ghost->getComponent<RemovedPartGhost>()->motion(),
                  c.lid ? RemovedPartGhost::Motion::LidOff : RemovedPartGhost::Motion::ScrewOut);
        for (size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(before[i].path);
            EXPECT_EQ(before[i].path, c.drawn[i]);
            fl::GameObject* copy = before[i].path.empty() ? ghost : ghost->findPath(ghostPath(before[i].path));
            ASSERT_NE(copy, nullptr);
            EXPECT_LT(distance(copy->transform().position(), before[i].position), 1e-5f);
            ASSERT_NE(copy->getComponent<fl::MeshFilter>(), nullptr);
            EXPECT_EQ(copy->getComponent<fl::MeshFilter>()->mesh(), before[i].mesh);
            ASSERT_NE(copy->getComponent<fl::MeshRenderer>(), nullptr);
            EXPECT_EQ(copy->getComponent<fl::MeshRenderer>()->sharedMaterials(), before[i].materials);
        }
        // Only drawing, on the layer ray casts ignore, and no copy of an inactive child.
        int drawing = 0;
        std::function<void(fl::GameObject&)> check = [&](fl::GameObject& o) {
            SCOPED_TRACE(o.path());
            EXPECT_EQ(o.layer(), fl::kLayerIgnoreRaycast);
            EXPECT_EQ(o.getComponent<fl::Collider>(), nullptr);
            EXPECT_EQ(o.getComponent<LidComponent>(), nullptr);
            EXPECT_EQ(o.getComponent<LidContainer>(), nullptr);
            for (size_t i = 0; i < o.componentCount(); ++i) {
                const std::string cls = o.component(i)->componentClass().name;
                EXPECT_TRUE(cls == "MeshFilter" || cls == "MeshRenderer" || (cls == "RemovedPartGhost" && &o == ghost)) << cls;
            }
            if (o.getComponent<fl::MeshRenderer>()) ++drawing;
            for (fl::GameObject* child : o.children()) check(*child);
        };
        check(*ghost);
        EXPECT_EQ(drawing, static_cast<int>(c.drawn.size()));
    }
}

TEST_F(RemovedPartGhostTest, ScrewTurnsOutAlongItsOwnAxisThenIsGone) {
    // Lid_B is on its side: the screw comes out along the world's +x, and only then drops.
    fl::GameObject* screw = object("Bomb/Lids/Lid_B/Screw_1");
    const fl::Vec3 start = screw->transform().position();
    const fl::Quat startRotation = screw->transform().rotation();
    const fl::Vec3 out = screw->transform().up();
    ASSERT_GT(out.x, 0.99f);
    unscrew(screw);
    fl::ObjectRef ghost = world.find("Screw_1 (removed)");
    ASSERT_TRUE(ghost);

    float lastRise = 0.0f;
    float turned = 0.0f;  // degrees, the most it was seen turned from where it started
    const int turnOutFrames = static_cast<int>(0.35f * 60.0f);
    for (int i = 0; i < turnOutFrames; ++i) {
        frame();
        ASSERT_TRUE(ghost);
        const fl::Vec3 moved = ghost->transform().position() - start;
        const float rise = glm::dot(moved, out);
        EXPECT_GE(rise, lastRise - 1e-6f) << "frame " << i;
        EXPECT_LT(glm::length(moved - out * rise), 1e-4f) << "frame " << i;  // straight out, nowhere else
        // It turns about its own axis only: that axis keeps pointing out.
        EXPECT_GT(glm::dot(ghost->transform().up(), out), 0.9999f);
        lastRise = rise;
        turned = std::max(turned, glm::degrees(glm::angle(glm::inverse(startRotation) * ghost->transform().rotation())));
    }
    EXPECT_NEAR(lastRise, 0.02f, 0.003f);
    EXPECT_GT(turned, 150.0f);

    // Then it drops (down the world's -y) and shrinks, and is gone once its time is up.
    frames(0.15f);
    ASSERT_TRUE(ghost);
    EXPECT_LT(ghost->transform().position().y, start.y - 0.01f);
    EXPECT_LT(ghost->transform().localScale().x, 1.0f);
    frames(RemovedPartGhost::duration(RemovedPartGhost::Motion::ScrewOut) - 0.5f + 2.0f / 60.0f);
    EXPECT_FALSE(ghost);
    EXPECT_TRUE(ghosts().empty());
}

TEST_F(RemovedPartGhostTest, LidLiftsOffThenFallsAwayAndIsGone) {
    fl::GameObject* lid = object("Bomb/Lids/Lid_A");
    const fl::Vec3 start = lid->transform().position();
    takeOff("Lid_A");
    EXPECT_EQ(object("Bomb/Lids/Lid_A"), nullptr);
    fl::ObjectRef ghost = world.find("Lid_A (removed)");
    ASSERT_TRUE(ghost);
    // The screws went first; their ghosts are their own, none of them rides on the lid.
    EXPECT_EQ(ghost->childCount(), 0u);
    EXPECT_NE(world.find("Screw_0 (removed)"), nullptr);

    frames(0.3f);
    ASSERT_TRUE(ghost);
    EXPECT_NEAR(ghost->transform().position().y - start.y, 0.05f, 0.01f);
    EXPECT_LT(glm::dot(ghost->transform().up(), fl::Vec3(0, 1, 0)), std::cos(glm::radians(15.0f)));  // tilted
    frames(0.4f);
    ASSERT_TRUE(ghost);
    EXPECT_LT(ghost->transform().position().y, start.y - 0.3f);  // fallen away
    frames(RemovedPartGhost::duration(RemovedPartGhost::Motion::LidOff) - 0.7f + 2.0f / 60.0f);
    EXPECT_FALSE(ghost);
    EXPECT_TRUE(ghosts().empty());
}

TEST_F(RemovedPartGhostTest, RayCastsNeverHitAGhost) {
    auto& physics = world.service<fl::PhysicsWorld>();
    const fl::Ray down{fl::Vec3(-0.12f, 1.0f, 0.0f), fl::Vec3(0.0f, -1.0f, 0.0f)};
    unscrew(object("Bomb/Lids/Lid_A/Screw_0"));
    ASSERT_NE(world.find("Screw_0 (removed)"), nullptr);
    // In the same frame and while it rises, every layer: what is hit is the lid under it.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto hit = physics.raycast(down, 10.0f, fl::LayerMask::all());
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object.get(), object("Bomb/Lids/Lid_A"));
        frame();
    }
    // A lid's ghost lets the ray through to whatever lay below the lid (here nothing).
    takeOff("Lid_A");
    EXPECT_FALSE(physics.raycast(down, 10.0f, fl::LayerMask::all()));
    frame();
    EXPECT_FALSE(physics.raycast(down, 10.0f, fl::LayerMask::all()));
}

TEST_F(RemovedPartGhostTest, SceneChangeMidMotionLeavesNothingBehind) {
    takeOff("Lid_B");
    takeOff("Lid_C");
    frames(0.1f);
    ASSERT_EQ(ghosts().size(), 8u);  // four screws, Lid_B, Lid_C with its label and tag
    ASSERT_TRUE(world.loadSceneNow("Bomb"));
    EXPECT_TRUE(ghosts().empty());
    frames(1.0f);
    EXPECT_TRUE(ghosts().empty());
    EXPECT_EQ(world.errorCount(), 0);
    // The new scene's parts are whole and still come off the same way.
    takeOff("Lid_A");
    EXPECT_EQ(ghosts().size(), 3u);
}

} // namespace
