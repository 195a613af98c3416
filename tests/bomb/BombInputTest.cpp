// The rig's pointer handling on a real scene: taps cast real rays through the camera of the kit's camera
// rig, drags turn its pivot, wheel and pinch zoom, and a bump of the camera recoils the view.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "components/ActiveElement.h"
#include "components/CollisionDetect.h"
#include "components/LidContainer.h"
#include "components/WireComponent.h"
#include "components/WireContainer.h"
#include "platform/Engine.h"
#include "support/TestContent.h"

namespace {

// World units per pixel on the bomb's plane (z = 0): the kit camera sits 3 units away with a 40 degree view
// on a 720 pixel high screen.
const float kUnitsPerPixel = 2.0f * 3.0f * std::tan(glm::radians(20.0f)) / 720.0f;

std::string num(float v) { return std::to_string(v); }

// A hairline element standing upright from (x, y) to (x, y + length): hit only by rays right on its line.
std::string hairline(const std::string& name, float x, float y, float length) {
    return R"({ "name": ")" + name + R"(", "position": [)" + num(x) + ", " + num(y) + R"(, 0], "components": [
        { "type": "MeshFilter", "fields": { "shape": "tube", "radius": 0.0005, "segments": 6, "path": [0, 0, 0, 0, )" +
           num(length) + R"(, 0] } },
        { "type": "ActiveElement", "fields": { "id": 9 } } ] })";
}

std::string inputScene() {
    const float s = kUnitsPerPixel;
    return R"js({ "scene": "Input", "objects": [
      { "name": "LevelMenu", "components": [ { "type": "InGameMenu", "fields": {
          "scren_resolution_x": 1280, "scren_resolution_y": 720, "GameControllerRig": "Bomb" } } ] },
      { "prefab": "CameraRig", "name": "CameraRig",
        "overrides": { "CameraRotate/Main Camera": { "components": { "CollisionDetect": { "BombRigObject": "Bomb" } } } } },
      { "name": "Readout", "components": [ { "type": "Text" } ] },
      { "name": "HUD", "components": [ { "type": "Canvas" }, { "type": "RectTransform" } ], "children": [
        { "name": "ScrewDriverButton", "components": [
          { "type": "RectTransform", "fields": { "anchorMin": [0, 0, 0], "anchorMax": [0, 0, 0], "pivot": [0, 0, 0],
                                                 "anchoredPosition": [0, 0, 0], "sizeDelta": [200, 100, 0] } },
          { "type": "Image" },
          { "type": "Button", "fields": { "onClickTargets": ["LevelMenu"], "onClickCalls": ["InGameMenu.ChangeTool(3)"] } } ] } ] },
      { "name": "ObstacleA", "position": [50, 0, 0], "components": [ { "type": "SphereCollider", "fields": { "radius": 3.5 } } ] },
      { "name": "ObstacleB", "position": [-50, 0, 0], "components": [ { "type": "SphereCollider", "fields": { "radius": 3.6 } } ] },
      { "name": "Bomb", "components": [ { "type": "BombRig", "fields": {
          "CameraObject": "CameraRig/CameraRotate/Main Camera", "CameraRotate": "CameraRig/CameraRotate",
          "CameraFieldOfViewMin": 20, "CameraFieldOfViewMax": 60, "CameraZoomMultiplyer": 5,
          "navigatin_death_zone": 20, "ColliderLayer": [8], "MulticetOutputElement": "Readout",
          "SelectedWiresNegative": "materials/probe_negative.json", "SelectedWiresPositive": "materials/probe_positive.json",
          "BombWiresGroup": "Bomb/Wires", "BombLidsGroup": "Bomb/Lids",
          "BombInteractableObjectsGroup": "Bomb/Elements" } } ],
        "children": [
          { "name": "Wires", "children": [
            { "prefab": "Wire3", "name": "W1", "position": [0, 0.3, 0] },
            { "prefab": "Wire3", "name": "W2", "position": [0, 0, 0] },
            { "prefab": "Wire3", "name": "W3", "position": [0, -0.3, 0] } ] },
          { "name": "Lids", "children": [ { "prefab": "LidPlain2", "name": "Lid", "position": [-1.2, -0.5, 0], "rotation": [90, 0, 0] } ] },
          { "name": "Elements", "children": [
            { "prefab": "ElementPress", "name": "Press", "position": [1.2, -0.5, 0], "rotation": [90, 0, 0] },
            { "prefab": "ElementScrew", "name": "ScrewLike", "position": [0.9, -0.5, 0], "rotation": [90, 0, 0] },
            )js" + hairline("Below", 1.2f, 0.6f - 8.0f * s, 5.0f * s) + ",\n" +
           hairline("Beside", 1.2f + 3.0f * s, 0.6f - 8.0f * s, 5.0f * s) + R"( ] } ] }
    ] })";
}

class BombInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const fs::path source(FUSELAB_CONTENT_DIR);
        content.copyGame({"models", "models", "materials", "textures", "prefabs", "postprocess", "ui", "video"});
        content.scene("Input", inputScene());
        ASSERT_TRUE(world.loadSceneNow("Input")) << world.lastLoadError();
        frame();
        ASSERT_NE(world.find("Bomb"), nullptr);
    }

    void frame() { world.step(1.0f / 60.0f); }
    BombRig& rig() { return *world.find("Bomb")->getComponent<BombRig>(); }
    fl::GameObject* at(const std::string& path) { return world.findPath(path); }
    fl::Camera& camera() { return *at("CameraRig/CameraRotate/Main Camera")->getComponent<fl::Camera>(); }
    fl::Vec2 pixelOf(const fl::Vec3& worldPoint) {
        const fl::Vec3 p = camera().worldToScreenPoint(worldPoint);
        return {p.x, p.y};
    }
    // The top of a kit wire's middle segment (its tube's centre line).
    fl::Vec2 middleOf(const std::string& wire) {
        return pixelOf(at("Bomb/Wires/" + wire)->transform().position() + fl::Vec3(0.0f, 0.08f, 0.0f));
    }
    fl::GameObject* segment(const std::string& wire, int n) {
        return at("Bomb/Wires/" + wire + "/Segment_" + std::to_string(n));
    }
    bool wireCut(const std::string& wire) { return at("Bomb/Wires/" + wire)->getComponent<WireContainer>()->is_Cuted; }

    void press(fl::Vec2 p) { world.inputFeed().pointerPress(p); frame(); }
    void move(fl::Vec2 p) { world.inputFeed().pointerMove(p); frame(); }
    void release(fl::Vec2 p) { world.inputFeed().pointerRelease(p); frame(); }
    void tap(fl::Vec2 p) { press(p); release(p); }

    // The pivot's rotation as (pitch, yaw) turns, compared through quaternions.
    static bool sameRotation(const fl::Quat& a, const fl::Quat& b) { return std::fabs(glm::dot(a, b)) > 0.9999f; }
    fl::Quat pivot() { return at("CameraRig/CameraRotate")->transform().rotation(); }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

TEST_F(BombInputTest, TapAndDragAreToldApartByDistanceAndSamples) {
    struct Case {
        const char* name;
        std::vector<fl::Vec2> held;  // pointer positions of the frames after the press, before the release
        fl::Vec2 releaseAt;
        bool cuts;
    };
    const fl::Vec2 far(12.0f, 0.0f);
    const std::vector<Case> cases = {
        {"same point", {}, {0.0f, 0.0f}, true},
        {"12 px within two frames", {far}, far, false},
        {"held still two seconds, released 9 px away", std::vector<fl::Vec2>(120, fl::Vec2(0.0f)), {9.0f, 0.0f}, true},
        {"released at 10 px", {}, {10.0f, 0.0f}, false},
    };
    const std::vector<std::string> wires = {"W1", "W2", "W3", "W1"};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Each row uses a fresh wire (the last one the first wire, uncut by the row before it).
        const fl::Vec2 p = middleOf(wires[i]) - fl::Vec2(4.0f, 0.0f);
        const bool before = wireCut(wires[i]);
        press(p);
        for (fl::Vec2 h : c.held) move(p + h);
        release(p + c.releaseAt);
        EXPECT_EQ(wireCut(wires[i]) && !before, c.cuts);
        EXPECT_FALSE(rig().prev_input);
        EXPECT_TRUE(sameRotation(pivot(), fl::Quat(1, 0, 0, 0)));
        EXPECT_TRUE(rig().Interaction_frames.empty());
    }
}

TEST_F(BombInputTest, DragTurnsThePivotFromTheCommittedPoseAndCommitsOnRelease) {
    const fl::Vec2 a(300.0f, 200.0f);
    press(a);
    move(a + fl::Vec2(1.0f, 1.0f));
    const fl::Vec2 s = a + fl::Vec2(15.0f, 2.0f);
    move(s);  // third sample, more than 10 px away: the drag starts here
    ASSERT_TRUE(rig().prev_input);
    EXPECT_FALSE(rig().IsInput);

    // Right by 300 px but only 5 px up: still inside the vertical dead zone.
    move(s + fl::Vec2(300.0f, 5.0f));
    EXPECT_TRUE(sameRotation(pivot(), fl::Quat(1, 0, 0, 0)));

    // Half the canvas right and half up: 216 degrees of yaw, 108 of pitch.
    move(s + fl::Vec2(640.0f, 360.0f));
    EXPECT_NEAR(rig().not_applyed_cord.x, 216.0f, 1e-3f);
    EXPECT_NEAR(rig().not_applyed_cord.y, 108.0f, 1e-3f);
    EXPECT_TRUE(sameRotation(pivot(), fl::quatFromEuler({108.0f, 216.0f, 0.0f})));
    EXPECT_FLOAT_EQ(rig().rot_cord_actual.x, 0.0f);

    release(s + fl::Vec2(640.0f, 360.0f));
    EXPECT_FALSE(rig().prev_input);
    EXPECT_NEAR(rig().rot_cord_actual.x, 216.0f, 1e-3f);
    EXPECT_NEAR(rig().rot_cord_actual.y, 108.0f, 1e-3f);
    // The release of a drag is no tap, and nothing moved after it.
    for (const char* w : {"W1", "W2", "W3"}) EXPECT_FALSE(wireCut(w));
    EXPECT_TRUE(sameRotation(pivot(), fl::quatFromEuler({108.0f, 216.0f, 0.0f})));
}

TEST_F(BombInputTest, APanelPressNeitherTapsNorTurns) {
    const fl::Vec2 p = middleOf("W2") - fl::Vec2(4.0f, 0.0f);
    press(p);
    rig().IngnoreInput = true;  // the panel's drag began
    move(p + fl::Vec2(100.0f, 100.0f));
    move(p + fl::Vec2(200.0f, 200.0f));
    release(p);
    EXPECT_FALSE(wireCut("W2"));
    EXPECT_FALSE(rig().prev_input);
    EXPECT_FALSE(rig().IngnoreInput);
    EXPECT_TRUE(sameRotation(pivot(), fl::Quat(1, 0, 0, 0)));
}

TEST_F(BombInputTest, AReleaseTheUiClaimedEndsAPanelPressToo) {
    // A press on a control is the UI's: the rig sees neither its press nor its release.
    press({100.0f, 50.0f});
    EXPECT_FALSE(rig().IsInput);
    rig().IngnoreInput = true;  // as a tool panel does while dragged
    release({100.0f, 50.0f});
    EXPECT_FALSE(rig().IngnoreInput);
    EXPECT_EQ(rig().ToolsMode, 3);
    // The next press on the bomb is the rig's again.
    const fl::Vec2 p = middleOf("W2") - fl::Vec2(4.0f, 0.0f);
    press(p);
    EXPECT_TRUE(rig().IsInput);
    release(p);
    // The screwdriver has no action on a segment.
    EXPECT_FALSE(wireCut("W2"));
}

TEST_F(BombInputTest, WheelAndPinchZoomWithinTheLimits) {
    struct Case { float min; float scroll; float expected; };
    for (const Case& c : std::vector<Case>{{20.0f, 1.0f, 35.0f}, {38.0f, 1.0f, 38.0f}, {20.0f, -5.0f, 60.0f}}) {
        SCOPED_TRACE(c.scroll);
        rig().CameraFieldOfViewMin = c.min;
        rig().CameraFieldOfView = 40.0f;
        world.inputFeed().scroll({0.0f, c.scroll});
        frame();
        EXPECT_FLOAT_EQ(rig().CameraFieldOfView, c.expected);
        EXPECT_FLOAT_EQ(camera().fieldOfView, c.expected);
    }
    rig().CameraFieldOfViewMin = 20.0f;
    rig().CameraFieldOfView = 40.0f;
    world.inputFeed().touchDown(0, {500.0f, 360.0f});
    world.inputFeed().touchDown(1, {700.0f, 360.0f});
    frame();
    EXPECT_FLOAT_EQ(rig().CameraFieldOfView, 40.0f);
    EXPECT_FALSE(rig().scale_tuch_finished);
    world.inputFeed().touchMove(0, {450.0f, 360.0f});
    world.inputFeed().touchMove(1, {750.0f, 360.0f});
    frame();
    EXPECT_NEAR(rig().CameraFieldOfView, 25.0f, 1e-3f);
    world.inputFeed().touchMove(0, {100.0f, 360.0f});
    world.inputFeed().touchMove(1, {1100.0f, 360.0f});
    frame();
    EXPECT_FLOAT_EQ(rig().CameraFieldOfView, 20.0f);
    // A pinch never turns the bomb.
    EXPECT_FALSE(rig().prev_input);
    world.inputFeed().touchUp(0, {100.0f, 360.0f});
    world.inputFeed().touchUp(1, {1100.0f, 360.0f});
    frame();
    frame();
    EXPECT_TRUE(rig().scale_tuch_finished);
    EXPECT_TRUE(sameRotation(pivot(), fl::Quat(1, 0, 0, 0)));
}

TEST_F(BombInputTest, TheSearchFindsAThinWireBesideTheTapButNeverLooksOnTheAxes) {
    // 5 px above the top edge of W2's middle segment.
    const float radiusPx = 0.025f / kUnitsPerPixel;
    tap(middleOf("W2") + fl::Vec2(0.0f, radiusPx + 5.0f));
    EXPECT_TRUE(wireCut("W2"));
    EXPECT_EQ(segment("W2", 2), nullptr);

    // "Below" stands 3..8 px straight under the tap point, "Beside" 3 px to the right of it: only
    // "Beside" can be found, though "Below" would be nearer.
    tap(pixelOf({1.2f, 0.6f, 0.0f}));
    EXPECT_FALSE(at("Bomb/Elements/Below")->getComponent<ActiveElement>()->togle);
    EXPECT_TRUE(at("Bomb/Elements/Beside")->getComponent<ActiveElement>()->togle);

    // Nothing nearby: nothing happens.
    tap({5.0f, 700.0f});
    EXPECT_FALSE(wireCut("W1"));
    EXPECT_FALSE(wireCut("W3"));
}

TEST_F(BombInputTest, TheSearchTakesTheNearestPartThoughAFartherOneComesFirstAcross) {
    // 6 px right of "Below" and 3 px right of "Beside", both standing 3..8 px under the tap line: a scan
    // from the left meets "Below" first, yet "Beside" is nearer and must win.
    rig().ToolsMode = 2;
    tap(pixelOf({1.2f, 0.6f, 0.0f}) + fl::Vec2(6.0f, 0.0f));
    EXPECT_FALSE(at("Bomb/Elements/Below")->getComponent<ActiveElement>()->togle);
    EXPECT_TRUE(at("Bomb/Elements/Beside")->getComponent<ActiveElement>()->togle);
}

TEST_F(BombInputTest, ToolsActOnScrewsLidsAndElements) {
    auto used = [&](const char* n) { return at(std::string("Bomb/Elements/") + n)->getComponent<ActiveElement>()->togle; };
    const fl::Vec2 screwLike = pixelOf(at("Bomb/Elements/ScrewLike")->transform().position());
    tap(screwLike);  // cutters
    EXPECT_FALSE(used("ScrewLike"));
    rig().ToolsMode = 3;
    tap(screwLike);
    EXPECT_TRUE(used("ScrewLike"));
    rig().ToolsMode = 2;  // the jammer uses ordinary elements too
    tap(pixelOf(at("Bomb/Elements/Press")->transform().position()));
    EXPECT_TRUE(used("Press"));

    // With the cutters the lid stays while screwed; the screwdriver takes the screws out.
    fl::GameObject* lid = at("Bomb/Lids/Lid");
    const fl::Vec2 lidCentre = pixelOf(lid->transform().position());
    rig().ToolsMode = 0;
    tap(lidCentre);
    ASSERT_NE(at("Bomb/Lids/Lid"), nullptr);
    rig().ToolsMode = 3;
    for (const char* screw : {"Screw_0", "Screw_1"}) {
        fl::GameObject* s = lid->findChild(screw);
        ASSERT_NE(s, nullptr);
        tap(pixelOf(s->transform().position()));
        EXPECT_EQ(lid->findChild(screw), nullptr);
    }
    ASSERT_NE(at("Bomb/Lids/Lid"), nullptr);
    rig().ToolsMode = 0;
    tap(lidCentre);
    EXPECT_EQ(at("Bomb/Lids/Lid"), nullptr);
    EXPECT_FALSE(rig().HasLid());
}

TEST_F(BombInputTest, ProbesFollowTheTableAndHighlightTheirSegments) {
    rig().ToolsMode = 1;
    auto& lib = world.service<fl::MaterialLibrary>();
    const auto negative = lib.get("materials/probe_negative.json");
    const auto positive = lib.get("materials/probe_positive.json");
    auto materials = [&](const std::string& w) { return segment(w, 2)->getComponent<fl::MeshRenderer>()->sharedMaterials(); };
    const auto plain = materials("W1");
    ASSERT_EQ(plain.size(), 1u);

    tap(middleOf("W1"));  // A
    EXPECT_EQ(rig().multicet_mesure_one.get(), segment("W1", 2));
    ASSERT_EQ(materials("W1").size(), 3u);
    EXPECT_EQ(materials("W1")[0], negative);
    EXPECT_EQ(materials("W1")[1], negative);
    EXPECT_EQ(materials("W1")[2], plain[0]);

    tap(middleOf("W2"));  // B
    EXPECT_EQ(rig().multicet_mesure_two.get(), segment("W2", 2));
    EXPECT_EQ(materials("W2")[0], positive);
    frame();
    EXPECT_EQ(at("Readout")->getComponent<fl::Text>()->text(), "10V");

    tap(middleOf("W1"));  // A again: off and plain
    EXPECT_FALSE(rig().multicet_mesure_one);
    EXPECT_EQ(materials("W1"), plain);
    frame();
    EXPECT_EQ(at("Readout")->getComponent<fl::Text>()->text(), "0V");

    tap(middleOf("W3"));  // C takes the free first probe
    EXPECT_EQ(rig().multicet_mesure_one.get(), segment("W3", 2));
    EXPECT_EQ(materials("W3")[0], negative);
    tap(middleOf("W1"));  // both set elsewhere: nothing
    EXPECT_EQ(materials("W1"), plain);

    // Cutting a probed segment clears its probe; the reading falls back to 0V.
    rig().ToolsMode = 0;
    tap(middleOf("W2"));
    EXPECT_TRUE(wireCut("W2"));
    EXPECT_FALSE(rig().multicet_mesure_two);
    rig().ToolsMode = 1;
    frame();
    EXPECT_EQ(at("Readout")->getComponent<fl::Text>()->text(), "0V");

    // An end segment is not cut, but its probe still comes off.
    rig().multicet_mesure_two = segment("W1", 1);
    rig().ToolsMode = 0;
    tap(pixelOf(segment("W1", 1)->transform().position() + fl::Vec3(0.0f, 0.035f, 0.0f)));
    EXPECT_FALSE(wireCut("W1"));
    EXPECT_NE(segment("W1", 1), nullptr);
    EXPECT_FALSE(rig().multicet_mesure_two);
}

TEST_F(BombInputTest, ACollisionRecoilsAtOnceThenOverASecond) {
    rig().resolution_x = 1280.0f;
    rig().resolution_y = 720.0f;
    rig().no_collusion_cords = fl::Vec3(-640.0f, -360.0f, 0.0f);
    // A real contact: an obstacle that holds the camera whichever way the pivot turns.
    at("ObstacleA")->transform().setPosition({0.0f, 0.0f, 0.0f});
    frame();  // the contact begins in this frame's physics step
    EXPECT_TRUE(at("CameraRig/CameraRotate/Main Camera")->getComponent<CollisionDetect>()->IsColliding);
    ASSERT_TRUE(rig().CollisionCutoff);
    frame();  // first recoil frame: the whole recoil at once
    EXPECT_NEAR(rig().rot_cord_actual.x, -36.0f, 1e-3f);
    EXPECT_NEAR(rig().rot_cord_actual.y, -18.0f, 1e-3f);
    EXPECT_TRUE(rig().de_collusion_finished);
    EXPECT_FLOAT_EQ(rig().un_collusion_timer, 0.0f);
    EXPECT_TRUE(sameRotation(pivot(), fl::quatFromEuler({-18.0f, -36.0f, 0.0f})));

    // The contact lasts: a one-second recoil starts and runs to its end after the contact is over.
    frame();
    EXPECT_FALSE(rig().de_collusion_finished);
    // A second contact, then the first one ends: the flag follows the latest notification.
    at("ObstacleB")->transform().setPosition({0.0f, 0.0f, 0.0f});
    frame();
    at("ObstacleA")->transform().setPosition({50.0f, 0.0f, 0.0f});
    frame();
    EXPECT_FALSE(rig().CollisionCutoff);
    // No turning while the recoil runs.
    const fl::Vec2 a(300.0f, 200.0f);
    press(a);
    move(a + fl::Vec2(1.0f, 1.0f));
    move(a + fl::Vec2(30.0f, 30.0f));
    ASSERT_TRUE(rig().prev_input);
    move(a + fl::Vec2(300.0f, 300.0f));
    EXPECT_FALSE(rig().de_collusion_finished);
    EXPECT_EQ(rig().not_applyed_cord, fl::Vec3(0.0f));
    release(a + fl::Vec2(300.0f, 300.0f));
    for (int i = 0; i < 70 && !rig().de_collusion_finished; ++i) frame();
    EXPECT_TRUE(rig().de_collusion_finished);
}

} // namespace
