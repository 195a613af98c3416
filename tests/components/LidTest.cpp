// Lids and screws: numbering, unscrewing, removal only with every screw out, staged lids and their sounds.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/LidComponent.h"
#include "components/LidContainer.h"
#include "components/PasiveElement.h"
#include "platform/Engine.h"
#include "support/HeardSounds.h"
#include "support/TestContent.h"

namespace {

// Each test writes a small scene into a temporary content folder, loads it into its own world and
// steps one frame before looking at anything. load() has to come first, because the lookups by
// path need that scene. The tests then call the parts directly, ActionUnScrew on a screw and
// RemoveLid on its container, and judge the outcome by references that turn false, the list of
// screws, ray casts and the sounds heard since the mark set in load().
void copyKit(const fltest::TempContent& content) {
    namespace fs = std::filesystem;
    const fs::path source(FUSELAB_CONTENT_DIR);
    content.copyGame({"models", "models", "materials", "textures", "audio"});
    // copy_file creates no folders and by default refuses to overwrite, so the target prefabs
    // folder must exist and hold none of these names yet.
    for (const char* name : {"LidPlain2", "LidPlain4", "LidStaged", "AudioManager"})
        fs::copy_file(source / "prefabs" / (std::string(name) + ".json"),
                      content.root() / "prefabs" / (std::string(name) + ".json"));
}

// Two component entries without the surrounding brackets, so that a LidContainer entry can be
// appended in the same array.
const char* kBox = R"({"type": "MeshFilter", "fields": {"shape": "box", "size": [0.3, 0.02, 0.2]}},
                      {"type": "MeshRenderer", "fields": {"materials": ["materials/lid_panel.json"]}})";

// Gives a child that only draws: no LidComponent is written here, so the one the tests find was
// added by the lid. The position goes through to_string, so -0.1f becomes -0.100000.
std::string screwDef(const std::string& name, float x) {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) +
           R"(, 0.012, 0], "components": [{"type": "MeshFilter", "fields": {"shape": "cylinder", "radius": 0.015, "height": 0.006}},
              {"type": "MeshRenderer", "fields": {"materials": ["materials/lid_screw.json"]}}]})";
}

class LidTest : public ::testing::Test {
protected:
    void SetUp() override { copyKit(content); }

    // A bomb whose lids group holds: Lid_A (2 screws, template), Lid_B (4 screws, template), Bare (no
    // screws), Mixed (3 screws with a label between them), Open (is_closed false); a staged lid beside it;
    // the game's audio manager unless left out.
    void load(bool withAudio = true) {
        // The text brings its own trailing comma, so leaving it out still gives a valid list.
        const std::string audio = withAudio ? R"({"prefab": "AudioManager"},)" : "";
        // Label stands between S_a and S_b to show that the ids skip it. Deep looks just like a
        // screw but sits one level lower.
        const std::string mixed = R"({"name": "Mixed", "position": [0, 0, 2], "components": [)" + std::string(kBox) +
                                  R"(, {"type": "LidContainer", "fields": {"lid_id": 4}}], "children": [)" +
                                  screwDef("S_a", -0.1f) + R"(, {"name": "Label", "children": [)" + screwDef("Deep", 0) +
                                  "]}, " + screwDef("S_b", 0) + ", " + screwDef("S_c", 0.1f) + "]}";
        // Staged is a sibling of the Lids group, not a member, so its lid never shows up in
        // closedLidIds().
        content.scene("Bomb", R"({"objects": [)" + audio + R"(
            {"name": "Bomb", "children": [
              {"name": "Lids", "children": [
                {"prefab": "LidPlain2", "name": "Lid_A", "overrides": {"": {"components": {"LidContainer": {"lid_id": 1}}}}},
                {"prefab": "LidPlain4", "name": "Lid_B", "position": [1, 0, 0], "overrides": {"": {"components": {"LidContainer": {"lid_id": 2}}}}},
                {"name": "Bare", "position": [0, 0, 1], "components": [)" + kBox + R"(, {"type": "LidContainer", "fields": {"lid_id": 3}}]},
                )" + mixed + R"(,
                {"name": "Open", "position": [0, 0, 3], "components": [)" + kBox + R"(, {"type": "LidContainer", "fields": {"lid_id": 5, "is_closed": false}}]}
              ]},
              {"prefab": "LidStaged", "name": "Staged", "position": [3, 0, 0]}
            ]}]})");
        ASSERT_TRUE(world.loadSceneNow("Bomb")) << world.lastLoadError();
        // The frame comes before the mark, so sounds from starting up are not counted as sounds of
        // a removal.
        frame();
        heard.mark();
    }
    void frame() { world.step(1.0f / 60.0f); }

    fl::GameObject* lids() const { return world.findPath("Bomb/Lids"); }
    // Null means either that the object is gone or that it has no LidContainer.
    LidContainer* lid(const std::string& name) const {
        auto* obj = world.findPath("Bomb/Lids/" + name);
        return obj ? obj->getComponent<LidContainer>() : nullptr;
    }
    // What the rig reads: the ids of the closed lids in the lids group.
    std::vector<int> closedLidIds() const {
        // Ids come in child order, so a freshly loaded scene gives 1, 2, 3, 4; lid 5 is skipped
        // because it starts open.
        std::vector<int> ids;
        for (auto* child : lids()->children())
            if (auto* l = child->getComponent<LidContainer>(); l && l->is_closed) ids.push_back(l->lid_id);
        return ids;
    }
    // The screw is destroyed within this call, so a caller must not use its pointer afterwards;
    // tests that ask about it later keep an ObjectRef.
    static void unscrew(fl::GameObject* screw) {
        ASSERT_NE(screw, nullptr);
        screw->getComponent<LidComponent>()->ActionUnScrew(screw);
    }

    // The order of these members matters: world is built on content and heard on world, and
    // destruction runs in reverse, so each goes before what it was built on.
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
    fltest::HeardSounds heard{world};
};

TEST_F(LidTest, StartNumbersScrewsDenselyAndMakesEverythingTouchable) {
    load();
    struct Case {
        const char* lid;
        std::vector<const char*> screws;
    };
    for (const Case& c : {Case{"Lid_A", {"Screw_0", "Screw_1"}},
                          Case{"Lid_B", {"Screw_0", "Screw_1", "Screw_2", "Screw_3"}},
                          Case{"Bare", {}},
                          Case{"Mixed", {"S_a", "S_b", "S_c"}}}) {
        SCOPED_TRACE(c.lid);
        LidContainer* l = lid(c.lid);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->gameObject().layer(), 8);
        EXPECT_NE(l->gameObject().getComponent<fl::MeshCollider>(), nullptr);
        ASSERT_EQ(l->screws.size(), c.screws.size());
        // The index is both the place in the list and the expected id: in Mixed, S_a, S_b and S_c
        // must get 0, 1 and 2 with no gap for Label.
        for (size_t i = 0; i < c.screws.size(); ++i) {
            fl::GameObject* screw = l->gameObject().findChild(c.screws[i]);
            ASSERT_NE(screw, nullptr);
            EXPECT_EQ(l->screws[i].get(), screw);
            auto* comp = screw->getComponent<LidComponent>();
            ASSERT_NE(comp, nullptr);
            EXPECT_EQ(comp->id, static_cast<int>(i));
            EXPECT_TRUE(comp->is_atached);
            EXPECT_EQ(comp->Container_Object.get(), &l->gameObject());
            EXPECT_EQ(screw->layer(), 8);
            EXPECT_NE(screw->getComponent<fl::MeshCollider>(), nullptr);
        }
        EXPECT_EQ(l->CollectScrewsStates(), std::vector<bool>(c.screws.size(), true));
    }
    // A child without a renderer is no screw, nor is anything below it.
    fl::GameObject* label = world.findPath("Bomb/Lids/Mixed/Label");
    EXPECT_EQ(label->getComponent<LidComponent>(), nullptr);
    EXPECT_EQ(label->layer(), 0);
    // Deep does have a renderer, so this fails if the search for screws ever goes below the direct
    // children.
    EXPECT_EQ(world.findPath("Bomb/Lids/Mixed/Label/Deep")->getComponent<LidComponent>(), nullptr);
}

TEST_F(LidTest, LidWithoutScrewsComesOffAtFirstRemove) {
    load();
    fl::ObjectRef bare = world.findPath("Bomb/Lids/Bare");
    lid("Bare")->RemoveLid();
    // No frame has run since RemoveLid, so the lid must be destroyed within the call itself.
    EXPECT_FALSE(bare);
    EXPECT_EQ(world.findPath("Bomb/Lids/Bare"), nullptr);
    // Despite its name, this sound goes with a removal that worked; a refused one is silent, as
    // the next test checks.
    EXPECT_EQ(heard.take(), std::vector<std::string>{"error"});
}

TEST_F(LidTest, LidComesOffOnlyOnceEveryScrewIsOut) {
    load();
    LidContainer* mixed = lid("Mixed");
    fl::ObjectRef lidRef = &mixed->gameObject();
    fl::ObjectRef sa = mixed->gameObject().findChild("S_a");
    unscrew(sa.get());
    unscrew(mixed->gameObject().findChild("S_c"));
    EXPECT_FALSE(sa);
    ASSERT_EQ(mixed->screws.size(), 1u);
    EXPECT_EQ(mixed->screws[0].get(), mixed->gameObject().findChild("S_b"));

    mixed->RemoveLid();
    // The extra frame would expose a removal that was merely put off.
    frame();
    ASSERT_TRUE(lidRef);
    EXPECT_FALSE(mixed->can_be_romoved);
    EXPECT_TRUE(heard.take().empty());

    unscrew(mixed->gameObject().findChild("S_b"));
    EXPECT_TRUE(mixed->screws.empty());
    // Only RemoveLid's check writes the flag.
    EXPECT_FALSE(mixed->can_be_romoved);
    mixed->RemoveLid();
    EXPECT_FALSE(lidRef);
    EXPECT_EQ(heard.take(), std::vector<std::string>{"error"});
}

// Lid_A lies at the origin and the ray falls through Screw_0 onto the panel. No frame runs between
// the two casts, so the screw's collider must be out of the physics as soon as the screw is
// unscrewed.
TEST_F(LidTest, UnscrewedScrewVanishesFromRayCastsAtOnce) {
    load();
    auto& physics = world.service<fl::PhysicsWorld>();
    const fl::Ray down{fl::Vec3(-0.12f, 1.0f, 0.0f), fl::Vec3(0.0f, -1.0f, 0.0f)};
    fl::GameObject* screw = world.findPath("Bomb/Lids/Lid_A/Screw_0");
    auto hit = physics.raycast(down, 10.0f, fl::LayerMask::of({8}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.get(), screw);
    unscrew(screw);
    hit = physics.raycast(down, 10.0f, fl::LayerMask::of({8}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.get(), world.findPath("Bomb/Lids/Lid_A"));
}

TEST_F(LidTest, StagedLidRevealsItsStageAsPassivePart) {
    load();
    fl::GameObject* stage = world.findPath("Bomb/Staged/Stage");
    ASSERT_NE(stage, nullptr);
    EXPECT_FALSE(stage->getComponent<fl::MeshRenderer>()->enabled());
    EXPECT_EQ(stage->getComponent<PasiveElement>(), nullptr);

    fl::GameObject* lidObj = world.findPath("Bomb/Staged/Lids/Lid");
    auto* staged = lidObj->getComponent<LidContainer>();
    fl::ObjectRef lidRef = lidObj;
    unscrew(lidObj->findChild("Screw_0"));
    unscrew(lidObj->findChild("Screw_1"));
    // The lid takes its LidContainer with it, so staged must not be used after this call.
    staged->RemoveLid();
    EXPECT_FALSE(lidRef);
    EXPECT_EQ(world.findPath("Bomb/Staged/Lids")->childCount(), 0u);
    // The stage is checked only after a frame, while the lid itself has to be gone before it.
    frame();

    EXPECT_TRUE(stage->getComponent<fl::MeshRenderer>()->enabled());
    EXPECT_NE(stage->getComponent<PasiveElement>(), nullptr);
    EXPECT_EQ(stage->layer(), 8);
    EXPECT_NE(stage->getComponent<fl::MeshCollider>(), nullptr);
    auto hit = world.service<fl::PhysicsWorld>().raycast(fl::Ray{fl::Vec3(3.0f, 1.0f, 0.0f), fl::Vec3(0.0f, -1.0f, 0.0f)},
                                                         10.0f, fl::LayerMask::of({8}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object.get(), stage);
    // The lid's own sound, then the lift of the part it leaves behind as it goes.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"general_select", "lid_lift"}));
}

TEST_F(LidTest, ClosedLidListShrinksOnlyByRemovalUntilNoLidIsLeft) {
    load();
    EXPECT_EQ(closedLidIds(), (std::vector<int>{1, 2, 3, 4}));
    for (const char* name : {"Lid_A", "Lid_B", "Bare", "Mixed", "Open"}) {
        LidContainer* l = lid(name);
        ASSERT_NE(l, nullptr);
        // Read now, because l dies together with its lid.
        const int removedId = l->lid_id;
        // Loops over a copy, since each unscrewing takes an entry out of l->screws and would upset
        // a loop over the list itself.
        for (auto screws = l->screws; auto& s : screws) unscrew(s.get());
        l->RemoveLid();
        frame();
        std::vector<int> ids = closedLidIds();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), removedId), 0);
        for (auto* child : lids()->children()) {
            const auto* remaining = child->getComponent<LidContainer>();
            // Lid 5 starts open and is left out; the others must stay closed until their own turn,
            // so taking one off may not open a neighbour.
            if (remaining->lid_id != 5) { EXPECT_TRUE(remaining->is_closed); }
        }
    }
    // The rig's "the bomb still has a lid" looks at the group's children.
    EXPECT_EQ(lids()->childCount(), 0u);
}

TEST_F(LidTest, UnlistedScrewIsStillDestroyedAndListStaysAsItWas) {
    load();
    LidContainer* b = lid("Lid_B");
    fl::GameObject* s1 = b->gameObject().findChild("Screw_1");
    // DelSegment only takes the screw off the list, from four entries to three; the object lives
    // on, which is why s1 can still be unscrewed below.
    b->DelSegment(s1);
    b->DelSegment(s1);  // not listed any more: nothing happens
    ASSERT_EQ(b->screws.size(), 3u);
    const auto before = b->screws;
    fl::ObjectRef ref = s1;
    unscrew(s1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(b->screws, before);
}

TEST_F(LidTest, MissingAudioManagerOnlySilencesTheRemoval) {
    load(false);
    fl::ObjectRef bare = world.findPath("Bomb/Lids/Bare");
    lid("Bare")->RemoveLid();
    EXPECT_FALSE(bare);
    EXPECT_TRUE(heard.take().empty());
}

TEST_F(LidTest, RebuildingTheListNeverCountsAScrewTwice) {
    load();
    LidContainer* a = lid("Lid_A");
    // The list was already built at the start, so a second run that appended instead of rebuilding
    // would give four entries, not two.
    a->EnumarateElements();
    ASSERT_EQ(a->screws.size(), 2u);
    for (auto screws = a->screws; auto& s : screws) unscrew(s.get());
    fl::ObjectRef ref = &a->gameObject();
    a->RemoveLid();
    EXPECT_FALSE(ref);
}

TEST_F(LidTest, ScrewDestroyedElsewhereNoLongerHoldsTheLid) {
    load();
    LidContainer* a = lid("Lid_A");
    // Destroying the screw directly bypasses ActionUnScrew, so its entry stays in the list with
    // nothing behind it.
    world.destroy(a->gameObject().findChild("Screw_0"));
    unscrew(a->gameObject().findChild("Screw_1"));
    // Screw_1 was unscrewed and its entry is gone; the one left belongs to the destroyed Screw_0
    // and reads false. RemoveLid must therefore go by the states, not by whether the list is
    // empty.
    EXPECT_EQ(a->CollectScrewsStates(), std::vector<bool>{false});
    fl::ObjectRef ref = &a->gameObject();
    a->RemoveLid();
    EXPECT_FALSE(ref);
}

} // namespace
