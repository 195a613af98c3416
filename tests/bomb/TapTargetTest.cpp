// What a tap acts on, in the game's own levels: the search round a tap casts only the rays that can reach
// a target, and must pick exactly what casting every one of its rays, nearest first, would pick.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bomb/BombRig.h"
#include "platform/Engine.h"

namespace {

struct Offset {
    int dx, dy;
    float distance;
};

// The search as the game describes it: the tap point, then its neighbours up to 8 pixels away on both
// axes (never on an axis), nearest first, ties in the order dx, then dy.
std::vector<Offset> everyOffset() {
    std::vector<Offset> out;
    for (int dx = -8; dx <= 8; ++dx)
        for (int dy = -8; dy <= 8; ++dy)
            if (dx != 0 && dy != 0) out.push_back({dx, dy, std::sqrt(static_cast<float>(dx * dx + dy * dy))});
    std::stable_sort(out.begin(), out.end(), [](const Offset& a, const Offset& b) { return a.distance < b.distance; });
    return out;
}

fl::GameObject* everyRay(fl::World& world, BombRig& rig, fl::Vec2 p) {
    fl::Camera& camera = *rig.CameraObject.get();
    auto& physics = world.service<fl::PhysicsWorld>();
    const auto centre = physics.raycast(camera, p, 10000.0f, rig.ColliderLayer);
    fl::GameObject* first = centre ? centre->object.get() : nullptr;
    if (first && rig.IsHitValid(first)) return first;
    static const std::vector<Offset> offsets = everyOffset();
    for (const Offset& o : offsets) {
        const fl::Vec2 q(p.x + static_cast<float>(o.dx), p.y + static_cast<float>(o.dy));
        const auto hit = physics.raycast(camera, q, 10000.0f, rig.ColliderLayer);
        if (hit && hit->object && rig.IsHitValid(hit->object.get())) return hit->object.get();
    }
    return first;
}

TEST(TapTargetTest, TheSearchPicksWhatCastingEveryRayPicks) {
    fl::LogCapture log{true};
    const Tool tools[] = {Tool::WireCutter, Tool::Multimeter, Tool::ScrewDriver, Tool::Jammer};
    for (const char* scene : {"Level_1", "Level_16", "Level_19"}) {
        SCOPED_TRACE(scene);
        fl::World world{fl::Content(FUSELAB_CONTENT_DIR)};
        ASSERT_TRUE(world.loadSceneNow(scene)) << world.lastLoadError();
        for (int i = 0; i < 3; ++i) world.step(1.0f / 60.0f);
        BombRig* rig = world.findComponent<BombRig>();
        ASSERT_TRUE(rig && rig->CameraObject);
        const fl::Vec2 screen = world.input().screenSize();
        int targets = 0;
        for (Tool tool : tools) {
            rig->ToolsMode = static_cast<int>(tool);
            // A grid over the screen, off the pixel lattice so rays run between and along part edges alike.
            for (float y = 3.7f; y < screen.y; y += 19.0f)
                for (float x = 5.3f; x < screen.x; x += 23.0f) {
                    const fl::Vec2 p(x, y);
                    fl::GameObject* expected = everyRay(world, *rig, p);
                    ASSERT_EQ(rig->tapTarget(p), expected)
                        << "tool " << static_cast<int>(tool) << " at " << x << ", " << y << ": expected "
                        << (expected ? expected->name() : "nothing");
                    if (expected && rig->IsHitValid(expected)) ++targets;
                }
        }
        // The grid must have met targets of every kind, or it proved little.
        EXPECT_GT(targets, 150);
    }
}

} // namespace
