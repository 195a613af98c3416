// Wires and their segments, built from the kit's wire templates in a real scene and stepped through frames.

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "platform/Engine.h"
#include "support/TestContent.h"

namespace {

// Runs code from inside a frame's passes.
class WireTestScript : public fl::Component {
public:
    // Nothing is exposed to scene files; tests set the callbacks directly from code.
    static void reflect(fl::ClassBuilder<WireTestScript>&) {}
    std::function<void()> onUpdate, onLate;

protected:
    void update() override {
        // The slot is emptied before the call, so each callback runs in one pass only, and a
        // callback may set its own successor without having it wiped afterwards.
        if (auto fn = std::exchange(onUpdate, nullptr)) fn();
    }
    void lateUpdate() override {
        if (auto fn = std::exchange(onLate, nullptr)) fn();
    }
};
FL_REGISTER_COMPONENT(WireTestScript);

// Binary mode matters because textures pass through here as well as JSON, and they must arrive
// byte for byte. A file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wire_1: three segments. Wire_2: five, potentials 9 / 6 / 3. Wire_3: five, end protection lifted.
// Wire_4: four. Wire_5 and Wire_6: one and two bare children. Wire_7: children that bring their own parts.
constexpr const char* kScene = R"({
  "scene": "Wires",
  "objects": [
    { "name": "Bomb", "children": [ { "name": "Wires", "children": [
      { "prefab": "Wire3", "name": "Wire_1", "position": [0, 0, 0],
        "overrides": { "": { "components": { "WireContainer": { "id": 1 } } } } },
      { "prefab": "Wire5", "name": "Wire_2", "position": [0, 0, 2],
        "overrides": { "": { "components": { "WireContainer": { "id": 2, "PotentialFull": 9, "PotentialStart": 6, "PotentialEnd": 3 } } } } },
      { "prefab": "Wire5", "name": "Wire_3", "position": [0, 0, 4],
        "overrides": { "": { "components": { "WireContainer": { "id": 3, "PotentialFull": 9, "PotentialStart": 6, "PotentialEnd": 3,
                                                                   "DissableEndElementProtection": true } } } } },
      { "prefab": "Wire4", "name": "Wire_4", "position": [0, 0, 6] },
      { "name": "Wire_5", "position": [0, 0, 8], "components": [ { "type": "WireContainer", "fields": { "id": 5 } } ],
        "children": [ { "name": "Only" } ] },
      { "name": "Wire_6", "position": [0, 0, 10], "components": [ { "type": "WireContainer", "fields": { "id": 6 } } ],
        "children": [ { "name": "First" }, { "name": "Second" } ] },
      { "name": "Wire_7", "position": [0, 0, 12], "components": [ { "type": "WireContainer", "fields": { "id": 7, "PotentialFull": 1.5 } } ],
        "children": [
          { "name": "Boxed", "components": [ { "type": "BoxCollider" } ] },
          { "name": "Preset", "components": [ { "type": "WireComponent", "fields": { "ID": 42, "potential": -1 } } ] },
          { "name": "Plain", "components": [ { "type": "MeshFilter", "fields": { "shape": "box" } } ] } ] }
    ] } ] }
  ]
})";

// Each test gets its own temporary content folder and its own world, with only the kit's wire
// assets and the scene above in it. The constructor fills the folder and SetUp loads the scene, so
// a test body starts with wires that already know their segments.
class WireTest : public ::testing::Test {
protected:
    WireTest() {
        const std::filesystem::path kit = FUSELAB_CONTENT_DIR;
        for (const auto& entry : std::filesystem::directory_iterator(kit / "prefabs")) {
            std::string name = entry.path().filename().string();
            // rfind with position 0 matches only at the start of the name, so this is a prefix
            // test. Case counts: templates begin with "Wire", while materials and textures begin
            // with "wire_".
            if (name.rfind("Wire", 0) == 0) content.file("prefabs/" + name, readFile(entry.path()));
        }
        for (const auto& entry : std::filesystem::directory_iterator(kit / "materials")) {
            std::string name = entry.path().filename().string();
            if (name.rfind("wire_", 0) == 0) content.file("materials/" + name, readFile(entry.path()));
        }
        // The sleeves the wire materials name.
        for (const auto& entry : std::filesystem::directory_iterator(kit / "textures")) {
            std::string name = entry.path().filename().string();
            if (name.rfind("wire_", 0) == 0) content.file("textures/" + name, readFile(entry.path()));
        }
        content.scene("Wires", kScene);
    }

    void SetUp() override {
        ASSERT_TRUE(world.loadSceneNow("Wires")) << world.lastLoadError();
        frame();  // start pass: the wires enumerate their segments
    }

    // A fixed step of a sixtieth of a second, so results do not depend on how fast the test runs.
    void frame() { world.step(1.0f / 60.0f); }

    fl::GameObject* wireObject(int n) { return world.findPath("Bomb/Wires/Wire_" + std::to_string(n)); }
    // Call it only while the wire object and its WireContainer exist: the expectation records a
    // failure but does not stop the code from following the pointer.
    WireContainer& wire(int n) {
        fl::GameObject* o = wireObject(n);
        EXPECT_NE(o, nullptr) << n;
        return *o->getComponent<WireContainer>();
    }
    // The listed segment with this ID, or nullptr.
    WireComponent* segment(int n, int id) {
        // Entries whose object was destroyed are skipped, and so are objects that have lost their
        // WireComponent, so this stays usable after either has happened.
        for (auto& ref : wire(n).Segments)
            if (ref)
                if (auto* s = ref->getComponent<WireComponent>(); s && s->ID == id) return s;
        return nullptr;
    }
    // Cuts through ActionCut and reports whether the segment's object is gone. False means the cut
    // was refused or no such segment is listed.
    bool cut(int n, int id) {
        WireComponent* s = segment(n, id);
        if (!s) return false;
        fl::ObjectRef obj = &s->gameObject();
        s->ActionCut(obj.get());
        // The reference turns empty when its object is destroyed. The component pointer must not
        // be used here, since a successful cut destroys it with the object.
        return !obj;
    }
    // IDs in list order, with -1 for an entry whose object was destroyed. A living entry must
    // still have its WireComponent.
    std::vector<int> ids(int n) {
        // Worked through: segment 3 of 5 gives 0.3 * 2.5 - 0.75 = 0, the middle of the wire;
        // segment 1 of 3 gives 0.15 - 0.45 = -0.3. IDs count from 1, hence the half step back to
        // reach a centre.
        std::vector<int> out;
        for (auto& ref : wire(n).Segments) out.push_back(ref ? ref->getComponent<WireComponent>()->ID : -1);
        return out;
    }
    std::vector<float> potentials(int n) {
        std::vector<float> out;
        for (auto& ref : wire(n).Segments) out.push_back(ref->getComponent<WireComponent>()->potential);
        return out;
    }
    // Straight down onto the point (x, z) of the bomb, touchable layer only.
    std::optional<fl::RaycastHit> castDown(float x, float z) {
        // The ray starts at height 5. The wires lie 2 apart in z, so the z passed in picks out one
        // wire.
        return world.service<fl::PhysicsWorld>().raycast(fl::Ray{{x, 5, z}, {0, -1, 0}}, 100.0f, fl::LayerMask::of({8}));
    }
    // The centre of segment `id` of a template wire of `count` segments (0.3 long each, centred on the wire).
    static float segmentX(int count, int id) { return 0.3f * (static_cast<float>(id) - 0.5f) - 0.15f * static_cast<float>(count); }

    fl::LogCapture log{true};
    fltest::TempContent content;
    // Declared after content because it is built from it, and so it is also destroyed first,
    // before the folder goes.
    fl::World world{content.content()};
};

// Wire_5 and Wire_6 set no PotentialFull and expect 0, so the 5 expected of Wire_1 and Wire_4,
// which do not override it either, comes from their templates.
TEST_F(WireTest, StartingAWireNumbersEveryChildAsATouchableSegment) {
    struct Case { int wire; int count; float full; };
    for (const Case& c : std::vector<Case>{{1, 3, 5}, {2, 5, 9}, {4, 4, 5}, {5, 1, 0}, {6, 2, 0}, {7, 3, 1.5f}}) {
        SCOPED_TRACE("Wire_" + std::to_string(c.wire));
        fl::GameObject* w = wireObject(c.wire);
        ASSERT_EQ(w->childCount(), static_cast<size_t>(c.count));
        ASSERT_EQ(wire(c.wire).Segments.size(), static_cast<size_t>(c.count));
        EXPECT_EQ(wire(c.wire).segmentCount(), c.count);
        for (int i = 0; i < c.count; ++i) {
            fl::GameObject* child = w->child(static_cast<size_t>(i));
            EXPECT_EQ(wire(c.wire).Segments[static_cast<size_t>(i)].get(), child);
            auto* s = child->getComponent<WireComponent>();
            ASSERT_NE(s, nullptr);
            // IDs follow child order from 1. In Wire_7 this also shows that the preset ID 42 is
            // overwritten, and the potential check below does the same for the preset -1.
            EXPECT_EQ(s->ID, i + 1);
            EXPECT_EQ(s->ContainerOBJ.get(), w);
            EXPECT_FLOAT_EQ(s->potential, c.full);
            EXPECT_FLOAT_EQ(s->ActionGetPotential(), c.full);
            EXPECT_EQ(child->layer(), 8);
            EXPECT_NE(child->getComponent<fl::Collider>(), nullptr);
            // The Preset child already brings a WireComponent, which must be reused and not
            // doubled.
            EXPECT_EQ(child->getComponents<WireComponent>().size(), 1u);
        }
        EXPECT_FALSE(wire(c.wire).is_Cuted);
    }
    EXPECT_EQ(wire(2).id, 2);
    // A child's own collider is kept; only a child without one gets a mesh collider.
    fl::GameObject* w7 = wireObject(7);
    EXPECT_NE(w7->findChild("Boxed")->getComponent<fl::BoxCollider>(), nullptr);
    EXPECT_EQ(w7->findChild("Boxed")->getComponent<fl::MeshCollider>(), nullptr);
    EXPECT_NE(w7->findChild("Plain")->getComponent<fl::MeshCollider>(), nullptr);
}

TEST_F(WireTest, KitSegmentsAreDrawnAndHitByTheRigsRayCasts) {
    struct Case { int wire; int count; float z; };
    // The z values repeat the wire positions in the scene text; change both together.
    for (const Case& c : std::vector<Case>{{1, 3, 0}, {4, 4, 6}, {2, 5, 2}}) {
        for (int id = 1; id <= c.count; ++id) {
            SCOPED_TRACE("Wire_" + std::to_string(c.wire) + " segment " + std::to_string(id));
            WireComponent* s = segment(c.wire, id);
            ASSERT_NE(s, nullptr);
            EXPECT_NE(s->gameObject().getComponent<fl::MeshRenderer>(), nullptr);
            EXPECT_NE(s->gameObject().getComponent<fl::MeshCollider>(), nullptr);
            auto hit = castDown(segmentX(c.count, id), c.z);
            ASSERT_TRUE(hit);
            // The hit must name the segment's own object, because that is what a cut is given, not
            // the wire above it.
            EXPECT_EQ(hit->object.get(), &s->gameObject());
        }
    }
}

TEST_F(WireTest, EndSegmentRuleDecidesWhichSegmentsMayBeCut) {
    // Each row on a fresh wire: the rule lets only segments 2..n-1 go; lifted, every segment may go.
    struct Case { int wire; int id; bool cuts; };
    const std::vector<Case> cases = {
        {1, 1, false}, {1, 3, false}, {1, 2, true},
        {5, 1, false}, {6, 1, false}, {6, 2, false},
        {2, 1, false}, {2, 5, false}, {2, 4, true},
        {3, 1, true},  {3, 5, true},
    };
    // With five segments the inner ones are 2 to 4, with three only segment 2, and with one or two
    // there are none, so Wire_5 and Wire_6 refuse everything.
    for (const Case& c : cases) {
        SCOPED_TRACE("Wire_" + std::to_string(c.wire) + " segment " + std::to_string(c.id));
        ASSERT_FALSE(wire(c.wire).is_Cuted);
        const size_t before = wire(c.wire).Segments.size();
        std::vector<float> potentialsBefore = potentials(c.wire);
        // The rule itself ignores the lifted protection: on Wire_3 it still says no to segments 1
        // and 5, and yet the cut goes through. It has to be asked before the cut, which may
        // destroy the segment.
        EXPECT_EQ(segment(c.wire, c.id)->endSegmentRuleAllows(), c.cuts && c.wire != 3);
        EXPECT_EQ(cut(c.wire, c.id), c.cuts);
        EXPECT_EQ(wire(c.wire).is_Cuted, c.cuts);
        // A cut takes exactly one entry off the list; a refused one leaves the list and the
        // potentials as they were.
        EXPECT_EQ(wire(c.wire).Segments.size(), c.cuts ? before - 1 : before);
        if (!c.cuts) {
            EXPECT_EQ(potentials(c.wire), potentialsBefore);
        } else {
            // Fresh wire for the next row.
            ASSERT_TRUE(world.loadSceneNow("Wires"));
            // The start pass has to run again, or the reloaded wires would have no segments listed
            // for the next row.
            frame();
        }
    }
}

TEST_F(WireTest, CuttingRelabelsAroundTheCutAndTheSegmentIsGoneAtOnce) {
    // Held as a reference, not a pointer, so that it can be asked after the cut whether the object
    // still exists.
    fl::ObjectRef third = &segment(2, 3)->gameObject();
    const float x = segmentX(5, 3);
    // A hit before the cut gives the miss after it its meaning.
    ASSERT_TRUE(castDown(x, 2));

    ASSERT_TRUE(cut(2, 3));
    // Gone from the scene and the ray casts at once, not at the end of a frame.
    EXPECT_FALSE(third);
    EXPECT_EQ(wireObject(2)->findChild("Segment_3"), nullptr);
    EXPECT_FALSE(castDown(x, 2));
    // The remaining segments keep their IDs; the gap at 3 is not closed up.
    EXPECT_EQ(ids(2), (std::vector<int>{1, 2, 4, 5}));
    // IDs below the cut take PotentialStart, 6, and IDs above it take PotentialEnd, 3. None keeps
    // the full 9.
    EXPECT_EQ(potentials(2), (std::vector<float>{6, 6, 3, 3}));
    EXPECT_TRUE(wire(2).is_Cuted);

    // A cut wire refuses every further cut, and stays cut.
    for (int id : {1, 2, 4, 5}) {
        SCOPED_TRACE(id);
        // Segments 2 and 4 are inner ones, so here the rule says no because the wire is cut, not
        // because of their place.
        EXPECT_FALSE(segment(2, id)->endSegmentRuleAllows());
        EXPECT_FALSE(cut(2, id));
    }
    // Half a second of frames, to show that no later pass numbers or labels the segments afresh.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_TRUE(wire(2).is_Cuted);
    EXPECT_EQ(ids(2), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(potentials(2), (std::vector<float>{6, 6, 3, 3}));
}

TEST_F(WireTest, CutInsideAFrameIsMissedByTheNextRayOfThatFrame) {
    auto* script = world.createObject("Script")->addComponent<WireTestScript>();
    frame();
    // Both start at the opposite of what is expected, so the test also fails if the callback never
    // runs.
    bool hitBefore = false, hitAfter = true;
    script->onUpdate = [&] {
        hitBefore = castDown(segmentX(3, 2), 0).has_value();
        cut(1, 2);
        // No step lies between the cut and this ray, so the collider has to be gone from the ray
        // casts by the time ActionCut returns.
        hitAfter = castDown(segmentX(3, 2), 0).has_value();
    };
    frame();
    EXPECT_TRUE(hitBefore);
    EXPECT_FALSE(hitAfter);
    EXPECT_EQ(ids(1), (std::vector<int>{1, 3}));
    // Segment 1 lies below the cut and has 5; segment 3 lies above it and drops to 0.
    EXPECT_EQ(potentials(1), (std::vector<float>{5, 0}));
}

TEST_F(WireTest, WithProtectionLiftedOnlyTheLatestCutDecidesThePotentials) {
    ASSERT_TRUE(cut(3, 4));
    // After the cut at 4, segments 1, 2 and 3 have 6 and segment 5 has 3.
    EXPECT_EQ(potentials(3), (std::vector<float>{6, 6, 6, 3}));
    ASSERT_TRUE(cut(3, 2));
    EXPECT_EQ(ids(3), (std::vector<int>{1, 3, 5}));
    // The cut at 2 labels everything anew: segment 1 has 6, and segment 3 falls from 6 to 3
    // because it now lies above the latest cut.
    EXPECT_EQ(potentials(3), (std::vector<float>{6, 3, 3}));
    // The end segments go too.
    ASSERT_TRUE(cut(3, 5));
    // Cutting 5 puts both remaining segments below the cut, so segment 3 rises again to 6.
    EXPECT_EQ(potentials(3), (std::vector<float>{6, 6}));
    ASSERT_TRUE(cut(3, 1));
    EXPECT_EQ(ids(3), (std::vector<int>{3}));
    // Segment 3 lies above the cut at 1 and ends at 3.
    EXPECT_EQ(potentials(3), (std::vector<float>{3}));
    EXPECT_TRUE(wire(3).is_Cuted);
    // The cut objects have left the wire's children as well as its list.
    EXPECT_EQ(wireObject(3)->childCount(), 1u);
}

TEST_F(WireTest, RelabellingLeavesTheNamedSegmentAndSkipsSegmentsThatAreGone) {
    // Through the registry, as a timeline or control would call it.
    ASSERT_TRUE(fl::callOperation(wireObject(2), "WireContainer", "PotentialReMap", fl::Value(3)));
    // Nothing is cut here, so segment 3 is still listed. It keeps the full 9, while the IDs on
    // either side take 6 and 3.
    EXPECT_EQ(potentials(2), (std::vector<float>{6, 6, 9, 3, 3}));
    // A listed segment destroyed behind the wire's back is passed over.
    world.destroy(&segment(2, 4)->gameObject());
    // No segment has ID 6, so every living one lies below it and takes 6. Segment 5 changing from
    // 3 to 6 shows that the pass goes on beyond the gap at index 3.
    wire(2).PotentialReMap(6);
    // The destroyed segment's entry stays in the list as an empty reference; relabelling does not
    // tidy it away.
    ASSERT_EQ(wire(2).Segments.size(), 5u);
    EXPECT_FALSE(wire(2).Segments[3]);
    EXPECT_FLOAT_EQ(segment(2, 5)->potential, 6);
    EXPECT_FLOAT_EQ(segment(2, 1)->potential, 6);
}

TEST_F(WireTest, SegmentListKeepsEachObjectOnce) {
    WireContainer& w = wire(1);
    fl::GameObject* first = w.Segments[0].get();
    // Adding a listed object again and adding null both leave the list alone, and so does removing
    // a stranger or null below.
    w.AddSegment(first);
    w.AddSegment(nullptr);
    EXPECT_EQ(w.Segments.size(), 3u);
    fl::GameObject* stranger = world.createObject("Stranger");
    w.DelSegment(stranger);
    w.DelSegment(nullptr);
    EXPECT_EQ(w.Segments.size(), 3u);
    // Only the list entry goes. The object and its WireComponent live on, which is why it can be
    // added again.
    w.DelSegment(first);
    EXPECT_EQ(ids(1), (std::vector<int>{2, 3}));
    w.AddSegment(first);
    // An added segment goes to the end and keeps its ID, so list order and ID order can differ.
    EXPECT_EQ(ids(1), (std::vector<int>{2, 3, 1}));
    // Enumerating again rebuilds the list from the children.
    ASSERT_TRUE(fl::callOperation(wireObject(1), "WireContainer", "EnumarateElements"));
    EXPECT_EQ(ids(1), (std::vector<int>{1, 2, 3}));
}

TEST_F(WireTest, CutsThatCannotReachAWireDoNothing) {
    // No object, and an object that is not a segment.
    WireComponent* middle = segment(2, 3);
    // The component called on is a valid inner segment of an uncut wire, so only the object passed
    // in can be what stops the cut.
    middle->ActionCut(nullptr);
    middle->ActionCut(world.createObject("Stranger"));
    EXPECT_FALSE(wire(2).is_Cuted);
    EXPECT_EQ(wire(2).Segments.size(), 5u);
    // A segment whose wire component is gone.
    fl::ObjectRef seg = &segment(4, 2)->gameObject();
    // Only the component is destroyed; the wire object and its segments stay. Segment 2 of 4 would
    // otherwise be free to cut.
    world.destroy(wireObject(4)->getComponent<WireContainer>());
    seg->getComponent<WireComponent>()->ActionCut(seg.get());
    EXPECT_TRUE(seg);
    // A segment added by code that its wire never enumerated.
    fl::GameObject* late = world.createObject("Late", wireObject(1));
    auto* lateSegment = late->addComponent<WireComponent>();
    frame();
    // The wire never enumerated this object, so the touchable layer comes from the segment
    // component itself.
    EXPECT_EQ(late->layer(), 8);
    lateSegment->ActionCut(late);
    EXPECT_FALSE(wire(1).is_Cuted);
    EXPECT_NE(wireObject(1)->findChild("Late"), nullptr);
}

// The removal is requested in one frame's update. The late pass of that frame must still find all
// the segments, and the update pass of the next frame must find none.
TEST_F(WireTest, DelleteComponentsLeavesTheObjectsWithoutSegmentsFromTheNextFrameOn) {
    auto* script = world.createObject("Script")->addComponent<WireTestScript>();
    frame();
    size_t duringFrame = 0;
    script->onUpdate = [&] { ASSERT_TRUE(fl::callOperation(wireObject(2), "WireContainer", "DelleteComponents")); };
    script->onLate = [&] {
        for (auto& ref : wire(2).Segments) duringFrame += ref->getComponent<WireComponent>() ? 1u : 0u;
    };
    frame();
    EXPECT_EQ(duringFrame, 5u);

    // Starts true and is cleared inside the callback, so a callback that never ran would show up
    // as a failure.
    bool seenInNextFrame = true;
    script->onUpdate = [&] {
        seenInNextFrame = false;
        for (size_t i = 0; i < wireObject(2)->childCount(); ++i)
            seenInNextFrame = seenInNextFrame || wireObject(2)->child(i)->getComponent<WireComponent>() != nullptr;
    };
    frame();
    EXPECT_FALSE(seenInNextFrame);
    ASSERT_EQ(wireObject(2)->childCount(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        fl::GameObject* child = wireObject(2)->child(i);
        EXPECT_EQ(child->getComponent<WireComponent>(), nullptr);
        // Only the WireComponent goes; the collider the wire added stays, and so the ray below
        // still hits.
        EXPECT_NE(child->getComponent<fl::MeshCollider>(), nullptr);
    }
    // The objects are still hit, but nothing there can be cut or probed any more.
    EXPECT_TRUE(castDown(segmentX(5, 3), 2));
    // The list still names the five objects, so relabelling has to pass over living objects
    // without a WireComponent too.
    wire(2).PotentialReMap(3);
    EXPECT_FALSE(wire(2).is_Cuted);
    // Other wires are untouched, and frames go on cleanly.
    EXPECT_NE(segment(1, 2), nullptr);
    // Further frames would bring out an error left behind by the removed components.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(WireTest, DelleteComponentsCalledBetweenFramesActsByTheEndOfTheNextFrame) {
    wire(1).DelleteComponents();
    // The call only files a request: with no frame stepped, the segment is still complete.
    EXPECT_NE(segment(1, 2), nullptr);
    frame();
    // Index 1 is segment 2, the same one checked before the frame. It is reached through the
    // children because segment() would give nullptr for a lost object as well.
    EXPECT_EQ(wireObject(1)->child(1)->getComponent<WireComponent>(), nullptr);
    // Destroying the wire with the request still pending is safe.
    wire(4).DelleteComponents();
    world.destroy(wireObject(4));
    // The request would fall due in the first of these frames, when its wire is already gone; the
    // second shows that the world still steps afterwards.
    frame();
    frame();
    EXPECT_EQ(wireObject(4), nullptr);
}

} // namespace
